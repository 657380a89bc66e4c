/*
 * Flies shots and grenades through a small collision world and checks where they stop, which
 * messages they send and what state they are left in. The fixture builds solid boxes that carry a
 * ShotTarget, and a launch reaches an event on a moving geom either as an Activate message or by a
 * direct call. Running frames then moves that geom, and the targets concerned write what they hear
 * into one static log, which the tests compare in order. Tests that loop over cases reuse the same
 * bullet, so they put it back in place and delete the old event before the next launch.
 */
#include "engine/eventsbase/projectiles/ZProjectile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/eventsbase/projectiles/ZProjectileBallistic.h"
#include "engine/eventsbase/projectiles/ZProjectileLinks.h"
#include "engine/eventsbase/projectiles/ZShotActivate.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "tests/engine/collision/CollisionBoxLevel.h"
#include "tests/engine/eventsbase/EventTestSupport.h"
#include "tests/engine/eventsbase/SaveRestoreCheck.h"
#include "tests/support/VqSoundEngineRig.h"

namespace vq {

// Answers "CanPenetrate" with `answer` and writes down what it is told.
class ShotTarget final : public CBaseEvent<ZGEOM> {
 public:
  struct Heard {
    std::string message;
    float distance = 0.0f;  // ProjectileHit
    std::int32_t hitCount = 0;  // CanPenetrate
    // Taken from whichever payload names a geom; for HitShooter the message data is itself the
    // reference.
    ZGEOMREF hitGeom = 0;
  };
  // One log for all targets, so the order between the wall's messages and the shooter's can be
  // checked. Being static it outlives a test, which is why SetUp and the loops over cases clear
  // it.
  static std::vector<Heard> heard;
  int OnMessage(std::uint16_t message, std::uint32_t data) override {
    Heard h;
    // Ids become names so that a failed comparison can be read. An id not listed here is logged as
    // "other" rather than dropped, so an unexpected message breaks the comparison of the whole
    // list.
    h.message = message == eventvalues::MessageId("CanPenetrate")    ? "CanPenetrate"
                : message == eventvalues::MessageId("ProjectileHit") ? "ProjectileHit"
                : message == kMsgProjectileHitShooter        ? "HitShooter"
                : message == eventvalues::MessageId("EXPLODE_Explode_Impact") ? "Impact"
                : message == eventvalues::MessageId("Explode_Warning")        ? "Warning"
                                                                      : "other";
    // The data is tried as each payload type in turn, and fields without a matching payload keep
    // their zeros.
    if (const auto* q = ZMessagePayload<ZPenetrationQuery>::Resolve(data)) {
      h.hitCount = q->hitCount;
      // The reply travels back inside the sender's own payload; the return value of OnMessage is 0
      // whatever the answer.
      q->answer = answer;
    }
    if (const auto* info = ZMessagePayload<ZProjectileHitInfo>::Resolve(data)) {
      h.distance = info->distance;
      h.hitGeom = info->test.hitGeom;
    }
    if (const auto* impact = ZMessagePayload<ZImpactInfo>::Resolve(data)) h.hitGeom = impact->hitGeom;
    if (message == kMsgProjectileHitShooter) h.hitGeom = data;
    heard.push_back(h);
    return 0;
  }
  std::uint8_t answer = 0;
};
std::vector<ShotTarget::Heard> ShotTarget::heard;
VQ_ROUTINE_CLASS(ShotTarget, ZGEOM, TestShotTarget, 0, 0x20);

namespace {

class ZProjectileTest : public test::EventSceneTest {
 protected:
  // The shooter's box spans -20 to 20 around the origin. A shot fired from the origin therefore
  // starts inside it and has to get past its face at x = 20 without counting a hit.
  void SetUp() override {
    LinkProjectiles();
    LinkShotReactions();
    ShotTarget::heard.clear();
    level = std::make_unique<test::CollisionBoxLevel>(
        root, [this](std::int32_t c, const char* name) { return MakeGeomOf(c, name); });
    shooter = Solid("shooter", {0, 0, 0}, {20, 20, 20});
    bullet = MakeChild("bullet", root);
    bullet->GetBaseGeom()->SetSize(ZVec3{5, 1, 1});
  }
  // A geom whose mesh is a solid box in the collision world, with a target event; shots meet
  // categories 2 and 4.
  test::TestGeom* Solid(const char* name, ZVec3 at, ZVec3 half, std::uint32_t category = 0x02) {
    test::TestGeom* g = MakeChild(name, root);
    g->SetPosition(at);
    g->GetBaseGeom()->SetSize(half);
    // The category is added to the flags before the box is recorded and the level rebuilt. Bits
    // are only added here, so a test that needs a plain geom has to clear them itself.
    g->GetBaseGeom()->m_Flags |= category;
    level->AddRecordBox(g->GetBaseGeom(), half, 7);
    EXPECT_TRUE(level->Build());
    Start(g, Create<ShotTarget>("TestShotTarget"));
    return g;
  }
  ShotTarget* TargetOf(ZGEOM* g) { return static_cast<ShotTarget*>(g->GetEventByName("TestShotTarget")); }

