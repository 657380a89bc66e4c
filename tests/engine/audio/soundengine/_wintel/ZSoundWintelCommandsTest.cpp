/*
 * Checks, byte by byte, the records and blocks that carry the engine's sound state to the
 * synthesiser: the listener, the flat graph copy and the environment chains. Room contents are
 * written to file bytes, loaded with SetBlob, parsed against a small scene and given their paths
 * by ComputePaths. WriteEnvironmentRecords turns those paths into chains, so it comes last. The
 * tests read the result back as records and compare words at fixed offsets or whole records.
 */
#include "engine/audio/soundengine/_wintel/ZSoundWintelCommands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/audio/soundengine/ZSoundGraph.h"
#include "engine/audio/synth/ZSynthCommands.h"
#include "engine/audio/synth/_wintel/directsound/ZEaxProperties.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/zstdlib/math/ZMat.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqSoundGraphPortal.h"
#include "tools/vqtool/sound/VqSoundGraphWrite.h"

namespace vq {
namespace {

using Contents = tool::VqSoundGraphContents;

// Rooms along x: A (x < 1000), B (1000..2000), C (x > 2000); a door A|B (node 0), an arch
// B|C (node 1), a link of both joining A and C. A and B have environment blocks whose reverb
// fields differ; C has none.
Contents ThreeRooms(float door) {
  Contents s;
  s.rooms.resize(3);
  const char* names[] = {"RoomA", "RoomB", "RoomC"};
  for (int i = 0; i < 3; ++i) s.rooms[i].name = names[i];
  for (int i : {0, 1}) {
    ZEaxListenerBlock eax;
    SetDefaultReverb(eax);
    // The two rooms lie far apart in the three fields set here, so a mix-up or a morph shows
    // clearly.
    eax.environmentSize = i == 0 ? 2.0f : 50.0f;
    eax.room = i == 0 ? -3000 : -100;
    eax.decayTime = i == 0 ? 0.5f : 8.0f;
    s.rooms[i].hasEnvironment = true;
    // The fill goes in before the reverb fields are written over it. What they do not cover stays
    // 0x10 or 0x11 and tells whose block was copied.
    s.rooms[i].environment.fill(std::uint8_t(0x10 + i));  // bytes 0..23 are the room's own
    EaxToEnvironmentBlock(eax, s.rooms[i].environment.data());
  }
  s.portals.push_back(test::PortalQuad("", 0, 1, 1000, 0, door));
  s.portals.push_back(test::PortalQuad("", 1, 2, 2000, 0, 1.0f));
  s.links.push_back({0, 1, 7});
  return s;
}

std::vector<std::uint8_t> Write(const Contents& contents) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(tool::WriteSoundGraph(contents, bytes, error)) << error;
  return bytes;
}

// The records of a written area, each as its bytes.
std::vector<std::vector<std::uint8_t>> Records(const std::uint8_t* area, std::uint32_t capacity) {
  // The records are copied out, so the result stays valid once the area is gone, as it is when
  // Written returns.
  std::vector<std::vector<std::uint8_t>> out;
  ZSynthRecordReader reader(area, capacity, ZSynthRecordReader::kCommands);
  ZSynthRecord r;
  ZSynthRecordReader::Result result;
  while ((result = reader.Next(r)) == ZSynthRecordReader::kRecord) out.emplace_back(r.data, r.data + r.size);
  // The loop ends on anything but a record; only kEnd tells a proper end from a broken area.
  EXPECT_EQ(result, ZSynthRecordReader::kEnd);
  return out;
}

std::uint32_t Word(const std::vector<std::uint8_t>& record, std::size_t at) { return LoadLE32(record.data() + at); }
float Float(const std::vector<std::uint8_t>& record, std::size_t at) { return LoadLEFloat(record.data() + at); }

TEST(SoundWintelCommands, TheListenerRecordCarriesRowsPositionAndNoVelocity) {
  std::vector<std::uint8_t> area(256);
  ZSynthRecordWriter writer(area.data(), std::uint32_t(area.size()));
  ZMat3 m;
  m.row0 = {1, 2, 3};
  m.row1 = {4, 5, 6};
  m.row2 = {7, 8, 9};
  ASSERT_TRUE(WriteListenerRecord(writer, m, ZVec3{10, 11, 12}));
  writer.End();
  const auto records = Records(area.data(), std::uint32_t(area.size()));
  ASSERT_EQ(records.size(), 1u);
  const auto& r = records[0];
  // 8 bytes of header, 12 floats for the rows and the position and 3 for the velocity: 8 + 48 + 12
  // = 68.
  ASSERT_EQ(r.size(), 68u);
  EXPECT_EQ(Word(r, 0), std::uint32_t(SYNTHCMD_LISTENER));
  // The values 1 to 12 all differ, so a transposed matrix or a shifted position would show: i = 9
  // reads offset 44 and expects 10, the position's x.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(Float(r, 8 + 4 * std::size_t(i)), float(i + 1)) << i;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Float(r, 56 + 4 * std::size_t(i)), 0.0f);

  std::uint8_t tiny[60];
  ZSynthRecordWriter full(tiny, sizeof tiny);
  EXPECT_FALSE(WriteListenerRecord(full, m, ZVec3{0, 0, 0}));
}

// The copy is the graph file byte for byte up to where its room names begin.
TEST(SoundWintelCommands, TheGraphCopyIsTheFileWithoutItsNames) {
  const std::vector<std::uint8_t> file = Write(ThreeRooms(0.25f));
  ZSoundGraph graph;
  std::string error;
  ASSERT_TRUE(graph.SetBlob(file.data(), file.size(), error)) << error;
  std::size_t size = 0;
  const auto copy = CopySoundGraphBlock(graph, size);
  const std::size_t n = LoadLE32(file.data()), l = LoadLE32(file.data() + 4), r = LoadLE32(file.data() + 8);
  const std::size_t c = LoadLE32(file.data() + 12), m = LoadLE32(file.data() + 16);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(l, 1u);
  // The header, two nodes and one link take 20 + 184 + 12 = 216 bytes; the counts r, c and m add
  // their own share.
  EXPECT_EQ(size, 20 + 92 * n + 12 * l + 12 * r + 4 * c + 4 * m);
  ASSERT_LT(size, file.size());
  EXPECT_EQ(std::vector<std::uint8_t>(copy.get(), copy.get() + size),
            std::vector<std::uint8_t>(file.begin(), file.begin() + std::ptrdiff_t(size)));

  // A graph that was given no blob still yields a block: the 20-byte header with its five counts
  // at zero.
  ZSoundGraph empty;
  const auto none = CopySoundGraphBlock(empty, size);
  EXPECT_EQ(size, 20u);
  EXPECT_EQ(std::vector<std::uint8_t>(none.get(), none.get() + 20), std::vector<std::uint8_t>(20, 0));
}

// Holds a scene of a ROOT with three rooms named as in ThreeRooms. A test calls Load, then
// ComputePaths on the graph, then Written for the records.
class EnvironmentRecordsTest : public test::SceneTest {
 protected:
  EnvironmentRecordsTest() : SceneTest(test::RoomSceneSizes()) {
    root = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, "ROOT"));
    scene->SetRootGeom(root);
    // room refers to the array slot itself, so its distance from rooms is the index into the
    // names.
    for (ZROOM*& room : rooms) {
      const char* names[] = {"RoomA", "RoomB", "RoomC"};
      room = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, names[&room - rooms]));
      root->AddChild(room->GetBaseGeom(), 0);
    }
  }
  ~EnvironmentRecordsTest() override { ZGEOM::DeleteGeom(root); }

  void Load(const Contents& contents) {
    file = Write(contents);
    std::string error;
    ASSERT_TRUE(graph.SetBlob(file.data(), file.size(), error)) << error;
    graph.Parse(root);
  }
  std::vector<std::vector<std::uint8_t>> Written() {
    std::vector<std::uint8_t> area(4096);
    ZSynthRecordWriter writer(area.data(), std::uint32_t(area.size()));
    EXPECT_TRUE(WriteEnvironmentRecords(writer, graph));
    writer.End();
    return Records(area.data(), std::uint32_t(area.size()));
  }
  // A reverb record holding exactly this environment block.
  static std::vector<std::uint8_t> Reverb(const std::uint8_t* block) {
    // 12 bytes of header and 112 of block make 124. The word at 8 stays zero, so comparing whole
    // records also pins that word down.
    std::vector<std::uint8_t> r(124, 0);
    StoreLE32(r.data(), SYNTHCMD_ENVREVERB);
    StoreLE32(r.data() + 4, 124);
    std::memcpy(r.data() + 12, block, 112);
    return r;
  }

  ZROOM* root;
  ZROOM* rooms[3];
  ZSoundGraph graph;
  std::vector<std::uint8_t> file;
};

