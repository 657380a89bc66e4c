#include "engine/varev/rigidbody/CRigidBody.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/eventsbase/projectiles/ZProjectileMessages.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/items/ZItemContainer.h"
#include "engine/serializerlib/ZPackedInput.h"
#include "engine/serializerlib/ZPackedItemReader.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "engine/system/interface/ZSysInterface.h"
#include "tests/engine/zstdlib/streams/StreamTestUtil.h"
#include "engine/varev/rigidbody/ZRigidBodyHooks.h"
#include "tests/engine/collision/CollisionBoxLevel.h"
#include "tests/engine/drawing/_wintel/renderd3d/MeshPrimsTestSupport.h"
#include "tests/engine/eventsbase/EventTestSupport.h"
#include "tests/support/VqPhysicsTestHooks.h"
#include "tests/support/VqSoundEngineRig.h"

namespace vq {

// An elevator house that rose `dy` this frame.
class TestElevatorHouse final : public CBaseEvent<ZGEOM> {
 public:
  static float dy;
  int OnMessage(std::uint16_t message, std::uint32_t data) override {
    if (const auto* answer = ZMessagePayload<ZRigidBodyDeltaY>::Resolve(data)) answer->dy = dy;
    (void)message;
    return 0;
  }
};
float TestElevatorHouse::dy = 0.0f;
VQ_ROUTINE_CLASS(TestElevatorHouse, ZGEOM, TestElevatorHouse, 0, 0x20);

// Remembers the order in which geoms hear "Collision".
class CollisionListener final : public CBaseEvent<ZGEOM> {
 public:
  static std::vector<ZGEOMREF> heard;
  int OnMessage(std::uint16_t message, std::uint32_t data) override {
    if (message == eventvalues::MessageId("Collision") && ZMessagePayload<ZLineTest>::Resolve(data))
      heard.push_back(GetOwnerGeom()->GetBaseGeom()->GetRef());
    return 0;
  }
};
std::vector<ZGEOMREF> CollisionListener::heard;
VQ_ROUTINE_CLASS(CollisionListener, ZGEOM, TestCollisionListener, 0, 0x20);

namespace {

constexpr std::int32_t kFloorSurface = 3;
// A crate's material on the floor's makes the sound Thud.
const char* const kImpactSounds = R"(
sample Knock wave 64 length 0.3
sound Thud sample Knock distance 100 category 0
sound Other sample Knock distance 100 category 0
material Crate A
material Floor B
map Crate Floor Thud
)";

class CRigidBodyTest : public test::EventSceneTest {
 protected:
  // Room for a pile of some hundred records.
  CRigidBodyTest() : EventSceneTest(test::SceneSizes{256 * kBaseGeomStride, 0x20000, 0x4000, 0x4000}) {}
  void SetUp() override {
    LinkRigidBody();
    CollisionListener::heard.clear();
    TestElevatorHouse::dy = 0.0f;
    hooks.surfaceSound = sound.SoundId("Floor");
    level = std::make_unique<test::CollisionBoxLevel>(
        root, [this](std::int32_t c, const char* name) { return MakeGeomOf(c, name); });
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    floor = level->AddBox(identity, ZVec3{0, -50, 0}, ZVec3{2000, 50, 2000}, kFloorSurface);
    ASSERT_TRUE(level->Build());
  }

