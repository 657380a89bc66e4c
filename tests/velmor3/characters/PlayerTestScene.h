// The player tests' scene: a floor whose top is at y = 0, the test's own action manager in
// place of the game's for the test's life (when asked), and the player "Body" made in a group
// of its own with its init stages run.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/system/input/ZActionManager.h"
#include "tests/engine/collision/CollisionBoxLevel.h"
#include "tests/engine/geomsextend/hands/HandsTestScene.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq::test {

// How a test's player is made.
struct PlayerSetup {
  const char* group = "Hero";                           // the group he stands in, placed at `feet`
  ZVec3 feet{0.0f, 0.0f, 0.0f};
  std::int32_t classConstant = ZVelmor3::kClassConstant;  // a ZVelmor3 or a class derived from it
  const char* animationSet = nullptr;                   // the set he uses, nullptr for none
};

class PlayerTestScene : public HandsTest {
 protected:
  // `ownActions`: `manager` stands in for the game's action manager until the test ends.
  explicit PlayerTestScene(bool ownActions = true);
  ~PlayerTestScene() override;

  // The player of `setup`, his movement modes made and his (and his group's) init stages run;
  // nullptr (with a failed expectation) when the class is no ZVelmor3. `hero` is his group.
  ZVelmor3* MakePlayerOf(const PlayerSetup& setup);
  // A camera geom `name` under the root at the transform, with the game camera attached and
  // started on it (its mode stack (1, 0, 0, 0, 0)); nullptr (with a failed expectation) when
  // either cannot be made.
  ZWQ3Camera* MakeGameCamera(const char* name, const ZMat3& rotation, const ZVec3& position);
  // A guard stand-in `name` in a group of its own ("<name>Group") under the root, the group at
  // `at`; nullptr (with a failed expectation) when it cannot be made.
  ZWQ3Actor* MakeActorInGroup(const char* name, const ZVec3& at);
  // An elevator car: a group `name` under the root at `at` whose box (half size `half`) stands
  // on its origin, a wall child "<name>Cabin" filling it, and its running "ElevatorHouse" event,
  // which registers the car with the game data in use; nullptr (with a failed expectation) when
  // it cannot be made.
  ZGROUP* MakeElevatorCar(const char* name, const ZVec3& at, const ZVec3& half);
  // A solid box of the level (unrotated), the level built again with it.
  void AddBox(const ZVec3& centre, const ZVec3& half);
  // The scene's clock on by `seconds`, then the player's frame.
  void Frame(ZVelmor3* player, float seconds = 1.0f / 30.0f);
  // From here on the scene's level integers (FindLevelInt) are read from `levelInts`; a name
  // it does not hold is undefined.
  void AnswerLevelIntsFromMap();

  std::unique_ptr<CollisionBoxLevel> level;
  std::map<std::string, std::int32_t> levelInts;
  ZActionManager manager{false};

 private:
  bool m_ownActions;
  ZActionManager* m_previousActions = nullptr;
};

}  // namespace vq::test
