// The walking state's tests' scene: a floor, a player ZVelmor3 on it whose animation set holds
// every animation of the walking state (each a cycle of its own speed: entry i moves 24 + i
// units over 25 frames, the idle poses none) and whose movement input the test sets directly.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/velmor3/characters/PlayerTestScene.h"
#include "tests/velmor3/characters/SavedBytes.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementPrimaryMove.h"

namespace vq::test {

constexpr std::int32_t kTestVelmorConstant = 0x7E20A003;  // base ZVelmor3

// The game's player in the game's walking state (id 3) whose movement input the test sets:
// his controls leave it as it is.
class TestVelmor3 final : public ZVelmor3 {
  VQ_GEOM_CLASS(TestVelmor3)
 public:
  void UpdateControls() override {}
  ZMovementBase* CreateMoveMovement() override { return new ZWQ3MovementPrimaryMove(this); }
  // The floor's sound material under his shoes when the test gives one (>= 0); the scene's
  // material table otherwise.
  std::int32_t GetFootstepMaterial(std::int32_t column) const override {
    return footstepMaterial >= 0 ? footstepMaterial : ZVelmor3::GetFootstepMaterial(column);
  }
  static void SetSoundMaterialColumn(std::int32_t column) { s_lSoundMaterialColumn = column; }
  std::int32_t footstepMaterial = -1;
};

class PrimaryMoveTest : public PlayerTestScene {
 protected:
  // The animations of the set less those `missing` names.
  explicit PrimaryMoveTest(const std::set<std::string>& missing = {});
  ~PrimaryMoveTest() override = default;

  // The player "Body" in the group "Hero" with its feet at `feet`, its animations resolved and
  // its movement input left to the test.
  ZVelmor3* MakePlayer(const ZVec3& feet = ZVec3{0.0f, 0.0f, 0.0f});
  ZWQ3MovementPrimaryMove* Walking(ZVelmor3* player) const;
  // Gives the player a game camera in first person.
  void PutInFirstPerson(ZVelmor3* player);
  // The movement input of a frame: state flags, desired direction (world) and magnitude.
  void SetInput(ZVelmor3* player, std::uint32_t flags, const ZVec3& direction, float magnitude) const;
  // The animation the player shows, by name ("" for none).
  std::string Shown(ZVelmor3* player) const;
  // The speed (units a tick) of the set's animation of that name.
  float SpeedOf(const std::string& name) const;
  // A solid box of the level, built at once.
  void AddWall(const ZVec3& centre, const ZVec3& half);

  std::vector<std::string> names;  // the set's animations, by index
};

}  // namespace vq::test
