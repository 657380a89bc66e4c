/*
 * Builds small sound graphs with the tool-side writer, loads them into the engine's reader and
 * checks what the graph answers about paths, hearing, connection and blending. The fixture owns a
 * scene with three matching rooms and a stray one; Load turns contents into bytes, hands them to
 * SetBlob and then lets Parse give the scene rooms their graph indexes, so it must run before a
 * query. ComputePaths stands for one frame: it writes its verdict into the sources and compares
 * its paths with those of the frame before, so the order of frames within a test matters. Portal
 * openings set between frames stay in force until the next Load. The last test needs no scene and
 * feeds damaged bytes straight to SetBlob.
 */
#include "engine/audio/soundengine/ZSoundGraph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqSoundGraphPortal.h"
#include "tools/vqtool/sound/VqSoundGraphWrite.h"

namespace vq {
namespace {

// A quad in the plane x = `x`, y 0..200, z z0..z0+200, winding counter-clockwise seen from +x
// (so its normal points to +x: the back room lies at smaller x, the front room at larger x).
using test::PortalQuad;

// Rooms along x: A (x < 1000, graph room 0), B (1000..2000, 1), C (x > 2000, 2). Door A|B at
// z 400..600 (node 0), arch B|C (node 1), window A|B at z -600..-400 (node 2), a link of door
// and arch joining A and C. A and B carry environment blocks, C none.
tool::VqSoundGraphContents ThreeRooms(float door, float arch, float window) {
  tool::VqSoundGraphContents s;
  s.rooms.resize(3);
  s.rooms[0].name = "rooma";  // the geom is "RoomA": the look-up is case-blind
  s.rooms[1].name = "RoomB";
  s.rooms[2].name = "RoomC";
  // Each block is filled with a byte of its own, 0xA0 for A and 0xA1 for B, so a test can tell
  // whose block it was given. C is left out on purpose: paths ending there must carry no
  // environment entry.
  for (int i : {0, 1}) {
    s.rooms[i].hasEnvironment = true;
    s.rooms[i].environment.fill(std::uint8_t(0xA0 + i));
  }
  s.portals.push_back(PortalQuad("door", 0, 1, 1000, 400, door));
  s.portals.push_back(PortalQuad("arch", 1, 2, 2000, 400, arch));
  s.portals.push_back(PortalQuad("window", 0, 1, 1000, -600, window));
  // Nodes 0 and 1 are the positions of the door and the arch in the portal list above, so
  // reordering the pushes would change what the link joins. The 7 only has to come back unchanged
  // through GetLink.
  s.links.push_back({0, 1, 7});
  return s;
}

// A failed write is reported without ending the test, because gtest's ASSERT macros cannot be used
// in a function that returns a value.
std::vector<std::uint8_t> Write(const tool::VqSoundGraphContents& contents) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(tool::WriteSoundGraph(contents, bytes, error)) << error;
  return bytes;
}

class ZSoundGraphTest : public test::SceneTest {
 protected:
  ZSoundGraphTest() : SceneTest(test::RoomSceneSizes()) {
    // The root has to exist before the first Room call, which hangs its new geom under it.
    root = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, "ROOT"));
    scene->SetRootGeom(root);
    a = Room("RoomA");
    b = Room("RoomB");
    c = Room("RoomC");
    stray = Room("Stray");
  }
  // This body runs before the SceneTest part is destroyed, so the scene is still there while the
  // root is deleted.
  ~ZSoundGraphTest() override { ZGEOM::DeleteGeom(root); }

  ZROOM* Room(const char* name) {
    auto* room = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, name));
    root->AddChild(room->GetBaseGeom(), 0);
    return room;
  }
  // The ASSERT leaves only this helper, not the calling test; after a refused blob, Parse is
  // skipped but the test body goes on. Calling Load again on the same graph replaces the contents,
  // which the table-driven tests use.
  void Load(const tool::VqSoundGraphContents& contents) {
    const std::vector<std::uint8_t> bytes = Write(contents);
    std::string error;
    ASSERT_TRUE(graph.SetBlob(bytes.data(), bytes.size(), error)) << error;
    graph.Parse(root);
  }
  // The defaults describe a sound that needs a way through the graph: it has a target and is
  // auto-culled, so with closed portals it is stopped. Tests of the other outcomes change one of
  // these properties.
  static ZSoundGraphSource Source(const ZROOM* room, std::uint32_t flags = ZSoundGraphSource::kAutoCull) {
    ZSoundGraphSource s;
    s.room = room;
    s.flags = flags;
    s.hasTarget = true;
    return s;
  }
  // A null listener room means room A here, so this helper cannot run a frame without a listener
  // room; a test that needs one calls ComputePaths itself.
  void Frame(std::vector<ZSoundGraphSource>& sources, const ZROOM* listenerRoom = nullptr) {
    graph.ComputePaths(listenerRoom ? listenerRoom : a, listener, sources);
  }

  ZROOM* root;
  ZROOM *a, *b, *c, *stray;
  ZSoundGraph graph;
  // In room A, 500 short of the door's plane in x and 500 off its centre in z, which makes the
  // angle to the door's normal exactly 45°.
  ZVec3 listener{500, 100, 0};
};

