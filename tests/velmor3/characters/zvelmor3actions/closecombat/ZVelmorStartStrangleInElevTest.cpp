// Strangling a character in an elevator car: where the player stands by the car's free sides,
// the victim dying in the car at the animation's end, a case-like left item set on the car's
// floor for it and taken back after, and the starts refused.
#include <gtest/gtest.h>

#include <string>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsextend/animation/database/ZAnimResourceWriter.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3actions/closecombat/ZVelmorStartStrangleInElev.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq::test {
namespace strangleinelevtest {

using Strangle = ZVelmorStartStrangleInElev;
constexpr float kElevTick = 1.0f / 25.0f;
constexpr int kStrangleFrames = 40;

class StrangleInElevTest : public PlayerTestScene {
 protected:
  StrangleInElevTest() {
    LinkInventory();
    scene->SetEventStage(5);
    LoadAnimations(SetOf("Sets\\Hero", {Plain("/Die/Die_Elevator", kStrangleFrames)}));
    m_pPrevious = g_pGameData;
    g_pGameData = &gameData;
    PlayerSetup setup;
    setup.animationSet = "Sets\\Hero";
    setup.feet = ZVec3{0.0f, 0.0f, 100.0f};
    player = MakePlayerOf(setup);
    car = MakeElevatorCar("Car", ZVec3{0.0f, 0.0f, 0.0f}, ZVec3{150.0f, 120.0f, 150.0f});
  }
  ~StrangleInElevTest() override { g_pGameData = m_pPrevious; }

  // A wall of the car (a solid the probes meet) across the axis `x`/`z` at `at`.
  void Wall(float x, float z) {
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    const bool alongX = x != 0.0f;
    level->AddBox(identity, ZVec3{x, 60.0f, z}, alongX ? ZVec3{5.0f, 60.0f, 150.0f} : ZVec3{150.0f, 60.0f, 5.0f});
    EXPECT_TRUE(level->Build());
  }
  ZWQ3Actor* Victim(const char* name) {
    // Off the car's axes, where no probe passes.
    ZWQ3Actor* victim = MakeActorInGroup(name, ZVec3{50.0f, 0.0f, -50.0f});
    if (victim) victim->SetActorState(ZActor::kStateAlive);
    return victim;
  }
  void StrangleWith(ZWQ3Actor* victim, ZGEOM* inCar) {
    EXPECT_EQ(player->StartStrangleInElevator(GetRefFromGeom(victim), GetRefFromGeom(inCar)), 0);
    Frame(player, kElevTick);
  }
  // The player back at (0, 0, 100) in the car, where the strangles start.
  void PutBack() {
    ZBaseGeom* group = player->GetBaseGeom()->GetParentGroup()->GetBaseGeom();
    ZMat3 rotation;
    ZVec3 at;
    group->GetWorldTransform(rotation, at);
    const ZVec3 feet = Feet();
    group->SetWorldTransform(rotation, ZVec3{at.x - feet.x, at.y - feet.y, at.z + 100.0f - feet.z});
  }
  bool Strangling() const { return player->IsActionActive(Strangle::kActionId); }
  ZVec3 Feet() const {
    ZVec3 p;
    player->GetWorldPosition(p);
    return p;
  }

  ZWQ3GameData gameData;
  ZVelmor3* player = nullptr;
  ZGROUP* car = nullptr;

 private:
  ZGameData* m_pPrevious = nullptr;
};

// He stands 90 from the car's centre on the free side nearest him; a walled side counts as 2000
// away; with every side walled he stands at the centre. The victim dies in the car once the
// animation has played; the controls are locked meanwhile.
TEST_F(StrangleInElevTest, HeStandsOnTheNearestFreeSideAndTheVictimDiesInTheCar) {
  ASSERT_TRUE(player && car);
  const struct {
    const char* what;
    int walls;  // 1 +z, 2 -z, 4 +x, 8 -x
    ZVec3 stand;
  } kCases[] = {
      {"no walls: the side he is on", 0, ZVec3{0.0f, 0.0f, 90.0f}},
      {"his side walled: the next nearest", 1, ZVec3{90.0f, 0.0f, 0.0f}},
      {"three sides walled: the one left", 1 | 4 | 8, ZVec3{0.0f, 0.0f, -90.0f}},
      {"walled in: the centre", 15, ZVec3{0.0f, 0.0f, 0.0f}},
  };
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    level->Clear();
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    level->AddBox(identity, ZVec3{0.0f, -50.0f, 0.0f}, ZVec3{5000.0f, 50.0f, 5000.0f}, 3);
    if (c.walls & 1) Wall(0.0f, 120.0f);
    if (c.walls & 2) Wall(0.0f, -120.0f);
    if (c.walls & 4) Wall(120.0f, 0.0f);
    if (c.walls & 8) Wall(-120.0f, 0.0f);
    ASSERT_TRUE(level->Build());
    ZMat3 rotation;
    ZVec3 stand;
    Strangle::StandPoint(*car, ZVec3{0.0f, 0.0f, 100.0f}, rotation, stand);
    EXPECT_NEAR(stand.x, c.stand.x, 0.01f);
    EXPECT_NEAR(stand.z, c.stand.z, 0.01f);

    ZWQ3Actor* victim = Victim(("Victim" + std::to_string(++n)).c_str());
    ASSERT_NE(victim, nullptr);
    PutBack();
    StrangleWith(victim, car);
    ASSERT_TRUE(Strangling());
    EXPECT_FALSE(player->AreControlsEnabled());
    Frame(player, kElevTick);
    EXPECT_NEAR(Feet().x, c.stand.x, 1.0f);
    EXPECT_NEAR(Feet().z, c.stand.z, 1.0f);
    EXPECT_TRUE(victim->IsAlive()) << "not before the animation's end";
    int tick = 2;
    while (Strangling() && tick < 100) {
      Frame(player, kElevTick);
      ++tick;
    }
    EXPECT_NEAR(tick, kStrangleFrames - 1, 2);
    EXPECT_TRUE(victim->IsDead());
    EXPECT_EQ(victim->m_rDiedInElevator, GetRefFromGeom(car));
    EXPECT_TRUE(player->AreControlsEnabled());
  }
}

