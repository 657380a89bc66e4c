#include "engine/collision/ZCollisionWintel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/collision/ZCollisionPayloadWriter.h"
#include "engine/collision/ZSceneCollision.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/database/ZSceneSubsystems.h"
#include "engine/enginedata/package/ZScenePackage.h"
#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/groups/ZTreeGroup.h"
#include "engine/geomsbase/spatial/ZOctreeBuilder.h"
#include "engine/geomsbase/spatial/ZQuadTree.h"
#include "tests/engine/collision/CollisionMeshFakes.h"
#include "tests/engine/geomsbase/SceneFakes.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

test::SceneSizes WorldScene() {
  test::SceneSizes s;
  s.recordBytes = 256 * kBaseGeomStride;
  s.geomBytes = 1u << 20;
  s.listBytes = 1u << 16;
  return s;
}

ZMat3 Straight() {
  ZMat3 m;
  ZMat3::SetIdentity(m);
  return m;
}

ZMat3 TurnY(float degrees) {
  ZMat3 m;
  ZMat3::SetAxisAngle(m, degrees * 0.017453292f, ZVec3{0.0f, 1.0f, 0.0f});
  return m;
}

ZRoomVolume Volume(ZGEOMREF room, ZVec3 centre, ZVec3 half, const ZMat3* rotation = nullptr) {
  ZRoomVolume v;
  v.axisAligned = rotation == nullptr;
  v.rotation = rotation ? *rotation : Straight();
  v.centre = centre;
  v.shapeReference = centre;
  v.halfExtents = half;
  v.room = room;
  return v;
}

std::vector<std::uint8_t> RoomTree(const std::vector<ZRoomVolume>& volumes) {
  std::vector<std::uint8_t> block;
  std::string error;
  EXPECT_TRUE(ZCollisionPayloadWriter::BuildRoomTree(volumes, block, &error)) << error;
  return block;
}

class ZCollisionWintelTest : public test::SceneTest {
 protected:
  ZCollisionWintelTest() : SceneTest(WorldScene()) {
    root = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, "ROOT"));
    scene->SetRootGeom(root);
    world.SetSceneName("Harbour");
  }
  ~ZCollisionWintelTest() override { ZGEOM::DeleteGeom(root); }

  template <class T = ZROOM>
  T* Room(ZGROUP* parent, const char* name, const ZGeomClassEntry& cls = geomclass::ZROOM) {
    auto* g = static_cast<T*>(MakeGeomOf(cls.classConstant, name));
    parent->AddChild(g->GetBaseGeom(), 0);
    return g;
  }
  // A standard object (node type 0) under `parent` with category bits `flags` and a box of
  // half size 5 around `at`.
  ZBaseGeom* Object(ZGROUP* parent, const char* name, ZVec3 at, std::uint32_t flags, bool dynamic) {
    ZBaseGeom* r = MakeGeomOf(geomclass::ZSTDOBJ.classConstant, name)->GetBaseGeom();
    r->SetCenter(ZVec3{0, 0, 0});
    r->SetSize(ZVec3{5, 5, 5});
    r->SetPosition(at);
    r->ChangeFlags(flags, 0);
    if (dynamic) r->SetDynamic(true);
    parent->AddChild(r, 0);
    return r;
  }
  // The room's layer tree of node type 0, naming the record (a box of half size 10 around
  // x = 10, z = 10); the tree reads its entries in place, so the fixture keeps them.
  void GiveStaticTree(ZROOM* room, ZBaseGeom* record) {
    ZOctreeBuilder layer;
    layer.Add({0, -10, 0}, {20, 10, 20}, Ref(record->GetGeom()));
    staticEntries = test::LayerEntries(layer.Build());
    const std::uint8_t* cursor = staticEntries.data();
    room->SetHasStaticTrees(true);
    ASSERT_TRUE(room->ReadStaticTrees(cursor, staticEntries.data() + staticEntries.size(), "Harbour"));
  }
  std::vector<std::string> Names(ZROOM** rooms, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(rooms[i]->GetBaseGeom()->GetDisplayName());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::string> Names(ZBaseGeom** records, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(records[i]->GetDisplayName());
    std::sort(out.begin(), out.end());
    return out;
  }

  ZROOM* root;
  ZCollisionWintel world;
  std::vector<std::uint8_t> staticEntries;
};

