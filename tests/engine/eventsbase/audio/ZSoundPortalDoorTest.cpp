// The door's sound portal: the opening it hands the sound engine follows the angle the door has
// turned from where it stood closed, over the angle of a door wide open, 0 to 1, whichever way
// it turns; a wide-open angle that is no angle reads as a quarter turn. (The demo's listen test
// hears the portal open through the engine.)
#include "engine/eventsbase/audio/ZSoundPortalDoor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vq {
namespace {

TEST(ZSoundPortalDoor, OpeningFollowsTheDoorsTurn) {
  const float s45 = std::sqrt(0.5f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    ZVec3 forward;
    float openAngle;
    float opening;
  } cases[] = {
      {{0, 0, 1}, 90, 0},        {{s45, 0, s45}, 90, 0.5f},  {{-s45, 0, s45}, 90, 0.5f},
      {{1, 0, 0}, 90, 1},        {{0, 0, -1}, 90, 1},        {{0, 0, 5}, 90, 0},
      {{s45, 0, s45}, 45, 1},    {{s45, 0, s45}, 180, 0.25f}, {{s45, 0, s45}, 0, 0.5f},
      {{s45, 0, s45}, -30, 0.5f}, {{s45, 0, s45}, nan, 0.5f}, {{0, 0, 0}, 90, 0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(ZSoundPortalDoor::OpeningFor(ZVec3{0, 0, 1}, c.forward, c.openAngle), c.opening, 1e-3f)
        << c.forward.x << "," << c.forward.y << "," << c.forward.z << " wide open at " << c.openAngle;
  }
}

}  // namespace
}  // namespace vq
