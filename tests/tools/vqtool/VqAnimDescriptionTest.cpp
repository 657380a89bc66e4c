// The animation description: a description builds, loads and dumps back what it says (the
// dump read by Python's json module), and each kind of mistake is refused with its line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/enginedata/package/ZScenePackage.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/database/ZAnimNameTable.h"
#include "tests/support/VqTestSupport.h"
#include "tools/vqtool/anim/VqAnimDescription.h"
#include "tools/vqtool/scene/VqSceneDescription.h"

namespace vq {
namespace {

// The first three tests build this text, and their expected values come straight from its numbers,
// so a change here moves them. Walk is described first and becomes header 0, Wave header 1. Walk
// holds channel and root tracks and Wave raw keys, because the two forms may not be mixed in one
// animation.
const char* const kDescription = R"(# two animations, names, a set
facialnames JawOpen "Brow Up" Blink
name Walk 3
name Wave 1
animation Walk {
  frames 3
  rate 30
  flags 0x40
  flags2 0x10
  mask 0x1ff
  blend 4
  displacement 0 0 12.5
  event 1 Foot_L
  event 2 7 11
  event 2 "Foot R" 3
  event 0 7
  channel {
    track 0 3 12 {
      0 0 0 1
      0 0.1 0 1
      0 0.2 0 1
    }
    track 10 2 8 -4 4 {
      -4
      0
      4
    }
  }
  root 4 10 {
    0 0 0 1 0 0 0
    0 0 0 1 0 0 5
    0 0 0 1 0 0 9.5
  }
}
animation Wave {
  frames 2
  raw 3 {
    0 0 0 1 1 2 3
    0 0 0.7071 0.7071 1 2 4
  }
  raw 56 {
    0 0 0 1 0 0 0
    0 0 0 1 0 0 1
  }
}
set "Sets\Guard" {
  slot 1 Walk:0x8 Wave
}
)";

// Adds no redirection of its own, unlike the helpers that always merge stderr: each caller ends
// args with the shell redirection it needs, and what is left on stdout is the returned text.
std::string RunTool(const std::string& args, int* status) {
  return test::RunCommand(std::string(VQ_VQTOOL_PATH) + " " + args, status);
}

// Checks one built file twice: through ZAnimDataBase in this process, then through the tool's JSON
// dump, where a Python script prints chosen answers that are compared as one text.
TEST(VqAnimDescription, BuildLoadsAndDumpsWhatTheDescriptionSays) {
  // The skip comes before the build, so without python3 the in-process database checks do not run
  // either.
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 missing";
  test::TempDir dir;
  const std::string description = dir.Write("a.anim", kDescription);
  const std::string anm = dir.File("out/a.anm");
  int status = -1;
  std::string text = RunTool("anm build " + description + " " + anm + " 2>&1", &status);
  ASSERT_EQ(status, 0) << text;

  // The file loads through the database and answers as described.
  std::vector<std::uint8_t> bytes = test::ReadFileBytes(anm);
  {
    // The bytes are declared outside this block and so outlive the database that is given a
    // pointer to them.
    ZAnimDataBase db;
    std::string error;
    ASSERT_TRUE(db.LoadResource(bytes.data(), bytes.size(), &error)) << error;
    ASSERT_EQ(db.GetHeaderCount(), 2);
    const Animation::Header* walk = db.GetHeader(0);
    // The description writes 0x40 alone; the other bit follows from the blocks Walk has. The dump
    // below shows the sum as 68, which is 0x44. Writing 0x04 by hand is refused, as the mistakes
    // test shows.
    EXPECT_EQ(walk->m_Flags, Animation::kFlagRootMotion | Animation::kFlagChannelTrack);
    EXPECT_EQ(walk->m_BodyGroupMask, 0x1ff);
    EXPECT_EQ(walk->m_nSourceRate, 30);
    // Wave has no flags line, so its whole flag word is derived from its raw blocks.
    EXPECT_EQ(db.GetHeader(1)->m_Flags, Animation::kFlagRawKeys);
    // Locate is handed no database, so the lookup belongs inside the block, while the loaded one
    // still exists.
    ZAnimNameTable names;
    short id = 0;
    ASSERT_TRUE(names.Locate());
    EXPECT_TRUE(names.Find(&id, "Walk"));
    // The id is the one given by "name Walk 3"; it is neither the header index 0 nor the id 1 that
    // the dump prints for the animation.
    EXPECT_EQ(id, 3);
  }

  // The dump, read by an independent JSON reader: a few answers per part.
  const std::string json = dir.File("dump.json");
  // The frames cover a first frame, a point between two keys, Walk's last frame and one past its
  // end. Wave has 2 frames, so of this list only frame 0 yields a sample for it. Stderr goes into
  // the JSON file as well, so a stray message there would make the script fail to parse it.
  text = RunTool("anm dump " + anm + " --frames 0,1.5,2,7 > " + json + " 2>&1", &status);
  ASSERT_EQ(status, 0) << text;
  // q15 is the rotation at frame 1.5. The keys 0 0.1 0 1 and 0 0.2 0 1 have a y of about 0.0995
  // and 0.1961 once normalised, and halfway between them is 0.148 after rounding.
  const std::string script = dir.Write("check.py", R"(import json, sys
d = json.load(open(sys.argv[1]))
w, r = d["animations"]
ch = w["streams"]["channel"]
q15 = ch["samples"][1]["tracks"][0]["q"]
print(d["names"]["Walk"], d["names"]["wALK"], d["facial_names"][1])
print(w["index"], w["id"], w["name"], w["frames"], w["source_rate"], w["flags"], w["flags2"], w["blend_in"])
print(w["root_displacement"], w["find_event"]["7"], w["find_event"]["1024"], w["find_named_event"]["Foot R"],
      w["find_named_event"]["fOOT r"])
print(w["has_bone_track"]["0"], w["has_bone_track"]["56"], w["has_bone_track"]["57"], r["has_bone_track"]["3"],
      r["has_bone_track"]["4"], r["has_bone_track"]["56"])
print(ch["ids"], [s["frame"] for s in ch["samples"]], ch["samples"][2]["tracks"][1]["v"], round(q15[1], 3))
print(round(w["root_motion"][2]["p"][2], 1), w["root_motion"][2]["p_mirrored"][0] == -w["root_motion"][2]["p"][0],
      w["root_motion"][0]["q_mirrored"])
print(r["streams"]["raw"]["ids"], [s["frame"] for s in r["streams"]["raw"]["samples"]],
      r["streams"]["raw"]["samples"][0]["tracks"][0]["p"], r["root_motion"][0]["p"])
)");
  text = test::RunCommand("python3 " + script + " " + json + " 2>&1", &status);
  ASSERT_EQ(status, 0) << text;
  // An event lookup lists the frames of successive matches and ends with -1: key 7 gives 2, then
  // 0. Key 1024 gives 1 and 2, the frames of the two named events. Names match by exact case, so
  // "wALK" gives None and "fOOT r" gives -1. Wave's raw 56 is missing from the raw ids and answers
  // as root motion instead.
  EXPECT_EQ(text,
            "3 None Brow Up\n"
            "0 1 Walk 3 30 68 16 4\n"
            // Table order, not frame order.
            "[0, 0, 12.5] [2, 0, -1] [1, 2, -1] 2 -1\n"
            "True True False True False True\n"
            // Frame 7 lies past the animation and is skipped; a kind-2 value of 4 in -4..4 is
            // the top of its range.
            "[0, 10] [0, 1.5, 2] [4] 0.148\n"
            "9.5 True [0, 0, 0, -1]\n"
            "[3] [0] [1, 2, 3] [0, 0, 0]\n");
}

TEST(VqAnimDescription, DumpRefusesADamagedFileWithTheLoadersMessage) {
  test::TempDir dir;
  const std::string anm = dir.File("a.anm");
  int status = -1;
  std::string text = RunTool("anm build " + dir.Write("a.anim", kDescription) + " " + anm + " 2>&1", &status);
  ASSERT_EQ(status, 0) << text;
  std::vector<std::uint8_t> bytes = test::ReadFileBytes(anm);
  // The first child's data (the database block) starts after the root's 16-byte head and its
  // own 8: its count word becomes negative.
  bytes[24 + 3] = 0x80;
  // The string is built from the iterator range, so zero bytes in the file do not cut it short.
  const std::string damaged = dir.Write("d.anm", std::string(bytes.begin(), bytes.end()));
  // The order of the redirections matters: stderr is tied to the captured pipe first and stdout is
  // dropped afterwards, so the message has to arrive on stderr.
  text = RunTool("anm dump " + damaged + " 2>&1 >/dev/null", &status);
  EXPECT_NE(status, 0);
  // The count 2 is stored low byte first; 0x80 in its fourth byte makes it 0x80000002, which is
  // -2147483646 as a signed number.
  EXPECT_NE(text.find("the animation count -2147483646 is negative"), std::string::npos) << text;
  text = RunTool("anm dump " + dir.File("missing.anm") + " 2>&1", &status);
  EXPECT_NE(status, 0);
}

// A scene description names its animations: a description built on the way or a built file
// taken as it is; the package then carries them.
TEST(VqAnimDescription, SceneDescriptionCarriesTheAnimationsItNames) {
  // The scene description is parsed in this process and not by the tool, so the class registries
  // must be finalised here first.
  ASSERT_TRUE(FinaliseSceneClassRegistries());
  test::TempDir dir;
  dir.Write("anims/a.anim", kDescription);
  int status = -1;
  const std::string text =
      RunTool("anm build " + dir.File("anims/a.anim") + " " + dir.File("anims/a.anm") + " 2>&1", &status);
  ASSERT_EQ(status, 0) << text;
  const std::vector<std::uint8_t> built = test::ReadFileBytes(dir.File("anims/a.anm"));
  // The first name is a description that the parser builds itself, the second the file built
  // above. The second also uses a backslash, so both separators must find the file.
  for (const char* named : {"anims/a.anim", "anims\\a.anm"}) {
    ZSceneDesc scene;
    std::string error;
    const std::string description = std::string("animations \"") + named + "\"\ngroup Room\n";
    // s.scene is never written: its path serves to find the named files beside it and to head the
    // error messages.
    ASSERT_TRUE(tool::ParseSceneDescription(description, dir.File("s.scene"), scene, error))
        << named << ": " << error;
    // Equal bytes for both names mean that the build inside the parser matches the tool's own.
    EXPECT_EQ(scene.animations, built) << named;
    ZScenePackageFiles files;
    ASSERT_TRUE(WriteScenePackageFiles("s", scene, files, error)) << error;
    EXPECT_EQ(files.Get(ZSceneDataKind::kAnm), built) << named;
  }
  std::vector<std::uint8_t> broken = built;
  // The same damage as in the dump test: the animation count turns negative.
  broken[24 + 3] = 0x80;
  dir.Write("broken.anm", std::string(broken.begin(), broken.end()));
  dir.Write("bad.anim", "animation A {\n}\n");
  struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"animations \"missing.anm\"", "s.scene:1: no animation file"},
      {"animations \"broken.anm\"", "is no animation resource: the animation count"},
      {"animations \"bad.anim\"", "s.scene:1: the animations: "},
      {"animations missing.anm", "s.scene:1: expected: animations \"PATH\""},
      {"group A {\n  animations \"anims/a.anm\"\n}", "s.scene:2: \"animations\" belongs at the top level"},
      {"animations \"anims/a.anm\"\nanimations \"anims/a.anm\"",
       "s.scene:2: the scene's animations are named twice"},
  };
  for (const auto& c : cases) {
    ZSceneDesc scene;
    std::string error;
    EXPECT_FALSE(tool::ParseSceneDescription(c.line, dir.File("s.scene"), scene, error)) << c.line;
    // Searched for anywhere in the error, because the path given to the parser begins with the
    // temporary folder.
    EXPECT_NE(error.find(c.message), std::string::npos) << c.line << "\ngot: " << error;
  }
}