// FindRooms: the inner of nested rooms, oriented volumes tested in their own frame, the rooms
// touching the box when none holds its centre (touching exactly counts), backdrops kept only
// when asked for.
TEST_F(ZCollisionWintelTest, FindRoomsGivesTheInnermostRooms) {
  ZROOM* outer = Room(root, "outer");
  ZROOM* inner = Room(outer, "inner");
  ZROOM* backdrop = Room(root, "backdrop", geomclass::ZBackdrop);
  const ZMat3 turned = TurnY(45.0f);
  const std::vector<std::uint8_t> rmi = RoomTree({Volume(Ref(outer), {0, 0, 0}, {100, 100, 100}),
                                                  Volume(Ref(inner), {20, 0, 0}, {30, 30, 30}, &turned),
                                                  Volume(Ref(backdrop), {400, 0, 0}, {50, 50, 50})});
  ZROOM* out[8];
  EXPECT_EQ(world.FindRooms(out, out + 8, Straight(), {0, 0, 0}, {1, 1, 1}, true), 0) << "no membership tree";
  ASSERT_TRUE(world.LoadRoomMembershipVolumes(rmi.data(), std::int64_t(rmi.size())));

  const struct {
    const char* what;
    ZVec3 centre, half;
    bool keepBackdrops;
    std::vector<std::string> rooms;
  } cases[] = {
      {"in both nested rooms", {25, 0, 0}, {1, 1, 1}, false, {"inner"}},
      {"in the outer room only", {-80, 0, 0}, {1, 1, 1}, false, {"outer"}},
      {"in the inner room's box but outside its turned volume", {49, 0, 29}, {0, 0, 0}, false, {"outer"}},
      {"touching the outer room exactly and the backdrop", {250, 0, 0}, {150, 1, 1}, false, {"outer"}},
      {"the same keeping backdrops", {250, 0, 0}, {150, 1, 1}, true, {"backdrop", "outer"}},
      {"inside the backdrop", {400, 0, 0}, {1, 1, 1}, false, {}},
      {"inside the backdrop, kept", {400, 0, 0}, {1, 1, 1}, true, {"backdrop"}},
      {"far from every room", {5000, 0, 0}, {10, 10, 10}, true, {}},
  };
  for (const auto& c : cases) {
    const int n = world.FindRooms(out, out + 8, Straight(), c.centre, c.half, c.keepBackdrops);
    EXPECT_EQ(Names(out, n), c.rooms) << c.what;
  }
  for (ZROOM* r : {outer, inner, backdrop}) EXPECT_EQ(r->GetRoomFlags() & kRoomCollisionMark, 0u);
  // A full out array keeps what fits.
  EXPECT_EQ(world.CollectRoomsAtPoint(out, out + 1, world.GetRoomMembershipTree(), {25, 0, 0}), 1);

  // The scene layer's rooms at a point: those FindRooms gives, else the scene's root room.
  EXPECT_EQ(Names(out, world.FindRoomsAtPoint({25, 0, 0}, out, 8)), std::vector<std::string>{"inner"});
  EXPECT_EQ(Names(out, world.FindRoomsAtPoint({5000, 0, 0}, out, 8)), std::vector<std::string>{"ROOT"});
  scene->SetRootGeom(nullptr);
  EXPECT_EQ(world.FindRoomsAtPoint({5000, 0, 0}, out, 8), 0) << "no scene root";
  scene->SetRootGeom(root);
}