  // Starts a new projectile event on the shared bullet and launches it through the Activate
  // message. The payload is a local, so its handle is good only until this method returns. The
  // earlier event is left in place, so loops delete it before they fire again.
  ZProjectile* Fire(ZVec3 target, float speed = 1000.0f, float range = 0.0f, bool penetrate = false) {
    auto* p = Start(bullet, Create<ZProjectile>("Projectile"));
    ZProjectileLaunch launch;
    launch.shooter = Ref(shooter);
    launch.speed = speed;
    launch.range = range;
    launch.target = target;
    launch.mayPenetrate = penetrate ? 1 : 0;
    ZMessagePayload<ZProjectileLaunch> payload(launch);
    bullet->HandleMessage(Id("Activate"), payload.Handle(), nullptr);
    return p;
  }
  ZVec3 BulletAt() const {
    ZVec3 p;
    bullet->GetWorldPosition(p);
    return p;
  }
  std::vector<std::string> Heard() const {
    std::vector<std::string> out;
    for (const auto& h : ShotTarget::heard) out.push_back(h.message);
    return out;
  }

  std::unique_ptr<test::CollisionBoxLevel> level;
  test::TestGeom* shooter = nullptr;
  test::TestGeom* bullet = nullptr;
};


// At 1000 units a second the wall's near face, at 500 - 10 = 490, is reached in just under half a
// second. The first run ends well short of it, the second well past it.
TEST_F(ZProjectileTest, AShotFliesAtItsSpeedStopsAtAWallAndTellsWhoIsConcerned) {
  test::TestGeom* wall = Solid("wall", {500, 0, 0}, {10, 100, 100});
  ZProjectile* shot = Fire({1000, 0, 0});
  ASSERT_NE(shot, nullptr);
  RunFor(0.25f);  // 250 units: not there yet
  EXPECT_NEAR(BulletAt().x, 250.0f, 1.0f);
  EXPECT_TRUE(ShotTarget::heard.empty());
  RunFor(0.5f);
  // Blocked at the wall's face (490) plus the unit a hit adds.
  EXPECT_NEAR(BulletAt().x, 491.0f, 0.01f);
  EXPECT_TRUE(shot->IsFinished());
  EXPECT_EQ(Heard(), (std::vector<std::string>{"CanPenetrate", "ProjectileHit", "HitShooter"}));
  EXPECT_EQ(ShotTarget::heard[0].hitCount, 1);
  // The flight advances 125 units a step here: 375 after three steps, and the fourth, from 375 to
  // 500, crosses the face at 490. The reported distance leaves out the part of that last step, so
  // it is 375 and not 490.
  EXPECT_NEAR(ShotTarget::heard[1].distance, 375.0f, 0.01f) << "flown before the step that hit";
  EXPECT_EQ(ShotTarget::heard[2].hitGeom, Ref(wall)) << "the shooter hears what was hit";
  // The hit comes in the fourth step and the run goes on for two more, which leaves time for the
  // later update that disables the geom.
  EXPECT_TRUE(bullet->GetBaseGeom()->m_Flags & kGeomDisabled) << "disabled an update after it stopped";
}

// What a geom in the way does to the shot, and which messages it hears.
TEST_F(ZProjectileTest, WhatLiesInTheWayDecidesWhetherTheShotGoesOn) {
  // The category and the penetrate flag decide together: a category 4 wall met by a shot that may
  // penetrate is not asked at all, while the other combinations in the table send "CanPenetrate"
  // and follow its answer.
  struct Case {
    const char* name;
    std::uint32_t category;
    bool penetrate;
    std::uint8_t answer;  // to "CanPenetrate"
    bool passes;
    std::vector<std::string> heard;
  };
  const Case cases[] = {
      {"blocks", 0x02, false, 0, false, {"CanPenetrate", "ProjectileHit", "HitShooter"}},
      // A shot that goes on meets the wall's far face as it leaves (the test is two-sided).
      {"lets it through", 0x02, false, 1, true,
       {"CanPenetrate", "ProjectileHit", "HitShooter", "CanPenetrate", "ProjectileHit", "HitShooter"}},
      {"penetrable, may penetrate", 0x04, true, 0, true,
       {"ProjectileHit", "HitShooter", "ProjectileHit", "HitShooter"}},
      {"penetrable, may not penetrate", 0x04, false, 0, false,
       {"CanPenetrate", "ProjectileHit", "HitShooter"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShotTarget::heard.clear();
    bullet->SetPosition({0, 0, 0});
    // A shot that was blocked in the previous case has disabled the bullet's geom.
    bullet->Enable();
    test::TestGeom* wall = Solid("wall", {500, 0, 0}, {10, 100, 100}, c.category);
    // The answer can be set only now because Solid creates the target event; it has to be in place
    // before the shot is fired.
    TargetOf(wall)->answer = c.answer;
    ZProjectile* shot = Fire({1000, 0, 0}, 1000.0f, 0.0f, c.penetrate);
    RunFor(1.0f);
    EXPECT_EQ(Heard(), c.heard);
    // A blocked shot stands at about 491 and one that passes has flown about 1000, so 600
    // separates the two clearly.
    EXPECT_EQ(BulletAt().x > 600.0f, c.passes) << BulletAt().x;
    // The box is taken out of the level and the level rebuilt while the geom still exists, since
    // the record is looked up by that geom. Otherwise the next case would have two walls in the
    // same place.
    level->RemoveRecordBox(wall->GetBaseGeom());
    EXPECT_TRUE(level->Build());
    ZGEOM::DeleteGeom(wall);
    DeleteEvent(shot);
  }
}

// The weapon's sound list and template as the character framework would give them.
class UnderFireLinks final : public IProjectileLinks {
 public:
  UnderFireLinks() : m_pPrevious(SetProjectileLinks(this)) {}
  ~UnderFireLinks() override { SetProjectileLinks(m_pPrevious); }
  ZGEOMREF GetWeaponTemplate(ZGEOM* weapon) const override { return weapon ? weaponTemplate : 0; }
  std::uint32_t GetWeaponSoundList(ZGEOM* templ) const override {
    // The list is given out for the template alone. A projectile that asked with the weapon itself
    // would get 0 and stay silent, so the test also covers the step from weapon to template.
    return GetRefFromGeom(templ) == weaponTemplate ? soundList : 0u;
  }
  ZGEOMREF weaponTemplate = 0;
  std::uint32_t soundList = 0;

 private:
  IProjectileLinks* m_pPrevious;
};

// A player about to be passed by a shot hears the weapon's under-fire sound, played once at the
// projectile; nobody else does.
TEST_F(ZProjectileTest, APlayerInTheLineOfFireHearsTheUnderFireSound) {
  // The weapon's list: the under-fire sound is its third variation.
  test::SoundEngineRig sound(R"(
sample Wave wave 64 length 1.0
sound Crack sample Wave distance 100 category 0
sound Ricochet sample Wave distance 100 category 0
sound Whizz sample Wave distance 100 category 0
list Weapon sequential variations Crack Ricochet Whizz
)");
  UnderFireLinks projectileLinks;
  projectileLinks.soundList = sound.Id("Weapon");
  test::TestGeom* weapon = MakeChild("weapon", root);
  test::TestGeom* templ = MakeChild("template", root);
  projectileLinks.weaponTemplate = Ref(templ);
  // The player has no box in the collision level, so the shot is not stopped by it and can fly
  // past.
  test::TestGeom* player = MakeChild("player", root);
  // The solid shooter stands aside: when the player is the shooter, a shot starting inside
  // another solid would meet its far face.
  shooter->SetPosition({0, 0, -500});
  EXPECT_TRUE(level->Build());
  struct Case {
    const char* name;
    ZVec3 feet;  // the player's head is 100 above
    bool shooter;
    bool disabled;
    bool armed;
    bool hears;
  };
  // With the feet at y = -100 the head is at y = 0, on the line of flight. The second case has the
  // head 99 off on two axes, about 140 away in a straight line, and still hears the sound: the
  // limit of 100 holds for each axis and not for the distance.
  const Case cases[] = {
      {"in the line ahead", {600, -100, 0}, false, false, true, true},
      {"99 to the side, 99 below", {600, -199, 99}, false, false, true, true},
      {"101 to the side", {600, -100, 101}, false, false, true, false},
      {"behind the muzzle", {-300, -100, 0}, false, false, true, false},
      {"the shooter himself", {600, -100, 0}, true, false, true, false},
      {"disabled", {600, -100, 0}, false, true, true, false},
      {"no weapon", {600, -100, 0}, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    player->SetPosition(c.feet);
    if (c.disabled) {
      player->GetBaseGeom()->Disable();
    } else {
      player->GetBaseGeom()->Enable();
    }
    links.player = Ref(player);
    bullet->SetPosition({0, 0, 0});
    bullet->Enable();
    auto* shot = Start(bullet, Create<ZProjectile>("Projectile"));
    ZProjectileLaunch launch;
    launch.shooter = c.shooter ? Ref(player) : Ref(shooter);
    launch.weapon = c.armed ? Ref(weapon) : 0;
    launch.speed = 1000.0f;
    // The run of 1.5 s covers about 1500 units, so the shot is still within its range when the
    // checks look at its sound.
    launch.range = 2000.0f;
    launch.target = ZVec3{1000, 0, 0};
    ZMessagePayload<ZProjectileLaunch> payload(launch);
    bullet->HandleMessage(Id("Activate"), payload.Handle(), nullptr);
    // Counted after the launch, so a sound started by the Activate message itself would not be
    // seen; it has to start in flight.
    const int before = sound.CountInstances();
    RunFor(1.5f);
    EXPECT_GT(BulletAt().x, 1000.0f) << "the shot flew past";
    EXPECT_EQ(sound.CountInstances() - before, c.hears ? 1 : 0);
    if (c.hears) {
      const ZSoundInstance* played = sound.Instance(shot->m_SoundInstance);
      ASSERT_NE(played, nullptr);
      // Picking the third variation of a sequential list shows that the projectile asks for that
      // entry directly instead of playing the list from its start.
      EXPECT_EQ(played->m_uRequestedSound, sound.Id("Whizz"));
      EXPECT_EQ(played->m_Target, Ref(bullet));
    }
    DeleteEvent(shot);
  }
}

TEST_F(ZProjectileTest, TheShooterIsPassedWithoutEffect) {
  // The shooter stands in the way (as a gun held in front of it may): no message at all.
  shooter->GetBaseGeom()->m_Flags |= 0x01;
  // Starting at -100 makes the path cross both faces of the shooter's box, at -20 and 20, instead
  // of beginning inside it.
  bullet->SetPosition({-100, 0, 0});
  Fire({1000, 0, 0});
  RunFor(1.0f);
  EXPECT_TRUE(ShotTarget::heard.empty());
  EXPECT_GT(BulletAt().x, 800.0f);
}

TEST_F(ZProjectileTest, RangeEndsTheFlightTwentyThousandUnitsWithoutOne) {
  for (float range : {0.0f, 3000.0f}) {
    // At y = 1000 the flight stays clear of the shooter's box.
    bullet->SetPosition({0, 1000, 0});
    bullet->Enable();
    ZProjectile* shot = Fire({0, 1000, 1000}, 10000.0f, range);
    EXPECT_EQ(shot->m_fRange, range > 0.0f ? range : 20000.0f);
    // At 10000 units a second a range of 3000 lasts 0.3 s and the default of 20000 lasts 2 s. The
    // first check comes at 2500 or 17500 units, the second half a second later, past the end in
    // both cases. The target lies only 1000 units away, so it gives a direction and does not end
    // the flight.
    RunFor(range > 0.0f ? 0.25f : 1.75f);
    EXPECT_FALSE(shot->IsFinished());
    RunFor(0.5f);
    EXPECT_TRUE(shot->IsFinished());
    DeleteEvent(shot);
  }
}

// The aim takes the direction to the target into the parent's space as a direction: an offset
// of the parent does not bend it.
TEST_F(ZProjectileTest, AimingUnderAMovedParentFliesAtTheTarget) {
  // The direction to the target is (0, 0, 1000). Taken into the carrier's space as a point it
  // would lose the offset and become (-300, -200, 900), which is visibly bent.
  ZGROUP* carrier = MakeGroup("carrier", root);
  carrier->SetPosition({300, 200, 100});
  test::TestGeom* shell = MakeChild("shell", carrier);
  auto* shot = Start(shell, Create<ZProjectile>("Projectile"));
  shot->SetTarget(ZVec3{300, 200, 1100});  // straight ahead along world z
  // A projectile flies along its geom's local -x axis, so turning that axis into world space gives
  // the direction of flight. SetTarget turns the geom at once, without a launch.
  ZVec3 flight{-1, 0, 0};
  shell->GetBaseGeom()->LocalToWorldDirection(flight);
  EXPECT_NEAR(flight.x, 0.0f, 1e-5f);
  EXPECT_NEAR(flight.y, 0.0f, 1e-5f);
  EXPECT_NEAR(flight.z, 1.0f, 1e-5f);
}

TEST_F(ZProjectileTest, ADamagedSavedStateEndsTheShotInsteadOfFlyingIt) {
  ZProjectile* shot = Fire({1000, 0, 0});
  RunFor(0.1f);
  // A hit count below zero cannot come from a flight. Loading still reports success, but the event
  // ends and the count is set to 0, so a damaged save costs one shot and not the whole load.
  shot->m_lHits = -3;
  const std::vector<std::uint8_t> bytes = test::SaveObjectState(*shot);
  ZProjectile* twin = Fire({1000, 0, 0});
  ASSERT_TRUE(test::LoadObjectState(*twin, bytes));
  EXPECT_TRUE(twin->IsFinished());
  EXPECT_EQ(twin->m_lHits, 0);

  test::TestGeom* shell = MakeChild("shell", root);
  auto* grenade = Start(shell, Create<ZProjectileBallistic>("ProjectileBallistic"));
  grenade->m_fFuse = -2.0f;
  const std::vector<std::uint8_t> grenadeBytes = test::SaveObjectState(*grenade);
  // The fuse is given a valid value before loading, so the 0 found afterwards must come from the
  // load.
  grenade->m_fFuse = 1.0f;
  ASSERT_TRUE(test::LoadObjectState(*grenade, grenadeBytes));
  EXPECT_TRUE(grenade->IsFinished());
  EXPECT_EQ(grenade->m_fFuse, 0.0f);
}

TEST_F(ZProjectileTest, ASavedShotFliesOnAsTheOriginal) {
  Solid("wall", {800, 0, 0}, {10, 100, 100});
  // At 500 units a second the wall's face at 790 is reached about 1.6 s after launch. That is
  // later than the 0.5 s and earlier than the 2.0 s given to the case. The lambdas build the geom
  // and the launched event afresh under the name they are given.
  const test::SaveRestoreCase c(
      "Projectile",
      [&](const char* name) -> ZGEOM* {
        test::TestGeom* g = MakeChild(name, root);
        g->GetBaseGeom()->SetSize(ZVec3{5, 1, 1});
        return g;
      },
      [&](ZGEOM* owner) -> ZEventBase* {
        auto* p = Start(owner, Create<ZProjectile>("Projectile"));
        ZProjectileLaunch launch;
        launch.shooter = Ref(shooter);
        launch.speed = 500.0f;
        launch.target = ZVec3{1000, 0, 0};
        p->Launch(launch);
        return p;
      },
      {}, 0.5f, 2.0f);
  test::CheckSaveRestore(c, scene->now, [&](float s) { RunFor(s); });
}

TEST_F(ZProjectileTest, AGrenadeBouncesOffAFloorAndComesToRestThere) {
  test::TestGeom* floor = Solid("floor", {0, -50, 0}, {5000, 50, 5000}, 0x03);
  (void)floor;
  bullet->SetPosition({0, 200, 0});
  auto* grenade = Start(bullet, Create<ZProjectileBallistic>("ProjectileBallistic"));
  ZProjectileLaunch launch;
  launch.shooter = Ref(shooter);
  // Measured from the bullet at (0, 200, 0), the target gives a velocity of (300, 200, 0).
  launch.target = ZVec3{300, 400, 0};  // one second's velocity: up and along
  grenade->Launch(launch);
  float highest = 0.0f;
  bool bounced = false;
  // The limit of 400 frames of 16 ticks, at 1024 ticks a second, is 6.25 s; a grenade that never
  // settles ends the loop and fails the check for rest below.
  for (int i = 0; i < 400 && !(grenade->m_ProjectileFlags & ZProjectileBase::kAtRest); ++i) {
    Frame(16);
    const float y = BulletAt().y;
    EXPECT_GE(y, -0.01f) << "never below the floor";
    // The contact normal points up when the surface hit is the floor, so a y above 0.5 marks a
    // bounce there.
    if (grenade->m_vContactNormal.y > 0.5f) bounced = true;
    highest = std::max(highest, y);
  }
  EXPECT_TRUE(bounced);
  EXPECT_TRUE(grenade->m_ProjectileFlags & ZProjectileBase::kAtRest);
  // The floor's top is at y = 0, and the grenade rests one unit above it.
  EXPECT_NEAR(BulletAt().y, 1.0f, 0.5f) << "at rest on the floor";
  const ZVec3 rest = BulletAt();
  RunFor(1.0f, 16);
  EXPECT_TRUE(ZVec3::Equals(BulletAt(), rest));
  EXPECT_FALSE(grenade->m_ProjectileFlags & ZProjectileBase::kExploded) << "no fuse, no impact explosion";
}

// On a dynamic surface a slow grenade rests only once its fuse has run out.
TEST_F(ZProjectileTest, AGrenadeOnADynamicObjectKeepsBouncingWhileItsFuseRuns) {
  test::TestGeom* cart = Solid("cart", {0, -50, 0}, {5000, 50, 5000}, 0x03);
  cart->GetBaseGeom()->m_Flags |= kGeomDynamic;
  bullet->SetPosition({0, 100, 0});
  auto* grenade = Start(bullet, Create<ZProjectileBallistic>("ProjectileBallistic"));
  // Far longer than the 10 s flown here, so the fuse cannot run out and be the reason for coming
  // to rest.
  grenade->m_fFuse = 60.0f;
  ZProjectileLaunch launch;
  launch.shooter = Ref(shooter);
  launch.target = ZVec3{50, 100, 0};
  grenade->Launch(launch);
  RunFor(5.0f, 16);
  EXPECT_FALSE(grenade->m_ProjectileFlags & ZProjectileBase::kAtRest);
  cart->GetBaseGeom()->m_Flags &= ~kGeomDynamic;
  // The fuse still has most of its time left, so the surface alone makes the difference.
  RunFor(5.0f, 16);
  EXPECT_TRUE(grenade->m_ProjectileFlags & ZProjectileBase::kAtRest) << "on a static surface it rests";
}

TEST_F(ZProjectileTest, AGrenadeExplodesOnImpactOrWhenItsFuseRunsOut) {
  Solid("floor", {0, -50, 0}, {5000, 50, 5000}, 0x03);
  // The grenade's own geom gets a target too, so that the warning and the explosion sent to it are
  // logged.
  Start(bullet, Create<ShotTarget>("TestShotTarget"));
  for (bool onImpact : {true, false}) {
    SCOPED_TRACE(onImpact ? "on impact" : "fuse");
    ShotTarget::heard.clear();
    bullet->SetPosition({0, 200, 0});
    bullet->Enable();
    auto* grenade = Start(bullet, Create<ZProjectileBallistic>("ProjectileBallistic"));
    // With a fuse of 3 s the warning is due at 1.5 s and the end at 3 s. The check at 2 s lies
    // between the two, the one at 3.5 s after both.
    grenade->m_fFuse = onImpact ? 0.0f : 3.0f;
    grenade->m_bHideOnExplode = true;
    ZProjectileLaunch launch;
    launch.shooter = Ref(shooter);
    launch.target = ZVec3{100, 200, 0};
    launch.explodeOnImpact = onImpact ? 1 : 0;
    grenade->Reset();
    grenade->Launch(launch);
    RunFor(2.0f, 16);
    EXPECT_EQ((grenade->m_ProjectileFlags & ZProjectileBase::kExploded) != 0, onImpact);
    RunFor(1.5f, 16);
    EXPECT_TRUE(grenade->m_ProjectileFlags & ZProjectileBase::kExploded);
    EXPECT_TRUE(bullet->GetBaseGeom()->m_Flags & kGeomDisabled) << "hidden on explode";
    std::vector<std::string> heard = Heard();
    EXPECT_EQ(heard.front(), "Warning") << (onImpact ? "no fuse: warned at once" : "1.5 s before the end");
    // An explosion set off by the fuse sends the impact message as well, and in both cases it is
    // sent once.
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "Impact"), 1);
    DeleteEvent(grenade);
  }
}

// A grenade thrown hard inside a small closed room meets more surfaces in one long frame than
// it has sub-steps for: wherever a frame leaves it, it is inside the room, never in or beyond
// a wall.
TEST_F(ZProjectileTest, AGrenadeOutOfSubStepsStaysInsideTheRoom) {
  // The room's inside is x, y, z in [-100, 100]; each wall 50 thick.
  Solid("floor", {0, -150, 0}, {250, 50, 250}, 0x03);
  Solid("ceiling", {0, 150, 0}, {250, 50, 250}, 0x03);
  Solid("west", {-150, 0, 0}, {50, 250, 250}, 0x03);
  Solid("east", {150, 0, 0}, {50, 250, 250}, 0x03);
  Solid("south", {0, 0, -150}, {250, 250, 50}, 0x03);
  Solid("north", {0, 0, 150}, {250, 250, 50}, 0x03);
  // 256 ticks are a quarter of a second, or some 940 units of flight at the launch speed, and 1024
  // ticks are four times that, in a room 200 wide.
  for (EngineTicks ticks : {EngineTicks(256), EngineTicks(1024)}) {
    SCOPED_TRACE(ticks);
    bullet->SetPosition({0, 0, 0});
    auto* grenade = Start(bullet, Create<ZProjectileBallistic>("ProjectileBallistic"));
    ZProjectileLaunch launch;
    launch.shooter = Ref(shooter);
    launch.target = ZVec3{2600, 1700, 2100};  // about 3,800 units a second
    grenade->Launch(launch);
    for (int i = 0; i < 8; ++i) {
      Frame(ticks);
      const ZVec3 at = BulletAt();
      EXPECT_LE(std::fabs(at.x), 100.0f) << i;
      EXPECT_LE(std::fabs(at.y), 100.0f) << i;
      EXPECT_LE(std::fabs(at.z), 100.0f) << i;
    }
    DeleteEvent(grenade);
  }
}

// A projectile launched again and again without a target spreads about the aim it was given,
// not about the last shot's direction: the spread does not add up.
TEST_F(ZProjectileTest, RelaunchingWithoutATargetSpreadsAboutTheSameAim) {
  auto* shot = Start(bullet, Create<ZProjectile>("Projectile"));
  shot->SetTarget(ZVec3{1000, 0, 0});
  // The aim is read before the first launch, as each launch turns the geom and would shift the
  // reference.
  ZVec3 aim{-1, 0, 0};
  bullet->GetBaseGeom()->LocalToWorldDirection(aim);
  ZProjectileLaunch launch;
  launch.shooter = Ref(shooter);
  launch.spread = 2.0f;
  float widest = 0.0f;
  for (int i = 0; i < 200; ++i) {
    shot->Launch(launch);
    ZVec3 flight{-1, 0, 0};
    bullet->GetBaseGeom()->LocalToWorldDirection(flight);
    // Rounding can push the dot product of two unit vectors just above 1, where acos gives no
    // number; the factor turns radians into degrees.
    const float degrees = std::acos(std::clamp(ZVec3::Dot(flight, aim), -1.0f, 1.0f)) * 57.29578f;
    widest = std::max(widest, degrees);
  }
  // Two turns of 2 degrees at right angles add up to 2 * sqrt(2), about 2.83 degrees. If the
  // spread built up, 200 launches would wander well beyond that.
  EXPECT_LE(widest, 2.0f * 1.4143f + 0.01f);  // two turns of at most 2 degrees each
  EXPECT_GT(widest, 0.1f);                    // it does spread

  // A geom turned between launches is aimed anew: the spread is about its new facing.
  shot->SetTarget(ZVec3{0, 0, 1000});
  ZVec3 turned{-1, 0, 0};
  bullet->GetBaseGeom()->LocalToWorldDirection(turned);
  shot->Launch(launch);
  ZVec3 flight{-1, 0, 0};
  bullet->GetBaseGeom()->LocalToWorldDirection(flight);
  // The limit of 3 degrees leaves a little room above the 2.83 that one launch can reach.
  EXPECT_GT(ZVec3::Dot(flight, turned), std::cos(3.0f / 57.29578f));
}

}  // namespace
}  // namespace vq