// A left item held like a case (hold class 1) is set on the car's floor, resting on it and riding
// with the car, for the strangle and comes back into his left hand; another stays in his hand.
TEST_F(StrangleInElevTest, ACaseLikeLeftItemWaitsOnTheCarFloor) {
  ASSERT_TRUE(player && car);
  const struct {
    const char* what;
    std::int32_t holdClass;
    bool putDown;
  } kCases[] = {
      {"held like a case", 1, true},
      {"held otherwise", 0, false},
  };
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string name = "LeftItem" + std::to_string(++n);
    ZItem* item = ItemOfTemplate(ZWQ3ItemTemplateWeapon::kClassConstant, name.c_str());
    ASSERT_TRUE(item && item->IsKindOf<ZWQ3ItemWeapon>());
    static_cast<ZWQ3ItemTemplateWeapon*>(item->GetTemplate())->m_lHoldClass = c.holdClass;
    item->SetAttachBox(GetRefFromGeom(MakeChild((name + "Handle").c_str(), root)));
    item->GetBaseGeom()->SetCenter(ZVec3{0.0f, 20.0f, 0.0f});
    item->GetBaseGeom()->SetSize(ZVec3{10.0f, 30.0f, 10.0f});
    player->AddItem(GetRefFromGeom(item));
    player->TakeItemInSecondHand(item);
    ASSERT_EQ(player->GetLeftHandItem(), item);
    ZWQ3Actor* victim = Victim(("Victim" + std::to_string(n)).c_str());
    ASSERT_NE(victim, nullptr);
    Frame(player, kElevTick);
    ASSERT_EQ(player->m_rElevator, GetRefFromGeom(car));
    StrangleWith(victim, car);
    ASSERT_TRUE(Strangling());
    if (c.putDown) {
      EXPECT_EQ(player->GetLeftHandItem(), nullptr);
      EXPECT_EQ(item->GetBaseGeom()->GetParentGroup(), car);
      EXPECT_EQ(item->GetBaseGeom()->GetFlags() & kGeomDynamic, 0u);
      ZVec3 at;
      item->GetWorldPosition(at);
      EXPECT_NEAR(at.y, 10.0f, 0.01f) << "its box's bottom on the floor";
    } else {
      EXPECT_EQ(player->GetLeftHandItem(), item);
    }
    for (int tick = 0; tick < 100 && Strangling(); ++tick) Frame(player, kElevTick);
    EXPECT_FALSE(Strangling());
    EXPECT_EQ(player->GetLeftHandItem(), item) << "back in his hand";
    player->StoreSecondHandItem(item);
  }
}

// Refused at the start, with a log line: nothing runs, the controls stay free, nobody dies.
TEST_F(StrangleInElevTest, RefusedStarts) {
  ASSERT_TRUE(player && car);
  ZWQ3Actor* victim = Victim("Victim");
  ASSERT_NE(victim, nullptr);
  const struct {
    const char* what;
    bool animation;
    ZGEOMREF victim;
    ZGEOMREF car;
    const char* log;
  } kCases[] = {
      {"no animation", false, GetRefFromGeom(victim), GetRefFromGeom(car), "is missing"},
      {"no victim", true, 0, GetRefFromGeom(car), "is gone or no character"},
      {"no car", true, GetRefFromGeom(victim), 0, "no elevator car"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ScopedLogCapture log;
    ZVelmor3::ActionStart start;
    start.id = Strangle::kActionId;
    start.anims[0] = c.animation ? player->GetAnimationByName("/Die/Die_Elevator") : nullptr;
    start.geoms[0] = c.victim;
    start.geoms[1] = c.car;
    ASSERT_TRUE(player->StartGameAction(start));
    Frame(player, kElevTick);
    EXPECT_TRUE(log.Contains(c.log));
    EXPECT_FALSE(Strangling());
    EXPECT_TRUE(player->AreControlsEnabled());
    EXPECT_TRUE(victim->IsAlive());
  }
}

}  // namespace strangleinelevtest
}  // namespace vq::test
