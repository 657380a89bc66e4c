#include "audiolib/audiocontrollertypes/game/audiocontrollertype_game_musiccontrolled.h"

#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"

namespace vq {

ZAudioControllerType<32>::ZAudioControllerType() {
  AddEvent(kHookPlay);
  AddEvent(kHookUpdate);
}

std::unique_ptr<IAudioControllerType::ZUpdater> ZAudioControllerType<32>::CreateUpdater() {
  return std::make_unique<ZUpdater>(*this);
}

namespace musiccontrolled {
constexpr float kFadeSeconds = 2.2f;
constexpr float kLeadOut = 25.0f;  // seconds
}  // namespace musiccontrolled

// With a level controller in mode 0, 1 or 2 whose byte is 0.
bool ZAudioControllerType<32>::ZUpdater::IsSilenced() const {
  const IGameLevelControl* control = g_pGameData ? g_pGameData->GetLevelControl() : nullptr;
  if (!control) return false;
  switch (control->GetMusicMode()) {
    case 0:
      return U8(4) == 0;
    case 1:
      return U8(6) == 0;
    case 2:
      return U8(5) == 0;
    default:
      return false;
  }
}

void ZAudioControllerType<32>::ZUpdater::OnPlay() {
  ZSoundInstance& sound = Sound();
  sound.m_uFlags &= ~std::uint32_t(ZSoundInstance::kFreeOnStop);
  if (IsSilenced()) {
    sound.ChangePlaying(0);
    return;
  }
  ZDllSound* engine = GetSoundEngine();
  const float length = engine ? engine->GetSampleLength(sound.GetSample()) : 0.0f;
  sound.SetPlayPosition(audioctl::Random() * (length - musiccontrolled::kLeadOut) + length);
  // A sample shorter than half the lead-out would start before its beginning: the offset is
  // taken round into the sample.
  if (sound.m_fStartOffset < 0.0f) sound.m_fStartOffset += length;
}

void ZAudioControllerType<32>::ZUpdater::Update() {
  if (IsSilenced()) Sound().FadeOut(musiccontrolled::kFadeSeconds, 0.0f, 0.0f);
}

}  // namespace vq
