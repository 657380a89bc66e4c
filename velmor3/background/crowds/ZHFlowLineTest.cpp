#include "velmor3/background/crowds/ZHFlow.h"

#include "engine/zstdlib/math/ZLineTest.h"

namespace vq {

bool ZHFlow::LineQuery(ZLineTest&) { return false; }
bool ZHFlow::LineTest(ZLineTest& test) { return LineQuery(test); }

}  // namespace vq
