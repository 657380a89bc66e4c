/*
 * Answers for one named mix group by building a fresh block view and option list on each call,
 * then leaving the search and the volume change to ZSoundGroup. Between calls it keeps only the
 * choice of definitions.
 */
#include "engine/audio/soundengine/ZAudioCategoryTable.h"

#include "engine/audio/soundengine/IAudioUserOptions.h"
#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/audio/soundengine/ZSoundBlockView.h"
#include "engine/audio/soundengine/ZSoundDefinitions.h"
#include "engine/audio/soundengine/ZSoundGroup.h"

namespace vq {

const ZSoundDefinitions* ZAudioCategoryTable::Definitions() const {
  // A fixed table answers the definitions it was given, null included, and does not fall back to
  // the engine.
  if (m_bFixed) return m_pDefinitions;
  const ZDllSound* engine = GetSoundEngine();
  return engine ? &engine->Definitions() : nullptr;
}

bool ZAudioCategoryTable::HasCategory(const char* name) const {
  const ZSoundDefinitions* definitions = Definitions();
  // Unloaded definitions are refused before any view is built.
  if (!name || !definitions || !definitions->IsLoaded()) return false;
  const IAudioUserOptions options(definitions);
  const ZSoundBlockView block(definitions->Block(), definitions->Size());
  return ZSoundGroup::FindByName(block, options, name) != nullptr;
}

bool ZAudioCategoryTable::SetVolume(const char* name, float percent) const {
  const ZSoundDefinitions* definitions = Definitions();
  if (!name || !definitions || !definitions->IsLoaded()) return false;
  const IAudioUserOptions options(definitions);
  const ZSoundBlockView block(definitions->Block(), definitions->Size());
  return ZSoundGroup::SetUserVolume(block, options, name, percent);
}

}  // namespace vq
