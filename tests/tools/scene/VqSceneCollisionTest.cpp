// A scene's collision through `vqtool scene build`: solid meshes of a prim description become
// the models' mesh octrees and the strip table of the package's octree data, the room's static
// geoms its layer octrees, and the loaded scene's collision world finds the meshes' triangles
// where the geoms stand, through its line tests, its gathering query and the triangle caches
// it serves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/collision/ZCollisionWintel.h"
#include "engine/collision/ZSceneCollision.h"
#include "engine/drawing/prim/ZPrimData.h"
#include "engine/drawing/prim/ZPrimDataWriter.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3DDll.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/package/ZScenePackage.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/groups/ZTreeGroup.h"
#include "engine/geomsbase/kinds/ZBoxPrimitive.h"
#include "engine/geomsbase/services/ZCollisionQuery.h"
#include "engine/geomsbase/services/ZGatheredTriangles.h"
#include "engine/geomsextend/player/ZMovementBaseMove.h"
#include "engine/geomsextend/player/ZMovementFlags.h"
#include "engine/varev/particle/ConstrainedParticleSystem.h"
#include "engine/zstdlib/math/ZFastBoxColi.h"
#include "fuzz/support/VqFuzzScene.h"
#include "tests/engine/geomsextend/player/FakeMovementPlayer.h"
#include "tests/support/VqScopedRandom.h"
#include "tests/support/VqTestSupport.h"
#include "tests/tools/DemoScenePackage.h"
#include "engine/zstdlib/math/ZGeomQuery.h"
#include "tools/vqtool/scene/VqSceneDescription.h"
#include "tools/vqtool/scene/VqSceneOctree.h"

namespace vq {
namespace {

// A floor slab solid to every query, a block on it solid to character movement (32) alone, a
// block of the same size that is not solid, and a crate whose mesh has a surface.
constexpr const char* kPrims = R"(mesh SlabMesh collision 0xFF {
  cuboid -200,-10,-200 200,10,200
}
model Slab {
  sub SlabMesh
}
mesh BlockMesh collision 32 {
  cuboid -20,0,-20 20,40,20
}
model Block {
  sub BlockMesh
}
mesh GhostMesh {
  cuboid -20,0,-20 20,40,20
}
model Ghost {
  sub GhostMesh
}
mesh CrateMesh material 1 collision 0xFF {
  cuboid -10,0,-10 10,20,10
}
model Crate {
  sub CrateMesh
}
)";

constexpr const char* kMaterials = R"(class generic registered "Standard" {
  NAME text "Standard"
}
material wood class generic surface 7 {
  NAME text "Wood"
  BIND list {
  }
}
)";

constexpr const char* kScene = R"(materials "solid.matdesc"
prims "solid.prims"
geom ZROOM Hall position=0,0,0 {
  volume 0,50,0 300,100,300
  object Floor position=0,-10,0 flags=0x21 prim=Slab
  object Block position=100,0,0 flags=0x21 prim=Block
  object Ghost position=-100,0,0 flags=0x21 prim=Ghost
  group Stack position=0,0,100 {
    object Crate position=0,0,0 flags=0x21 prim=Crate
  }
}
)";

class SceneCollisionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(FinaliseSceneClassRegistries()); }

  void Build(ZSceneDesc& scene) {
    dir.Write("solid.prims", kPrims);
    dir.Write("solid.matdesc", kMaterials);
    std::string error;
    ASSERT_TRUE(tool::ParseSceneDescription(kScene, dir.Write("solid.scene", kScene), scene, error)) << error;
  }

  // The game's render module that takes a package's prims, and the collision consumer that
  // builds the world from its payloads (once installed), while it lives.
  struct Engine {
    fuzz::PinnedSystem sys;
    fuzz::ScopedRuntimeComponents runtime;
    ZRenderWintelD3DDll render;
    ZSceneCollision collision;
    Engine() { g_pRenderModule = &render; }
    ~Engine() {
      InstallSceneCollision(nullptr);
      g_pRenderModule = nullptr;
    }
    void InstallCollision() { InstallSceneCollision(&collision); }
  };

  test::TempDir dir;
};

ZMat3 Straight() {
  ZMat3 m;
  ZMat3::SetIdentity(m);
  return m;
}

