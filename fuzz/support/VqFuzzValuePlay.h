// The calls a frame of the value-play target makes, in order: clock readings, counters and
// random numbers of every size the recorder knows, then a poll of a keyboard, a mouse and a
// game controller whose states pass through the recorder. The seed writer records frames of
// the same calls, so that playback of a seed runs to its end instead of stopping at the first
// call the recording does not hold.
#pragma once

#include <memory>

#include "engine/system/frame/ZValueRecorder.h"
#include "engine/system/input/ZSysInput.h"

namespace vq::fuzz {

struct ValuePlayCall {
  int id, size;
  const char* file;
  int line;
};

inline constexpr ValuePlayCall kValuePlayCalls[] = {
    {kRecRealTimeOffset, 8, "src/Engine/ZFrameTimer.cpp", 10},
    {kRecRealTicks, 4, "src/Engine/ZFrameTimer.cpp", 20},
    {kRecHasPerfCounter, 1, "ZFrameTimer.cpp", 30},
    {kRecCounter, 8, "a/very/long/path/to/ZFrameTimer.cpp", 40},
    {kRecGameTicks, 4, "ZFrameTimer.cpp", 50},
    {kRecRandomNumber, 4, "ZRandom.cpp", 7},
    {kRecCycleCount, 8, "ZCycle.cpp", 3},
    {3, 100, "odd.cpp", 1},
};

// The input the frames poll, passing its devices' states through `recorder`.
inline std::unique_ptr<ZSysInput> MakeValuePlayInput(ZValueRecorder& recorder) {
  auto input = std::make_unique<ZSysInput>();
  input->AddDevice(std::make_unique<ZKeyboardDevice>());
  input->AddDevice(std::make_unique<ZMouseDevice>());
  input->AddDevice(std::make_unique<ZGameControlDevice>());
  input->SetRecorder(&recorder);
  return input;
}

}  // namespace vq::fuzz