// Damaged payloads are refused with a line naming the scene; the world then answers as if the
// scene had none.
TEST_F(ZCollisionWintelTest, DamagedPayloadsAreRefused) {
  ZROOM* room = Room(root, "room");
  const std::vector<std::uint8_t> good = RoomTree({Volume(Ref(room), {0, 0, 0}, {10, 10, 10})});
  const std::uint32_t itemOffset = LoadLE32(good.data());
  const std::uint32_t record = LoadLE32(good.data() + itemOffset);
  const struct {
    const char* what;
    std::uint32_t at;  // byte to overwrite with `value` (32 bits)
    std::uint32_t value;
    std::size_t cut;  // bytes cut from the end
    const char* message;
  } cases[] = {
      {"record offset inside the items", itemOffset, itemOffset, 0, "outside the block's records"},
      {"record offset past the end", itemOffset, std::uint32_t(good.size()) - 40, 0, "outside the block's records"},
      {"record cut short", 0, itemOffset, 4, "outside the block's records"},
      {"half extent not a number", record + 64, 0x7FC00000u, 0, "not finite"},
      {"negative half extent", record + 68, std::bit_cast<std::uint32_t>(-1.0f), 0, "negative"},
      {"tree scale 0", 16, 0, 0, "scale"},
      {"node item range past the items", 20 + 4, 9, 0, "item range"},
  };
  ZROOM* out[4];
  for (const auto& c : cases) {
    std::vector<std::uint8_t> block = good;
    StoreLE32(block.data() + c.at, c.value);
    block.resize(block.size() - c.cut);
    test::ScopedLogCapture log;
    EXPECT_FALSE(world.LoadRoomMembershipVolumes(block.data(), std::int64_t(block.size()))) << c.what;
    EXPECT_TRUE(log.Contains("Scene \"Harbour\"") && log.Contains(c.message)) << c.what;
    EXPECT_EQ(world.GetRoomMembershipTree(), nullptr) << c.what;
    EXPECT_EQ(world.FindRooms(out, out + 4, Straight(), {0, 0, 0}, {1, 1, 1}, true), 0) << c.what;
  }
  ASSERT_TRUE(world.LoadRoomMembershipVolumes(good.data(), std::int64_t(good.size())));
  EXPECT_EQ(world.FindRooms(out, out + 4, Straight(), {0, 0, 0}, {1, 1, 1}, true), 1);

  // Mesh octree records and the strip table.
  ZOctreeBuilder strips;
  strips.Add({0, 0, 0}, {1, 1, 1}, 8);   // entry 1
  strips.Add({2, 2, 2}, {3, 3, 3}, 24);  // entry 3: beyond a table of 2 entries
  ZOctreeBuilder inTable;
  inTable.Add({0, 0, 0}, {1, 1, 1}, 0);
  std::vector<std::uint8_t> payload(16, 0);
  const std::uint32_t beyond = ZCollisionPayloadWriter::AppendMeshOctreeRecord(payload, strips.Build());
  const std::uint32_t kept = ZCollisionPayloadWriter::AppendMeshOctreeRecord(payload, inTable.Build());
  const std::uint32_t bad = std::uint32_t(payload.size());
  ZCollisionPayloadWriter::AppendMeshOctreeRecord(payload, inTable.Build());
  StoreLE32(payload.data() + bad + 32 + 16, 0);  // that record's tree: scale 0
  std::uint32_t at = 16;
  for (int i = 0; i < 2; ++i) {
    const std::uint32_t stride = world.AttachMeshOctree(payload.data(), std::uint32_t(payload.size()), at);
    ASSERT_GT(stride, 0u);
    at += stride;
  }
  {
    test::ScopedLogCapture log;
    EXPECT_EQ(world.AttachMeshOctree(payload.data(), std::uint32_t(payload.size()), bad), 0u);
    EXPECT_EQ(world.AttachMeshOctree(payload.data(), std::uint32_t(payload.size()) - 1, bad), 0u) << "cut short";
    std::vector<std::uint8_t> tiny = payload;
    StoreLE32(tiny.data() + bad, 8);
    EXPECT_EQ(world.AttachMeshOctree(tiny.data(), std::uint32_t(tiny.size()), bad), 0u) << "record too small";
    EXPECT_TRUE(log.Contains("Scene \"Harbour\""));
  }
  const std::uint8_t table[16] = {};
  test::ScopedLogCapture log;
  EXPECT_FALSE(world.SetStripTable(table, 12)) << "not whole entries";
  EXPECT_FALSE(world.SetStripTable(table, (ZCollisionWintel::kMaxStripEntries + 1) * 8)) << "too many entries";
  EXPECT_FALSE(world.HasStripTable());
  ASSERT_TRUE(world.SetStripTable(table, 16));
  EXPECT_EQ(world.GetStripCount(), 2u);
  EXPECT_EQ(world.GetMeshOctree(beyond), nullptr) << "names an entry outside the table";
  EXPECT_TRUE(log.Contains("outside the strip table"));
  EXPECT_NE(world.GetMeshOctree(kept), nullptr);
  EXPECT_EQ(world.GetMeshOctree(kept - 1), nullptr) << "an even value is no payload offset";
  ZStripEntry e;
  EXPECT_TRUE(world.GetStripEntryAt(8, e));
  EXPECT_FALSE(world.GetStripEntryAt(16, e));
  EXPECT_FALSE(world.GetStripEntryAt(4, e));
}

