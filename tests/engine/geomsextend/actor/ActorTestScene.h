// The actor tests' scene: the hand-carrying character scene with the actor's animations (a
// move set's cycles and transitions, upper-body animations, the rifle hold pose), a level
// whose collision world holds a floor, a navigation mesh on the floor with the path service over it,
// the game data with the walkers' boid list, and an actor class that records the messages it
// receives.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/boids/ZBoidList.h"
#include "engine/geomsextend/actor/ZActor.h"
#include "engine/navigation/ZPathFinderAccess.h"
#include "engine/navigation/mesh/ZNavMeshWriter.h"
#include "engine/navigation/pf4/ZData.h"
#include "engine/navigation/pf4/ZMeshPathService.h"
#include "tests/engine/collision/CollisionBoxLevel.h"
#include "tests/engine/geomsextend/hands/HandsTestScene.h"
#include "tests/support/VqScopedGameData.h"

namespace vq::test {

constexpr std::int32_t kRecordingActorConstant = 0x7E2007D1;  // base ZActor

class RecordingActor final : public ZActor {
  VQ_GEOM_CLASS(RecordingActor)
 public:
  int OnMessage(std::uint32_t message, std::uint32_t data) override {
    messages.push_back({message, data});
    return ZActor::OnMessage(message, data);
  }
  // The action-program elements the actor was given, and the path value a test sets.
  void LoadActionProgram(const std::uint32_t (*elements)[6], int count) override {
    for (int i = 0; i < count; ++i) program.push_back(std::vector<std::uint32_t>(elements[i], elements[i] + 6));
    ZActor::LoadActionProgram(elements, count);
  }
  std::int32_t GetPathValue() const override { return pathValue; }
  int Count(std::uint32_t message) const {
    int n = 0;
    for (const auto& m : messages) n += m.first == message;
    return n;
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> messages;
  std::vector<std::vector<std::uint32_t>> program;
  std::int32_t pathValue = 0;
};

class ActorTest : public HandsTest {
 protected:
  // Animations by name in "Sets\Hero" (slot ids from 1 in this order): "Stand" (20 frames),
  // "Walk" (25 frames, 100 units: 100 a second; feet 2000 at 3, 2001 at 6 and 18), "Run" (25
  // frames, 250 units), "StartWalk" (30 frames, 60 units), "StopWalk" (11 frames, 35 units,
  // foot 2001 at 0), "UBWave" (upper body, 10 frames), "Full" (not upper body, 10 frames),
  // "/Weapon/UB_HoldRifle" (upper body), "TurnRight" (21 frames, a quarter turn right, 40 units).
  ActorTest();
  ~ActorTest() override;

  // A recording actor "Body" in a group "Hero" standing at `position` in `parent` (the root
  // when null), its init stages run.
  RecordingActor* MakeActor(const ZVec3& position = {0.0f, 0.0f, 0.0f}, ZGROUP* parent = nullptr);
  // Advances the scene clock by `seconds`, steps the walkers and runs the actor's frame update.
  void Tick(ZActor* actor, float seconds);
  const Animation::Header* AnimByName(const char* name) const;
  // A move set of Stand, Walk, Run with a start (0 -> 1) and a stop (1 -> 0); its number.
  int WalkingMoveSet();
  // Puts the scene's characters on a path finder over `source` (built and bound; the test fails
  // when it does not build) in place of the one they had, with a fresh boid list. Actors made
  // before keep their walkers on the old one and have no navigation.
  void UseNavigation(const ZNavMeshSource& source);
  // Gives the actor a route through `points` (at least one) on the floor at height 0, stored in
  // the path finder's pool as FindPath stores its routes; its program is not rebuilt.
  void GiveRoute(ZActor* actor, const std::vector<ZVec3>& points);
  // The floor's navigation: one square polygon from -2000 to 2000 in x and z at height 0.
  static ZNavMeshSource FloorNavigation();

  // The level's collision world, under the root; the floor's top at y = 0 (surface 3).
  std::unique_ptr<CollisionBoxLevel> level;
  ScopedGameData gameData;  // g_pGameData while the test runs: it owns the boid list
  std::unique_ptr<PF4RunTime::ZData> pathFinder;
  std::unique_ptr<ZMeshPathService> navigation;
  std::unique_ptr<ZPathFinderAccess> access;
};

}  // namespace vq::test