TEST_F(ZSoundGraphTest, AWrittenGraphReadsBackAndRoomsTakeTheirIndexes) {
  Load(ThreeRooms(0, 1, 0));
  EXPECT_EQ(a->m_lSoundGraphNode, 0);
  EXPECT_EQ(b->m_lSoundGraphNode, 1);
  EXPECT_EQ(c->m_lSoundGraphNode, 2);
  EXPECT_EQ(stray->m_lSoundGraphNode, -1) << "a room the name table does not list";
  EXPECT_EQ(root->m_lSoundGraphNode, -1) << "the root is not looked up";
  EXPECT_TRUE(graph.GetNames().empty()) << "the name table goes once the rooms have their indexes";

  ASSERT_EQ(graph.GetNodeCount(), 3u);
  const ZSoundGraphNode& door = graph.GetNode(0);
  EXPECT_EQ(door.back, 0u);
  EXPECT_EQ(door.front, 1u);
  // The centre is the middle of the quad: y 0..200 and z 400..600 in the plane x = 1000 give
  // (1000, 100, 500).
  EXPECT_FLOAT_EQ(door.centre.x, 1000);
  EXPECT_FLOAT_EQ(door.centre.z, 500);
  EXPECT_FLOAT_EQ(door.normal.x, 1) << "back room to front room";
  EXPECT_FLOAT_EQ(graph.GetNode(1).opening, 1);
  // A's list: door (kind 0, B), window (kind 0, B), link (kind 1, C); B's: arch (kind 0, C).
  ASSERT_EQ(graph.GetConnectionCount(), 4u);
  // A connection packs three values: the node or link index in the low bits, the other room from
  // bit 16 and the kind from bit 30. Entry 2 thus reads as link 0, to room 2, kind 1. A connection
  // is stored with one of its two rooms only, so B's list holds the arch but not the door or
  // window again.
  EXPECT_EQ(graph.GetConnection(0), 0u | 1u << 16);
  EXPECT_EQ(graph.GetConnection(1), 2u | 1u << 16);
  EXPECT_EQ(graph.GetConnection(2), 0u | 2u << 16 | 1u << 30);
  EXPECT_EQ(graph.GetConnection(3), 1u | 2u << 16);
  EXPECT_EQ(graph.GetRoom(1).firstConnection, 3u);
  EXPECT_EQ(graph.GetLink(0).value, 7u);
  // Room A's portals through the map: door, window; past its end the next room's begin.
  ASSERT_NE(graph.GetPortalOfRoom(0, 1), nullptr);
  EXPECT_EQ(graph.GetPortalOfRoom(0, 1), &graph.GetNode(2));
  // The map holds 2 entries for A, 3 for B and 1 for C, six in all. C's list starts at entry 5, so
  // its index 1 asks for entry 6, which does not exist.
  EXPECT_EQ(graph.GetPortalOfRoom(2, 1), nullptr) << "the last map entry is C's only portal";
  EXPECT_EQ(graph.GetPortalOfRoom(3, 0), nullptr);
  EXPECT_EQ(graph.GetPortalOfRoom(0, -1), nullptr);
  ASSERT_NE(graph.GetEnvironmentBlock(1), nullptr);
  EXPECT_EQ(graph.GetEnvironmentBlock(1)[111], 0xA1);
  EXPECT_EQ(graph.GetEnvironmentBlock(2), nullptr);
}

