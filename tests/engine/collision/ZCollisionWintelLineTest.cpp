// The collision world's scene line tests and gathering over mesh prims: a room's static wall
// (through the room collision tree and the room's layer octree) and dynamic crates (through the
// root's quadtree), with hidden and other-category crates in the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/collision/ZCollisionPayloadWriter.h"
#include "engine/collision/ZCollisionWintel.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/spatial/ZOctreeBuilder.h"
#include "engine/zstdlib/math/ZLineTest.h"
#include "tests/engine/collision/CollisionMeshFakes.h"
#include "tests/engine/geomsbase/SceneFakes.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq {
namespace {

test::SceneSizes LineScene() {
  test::SceneSizes s;
  s.recordBytes = 64 * kBaseGeomStride;
  s.geomBytes = 1u << 20;
  s.listBytes = 1u << 16;
  return s;
}

ZMat3 Upright() {
  ZMat3 m;
  ZMat3::SetIdentity(m);
  return m;
}

constexpr std::uint32_t kWallPrim = 5;
constexpr std::uint32_t kCratePrim = 6;
constexpr std::uint32_t kFloorPrim = 7;

// A square in the plane x = `x` of the mesh's frame, facing -x, half size `h`.
std::vector<ZVec3> Square(float x, float h) { return {{x, -h, -h}, {x, h, -h}, {x, -h, h}, {x, h, h}}; }

class ZCollisionWintelLineTest : public test::SceneTest {
 protected:
  ZCollisionWintelLineTest() : SceneTest(LineScene()) {
    root = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, "ROOT"));
    scene->SetRootGeom(root);
    root->SetHasDynamicIndex(true);
    root->BuildDynamicIndex();
    hall = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, "hall"));
    root->AddChild(hall->GetBaseGeom(), 0);

    // The wall: a square at x = 20 (its record at the origin), in the hall's layer tree.
    wall = Object(hall, "wall", {0, 0, 0}, {50, 50, 50}, 0x1, false, kWallPrim);
    // A hidden wall in front of it (at x = 10), in the layer tree too.
    ZBaseGeom* hiddenWall = Object(hall, "hiddenWall", {-10, 0, 0}, {50, 50, 50}, 0x1, false, kWallPrim);
    hiddenWall->SetHidden(true);
    // Dynamic crates: squares at their local x = -5, the records at x = 60, 40 (hidden) and 45
    // (another category).
    crate = Object(root, "crate", {60, 0, 0}, {10, 10, 10}, 0x1, true, kCratePrim);
    Object(root, "hidden", {40, 0, 0}, {10, 10, 10}, 0x1, true, kCratePrim)->SetHidden(true);
    other = Object(root, "other", {45, 0, 0}, {10, 10, 10}, 0x2, true, kCratePrim);
    // A dynamic floor well below the rest: a square in its record's plane y = 0.
    floor = Object(root, "floor", {0, -100, 0}, {60, 1, 60}, 0x1, true, kFloorPrim);

    ZOctreeBuilder layer;
    layer.Add({-50, -50, -50}, {50, 50, 50}, Ref(wall->GetGeom()));
    layer.Add({-60, -50, -50}, {40, 50, 50}, Ref(hiddenWall->GetGeom()));
    const std::vector<std::uint8_t> block = layer.Build();
    // The tree group reads its trees in place: the entries live as long as the fixture.
    entries = test::LayerEntries(block);
    const std::uint8_t* cursor = entries.data();
    hall->SetHasStaticTrees(true);
    EXPECT_TRUE(hall->ReadStaticTrees(cursor, entries.data() + entries.size(), "Harbour"));
    hooks.EndFrame();

    std::vector<std::uint8_t> rmcBlock;
    ZRoomVolume v;
    v.axisAligned = true;
    v.rotation = Upright();
    v.halfExtents = {200, 200, 200};
    v.room = Ref(hall);
    EXPECT_TRUE(ZCollisionPayloadWriter::BuildRoomTree({v}, rmcBlock, nullptr));
    rmc = rmcBlock;
    EXPECT_TRUE(world.LoadRoomCollisionVolumes(rmc.data(), std::int64_t(rmc.size())));

    prims.AddStripMesh(kWallPrim, Square(20, 20), {{0, 1, 2, 3}}, 0x21).desc.octree = 1;
    prims.AddStripMesh(kCratePrim, Square(-5, 5), {{0, 1, 2, 3}}, 0x21).desc.octree = 3;
    test::AddEntry(table, 2, 4, false, kWallPrim);
    test::AddEntry(table, 2, 4, false, kCratePrim);
    prims.AddStripMesh(kFloorPrim, {{-60, 0, -60}, {-60, 0, 60}, {60, 0, -60}, {60, 0, 60}}, {{0, 1, 2, 3}}, 0x21)
        .desc.octree = 5;
    test::AddEntry(table, 2, 4, false, kFloorPrim);
    EXPECT_TRUE(world.SetStripTable(table.data(), std::uint32_t(table.size())));
    prims.BuildOctree(1, table, kWallPrim);
    prims.BuildOctree(3, table, kCratePrim);
    prims.BuildOctree(5, table, kFloorPrim);
    world.SetPrims(&prims);
    m_pPrevious = SetCollisionWorld(&world);
  }
  ~ZCollisionWintelLineTest() override {
    SetCollisionWorld(m_pPrevious);
    ZGEOM::DeleteGeom(root);
  }

  ZBaseGeom* Object(ZGROUP* parent, const char* name, ZVec3 at, ZVec3 size, std::uint32_t flags, bool dynamic,
                    std::uint32_t prim) {
    ZBaseGeom* r = MakeGeomOf(geomclass::ZSTDOBJ.classConstant, name)->GetBaseGeom();
    r->SetCenter(ZVec3{0, 0, 0});
    r->SetSize(size);
    r->SetPosition(at);
    r->ChangeFlags(flags, 0);
    r->m_RenderPrim = prim;
    if (dynamic) r->SetDynamic(true);
    parent->AddChild(r, 0);
    return r;
  }

  test::FrameHooks hooks;
  ZROOM* root;
  ZROOM* hall;
  ZBaseGeom* wall;
  ZBaseGeom* crate;
  ZBaseGeom* other;
  ZBaseGeom* floor;
  std::vector<std::uint8_t> entries, rmc, table;
  test::FakePrims prims;
  ZCollisionWintel world;
  ZCollisionBase* m_pPrevious = nullptr;
};