TEST_F(SceneCollisionTest, SolidMeshesAreFoundWhereTheirGeomsStand) {
  ZSceneDesc scene;
  Build(scene);
  ASSERT_FALSE(scene.octree.empty());
  ZScenePackageFiles files;
  std::string error;
  ASSERT_TRUE(WriteScenePackageFiles("Solid", scene, files, error)) << error;

  Engine engine;
  {
    // A database without a collision consumer steps over the mesh octree records.
    ZEngineDataBase bare("Solid");
    ASSERT_TRUE(bare.LoadScene("Solid", files)) << bare.LastLoadError();
  }
  engine.InstallCollision();
  ZEngineDataBase db("Solid");
  ASSERT_TRUE(db.LoadScene("Solid", files)) << db.LastLoadError();
  ZCollisionWintel* world = GetCurrentCollisionWorld();
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(world->GetMeshOctreeCount(), 3) << "the three solid models";
  const auto record = [&](const char* path) { return db.GetRoot()->FindByPath(path)->GetBaseGeom(); };

  // Straight down from 100 above: the first solid surface under each point. The tests are
  // two-sided: a description's cuboid is wound so that the engine's triangle normal (the front
  // of one-sided tests) points into it.
  const struct {
    float x, z;
    std::uint32_t filter;
    float y;  // the surface hit
    const char* geom;
  } drops[] = {
      {0, 0, 0x21, 0.0f, "Hall\\Floor"},
      {100, 0, 0x21, 40.0f, "Hall\\Block"},
      {100, 0, 0x01, 0.0f, "Hall\\Floor"},  // the block is solid to movement only
      {-100, 0, 0x21, 0.0f, "Hall\\Floor"},  // the ghost is no solid
      {0, 100, 0x21, 20.0f, "Hall\\Stack\\Crate"},
      {190, -190, 0x21, 0.0f, "Hall\\Floor"},
  };
  for (const auto& d : drops) {
    ZCollisionHit hit;
    ASSERT_TRUE(world->LineTest(hit, 0, {d.x, 100, d.z}, {0, -200, 0}, true, d.filter, true, true))
        << d.x << "," << d.z;
    EXPECT_NEAR(hit.point.y, d.y, 1e-3f) << d.geom;
    EXPECT_EQ(hit.record, record(d.geom)) << d.geom;
    EXPECT_NEAR(hit.corners[0].y, d.y - record(d.geom)->m_vPosition.y, 1e-3f) << "corners in the geom's frame";
  }
  ZCollisionHit hit;
  EXPECT_FALSE(world->LineTest(hit, 0, {250, 100, 0}, {0, -200, 0}, true, 0x21, true, true)) << "past the slab";
  EXPECT_FALSE(world->LineTestAlias(hit, 0, {0, 100, 0}, {0, -200, 0}, true, 0x40, true, true))
      << "no geom shares the filter";
  // Sideways into the block's face; the crate's material gives its surface.
  ASSERT_TRUE(world->LineTestAlias(hit, 0, {0, 20, 0}, {200, 0, 0}, true, 0x20, true, true));
  EXPECT_NEAR(hit.point.x, 80.0f, 1e-3f);
  EXPECT_EQ(hit.surface, 1) << "a mesh without material";
  ASSERT_TRUE(world->LineTest(hit = ZCollisionHit(), 0, {0, 10, 0}, {0, 0, 200}, true, 0x20, true, true));
  EXPECT_NEAR(hit.point.z, 90.0f, 1e-3f);
  EXPECT_EQ(hit.surface, 7);
  const ZStripEntry entry{hit.entryWord0, hit.prim};
  EXPECT_EQ(world->GetEntryCollisionFlags(entry), 0xFFu);

  // Gathering around the block: its triangles and the floor's, in the box's frame, none of the
  // ghost's; a ray down the box meets the block's top.
  std::vector<std::uint8_t> buffer(65536);
  ZCollisionQuery* query = world->BeginQuery(buffer.data(), std::int32_t(buffer.size()));
  ASSERT_NE(query, nullptr);
  query->SetBox(Straight(), {100, 20, 0}, {30, 30, 30});
  EXPECT_TRUE(query->Collect(0x20));
  EXPECT_GT(query->GetBlockCount(), 0);
  const std::uint8_t* block = buffer.data();
  std::vector<const ZBaseGeom*> owners;
  for (std::int32_t b = 0; b < query->GetBlockCount(); ++b) {
    const std::uint32_t word = LoadLE32(block + gathered::kCount);
    const std::uint32_t vertices = (word & gathered::kListBit) ? 3 * (word & gathered::kCountMask) : word;
    ZBaseGeom* owner = nullptr;
    std::memcpy(&owner, block + gathered::kRecord, sizeof owner);
    owners.push_back(owner);
    for (std::uint32_t v = 0; v < vertices; ++v) {
      float p[3];
      std::memcpy(p, block + gathered::kHeaderSize + gathered::kVertexSize * v, sizeof p);
      // The block's corners (y 0 to 40 in the world, x 80 to 120) or the floor's (its top at 0).
      EXPECT_TRUE(owner == record("Hall\\Floor") ? std::fabs(p[1] + 20.0f) < 1e-3f || std::fabs(p[1] + 40.0f) < 1e-3f
                                                   : p[1] >= -20.001f && p[1] <= 20.001f)
          << p[0] << "," << p[1] << "," << p[2];
    }
    block += gathered::kHeaderSize + gathered::kVertexSize * vertices;
  }
  EXPECT_NE(std::find(owners.begin(), owners.end(), record("Hall\\Block")), owners.end());
  EXPECT_NE(std::find(owners.begin(), owners.end(), record("Hall\\Floor")), owners.end());
  EXPECT_EQ(std::find(owners.begin(), owners.end(), record("Hall\\Ghost")), owners.end());
  ASSERT_TRUE(query->RayCast(hit = ZCollisionHit(), {100, 45, 0}, {0, -40, 0}, true));
  EXPECT_NEAR(hit.point.y, 40.0f, 1e-3f);
  EXPECT_TRUE(query->TestBox(Straight(), {100, 42, 0}, {5, 5, 5}));
  EXPECT_FALSE(query->TestBox(Straight(), {100, 45, 0}, {5, 2, 5}));
  world->EndQuery(query);
}

