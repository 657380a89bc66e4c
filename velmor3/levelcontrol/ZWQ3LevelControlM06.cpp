/*
 * One function-local static flag backs both static calls, so the switch is program-wide and
 * belongs to no controller instance.
 */
#include "velmor3/levelcontrol/ZWQ3LevelControlM06.h"

namespace vq {

namespace {

bool& ParadeFloatsMoving() {
  static bool moving = false;
  return moving;
}

}  // namespace

bool ZWQ3LevelControlM06::AreParadeFloatsMoving() { return ParadeFloatsMoving(); }

void ZWQ3LevelControlM06::SetParadeFloatsMoving(bool moving) { ParadeFloatsMoving() = moving; }

}  // namespace vq