  std::int32_t CrateMaterial() const { return sound.SoundId("Crate"); }
  // A standard object of half size `half` standing at `at`, turned by `angle` about `axis`.
  ZGEOM* Crate(ZVec3 at, ZVec3 half, float angle = 0.0f, ZVec3 axis = {0, 0, 1}) {
    ZGEOM* g = MakeGeomOf(geomclass::ZSTDOBJ.classConstant, "Crate");
    root->AddChild(g->GetBaseGeom(), 0);
    g->GetBaseGeom()->SetCenter(ZVec3{0, 0, 0});
    g->GetBaseGeom()->SetSize(half);
    ZMat3 r;
    ZMat3::SetAxisAngle(r, angle, axis);
    g->GetBaseGeom()->SetWorldTransform(r, at);
    return g;
  }
  CRigidBody* Body(ZGEOM* g) { return Start(g, Create<CRigidBody>("ZGEOM_QRigidBody")); }
  // An activated body on the crate, with the crate's sound material, kept when it falls asleep.
  CRigidBody* KeptBody(ZGEOM* crate) {
    CRigidBody* body = Body(crate);
    if (!body) return nullptr;
    body->m_Flags = std::uint8_t(body->m_Flags & ~CRigidBody::kRemoveWhenAsleep);
    SetMaterial(crate, CrateMaterial());
    Send(crate, "Activate");
    return body;
  }
  void Send(ZGEOM* g, const char* message, std::uint32_t data = 0) { g->HandleMessage(Id(message), data, nullptr); }
  void SetMaterial(ZGEOM* g, std::int32_t material) {
    ZMessagePayload<std::int32_t> payload(material);
    Send(g, "SetMaterial", payload.Handle());
  }
  static float LowestCorner(ZGEOM* g) {
    ZMat3 r;
    ZVec3 p;
    g->GetWorldTransform(r, p);
    const ZVec3 h = g->GetBaseGeom()->GetSize();
    float low = 1e30f;
    for (int k = 0; k < 8; ++k) {
      ZVec3 c{k & 1 ? h.x : -h.x, k & 2 ? h.y : -h.y, k & 4 ? h.z : -h.z}, w;
      ZMat3::RotateVec(w, c, r);
      low = std::min(low, w.y + p.y);
    }
    return low;
  }
  static ZVec3 Position(ZGEOM* g) {
    ZVec3 p;
    g->GetWorldPosition(p);
    return p;
  }
  // Frames of about a 60th of a second.
  void Run(float seconds) { RunFor(seconds, 17); }

