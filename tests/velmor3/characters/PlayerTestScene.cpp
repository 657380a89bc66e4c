/*
 * Builds the world the player tests share: a floor with collision, a player in a group of his own,
 * and on request a game camera, an elevator car, actors and extra boxes. The constructor lays the
 * floor first, and the makers then hang their geoms under the scene's root. Time moves only
 * through Frame, which advances the scene clock and updates the one player it is given. Failed
 * steps are reported as test failures, and most makers then return null.
 */
#include "tests/velmor3/characters/PlayerTestScene.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "velmor3/background/elevator/CElevatorHouse.h"

namespace vq::test {

PlayerTestScene::PlayerTestScene(bool ownActions) : m_ownActions(ownActions) {
  LinkGameCharacters();
  // With ownActions false the global action manager is left as it was, and the destructor leaves
  // it alone too.
  if (m_ownActions) {
    m_previousActions = g_pActionManager;
    g_pActionManager = &manager;
  }
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  level = std::make_unique<CollisionBoxLevel>(
      root, [this](std::int32_t c, const char* name) { return MakeGeomOf(c, name); });
  // The centre lies 50 below zero with a half height of 50, so the floor's top is at y = 0 and it
  // reaches 5000 units each way in x and z.
  level->AddBox(identity, ZVec3{0.0f, -50.0f, 0.0f}, ZVec3{5000.0f, 50.0f, 5000.0f}, 3);
  EXPECT_TRUE(level->Build());
}

PlayerTestScene::~PlayerTestScene() {
  if (m_ownActions) g_pActionManager = m_previousActions;
}

ZVelmor3* PlayerTestScene::MakePlayerOf(const PlayerSetup& setup) {
  hero = MakeGroup(setup.group, root);
  // The feet position goes to the group, not to the body, which is added as its child below.
  hero->m_pBaseGeom->SetPosition(setup.feet);
  ZGEOM* geom = MakeGeomOf(setup.classConstant, "Body");
  EXPECT_TRUE(geom && geom->IsKindOf<ZVelmor3>());
  // EXPECT_TRUE records the failure but does not stop the function, so the same condition is
  // tested again before the cast.
  if (!geom || !geom->IsKindOf<ZVelmor3>()) return nullptr;
  EXPECT_TRUE(hero->AddChild(geom->m_pBaseGeom, 0));
  geom->m_pBaseGeom->SetRenderPrim(skeletonPrim);
  auto* player = static_cast<ZVelmor3*>(geom);
  if (setup.animationSet) {
    player->SetAnimationSet(setup.animationSet);
    player->m_NameTable.Locate();
  }
  player->CreateMovementModes();
  // The stage count is set before either run of the init stages, and the group goes through its
  // stages ahead of the player.
  scene->SetInitStageCount(5);
  hero->RunInitStages();
  player->RunInitStages();
  return player;
}

void PlayerTestScene::AnswerLevelIntsFromMap() {
  // The map is read at each lookup, so a test may change levelInts after this call. A name not in
  // the map returns false and leaves value untouched.
  scene->SetLevelIntLookup([this](const char* name, std::int32_t& value) {
    const auto it = levelInts.find(name);
    if (it == levelInts.end()) return false;
    value = it->second;
    return true;
  });
}

ZWQ3Camera* PlayerTestScene::MakeGameCamera(const char* name, const ZMat3& rotation, const ZVec3& position) {
  LinkWQ3Camera();
  auto* geom = static_cast<ZCAMERA*>(root->CreateChildGeom(name, geomclass::ZCAMERA.classConstant, 0));
  EXPECT_NE(geom, nullptr);
  if (!geom) return nullptr;
  geom->SetWorldTransform(rotation, position);
  const ZRoutClassEntry* entry = FindRoutClass(GetRoutClassRegistry(), "ZCAMERA_WQ3Camera");
  EXPECT_NE(entry, nullptr);
  ZEventBase* event = entry ? entry->Create() : nullptr;
  EXPECT_NE(event, nullptr);
  if (!event) return nullptr;
  // The event is attached to its geom before it is advanced to the running stage.
  EXPECT_TRUE(geom->AttachEvent(event));
  return static_cast<ZWQ3Camera*>(AdvanceEventToStage(event, kEventRunning, true));
}

ZGROUP* PlayerTestScene::MakeElevatorCar(const char* name, const ZVec3& at, const ZVec3& half) {
  LinkElevatorHouse();
  ZGROUP* car = MakeGroup(name, root);
  EXPECT_NE(car, nullptr);
  if (!car) return nullptr;
  ZGEOM* cabin = MakeChild((std::string(name) + "Cabin").c_str(), car);
  // Raising the centre by half the height puts the cabin's bottom at the car's origin: with half.y
  // = 100 it spans 0 to 200.
  cabin->GetBaseGeom()->SetCenter(ZVec3{0.0f, half.y, 0.0f});
  cabin->GetBaseGeom()->SetSize(half);
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  car->GetBaseGeom()->SetWorldTransform(identity, at);
  car->GetBaseGeom()->SetSize(half);
  ZEventBase* house = AdvanceEventToStage(car->AddEvent("ZGEOM_ElevatorHouse"), kEventRunning, true);
  EXPECT_NE(house, nullptr);
  return house ? car : nullptr;
}

void PlayerTestScene::Frame(ZVelmor3* player, float seconds) {
  // The clock runs at 1024 ticks a second and the 0.5 rounds to the nearest tick, so 1/25 s
  // (40.96) counts as 41. It advances before the update so that the player sees the new time.
  scene->now += EngineTicks(seconds * 1024.0f + 0.5f);
  player->OnFrameUpdate();
}

ZWQ3Actor* PlayerTestScene::MakeActorInGroup(const char* name, const ZVec3& at) {
  ZGEOM* geom = MakeGeomOf(ZWQ3Actor::kClassConstant, name);
  ZGROUP* group = MakeGroup((std::string(name) + "Group").c_str(), root);
  const bool made = geom && geom->IsKindOf<ZWQ3Actor>() && group && group->AddChild(geom->GetBaseGeom(), 0);
  EXPECT_TRUE(made) << name;
  if (!made) return nullptr;
  group->GetBaseGeom()->SetPosition(at);
  return static_cast<ZWQ3Actor*>(geom);
}

void PlayerTestScene::AddBox(const ZVec3& centre, const ZVec3& half) {
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  level->AddBox(identity, centre, half, 1);
  // The level was already built with the floor, so it is built again to take in the new box.
  EXPECT_TRUE(level->Build());
}

}  // namespace vq::test
