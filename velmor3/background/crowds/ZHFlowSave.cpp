#include "velmor3/background/crowds/ZHFlow.h"

namespace vq {

void ZHFlow::Exchange(ISerializerStream* stream, bool writing) { ZSTDOBJ::Exchange(stream, writing); }

}  // namespace vq