  test::SoundEngineRig sound{kImpactSounds};
  test::ScopedRigidBodyHooks hooks;
  std::unique_ptr<test::CollisionBoxLevel> level;
  ZBaseGeom* floor = nullptr;
};

TEST_F(CRigidBodyTest, ACrateDroppedOnTheFloorTumblesStopsAndSleeps) {
  ZGEOM* crate = Crate({0, 150, 0}, {30, 20, 40}, 0.5f, ZVec3{0.6f, 0.0f, 0.8f});
  CRigidBody* body = Body(crate);
  ASSERT_NE(body, nullptr);
  const ZEVENTREF ref = body->GetRef();
  EXPECT_TRUE(body->IsReady());
  EXPECT_EQ(body->GetPointCount(), 8u);
  EXPECT_FALSE(body->IsAwake());  // a body starts asleep
  SetMaterial(crate, CrateMaterial());
  Send(crate, "Activate");
  ASSERT_TRUE(body->IsAwake());

  Run(0.3f);
  EXPECT_LT(Position(crate).y, 140.0f);  // falling
  float lowest = 1e30f;
  for (int i = 0; i < 40 && GetEventFromRef(ref); ++i) {
    Run(0.1f);
    lowest = std::min(lowest, LowestCorner(crate));
  }
  // It sank no more than a few units at the impact, and it came to rest lying on a face.
  EXPECT_GT(lowest, -6.0f);
  EXPECT_EQ(GetEventFromRef(ref), nullptr) << "still awake after 4 s";
  EXPECT_NEAR(LowestCorner(crate), 0.0f, 3.0f);
  ZMat3 r;
  ZVec3 p;
  crate->GetWorldTransform(r, p);
  const float upright = std::max({std::fabs(r.row0.y), std::fabs(r.row1.y), std::fabs(r.row2.y)});
  EXPECT_GT(upright, 0.99f);
  // Removed when asleep: it collides as a solid again.
  EXPECT_EQ(crate->GetBaseGeom()->GetFlags() & 0x21u, 0x21u);

  // Impact sounds went through the sound engine: at most three, each the crate's on the floor;
  // the first after a wake announces the impact to the hearing, made by the crate.
  EXPECT_GE(sound.CountOf("Thud"), 1);
  EXPECT_LE(sound.CountOf("Thud"), 3);
  EXPECT_EQ(sound.CountInstances(), sound.CountOf("Thud"));
  ASSERT_EQ(sound.engine.noises.size(), 1u);
  EXPECT_EQ(sound.engine.noises[0].type, 17);
  EXPECT_EQ(sound.engine.noises[0].maker, Ref(crate));
}

TEST_F(CRigidBodyTest, ImpactSoundsComeAtMostThreeTimesAWakeAndNotWhileTouching) {
  ZGEOM* crate = Crate({0, 80, 0}, {20, 20, 20});
  CRigidBody* body = KeptBody(crate);
  ASSERT_NE(body, nullptr);
  // Resting on the floor it touches it every frame: one sound.
  Run(0.35f);
  EXPECT_EQ(sound.CountOf("Thud"), 1);
  // Lifted and dropped again four times in the same wake: two more, then no more.
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  for (int i = 0; i < 4; ++i) {
    crate->SetWorldTransform(identity, ZVec3{0, 80, 0});
    Send(crate, "Thaw");
    ASSERT_TRUE(body->IsAwake()) << i;
    Run(0.35f);
  }
  ASSERT_EQ(sound.CountOf("Thud"), 3);
  EXPECT_EQ(sound.engine.noises.size(), 1u) << "only the first announces an impact";
  // A new wake allows three more, the first announced again.
  crate->SetWorldTransform(identity, ZVec3{0, 80, 0});
  Send(crate, "Activate");
  Run(0.35f);
  EXPECT_EQ(sound.CountOf("Thud"), 4);
  ASSERT_EQ(sound.engine.noises.size(), 2u);
  EXPECT_EQ(sound.engine.noises[1].type, 17);
  EXPECT_EQ(body->GetImpactSoundsLeft(), 2);
}

TEST_F(CRigidBodyTest, HitsAndExplosionsWakeAndPushUnlessFrozen) {
  ZGEOM* crate = Crate({0, 300, 0}, {20, 20, 20});
  CRigidBody* body = Body(crate);
  ASSERT_NE(body, nullptr);
  ZProjectileHitInfo hit;  // a shot along +x
  hit.test.start = ZVec3{-100, 300, 0};
  hit.test.segment = ZVec3{100, 0, 0};
  hit.test.hitPoint = ZVec3{-20, 300, 0};
  auto shoot = [&] {
    hit.test.hitPoint = ZVec3{Position(crate).x - 20.0f, Position(crate).y, 0};
    ZMessagePayload<ZProjectileHitInfo> payload(hit);
    Send(crate, "ProjectileHit", payload.Handle());
  };
  auto explode = [&](const char* message, float dx) {
    const ZRigidBodyExplosion bomb{ZVec3{Position(crate).x + dx, Position(crate).y, 0}, 50.0f};
    ZMessagePayload<ZRigidBodyExplosion> payload(bomb);
    Send(crate, message, payload.Handle());
  };

  // Frozen: hits and explosions neither wake nor push it; once awake it still falls.
  Send(crate, "Freeze");
  shoot();
  explode("ExplodeBomb", -100.0f);
  EXPECT_FALSE(body->IsAwake());
  Send(crate, "Activate");
  ASSERT_TRUE(body->IsAwake());
  shoot();
  explode("ExplodeBomb", -100.0f);
  Run(0.2f);
  EXPECT_LT(Position(crate).y, 290.0f);
  EXPECT_NEAR(Position(crate).x, 0.0f, 0.01f);

  // Thawed, it is rebuilt at rest where its geom is, still awake.
  Send(crate, "Thaw");
  EXPECT_FALSE(body->IsFrozen());
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(body->GetParticles().GetOkX(i).y, body->GetParticles().GetOldX(i).y);
  // A shot pushes it along the shot.
  shoot();
  Run(0.1f);
  const float x = Position(crate).x;
  EXPECT_GT(x, 3.0f);
  // An explosion farther than 500 does nothing; one nearer sends it away from the blast.
  const ZVec3 v2 = body->GetParticles().GetOldX(2);
  explode("ExplodeBomb", 600.0f);
  EXPECT_EQ(body->GetParticles().GetOldX(2).x, v2.x);
  explode("IKBomb_Explode", 100.0f);
  EXPECT_GT(body->GetParticles().GetOldX(2).x, v2.x);
  Run(0.1f);
  EXPECT_LT(Position(crate).x, x);
}

// A shot's impulse is direction x 50 x the frame's step x 128, however late in the game the
// frame's stamp lies: the four particles' old positions move back by it in all.
TEST_F(CRigidBodyTest, AShotPushesByTheFramesStepNotTheFramesStamp) {
  ZSysInterface sys(nullptr);
  constexpr EngineTicks kLate = 2 * 3600 * 1024;
  const struct {
    EngineTicks step;
    float push;
  } cases[] = {{32, 200.0f}, {16, 100.0f}, {0, 0.0f}};
  for (const auto& c : cases) {
    ZGEOM* crate = Crate({0, 300, 0}, {20, 20, 20});
    CRigidBody* body = Body(crate);
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(body->IsReady());
    sys.Timer().m_lPrevFrameTime = kLate;
    sys.Timer().m_lFrameTime = kLate + c.step;
    float before = 0.0f;
    for (int i = 1; i <= 4; ++i) before += body->GetParticles().GetOldX(i).x;
    ZProjectileHitInfo hit;  // a shot along +x into the crate's side
    hit.test.start = ZVec3{-100, 300, 0};
    hit.test.segment = ZVec3{80, 0, 0};
    hit.test.hitPoint = ZVec3{-20, 300, 0};
    ZMessagePayload<ZProjectileHitInfo> payload(hit);
    Send(crate, "ProjectileHit", payload.Handle());
    float after = 0.0f;
    for (int i = 1; i <= 4; ++i) after += body->GetParticles().GetOldX(i).x;
    EXPECT_NEAR(before - after, c.push, 1e-2f) << c.step;
    EXPECT_TRUE(body->IsAwake()) << c.step;
  }
}

TEST_F(CRigidBodyTest, SetVelocityMovesTheBodyByTheTransformChange) {
  ZGEOM* crate = Crate({0, 500, 0}, {20, 20, 20});
  CRigidBody* body = Body(crate);
  ASSERT_NE(body, nullptr);
  ZDropVelocityRecord v;
  ZMat3::SetIdentity(v.rotation);
  ZMat3::SetIdentity(v.rotationCopy);
  v.position = ZVec3{-5, 0, 0};  // from here to the second position in one step: along +x
  v.fallen = ZVec3{0, 0, 0};
  {
    ZMessagePayload<ZDropVelocityRecord> payload(v);
    Send(crate, "SetVelocity", payload.Handle());
  }
  ASSERT_TRUE(body->IsAwake());
  Run(0.1f);
  EXPECT_GT(Position(crate).x, 10.0f);
}

TEST_F(CRigidBodyTest, NonFiniteVelocitiesAndImpulsesNeverReachTheParticles) {
  ZGEOM* crate = Crate({0, 300, 0}, {20, 20, 20});
  CRigidBody* body = Body(crate);
  ASSERT_NE(body, nullptr);
  Send(crate, "Activate");
  const float inf = INFINITY, nan = NAN;
  ZProjectileHitInfo hit;
  hit.test.segment = ZVec3{nan, 0, 0};
  hit.test.hitPoint = ZVec3{0, 300, 0};
  ZProjectileHitInfo hitAt;
  hitAt.test.segment = ZVec3{1, 0, 0};
  hitAt.test.hitPoint = ZVec3{inf, 300, 0};
  ZRigidBodyExplosion bomb{ZVec3{0, 300, 0}, inf};
  ZRigidBodyExplosion bombAt{ZVec3{nan, 300, 0}, 10.0f};
  ZDropVelocityRecord v;
  ZMat3::SetIdentity(v.rotation);
  ZMat3::SetIdentity(v.rotationCopy);
  v.position = ZVec3{0, inf, 0};
  v.fallen = ZVec3{0, 0, 0};
  ZDropVelocityRecord turn = v;
  turn.position = ZVec3{0, 0, 0};
  turn.rotation.row0.x = nan;
  const ZVec3 at{0, nan, 0};
  {
    ZMessagePayload<ZProjectileHitInfo> a(hit), b(hitAt);
    Send(crate, "ProjectileHit", a.Handle());
    Send(crate, "ProjectileHit", b.Handle());
  }
  {
    ZMessagePayload<ZRigidBodyExplosion> a(bomb), b(bombAt);
    Send(crate, "ExplodeBomb", a.Handle());
    Send(crate, "ExplodeBomb", b.Handle());
  }
  {
    ZMessagePayload<ZDropVelocityRecord> a(v), b(turn);
    Send(crate, "SetVelocity", a.Handle());
    Send(crate, "SetVelocity", b.Handle());
  }
  {
    ZMessagePayload<ZVec3> a(at);
    Send(crate, "SetPosition", a.Handle());
  }
  body->ApplyPointImpulse(ZVec3{0, 300, 0}, ZVec3{nan, 1, 1});
  Run(0.2f);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_TRUE(ZVec3::IsFinite(body->GetParticles().GetOkX(i))) << i;
    EXPECT_TRUE(ZVec3::IsFinite(body->GetParticles().GetOldX(i))) << i;
  }
  EXPECT_TRUE(ZVec3::IsFinite(Position(crate)));
  EXPECT_NEAR(Position(crate).x, 0.0f, 1e-3f);
}

