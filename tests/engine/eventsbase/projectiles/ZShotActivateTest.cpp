/*
 * Damages a lamp that carries a shot-activate event and checks when it breaks, what comes on or is
 * deleted, and how it is listed in its room. Arm starts the event on the lamp and sets its health,
 * threshold and lists; Hit then sends it a projectile hit or an explosion splash. A break enables
 * the shard named in the activate list and frees the event. For that reason the tests take
 * references before the hit and look the event or the lamp up again afterwards instead of using
 * the old pointers.
 */
#include "engine/eventsbase/projectiles/ZShotActivate.h"

#include <gtest/gtest.h>

#include "engine/eventsbase/projectiles/ZProjectileMessages.h"
#include "engine/eventsbase/projectiles/ZRoomShotActivateList.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "tests/engine/eventsbase/EventTestSupport.h"

namespace vq {
namespace {

constexpr std::int32_t kRoomConstant = 0x100021;

class ZShotActivateTest : public test::EventSceneTest {
 protected:
  void SetUp() override {
    LinkShotReactions();
    scene->SetEventStage(5);  // a loaded scene's: events made now start at once
    room = MakeGroup("Hall", root, kRoomConstant);
    lamp = MakeChild("Lamp", room);
    piece = MakeChild("Shard", room);
    // The shard starts disabled, so finding it enabled later shows that the lamp broke.
    piece->Disable();
  }
  // Takes the event by hand through the initial stages, attachment and stage 5, and goes on with
  // the pointer the last step returns. The values are written after the start, so they replace
  // whatever the stages left there. With deleteItself the lamp stands in its own delete list.
  ZShotActivate* Arm(float health, float threshold, bool deleteItself = false) {
    auto* shot = Create<ZShotActivate>("ShotActivate");
    EXPECT_TRUE(root->RunInitStages());
    EXPECT_TRUE(lamp->AttachEvent(shot));
    shot = static_cast<ZShotActivate*>(AdvanceEventToStage(shot, 5, true));
    shot->m_fHealth = health;
    shot->m_fThreshold = threshold;
    shot->m_ActivateList = {Ref(piece)};
    if (deleteItself) shot->m_DeleteList = {Ref(lamp)};
    return shot;
  }
  // A negative damageSplash means a projectile hit, which counts as 1.0 damage; zero or more sends
  // a splash with that damage as its fourth value.
  void Hit(ZGEOM* target, float damageSplash = -1.0f) {
    if (damageSplash >= 0.0f) {
      ZExplosionSplash splash;
      splash.values[3] = damageSplash;
      ZMessagePayload<ZExplosionSplash> payload(splash);
      target->HandleMessage(Id("ExplosionSplash"), payload.Handle(), nullptr);
      return;
    }
    ZProjectileHitInfo info;
    info.test.hitGeom = Ref(target);
    ZMessagePayload<ZProjectileHitInfo> payload(info);
    target->HandleMessage(Id("ProjectileHit"), payload.Handle(), nullptr);
  }
  bool PieceOn() const { return !(piece->GetBaseGeom()->m_Flags & kGeomDisabled); }

