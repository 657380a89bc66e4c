// `vqtool snd build` and `vqtool snd dump` on the sound graph part of a sound description: the
// file read back through the engine's reader, and descriptions refused at their line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/soundengine/ZSoundGraph.h"
#include "engine/audio/synth/_wintel/directsound/ZEaxProperties.h"
#include "platform/os/OsFile.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Standard error is folded into the result because the refusal tests search this one string for
// the tool's messages.
std::string RunSndGraph(const std::string& args, int* status) {
  return test::RunCommand(std::string(VQ_VQTOOL_PATH) + " snd " + args + " 2>&1", status);
}

bool GraphOutputHas(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Rooms and portals are numbered in the order they appear: Hall 0, Hall\Cellar 1, Yard 2, then
// door 0 and arch 1. The checks below use these numbers. The link is valid because its two portals
// share exactly one room, the cellar, so it ties Hall to Yard.
const char* const kLevel =
    "# a hall, a cellar behind a closed door, a yard beyond an arch\n"
    "room Hall reverb decaytime 1.8 room -800\n"
    "room \"Hall\\Cellar\" reverb environment 5 size 7.5\n"
    "room Yard\n"
    "portal door Hall \"Hall\\Cellar\" 1000,0,400 1000,200,400 1000,200,600 1000,0,600 open 0\n"
    "portal arch \"Hall\\Cellar\" Yard 2000,0,400 2000,200,400 2000,200,600 2000,0,600 words 5 6\n"
    "link door arch value 9\n";

// Takes one description through build, the engine's reader and dump, so the writer and both
// readers must agree on the same file. The last part damages that file in place.
TEST(VqToolSndGraph, BuildWritesWhatTheEngineReadsAndDumpShowsIt) {
  test::TempDir dir;
  const std::string desc = dir.Write("level.txt", kLevel);
  const std::string out = dir.File("level");
  int status = -1;
  // `out` is a base name: the tool adds the extension, which is why the file is read back below as
  // `out` + ".sgp".
  std::string text = RunSndGraph("build " + desc + " " + out, &status);
  ASSERT_EQ(status, 0) << text;
  EXPECT_TRUE(GraphOutputHas(text, "level.sgp: 3 rooms, 2 portals, 1 links, 0 vias")) << text;

  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(os::ReadWholeFile((out + ".sgp").c_str(), bytes));
  ZSoundGraph graph;
  std::string error;
  ASSERT_TRUE(graph.SetBlob(bytes.data(), bytes.size(), error)) << error;
  ASSERT_EQ(graph.GetRoomCount(), 3u);
  // The room was described as "Hall\Cellar"; finding it in lower case shows that the lookup
  // ignores case.
  EXPECT_EQ(graph.FindRoomIndex("hall\\cellar"), 1);
  const ZSoundGraphNode& door = graph.GetNode(0);
  EXPECT_EQ(door.back, 0u);
  EXPECT_EQ(door.front, 1u);
  EXPECT_FLOAT_EQ(door.opening, 0);
  // The direction follows from the corner order. The first edge is (0,200,0) and the second
  // (0,0,200), and their cross product points along +x, from Hall to the cellar. Listing the
  // corners the other way round would flip the sign.
  EXPECT_FLOAT_EQ(door.normal.x, 1);
  // The mean of the corner heights 0, 200, 200 and 0.
  EXPECT_FLOAT_EQ(door.centre.y, 100);
  EXPECT_EQ(graph.GetNode(1).word2, 6u);
  EXPECT_EQ(graph.GetLink(0).value, 9u);
  // The packed word has kind 1 (a link) from bit 30, the other room, 2, from bit 16, and link
  // index 0 in the low bits. The dump below must show the same entry as "link", "other" 2, "link"
  // 0.
  EXPECT_EQ(graph.GetConnection(1), 1u << 30 | 2u << 16) << "Hall's list: the door, then the link to the yard";
  ASSERT_NE(graph.GetEnvironmentBlock(0), nullptr);
  const ZEaxListenerBlock hall = EaxFromEnvironmentBlock(graph.GetEnvironmentBlock(0));
  EXPECT_FLOAT_EQ(hall.decayTime, 1.8f);
  EXPECT_EQ(hall.room, -800);
  EXPECT_EQ(hall.roomHF, -2500) << "unset fields keep the default room";
  EXPECT_EQ(EaxFromEnvironmentBlock(graph.GetEnvironmentBlock(1)).environment, 5u);
  // Yard was described without a reverb, so it has no block at all rather than one of defaults;
  // the dump prints it as null.
  EXPECT_EQ(graph.GetEnvironmentBlock(2), nullptr);

  text = RunSndGraph("dump " + out, &status);
  ASSERT_EQ(status, 0) << text;
  // These are fragments of JSON inside C++ strings, so the cellar's single backslash is escaped
  // twice and appears as four.
  for (const char* part : {"\"graph\": {\"nodes\": [{\"opening\": 0, \"words\": [0, 0], \"front\": 1, \"back\": 0,",
                           "\"normal\": [1, 0, 0]", "\"links\": [{\"nodes\": [0, 1], \"value\": 9}]",
                           "{\"names\": [\"Hall\\\\Cellar\"], \"portals\": [0, 1], \"connections\": "
                           "[{\"kind\": \"portal\", \"other\": 2, \"node\": 1}]",
                           "{\"kind\": \"link\", \"other\": 2, \"link\": 0}", "\"decaytime\": 1.8,",
                           "\"valid\": true", "\"environment\": null"}) {
    EXPECT_TRUE(GraphOutputHas(text, part)) << part << "\n" << text;
  }

  // A damaged file: the dump says why and fails.
  bytes[8] = 200;  // the room count
  // Replaces the good file under the same name, so the dump below reads the damaged bytes.
  ASSERT_TRUE(os::WriteFileAtomically((out + ".sgp").c_str(), bytes.data(), bytes.size()));
  text = RunSndGraph("dump " + out, &status);
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(GraphOutputHas(text, "level.sgp: sound graph: the counts")) << text;
}

TEST(VqToolSndGraph, RefusesDescriptionsNamingTheLine) {
  test::TempDir dir;
  const std::string rooms = "room A\nroom B\nroom C\n";
  // A unit square in the plane x = 0: it has an area, so a portal using it can be refused only for
  // the fault its case is about.
  const std::string quad = " 0,0,0 0,1,0 0,1,1 0,0,1";
  // Messages starting with "level.txt:N:" point at a statement. Those starting with "sound graph:"
  // concern the graph as a whole, such as a link whose portals share both rooms or none, and name
  // the portal or link instead of a line.
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {"room A\nroom A", "level.txt:2: room 'A' is named twice"},
      {"room A reverb decaytime 30", "level.txt:1: room A: a reverb value lies outside the range"},
      {"room A reverb loudness 3", "level.txt:1: room A: 'loudness' is no reverb field with a value"},
      {"room A reverb room -1.5", "level.txt:1: room A: room '-1.5' is no number of its kind"},
      {"room A echo", "level.txt:1: room A: 'reverb' or nothing after the name"},
      {rooms + "portal p A D" + quad, "level.txt:4: no room 'D' above this line"},
      {rooms + "portal p A B 0,0,0 0,1,0 0,1,1", "level.txt:4: portal NAME BACK FRONT"},
      {rooms + "portal p A B 0,0,0 0,1,0 0,1,1 0,0", "level.txt:4: portal p: corner '0,0' is not X,Y,Z"},
      {rooms + "portal p A B" + quad + " open 2", "level.txt:4: portal p: 'open' is not 'open V' (0 to 1)"},
      {rooms + "portal p A B" + quad + "\nportal p B C" + quad, "level.txt:5: portal 'p' is named twice"},
      {rooms + "portal p A B" + quad + "\nlink p q", "level.txt:5: no portal 'q' above this line"},
      {rooms + "via A B", "level.txt:4: via ROOM ROOM BETWEEN"},
      {"chime beep sine 440", "level.txt:1: unknown statement 'chime'"},
      {"# nothing\n", "level.txt: nothing to build"},
      {rooms + "portal p A A" + quad, "sound graph: portal p: its rooms must be two different rooms"},
      {rooms + "portal p A B 0,0,0 0,0,0 0,0,0 0,0,0", "sound graph: portal p: its corners span no area"},
      {rooms + "portal p A B" + quad + "\nportal r B A" + quad + "\nlink p r",
       "sound graph: link 0: portals p and r join the same two rooms"},
      {"room A\nroom B\nroom C\nroom D\nportal p A B" + quad + "\nportal q C D" + quad + "\nlink p q",
       "sound graph: link 0: portals p and q share no room"},
      {rooms + "via A B B", "sound graph: via: it needs three different rooms"},
  };
  for (const auto& c : cases) {
    // Each case overwrites the same file, because the expected messages quote the name level.txt.
    const std::string desc = dir.Write("level.txt", c.text);
    int status = -1;
    const std::string text = RunSndGraph("build " + desc + " " + dir.File("out"), &status);
    EXPECT_EQ(status, 1) << c.text;
    EXPECT_TRUE(GraphOutputHas(text, c.message)) << c.text << "\n" << text;
  }
}

}  // namespace
}  // namespace vq
