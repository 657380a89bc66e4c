// The demo scene's script module. Class "demo_watchman" (parameter: the geom it watches, by
// scene path): it waits a second, then sends the watched geom the message that starts the
// geom's clock and reports what the geom answered, then waits for good. It logs each step to
// standard error.
#include <cstdio>

#include "engine/zstdlib/zscriptc/VqScriptModule.h"

#define VQ_SCRIPT_VISIBLE __attribute__((visibility("default")))
#define VQ_SCRIPT_EXPORT extern "C" VQ_SCRIPT_VISIBLE

extern "C" {
VQ_SCRIPT_VISIBLE ScriptModuleServices vq_script_services;
VQ_SCRIPT_VISIBLE ScriptInstance* vq_script_current_instance;
VQ_SCRIPT_VISIBLE ScriptNative vq_script_natives[kScriptNativeCount];
}

namespace {

// The message the watched geom's clock controller starts on (its "m_iStartMessage").
constexpr std::uint32_t kStartClock = 2200;

struct WatchmanData {
  std::uint32_t watched;  // geom reference
};
struct WatchmanLocals {
  std::int32_t step;
};

float WatchmanMain(ScriptInstance* instance) {
  auto* d = static_cast<WatchmanData*>(instance->scriptData);
  auto* l = reinterpret_cast<WatchmanLocals*>(reinterpret_cast<std::uint8_t*>(instance->frame) + sizeof(ScriptFrame));
  switch (l->step++) {
    case 0:
      std::fprintf(stderr, "demo_watchman: on duty, waiting one second\n");
      return 1.0f;
    case 1: {
      std::uint32_t word = 0;
      const std::intptr_t answer =
          vq_script_services.SendGeomMessage(d->watched, kStartClock, &word, instance->owner);
      std::fprintf(stderr, "demo_watchman: told geom %08x to start its clock; it answered %ld\n",
                   unsigned(d->watched), long(answer));
      return -1.0f;  // nothing more to do
    }
    default:
      return -1.0f;
  }
}

void WatchmanReader(ScriptInstance* instance) {
  vq_script_services.ReadParameters(instance->scriptData, sizeof(std::uint32_t));
}

void WatchmanInit(ScriptInstance* instance) {
  instance->flags &= ~kScriptKeepRunning1;
  std::fprintf(stderr, "demo_watchman: watching geom %08x\n",
               unsigned(static_cast<WatchmanData*>(instance->scriptData)->watched));
}

const std::uint16_t kParameters[] = {ScriptParamWord(kScriptParamGeomPath, 1), kScriptParamEnd};
const ScriptFunctionDesc kWatchmanMain = {WatchmanMain, sizeof(ScriptFrame) + sizeof(WatchmanLocals), {}, nullptr};
const ScriptStateDesc kWatchmanState = {&kWatchmanMain, nullptr, nullptr, nullptr, nullptr, 1, 0, 0, nullptr, nullptr};
const ScriptClassRecord kWatchman = {
    "demo_watchman", sizeof(WatchmanData), 0, &kWatchmanState, nullptr, nullptr, nullptr, nullptr,
    nullptr, WatchmanReader, nullptr, WatchmanInit, nullptr, kParameters};

const ScriptFunctionDesc* const kFunctions[] = {&kWatchmanMain};
const ScriptStateDesc* const kStates[] = {&kWatchmanState};
const ScriptModuleInfo kInfo = {VQ_SCRIPT_MODULE_INFO_HEADER, 1, kFunctions, 1, 0, kStates};

}  // namespace

VQ_SCRIPT_EXPORT const void* const vq_script_classes[] = {&kInfo, &kWatchman, nullptr};