TEST_F(CRigidBodyTest, TheTouchedGeomHearsOfTheCollisionBeforeTheBodysOwnGeom) {
  Start(floor->GetGeom(), Create<CollisionListener>("TestCollisionListener"));
  ZGEOM* crate = Crate({0, 25, 0}, {20, 20, 20});
  CRigidBody* body = Body(crate);
  ASSERT_NE(body, nullptr);
  body->m_Flags = std::uint8_t(body->m_Flags & ~CRigidBody::kRemoveWhenAsleep);
  Start(crate, Create<CollisionListener>("TestCollisionListener"));
  Send(crate, "Activate");
  Run(0.2f);
  ASSERT_GE(CollisionListener::heard.size(), 2u);
  EXPECT_EQ(CollisionListener::heard[0], floor->GetRef());
  EXPECT_EQ(CollisionListener::heard[1], crate->GetBaseGeom()->GetRef());
}

TEST_F(CRigidBodyTest, ARisingElevatorLiftsTheTrackedCentreOnce) {
  // The cabin (the house's box) around a crate resting on the floor, a slab 31 above its top:
  // after the rise the slab is 1 above it, among the triangles the body gathers.
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  level->AddBox(identity, ZVec3{0, 72, 0}, ZVec3{500, 1, 500}, 1);
  ASSERT_TRUE(level->Build());
  test::TestGeom* house = MakeChild("Elevator", root);
  house->GetBaseGeom()->SetSize(ZVec3{300, 300, 300});
  Start(house, Create<TestElevatorHouse>("TestElevatorHouse"));
  hooks.elevator = house;
  ZGEOM* crate = Crate({0, 20, 0}, {20, 20, 20});
  CRigidBody* body = Body(crate);
  ASSERT_NE(body, nullptr);
  Send(crate, "Activate");
  EXPECT_NE(body->GetElevator(), 0u);
  // The cabin rises 30 in a step: the body rises with it and stays below the slab (a guard
  // that starts from a centre raised more than once crosses the slab and lifts it above).
  TestElevatorHouse::dy = 30.0f;
  body->StepBody(0.02f);
  EXPECT_NEAR(Position(crate).y, 50.0f, 2.0f);
}