TEST(VqAnimDescription, MistakesAreRefusedWithTheirLine) {
  // A mistake within a statement is reported at that statement's line. One that shows only when a
  // block is complete, such as missing frames or too few keys, is reported at the line that opens
  // the block. Several texts stop right after the bad line, since parsing ends at the first
  // mistake and never reaches the unclosed blocks.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"animation A {\n  frames 2\n", "a.anim:3: a block is not closed"},
      {"animation A {\n}\n", "a.anim:1: animation \"A\" gives no frames"},
      {"animation A {\n frames 2\n}\nanimation A {\n", "a.anim:4: animation \"A\" is named twice"},
      {"animation A {\n frames 0\n}\n", "a.anim:2: expected: frames F"},
      {"animation A {\n frames 2\n flags 0x04\n}\n", "a.anim:3: flags 0x02, 0x04, 0x10 and 0x20 follow"},
      {"animation A {\n frames 2\n event 1 1024\n}\n", "a.anim:3: key 1024 is a named event"},
      {"animation A {\n frames 2\n bones {\n  track 1 3 9 {\n   0 0 0 1\n  }\n }\n}\n",
       "a.anim:4: the track has 1 keys for 2 frames"},
      {"animation A {\n frames 1\n bones {\n  track 1 3 9 {\n   0 0 1\n  }\n }\n}\n",
       "a.anim:5: a key of kind 3 has 4 numbers"},
      {"animation A {\n frames 1\n bones {\n  track 1 3 9 {\n   0 0 0 0\n  }\n }\n}\n",
       "a.anim:5: a rotation key is not zero"},
      {"animation A {\n frames 1\n bones {\n  track 1 2 9 {\n", "a.anim:4: a kind-2 track gives MIN MAX"},
      {"animation A {\n frames 1\n bones {\n  track 5 1 4 {\n 0\n }\n  track 2 1 4 {\n 0\n }\n }\n}\n",
       "a.anim:4: the bones tracks: "},
      {"animation A {\n frames 1\n channel {\n  track 10 1 4 {\n 3\n }\n }\n}\n",
       "a.anim:4: the channel tracks: "},
      {"animation A {\n frames 1\n channel {\n  track 73 4 6 {\n",
       "a.anim:4: track 73 of the channel tracks takes a single value"},
      {"animation A {\n frames 1\n channel {\n  track 2 0 6 {\n",
       "a.anim:4: track 2 of the channel tracks takes a rotation"},
      {"animation A {\n frames 1\n facial {\n  track 3 3 6 {\n",
       "a.anim:4: track 3 of the facial tracks takes a single value"},
      {"animation A {\n frames 1\n blend -2\n}\n", "a.anim:3: expected: blend FRAMES"},
      {"animation A {\n frames 1\n root 1 4 {\n", "a.anim:3: the root track is of kind 3 to 8"},
      {"animation A {\n frames 2\n raw 3 {\n 0 0 0 1 0 0 0\n }\n}\n",
       "a.anim:3: raw bone 3 has 1 keys for 2 frames"},
      {"animation A {\n frames 1\n raw 3 {\n 0 0 0 1 0 0 0\n }\n channel {\n  track 10 1 4 {\n 0\n }\n }\n}\n",
       "a.anim:3: raw keys do not go with bone or channel tracks"},
      {"animation A {\n frames 4\n gait hop\n}\n", "a.anim:3: expected: gait KIND"},
      {"animation A {\n frames 4\n gait walk 100\n}\n", "a.anim:3: expected: gait KIND"},
      {"animation A {\n frames 4\n gait walk -5 0\n}\n", "a.anim:3: expected: gait KIND"},
      {"animation A {\n frames 4\n gait walk\n gait run\n}\n", "a.anim:4: the gait is given twice"},
      {"animation A {\n frames 1\n gait stand\n}\n", "a.anim:3: a gait needs 2 frames or more"},
      {"animation A {\n frames 2\n gait stand move 0 0 -5\n displacement 0 0 1\n}\n",
       "a.anim:3: a gait makes the channel and root tracks"},
      {"animation A {\n frames 1\n gait stand\n channel {\n  track 10 1 4 {\n 0\n }\n }\n}\n",
       "a.anim:3: a gait makes the channel and root tracks"},
      {"set S {\n slot 1 Nobody\n}\n", "a.anim:1: set \"S\" names no animation \"Nobody\""},
      {"set S {\n slot 1 A:3\n}\n", "a.anim:2: the last variant ends the list"},
      {"name A 1\nname A 2\n", "a.anim:2: \"A\" is in the name table twice"},
      {"name A 40000\n", "a.anim:1: expected: name NAME ID"},
      {"}\n", "a.anim:1: '}' closes no block"},
      {"frames 2\n", "a.anim:1: unknown statement \"frames\""},
      {"facialnames \"open\n", "a.anim:1: a quoted text is not closed"},
  };
  for (const Case& c : cases) {
    // A fresh description for each case keeps names from an earlier text from counting as
    // duplicates.
    ZAnimResourceDesc desc;
    std::string error;
    EXPECT_FALSE(tool::ParseAnimDescription(c.text, "a.anim", desc, error)) << c.text;
    // rfind from position 0 matches at the start only, so the error must begin with the file and
    // line; text after the expected part is allowed.
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.text << "\ngot: " << error;
  }
}

}  // namespace
}  // namespace vq