// Geoms in an oriented box: the rooms' static geoms and the root's dynamic ones, each once
// however many quadtree items and groups lead to it, filtered by flags, node type and rooms.
TEST_F(ZCollisionWintelTest, GeomsInABoxAreCollectedOnce) {
  test::FrameHooks hooks;
  root->SetHasDynamicIndex(true);
  root->BuildDynamicIndex();
  ZROOM* hall = Room(root, "hall");
  ZROOM* yard = Room(root, "yard");
  ZROOM* cellar = Room(root, "cellar");

  // The hall's static wall, in its layer tree of node type 0.
  ZBaseGeom* wall = Object(hall, "wall", {10, 0, 10}, 0x1, false);
  ASSERT_NO_FATAL_FAILURE(GiveStaticTree(hall, wall));

  // A dynamic crate stack (a group and its crates all indexed), a hidden crate, a crate of
  // another category, and a crate standing in the hall and the yard.
  ZGROUP* stack = MakeGroup("stack");
  stack->GetBaseGeom()->SetSize(ZVec3{20, 20, 20});
  stack->GetBaseGeom()->ChangeFlags(0x1, 0);
  stack->GetBaseGeom()->SetDynamic(true);
  root->AddChild(stack->GetBaseGeom(), 0);
  Object(stack, "crateA", {0, 0, 0}, 0x1, true);
  Object(stack, "crateB", {8, 0, 0}, 0x1, true);
  Object(root, "hidden", {0, 0, 5}, 0x1, true)->SetHidden(true);
  Object(root, "other", {0, 0, -5}, 0x2, true);
  ZBaseGeom* shared = Object(root, "shared", {-20, 0, 0}, 0x1, true);
  // The shared crate's rooms come from this world's membership volumes: the hall's and a
  // small part of the yard reaching into it.
  const std::vector<std::uint8_t> rmi = RoomTree({Volume(Ref(hall), {0, 0, 0}, {100, 50, 100}),
                                                  Volume(Ref(yard), {-20, 0, 0}, {10, 10, 10})});
  ASSERT_TRUE(world.LoadRoomMembershipVolumes(rmi.data(), std::int64_t(rmi.size())));
  ZCollisionBase* previous = SetCollisionWorld(&world);
  ZROOM::UpdateRoomsOf(shared);
  SetCollisionWorld(previous);
  ZROOM* sharedRooms[6];
  ASSERT_EQ(ZROOM::GetRoomsOf(shared, sharedRooms, 6), 2);
  ZBaseGeom* corner = Object(root, "corner", {50, 0, 50}, 0x1, true);  // inside the box's bounds only
  hooks.EndFrame();

  const std::vector<std::uint8_t> rmc = RoomTree({Volume(Ref(hall), {0, 0, 0}, {100, 50, 100}),
                                                  Volume(Ref(yard), {300, 0, 0}, {100, 50, 100})});
  ASSERT_TRUE(world.LoadRoomCollisionVolumes(rmc.data(), std::int64_t(rmc.size())));

  ZBaseGeom* out[32];
  const ZMat3 turned = TurnY(45.0f);
  const ZMat3 straight = Straight();
  const struct {
    const char* what;
    bool rooms, dynamic, exact;
    const ZMat3* rotation;
    std::vector<std::string> geoms;
  } cases[] = {
      {"static and dynamic", true, true, false, &straight, {"corner", "crateA", "crateB", "shared", "wall"}},
      {"static only", true, false, false, &straight, {"wall"}},
      {"dynamic only", false, true, false, &straight, {"corner", "crateA", "crateB", "shared"}},
      {"turned box, exact", true, true, true, &turned, {"crateA", "crateB", "shared", "wall"}},
      {"turned box, bounds only", false, true, false, &turned, {"corner", "crateA", "crateB", "shared"}},
  };
  for (const auto& c : cases) {
    const int n = world.CollectGeoms(out, out + 32, 0, *c.rotation, {0, 0, 0}, {50, 50, 50}, 0x1, c.rooms, c.dynamic,
                                     c.exact);
    EXPECT_EQ(Names(out, n), c.geoms) << c.what;
  }
  // Room filters: the shared crate stands in both rooms and is reported once; the cellar holds
  // nobody.
  const struct {
    std::vector<ZROOM*> rooms;
    std::vector<std::string> geoms;
  } filtered[] = {{{hall, yard}, {"shared"}}, {{yard}, {"shared"}}, {{cellar}, {}}};
  for (const auto& f : filtered) {
    const int n = world.CollectDynamicGeomsInRooms(out, out + 32, 0, f.rooms.data(), int(f.rooms.size()), straight,
                                                   {0, 0, 0}, {500, 50, 500}, 0x1, false);
    EXPECT_EQ(Names(out, n), f.geoms);
  }
  // A full out array keeps what fits; a scene without a room collision tree finds no static
  // geoms but still its dynamic ones.
  EXPECT_EQ(world.CollectGeoms(out, out + 2, 0, straight, {0, 0, 0}, {50, 50, 50}, 0x1, true, true, false), 2);
  ZCollisionWintel noRooms;
  EXPECT_EQ(noRooms.CollectGeoms(out, out + 32, 0, straight, {0, 0, 0}, {50, 50, 50}, 0x1, true, false, false), 0);
  EXPECT_EQ(noRooms.CollectGeoms(out, out + 32, 0, straight, {0, 0, 0}, {50, 50, 50}, 0x1, true, true, false), 4);
  (void)corner;
}

