// The engine's native table: one function per slot, copied entry for entry into every script
// module that loads. Slot positions are part of the module interface and never move.
#pragma once

#include "engine/zstdlib/zscriptc/VqScriptModule.h"

namespace vq {

extern const ScriptNative g_ScriptNativeTable[kScriptNativeCount];

}  // namespace vq
