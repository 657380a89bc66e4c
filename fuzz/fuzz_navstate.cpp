// The navigation blocks of a character's save read from a packed stream: a route, then the
// walker's two blocks. Whatever loads is then walked for a few frames, with the queries a
// character makes of it.
#include <cstddef>
#include <cstdint>

#include "engine/navigation/ZStraightWalker.h"
#include "engine/navigation/ZRoute.h"
#include "engine/serializerlib/ZPackedInput.h"
#include "fuzz/VqFuzz.h"

using namespace vq;

namespace {
volatile float g_NavStateSink = 0.0f;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::BytesSource source(data, size);
  ZPackedInput in(&source, nullptr);
  ZRoute route;
  ZStraightWalker walker(1, nullptr, nullptr);
  if (!in.HasError()) {
    route.Load(in);
    walker.SerializeState(in);
    walker.SerializeTargets(in);
  }
  if (in.Finish()) fuzz::NoteLoaded();
  float sum = route.GetLength();
  for (int i = 0; i < route.GetWaypointCount(); ++i) {
    ZVec3 after{0.0f, 0.0f, 0.0f};
    route.GetPositionAfter(i, after);
    sum += route.GetLengthTo(i) + float(route.GetWaypointFlags(i)) + after.x;
  }
  for (int frame = 0; frame < 4; ++frame) {
    walker.Move(10.0f, 1.0f / 30.0f);
    ZStraightWalker::Movement m;
    walker.GetMovement(m);
    const ZVec2 heading = walker.GetHeading();
    sum += m.distanceToEnd + heading.x + float(walker.GetPathState()) + walker.GetRemainingDistance();
  }
  g_NavStateSink = sum;
  return 0;
}