// While a scene is loaded its collision world serves the triangle caches: a cache's box gets
// the solid meshes' triangles in the world frame, each owned by its geom, filtered by the
// cache's flags; at unload the world stands down as provider.
TEST_F(SceneCollisionTest, TheLoadedSceneServesTheTriangleCaches) {
  ZSceneDesc scene;
  Build(scene);
  ZScenePackageFiles files;
  std::string error;
  ASSERT_TRUE(WriteScenePackageFiles("Solid", scene, files, error)) << error;
  Engine engine;
  engine.InstallCollision();
  ASSERT_FALSE(HasBoxTriangleProvider());
  {
    ZEngineDataBase db("Solid");
    ASSERT_TRUE(db.LoadScene("Solid", files)) << db.LastLoadError();
    ASSERT_TRUE(HasBoxTriangleProvider());
    const auto ref = [&](const char* path) { return db.GetRoot()->FindByPath(path)->GetBaseGeom()->GetRef(); };
    const ZGEOMREF floor = ref("Hall\\Floor"), block = ref("Hall\\Block");

    // Over the open floor: the slab's triangles only; of its top (two triangles at y = 0, split
    // along a diagonal the box stays clear of) the one under the box, facing up.
    ZFastBoxColi open(5.0f, 0x21);
    open.Update({0, 10, -120}, Straight(), {20, 20, 20}, false);
    ASSERT_GT(open.GetTriangleCount(), 0u);
    int tops = 0;
    for (std::uint32_t i = 0; i < open.GetTriangleCount(); ++i) {
      const ZFastBoxTriangle& t = open.GetTriangle(i);
      EXPECT_EQ(t.owner, floor);
      if (std::fabs(t.p0.y) < 1e-3f && std::fabs(t.p1.y) < 1e-3f && std::fabs(t.p2.y) < 1e-3f) {
        ++tops;
        EXPECT_NEAR(t.normal.y, 1.0f, 1e-4f);
      }
    }
    EXPECT_EQ(tops, 1);

    // Around the block, turned a quarter about the vertical: the block's triangles join the
    // floor's for movement (32), not for a filter the block does not share; never the ghost's.
    ZMat3 turned;
    turned.row0 = {0, 0, 1};
    turned.row1 = {0, 1, 0};
    turned.row2 = {-1, 0, 0};
    for (const std::uint32_t flags : {0x20u, 0x01u}) {
      ZFastBoxColi cache(2.0f, flags);
      cache.Update({100, 20, 0}, turned, {30, 30, 30}, false);
      bool sawBlock = false, sawFloor = false;
      for (std::uint32_t i = 0; i < cache.GetTriangleCount(); ++i) {
        const ZFastBoxTriangle& t = cache.GetTriangle(i);
        ASSERT_TRUE(t.owner == floor || t.owner == block) << t.owner;
        sawBlock |= t.owner == block;
        sawFloor |= t.owner == floor;
        // Corners in the world frame: the block stands from x 80 to 120 and y 0 to 40.
        if (t.owner == block)
          for (const ZVec3* p : {&t.p0, &t.p1, &t.p2}) {
            EXPECT_GE(p->x, 79.999f);
            EXPECT_LE(p->x, 120.001f);
            EXPECT_GE(p->y, -1e-3f);
            EXPECT_LE(p->y, 40.001f);
            EXPECT_LE(std::fabs(p->z), 20.001f);
          }
      }
      EXPECT_EQ(sawBlock, flags == 0x20u) << flags;
      EXPECT_TRUE(sawFloor) << flags;
    }
  }
  EXPECT_FALSE(HasBoxTriangleProvider()) << "the unloaded scene's world no longer serves";
}

// A humanoid particle body dropped over a built scene's ground falls onto it, lies down on it
// and comes to rest: its triangle cache collects from the collision world.
TEST_F(SceneCollisionTest, AHumanoidBodyLandsOnTheScenesGround) {
  constexpr const char* kGroundPrims = R"(mesh GroundMesh collision 0xFF {
  cuboid -1000,-10,-1000 1000,10,1000
}
model Ground {
  sub GroundMesh
}
)";
  constexpr const char* kGroundScene = R"(materials "solid.matdesc"
