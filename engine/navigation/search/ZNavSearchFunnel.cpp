#include "engine/navigation/search/ZNavSearch.h"

namespace vq {

int ZNavSearch::PullRoute(const ZVec3&, const ZVec3&, const ZNavPortal*, int, ZNavRouteBuffer&) { return 0; }

}  // namespace vq
