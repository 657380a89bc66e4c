/*
 * Picks the adjustable mix groups out of the definitions once, at construction; a block loaded
 * later is not followed.
 */
#include "engine/audio/soundengine/IAudioUserOptions.h"

#include "engine/audio/soundengine/ZSoundDefinitions.h"

namespace vq {

IAudioUserOptions::IAudioUserOptions(const ZSoundDefinitions* definitions) {
  if (!definitions) return;
  const std::uint32_t count = definitions->GetRecordCount(kSndKindGroup);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t* group = definitions->GetRecordByIndex(kSndKindGroup, i);
    // Null records are skipped, so Count() may be lower.
    if (group && group[snd::kGroupUserOption] != 0) m_groups.push_back(group);
  }
}

IAudioUserOptions::~IAudioUserOptions() = default;

}  // namespace vq