// A plank of a mesh (40 x 10 x 40) in a record box of 20 all round, as a scene's bounds may be
// larger than the mesh: the body takes the plank's corners and comes to rest on them, 5 above
// the floor rather than the box's 20. A hidden mesh below it is no part of the shape.
TEST_F(CRigidBodyTest, AStandardObjectTakesItsShapeFromTheVerticesOfItsShownMeshes) {
  test::MeshPrimsRig rig;
  const auto models = rig.Install({{test::MeshPrimsRig::Box({0, 0, 0}, {20, 5, 20}),
                                    test::MeshPrimsRig::Box({0, -16, 0}, {20, 3, 20}, kMeshFlagHidden)}});
  ZGEOM* crate = Crate({0, 100, 0}, {20, 20, 20});
  crate->GetBaseGeom()->m_RenderPrim = models[0];
  CRigidBody* body = KeptBody(crate);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->GetPointCount(), 8u);
  Run(3.0f);
  EXPECT_FALSE(body->IsAwake());
  EXPECT_NEAR(Position(crate).y, 5.0f, 1.5f);
}

// Which points a body takes: the meshes' vertices when they give 1 to 500 points (vertices
// nearer than the squared distance of a quarter of the record's largest half size merged),
// else the boxes' corners. The vertices go from each mesh's record through the world into the
// body geom's space; a container takes its standard children that are no groups, any other
// group every standard descendant.
TEST_F(CRigidBodyTest, MeshVerticesGiveThePointsWhenOneToFiveHundredComeOut) {
  using Rig = test::MeshPrimsRig;
  Rig rig;
  Rig::Mesh near;  // 4 and 0.01 apart against 5: three points
  near.positions = {{0, 0, 0}, {2, 0, 0}, {2, 0, 0.1f}, {10, 0, 0}, {10, 6, 0}};
  Rig::Mesh cloud;  // 501 points, one past the limit
  for (int i = 0; i < 501; ++i) cloud.positions.push_back(ZVec3{float(i % 20) * 3, float(i / 20) * 3, 0});
  const auto m = rig.Install({{Rig::Box({0, -10, 0}, {20, 5, 20})},
                              {near},
                              {cloud},
                              {Rig::Box({0, -10, 0}, {20, 5, 20}, kMeshFlagHidden)},
                              {Rig::Box({0, 30, 0}, {4, 4, 4})}});
  const auto standard = [&](PrimRef prim, ZGROUP* parent, ZVec3 at) {
    ZGEOM* g = MakeGeomOf(geomclass::ZSTDOBJ.classConstant, "Part");
    parent->AddChild(g->GetBaseGeom(), 0);
    g->GetBaseGeom()->SetSize(ZVec3{20, 20, 20});
    g->GetBaseGeom()->m_RenderPrim = prim;
    g->GetBaseGeom()->SetPosition(at);
    return g;
  };
  const auto group = [&](std::int32_t cls, ZGROUP* parent, ZVec3 at) {
    auto* g = static_cast<ZGROUP*>(MakeGeomOf(cls, "Group"));
    parent->AddChild(g->GetBaseGeom(), 0);
    g->GetBaseGeom()->SetSize(ZVec3{20, 20, 20});
    g->GetBaseGeom()->SetPosition(at);
    return g;
  };
  // A group holding a plank 100 to the side and, one level down, a small box.
  const auto nested = [&](std::int32_t cls) {
    ZGROUP* outer = group(cls, root, {0, 200, 0});
    standard(m[0], outer, {100, 0, 0});
    standard(m[4], group(geomclass::ZGROUP.classConstant, outer, {0, 0, 0}), {0, 0, 0});
    return outer;
  };
  const struct {
    const char* name;
    ZGEOM* geom;
    std::uint32_t points;
    ZVec3 centre;  // of the points, in the body geom's space
  } cases[] = {
      {"plank", standard(m[0], root, {0, 200, 0}), 8, {0, -10, 0}},
      {"near vertices merged", standard(m[1], root, {0, 200, 0}), 3, {20.0f / 3.0f, 2, 0}},
      {"more than 500 vertices: the box", standard(m[2], root, {0, 200, 0}), 8, {0, 0, 0}},
      {"only a hidden mesh: the box", standard(m[3], root, {0, 200, 0}), 8, {0, 0, 0}},
      {"group: every standard descendant", nested(geomclass::ZGROUP.classConstant), 16, {50, 10, 0}},
      {"container: children that are no groups", nested(ZItemContainer::StaticClassEntry().classConstant), 8,
       {100, -10, 0}},
  };
  for (const auto& c : cases) {
    ZMat3 turn;
    ZMat3::SetAxisAngle(turn, 0.7f, ZVec3{0, 1, 0});
    ZVec3 at;
    c.geom->GetWorldPosition(at);
    c.geom->GetBaseGeom()->SetWorldTransform(turn, at);
    CRigidBody* body = Body(c.geom);
    ASSERT_NE(body, nullptr) << c.name;
    EXPECT_TRUE(body->IsReady()) << c.name;
    EXPECT_EQ(body->GetPointCount(), c.points) << c.name;
    EXPECT_NEAR(body->m_vLocalCentre.x, c.centre.x, 0.01f) << c.name;
    EXPECT_NEAR(body->m_vLocalCentre.y, c.centre.y, 0.01f) << c.name;
    EXPECT_NEAR(body->m_vLocalCentre.z, c.centre.z, 0.01f) << c.name;
  }
}