// A volume that names a shape geom holds only what the shape's render prim closes off: a point
// inside the shape (measured from the record's reference point), a box touching its surface or
// lying inside it. A shape that does not resolve leaves the volume alone.
TEST_F(ZCollisionWintelTest, ShapeGeomsBoundTheirRooms) {
  constexpr std::uint32_t kCube = 9;
  std::vector<ZVec3> corners;
  for (int i = 0; i < 8; ++i) corners.push_back({(i & 1) ? 10.0f : -10.0f, (i & 2) ? 10.0f : -10.0f, (i & 4) ? 10.0f : -10.0f});
  test::FakePrims prims;
  prims.AddStripMesh(kCube, corners, {{0, 2, 4, 6}, {1, 3, 5, 7}, {0, 1, 4, 5}, {2, 3, 6, 7}, {0, 1, 2, 3}, {4, 5, 6, 7}},
                     0);  // no collision flags: the volume is the prim's whatever they say
  world.SetPrims(&prims);
  ZROOM* shaped = Room(root, "shaped");
  ZROOM* plain = Room(root, "plain");
  ZBaseGeom* shape = Object(root, "shape", {0, 0, 0}, 0, false);
  shape->m_RenderPrim = kCube;
  ZRoomVolume withShape = Volume(Ref(shaped), {0, 0, 0}, {50, 50, 50});
  withShape.shape = Ref(shape->GetGeom());
  ZRoomVolume lostShape = Volume(Ref(plain), {0, 0, 200}, {50, 50, 50});
  lostShape.shape = 0x7FFFFFF0u;  // names no geom
  const std::vector<std::uint8_t> tree = RoomTree({withShape, lostShape});
  ASSERT_TRUE(world.LoadRoomMembershipVolumes(tree.data(), std::int64_t(tree.size())));
  const ZOctreeCompiled* rmi = world.GetRoomMembershipTree();
  ZROOM* out[4];
  const ZMat3 straight = Straight(), turned = TurnY(45.0f);
  const struct {
    const char* what;
    ZVec3 at;
    const ZMat3* rotation;  // null: a point test
    float half;
    std::vector<std::string> rooms;
  } cases[] = {
      {"point at the shape's centre", {0, 0, 0}, nullptr, 0, {"shaped"}},
      {"point inside the shape", {5, -7, 9}, nullptr, 0, {"shaped"}},
      {"point in the volume, outside the shape", {30, 0, 0}, nullptr, 0, {}},
      {"point in a volume whose shape is lost", {30, 0, 200}, nullptr, 0, {"plain"}},
      {"box inside the shape", {0, 0, 0}, &straight, 2, {"shaped"}},
      {"box across the shape's face", {12, 0, 0}, &straight, 3, {"shaped"}},
      {"box beside the shape", {30, 0, 0}, &straight, 2, {}},
      {"turned box beside the shape", {30, 0, 0}, &turned, 2, {}},
      {"turned box reaching the shape", {13, 0, 0}, &turned, 4, {"shaped"}},
  };
  for (const auto& c : cases) {
    const int n = c.rotation ? world.CollectRoomsInBox(out, out + 4, rmi, *c.rotation, c.at, {c.half, c.half, c.half})
                             : world.CollectRoomsAtPoint(out, out + 4, rmi, c.at);
    EXPECT_EQ(Names(out, n), c.rooms) << c.what;
  }
  world.SetPrims(nullptr);
}

