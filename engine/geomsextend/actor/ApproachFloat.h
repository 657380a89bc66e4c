// Moving a value towards a target by a step without overshooting, as the character code does
// for speeds, offsets and blend weights.
//
// The answer tells whether the target was already reached or the step passed it: a value equal
// to the target gives true; a step that passes the target sets the value to the target and
// gives true; a step that stops short of it, or lands exactly on it, gives false, so an exact
// landing answers true only on the next call. The step is taken as its size.
#pragma once

#include <cmath>

namespace vq {

inline bool ApproachFloatOut(float& out, float value, float target, float step) {
  step = std::fabs(step);
  if (value == target) {
    out = value;
    return true;
  }
  if (value < target) {
    const float next = value + step;
    out = next > target ? target : next;
    return next > target;
  }
  const float next = value - step;
  out = next < target ? target : next;
  return next < target;
}

inline bool ApproachFloat(float& value, float target, float step) {
  return ApproachFloatOut(value, value, target, step);
}

inline bool ApproachFloatInt(float& value, int target, float step) {
  return ApproachFloat(value, float(target), step);
}

}  // namespace vq