// Listener in A, a sound in B behind the open door: the listener's chain has A's reverb; the
// sound's chain the door's opening, the facing factor and B's reverb.
TEST_F(EnvironmentRecordsTest, EachPathBecomesAChainOfItsEntries) {
  Load(ThreeRooms(0.75f));
  ZSoundGraphSource source;
  source.room = rooms[1];
  source.flags = ZSoundGraphSource::kAutoCull;
  source.hasTarget = true;
  std::vector<ZSoundGraphSource> sources{source};
  graph.ComputePaths(rooms[0], ZVec3{500, 100, -400}, sources);
  ASSERT_EQ(graph.GetPathCount(), 2);
  const ZSoundPath& path = graph.GetPath(1);
  ASSERT_EQ(path.count, 3u);
  ASSERT_EQ(path.entries[1].kind, std::uint32_t(ESoundGraphEntry::kFacing));

  const auto r = Written();
  // ENVBEGIN, then head, reverb and end for the listener, then head, low-pass, value, reverb and
  // end for the source, then ENVEND: 1 + 3 + 5 + 1 = 10.
  ASSERT_EQ(r.size(), 10u);
  EXPECT_EQ(Word(r[0], 0), std::uint32_t(SYNTHCMD_ENVBEGIN));
  for (int i : {1, 4}) {
    const ZSoundPath& p = graph.GetPath(i == 1 ? 0 : 1);
    EXPECT_EQ(Word(r[std::size_t(i)], 0), std::uint32_t(SYNTHCMD_ENVCHAINHEAD));
    EXPECT_EQ(Word(r[std::size_t(i)], 8), p.isNew);
    EXPECT_EQ(std::int32_t(Word(r[std::size_t(i)], 12)), p.previous);
  }
  EXPECT_EQ(r[2], Reverb(graph.GetEnvironmentBlock(0)));
  EXPECT_EQ(Word(r[3], 0), std::uint32_t(SYNTHCMD_ENVCHAINEND));
  EXPECT_EQ(Word(r[5], 0), std::uint32_t(SYNTHCMD_ENVLOWPASS));
  EXPECT_EQ(r[5].size(), 20u);
  EXPECT_FLOAT_EQ(Float(r[5], 12), 0.75f);
  EXPECT_EQ(Word(r[6], 0), std::uint32_t(SYNTHCMD_ENVVALUE));
  EXPECT_FLOAT_EQ(Float(r[6], 12), path.entries[1].value);
  // Without this a factor of zero on both sides would satisfy the comparison above.
  EXPECT_GT(path.entries[1].value, 0.0f);
  EXPECT_EQ(r[7], Reverb(graph.GetEnvironmentBlock(1)));
  EXPECT_EQ(Word(r[8], 0), std::uint32_t(SYNTHCMD_ENVCHAINEND));
  EXPECT_EQ(Word(r[9], 0), std::uint32_t(SYNTHCMD_ENVEND));

  // Too little room fails rather than leaving half a block.
  std::vector<std::uint8_t> small(200);
  // The two reverb records alone take 2 * 124 = 248 bytes, so 200 cannot be enough.
  ZSynthRecordWriter writer(small.data(), std::uint32_t(small.size()));
  EXPECT_FALSE(WriteEnvironmentRecords(writer, graph));
}