// Every scene load gets a fresh world and the one it replaces is deleted (the sanitizer build
// reports a leak otherwise); a scene without "rmc" has a world without room collision.
TEST_F(ZCollisionWintelTest, EachSceneLoadHasAFreshWorld) {
  ZROOM* room = Room(root, "room");
  const std::vector<std::uint8_t> tree = RoomTree({Volume(Ref(room), {0, 0, 0}, {10, 10, 10})});
  // The scene's world answers the scene layer while the scene is loaded; the world that was
  // installed before comes back at unload.
  ZCollisionBase before;
  ZCollisionBase* outer = SetCollisionWorld(&before);
  ZSceneCollision consumer;
  for (const char* scene : {"first", "second"}) {
    consumer.BeginScene(scene);
    ZCollisionWintel* w = GetCurrentCollisionWorld();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(&GetCollisionWorld(), w) << scene;
    consumer.LoadMeshes(tree.data(), tree.size());
    consumer.LoadMeshIndex(tree.data(), tree.size());
    EXPECT_NE(w->GetRoomCollisionTree(), nullptr);
    ZROOM* found[2];
    EXPECT_EQ(GetCollisionWorld().FindRoomsAtPoint({1, 1, 1}, found, 2), 1) << scene;
  }
  consumer.Clear();
  EXPECT_EQ(GetCurrentCollisionWorld(), nullptr);
  EXPECT_EQ(&GetCollisionWorld(), &before);

  consumer.BeginScene("no rmc");
  consumer.LoadMeshIndex(tree.data(), tree.size());
  ZCollisionWintel* w = GetCurrentCollisionWorld();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetRoomCollisionTree(), nullptr);
  ZBaseGeom* geoms[4];
  ZROOM* rooms[4];
  EXPECT_EQ(w->CollectGeoms(geoms, geoms + 4, 0, Straight(), {0, 0, 0}, {5, 5, 5}, 0xFF, true, true, false), 0);
  EXPECT_EQ(w->CollectCollisionRoomsInBox(rooms, rooms + 4, Straight(), {0, 0, 0}, {5, 5, 5}), 0);
  EXPECT_EQ(w->FindRooms(rooms, rooms + 4, Straight(), {0, 0, 0}, {1, 1, 1}, false), 1);
  consumer.Clear();
  EXPECT_EQ(&GetCollisionWorld(), &before);
  SetCollisionWorld(outer);
}

// The scene's dynamics block is the physics': handed on to the installed loader with its
// answer, accepted unread while none is installed.
TEST(SceneCollisionDynamicsTest, TheDynamicsBlockGoesToTheInstalledLoader) {
  struct Loader final : ISceneDynamics {
    bool LoadDynamicsExtensions(const std::uint8_t* block, std::size_t size) override {
      seen.assign(block, block + size);
      return answer;
    }
    std::vector<std::uint8_t> seen;
    bool answer = false;
  } loader;
  const std::uint8_t block[5] = {'F', 'D', 'X', 4, 9};
  ZSceneCollision consumer;
  EXPECT_TRUE(consumer.LoadDynamicsExtensions(block, sizeof block));
  ISceneDynamics* previous = InstallSceneDynamics(&loader);
  EXPECT_FALSE(consumer.LoadDynamicsExtensions(block, sizeof block));
  EXPECT_EQ(loader.seen, std::vector<std::uint8_t>(block, block + 5));
  loader.answer = true;
  EXPECT_TRUE(consumer.LoadDynamicsExtensions(block, sizeof block));
  InstallSceneDynamics(previous);
}