// A body riding an elevator takes the boxes whatever meshes it has.
TEST_F(CRigidBodyTest, ARiderOfAnElevatorTakesItsShapeFromItsBox) {
  test::MeshPrimsRig rig;
  const auto models = rig.Install({{test::MeshPrimsRig::Box({0, -10, 0}, {20, 5, 20})}});
  test::TestGeom* house = MakeChild("Elevator", root);
  house->GetBaseGeom()->SetSize(ZVec3{300, 300, 300});
  Start(house, Create<TestElevatorHouse>("TestElevatorHouse"));
  hooks.elevator = house;
  ZGEOM* crate = Crate({0, 20, 0}, {20, 20, 20});
  crate->GetBaseGeom()->m_RenderPrim = models[0];
  CRigidBody* body = Body(crate);
  ASSERT_NE(body, nullptr);
  EXPECT_NE(body->GetElevator(), 0u);
  EXPECT_EQ(body->GetPointCount(), 8u);
  EXPECT_NEAR(body->m_vLocalCentre.y, 0.0f, 0.01f);
}

TEST_F(CRigidBodyTest, AGeomOfferingMoreThanFiveHundredPointsGetsNoBody) {
  for (int children : {62, 63}) {
    ZGEOM* group = MakeGeomOf(geomclass::ZGROUP.classConstant, "Pile");
    root->AddChild(group->GetBaseGeom(), 0);
    for (int i = 0; i < children; ++i) {
      ZGEOM* c = MakeGeomOf(geomclass::ZSTDOBJ.classConstant, "Brick");
      static_cast<ZGROUP*>(group)->AddChild(c->GetBaseGeom(), 0);
      c->GetBaseGeom()->SetSize(ZVec3{5, 5, 5});
      c->GetBaseGeom()->SetPosition(ZVec3{float(i) * 20.0f, 0, 0});
    }
    group->GetBaseGeom()->SetSize(ZVec3{700, 10, 10});
    CRigidBody* body = Body(group);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->IsReady(), children == 62) << children;
    EXPECT_EQ(body->GetPointCount(), children == 62 ? 496u : 0u);
    Send(group, "Activate");
    EXPECT_EQ(body->IsAwake(), children == 62);
  }
}

