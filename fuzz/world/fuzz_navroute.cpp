// A route and a walker as a character saves them (the route's saved form, then the steering
// walker's), read from a packed stream against a fixed mesh. Whatever loads is then measured
// along and cut, the way characters use routes, and given back.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/boids/ZHumanBoid.h"
#include "engine/navigation/mesh/ZNavMeshWriter.h"
#include "engine/navigation/pf4/ZData.h"
#include "engine/navigation/pf4/ZNavPath.h"
#include "engine/serializerlib/ZPackedInput.h"
#include "fuzz/support/VqFuzz.h"
#include "fuzz/support/VqFuzzNavRoute.h"

using namespace vq;

namespace {
volatile float g_NavRouteSink = 0.0f;
std::unique_ptr<PF4RunTime::ZData> g_pNav;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  SetMathRandomSource(&fuzz::NavRouteRandom());
  std::vector<std::uint8_t> payload;
  std::string error;
  if (ZNavMeshWriter::Build(fuzz::NavRouteMesh(), payload, &error))
    g_pNav = PF4RunTime::ZData::Create(std::move(payload), "fuzz mesh");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!g_pNav) return 0;
  fuzz::BytesSource source(data, size);
  ZPackedInput in(&source, nullptr);
  ZNavPath route;
  route.SetInterface(g_pNav.get());
  ZNavAgent agent;
  ZHumanBoid walker(1, g_pNav.get(), &agent, nullptr);
  bool ok = !in.HasError() && route.Serialize(in);
  ok = walker.Serialize(in, false) && ok;
  if (in.Finish() && ok) fuzz::NoteLoaded();
  float sum = route.GetCost();
  for (int i = 0; i < route.GetSize(); ++i) {
    ZVec3 p{0.0f, 0.0f, 0.0f}, d{0.0f, 0.0f, 0.0f};
    route.GetWaypointPosition(i, p);
    route.GetWaypointDirection(i, d);
    sum += p.x + p.y + d.z + route.GetLengthTo(i) + float(route.GetWaypointFlags(i));
  }
  ZVec3 at{0.0f, 0.0f, 0.0f};
  route.GetPositionAt(route.GetCost() * 0.5f, at);
  route.Truncate(route.GetCost() * 0.5f);
  route.GetLastPosition(at);
  sum += at.x + walker.GetRemainingDistance();
  g_pNav->FreePath(route);
  g_pNav->RemoveAgent(agent);
  g_NavRouteSink = sum;
  return 0;
}
