// The "Sound" entry of a saved game: loaded into a sound engine whose scene has the sample
// level's definitions. A loaded entry must then run a frame and save again.
//
// Input: the entry as the packed stream holds it.
#include <cstdint>
#include <vector>

#include "engine/serializerlib/ZPackedInput.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "fuzz/support/VqFuzz.h"
#include "fuzz/support/VqFuzzSoundSave.h"

using namespace vq;

namespace {

using Sink = fuzz::BytesSink;

fuzz::SoundSaveRig* g_rig = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  g_rig = new fuzz::SoundSaveRig();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!g_rig) LLVMFuzzerInitialize(nullptr, nullptr);
  fuzz::SoundSaveRig& rig = *g_rig;
  rig.Reset();
  fuzz::BytesSource source(data, size);
  bool loaded = false;
  {
    ZPackedInput in(&source, nullptr);
    rig.engine.Load(&in);
    loaded = in.Finish() && !rig.engine.HasLoadError();
  }
  if (!loaded) return 0;
  fuzz::NoteLoaded();
  rig.engine.Update();
  Sink sink;
  ZPackedOutput out(&sink, nullptr, 1 | 2 | 8, 1, 0);
  rig.engine.Save(&out);
  if (!out.Finish()) __builtin_trap();
  return 0;
}
