/*
 * Turns ini text and user settings into two plain structs with the defaults filled in. An ini key
 * has three states: absent, present without a value, and present with text. IniNumber maps each of
 * them separately, while the switches read through IniPresent ignore the text, so a value of 0
 * still turns them on. The user's settings take another path, through the configuration object,
 * which may be missing.
 */
#include "engine/audio/soundengine/_wintel/ZSoundWintelSettings.h"

#include <cstdlib>

#include "engine/system/config/CConfiguration.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

namespace {

// A key's number: absent → `absent`; present without a value → `empty`; else its leading
// integer (0 for text that is not a number).
std::int32_t IniNumber(ZConfigurationHost& variables, const char* key, std::int32_t absent, std::int32_t empty) {
  const char* text = nullptr;
  if (!variables.GetVariable(key, &text)) return absent;
  if (text == nullptr || text[0] == '\0') return empty;
  return std::atoi(text);
}

bool IniPresent(ZConfigurationHost& variables, const char* key) { return variables.GetVariable(key, nullptr); }

}  // namespace

std::uint8_t DpFlushMaskOf(const char* word) {
  if (word == nullptr) return 15;
  if (CompareNoCase(word, "default") == 0) return 3;
  if (CompareNoCase(word, "engine") == 0) return 2;
  if (CompareNoCase(word, "allbutlistener") == 0) return 7;
  return 15;
}

ZSoundIniSettings ReadSoundIniSettings(ZConfigurationHost& variables) {
  ZSoundIniSettings s;
  s.noEnvMorph = IniPresent(variables, "NoEnvMorph");
  s.enableDirectSound = IniNumber(variables, "EnableDirectSound", 1, 1) != 0;
  s.enableDieselPower = IniNumber(variables, "EnableDieselPower", 0, 0) != 0;
  // A key without a value gives 0, which the clamp below raises to 1. So an absent key gives 4
  // streams, an empty one 1, "3" gives 3 and "9" gives 4.
  const std::int32_t streams = IniNumber(variables, "NumberOfStreams", ZSoundIniSettings::kMaxStreams, 0);
  s.streamCount = streams < 1 ? 1 : streams > ZSoundIniSettings::kMaxStreams ? ZSoundIniSettings::kMaxStreams : streams;
  s.eaxDisable = IniPresent(variables, "EaxDisable");
  const char* flush = nullptr;
  // A key that is present without a value ends at 15 as well, since neither null nor an empty text
  // matches one of the words.
  s.dpFlushMask = DpFlushMaskOf(variables.GetVariable("Dp_Flush", &flush) ? flush : nullptr);
  s.hasNumSoundBuffers = IniPresent(variables, "NumSoundBuffers");
  if (s.hasNumSoundBuffers) s.numSoundBuffers = IniNumber(variables, "NumSoundBuffers", 0, 0);
  s.soundInfo = IniPresent(variables, "SoundInfo");
  return s;
}

ZSynthStartChoice ReadSynthStartChoice(CConfiguration* config) {
  ZSynthStartChoice c;
  if (config == nullptr) return c;
  const char* name = config->GetString("SoundRender");
  c.backend = name ? name : "";
  c.useEax = config->GetInt("UseEAX", 1) != 0;
  c.eax = c.useEax;
  c.buffers = config->GetInt("NumSoundBuffers", 0);
  // Soft buffers clear eax but leave useEax as configured: UseEAX 1 with ForceSoftBuffers 1 gives
  // useEax true and eax false.
  if (config->GetInt("ForceSoftBuffers", 0) != 0) {
    c.allowHardware = false;
    c.eax = false;
  }
  return c;
}

}  // namespace vq
