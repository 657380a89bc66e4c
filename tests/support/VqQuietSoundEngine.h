// A sound engine whose back-end answers at once and hears nothing: no synthesiser thread, the
// clocks stand at 0, every batch counts as taken, and play and listener records are written
// as the engine fills them. For the sound benchmarks and fuzz targets, which drive the engine's
// own work without a device.
#pragma once

#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/audio/synth/ZSynthCommands.h"

namespace vq::test {

class QuietSoundEngine final : public ZDllSound {
 public:
  bool StartSynth() override { return true; }
  void StopSynth() override {}
  bool IsSynthIdle() override { return true; }
  bool FillPlayCommand(ZSoundInstance&, ZPlayCommand& command) override {
    command.opcode = SYNTHCMD_PLAY;
    return Commands().Play(command);
  }
  bool WriteListenerCommand() override { return Commands().Listener(ZListenerCommand{}); }
  EngineTicks Now() const override { return 0; }
  float FrameSeconds() const override { return 0.0f; }
  float GameSeconds() const override { return 0.0f; }
};

}  // namespace vq::test