TEST_F(ZSoundGraphTest, AClosedDoorStopsARemoteSoundAndOpeningItBringsItBackWithTheFacingFactor) {
  Load(ThreeRooms(0, 1, 0));
  std::vector<ZSoundGraphSource> sources{Source(b)};
  Frame(sources);
  EXPECT_FALSE(sources[0].direct) << "every portal between the rooms is closed";
  // Path 0 belongs to the listener's own room and is there even when no source is heard, so paths
  // for sources start at 1.
  EXPECT_EQ(graph.GetPathCount(), 1);
  const ZSoundPath& own = graph.GetPath(0);
  ASSERT_EQ(own.count, 1u);
  EXPECT_EQ(own.entries[0].kind, std::uint32_t(ESoundGraphEntry::kEnvironment));
  EXPECT_EQ(own.entries[0].id, 0u) << "the listener room's block";

  graph.SetPortalOpening(0, 0, 1.0f);  // room A's first portal: the door
  Frame(sources);
  ASSERT_TRUE(sources[0].direct);
  ASSERT_EQ(sources[0].path, 1);
  const ZSoundPath& path = graph.GetPath(1);
  EXPECT_EQ(path.isNew, 1);
  EXPECT_EQ(path.previous, -1);
  // A way through one portal gives three entries in order: the portal, the facing factor for the
  // same portal, and the environment of the source's room.
  ASSERT_EQ(path.count, 3u);
  EXPECT_EQ(path.entries[0].id, 0u);
  EXPECT_EQ(path.entries[0].kind, std::uint32_t(ESoundGraphEntry::kPortal));
  EXPECT_EQ(path.entries[1].id, 0u);
  EXPECT_EQ(path.entries[1].kind, std::uint32_t(ESoundGraphEntry::kFacing));
  // Listener (500, 100, 0) to the door's centre (1000, 100, 500): 45° off its normal.
  EXPECT_NEAR(path.entries[1].value, std::sqrt(0.5f), 1e-5);
  EXPECT_EQ(path.entries[2].id, 1u) << "the source room's environment block";
  EXPECT_EQ(path.entries[2].kind, std::uint32_t(ESoundGraphEntry::kEnvironment));
  EXPECT_EQ(path.signature[2], 0u);

  graph.SetPortalOpening(0, 0, 0.0f);
  Frame(sources);
  EXPECT_FALSE(sources[0].direct);
  // The list holds the number the path had in the frame before, since the path no longer exists in
  // this one.
  EXPECT_EQ(graph.GetRemovedPaths(), std::vector<std::uint32_t>{1});
}

