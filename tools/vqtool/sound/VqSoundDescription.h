// A whole sound description (SoundDescription.txt) built into the level's sound files: the
// sound graph ("sgp"), the sound-definition block ("snd") and, when the description names a
// sound bank description, the banks ("whd", "wav" and the stream file). `vqtool snd build`
// writes them beside each other; `vqtool scene build` puts them into the scene package.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/vqtool/sound/VqSoundBank.h"
#include "tools/vqtool/sound/VqSoundDefinitions.h"
#include "tools/vqtool/sound/VqSoundGraphWrite.h"

namespace vq::tool {

struct LevelSoundFiles {
  std::vector<std::uint8_t> graph;   // "sgp"; empty when the description has no rooms
  VqSoundGraphContents graphContents;
  SoundDefinitionBlock definitions;  // "snd"; its bytes empty when there are no definitions
  bool hasBanks = false;             // the description names banks
  SoundBankFiles banks;
  std::string banksPath;             // the bank description as named, relative to `path`'s folder
};

// Builds the files of the description `text` read from `path` (errors "PATH:LINE: what"; the
// bank description's own errors carry its path and line). False with `error` on any fault,
// and also when the description has nothing to build.
bool BuildLevelSound(const std::string& text, const std::string& path, LevelSoundFiles& out, std::string& error);

}  // namespace vq::tool