prims "ground.prims"
geom ZROOM Field position=0,0,0 {
  volume 0,400,0 1100,500,1100
  object Ground position=0,-10,0 flags=0x21 prim=Ground
}
)";
  dir.Write("ground.prims", kGroundPrims);
  dir.Write("solid.matdesc", kMaterials);
  ZSceneDesc scene;
  std::string error;
  ASSERT_TRUE(tool::ParseSceneDescription(kGroundScene, dir.Write("ground.scene", kGroundScene), scene, error))
      << error;
  ZScenePackageFiles files;
  ASSERT_TRUE(WriteScenePackageFiles("Ground", scene, files, error)) << error;
  Engine engine;
  engine.InstallCollision();
  ZEngineDataBase db("Ground");
  ASSERT_TRUE(db.LoadScene("Ground", files)) << db.LastLoadError();

  test::ScopedFixedRandom random;
  ConstrainedParticleSystem body{ConstrainedParticleSystem::Humanoid{}};
  body.BuildSpecialConstraints();
  for (int i = 0; i < body.GetParticleCount(); ++i) {
    ZParticle& p = body.GetParticle(i);
    p.x.y += 150.0f;
    p.ok_x.y += 150.0f;
    p.oldx.y += 150.0f;
  }
  // A push sideways tips it over.
  for (int i = 0; i < 4; ++i) body.GetParticle(i).v = ZVec3{3, 0, 0};
  const auto centroid = [&] {
    ZVec3 c{0, 0, 0};
    for (int i = 0; i < body.GetParticleCount(); ++i)
      ZVec3::AddScaledTo(c, body.GetOkX(i), 1.0f / float(body.GetParticleCount()));
    return c;
  };
  ZHumanoidStepReport report;
  ZVec3 settled{0, 0, 0};
  for (int frame = 0; frame < 240; ++frame) {
    body.StepHumanoid(report, 1.0f / 60.0f, false);
    if (frame == 180) settled = centroid();
    for (int i = 1; i < 16; ++i) ASSERT_GT(body.GetOkX(i).y, -2.0f) << "frame " << frame << " particle " << i;
  }
  // Lying on the ground: the waist's capsule holds it a radius above the top, and it has stopped.
  EXPECT_GE(body.GetOkX(5).y, 12.5f);
  EXPECT_LT(centroid().y, 30.0f);
  EXPECT_LT(ZVec3::Distance(centroid(), settled), 3.0f);
  bool touched = false;
  for (const auto& c : report.contacts) touched |= c.touched;
  EXPECT_TRUE(touched);
}

// The demo's course and ground, a room of the demo: a segment down onto each of their solid
// boxes meets the top of the box the record has, and a segment along the course's floor meets
// the wall's face.
TEST_F(SceneCollisionTest, TheDemoCourseIsSolidWhereItsBoxesAre) {
  Engine engine;
  engine.InstallCollision();
  ZEngineDataBase db("Demo");
  ASSERT_TRUE(db.LoadScene("Demo", test::DemoScenePackageFiles())) << db.LastLoadError();
  ZCollisionWintel* world = GetCurrentCollisionWorld();
  ASSERT_NE(world, nullptr);
  for (const char* path : {"Course\\Ground", "Course\\Floor", "Course\\Ramp", "Course\\Platform", "Course\\Wall"}) {
    ZBaseGeom* record = db.GetRoot()->FindByPath(path)->GetBaseGeom();
    ZMat3 rotation;
    ZVec3 position;
    record->GetWorldTransform(rotation, position);
    // The box's top face 20 units in from two opposite corners (clear of the ramp above the
    // floor's middle, and of the course where the ground runs under it).
    const ZVec3& half = record->GetSize();
    for (const ZVec3 local : {ZVec3{half.x - 20, half.y, half.z - 20}, ZVec3{20 - half.x, half.y, 20 - half.z}}) {
      ZVec3 top = local;
      record->LocalToWorldPoint(top);
      ZCollisionHit hit;
      ASSERT_TRUE(world->LineTest(hit, 0, {top.x, top.y + 50, top.z}, {0, -100, 0}, true, 0x20, true, true)) << path;
      EXPECT_EQ(hit.record, record) << path;
      EXPECT_NEAR(hit.point.y, top.y, 1e-2f) << path;
    }
  }
  ZCollisionHit hit;
  ASSERT_TRUE(world->LineTest(hit, 0, {400, 100, -800}, {0, 0, -200}, true, 0x20, true, true));
  EXPECT_NEAR(hit.point.z, -897.0f, 1e-2f) << "the wall's face";
}