// A listener in a room without a block gets the default reverb; a graph without rooms writes
// nothing at all.
TEST_F(EnvironmentRecordsTest, ARoomWithoutABlockGetsTheDefaultReverb) {
  {
    const auto r = Written();
    EXPECT_TRUE(r.empty());
  }
  Load(ThreeRooms(0.0f));
  std::vector<ZSoundGraphSource> none;
  graph.ComputePaths(rooms[2], ZVec3{2500, 100, 100}, none);
  ASSERT_EQ(graph.GetPathCount(), 1);
  const auto r = Written();
  // Begin, head, default reverb, chain end and end. The default reverb carries no block, which
  // leaves it at 12 bytes instead of 124.
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(Word(r[2], 0), std::uint32_t(SYNTHCMD_ENVDEFAULTREVERB));
  EXPECT_EQ(r[2].size(), 12u);
}

// Near the door the listener's own room is morphed toward the neighbour's by the blend weight.
TEST_F(EnvironmentRecordsTest, ABlendedRoomIsMorphedTowardItsNeighbour) {
  std::vector<std::uint8_t> block;
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) block.push_back(std::uint8_t(v >> (8 * i)));
  };
  // The doorway in the plane x = 1000, 200 by 200. Its four corners of three floats take 48 bytes;
  // the word and the four bytes after them bring the block to 56.
  const float corners[4][3] = {{1000, 0, 0}, {1000, 200, 0}, {1000, 200, 200}, {1000, 0, 200}};
  for (const auto& k : corners)
    for (float f : k) u32(std::bit_cast<std::uint32_t>(f));
  u32(1);
  block.insert(block.end(), {0, 0, ZRoomPortal::kHasTarget, 0});
  scene->SetSceneDataBlock(block.data(), std::uint32_t(block.size()));
  rooms[0]->SetPortalData(0, 1);
  const ZGEOMREF ids[] = {rooms[1]->GetBaseGeom()->GetRef()};
  ASSERT_TRUE(rooms[0]->FixupSceneData(ids, 1, "level"));
  Load(ThreeRooms(1.0f));

  std::vector<ZSoundGraphSource> none;
  // The listener stands 100 units in front of the middle of the doorway, near enough for the blend
  // to apply.
  graph.ComputePaths(rooms[0], ZVec3{900, 100, 100}, none);
  ASSERT_TRUE(graph.IsBlending());
  ASSERT_FLOAT_EQ(graph.GetBlendWeight(), 0.375f);
  const auto r = Written();
  ASSERT_EQ(r.size(), 5u);
  ASSERT_EQ(Word(r[2], 0), std::uint32_t(SYNTHCMD_ENVREVERB));
  const std::uint8_t* own = graph.GetEnvironmentBlock(0);
  const std::uint8_t* next = graph.GetEnvironmentBlock(1);
  ZEaxListenerBlock morphed;
  InterpolateEaxListener(EaxFromEnvironmentBlock(own), EaxFromEnvironmentBlock(next), 0.375f, morphed, false);
  std::uint8_t expected[112];
  // Starting from the listener's own block keeps its 0x10 bytes where the reverb fields do not
  // reach; the neighbour's 0x11 must not turn up there.
  std::memcpy(expected, own, 112);
  EaxToEnvironmentBlock(morphed, expected);
  EXPECT_EQ(r[2], Reverb(expected));
  // Between the two rooms, nearer the listener's own.
  const ZEaxListenerBlock sent = EaxFromEnvironmentBlock(r[2].data() + 12);
  // The upper bounds are the midpoints, (2 + 50) / 2 = 26 and (-3000 - 100) / 2 = -1550. The
  // weight 0.375 is below one half, so the result has to stay on the listener's side; a
  // straight-line mix would give 20 and -1912.5.
  EXPECT_GT(sent.environmentSize, 2.0f);
  EXPECT_LT(sent.environmentSize, 26.0f);
  EXPECT_LT(sent.room, -1550);
}

}  // namespace
}  // namespace vq
