// The value-recording play file: any file played back through the calls a run makes (clock
// readings, counters, random numbers of every size, the input devices' states), until
// playback ends.
#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/system/frame/ZValueRecorder.h"
#include "fuzz/support/VqFuzz.h"
#include "fuzz/support/VqFuzzValuePlay.h"

using namespace vq;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::WriteScratchFile("play.rec", data, size);
  ZValueRecorder play;
  play.StartPlayback(path.c_str());
  const auto input = fuzz::MakeValuePlayInput(play);
  std::uint8_t value[128] = {};
  bool played = false;
  for (int frame = 0; frame < 200 && play.IsPlaying() && !play.IsPlaybackEnded(); ++frame) {
    for (const fuzz::ValuePlayCall& c : fuzz::kValuePlayCalls)
      played = play.RecordOrPlayValue(value, c.size, c.id, c.file, c.line) > 0 || played;
    input->Poll();
  }
  if (played) fuzz::NoteLoaded();
  play.StopPlayback();
  return 0;
}
