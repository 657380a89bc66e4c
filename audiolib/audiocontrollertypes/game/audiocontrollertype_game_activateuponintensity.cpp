/*
 * Ties a sound to the game's intensity level. Evaluate makes the test for both hooks: OnPlay
 * switches a failing start to sound 0, while Update fades the sound out and does not start it
 * again on a later match.
 */
#include "audiolib/audiocontrollertypes/game/audiocontrollertype_game_activateuponintensity.h"

#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/enginedata/gamedata/ZGameStats.h"

namespace vq {

ZAudioControllerType<17>::ZAudioControllerType() {
  AddEvent(kHookPlay);
  AddEvent(kHookUpdate);
}

std::unique_ptr<IAudioControllerType::ZUpdater> ZAudioControllerType<17>::CreateUpdater() {
  return std::make_unique<ZUpdater>(*this);
}

namespace activateuponintensity {
constexpr float kFadeSeconds = 2.2f;
constexpr std::uint32_t kResult = 6;
}  // namespace activateuponintensity

bool ZAudioControllerType<17>::ZUpdater::Evaluate() {
  const int level = IntensityLevel(audioctl::GameIntensity());
  // With a level byte of 1, the exact test passes level 1 alone; the other passes levels 0 and 1.
  const bool match = U8(5) != 0 ? level == U8(4) : level <= U8(4);
  GetControllerRecord()[activateuponintensity::kResult] = match ? 1 : 0;
  return match;
}

void ZAudioControllerType<17>::ZUpdater::OnPlay() {
  const bool match = Evaluate();
  ZSoundInstance& sound = Sound();
  sound.m_uFlags &= ~std::uint32_t(ZSoundInstance::kFreeOnStop);
  if (!match) sound.ChangePlaying(0);
}

void ZAudioControllerType<17>::ZUpdater::Update() {
  if (!Evaluate()) Sound().FadeOut(activateuponintensity::kFadeSeconds, 0.0f, 0.0f);
}

}  // namespace vq
