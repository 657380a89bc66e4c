// Walking an editor spline in equal steps from its start, as the sound events that measure a
// spline (in 100-unit steps) and sample it (a point every width) do. A step counts when it
// moves the cursor at all, so the last one may stop short at the spline's end; a spline
// without segments gives no step.
#pragma once

#include <cstdint>

#include "engine/geomsbase/splines/ZEditorSpline.h"

namespace vq {

// The cursor starts at the spline's start and moves `lead` (no lead when 0), then `step` at a
// time while a step moves it, at most `maxSteps` times; `atStep(cursor)` runs after each step.
// Answers the steps taken, or -1 when the lead moved nothing.
template <class AtStep>
std::int32_t WalkSplineSteps(const ZEditorSpline& spline, ZSplineCursor& cursor, float lead, float step,
                             std::int32_t maxSteps, AtStep&& atStep) {
  spline.InitCursorAtStart(cursor);
  if (lead != 0.0f && !(spline.Advance(cursor, lead) > 0.0f)) return -1;
  std::int32_t n = 0;
  while (n < maxSteps && spline.Advance(cursor, step) > 0.0f) {
    ++n;
    atStep(static_cast<const ZSplineCursor&>(cursor));
  }
  return n;
}

}  // namespace vq