TEST_F(ZSoundGraphTest, SoundsInOneRoomShareAPathUntilTheLastStops) {
  Load(ThreeRooms(1, 1, 0));
  std::vector<ZSoundGraphSource> sources{Source(b), Source(b)};
  Frame(sources);
  EXPECT_EQ(sources[0].path, 1);
  EXPECT_EQ(sources[1].path, 1);
  // Two paths for two sources: the listener room's own and the one both sounds share.
  EXPECT_EQ(graph.GetPathCount(), 2);

  sources.pop_back();
  Frame(sources);
  EXPECT_EQ(sources[0].path, 1);
  EXPECT_EQ(graph.GetPath(1).isNew, 0);
  // The path is recognised from the last frame by what it contains: dropping one of its two sounds
  // neither renews nor renumbers it.
  EXPECT_EQ(graph.GetPath(1).previous, 1);
  EXPECT_EQ(graph.GetPath(0).isNew, 0);
  EXPECT_TRUE(graph.GetRemovedPaths().empty());

  sources.clear();
  Frame(sources);
  EXPECT_EQ(graph.GetPathCount(), 1);
  EXPECT_EQ(graph.GetRemovedPaths(), std::vector<std::uint32_t>{1});
  Frame(sources);
  EXPECT_TRUE(graph.GetRemovedPaths().empty()) << "reported once";
}

TEST_F(ZSoundGraphTest, TheMostOpenConnectionWinsALaterOneOnATieElseNone) {
  struct Case {
    float door, window;
    bool heard;
    std::uint32_t node;
  } cases[] = {{1.0f, 0.5f, true, 0}, {0.5f, 1.0f, true, 2}, {0.7f, 0.7f, true, 2}, {0.0f, 0.3f, true, 2}};
  for (const Case& k : cases) {
    Load(ThreeRooms(k.door, 0, k.window));
    std::vector<ZSoundGraphSource> sources{Source(b)};
    Frame(sources);
    ASSERT_EQ(sources[0].direct, k.heard) << k.door << " " << k.window;
    const ZSoundPath& path = graph.GetPath(sources[0].path);
    EXPECT_EQ(path.entries[0].id, k.node) << k.door << " " << k.window;
    EXPECT_FLOAT_EQ(path.entries[0].value, k.node == 0 ? k.door : k.window);
  }

  // Through the link from C: both of its portals, no environment (C has none), and the
  // link's product of openings decides whether it is open.
  Load(ThreeRooms(0.5f, 1, 0));
  // The link's product is 0.5 * 1 = 0.5, so C is heard; once the arch is shut it is 0.5 * 0 = 0
  // and the sound stops.
  std::vector<ZSoundGraphSource> sources{Source(c)};
  Frame(sources);
  ASSERT_TRUE(sources[0].direct);
  const ZSoundPath& path = graph.GetPath(sources[0].path);
  // The entries run from the listener outwards, door before arch. Unlike a way through a single
  // portal, the link adds no facing entry.
  ASSERT_EQ(path.count, 2u);
  EXPECT_EQ(path.entries[0].id, 0u);
  EXPECT_EQ(path.entries[1].id, 1u);
  EXPECT_EQ(path.entries[1].kind, std::uint32_t(ESoundGraphEntry::kPortal));
  // The first two arguments are a room and a position in that room's portal list, not a node
  // index: the arch is node 1 but entry 0 of room 2.
  graph.SetPortalOpening(2, 0, 0.0f);  // C's only portal: the arch
  Frame(sources);
  EXPECT_FALSE(sources[0].direct);
}