// When the scene has started, the scene's records with a collision shape join the current
// world's dynamic geoms and follow it through the scene hooks: moved records (and the members
// of a moved group), records entering the scene, a record that gets a category bit later (at
// its next move), deleted records. Clear gives the hooks back.
TEST_F(ZCollisionWintelTest, SceneRecordsFollowTheWorldsDynamicGeomsThroughTheHooks) {
  test::FrameHooks hooks;
  ZBaseGeom* lamp = Object(root, "lamp", {100, 0, 0}, 0x1, false);
  ZGROUP* cart = MakeGroup("cart");
  root->AddChild(cart->GetBaseGeom(), 0);
  ZBaseGeom* crate = Object(cart, "crate", {200, 0, 0}, 0x1, true);
  ZBaseGeom* ghost = Object(root, "ghost", {300, 0, 0}, 0, false);  // no category bit
  hooks.EndFrame();
  ZSceneHooks* hooksBefore = &GetSceneHooks();

  ZSceneCollision consumer;
  consumer.BeginScene("Harbour");
  consumer.OnSceneStarted(root->GetBaseGeom());
  ZCollisionWintel* w = GetCurrentCollisionWorld();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetDynamicGeoms().Count(), 2);
  EXPECT_NE(&GetSceneHooks(), hooksBefore);
  auto at = [&](ZVec3 centre) {
    ZBaseGeom* out[8];
    return Names(out, w->CollectDynamicGeoms(out, out + 8, 0, Straight(), centre, {8, 8, 8}, 0xFF, true));
  };
  using Names_ = std::vector<std::string>;
  EXPECT_EQ(at({100, 0, 0}), Names_{"lamp"});
  EXPECT_EQ(at({200, 0, 0}), Names_{"crate"});
  EXPECT_EQ(at({300, 0, 0}), Names_{});

  lamp->SetPosition(ZVec3{100, 50, 0});
  EXPECT_EQ(at({100, 0, 0}), Names_{});
  EXPECT_EQ(at({100, 50, 0}), Names_{"lamp"});
  cart->GetBaseGeom()->SetPosition(ZVec3{0, 0, 1000});
  EXPECT_EQ(at({200, 0, 0}), Names_{}) << "the crate goes with its cart";
  EXPECT_EQ(at({200, 0, 1000}), Names_{"crate"});

  ZBaseGeom* barrel = MakeGeomOf(geomclass::ZSTDOBJ.classConstant, "barrel")->GetBaseGeom();
  barrel->SetSize(ZVec3{5, 5, 5});
  barrel->ChangeFlags(0x1, 0);
  barrel->SetPosition(ZVec3{-100, 0, 0});
  EXPECT_EQ(at({-100, 0, 0}), Names_{}) << "not in the scene yet";
  root->AddChild(barrel, 0);
  EXPECT_EQ(at({-100, 0, 0}), Names_{"barrel"});
  ghost->ChangeFlags(0x1, 0);
  ghost->SetPosition(ZVec3{300, 0, 10});
  EXPECT_EQ(at({300, 0, 10}), Names_{"ghost"});

  ZGEOM::DeleteGeom(crate->GetGeom());
  EXPECT_EQ(at({200, 0, 1000}), Names_{});
  EXPECT_EQ(w->GetDynamicGeoms().Count(), 3);
  hooks.EndFrame();
  consumer.Clear();
  EXPECT_EQ(&GetSceneHooks(), hooksBefore);
  EXPECT_EQ(GetCurrentCollisionWorld(), nullptr);
}