TEST_F(ZCollisionWintelLineTest, SceneLineTestsFindTheNearestOfRoomsAndDynamicGeoms) {
  struct Case {
    const char* what;
    ZVec3 start, delta;
    bool rooms, dynamic;
    float limit;
    ZBaseGeom* const* record;  // null: no hit
    float fraction;
  };
  const Case cases[] = {
      {"the wall before the crate", {-50, 0, 0}, {200, 0, 0}, true, true, 1.0f, &wall, 0.35f},
      {"past hidden and other crates to the crate", {30, 0, 0}, {100, 0, 0}, true, true, 1.0f, &crate, 0.25f},
      {"without rooms the crate", {-50, 0, 0}, {200, 0, 0}, false, true, 1.0f, &crate, 0.525f},
      {"without dynamic geoms nothing past the wall", {30, 0, 0}, {100, 0, 0}, true, false, 1.0f, nullptr, 0},
      {"a limit before the wall", {-50, 0, 0}, {200, 0, 0}, true, true, 0.3f, nullptr, 0},
      {"a back face only", {100, 0, 0}, {-200, 0, 0}, true, true, 1.0f, nullptr, 0},
  };
  for (const Case& c : cases) {
    ZCollisionHit hit;
    hit.fraction = c.limit;
    ASSERT_EQ(world.LineTest(hit, 0, c.start, c.delta, false, 0x1, c.rooms, c.dynamic), c.record != nullptr)
        << c.what;
    if (!c.record) continue;
    EXPECT_EQ(hit.record, *c.record) << c.what;
    EXPECT_FLOAT_EQ(hit.fraction, c.fraction) << c.what;
    EXPECT_FLOAT_EQ(hit.point.x, c.start.x + c.delta.x * c.fraction) << c.what;
    EXPECT_EQ(hit.entryWord0 & 0xFFFFu, 3u) << c.what;
    EXPECT_EQ(hit.surface, 1) << c.what;
  }
  // The hall's marks are cleared after each test.
  EXPECT_EQ(hall->GetRoomFlags() & kRoomCollisionMark, 0u);
  // Two-sided, the back face of the crate is found from behind.
  ZCollisionHit back;
  ASSERT_TRUE(world.LineTest(back, 0, ZVec3{100, 0, 0}, ZVec3{-200, 0, 0}, true, 0x1, true, true));
  EXPECT_EQ(back.record, crate);
  EXPECT_FLOAT_EQ(back.fraction, 0.225f);
}

