// The sound engine the "Sound" entry of a saved game loads into, shared by its fuzz target and
// the seed writer: a fixed random sequence, an empty scene, the audio controller component,
// the sample level's sound definitions, and an engine over a back-end with no synthesiser
// that takes every batch.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/audio/soundengine/ZAudioControllerManager.h"
#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/audio/synth/ZSynthCommands.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "tests/support/VqScopedRandom.h"
#include "tests/support/VqSoundDefinitionSample.h"
#include "tests/support/VqQuietSoundEngine.h"
#include "tools/vqtool/sound/VqSoundDefinitions.h"

namespace vq::fuzz {

using SoundSaveEngine = test::QuietSoundEngine;

struct SoundSaveRig {
  test::ScopedFixedRandom random;  // lists choose their variations with it
  ZGeomBuffer geoms{16 * kBaseGeomStride, 0x4000, 0x1000, 0x4000};
  ZAudioControllerManager controllerTypes;
  tool::SoundDefinitionBlock block;
  SoundSaveEngine engine;

  SoundSaveRig() {
    std::string error;
    if (!tool::BuildSoundDefinitions(test::SoundDefinitionSample(), "fuzz", block, error)) std::abort();
    engine.Init();
    Reset();
  }
  // The scene as a saved game finds it: started, its definitions loaded, no sounds.
  void Reset() {
    engine.StartScene("fuzz");
    if (!engine.SetSoundDefinitions(block.bytes)) std::abort();
  }
};

}  // namespace vq::fuzz
