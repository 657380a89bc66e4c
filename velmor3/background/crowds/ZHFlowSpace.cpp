#include "velmor3/background/crowds/ZHFlow.h"

namespace vq {

void ZHFlow::AllocateSpatialHash() {}
void ZHFlow::RebuildSpatialHash() {}
int ZHFlow::CollectNearby(float, float, float, int, const ZHFlowInstance*, ZHFlowInstance**, int) const { return 0; }
void ZHFlow::MakeWay(float, float, float, float, float, const ZHFlowInstance*) {}
void ZHFlow::MakeWayForActors() {}
void ZHFlow::SeparatePersons() {}
void ZHFlow::Panic(const ZVec3&, float) {}
void ZHFlow::Explode(const ZVec3&, float) {}

}  // namespace vq
