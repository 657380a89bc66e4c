// The short climbs' tests' scene: a floor, the player (his movement input left to the test) with
// a set of every climbing animation (each walks its root forward; events of keys 1, 5 and 6
// where the climbs read them), a game camera with its follow and positional views, and movement
// guides made from a box.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/geomsextend/animation/database/ZAnimResourceWriter.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/background/guides/ZWQ3VelmorMovementGuide.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq::test {

constexpr std::int32_t kClimbVelmorConstant = 0x7E20A0B5;  // base ZVelmor3

// The player whose controls leave his movement input to the test.
class ClimbVelmor3 final : public ZVelmor3 {
  VQ_GEOM_CLASS(ClimbVelmor3)
 public:
  void UpdateControls() override {}
};

class ClimbTest : public PlayerTestScene {
 protected:
  static constexpr float kFrame = 1.0f / 25.0f;

  ClimbTest();
  ~ClimbTest() override;

  // The animations of the set: name -> description. Tests change or drop entries before
  // MakePlayer.
  std::map<std::string, ZAnimResourceDesc::Animation> animations;

  // The player with his feet at `feet` facing -z, his animations resolved, a game camera on the
  // follow view; a few frames run.
  ZVelmor3* MakePlayer(const ZVec3& feet = ZVec3{0.0f, 0.0f, 0.0f});
  // A guide of `kind` whose box is `half` about its centre `centre` (world, unrotated, or turned
  // by `yaw` radians about the vertical).
  ZWQ3VelmorMovementGuide* MakeBoxGuide(const char* name, EWQ3GuideType kind, const ZVec3& centre,
                                        const ZVec3& half, float yaw = 0.0f);
  // He pushes and moves along the flat `direction` (the desired direction and a velocity of 150
  // a second); a zero direction stands him still.
  void Push(const ZVec3& direction);
  // Runs frames until his movement state is not `id` any more (at most `limit`); the count.
  int RunWhile(std::int32_t id, int limit = 200);
  ZVec3 Feet() const;
  std::string Shown() const;

  ZVelmor3* player = nullptr;
  ZWQ3Camera* camera = nullptr;
};

}  // namespace vq::test
