// ZSynthDeviceInfo: the descriptor of one synthesiser back-end, filled by its probe and kept by
// the sound engine for the whole run (one record per back-end kind, owned by its code).
#pragma once

#include <cstdint>

namespace vq {

struct ZSynthDeviceInfo {
  std::int32_t index = 0;          // place in the engine's back-end list
  char name[64] = {};              // key of the "SoundRender" setting
  char displayName[128] = {};      // text for the user
  std::int32_t maxBuffers = 0;     // sound buffers that can play at once
  std::uint8_t eaxSupported = 0;   // the back-end can drive EAX environments
  std::uint8_t hardwareOrFlush = 0;  // DirectSound: hardware buffers exist
  std::uint8_t eaxAllowed = 1;     // DirectSound: EAX may be probed and used
};

}  // namespace vq