  ZGROUP* room = nullptr;
  test::TestGeom* lamp = nullptr;
  test::TestGeom* piece = nullptr;
};

// Hits of 1.0 and splashes of their fourth float count only above the threshold.
TEST_F(ZShotActivateTest, DamageAboveTheThresholdBreaksTheObjectOnce) {
  struct Case {
    const char* name;
    float health, threshold, splash;  // splash < 0: a projectile hit (1.0)
    bool breaks;
  };
  // Damage equal to the threshold is ignored, whether from a hit (1.0 against 1.0) or a splash
  // (2.0 against 2.0). Counted damage comes off the health, and reaching exactly 0 is enough: a
  // splash of 5.0 breaks a health of 5.0, while a hit on 1.5 leaves 0.5.
  const Case cases[] = {
      {"a hit of exactly the threshold does not count", 0.5f, 1.0f, -1.0f, false},
      {"health 0 breaks at the first counted hit", 0.0f, 0.5f, -1.0f, true},
      {"health left", 1.5f, 0.0f, -1.0f, false},
      {"a splash's fourth float", 5.0f, 2.0f, 5.0f, true},
      {"a small splash", 5.0f, 2.0f, 2.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    piece->Disable();
    ZShotActivate* shot = Arm(c.health, c.threshold);
    // Taken while the event is sure to exist. Once the lamp breaks, shot points to freed memory,
    // so it is used below only in the cases that do not break.
    const ZEVENTREF ref = shot->GetRef();
    Hit(lamp, c.splash);
    // A broken object's event stops, and its memory goes back at once.
    EXPECT_EQ(GetEventFromRef(ref) == nullptr, c.breaks);
    EXPECT_EQ(PieceOn(), c.breaks) << "the pieces come on when it breaks";
    if (!c.breaks) {
      EXPECT_FALSE(shot->m_bBroken);
      DeleteEvent(shot);
    }
  }
}

TEST_F(ZShotActivateTest, AnObjectListingItselfIsDeletedAfterItsPiecesComeOn) {
  Arm(0.0f, 0.0f, true);
  // The hit deletes the lamp, so the fixture's pointer must not be used after it.
  const ZGEOMREF lampRef = Ref(lamp);
  Hit(lamp, 10.0f);
  EXPECT_TRUE(PieceOn());
  EXPECT_EQ(GetGeomFromRef(lampRef), nullptr);
}

TEST_F(ZShotActivateTest, ShotsPassWhatWillBreakAwayAndAShotPenetrateGeom) {
  // The lamp is in its own delete list and has all its health: it lets shots pass before it is
  // broken, because it will be gone once it is.
  Arm(5.0f, 0.0f, true);
  ZPenetrationQuery query;
  ZMessagePayload<ZPenetrationQuery> payload(query);
  lamp->HandleMessage(Id("CanPenetrate"), payload.Handle(), nullptr);
  // The answer is read back through the handle, the way the receiver reached the payload to write
  // it.
  EXPECT_EQ(ZMessagePayload<ZPenetrationQuery>::Resolve(payload.Handle())->answer, 1);

  Start(piece, Create<ZShotPenetrate>("ShotPenetrate"));
  ZPenetrationQuery other;
  ZMessagePayload<ZPenetrationQuery> otherPayload(other);
  piece->HandleMessage(Id("CanPenetrate"), otherPayload.Handle(), nullptr);
  EXPECT_EQ(ZMessagePayload<ZPenetrationQuery>::Resolve(otherPayload.Handle())->answer, 1);
}

TEST_F(ZShotActivateTest, ADelayedSplashArrivesTwoFramesLaterWithTenDamage) {
  // 9.5 is just under the 10 damage of a delayed splash, so a smaller amount would leave the lamp
  // whole.
  ZShotActivate* shot = Arm(9.5f, 0.0f);
  const ZEVENTREF ref = shot->GetRef();
  lamp->HandleMessage(Id("ExplosionSplashDelayed"), 0, nullptr);
  Frame(16);
  EXPECT_FALSE(shot->m_bBroken);
  EXPECT_FALSE(PieceOn());
  // The event is freed during this frame, so the checks after it go through the shard and the
  // saved reference.
  Frame(16);
  EXPECT_TRUE(PieceOn()) << "10 damage against 9.5 health";
  EXPECT_EQ(GetEventFromRef(ref), nullptr) << "broken, and stopped";
}

TEST_F(ZShotActivateTest, ShotActivatesListThemselvesInTheirRoomWhileTheyRun) {
  ZShotActivate* shot = Arm(5.0f, 0.0f);
  // Nothing in the fixture creates this event; the start of the lamp's shot-activate puts it on
  // the room.
  auto* list = static_cast<ZRoomShotActivateList*>(room->GetEventByName("RoomShotActivateList"));
  ASSERT_NE(list, nullptr) << "made on demand";
  ZRoomShotActivateQuery query;
  ZMessagePayload<ZRoomShotActivateQuery> payload(query);
  room->HandleMessage(Id("GetRoomShotActivateList"), payload.Handle(), nullptr);
  REFTAB* refs = ZMessagePayload<ZRoomShotActivateQuery>::Resolve(payload.Handle())->list;
  // The query hands out the room's own table and not a copy, so a change made through it changes
  // the list itself. The entries are the geoms and not their events.
  ASSERT_EQ(refs, &list->m_List);
  ASSERT_EQ(refs->GetCount(), 1);
  EXPECT_EQ(refs->GetAt(0), Ref(lamp));
  DeleteEvent(shot);
  EXPECT_EQ(list->m_List.GetCount(), 0) << "a stopped shot-activate leaves its room's list";

  // Directly under the scene root there is no room to list it in.
  test::TestGeom* loose = MakeChild("Loose", root);
  Start(loose, Create<ZShotActivate>("ShotActivate"));
  EXPECT_EQ(root->GetEventByName("RoomShotActivateList"), nullptr);
}

TEST_F(ZShotActivateTest, ADamagedSavedStateIsRefused) {
  ZShotActivate* shot = Arm(3.0f, 0.0f);
  // A delay of 900 is not accepted on loading. The live value goes back to 0 first, so 900
  // afterwards could only have come from the saved bytes. The load as a whole still succeeds and
  // the health stays 3.
  shot->m_nDelay = 900;
  const std::vector<std::uint8_t> bytes = test::SaveObjectState(*shot);
  shot->m_nDelay = 0;
  ASSERT_TRUE(test::LoadObjectState(*shot, bytes));
  EXPECT_EQ(shot->m_nDelay, 0);
  EXPECT_EQ(shot->m_fHealth, 3.0f);
}

}  // namespace
}  // namespace vq
