// The script module of the listen test's scene. Class "listen_tones" (parameters: the geoms
// the two tones play at, by scene path) plays the level's sound "ListenLoop" at the first geom
// as the scene starts, waits "ListenDelayMs" milliseconds, then plays the sound "ListenOnce"
// at the second geom, and waits for good. Each step is logged to standard error.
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

using GetLevelValueFn = std::int32_t (*)(const char*);
using GeomPlaySoundFn = std::uint32_t (*)(std::uint32_t, std::int32_t);
constexpr int kGetLevelValue = 651;
constexpr int kGeomPlaySound = 680;

template <class Fn>
Fn Native(int slot) {
  return reinterpret_cast<Fn>(vq_script_natives[slot]);
}

struct TonesData {
  std::uint32_t first, second;  // geom references
};
struct TonesLocals {
  std::int32_t step;
};

float Play(std::uint32_t geom, const char* sound) {
  const std::int32_t id = Native<GetLevelValueFn>(kGetLevelValue)(sound);
  const std::uint32_t instance = Native<GeomPlaySoundFn>(kGeomPlaySound)(geom, id);
  std::fprintf(stderr, "listen_tones: %s (sound %d) at geom %08x: instance %u\n", sound, int(id), unsigned(geom),
               unsigned(instance));
  return 0;
}

float TonesMain(ScriptInstance* instance) {
  auto* d = static_cast<TonesData*>(instance->scriptData);
  auto* l = reinterpret_cast<TonesLocals*>(reinterpret_cast<std::uint8_t*>(instance->frame) + sizeof(ScriptFrame));
  switch (l->step++) {
    case 0:
      Play(d->first, "ListenLoop");
      return float(Native<GetLevelValueFn>(kGetLevelValue)("ListenDelayMs")) / 1000.0f;
    case 1:
      Play(d->second, "ListenOnce");
      return -1.0f;
    default:
      return -1.0f;
  }
}

void TonesReader(ScriptInstance* instance) {
  vq_script_services.ReadParameters(instance->scriptData, sizeof(TonesData));
}

void TonesInit(ScriptInstance* instance) { instance->flags &= ~kScriptKeepRunning1; }

const std::uint16_t kParameters[] = {ScriptParamWord(kScriptParamGeomPath, 2), kScriptParamEnd};
const ScriptFunctionDesc kTonesMain = {TonesMain, sizeof(ScriptFrame) + sizeof(TonesLocals), {}, nullptr};
const ScriptStateDesc kTonesState = {&kTonesMain, nullptr, nullptr, nullptr, nullptr, 1, 0, 0, nullptr, nullptr};
const ScriptClassRecord kTones = {
    "listen_tones", sizeof(TonesData), 0, &kTonesState, nullptr, nullptr, nullptr, nullptr,
    nullptr, TonesReader, nullptr, TonesInit, nullptr, kParameters};

const ScriptFunctionDesc* const kFunctions[] = {&kTonesMain};
const ScriptStateDesc* const kStates[] = {&kTonesState};
const std::uint16_t kClasses[] = {1};
const ScriptModuleInfo kInfo = {VQ_SCRIPT_MODULE_INFO_HEADER, 1, kFunctions, 1, 0, kStates, kClasses, kClasses};

}  // namespace

VQ_SCRIPT_EXPORT const void* const vq_script_classes[] = {&kInfo, &kTones, nullptr};