TEST_F(ZSoundGraphTest, SourcesThatTakeNoPathAreSortedByTheirFlagsAndRooms) {
  Load(ThreeRooms(0, 0, 0));  // every portal closed: a sound that needs one is stopped
  struct Case {
    const char* what;
    ZSoundGraphSource source;
    bool listenerInRoom;
    bool direct;
    // Path 0 means the sound uses the listener room's own path; -1 means it has none, which goes
    // with both direct and stopped sounds.
    std::int32_t path;
    bool eventsOn;
  };
  ZSoundGraphSource noTarget = Source(b);
  noTarget.hasTarget = false;
  ZSoundGraphSource included = Source(b, ZSoundGraphSource::kAutoCull | ZSoundGraphSource::kRoomBound);
  included.includesListenerRoom = true;
  // Differs from the case above only in includesListenerRoom, which alone decides between path 0
  // with events on and being stopped.
  ZSoundGraphSource excluded = Source(b, ZSoundGraphSource::kAutoCull | ZSoundGraphSource::kRoomBound);
  const Case cases[] = {
      {"no target", noTarget, true, true, -1, false},
      {"no auto-cull, listener in a room", Source(b, 0), true, true, -1, false},
      {"listener's own room", Source(a), true, true, 0, false},
      {"room-bound, listener room included", included, true, true, 0, true},
      {"room-bound, not included", excluded, true, false, -1, false},
      {"a room outside the graph", Source(stray), true, false, -1, false},
      {"direct without a listener room", Source(b, ZSoundGraphSource::kAutoCull | ZSoundGraphSource::kDirectWithoutRoom),
       false, true, -1, false},
  };
  for (const Case& k : cases) {
    std::vector<ZSoundGraphSource> sources{k.source};
    // Called directly because Frame would replace a null listener room with room A.
    graph.ComputePaths(k.listenerInRoom ? a : nullptr, listener, sources);
    EXPECT_EQ(sources[0].direct, k.direct) << k.what;
    EXPECT_EQ(sources[0].path, k.path) << k.what;
    EXPECT_EQ(sources[0].eventsOn, k.eventsOn) << k.what;
  }
  // The same source is stopped by the closed portals while paths are on, so being direct here
  // comes from the switch alone.
  std::vector<ZSoundGraphSource> sources{Source(b)};
  graph.SetPathsDisabled(true);
  Frame(sources);
  EXPECT_TRUE(sources[0].direct);
  EXPECT_EQ(sources[0].path, -1);
}

// Forty rooms each behind an open portal of the listener's room: forty distinct paths.
TEST_F(ZSoundGraphTest, ThePathSetNeverGrowsPastItsCapacity) {
  tool::VqSoundGraphContents contents;
  contents.rooms.resize(41);
  contents.rooms[0].name = "RoomA";
  std::vector<ZROOM*> rooms;
  // Counting from 1 keeps room 0 for the listener, so portal i - 1 leads to room i. The quads are
  // 200 wide and start 300 apart, so they do not overlap.
  for (int i = 1; i <= 40; ++i) {
    contents.rooms[i].name = "far" + std::to_string(i);
    rooms.push_back(Room(contents.rooms[i].name.c_str()));
    contents.portals.push_back(PortalQuad("p", 0, std::uint32_t(i), 1000, float(i * 300), 1));
  }
  Load(contents);
  std::vector<ZSoundGraphSource> sources;
  for (ZROOM* room : rooms) sources.push_back(Source(room));
  Frame(sources);
  EXPECT_EQ(graph.GetPathCount(), ZSoundGraph::kMaxPaths);
  for (int i = 0; i < 40; ++i) {
    EXPECT_TRUE(sources[i].direct) << i;
    // Path 0 takes one place, so the first kMaxPaths - 1 sources get paths 1 upwards; the rest
    // stay direct but without a path. The test needs kMaxPaths to be at most 41, or forty sources
    // could not fill the set.
    EXPECT_EQ(sources[i].path, i < ZSoundGraph::kMaxPaths - 1 ? i + 1 : -1) << i;
  }
}

