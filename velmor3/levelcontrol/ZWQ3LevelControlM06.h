// ZWQ3LevelControlM06: the mission controller of the street festival. What the crowds need of
// it is one switch: whether the festival's parade floats drive. The mission starts and stops
// the parade through it; until the mission controller exists it is only that switch.
#pragma once

namespace vq {

class ZWQ3LevelControlM06 {
 public:
  // Off at program start and after every stop.
  static bool AreParadeFloatsMoving();
  static void SetParadeFloatsMoving(bool moving);
};

}  // namespace vq
