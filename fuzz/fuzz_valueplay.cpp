// The value-recording play file: any file played back through the calls a run makes (clock
// readings, counters, random numbers of every size), until playback ends.
#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/system/ZValueRecorder.h"
#include "fuzz/VqFuzz.h"

using namespace vq;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::WriteScratchFile("play.rec", data, size);
  struct Call {
    int id, size;
    const char* file;
    int line;
  };
  static const Call kCalls[] = {
      {kRecRealTimeOffset, 8, "src/Engine/ZFrameTimer.cpp", 10},
      {kRecRealTicks, 4, "src/Engine/ZFrameTimer.cpp", 20},
      {kRecHasPerfCounter, 1, "ZFrameTimer.cpp", 30},
      {kRecCounter, 8, "a/very/long/path/to/ZFrameTimer.cpp", 40},
      {kRecGameTicks, 4, "ZFrameTimer.cpp", 50},
      {kRecRandomNumber, 4, "ZRandom.cpp", 7},
      {kRecCycleCount, 8, "ZCycle.cpp", 3},
      {3, 100, "odd.cpp", 1},
  };
  ZValueRecorder play;
  play.StartPlayback(path.c_str());
  std::uint8_t value[128] = {};
  for (int frame = 0; frame < 200 && play.IsPlaying() && !play.IsPlaybackEnded(); ++frame) {
    for (const Call& c : kCalls) play.RecordOrPlayValue(value, c.size, c.id, c.file, c.line);
  }
  play.StopPlayback();
  return 0;
}
