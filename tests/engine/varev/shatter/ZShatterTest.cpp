/*
 * Checks the event that breaks an object into shards, whose rigid bodies take their slots from a
 * shared pool named "ShardPool". The fixture builds a floor, a weapon and a sound rig; a test then
 * makes a lamp with its shards and shatter event, starts the event, and sends the lamp a shot,
 * blast, collision or plain message. The outcome is read from the event's reference, the geoms'
 * flags, the shards' bodies and the pool's free count. The shard group must be set before the
 * event starts, because the shards are counted during set-up and the pool is sized from those
 * counts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/eventsbase/projectiles/ZProjectileLinks.h"
#include "engine/eventsbase/projectiles/ZProjectileMessages.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsextend/items/ZItemScriptHooks.h"
#include "engine/serializerlib/ZPackedInput.h"
#include "engine/serializerlib/ZPackedItemReader.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/varev/rigidbody/CRigidBody.h"
#include "engine/varev/rigidbody/ZRigidBodyHooks.h"
#include "engine/varev/rigidbody/ZRigidBodyPoolManager.h"
#include "engine/varev/shatter/ZRoomShatterList.h"
#include "engine/varev/shatter/ZShatter.h"
#include "tests/engine/collision/CollisionBoxLevel.h"
#include "tests/engine/eventsbase/EventTestSupport.h"
#include "tests/engine/zstdlib/streams/StreamTestUtil.h"
#include "tests/support/VqPhysicsTestHooks.h"
#include "tests/support/VqSoundEngineRig.h"

namespace vq {

// Keeps the last "SetVelocity" record its geom receives.
class VelocityProbe final : public CBaseEvent<ZGEOM> {
 public:
  // Static, so the records can be read without holding the probe itself. They also outlast a test,
  // so a test clears the vector before it starts its probe.
  static std::vector<ZDropVelocityRecord> heard;
  int OnMessage(std::uint16_t message, std::uint32_t data) override {
    // Returning 0 for foreign messages and for the recorded one alike means the probe only
    // listens. The record is copied out, because the sender's payload need not live past the call.
    if (message != eventvalues::MessageId("SetVelocity")) return 0;
    if (const auto* v = ZMessagePayload<ZDropVelocityRecord>::Resolve(data)) heard.push_back(*v);
    return 0;
  }
};
std::vector<ZDropVelocityRecord> VelocityProbe::heard;
VQ_ROUTINE_CLASS(VelocityProbe, ZGEOM, TestVelocityProbe, 0, 0x20);

namespace {

constexpr std::int32_t kFloorSurface = 3;

// Crash is an object's own impact sound; a bottle on the floor makes Smash.
const char* const kShatterSounds = R"(
sample Glass wave 64 length 0.4
sound Crash sample Glass distance 100 category 0
sound Smash sample Glass distance 100 category 0
material Bottle A
material Floor B
map Bottle Floor Smash
)";

// Fixture for the shatter tests. Helpers that build an object come first, then those that send it
// a message. Tests that call Broken must first point `ref` at the event they mean to watch.
class ZShatterTest : public test::EventSceneTest {
 protected:
  ZShatterTest() : EventSceneTest(test::SceneSizes{512 * kBaseGeomStride, 0x40000, 0x8000, 0x8000}) {}
  void SetUp() override {
    LinkRigidBody();
    LinkShatter();
    // These counters are static and outlive a test. Counts left by an earlier one would add to the
    // next one's total and change the capacity its pool gets.
    ZShatter::s_nTotalShards = ZShatter::s_nLargestShards = ZShatter::s_nEventsWithShards = 0;
    scene->SetEventStage(5);
    level = std::make_unique<test::CollisionBoxLevel>(
        root, [this](std::int32_t c, const char* name) { return MakeGeomOf(c, name); });
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    // The box reaches 50 either side of its centre at y = -50, so its top lies at y = 0. A shard
    // of half size 5 lying flat on it therefore has its centre at y = 5, which the settling test
    // relies on.
    floor = level->AddBox(identity, ZVec3{0, -50, 0}, ZVec3{3000, 50, 3000}, kFloorSurface);
    ASSERT_TRUE(level->Build());
    weapon = MakeGeomOf(geomclass::ZSTDOBJ.classConstant, "Pistol");
    root->AddChild(weapon->GetBaseGeom(), 0);
    // Makes this geom the one the weapon links answer for. A hit that names another geom as its
    // weapon does no damage.
    links.weapon = weapon;
  }
  std::uint32_t ImpactSound() const { return sound.Id("Crash"); }

  static ZVec3 Position(const ZGEOM* g) {
    ZVec3 p;
    g->GetWorldPosition(p);
    return p;
  }
  static bool Disabled(const ZGEOM* g) { return (g->GetBaseGeom()->GetFlags() & kGeomDisabled) != 0; }
  static bool Hidden(const ZGEOM* g) { return (g->GetBaseGeom()->GetFlags() & kGeomHidden) != 0; }
  // Null when the geom has no rigid body, which is how the tests tell that a shard got no slot or
  // gave it back. The cast is unchecked, so the name must belong to a CRigidBody.
  static CRigidBody* BodyOf(ZGEOM* g) { return static_cast<CRigidBody*>(g->GetEventByName("QRigidBody")); }

  // A group of `n` shards of half size 5 in a row around `at`, in the level's room.
  ZGROUP* Shards(int n, ZVec3 at) {
    auto* group = static_cast<ZGROUP*>(MakeGeomOf(geomclass::ZGROUP.classConstant, "Shards"));
    level->room->AddChild(group->GetBaseGeom(), 0);
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    group->GetBaseGeom()->SetWorldTransform(identity, at);
    for (int i = 0; i < n; ++i) {
      ZGEOM* c = MakeGeomOf(geomclass::ZSTDOBJ.classConstant, "Shard");
      group->AddChild(c->GetBaseGeom(), 0);
      c->GetBaseGeom()->SetCenter(ZVec3{0, 0, 0});
      c->GetBaseGeom()->SetSize(ZVec3{5, 5, 5});
      // The integer division decides where the row sits: 5 shards run from -24 to 24 and average
      // 0, while 4 run from -24 to 12 and average -6. A step of 12 leaves a gap of 2 between
      // neighbours of half size 5, so they do not start out overlapping.
      c->GetBaseGeom()->SetPosition(ZVec3{float(i - n / 2) * 12.0f, 0, 0});
    }
    return group;
  }
  static std::vector<ZGEOM*> Children(ZGROUP* g) {
    std::vector<ZGEOM*> out;
    for (ZBaseGeom* c = g->GetFirstChild(); c; c = c->GetNextSibling()) out.push_back(c->GetGeom());
    return out;
  }
  // A lamp standing at `at` in the level's room, its shatter event not yet started.
  struct Breakable {
    ZGEOM* object = nullptr;
    ZGROUP* shards = nullptr;
    // A break deletes the event, so this pointer must not be used afterwards; take GetRef() before
    // the break and ask through that. Armed stores what Start returns, which is null if the event
    // stopped during set-up.
    ZShatter* shatter = nullptr;
  };
  // Fills in the event but neither attaches nor starts it, so a test can still change its fields,
  // lists or placement. The shard group stands at the same point as the lamp but is not its child:
  // moving the lamp later leaves the shards behind.
  Breakable Make(int shards, ZVec3 at, std::uint8_t flags = ZShatter::kBreakWhenShot) {
    Breakable b;
    b.object = MakeGeomOf(geomclass::ZSTDOBJ.classConstant, "Lamp");
    level->room->AddChild(b.object->GetBaseGeom(), 0);
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    b.object->GetBaseGeom()->SetSize(ZVec3{20, 20, 20});
    b.object->GetBaseGeom()->SetWorldTransform(identity, at);
    b.shards = Shards(shards, at);
    b.shatter = Create<ZShatter>("Shatter");
    b.shatter->m_rShardGroup = Ref(b.shards);
    b.shatter->m_Flags = flags;
    b.shatter->m_ImpactSound = ImpactSound();
    return b;
  }
  // Makes and starts a single object. A pool sized at that moment knows nothing of objects armed
  // later, so tests that depend on the capacity use StartAll or size the pool themselves.
  Breakable Armed(int shards, ZVec3 at, std::uint8_t flags = ZShatter::kBreakWhenShot) {
    Breakable b = Make(shards, at, flags);
    b.shatter = Start(b.object, b.shatter);
    return b;
  }
  // Starts the objects as a level does: every one set up before the first starts (the pool is
  // sized from them all).
  void StartAll(std::initializer_list<Breakable*> all) {
    // A failed ASSERT leaves just this helper, not the test that called it, so the test runs on
    // with objects that may not have started.
    ASSERT_TRUE(root->RunInitStages());
    for (Breakable* b : all) {
      ASSERT_TRUE(b->object->AttachEvent(b->shatter));
      // Stage 1 counts the shards and stage 5 sizes the pool, so the two loops must stay apart.
      // With objects of 5 and 1 shards the pool gets 6 slots; in a single loop the first object
      // would size it before the second was counted.
      ASSERT_NE(AdvanceEventToStage(b->shatter, 1, true), nullptr);
    }
    for (Breakable* b : all) ASSERT_NE(AdvanceEventToStage(b->shatter, 5, true), nullptr);
  }
  void Send(ZGEOM* g, const char* message, std::uint32_t data = 0) {
    g->HandleMessage(Id(message), data, nullptr);
  }
  // A shot along +x at the object, from the test's weapon unless `from` is given.
  void Shoot(ZGEOM* target, ZGEOM* from = nullptr) {
    ZProjectileHitInfo hit;
    hit.test.segment = ZVec3{500, 0, 0};
    hit.test.hitPoint = Position(target);
    // Moves the hit point back to the lamp's near face, as the lamp has half size 20 and the shot
    // travels along +x.
    hit.test.hitPoint.x -= 20.0f;
    hit.weapon = Ref(from ? from : weapon);
    hit.distance = 300.0f;
    // The message carries a 32-bit handle, not the struct. The payload stays in a local until Send
    // returns, so the receiver can still resolve the handle. Explode and Collide do the same.
    ZMessagePayload<ZProjectileHitInfo> payload(hit);
    Send(target, "ProjectileHit", payload.Handle());
  }
  void Explode(ZGEOM* target, ZVec3 at, float strength) {
    const ZRigidBodyExplosion bomb{at, strength};
    ZMessagePayload<ZRigidBodyExplosion> payload(bomb);
    Send(target, "ExplodeBomb", payload.Handle());
  }
  void Collide(ZGEOM* target, float energy) {
    ZLineTest test;
    test.hitPoint = Position(target);
    // A "Collision" message reuses the line test record, and its fraction field carries the impact
    // energy that is compared with m_fMinCollisionEnergy.
    test.fraction = energy;
    test.hitGeom = floor->GetRef();
    ZMessagePayload<ZLineTest> payload(test);
    Send(target, "Collision", payload.Handle());
  }
  // Needs both signs of a break: the event is gone and the object is disabled. `ref` must belong
  // to the event of `b`; if it still names one that is already gone, the first half is true at
  // once and the disabled flag alone decides.
  bool Broken(const Breakable& b) const { return GetEventFromRef(ref) == nullptr && Disabled(b.object); }
  void Run(float seconds) { RunFor(seconds, 17); }

  ZRigidBodyPoolManager manager;
  test::SoundEngineRig sound{kShatterSounds};
  test::ScopedWeaponLinks links;
  test::ScopedRigidBodyHooks hooks;
  std::unique_ptr<test::CollisionBoxLevel> level;
  ZBaseGeom* floor = nullptr;
  ZGEOM* weapon = nullptr;
  // The shatter event that Broken looks up. A reference can be asked about after the event is
  // deleted, which the pointer in Breakable cannot.
  ZEVENTREF ref = 0;
};

TEST_F(ZShatterTest, ThePoolIsSizedOnceFromTheShardCountsOfEveryObject) {
  struct Case {
    std::int32_t largest, total, events;
    std::uint32_t capacity;
  };
  // A lone object gets exactly its own shard count. Many small objects get far fewer slots than
  // their total, 16 for 100 shards here, since they are not expected to be broken all at once. No
  // shards give no slots, and the largest case ends at 4096.
  for (const Case& c : {Case{40, 240, 11, 174}, Case{20, 20, 1, 20}, Case{5, 100, 50, 16}, Case{0, 0, 0, 0},
                        Case{5000, 9000, 2, 4096}}) {
    EXPECT_EQ(ZShatter::PoolCapacityFor(c.largest, c.total, c.events), c.capacity)
        << c.largest << " " << c.total << " " << c.events;
  }

  // Ten objects of 20 shards and one of 40, all set up before the first starts.
  std::vector<ZShatter*> events;
  // Gives the first row of the table above from real objects: 10 x 20 + 40 = 240 shards in total,
  // 40 in the largest, 11 events, hence 174 slots.
  for (int i = 0; i < 11; ++i) {
    Breakable b = Make(i == 10 ? 40 : 20, ZVec3{float(i) * 100.0f, 100, 0});
    ASSERT_TRUE(root->RunInitStages());
    ASSERT_TRUE(b.object->AttachEvent(b.shatter));
    ASSERT_NE(AdvanceEventToStage(b.shatter, 1, true), nullptr);
    events.push_back(b.shatter);
  }
  for (ZShatter* e : events) ASSERT_NE(AdvanceEventToStage(e, 5, true), nullptr);
  ZRigidBodyPool* pool = manager.FindPool("ShardPool");
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->GetCapacity(), 174u);
  EXPECT_EQ(ZShatter::s_nTotalShards, 240);
  // The last one to stop frees the slots; the next level sizes afresh.
  for (ZShatter* e : events) DeleteEvent(e);
  // The pool object itself outlives its slots, so the same pointer can still be asked for its
  // capacity.
  EXPECT_EQ(pool->GetCapacity(), 0u);
  EXPECT_EQ(ZShatter::s_nTotalShards, 0);
  EXPECT_EQ(ZShatter::s_nLargestShards, 0);
}

TEST_F(ZShatterTest, AShotBreaksTheObjectIntoShardsThatFlySettleAndGiveTheirSlotsBack) {
  // A second object stays whole, so the pool stays for the level.
  Breakable b = Make(5, ZVec3{0, 100, 0});
  Breakable other = Make(1, ZVec3{0, 100, 500});
  StartAll({&b, &other});
  ref = b.shatter->GetRef();
  EXPECT_EQ(b.shatter->GetShardCount(), 5);
  EXPECT_TRUE(Hidden(b.shards)) << "shards stay out of sight until the break";
  ZRigidBodyPool* pool = manager.FindPool("ShardPool");
  ASSERT_EQ(pool->GetCapacity(), 6u);
  links.force = 0.5f;

  // Bullets pass through it.
  ZPenetrationQuery query;
  {
    ZMessagePayload<ZPenetrationQuery> payload(query);
    Send(b.object, "CanPenetrate", payload.Handle());
    EXPECT_EQ(ZMessagePayload<ZPenetrationQuery>::Resolve(payload.Handle())->answer, 1);
  }
  // A weapon whose damage for the hit is 0, or a geom that is no weapon, leaves it whole.
  links.damage = 0.0f;
  Shoot(b.object);
  links.damage = 10.0f;
  // Here the damage is above 0, but the shard group is named as the weapon, so this shot tests the
  // weapon check alone.
  Shoot(b.object, b.shards);
  EXPECT_FALSE(Broken(b));
  EXPECT_EQ(pool->GetFreeCount(), 6u);

  Shoot(b.object);
  ASSERT_TRUE(Broken(b));
  EXPECT_FALSE(Hidden(b.shards));
  // Of the 6 slots, 5 went to the shards of the broken object.
  EXPECT_EQ(pool->GetFreeCount(), 1u);
  for (ZGEOM* s : Children(b.shards)) {
    EXPECT_FALSE(Disabled(s));
    ASSERT_NE(BodyOf(s), nullptr);
    EXPECT_TRUE(BodyOf(s)->IsAwake());
  }
  // The object's impact sound plays at it, announcing an impact.
  EXPECT_EQ(sound.CountInstances(), 1);
  EXPECT_EQ(sound.CountOf("Crash"), 1);
  ASSERT_EQ(sound.engine.noises.size(), 1u);
  EXPECT_EQ(sound.engine.noises[0].type, 17);
  EXPECT_EQ(sound.engine.noises[0].source, Ref(b.object));

  // They fly along the shot, fall to the floor, come to rest and give their slots back.
  Run(0.3f);
  float meanX = 0.0f;
  for (ZGEOM* s : Children(b.shards)) meanX += Position(s).x / 5.0f;
  // The five shards start with a mean x of 0, so a mean above 20 after 0.3 s shows that they
  // travel with the shot rather than just scatter.
  EXPECT_GT(meanX, 20.0f);
  // Stops as soon as every slot is back, with 60 x 0.1 s as the limit.
  for (int i = 0; i < 60 && pool->GetFreeCount() < 6; ++i) Run(0.1f);
  EXPECT_EQ(pool->GetFreeCount(), 6u) << "shards still awake after 6 s";
  for (ZGEOM* s : Children(b.shards)) {
    // Coming to rest removes the body but not the geom, which stays lying where it stopped.
    EXPECT_EQ(BodyOf(s), nullptr);
    EXPECT_NEAR(Position(s).y, 5.0f, 3.0f);
  }
}

TEST_F(ZShatterTest, AFrozenObjectBreaksOnlyOnAStrongEnoughCollision) {
  Breakable b = Make(3, ZVec3{0, 100, 0}, ZShatter::kBreakWhenShot | ZShatter::kFrozen);
  Breakable twin = Make(3, ZVec3{300, 100, 0}, ZShatter::kFrozen);
  StartAll({&b, &twin});
  ref = b.shatter->GetRef();
  // Set after the start and still honoured, so the threshold is read when a collision arrives. The
  // 49 sent below falls just short of it.
  b.shatter->m_fMinCollisionEnergy = 50.0f;
  Shoot(b.object);
  Explode(b.object, ZVec3{0, 50, 0}, 100.0f);
  Send(b.object, "Activate");
  Collide(b.object, 49.0f);
  EXPECT_FALSE(Broken(b));
  // Answered while frozen too.
  ZPenetrationQuery query;
  ZMessagePayload<ZPenetrationQuery> payload(query);
  Send(b.object, "CanPenetrate", payload.Handle());
  EXPECT_EQ(ZMessagePayload<ZPenetrationQuery>::Resolve(payload.Handle())->answer, 1);

  // Thawed, "Activate" breaks it; a twin still frozen breaks on a strong collision.
  Send(b.object, "Thaw");
  EXPECT_FALSE(b.shatter->IsFrozen());
  Send(b.object, "Activate");
  EXPECT_TRUE(Broken(b));
  ref = twin.shatter->GetRef();
  // The twin kept the default threshold of 0, so the energy of 49 that was too weak for the first
  // object is enough here, although the twin is still frozen.
  Collide(twin.object, 49.0f);
  EXPECT_TRUE(Broken(twin));
}

TEST_F(ZShatterTest, AFullPoolIsSharedOutOnlyByEvictionWhenTheObjectMayEvict) {
  ZRigidBodyPool* pool = manager.CreatePool("ShardPool");
  ASSERT_TRUE(pool->SizePool(5));  // sized already: the objects leave it as it is
  // The four objects have 14 shards for 5 slots. Time never advances in this test, so no body can
  // come to rest and hand its slot back between the steps; slots change hands through breaks and
  // eviction alone.
  Breakable first = Armed(4, ZVec3{0, 100, 0});
  Breakable second = Armed(4, ZVec3{300, 100, 0});
  Breakable third = Armed(4, ZVec3{600, 100, 0}, ZShatter::kMayEvict);
  Breakable fourth = Armed(2, ZVec3{900, 100, 0});
  ASSERT_EQ(pool->GetCapacity(), 5u);

  Send(first.object, "Activate");
  EXPECT_EQ(pool->GetFreeCount(), 1u);
  // One slot free: one shard gets it, the other three are disabled rather than left floating.
  ref = second.shatter->GetRef();
  Send(second.object, "Activate");
  ASSERT_TRUE(Broken(second));
  int bodies = 0, disabled = 0;
  for (ZGEOM* s : Children(second.shards)) {
    bodies += BodyOf(s) != nullptr;
    disabled += Disabled(s);
  }
  EXPECT_EQ(bodies, 1);
  EXPECT_EQ(disabled, 3);
  // No slot at all: the object stays whole.
  ref = fourth.shatter->GetRef();
  // This object lacks kMayEvict, so it may not take a slot from the others. Compare the second
  // object, which broke with a single free slot.
  Send(fourth.object, "Activate");
  EXPECT_FALSE(Broken(fourth));
  EXPECT_FALSE(Disabled(fourth.object));

  // With eviction the oldest shards of the others go, their geoms with them.
  ref = third.shatter->GetRef();
  Send(third.object, "Activate");
  ASSERT_TRUE(Broken(third));
  for (ZGEOM* s : Children(third.shards)) EXPECT_NE(BodyOf(s), nullptr);
  int evicted = 0;
  // Counts shards that have no body and are disabled, whichever group they belong to. Three of the
  // second group already matched before the eviction.
  for (ZGEOM* s : Children(first.shards)) evicted += BodyOf(s) == nullptr && Disabled(s);
  for (ZGEOM* s : Children(second.shards)) evicted += BodyOf(s) == nullptr && Disabled(s);
  EXPECT_EQ(evicted, 4 + 3);  // four evicted bodies, beside the three left without one
  // The third object's four bodies and the one that was not evicted fill the 5 slots.
  EXPECT_EQ(pool->GetFreeCount(), 0u);
}

// A shot throws the shards along it by (the frame's step x 980 - 2.5) x the impact force,
// however late in the game the frame's stamp lies: two hours in, a frame of 32 ticks throws
// them as it would in the first minute.
TEST_F(ZShatterTest, AShotThrowsByTheFramesStepNotTheFramesStamp) {
  ZSysInterface sys(nullptr);
  // The timer runs at 1024 ticks per second, so this is two hours and the 32 ticks added below are
  // a step of 1/32 s.
  constexpr EngineTicks kLate = 2 * 3600 * 1024;
  sys.Timer().m_lPrevFrameTime = kLate;
  sys.Timer().m_lFrameTime = kLate + 32;
  Breakable b = Make(2, ZVec3{0, 100, 0});
  StartAll({&b});
  ref = b.shatter->GetRef();
  links.force = 0.5f;
  VelocityProbe::heard.clear();
  // Attached after the start and before the shot. One shard of the two carries a probe, so exactly
  // one record is expected.
  Start(Children(b.shards)[0], Create<VelocityProbe>("TestVelocityProbe"));
  Shoot(b.object);
  ASSERT_TRUE(Broken(b));
  ASSERT_EQ(VelocityProbe::heard.size(), 1u);
  const ZDropVelocityRecord& v = VelocityProbe::heard[0];
  // 32 / 1024 x 980 = 30.625, less 2.5 is 28.125, times the force of 0.5 gives 14.0625. Using the
  // stamp instead of the step would put about 7200 s in place of 1/32 s.
  EXPECT_NEAR(v.fallen.x, (32.0f / 1024.0f * 980.0f - 2.5f) * 0.5f, 1e-3f);
  EXPECT_EQ(v.fallen.y, 0.0f);
  EXPECT_EQ(v.fallen.z, 0.0f);
}

TEST_F(ZShatterTest, ExplosionsThrowShardsAwayAndOneAtTheCentreStaysFinite) {
  Breakable near = Make(4, ZVec3{0, 100, 0});
  Breakable centre = Make(4, ZVec3{600, 100, 0});
  StartAll({&near, &centre});
  // Not finite: breaks nothing.
  ref = near.shatter->GetRef();
  Explode(near.object, ZVec3{NAN, 100, 0}, 10.0f);
  Explode(near.object, ZVec3{-100, 100, 0}, INFINITY);
  EXPECT_FALSE(Broken(near));
  // Both objects have 4 shards, so 8 free slots mean the refused blasts did not take even one.
  EXPECT_EQ(manager.FindPool("ShardPool")->GetFreeCount(), 8u);

  Explode(near.object, ZVec3{-100, 100, 0}, 10.0f);
  EXPECT_TRUE(Broken(near));
  ref = centre.shatter->GetRef();
  VelocityProbe::heard.clear();
  Start(Children(centre.shards)[0], Create<VelocityProbe>("TestVelocityProbe"));
  // The blast goes off at the lamp's own position, where the third shard also stands: (2 - 4 / 2)
  // x 12 = 0. The way from the blast to that shard has no length, so dividing by it would give
  // values that are not finite.
  Explode(centre.object, ZVec3{600, 100, 0}, 10.0f);
  // Thrown up, with a spin that stays finite.
  ASSERT_EQ(VelocityProbe::heard.size(), 1u);
  const ZDropVelocityRecord& v = VelocityProbe::heard[0];
  EXPECT_GT(v.fallen.y - v.position.y, 0.5f);
  for (const ZVec3& row : {v.rotationCopy.row0, v.rotationCopy.row1, v.rotationCopy.row2})
    EXPECT_TRUE(ZVec3::IsFinite(row));
  EXPECT_TRUE(Broken(centre));
  for (ZGEOM* s : Children(centre.shards)) {
    const CRigidBody* body = BodyOf(s);
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(body->IsAwake());
    // The particles are read from index 1 to 4. Both stored positions are checked, since a bad
    // value in one need not show in the other.
    for (int i = 1; i <= 4; ++i) {
      EXPECT_TRUE(ZVec3::IsFinite(body->GetParticles().GetOkX(i)));
      EXPECT_TRUE(ZVec3::IsFinite(body->GetParticles().GetOldX(i)));
    }
  }
  Run(0.25f);
  // Away from the blast: the shards stood round x = -6.
  float meanX = 0.0f;
  for (ZGEOM* s : Children(near.shards)) meanX += Position(s).x / 4.0f;
  // From a mean of -6 the shards must have moved more than 16 along +x, away from the blast at x =
  // -100.
  EXPECT_GT(meanX, 10.0f);
  for (ZGEOM* s : Children(centre.shards)) EXPECT_TRUE(ZVec3::IsFinite(Position(s)));
}

TEST_F(ZShatterTest, BreakingHidesAndShowsTheListedGeomsAndCanMoveTheShards) {
  Breakable b = Make(2, ZVec3{0, 0, 0}, ZShatter::kMoveShardGroup);
  ZGEOM* frame = MakeChild("Frame", level->room);
  test::TestGeom* hole = MakeSink("Hole");
  // The lists are filled before the start because set-up acts on them: it disables the geoms that
  // are to be shown.
  b.shatter->m_HideList = {Ref(frame)};
  b.shatter->m_ShowList = {Ref(hole)};
  ZMat3 turned;
  ZMat3::SetAxisAngle(turned, 1.0f, ZVec3{0, 1, 0});
  // Moves the object after its shard group was placed at the origin. The group can match this
  // transform later only if the break carried it along.
  b.object->GetBaseGeom()->SetWorldTransform(turned, ZVec3{50, 200, 70});
  b.shatter = Start(b.object, b.shatter);
  ASSERT_NE(b.shatter, nullptr);
  EXPECT_TRUE(Disabled(hole)) << "geoms to show wait for the break";
  // Drops what was logged during set-up, so the first entry checked below comes from the break. It
  // shows that a revealed geom is sent "Activate" as well as enabled.
  test::MessageSink::log.clear();
  Send(b.object, "Activate");
  EXPECT_TRUE(Disabled(frame));
  EXPECT_FALSE(Disabled(hole));
  ASSERT_FALSE(test::MessageSink::log.empty());
  EXPECT_EQ(test::MessageSink::log[0].message, Id("Activate"));
  ZMat3 m;
  ZVec3 p;
  b.shards->GetWorldTransform(m, p);
  EXPECT_NEAR(p.x, 50.0f, 1e-3f);
  EXPECT_NEAR(p.y, 200.0f, 1e-3f);
  // For a turn about y this element is the cosine of the angle. A group that was moved but not
  // turned would have 1 here.
  EXPECT_NEAR(m.row0.x, turned.row0.x, 1e-5f);

  // An object without a shard group stops at set-up.
  Breakable none = Make(1, ZVec3{0, 0, 0});
  none.shatter->m_rShardGroup = 0;
  // Start returns null when the event stops itself during set-up.
  EXPECT_EQ(Start(none.object, none.shatter), nullptr);
}

TEST_F(ZShatterTest, ARigidBodyFallingOnAPaneBreaksItWhenHardEnough) {
  // A pane over the floor, its shatter needing an energy the drop from 150 lacks but one from
  // 600 has; a crate falls on it.
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  // Builds a new pane, shatter event and crate for each call and reports whether the pane broke.
  // It returns a value, so it uses EXPECT: ASSERT works only in functions returning void.
  auto drop = [&](float minimum, float height) {
    ZBaseGeom* pane = level->AddBox(identity, ZVec3{0, 100, 0}, ZVec3{100, 2, 100}, 1);
    EXPECT_TRUE(level->Build());
    auto* shatter = Create<ZShatter>("Shatter");
    shatter->m_rShardGroup = Ref(Shards(3, ZVec3{0, 100, 0}));
    shatter->m_fMinCollisionEnergy = minimum;
    shatter = Start(pane->GetGeom(), shatter);
    EXPECT_NE(shatter, nullptr);
    ZGEOM* crate = MakeGeomOf(geomclass::ZSTDOBJ.classConstant, "Crate");
    root->AddChild(crate->GetBaseGeom(), 0);
    crate->GetBaseGeom()->SetSize(ZVec3{15, 15, 15});
    // The crate's underside is 15 below its centre and the pane's top lies at 102, so a height of
    // 150 leaves a fall of 33 and 600 one of 483. Either must end within the 1.2 s run below.
    crate->GetBaseGeom()->SetWorldTransform(identity, ZVec3{0, height, 0});
    EXPECT_NE(Start(crate, Create<CRigidBody>("ZGEOM_QRigidBody")), nullptr);
    Send(crate, "Activate");
    ref = shatter->GetRef();
    Run(1.2f);
    // Read before the pane's flags are changed on the next line, as the disabled flag is half of
    // the answer.
    const bool broken = GetEventFromRef(ref) == nullptr && (pane->GetFlags() & kGeomDisabled);
    pane->ChangeFlags(kGeomDisabled, 0);  // out of the next drop's way
    crate->Disable();
    return broken;
  };
  EXPECT_FALSE(drop(1e6f, 150.0f));
  EXPECT_TRUE(drop(1.0f, 600.0f));
}

TEST_F(ZShatterTest, AThrownBottleBreaksOnTheFloorAndItsOwnBodyGoes) {
  // Frozen, so that "Activate" only wakes its body: the landing still breaks it.
  Breakable b = Make(3, ZVec3{0, 120, 0}, ZShatter::kFrozen);
  // The bottle's half of the sound pair; the surface hook below supplies the floor's. Together
  // they select the mapped sound Smash in place of the object's own impact sound.
  b.shatter->m_SoundMaterial = sound.Id("Bottle");
  hooks.surfaceSound = sound.SoundId("Floor");
  b.shatter = Start(b.object, b.shatter);
  ASSERT_NE(b.shatter, nullptr);
  ref = b.shatter->GetRef();
  CRigidBody* body = Start(b.object, Create<CRigidBody>("ZGEOM_QRigidBody"));
  ASSERT_NE(body, nullptr);
  // The break deletes the bottle's body too, so the test keeps a reference and not just the
  // pointer.
  const ZEVENTREF bodyRef = body->GetRef();
  Send(b.object, "Activate");
  ASSERT_TRUE(body->IsAwake());
  EXPECT_FALSE(Broken(b));
  // Checks every 0.05 s for at most 1 s and stops at the break, so the shards are examined while
  // they still hold their bodies.
  for (int i = 0; i < 20 && !Broken(b); ++i) Run(0.05f);
  ASSERT_TRUE(Broken(b));
  EXPECT_EQ(GetEventFromRef(bodyRef), nullptr);
  // The sound mapped from the bottle's material and the floor's, announcing an impact.
  EXPECT_EQ(sound.CountOf("Smash"), 1);
  bool announced = false;
  for (const test::RigNoise& n : sound.engine.noises) announced |= n.type == 17 && n.source == Ref(b.object);
  EXPECT_TRUE(announced);
  for (ZGEOM* s : Children(b.shards)) EXPECT_NE(BodyOf(s), nullptr);
  Run(0.2f);
  for (ZGEOM* s : Children(b.shards)) EXPECT_TRUE(ZVec3::IsFinite(Position(s)));
}

TEST_F(ZShatterTest, ObjectsListThemselvesInTheirRoomWhileTheyRun) {
  Breakable b = Armed(1, ZVec3{0, 100, 0});
  ASSERT_NE(b.shatter, nullptr);
  auto* list = static_cast<ZRoomShatterList*>(level->room->GetEventByName("RoomShatterList"));
  ASSERT_NE(list, nullptr) << "made on demand";
  ZRoomShatterListQuery query;
  ZMessagePayload<ZRoomShatterListQuery> payload(query);
  level->room->HandleMessage(Id("GetRoomShatterList"), payload.Handle(), nullptr);
  // The answer comes back in the payload, so it is read through the handle. It points at the
  // event's own list, not at a copy, and so follows later changes.
  REFTAB* refs = ZMessagePayload<ZRoomShatterListQuery>::Resolve(payload.Handle())->list;
  ASSERT_EQ(refs, &list->m_List);
  ASSERT_EQ(refs->GetCount(), 1);
  EXPECT_EQ(refs->GetAt(0), Ref(b.object));
  Send(b.object, "Activate");
  // Time has to pass before the list is checked. The list event itself stays in the room when its
  // list becomes empty.
  Run(0.05f);
  EXPECT_EQ(list->m_List.GetCount(), 0) << "a broken object leaves its room's list";
}

TEST_F(ZShatterTest, SceneValuesSetTheFlagsSoundsAndEnergy) {
  const char* kNames[] = {"m_bMoveShardGroup",    "m_bBreakWhenShot",     "m_bFrozen",
                          "m_bMayEvict",          "m_ImpactSound",        "m_SoundMaterial",
                          "m_ShardSoundMaterial", "m_fMinCollisionEnergy"};
  test::VectorSink sink;
  {
    // Properties are matched by key id, and the ids come from a stream. This one is written just
    // to hold the eight names; its zero values are not used, as the items below are filled by
    // hand.
    ZPackedOutput out(&sink, nullptr, 3, 3, 0);
    for (const char* name : kNames) {
      std::int32_t v = 0;
      out.BeginField(out.GetKeyId(name), kFieldInt);
      out.SerializeInt(v);
      out.EndField(kFieldInt);
    }
    ASSERT_TRUE(out.Finish());
  }
  test::VectorSource source(sink.bytes);
  ZPackedInput in(&source, nullptr);
  auto item = [&](const char* name, ZPackedItem::Kind kind) {
    ZPackedItem v;
    v.key = in.GetKeyId(name);
    v.kind = kind;
    return v;
  };
  auto* shatter = Create<ZShatter>("Shatter");
  ASSERT_NE(shatter, nullptr);
  struct Flag {
    const char* name;
    std::uint8_t bit;
  };
  for (const Flag& f : {Flag{"m_bMoveShardGroup", ZShatter::kMoveShardGroup},
                        Flag{"m_bBreakWhenShot", ZShatter::kBreakWhenShot},
                        Flag{"m_bFrozen", ZShatter::kFrozen}, Flag{"m_bMayEvict", ZShatter::kMayEvict}}) {
    // Each flag is set and then cleared, so the next starts from 0 and the exact comparison would
    // expose a name that touches another bit.
    ZPackedItem v = item(f.name, ZPackedItem::kBool);
    v.boolean = true;
    EXPECT_TRUE(shatter->SetSceneProperty(in, v)) << f.name;
    EXPECT_EQ(shatter->GetFlags(), f.bit) << f.name;
    v.boolean = false;
    EXPECT_TRUE(shatter->SetSceneProperty(in, v)) << f.name;
    EXPECT_EQ(shatter->GetFlags(), 0) << f.name;
  }
  ZPackedItem sound = item("m_ShardSoundMaterial", ZPackedItem::kInt);
  sound.integer = 9;
  EXPECT_TRUE(shatter->SetSceneProperty(in, sound));
  EXPECT_EQ(shatter->m_ShardSoundMaterial, 9u);
  // The two material properties have similar names; setting one must leave the other alone.
  EXPECT_EQ(shatter->m_SoundMaterial, 0u);
  ZPackedItem energy = item("m_fMinCollisionEnergy", ZPackedItem::kFloat);
  energy.real = 30.0f;
  EXPECT_TRUE(shatter->SetSceneProperty(in, energy));
  // Refusing NaN must also leave the earlier value of 30 in place.
  energy.real = NAN;
  EXPECT_FALSE(shatter->SetSceneProperty(in, energy));
  EXPECT_EQ(shatter->m_fMinCollisionEnergy, 30.0f);
  in.Finish();
  // This event was never attached to a geom, so the test has to destroy it itself.
  DestroyEvent(shatter);
}

TEST_F(ZShatterTest, ASavedStateLoadsBackAndOneThatDoesNotFitIsRefused) {
  Breakable b = Armed(2, ZVec3{0, 100, 0}, ZShatter::kBreakWhenShot | ZShatter::kMayEvict);
  ASSERT_NE(b.shatter, nullptr);
  // The two materials differ, so a load that swapped them would be noticed.
  b.shatter->m_SoundMaterial = 5;
  b.shatter->m_ShardSoundMaterial = 6;
  b.shatter->m_fMinCollisionEnergy = 12.5f;
  const auto bytes = test::SaveObjectState(*b.shatter);

  // Starts with other flags and a shard group of its own, so the values checked after the load can
  // only have come from the saved state.
  Breakable twin = Armed(2, ZVec3{300, 100, 0}, 0);
  ASSERT_NE(twin.shatter, nullptr);
  ASSERT_TRUE(test::LoadObjectState(*twin.shatter, bytes));
  EXPECT_FALSE(twin.shatter->WasLoadRefused());
  EXPECT_EQ(twin.shatter->GetFlags(), ZShatter::kBreakWhenShot | ZShatter::kMayEvict);
  EXPECT_EQ(twin.shatter->m_rShardGroup, Ref(b.shards));
  EXPECT_EQ(twin.shatter->m_ImpactSound, ImpactSound());
  EXPECT_EQ(twin.shatter->m_SoundMaterial, 5u);
  EXPECT_EQ(twin.shatter->m_ShardSoundMaterial, 6u);
  EXPECT_EQ(twin.shatter->m_fMinCollisionEnergy, 12.5f);
  EXPECT_TRUE(Disabled(b.shards)) << "the shard group is disabled again after a load";

  // Unknown flag bits or an energy below 0 do not fit: refused, the set-up stays.
  for (int damage = 0; damage < 2; ++damage) {
    // Each round spoils one field and keeps the other valid, so each check is tested alone: first
    // flags 0x40 with energy 1, then a known flag with energy -3.
    b.shatter->m_Flags = damage == 0 ? 0x40 : ZShatter::kBreakWhenShot;
    b.shatter->m_fMinCollisionEnergy = damage == 1 ? -3.0f : 1.0f;
    const auto damaged = test::SaveObjectState(*b.shatter);
    Breakable other = Armed(2, ZVec3{600, 100, 0}, ZShatter::kFrozen);
    ASSERT_NE(other.shatter, nullptr);
    test::LoadObjectState(*other.shatter, damaged);
    // The refusal is read from the event, not from the loader's result. The checks after it show
    // that nothing was taken over in part: flags, shard group and the energy of 0 are as they were
    // set up.
    EXPECT_TRUE(other.shatter->WasLoadRefused()) << damage;
    EXPECT_EQ(other.shatter->GetFlags(), ZShatter::kFrozen);
    EXPECT_EQ(other.shatter->m_rShardGroup, Ref(other.shards));
    EXPECT_EQ(other.shatter->m_fMinCollisionEnergy, 0.0f);
  }
}

}  // namespace
}  // namespace vq