// Records that a static tree names are found through it: the world's dynamic geoms leave them
// out, so a box collection reports them once.
TEST_F(ZCollisionWintelTest, StaticTreeRecordsStayOutOfTheDynamicGeoms) {
  test::FrameHooks hooks;
  ZROOM* hall = Room(root, "hall");
  ZBaseGeom* wall = Object(hall, "wall", {10, 0, 10}, 0x1, false);
  ZBaseGeom* crate = Object(hall, "crate", {-10, 0, -10}, 0x1, false);
  ASSERT_NO_FATAL_FAILURE(GiveStaticTree(hall, wall));
  const std::vector<std::uint8_t> rmc = RoomTree({Volume(Ref(hall), {0, 0, 0}, {100, 50, 100})});
  ASSERT_TRUE(world.LoadRoomCollisionVolumes(rmc.data(), std::int64_t(rmc.size())));
  hooks.EndFrame();

  EXPECT_EQ(world.GetDynamicGeoms().Build(root->GetBaseGeom()), 1);
  EXPECT_TRUE(world.GetDynamicGeoms().Holds(crate));
  EXPECT_FALSE(world.GetDynamicGeoms().Admit(wall));
  ZBaseGeom* out[8];
  const int n = world.CollectGeoms(out, out + 8, 0, Straight(), {0, 0, 0}, {50, 50, 50}, 0x1, true, true, false);
  EXPECT_EQ(Names(out, n), (std::vector<std::string>{"crate", "wall"}));
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

// Through the scene database: a package whose rooms' volumes name them by geom id loads into a
// fresh world each time (the one it replaces deleted, which the sanitizer build checks), finds
// the inner of its nested rooms, and a package without "rmc" loads too.
class SceneCollisionLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sys = std::make_unique<ZSysInterface>(nullptr);
    ASSERT_TRUE(FinaliseSceneClassRegistries());
  }
  void TearDown() override { sys.reset(); }

  static ZSceneGeomDesc RoomDesc(const char* name) {
    ZSceneGeomDesc g;
    g.name = name;
    g.classConstant = geomclass::ZROOM.classConstant;
    return g;
  }

  std::unique_ptr<ZSysInterface> sys;
  ZRecordingSubsystems recorder;
  ZSceneCollision collision;
};

TEST_F(SceneCollisionLoadTest, EachLoadBuildsAFreshWorldFromThePackage) {
  // Geom ids: Hall 1, Alcove 2 (inside the hall), Yard 3.
  ZSceneDesc scene;
  scene.geoms.push_back(RoomDesc("Hall"));
  scene.geoms[0].children.push_back(RoomDesc("Alcove"));
  scene.geoms.push_back(RoomDesc("Yard"));
  std::string error;
  ASSERT_TRUE(ZCollisionPayloadWriter::BuildRoomTree(
      {Volume(1, {0, 0, 0}, {100, 50, 100}), Volume(2, {50, 0, 50}, {20, 20, 20}), Volume(3, {300, 0, 0}, {100, 50, 100})},
      scene.roomMembership, &error))
      << error;
  scene.roomCollision = scene.roomMembership;
  ZScenePackageFiles files;
  ASSERT_TRUE(WriteScenePackageFiles("rooms", scene, files, error)) << error;

  ZSceneSubsystems parts = recorder.All(false);
  parts.collision = &collision;
  ZEngineDataBase db("rooms", &parts);
  for (int load = 0; load < 2; ++load) {
    ASSERT_TRUE(db.LoadScene("rooms", files)) << db.LastLoadError();
    ZCollisionWintel* world = GetCurrentCollisionWorld();
    ASSERT_NE(world, nullptr);
    ZROOM* out[4];
    const struct {
      ZVec3 at;
      const char* room;
    } cases[] = {{{55, 0, 55}, "Alcove"}, {{-50, 0, 0}, "Hall"}, {{300, 0, 0}, "Yard"}};
    for (const auto& c : cases) {
      ASSERT_EQ(world->FindRooms(out, out + 4, Straight(), c.at, {1, 1, 1}, false), 1) << c.room;
      EXPECT_STREQ(out[0]->GetBaseGeom()->GetDisplayName(), c.room);
    }
  }
  db.UnloadScene();
  EXPECT_EQ(GetCurrentCollisionWorld(), nullptr) << "the world goes with its scene";

  files.Remove(ZSceneDataKind::kRmc);
  ASSERT_TRUE(db.LoadScene("rooms", files)) << db.LastLoadError();
  ZCollisionWintel* world = GetCurrentCollisionWorld();
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(world->GetRoomCollisionTree(), nullptr);
  ZBaseGeom* geoms[4];
  EXPECT_EQ(world->CollectGeoms(geoms, geoms + 4, 0, Straight(), {0, 0, 0}, {50, 50, 50}, 0xFF, true, true, false), 0);
}

}  // namespace
}  // namespace vq