TEST_F(ZSoundGraphTest, HearingThroughPortalsFollowsTheLineAndTheFlags) {
  Load(ThreeRooms(0, 1, 0));
  // The line from inB to inA crosses x = 1000 at z = 500, inside the door's 400..600. Towards
  // inAAside it crosses at z = 500 - 350 = 150, between window and door, and so misses both. The
  // line from inC to inA stays at z = 500 and passes through arch and door.
  const ZVec3 inB{1500, 100, 500}, inA{500, 100, 500}, inAAside{500, 100, -200}, inC{2500, 100, 500};
  struct Case {
    const char* what;
    ZVec3 from, to;
    // These are graph indexes, not scene rooms, so a case can name a room such as 7 that the graph
    // does not have.
    std::int32_t fromRoom, toRoom;
    std::uint32_t flags;
    bool heard;
  } cases[] = {
      {"same room", inB, inB, 1, 1, 0, true},
      {"closed door", inB, inA, 1, 0, 0, false},
      {"closed door counted", inB, inA, 1, 0, ZSoundGraph::kHearClosed, true},
      {"closed door counted, the line misses it", inB, inAAside, 1, 0, ZSoundGraph::kHearClosed, false},
      {"the line misses, tolerated", inB, inAAside, 1, 0, ZSoundGraph::kHearClosed | ZSoundGraph::kHearTolerant, true},
      {"through the open arch", inB, inC, 1, 2, 0, true},
      {"the arch from the other side", inC, inB, 2, 1, 0, true},
      {"the link with its door closed", inC, inA, 2, 0, 0, false},
      {"the link counted closed", inC, inA, 2, 0, ZSoundGraph::kHearClosed, true},
      {"a room out of range", inB, inA, 1, 7, ZSoundGraph::kHearClosed, false},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(graph.CanHear(k.from, k.to, k.fromRoom, k.toRoom, k.flags, 0.0f), k.heard) << k.what;
  }
  // The point heard must lie beyond the portal as seen from the noise: one on the noise's
  // own side of the arch is not heard through it.
  EXPECT_FALSE(graph.CanHear(inC, ZVec3{2100, 100, 500}, 2, 1, 0, 0.0f));
  // Repeats the closed door case with the same points and no flags, so only the opening can change
  // the answer.
  graph.SetPortalOpening(0, 0, 1.0f);
  EXPECT_TRUE(graph.CanHear(inB, inA, 1, 0, 0, 0.0f)) << "the door opened";
}

TEST_F(ZSoundGraphTest, ConnectivityFollowsOpenPortalsLinksAndIntermediateRooms) {
  tool::VqSoundGraphContents contents = ThreeRooms(0, 1, 0);
  // RoomD has no geom in the scene; connectivity is asked by graph index, so the graph entry alone
  // is enough.
  contents.rooms.push_back({"RoomD"});
  contents.portals.push_back(PortalQuad("hatch", 1, 3, 1500, 2000, 0));  // B|D
  contents.vias.push_back({0, 3, 1});                                // A to D through B
  Load(contents);
  EXPECT_TRUE(graph.IsConnected(1, 1, false));
  EXPECT_FALSE(graph.IsConnected(0, 1, false)) << "door and window closed";
  EXPECT_TRUE(graph.IsConnected(0, 1, true)) << "quick: a connection exists";
  EXPECT_FALSE(graph.IsConnected(0, 2, false)) << "the link's door is closed";
  EXPECT_FALSE(graph.IsConnected(0, 3, false)) << "both legs closed";
  EXPECT_FALSE(graph.IsConnected(2, 3, true)) << "no connection at all";
  EXPECT_FALSE(graph.IsConnected(0, 9, true));
  // The door and window must still be closed here, so that the answer for A and D comes from the
  // hatch alone. Opening the door first would hide that.
  graph.SetPortalOpening(3, 0, 1.0f);  // the hatch
  EXPECT_TRUE(graph.IsConnected(3, 0, false)) << "the second leg is open";
  graph.SetPortalOpening(0, 0, 1.0f);  // the door
  // Asked from B to A, while the connection is stored in A's list: the order of the two rooms must
  // not matter.
  EXPECT_TRUE(graph.IsConnected(1, 0, false));
  EXPECT_TRUE(graph.IsConnected(2, 0, false)) << "the link: door and arch open";
}

