/*
 * Chooses which variation of a sound list plays, once per start, from the intensity level at that
 * moment; later changes of intensity have no effect until the next OnPlay.
 */
#include "audiolib/audiocontrollertypes/game/audiocontrollertype_game_intensity.h"

#include "engine/audio/soundengine/ZSoundBlockView.h"
#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/audio/soundengine/ZSoundList.h"
#include "engine/enginedata/gamedata/ZGameStats.h"

namespace vq {

ZAudioControllerType<15>::ZAudioControllerType() { AddEvent(kHookPlay); }

std::unique_ptr<IAudioControllerType::ZUpdater> ZAudioControllerType<15>::CreateUpdater() {
  return std::make_unique<ZUpdater>(*this);
}

void ZAudioControllerType<15>::ZUpdater::OnPlay() {
  const int level = IntensityLevel(audioctl::GameIntensity());
  const ZSoundBlockView block = audioctl::Block();
  const ZSoundHandleArray variations(block, GetDefinition(), snd::kListVariations);
  const int index = U8(4 + std::uint32_t(level));
  // An index past the list's end plays 0: index 5 in a list of 4.
  Sound().ChangePlaying(index < variations.GetCount() ? variations.Get(index) : 0);
}

}  // namespace vq