TEST_F(CRigidBodyTest, SceneValuesSetRemovalFrozenAndTheSoundMaterial) {
  test::VectorSink sink;
  {
    ZPackedOutput out(&sink, nullptr, 3, 3, 0);
    for (const char* name : {"m_bRemoveWhenAsleep", "m_SoundMaterial", "m_bFrozen"}) {
      std::int32_t v = 0;
      out.BeginField(out.GetKeyId(name), kFieldInt);
      out.SerializeInt(v);
      out.EndField(kFieldInt);
    }
    ASSERT_TRUE(out.Finish());
  }
  test::VectorSource source(sink.bytes);
  ZPackedInput in(&source, nullptr);
  auto item = [&](const char* name, ZPackedItem::Kind kind, std::int32_t integer, bool boolean) {
    ZPackedItem v;
    v.key = in.GetKeyId(name);
    v.kind = kind;
    v.integer = integer;
    v.boolean = boolean;
    return v;
  };
  auto* body = Create<CRigidBody>("ZGEOM_QRigidBody");
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->GetFlags(), CRigidBody::kRemoveWhenAsleep | CRigidBody::kSendImpactEvents);
  EXPECT_TRUE(body->SetSceneProperty(in, item("m_bRemoveWhenAsleep", ZPackedItem::kBool, 0, false)));
  EXPECT_TRUE(body->SetSceneProperty(in, item("m_bFrozen", ZPackedItem::kBool, 0, true)));
  EXPECT_TRUE(body->SetSceneProperty(in, item("m_SoundMaterial", ZPackedItem::kInt, 12, false)));
  EXPECT_FALSE(body->SetSceneProperty(in, item("m_bFrozen", ZPackedItem::kInt, 1, false)));
  EXPECT_EQ(body->GetFlags(), CRigidBody::kFrozen | CRigidBody::kSendImpactEvents);
  EXPECT_EQ(body->GetSoundMaterial(), 12);
  in.Finish();
  DestroyEvent(body);
}