TEST_F(ZCollisionWintelLineTest, CollectGathersTheGeomsInTheQueryBox) {
  std::vector<std::uint8_t> buffer(65536);
  ZCollisionQuery* query = world.BeginQuery(buffer.data(), std::int32_t(buffer.size()));
  ASSERT_NE(query, nullptr);
  EXPECT_TRUE(world.IsQueryActive());
  query->SetBox(Upright(), ZVec3{40, 0, 0}, ZVec3{30, 30, 30});
  EXPECT_TRUE(query->Collect(0x1));
  ASSERT_EQ(query->GetBlockCount(), 2) << "the wall and the crate; the hidden and the other crate are left out";
  ZCollisionHit hit;
  ASSERT_TRUE(query->RayCast(hit, ZVec3{15, 0, 0}, ZVec3{50, 0, 0}, false));
  EXPECT_EQ(hit.record, wall);
  EXPECT_FLOAT_EQ(hit.fraction, 0.1f);
  EXPECT_EQ(hit.prim, kWallPrim);
  ASSERT_TRUE(query->RayCast(hit, ZVec3{30, 0, 0}, ZVec3{50, 0, 0}, false));
  EXPECT_EQ(hit.record, crate);
  EXPECT_FLOAT_EQ(hit.point.x, 55.0f);
  EXPECT_TRUE(query->TestBox(Upright(), ZVec3{55, 0, 0}, ZVec3{1, 1, 1}));
  EXPECT_FALSE(query->TestBox(Upright(), ZVec3{48, 0, 0}, ZVec3{1, 1, 1}));
  world.EndQuery(query);
  EXPECT_FALSE(world.IsQueryActive());

  // A buffer without room for one block gathers nothing and says so.
  std::vector<std::uint8_t> small(gathered::kMaxBlockSize - 1);
  query = world.BeginQuery(small.data(), std::int32_t(small.size()));
  query->SetBox(Upright(), ZVec3{40, 0, 0}, ZVec3{30, 30, 30});
  EXPECT_FALSE(query->Collect(0x1));
  EXPECT_EQ(query->GetBlockCount(), 0);
  world.EndQuery(query);
}

