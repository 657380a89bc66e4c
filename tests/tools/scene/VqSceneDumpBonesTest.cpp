// `vqtool scene dump --bones`: the bones of skinned linked objects, in the world, under their
// geom lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/geomsextend/animation/skeleton/ZStandardSkeleton.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

std::string RunDumpTool(const std::string& args, int* status) {
  return test::RunCommand(std::string(VQ_VQTOOL_PATH) + " " + args + " 2>/dev/null", status);
}

std::vector<std::string> DumpLines(const std::string& said) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < said.size()) {
    std::size_t end = said.find('\n', at);
    if (end == std::string::npos) end = said.size();
    out.push_back(said.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

TEST(VqSceneDumpBones, SkinnedObjectsListTheirBonesInTheWorld) {
  test::TempDir dir;
  const std::string desc = dir.Write("walker.scene",
                                     "skeleton Body standard\n"
                                     "geom ZLNKOBJ Walker position=100,0,50 skeleton=Body\n"
                                     "object Crate position=1,2,3\n");
  const std::string zip = dir.File("Walker.zip");
  int status = -1;
  ASSERT_EQ((RunDumpTool("scene build " + desc + " " + zip, &status), status), 0);

  for (const char* frames : {"", " --frames 5"}) {
    SCOPED_TRACE(frames);
    const std::vector<std::string> lines = DumpLines(RunDumpTool("scene dump " + zip + frames + " --bones", &status));
    ASSERT_EQ(status, 0);
    std::size_t walker = 0;
    while (walker < lines.size() && lines[walker].rfind("  Walker ZLNKOBJ", 0) != 0) ++walker;
    const std::size_t bones = kStandardSkeletonBones;
    ASSERT_LT(walker + bones + 1, lines.size());
    for (std::size_t i = 1; i <= bones; ++i)
      EXPECT_EQ(lines[walker + i].rfind("    bone " + std::to_string(i - 1) + " ", 0), 0u) << lines[walker + i];
    EXPECT_EQ(lines[walker + 1], "    bone 0 Root world=100.00,0.00,50.00");
    EXPECT_EQ(lines[walker + 7], "    bone 6 Head world=100.00,138.00,50.00");  // rest: 84 + 54 up
    EXPECT_EQ(lines[walker + 8], "    bone 7 Thigh_L world=110.00,84.00,50.00");
    EXPECT_EQ(lines[walker + bones + 1].rfind("  Crate ZSTDOBJ", 0), 0u)
        << "no bones under a geom without a skeleton";
  }
  const std::string plain = RunDumpTool("scene dump " + zip + " --frames 5", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(plain.find(" bone "), std::string::npos) << plain;
}

// The world position on a "bone I NAME world=X,Y,Z" line.
bool BoneWorld(const std::string& line, float out[3]) {
  const std::size_t at = line.find("world=");
  return at != std::string::npos && std::sscanf(line.c_str() + at, "world=%f,%f,%f", &out[0], &out[1], &out[2]) == 3;
}

// A playing channel animation moves the bones the drawn frames pose: "Pelvis y" at 0.5 puts the
// pelvis half a leg length (the standard legs: 84) up.
TEST(VqSceneDumpBones, DrawnFramesShowThePlayingPose) {
  test::TempDir dir;
  dir.Write("crouch.anim",
            "name Crouch 1\n"
            "animation Crouch {\n"
            "  frames 2\n"
            "  mask 0x1\n"
            "  channel {\n"
            "    track 11 1 14 {\n"
            "      0.5\n"
            "      0.5\n"
            "    }\n"
            "  }\n"
            "}\n"
            "set \"Sets\\Test\" {\n"
            "  slot 1 Crouch\n"
            "}\n");
  const std::string desc = dir.Write("crouch.scene",
                                     "animations \"crouch.anim\"\n"
                                     "skeleton Body standard\n"
                                     "geom ZLNKOBJ Walker position=100,0,50 skeleton=Body {\n"
                                     "  string m_AnimationSet \"Sets\\Test\"\n"
                                     "  controller StartAnim {\n"
                                     "    string m_AnimName \"Crouch\"\n"
                                     "    bool m_bLookupByName true\n"
                                     "    float m_fSpeed 1\n"
                                     "  }\n"
                                     "}\n");
  const std::string zip = dir.File("Crouch.zip");
  int status = -1;
  const std::string built = RunDumpTool("scene build " + desc + " " + zip, &status);
  ASSERT_EQ(status, 0) << built;
  struct Case {
    const char* frames;
    float pelvisY;
  };
  for (const Case& c : {Case{"", 84.0f}, Case{" --frames 2", 84.0f}, Case{" --frames 6", 42.0f}}) {
    SCOPED_TRACE(c.frames);
    const std::vector<std::string> lines = DumpLines(RunDumpTool("scene dump " + zip + c.frames + " --bones", &status));
    ASSERT_EQ(status, 0);
    std::size_t pelvis = 0;
    while (pelvis < lines.size() && lines[pelvis].rfind("    bone 1 Pelvis ", 0) != 0) ++pelvis;
    ASSERT_LT(pelvis, lines.size());
    float world[3];
    ASSERT_TRUE(BoneWorld(lines[pelvis], world)) << lines[pelvis];
    EXPECT_NEAR(world[0], 100.0f, 0.02f);
    EXPECT_NEAR(world[1], c.pelvisY, 0.02f) << "the first frames after a load are not drawn";
    EXPECT_NEAR(world[2], 50.0f, 0.02f);
  }
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

// The demo's scene package built into `dir`; empty (with a failure) when the build fails.
std::string BuildDemo(test::TempDir& dir) {
  const std::string zip = dir.File("Demo.zip");
  int status = -1;
  const std::string built =
      RunDumpTool("scene build " + test::SourceDir() + "/demo/scenes/demo.scene " + zip, &status);
  if (status == 0) return zip;
  ADD_FAILURE() << built;
  return std::string();
}

// The demo's walker stands up through its walk: head above chest above pelvis above both
// feet, the feet near the ground, at frames across the walk cycle and after it stops.
TEST(VqSceneDumpBones, DemoWalkerStandsUpright) {
  test::TempDir dir;
  int status = -1;
  const std::string zip = BuildDemo(dir);
  ASSERT_FALSE(zip.empty());
  for (const char* frames : {"10", "25", "45", "70", "120"}) {
    SCOPED_TRACE(frames);
    const std::vector<std::string> lines =
        DumpLines(RunDumpTool("scene dump " + zip + " --frames " + frames + " --bones", &status));
    ASSERT_EQ(status, 0);
    std::size_t at = 0;
    while (at < lines.size() && lines[at].rfind("    Walker ", 0) != 0) ++at;
    ASSERT_LT(at, lines.size());
    const auto boneY = [&](const char* name) {
      for (std::size_t i = at; i < lines.size() && i < at + 100; ++i)
        if (lines[i].find(std::string(" ") + name + " world=") != std::string::npos) {
          float w[3];
          if (BoneWorld(lines[i], w)) return w[1];
        }
      ADD_FAILURE() << "no bone " << name;
      return 0.0f;
    };
    const float head = boneY("Head"), chest = boneY("Chest"), pelvis = boneY("Pelvis");
    const float footL = boneY("Foot_L"), footR = boneY("Foot_R");
    EXPECT_GT(head, chest + 15.0f);
    EXPECT_GT(chest, pelvis + 20.0f);
    EXPECT_GT(pelvis, std::max(footL, footR) + 50.0f);
    EXPECT_LT(std::min(footL, footR), 15.0f);
  }
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

// The world positions of the named bones under the demo walker's geom line.
struct WalkerPose {
  bool Read(const std::vector<std::string>& lines) {
    std::size_t at = 0;
    while (at < lines.size() && lines[at].rfind("    Walker ", 0) != 0) ++at;
    if (at >= lines.size()) return false;
    // The walker's lines: those below its group line, up to the next geom of its level or above.
    for (std::size_t i = at; i < lines.size() && i < at + 100; ++i) {
      if (i > at && lines[i].rfind("      ", 0) != 0) break;
      for (auto& [name, w] : bones)
        if (lines[i].find(" " + name + " world=") != std::string::npos && !BoneWorld(lines[i], w.data())) return false;
    }
    return true;
  }
  const std::array<float, 3>& operator[](const std::string& name) const { return bones.at(name); }
  std::map<std::string, std::array<float, 3>> bones{{"Pelvis", {}}, {"Foot_L", {}}, {"Foot_R", {}},
                                                   {"Thigh_L", {}}, {"Thigh_R", {}}, {"UpperArm_L", {}},
                                                   {"UpperArm_R", {}}, {"Hand_L", {}}, {"Hand_R", {}}};
};

float Horizontal(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  return std::hypot(a[0] - b[0], a[2] - b[2]);
}
float Apart(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// The demo's walker walks on its legs: through the walk cycle each foot stays about a leg's
// length (84) below the pelvis and under its own hip, the feet take turns ahead, and the arms
// hang from the shoulders without folding at the elbow.
TEST(VqSceneDumpBones, DemoWalkerWalksOnItsLegs) {
  test::TempDir dir;
  int status = -1;
  const std::string zip = BuildDemo(dir);
  ASSERT_FALSE(zip.empty());
  float leftAheadMin = 1e9f, leftAheadMax = -1e9f;
  for (const char* frames : {"8", "12", "16", "20", "24", "28", "32", "36", "90"}) {
    SCOPED_TRACE(frames);
    WalkerPose pose;
    ASSERT_TRUE(pose.Read(DumpLines(RunDumpTool("scene dump " + zip + " --frames " + frames + " --bones", &status))));
    ASSERT_EQ(status, 0);
    for (const char* side : {"L", "R"}) {
      SCOPED_TRACE(side);
      const auto& foot = pose[std::string("Foot_") + side];
      const float below = pose["Pelvis"][1] - foot[1];
      EXPECT_GT(below, 68.0f);
      EXPECT_LT(below, 86.0f);
      EXPECT_LT(Horizontal(foot, pose[std::string("Thigh_") + side]), 30.0f) << "under its hip";
      const float reach = Apart(pose[std::string("UpperArm_") + side], pose[std::string("Hand_") + side]);
      EXPECT_GT(reach, 40.0f) << "the elbow does not fold";
    }
    EXPECT_GT(Horizontal(pose["Foot_L"], pose["Foot_R"]), 12.0f) << "the feet stand apart";
    // Along the walk (-z): how far the left foot is ahead of the right.
    const float leftAhead = pose["Foot_R"][2] - pose["Foot_L"][2];
    leftAheadMin = std::min(leftAheadMin, leftAhead);
    leftAheadMax = std::max(leftAheadMax, leftAhead);
  }
  EXPECT_LT(leftAheadMin, -15.0f) << "the right foot leads in turn";
  EXPECT_GT(leftAheadMax, 15.0f) << "the left foot leads in turn";
}

// The bones the demo's characters show at a few frames, each line "NAME CLASS | bone ...", as
// the dump printed them before the renderer's skeleton update took over from the animation
// layer's own pass: the update must pose every character exactly as that pass did. The crowd's
// templates are left out: hidden, never posed, they lend the crowd their meshes only. So are the
// sentry and the lookout (in the groups "Sentry" and "Lookout"), who came to the demo after
// those poses were kept.
std::vector<std::string> BoneLinesWithOwners(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  std::string owner;
  bool ownerLeftOut = false;
  std::vector<std::string> path;  // the tree line at each depth above the current one
  for (const std::string& line : lines) {
    const std::size_t at = line.find_first_not_of(' ');
    if (at == std::string::npos) continue;
    const std::string text = line.substr(at);
    if (text.rfind("bone ", 0) == 0) {
      if (!ownerLeftOut) out.push_back(owner + " | " + text);
      continue;
    }
    const std::size_t depth = at / 2;
    path.resize(depth);
    const std::size_t first = text.find(' ');
    const std::size_t second = first == std::string::npos ? first : text.find(' ', first + 1);
    owner = text.substr(0, second);
    ownerLeftOut = owner.find(" ZHFlowLnkObj") != std::string::npos ||
                   (depth > 0 && (path[depth - 1].rfind("Sentry ZGROUP", 0) == 0 ||
                                  path[depth - 1].rfind("Lookout ZGROUP", 0) == 0));
    path.push_back(owner);
  }
  return out;
}

TEST(VqSceneDumpBones, DemoCharactersKeepTheirSavedPoses) {
  test::TempDir dir;
  int status = -1;
  const std::string zip = BuildDemo(dir);
  ASSERT_FALSE(zip.empty());
  for (const char* frames : {"1", "45", "120", "300"}) {
    SCOPED_TRACE(frames);
    const std::vector<std::string> got =
        BoneLinesWithOwners(DumpLines(RunDumpTool("scene dump " + zip + " --frames " + frames + " --bones", &status)));
    ASSERT_EQ(status, 0);
    std::vector<std::string> saved = DumpLines(
        test::ReadFileText(test::SourceDir() + "/tests/tools/data/demo-bones-" + frames + ".txt"));
    while (!saved.empty() && saved.back().empty()) saved.pop_back();
    ASSERT_FALSE(saved.empty());
    ASSERT_EQ(got.size(), saved.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], saved[i]);
  }
}

}  // namespace
}  // namespace vq