// The demo's warehouse is a room: line tests meet the tops of its crates, shelf and barrel,
// and a character walking at the shelf or at any of its four walls for four seconds is
// stopped by it.
TEST_F(SceneCollisionTest, TheDemoRoomStopsACharacterAtItsShelfAndWalls) {
  Engine engine;
  engine.InstallCollision();
  ZEngineDataBase db("Demo");
  ASSERT_TRUE(db.LoadScene("Demo", test::DemoScenePackageFiles())) << db.LastLoadError();
  ZCollisionWintel* world = GetCurrentCollisionWorld();
  ASSERT_NE(world, nullptr);

  // Straight down onto a solid top: {path, point above it, the top's height}.
  const struct {
    const char* path;
    ZVec3 above;
    float top;
  } tops[] = {{"Room01\\Crate", {10, 80, 5}, 30.0f},
              {"Room01\\Barrel", {-40, 80, 12}, 35.0f},
              {"Room01\\Shelf\\Frame", {60, 120, -30}, 60.0f},
              {"Room01\\CrateStack\\Top", {15, 120, -325}, 60.0f}};
  for (const auto& t : tops) {
    ZCollisionHit hit;
    ASSERT_TRUE(world->LineTest(hit, 0, t.above, {0, -100, 0}, true, 0x20, true, true)) << t.path;
    EXPECT_EQ(hit.record, db.GetRoot()->FindByPath(t.path)->GetBaseGeom()) << t.path;
    EXPECT_NEAR(hit.point.y, t.top, 1e-2f) << t.path;
  }

  std::vector<std::uint8_t> buffer(65600);
  ZCollisionQuery* query = world->BeginQuery(buffer.data(), std::int32_t(buffer.size()));
  ASSERT_NE(query, nullptr);
  query->SetBox(Straight(), ZVec3{0, 150, -100}, ZVec3{450, 300, 550});
  ASSERT_TRUE(query->Collect(0x20));
  // {from (the box's centre, standing on the floor), the way walked, where the box stops on
  // that axis: the face met, less the half width of the character's ellipsoid (35) where it
  // meets it (at the shelf's top board, 40 below the ellipsoid's centre, 35 * sqrt(1 - 0.4^2))}.
  const struct {
    const char* what;
    ZVec3 from;
    ZVec3 way;
    float stop;
  } walks[] = {{"the shelf", {60, 100.01f, -200}, {0, 0, 1}, -42.0f - 32.08f},
               {"the east wall", {0, 100.01f, -200}, {1, 0, 0}, 300.0f - 35.0f},
               {"the west wall", {0, 100.01f, -200}, {-1, 0, 0}, -300.0f + 35.0f},
               {"the south wall", {-200, 100.01f, -200}, {0, 0, -1}, -500.0f + 35.0f},
               {"the north wall", {-200, 100.01f, 100}, {0, 0, 1}, 300.0f - 35.0f}};
  for (const auto& w : walks) {
    test::FakeMovementPlayer player;
    player.AddAnimation("/Movement/Walk/Forward", 25, ZVec3{0, 0, -96});
    ZMovementBaseMove move(&player, movement::kMoveMode);
    move.ResolveAnimationIds();
    move.SetCollisionQuery(query);
    // A character walks along its -forward row: the quarter turn about y that points it there.
    ZMat3 rotation;
    for (int quarter = 0; quarter < 4; ++quarter) {
      ZMat3::SetAxisAngle(rotation, float(quarter) * 1.5707964f, ZVec3{0, 1, 0});
      if (-ZVec3::Dot(rotation.row0, w.way) > 0.99f) break;
    }
    ASSERT_GT(-ZVec3::Dot(rotation.row0, w.way), 0.99f) << w.what;
    ZVec3 position = w.from;
    ZVec3 velocity{0, 0, 0};
    player.flags = movement::kWalk;
    for (int frame = 0; frame < 240; ++frame) {
      ZMat3 newRotation;
      ZVec3 newPosition;
      move.Move(rotation, position, newRotation, newPosition, velocity);
      rotation = newRotation;
      position = newPosition;
    }
    const float along = ZVec3::Dot(position, w.way), stop = w.stop * (w.way.x + w.way.z);
    EXPECT_NEAR(along, stop, 0.5f) << w.what << ": the walk ends against it";
    EXPECT_LE(along, stop + 0.02f) << w.what << ": not through it";
    EXPECT_NEAR(position.y, 100.0f, 0.5f) << w.what;
  }
  world->EndQuery(query);
}

// Every room of a built scene reads the static trees of its own geoms, however the rooms lie:
// side by side, one inside a room and one inside a plain group, with groups and other geoms
// mixed among them. A line test down onto each room's geom meets it.
TEST_F(SceneCollisionTest, EachRoomReadsTheStaticTreesOfItsOwnGeoms) {
  constexpr const char* kRoomsScene = R"(materials "solid.matdesc"
prims "solid.prims"
object Slab position=0,-10,0 flags=0x21 prim=Slab
geom ZROOM West position=0,0,0 {
  volume -100,50,0 50,50,50
  object Crate position=-100,0,0 flags=0x21 prim=Crate
}
group Yard position=0,0,0 {
  geom ZROOM Shed position=0,0,0 {
    volume 0,50,-100 50,50,50
    object Block position=0,0,-100 flags=0x21 prim=Block
  }
}
geom ZROOM East position=0,0,0 {
  volume 100,50,0 50,50,50
  group Stack position=100,0,0 {
    object Crate position=0,0,0 flags=0x21 prim=Crate
  }
  geom ZROOM Closet position=0,0,0 {
    volume 100,50,100 50,50,50
    object Block position=100,0,100 flags=0x21 prim=Block
  }
  object Crate position=100,0,-40 flags=0x21 prim=Crate
}
)";
  dir.Write("solid.prims", kPrims);
  dir.Write("solid.matdesc", kMaterials);
  ZSceneDesc scene;
  std::string error;
  ASSERT_TRUE(tool::ParseSceneDescription(kRoomsScene, dir.Write("rooms.scene", kRoomsScene), scene, error)) << error;
  ZScenePackageFiles files;
  ASSERT_TRUE(WriteScenePackageFiles("Rooms", scene, files, error)) << error;
  Engine engine;
  engine.InstallCollision();
  ZEngineDataBase db("Rooms");
  ASSERT_TRUE(db.LoadScene("Rooms", files)) << db.LastLoadError();
  ZCollisionWintel* world = GetCurrentCollisionWorld();
  ASSERT_NE(world, nullptr);
  const auto record = [&](const char* path) { return db.GetRoot()->FindByPath(path)->GetBaseGeom(); };

  const struct {
    const char* room;
    std::vector<const char*> geoms;  // its static objects, where they stand (x, z)
    std::vector<std::pair<float, float>> at;
  } rooms[] = {{"West", {"West\\Crate"}, {{-100, 0}}},
               {"Yard\\Shed", {"Yard\\Shed\\Block"}, {{0, -100}}},
               {"East", {"East\\Stack\\Crate", "East\\Crate"}, {{100, 0}, {100, -40}}},
               {"East\\Closet", {"East\\Closet\\Block"}, {{100, 100}}}};
  for (const auto& r : rooms) {
    auto* room = static_cast<ZTreeGroup*>(db.GetRoot()->FindByPath(r.room));
    ASSERT_NE(room, nullptr) << r.room;
    ZBaseGeom* found[8];
    const int count = room->CollectStaticInBox(found, 8, 0, Straight(), {0, 0, 0}, {1000, 1000, 1000}, 0x21, false);
    std::vector<const ZBaseGeom*> held(found, found + count), expected;
    for (const char* g : r.geoms) expected.push_back(record(g));
    std::sort(held.begin(), held.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(held, expected) << r.room << ": its static tree holds another room's geoms";
    for (std::size_t i = 0; i < r.geoms.size(); ++i) {
      ZCollisionHit hit;
      ASSERT_TRUE(world->LineTest(hit, 0, {r.at[i].first, 100, r.at[i].second}, {0, -200, 0}, true, 0x21, true, true))
          << r.geoms[i];
      EXPECT_EQ(hit.record, record(r.geoms[i])) << r.geoms[i] << " is met, not the slab under it";
    }
  }
}