// Gathering along segments keeps the mesh parts a segment crosses (in each geom's own frame)
// and leaves the rest of the box out; the fan along those segments answers as over the whole
// box, and the camera's cast along them, which gathers nothing, as the fan does.
TEST_F(ZCollisionWintelLineTest, CollectAlongKeepsWhatTheSegmentsCanHit) {
  std::vector<std::uint8_t> buffer(65536);
  const ZVec3 centre{40, 0, 0}, half{30, 30, 30};
  struct Fan {
    std::int32_t blocks;
    std::uint32_t hitBits;
    ZCollisionHit hits[ZCollisionQuery::kMaxFanSegments];
  };
  const auto fan = [&](bool along, const ZVec3& start, const std::vector<ZVec3>& deltas) {
    Fan out{};
    ZCollisionQuery* query = world.BeginQuery(buffer.data(), std::int32_t(buffer.size()));
    query->SetBox(Upright(), centre, half);
    EXPECT_TRUE(along ? query->CollectAlong(0x1, start, deltas.data(), int(deltas.size())) : query->Collect(0x1));
    out.blocks = query->GetBlockCount();
    out.hitBits = query->RayCastFan(out.hits, start, deltas.data(), int(deltas.size()), false);
    world.EndQuery(query);
    return out;
  };

  const struct {
    ZVec3 start;
    std::vector<ZVec3> deltas;
    std::int32_t blocks;  // gathered along the segments; the box holds 2
    std::uint32_t hitBits;
    ZBaseGeom* record;    // of segment 0's hit
    float fraction;
  } kCases[] = {
      {{15, 10, 0}, {{10, 0, 0}}, 1, 1, wall, 0.5f},                // the wall only
      {{30, 0, 0}, {{50, 0, 0}, {0, 20, 0}}, 1, 1, crate, 0.5f},    // the crate, in its own frame
      {{30, 0, 0}, {{0, 20, 0}, {0, 0, -20}}, 0, 0, nullptr, 0.0f},  // nothing along them
      {{15, 0, 0}, {{50, 0, 0}, {20, 0, 5}}, 2, 3, wall, 0.1f},
  };
  for (const auto& c : kCases) {
    const Fan along = fan(true, c.start, c.deltas);
    const Fan box = fan(false, c.start, c.deltas);
    EXPECT_EQ(box.blocks, 2);
    EXPECT_EQ(along.blocks, c.blocks) << c.start.x << " " << c.start.y;
    ASSERT_EQ(along.hitBits, c.hitBits) << c.start.x << " " << c.start.y;
    ASSERT_EQ(box.hitBits, c.hitBits);
    if (c.hitBits & 1) {
      EXPECT_EQ(along.hits[0].record, c.record);
      EXPECT_FLOAT_EQ(along.hits[0].fraction, c.fraction);
    }
    ZCollisionHit cast[ZCollisionQuery::kMaxFanSegments];
    ZCollisionQuery* query = world.BeginQuery(buffer.data(), std::int32_t(buffer.size()));
    query->SetBox(Upright(), centre, half);
    ASSERT_EQ(query->CastFanAlong(cast, 0x1, c.start, c.deltas.data(), int(c.deltas.size()), false), c.hitBits);
    EXPECT_EQ(query->GetBlockCount(), 0);
    world.EndQuery(query);
    for (std::size_t i = 0; i < c.deltas.size(); ++i) {
      if (!(c.hitBits & (1u << i))) continue;
      EXPECT_EQ(along.hits[i].record, box.hits[i].record);
      EXPECT_EQ(along.hits[i].fraction, box.hits[i].fraction);
      EXPECT_EQ(cast[i].record, along.hits[i].record);
      EXPECT_EQ(cast[i].entryWord0, along.hits[i].entryWord0);
      EXPECT_EQ(std::memcmp(&cast[i].fraction, &along.hits[i].fraction, sizeof(float)), 0);
      EXPECT_EQ(std::memcmp(&cast[i].point, &along.hits[i].point, sizeof(ZVec3)), 0);
      EXPECT_EQ(std::memcmp(cast[i].corners, along.hits[i].corners, sizeof cast[i].corners), 0);
    }
  }
}