TEST_F(ZSoundGraphTest, AListenerNearAPortalOfItsRoomBlendsWithTheNeighbour) {
  // Room A's one portal shape: the plane x = 1000 into room B.
  std::vector<std::uint8_t> block;
  // Writes the low byte first. One portal record comes to 56 bytes: four corners of three floats,
  // a four-byte id and four single bytes.
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) block.push_back(std::uint8_t(v >> (8 * i)));
  };
  auto f32 = [&](float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    u32(v);
  };
  const float corners[4][3] = {{1000, 0, 0}, {1000, 200, 0}, {1000, 200, 200}, {1000, 0, 200}};
  for (const auto& k : corners) {
    for (float f : k) f32(f);
  }
  u32(1);  // id 1: room B
  block.insert(block.end(), {0, 0, ZRoomPortal::kHasTarget, 0});
  scene->SetSceneDataBlock(block.data(), std::uint32_t(block.size()));
  a->SetPortalData(0, 1);
  // The record's id 1 stands for the first entry of this list, so ids count from one.
  const ZGEOMREF ids[] = {b->GetBaseGeom()->GetRef()};
  ASSERT_TRUE(a->FixupSceneData(ids, 1, "level"));
  Load(ThreeRooms(1, 1, 0));

  // The weights fit (1 - (d / 200)²) / 2: at 100 that is (1 - 0.25) / 2 = 0.375, and on the portal
  // itself 0.5, an even mix of both rooms. The limit belongs to the range: at 200 the graph still
  // blends, with weight 0, while at 250 it does not.
  struct Case {
    float distance;
    bool blending;
    float weight;
  } cases[] = {{100, true, 0.375f}, {200, true, 0.0f}, {250, false, 0.0f}, {0, true, 0.5f}};
  std::vector<ZSoundGraphSource> none;
  for (const Case& k : cases) {
    // At y = 100 and z = 100 the listener is in front of the quad, so its distance is simply the
    // gap in x. No sources are needed, as blending concerns the listener's own path 0.
    graph.ComputePaths(a, ZVec3{1000 - k.distance, 100, 100}, none);
    EXPECT_EQ(graph.IsBlending(), k.blending) << k.distance;
    EXPECT_FLOAT_EQ(graph.GetBlendWeight(), k.weight) << k.distance;
    EXPECT_EQ(graph.GetNeighbourEnvironment(), k.blending ? 1 : -1) << k.distance;
    EXPECT_EQ(graph.GetPath(0).entries[0].kind,
              std::uint32_t(k.blending ? ESoundGraphEntry::kBlended : ESoundGraphEntry::kEnvironment));
  }
  // Off to the side of the quad the distance is to its nearest edge: (100, 100) from the
  // corner line x = 1000, z = 0 gives 141.4.
  graph.ComputePaths(a, ZVec3{900, 100, -100}, none);
  // The squared distance is 100² + 100² = 20000, half of 200² = 40000, hence the 0.5.
  EXPECT_NEAR(graph.GetBlendWeight(), (1.0f - 0.5f) / 2.0f, 1e-5);
  graph.SetEnvironmentMorph(false);
  // 100 in front of the portal, where the table above had a weight of 0.375; only the switched-off
  // morph prevents blending.
  graph.ComputePaths(a, ZVec3{900, 100, 100}, none);
  EXPECT_FALSE(graph.IsBlending());
}