TEST_F(SceneCollisionTest, TheSolidModelsNameTheirOctreeRecords) {
  ZSceneDesc scene;
  Build(scene);
  // Every solid model's field names a mesh octree record of the octree data; the ghost's is 0.
  ZScenePackageFiles files;
  std::string error;
  ASSERT_TRUE(WriteScenePackageFiles("Solid", scene, files, error)) << error;
  const std::vector<std::uint8_t>& prm = scene.primitives;
  const std::uint32_t table = LoadLE32(prm.data()), count = LoadLE32(prm.data() + 4);
  std::vector<std::uint32_t> fields;
  for (std::uint32_t h = 1; h < count; ++h) {
    const std::uint8_t* r = prm.data() + table + 16 * h;
    const std::uint8_t* block = prm.data() + LoadLE32(r);
    if (LoadLE32(r + 4) >= primdata::model::kRecordSize && LoadLE16(block + primdata::kType) == primdata::kTypeModel)
      fields.push_back(LoadLE32(block + primdata::model::kCollisionOctree));
  }
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[2], 0u) << "the ghost";
  for (std::uint32_t f : {fields[0], fields[1], fields[3]}) {
    ASSERT_EQ(f & 1u, 1u);
    ASSERT_LT(f + 28, scene.octree.size());
    // The record's size word stands 4 bytes before the space the field names.
    const std::uint32_t size = LoadLE32(scene.octree.data() + f - 1 - 4);
    EXPECT_GT(size, ZCollisionWintel::kMeshRecordHeader);
  }
  // The slab, the block and the crate have 12 triangles each: one strip entry each behind the
  // end word, word 0 the run's first triangle.
  const std::size_t runs = 3;
  ASSERT_GE(scene.octree.size(), 4 + 8 * runs);
  const std::uint8_t* tail = scene.octree.data() + scene.octree.size() - 8 * runs;
  EXPECT_EQ(LoadLE32(tail - 4), 0xFFFFFFFFu);
  for (std::size_t e = 0; e < runs; ++e) EXPECT_EQ(LoadLE32(tail + 8 * e), 0u);
}

