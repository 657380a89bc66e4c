// The settings the platform sound engine reads: the ini keys once when the engine starts
// (through the system interface's variable store), the user's settings at every synthesiser
// start (through the configuration object, which falls back to the ini variables).
//
// Ini keys:
//   EnableDirectSound  probe the DirectSound back-end: on when absent, present without a value
//                      or a non-zero number
//   EnableDieselPower  probe the DieselPower back-end: on only for a non-zero number
//   NumberOfStreams    streams handed to the synthesiser, clamped to 1..4 (default 4)
//   EaxDisable         present: DirectSound may not use EAX
//   NoEnvMorph         present: no blending of two rooms' reverb near a portal
//   Dp_Flush           DieselPower flush mask by word (see DpFlushMaskOf), default all (15)
//   NumSoundBuffers    present: its number becomes the user setting of that name
//   SoundInfo          present: every synthesiser start lists the back-ends in the log
// User settings: SoundRender (back-end name; empty: the first registered), NumSoundBuffers
// (0: the back-end's most), UseEAX (default 1), ForceSoftBuffers (non-zero: neither hardware
// buffers nor EAX).
#pragma once

#include <cstdint>
#include <string>

namespace vq {

class CConfiguration;
class ZConfigurationHost;

struct ZSoundIniSettings {
  static constexpr int kMaxStreams = 4;

  bool enableDirectSound = true;
  bool enableDieselPower = false;
  int streamCount = kMaxStreams;  // 1..4
  bool eaxDisable = false;
  bool noEnvMorph = false;
  std::uint8_t dpFlushMask = 15;
  bool hasNumSoundBuffers = false;
  std::int32_t numSoundBuffers = 0;
  bool soundInfo = false;
};

// What the user's settings ask of the next synthesiser start.
struct ZSynthStartChoice {
  std::string backend;  // "SoundRender"; empty: the first registered back-end
  bool useEax = false;  // "UseEAX" as set (default 1), the copy a scene end compares with
  bool eax = false;     // "UseEAX", off when soft buffers are forced
  std::int32_t buffers = 0;  // "NumSoundBuffers"; 0: the back-end's most
  bool allowHardware = true;
};

ZSoundIniSettings ReadSoundIniSettings(ZConfigurationHost& variables);

// The DieselPower flush mask a "Dp_Flush" word gives, case ignored: "default" 3, "engine" 2,
// "allbutlistener" 7, "all" 15; null or any other word 15.
std::uint8_t DpFlushMaskOf(const char* word);

// Without a configuration: no name, no EAX, the back-end's most buffers, hardware allowed.
ZSynthStartChoice ReadSynthStartChoice(CConfiguration* config);

}  // namespace vq
