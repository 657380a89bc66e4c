// The native table lives in a layer above this one: the tests give the modules a table of
// empty slots.
#include "engine/zstdlib/zscriptc/ZScriptNatives.h"

namespace vq {

namespace {
void EmptyNative() {}
}  // namespace

const ScriptNative g_ScriptNativeTable[kScriptNativeCount] = {EmptyNative};

}  // namespace vq