// A strip mesh (type 0): bumpy ground in strips of many lengths, so that the compiler cuts them
// into runs that start at even and at odd vertices. Its line tests (one- and two-sided) and
// the triangles gathered around boxes agree with a pass over every triangle of its strips.
TEST_F(SceneCollisionTest, StripMeshesAnswerAsTheirTriangles) {
  // Strip s zig-zags between rows s and s + 1: vertex j at column j / 2, on the upper row for
  // odd j. Lengths below, at and past a run (17) and over several runs, even and odd.
  const std::uint16_t lengths[] = {3, 4, 16, 17, 18, 19, 31, 32, 33, 50};
  constexpr int kColumns = 26, kRows = int(std::size(lengths)) + 1;
  const auto height = [](float x, float z) { return 8.0f * std::sin(x * 0.07f) + 5.0f * std::cos(z * 0.11f + x * 0.03f); };
  ZPrimDataWriter::LegacyMeshDesc mesh;
  std::vector<ZVec3> points;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      const float x = 10.0f * float(c) - 120.0f, z = 10.0f * float(r) - 50.0f;
      points.push_back({x, height(x, z), z});
      const float p[3] = {x, points.back().y, z}, n[3] = {0, 1, 0};
      const std::vector<std::uint8_t> v = ZPrimDataWriter::LegacyVertex(p, n, 0xFFFFFFFFu, 0, 0);
      mesh.vertices.insert(mesh.vertices.end(), v.begin(), v.end());
    }
  for (int s = 0; s < int(std::size(lengths)); ++s) {
    std::vector<std::uint16_t> strip;
    for (int j = 0; j < lengths[s]; ++j) strip.push_back(std::uint16_t((s + (j & 1)) * kColumns + j / 2));
    mesh.strips.push_back(strip);
  }
  mesh.vertexCount = std::uint16_t(points.size());
  mesh.collisionFlags = 0x21;
  for (const ZVec3& p : points) {
    for (int a = 0; a < 3; ++a) {
      mesh.min[a] = std::min(mesh.min[a], (&p.x)[a]);
      mesh.max[a] = std::max(mesh.max[a], (&p.x)[a]);
    }
  }
  ZPrimDataWriter prims;
  const std::uint32_t handle = prims.AddLegacyMesh(mesh);

  // Every triangle in the strip rule's order (triangle k of a strip: k, k+1, k+2, every other one
  // turned), in the geom's frame.
  struct Triangle {
    ZVec3 c[3];
    std::int32_t position;  // of its first index in the index list
  };
  std::vector<Triangle> triangles;
  std::int32_t at = 1;
  for (const std::vector<std::uint16_t>& strip : mesh.strips) {
    for (std::size_t k = 0; k + 2 < strip.size(); ++k) {
      const ZVec3 a = points[strip[k]], b = points[strip[k + 1]], c = points[strip[k + 2]];
      triangles.push_back((k & 1) ? Triangle{{a, c, b}, at + 1 + std::int32_t(k)} : Triangle{{a, b, c}, at + 1 + std::int32_t(k)});
    }
    at += 1 + std::int32_t(strip.size());
  }

  const std::string text =
      "geom ZROOM Hall position=0,0,0 {\n  volume 0,0,0 400,200,400\n  object Ground position=30,5,-40 flags=0x21\n}\n";
  ZSceneDesc scene;
  std::string error;
  ASSERT_TRUE(tool::ParseSceneDescription(text, dir.Write("strips.scene", text), scene, error)) << error;
  scene.primitives = prims.Write();
  scene.geoms[0].children[0].renderPrim = handle;
  ASSERT_TRUE(tool::CompileSceneOctree(scene, error)) << error;
  ASSERT_FALSE(scene.octree.empty());
  ZScenePackageFiles files;
  ASSERT_TRUE(WriteScenePackageFiles("Strips", scene, files, error)) << error;
  Engine engine;
  engine.InstallCollision();
  ZEngineDataBase db("Strips");
  ASSERT_TRUE(db.LoadScene("Strips", files)) << db.LastLoadError();
  ZCollisionWintel* world = GetCurrentCollisionWorld();
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(world->GetMeshOctreeCount(), 1);
  ZBaseGeom* ground = db.GetRoot()->FindByPath("Hall\\Ground")->GetBaseGeom();
  const ZVec3 origin{30, 5, -40};

  const auto same = [](const ZVec3& a, const ZVec3& b) {
    return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f && std::fabs(a.z - b.z) < 1e-3f;
  };
  // The same corners in the same turn (any of the three rotations).
  const auto sameTurn = [&](const ZVec3* a, const ZVec3* b) {
    for (int r = 0; r < 3; ++r)
      if (same(a[0], b[r]) && same(a[1], b[(r + 1) % 3]) && same(a[2], b[(r + 2) % 3])) return true;
    return false;
  };

  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  // Segments from above or below the ground to the other side (most cross it), and short ones
  // anywhere (most miss).
  const auto onGround = [&](float x, float z) {
    return ZVec3{x, height(x - origin.x, z - origin.z) + origin.y, z};
  };
  const auto anywhere = [&] { return onGround(origin.x - 130.0f + 270.0f * u(rng), origin.z - 60.0f + 120.0f * u(rng)); };
  int hits = 0;
  for (int i = 0; i < 800; ++i) {
    ZVec3 start = anywhere(), end = anywhere();
    const float side = (i & 2) ? 1.0f : -1.0f;
    start.y += side * (2.0f + 30.0f * u(rng));
    end.y -= side * (2.0f + 30.0f * u(rng));
    if (i % 4 == 3) end = {start.x + 20.0f * (u(rng) - 0.5f), start.y + 20.0f * (u(rng) - 0.5f), start.z + 20.0f * (u(rng) - 0.5f)};
    ZVec3 delta;
    ZVec3::Sub(delta, end, start);
    const bool twoSided = (i & 1) != 0;
    ZVec3 local;
    ZVec3::Sub(local, start, origin);
    float best = 1.0f;
    for (const Triangle& t : triangles) {
      float f;
      if (IntersectSegmentTriangle(local, delta, t.c[0], t.c[1], t.c[2], &f, twoSided) && f >= 0.0f && f < best) best = f;
    }
    ZCollisionHit hit;
    const bool found = world->LineTest(hit, 0, start, delta, twoSided, 0x21, true, false);
    ASSERT_EQ(found, best < 1.0f) << "segment " << i;
    if (!found) continue;
    ++hits;
    EXPECT_NEAR(hit.fraction, best, 1e-5f) << "segment " << i;
    EXPECT_EQ(hit.record, ground);
    // The triangle named is the one hit, its corners in the strip rule's turn.
    const auto t = std::find_if(triangles.begin(), triangles.end(),
                                [&](const Triangle& x) { return x.position == hit.triangleIndex; });
    ASSERT_NE(t, triangles.end()) << "segment " << i;
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(same(hit.corners[k], t->c[k])) << "segment " << i << " corner " << k;
  }
  EXPECT_GT(hits, 100) << "the segments meet the ground";

  // Gathering around boxes, straight and turned: every triangle that touches the box is in the
  // buffer in its own turn, and everything in the buffer is a triangle of the mesh.
  std::vector<std::uint8_t> buffer(65536);
  for (int i = 0; i < 60; ++i) {
    ZMat3 rotation;
    ZMat3::SetIdentity(rotation);
    if (i & 1) {
      ZVec3 forward{u(rng) - 0.5f, u(rng) - 0.5f, u(rng) - 0.5f};
      ZVec3::Normalize(forward);
      ZMat3::SetFromDirection(rotation, &forward, nullptr);
    }
    const ZVec3 centre{origin.x - 120.0f + 250.0f * u(rng), origin.y - 10.0f + 20.0f * u(rng),
                       origin.z - 50.0f + 100.0f * u(rng)};
    const ZVec3 half{2.0f + 25.0f * u(rng), 2.0f + 15.0f * u(rng), 2.0f + 25.0f * u(rng)};
    ZCollisionQuery* query = world->BeginQuery(buffer.data(), std::int32_t(buffer.size()));
    ASSERT_NE(query, nullptr);
    query->SetBox(rotation, centre, half);
    query->Collect(0x21);
    // The mesh's triangles in the box's frame.
    std::vector<Triangle> expected, all, expectedPlaced;
    for (const Triangle& t : triangles) {
      Triangle placed = t, boxed = t;
      for (int k = 0; k < 3; ++k) {
        ZVec3::Add(placed.c[k], t.c[k], origin);
        ZVec3::Sub(boxed.c[k], placed.c[k], centre);
        ZMat3::InvRotateVec(boxed.c[k], boxed.c[k], rotation);
      }
      all.push_back(boxed);
      if (TriangleBoxTest(centre, half, rotation, placed.c[0], placed.c[1], placed.c[2])) {
        expected.push_back(boxed);
        expectedPlaced.push_back(placed);
      }
    }
    std::vector<Triangle> gathered;
    gathered::ForEachTriangle(buffer.data(), query->GetBlockCount(), false,
                              [&](const gathered::ZGatheredBlock& block, const ZVec3& a, const ZVec3& b, const ZVec3& c) {
                                EXPECT_EQ(block.Record(), ground);
                                if (!same(a, b) && !same(b, c) && !same(a, c)) gathered.push_back({{a, b, c}, 0});
                                return true;
                              });
    world->EndQuery(query);
    for (const Triangle& t : gathered)
      EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const Triangle& x) { return sameTurn(t.c, x.c); }))
          << "box " << i << ": a gathered triangle that the mesh lacks";
    for (const Triangle& t : expected)
      EXPECT_TRUE(std::any_of(gathered.begin(), gathered.end(), [&](const Triangle& x) { return sameTurn(t.c, x.c); }))
          << "box " << i << ": a touching triangle missing (first index " << t.position << ")";

    // A triangle cache on the same box (no margin) keeps the touching triangles and no others,
    // in the world frame and in their own turn, owned by the ground.
    ZFastBoxColi cache(0.0f, 0x21);
    cache.Update(centre, rotation, half, true);
    std::vector<Triangle> cached;
    for (std::uint32_t k = 0; k < cache.GetTriangleCount(); ++k) {
      const ZFastBoxTriangle& t = cache.GetTriangle(k);
      EXPECT_EQ(t.owner, ground->GetRef());
      cached.push_back({{t.p0, t.p1, t.p2}, 0});
      EXPECT_TRUE(std::any_of(expectedPlaced.begin(), expectedPlaced.end(),
                              [&](const Triangle& x) { return sameTurn(cached.back().c, x.c); }))
          << "box " << i << ": a cached triangle that does not touch the box or is turned";
    }
    for (const Triangle& t : expectedPlaced)
      EXPECT_TRUE(std::any_of(cached.begin(), cached.end(), [&](const Triangle& x) { return sameTurn(t.c, x.c); }))
          << "box " << i << ": a touching triangle missing from the cache (first index " << t.position << ")";
  }
}