// The scene layer asks through ZCollisionBase: its words pick the node type, the sides, the
// filter and which trees are searched.
TEST_F(ZCollisionWintelLineTest, SceneLayerCallsMapOntoTheWorldsTests) {
  ZCollisionBase& scene = GetCollisionWorld();
  struct Case {
    const char* what;
    std::uint32_t first;
    std::uint8_t flags;
    int mode;
    std::uint32_t flag, last;
    ZVec3 start, delta;
    ZBaseGeom* const* record;  // null: no hit
    float fraction;
  };
  const Case cases[] = {
      {"rooms and dynamic geoms", 0, 0, 0x1, 1, 1, {-50, 0, 0}, {200, 0, 0}, &wall, 0.35f},
      {"no rooms", 0, 0, 0x1, 0, 1, {-50, 0, 0}, {200, 0, 0}, &crate, 0.525f},
      {"no dynamic geoms", 0, 0, 0x1, 1, 0, {30, 0, 0}, {100, 0, 0}, nullptr, 0},
      {"the mode filters records and prims", 0, 0, 0x2, 1, 1, {-50, 0, 0}, {200, 0, 0}, nullptr, 0},
      {"another node type", 1, 0, 0x1, 1, 1, {-50, 0, 0}, {200, 0, 0}, nullptr, 0},
      {"one-sided from behind", 0, 0, 0x1, 1, 1, {100, 0, 0}, {-200, 0, 0}, nullptr, 0},
      {"two-sided from behind", 0, 1, 0x1, 1, 1, {100, 0, 0}, {-200, 0, 0}, &crate, 0.225f},
  };
  for (const Case& c : cases) {
    ZCollisionHit hit;
    ASSERT_EQ(scene.LineTest(c.first, c.start, c.delta, c.flags, c.mode, c.flag, c.last, hit), c.record != nullptr)
        << c.what;
    if (!c.record) continue;
    EXPECT_EQ(hit.record, *c.record) << c.what;
    EXPECT_FLOAT_EQ(hit.fraction, c.fraction) << c.what;
  }
  // Through the scene root, as every scene line test goes.
  ZLineTest test;
  test.start = ZVec3{-50, 0, 0};
  test.segment = ZVec3{200, 0, 0};
  ASSERT_TRUE(root->LineTestWorld(test, 0, 0x1, 1, 1));
  EXPECT_EQ(test.hitGeom, wall->GetRef());
  EXPECT_FLOAT_EQ(test.hitPoint.x, 20.0f);

  // Geoms in a box: the rooms' static geoms, and the dynamic ones when the last word asks.
  ZGEOMREF refs[8];
  auto collected = [&](std::uint32_t mask, std::uint32_t last) {
    const int n = scene.CollectGeomsInBox(refs, 8, 0, Upright(), ZVec3{40, 0, 0}, ZVec3{30, 30, 30}, mask, last);
    return std::vector<ZGEOMREF>(refs, refs + n);
  };
  std::vector<ZGEOMREF> both = collected(0x1, 1);
  std::sort(both.begin(), both.end());
  std::vector<ZGEOMREF> expected{wall->GetRef(), crate->GetRef()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(both, expected);
  EXPECT_EQ(collected(0x1, 0), std::vector<ZGEOMREF>{wall->GetRef()});
  EXPECT_EQ(collected(0x2, 1), std::vector<ZGEOMREF>{other->GetRef()});

  // A box against one record's mesh, the filter on the prim's collision flags.
  EXPECT_TRUE(scene.TestObjectBox(wall, 0x1, ZVec3{20, 0, 0}, Upright(), ZVec3{1, 1, 1}));
  EXPECT_FALSE(scene.TestObjectBox(wall, 0x1, ZVec3{25, 0, 0}, Upright(), ZVec3{1, 1, 1}));
  EXPECT_FALSE(scene.TestObjectBox(wall, 0x2, ZVec3{20, 0, 0}, Upright(), ZVec3{1, 1, 1}));
  EXPECT_TRUE(scene.TestObjectBox(crate, 0x1, ZVec3{55, 0, 0}, Upright(), ZVec3{1, 1, 1}));
}

// A camera's pick (what a scope's distance read-out measures) goes through the scene root's
// line test into this world: it finds the room's wall ahead, and a moving crate; past the
// wall's edge it finds nothing and ends one far clip ahead.
TEST_F(ZCollisionWintelLineTest, ACamerasPickFindsTheWallAheadOfIt) {
  auto* camera = static_cast<ZCAMERA*>(root->CreateChildGeom("scope", geomclass::ZCAMERA.classConstant, 0));
  ASSERT_NE(camera, nullptr);
  ZMat3 alongX;  // looking along world +x (rows forward, up, right)
  alongX.row0 = {1, 0, 0};
  alongX.row1 = {0, 1, 0};
  alongX.row2 = {0, 0, -1};
  camera->GetBaseGeom()->SetMatrixRaw(alongX);
  camera->SetNearClip(5.0f);
  camera->SetFarClip(1000.0f);
  const struct {
    const char* what;
    ZVec3 at;
    std::uint32_t filter;
    ZBaseGeom* const* record;  // null: nothing hit
    float hitX;
  } kCases[] = {
      {"the room's wall", {-100, 0, 0}, 0x1, &wall, 20.0f},
      {"a moving crate, from beyond the wall", {10, 0, 0}, 0x3, &other, 40.0f},
      {"past the wall's edge", {-100, 30, 0}, 0x1, nullptr, 920.0f},
  };
  for (const auto& c : kCases) {
    camera->GetBaseGeom()->SetPosition(c.at);
    ZCameraPick pick;
    ASSERT_EQ(camera->MakePickTest(pick, c.filter, 15.0f), c.record != nullptr) << c.what;
    EXPECT_EQ(pick.geom, c.record ? (*c.record)->GetRef() : 0u) << c.what;
    EXPECT_NEAR(pick.point.x, c.hitX, 1e-3f) << c.what;
    EXPECT_NEAR(pick.point.y, c.at.y, 1e-3f) << c.what;
  }
}

// The movement code's box move is the character sweep over the gathered set: it stands on the
// floor, is stopped by the wall and by an obstacle box, and tells what cut it short.
TEST_F(ZCollisionWintelLineTest, MoveBoxSweepsTheGatheredTriangles) {
  std::vector<std::uint8_t> buffer(65536);
  struct Case {
    const char* what;
    ZVec3 start, target, half;
    bool obstacle;
    ZVec3 reached;
    std::uint32_t hits;
    ZBaseGeom* const* ground;
  };
  const Case cases[] = {
      {"lands on the floor", {0, -80, 0}, {0, -85, 0}, {10, 20, 10}, false, {0, -80, 0}, kMoveHitGround, &floor},
      {"stopped by the wall", {10, 0, 0}, {18, 0, 0}, {5, 5, 5}, false, {15, 0, 0}, kMoveHitWall, nullptr},
      {"free in the air", {-20, 0, 0}, {-15, 0, 0}, {5, 5, 5}, false, {-15, 0, 0}, 0u, nullptr},
      {"pushed out of an obstacle", {-20, 0, 0}, {-15, 0, 0}, {5, 5, 5}, true, {-20.01f, 0, 0}, kMoveHitWall,
       nullptr},
  };
  for (const Case& c : cases) {
    ZCollisionQuery* query = world.BeginQuery(buffer.data(), std::int32_t(buffer.size()));
    ASSERT_NE(query, nullptr);
    query->SetTimeStep(0, 1.0f / 60.0f);
    ZVec3 centre;
    ZVec3::Add(centre, c.start, c.target);
    ZVec3::Scale(centre, 0.5f);
    query->SetBox(Upright(), centre, ZVec3{40, 40, 40});
    query->Collect(0x1);
    // A crate-sized box ending its move right where the mover wants to be.
    if (c.obstacle) query->AddSolidBox(Upright(), ZVec3{-5, 0, 0}, ZVec3{10, 10, 10}, crate);
    ZCollisionObject object;
    // A mover that stood before may be lifted by the floor; one in the air is pushed sideways
    // only, and keeps its grounded flag while it does not move up or down.
    object.contacts.m_bGrounded = c.ground != nullptr;
    ZVec3 target = c.target;
    ZVec3 velocity{0.0f, 0.0f, 0.0f};
    ZVec3::Sub(velocity, c.target, c.start);
    const std::uint32_t hits = query->MoveBox(object, c.start, target, c.half, velocity);
    world.EndQuery(query);
    EXPECT_EQ(hits, c.hits) << c.what;
    EXPECT_NEAR(target.x, c.reached.x, 0.01f) << c.what;
    EXPECT_NEAR(target.y, c.reached.y, 0.01f) << c.what;
    EXPECT_NEAR(target.z, c.reached.z, 0.01f) << c.what;
    EXPECT_EQ(object.groundContact, c.ground != nullptr) << c.what;
    EXPECT_EQ(object.groundRecord, c.ground ? *c.ground : nullptr) << c.what;
    if (c.ground) {
      EXPECT_EQ(object.groundMaterial, 1u) << c.what;
    }
    EXPECT_TRUE(std::isfinite(velocity.x) && std::isfinite(velocity.y)) << c.what;
  }
}

// Once the world's dynamic geoms are built they answer the dynamic line tests and gathering:
// every record with a shape that the hall's static tree does not hold, dynamic or not, at its
// current box.
TEST_F(ZCollisionWintelLineTest, DynamicLineTestsAndGatheringAnswerFromTheWorldsDynamicGeoms) {
  // A crate that is not a dynamic record: the root's own quadtree does not hold it. Its square
  // lies at x = 75.
  ZBaseGeom* still = Object(root, "still", {80, 0, 0}, {10, 10, 10}, 0x1, false, kCratePrim);
  crate->SetPosition(ZVec3{60, 100, 0});  // out of the line
  hooks.EndFrame();
  auto first = [&](ZVec3 start) -> ZBaseGeom* {
    ZCollisionHit hit;
    return world.LineTest(hit, 0, start, ZVec3{100, 0, 0}, false, 0x1, false, true) ? hit.record : nullptr;
  };
  EXPECT_EQ(first({30, 0, 0}), nullptr) << "the root's quadtree knows only dynamic records";

  ZCollisionDynamicGeoms& dynamic = world.GetDynamicGeoms();
  EXPECT_EQ(dynamic.Build(root->GetBaseGeom()), 5) << "the four crates and the floor; the walls are the hall's";
  EXPECT_FALSE(dynamic.Holds(wall));
  EXPECT_FALSE(dynamic.Holds(hall->GetBaseGeom())) << "a group has no shape of its own";
  ZCollisionHit hit;
  ASSERT_TRUE(world.LineTest(hit, 0, ZVec3{30, 0, 0}, ZVec3{100, 0, 0}, false, 0x1, false, true));
  EXPECT_EQ(hit.record, still);
  EXPECT_FLOAT_EQ(hit.fraction, 0.45f);

  // The crate comes back into the line: its item follows it.
  crate->SetPosition(ZVec3{60, 0, 0});
  dynamic.Follow(crate);
  EXPECT_EQ(first({30, 0, 0}), crate);
  std::vector<std::uint8_t> buffer(65536);
  ZCollisionQuery* query = world.BeginQuery(buffer.data(), std::int32_t(buffer.size()));
  query->SetBox(Upright(), ZVec3{65, 0, 0}, ZVec3{12, 12, 12});  // the squares at x = 55 and 75
  EXPECT_TRUE(query->Collect(0x1));
  EXPECT_EQ(query->GetBlockCount(), 2) << "the crate and the still one";
  world.EndQuery(query);

  dynamic.Forget(crate);
  dynamic.Forget(still);
  EXPECT_EQ(first({30, 0, 0}), nullptr);
  EXPECT_EQ(dynamic.Count(), 3);
}

}  // namespace
}  // namespace vq