// Each case damages one field of the written three-room file.
TEST(ZSoundGraphBlob, DamagedFilesAreRefusedWithAMessage) {
  const std::vector<std::uint8_t> good = Write(ThreeRooms(0, 1, 0));
  // The sections follow one another without gaps: header, 3 nodes, 1 link, 3 rooms, 4 connections,
  // 6 map entries, names. The counts are those of ThreeRooms, so a change there moves these
  // offsets.
  const std::size_t nodes = ZSoundGraph::kHeaderSize, links = nodes + 3 * ZSoundGraph::kNodeSize,
                    rooms = links + ZSoundGraph::kLinkSize, conns = rooms + 3 * ZSoundGraph::kRoomSize,
                    map = conns + 4 * 4, names = map + 6 * 4;
  // Reckoned from the end of the file: the last 8 bytes start with the block count, and the two
  // 116-byte blocks lie before them, each opening with its room index.
  const std::size_t env = good.size() - 8 - 2 * 116;
  auto put = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
  };
  // The values mostly sit just past a limit, such as room 3 of 3 or map index 7 of 6. The huge map
  // count times four wraps to -4 in 32 bits, so a size sum that narrow would seem to fit. The
  // first name is "rooma" with its terminator, 6 bytes, which puts its room index at names + 6.
  struct Case {
    const char* what;
    std::size_t at;
    std::uint32_t value;
    const char* message;
  } cases[] = {
      {"node count past the blob", 0, 4, "run past the blob"},
      {"huge map count", 16, 0xFFFFFFFF, "run past the blob"},
      {"node's front room", nodes + 12, 3, "node 0 names a room"},
      {"link's node", links + 4, 3, "link 0 names a node"},
      {"room's first map index", rooms + 12, 7, "room 1 starts past the portal map"},
      {"room's connection count", rooms + 12 + 4, 4, "room 1's connections run past"},
      {"connection of kind 3", conns, 0xC0000000u | 1u << 16, "invalid kind 3"},
      {"connection's node", conns, 3u | 1u << 16, "connection 0 names an index"},
      {"connection's other room", conns, 0u | 3u << 16, "connection 0 names an index"},
      {"map entry", map + 8, 3, "portal map entry 2"},
      {"name's room index", names + 6, 3, "names a room out of range"},
      {"environment count", good.size() - 8, 0x01000000, "environment section runs past"},
      {"environment room", env, 5, "environment block 0 names a room"},
      {"two blocks for one room", env + 116, 0, "room 0 has two environment blocks"},
  };
  for (const Case& k : cases) {
    // A new copy and a new graph for each case, so that one damage cannot mask another.
    std::vector<std::uint8_t> bad = good;
    put(bad, k.at, k.value);
    ZSoundGraph graph;
    std::string error;
    EXPECT_FALSE(graph.SetBlob(bad.data(), bad.size(), error)) << k.what;
    EXPECT_NE(error.find(k.message), std::string::npos) << k.what << ": " << error;
    EXPECT_FALSE(graph.HasGraph()) << k.what;
  }
  // Names: cut inside the last name's index, or the terminator of a name overwritten.
  struct Cut {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* message;
  };
  // Without the environment section the name table ends the blob, so the cuts below hit the end of
  // the data and not the bytes of a following section.
  std::vector<std::uint8_t> blob(good.begin(), good.begin() + std::ptrdiff_t(env));
  std::vector<std::uint8_t> noIndex(blob.begin(), blob.end() - 2);
  std::vector<std::uint8_t> noZero = blob;
  // Four bytes of index and the terminator before them: with all five gone, the search for the end
  // of the last name meets no zero.
  for (std::size_t i = 1; i <= 5; ++i) noZero[noZero.size() - i] = 'x';  // the last terminator and index
  const Cut cuts[] = {{"index cut", noIndex, "lacks its room index"},
                      {"no terminator", noZero, "runs past the blob"},
                      {"header cut", std::vector<std::uint8_t>(good.begin(), good.begin() + 12), "shorter than"}};
  for (const Cut& k : cuts) {
    ZSoundGraph graph;
    std::string error;
    EXPECT_FALSE(graph.SetBlob(k.bytes.data(), k.bytes.size(), error)) << k.what;
    EXPECT_NE(error.find(k.message), std::string::npos) << k.what << ": " << error;
  }
  ZSoundGraph graph;
  std::string error;
  // The environment section is optional: a blob that ends after its names is accepted, and the
  // rooms then have no blocks.
  EXPECT_TRUE(graph.SetBlob(blob.data(), blob.size(), error)) << "without its environment section: " << error;
  EXPECT_EQ(graph.GetEnvironmentBlock(0), nullptr);
}

}  // namespace
}  // namespace vq