// `vqtool scene dump` shows the octree data: the mesh octrees, the strip table, the room volumes
// and each room's static geoms by node type.
TEST_F(SceneCollisionTest, TheDumpShowsTheOctreeData) {
  ZSceneDesc scene;
  Build(scene);
  const std::string zip = dir.File("Solid.zip");
  int status = -1;
  const std::string tool = std::string(VQ_VQTOOL_PATH);
  test::RunCommand(tool + " scene build " + dir.File("solid.scene") + " " + zip + " 2>&1", &status);
  ASSERT_EQ(status, 0);
  const std::string said = test::RunCommand(tool + " scene dump " + zip + " 2>/dev/null", &status);
  EXPECT_EQ(status, 0);
  for (const char* line : {"collision: 3 mesh octrees, 3 strip entries\n", "    Hall: axis-aligned, centre 0 50 0",
                           "  static Hall: type 0 4 geoms ("})
    EXPECT_NE(said.find(line), std::string::npos) << line << "\n" << said;
}

TEST_F(SceneCollisionTest, ASceneWithoutSolidMeshesCarriesNoOctreeData) {
  dir.Write("plain.prims", "mesh M {\n  cuboid 0,0,0 1,1,1\n}\nmodel P {\n  sub M\n}\n");
  const std::string text = "prims \"plain.prims\"\nobject A prim=P\n";
  ZSceneDesc scene;
  std::string error;
  ASSERT_TRUE(tool::ParseSceneDescription(text, dir.Write("plain.scene", text), scene, error)) << error;
  EXPECT_TRUE(scene.octree.empty());
}

}  // namespace
}  // namespace vq