TEST_F(CRigidBodyTest, ASavedBodyLoadsBackAndOneThatDoesNotFitIsRefused) {
  ZGEOM* crate = Crate({0, 300, 0}, {20, 20, 20});
  CRigidBody* body = KeptBody(crate);
  ASSERT_NE(body, nullptr);
  Run(0.1f);
  const auto bytes = test::SaveObjectState(*body);

  ZGEOM* twinGeom = Crate(Position(crate), {20, 20, 20});
  CRigidBody* twin = Body(twinGeom);
  ASSERT_NE(twin, nullptr);
  ASSERT_TRUE(test::LoadObjectState(*twin, bytes));
  EXPECT_FALSE(twin->WasLoadRefused());
  EXPECT_TRUE(twin->IsAwake());
  EXPECT_TRUE(twin->IsReady());
  EXPECT_EQ(twin->GetSoundMaterial(), CrateMaterial());
  EXPECT_EQ(twin->GetFlags(), body->GetFlags());
  // It keeps the saved body's motion (not rebuilt at rest where its geom is) and falls on with it.
  const auto same = [](const ZVec3& a, const ZVec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
  for (int i = 1; i <= 4; ++i) {
    EXPECT_TRUE(same(twin->GetParticles().GetOkX(i), body->GetParticles().GetOkX(i))) << i;
    EXPECT_TRUE(same(twin->GetParticles().GetOldX(i), body->GetParticles().GetOldX(i))) << i;
  }
  EXPECT_TRUE(same(twin->GetTrackedCentre(), body->GetTrackedCentre()));
  Run(0.1f);
  EXPECT_TRUE(same(Position(twinGeom), Position(crate)));
  EXPECT_LT(Position(crate).y, 300.0f);

  // A record whose transform is not finite does not fit: refused, the body rests at its geom.
  body->m_vPosition = ZVec3{NAN, 0, 0};
  const auto damaged = test::SaveObjectState(*body);
  ZGEOM* otherGeom = Crate({0, 300, 0}, {20, 20, 20});
  CRigidBody* other = Body(otherGeom);
  ASSERT_NE(other, nullptr);
  test::LoadObjectState(*other, damaged);
  EXPECT_TRUE(other->WasLoadRefused());
  EXPECT_FALSE(other->IsAwake());
  EXPECT_TRUE(ZVec3::IsFinite(other->GetParticles().GetOkX(1)));
}

}  // namespace
}  // namespace vq
