/*
 * Ties a sound to the room that holds it. OnPlay stops it at once if the listener is elsewhere;
 * Update then compares the rooms again, fading the sound out or bringing it back.
 */
#include "audiolib/audiocontrollertypes/placement/audiocontrollertype_bindtoroom.h"

#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/geomsbase/geoms/ZGEOM.h"

namespace vq {

ZAudioControllerType<1>::ZAudioControllerType() {
  AddEvent(kHookPlay);
  AddEvent(kHookUpdate);
}

std::unique_ptr<IAudioControllerType::ZUpdater> ZAudioControllerType<1>::CreateUpdater() {
  return std::make_unique<ZUpdater>(*this);
}

namespace bindtoroom {

constexpr float kFadeSeconds = 3.2f;

// Without a sound engine the answer is no, so OnPlay stops the sound.
bool InListenersRoom(const ZSoundInstance& sound) {
  ZDllSound* engine = GetSoundEngine();
  if (!engine) return false;
  return GetRefFromGeom(sound.FindContainingRoom()) == GetRefFromGeom(engine->GetListenerRoomGeom());
}

}  // namespace bindtoroom

void ZAudioControllerType<1>::ZUpdater::OnPlay() {
  ZSoundInstance& sound = Sound();
  // A looping instance must outlive a stop, because Update plays it again when the listener comes
  // in.
  if (sound.m_uFlags & ZSoundInstance::kLooping)
    sound.m_uFlags &= ~std::uint32_t(ZSoundInstance::kFreeOnStop);
  if (!bindtoroom::InListenersRoom(sound)) sound.Stop();
  sound.m_uFlags &= ~std::uint32_t(ZSoundInstance::kAutoCull);
}

void ZAudioControllerType<1>::ZUpdater::Update() {
  ZSoundInstance& sound = Sound();
  const std::uint32_t flags = sound.m_uFlags;
  const bool started = (flags & ZSoundInstance::kStarted) != 0;
  if (bindtoroom::InListenersRoom(sound)) {
    // Two cases resume: a loop that has stopped, and a sound still fading down. A one-shot that
    // has ended is not replayed.
    const bool resume =
        (!started && (flags & ZSoundInstance::kLooping)) || (flags & ZSoundInstance::kFadingDown);
    if (resume && sound.Play()) {
      sound.SetVolume(0.0f, 0);
      sound.FadeIn(bindtoroom::kFadeSeconds, 0.0f, 1.0f);
    }
  } else if (started) {
    sound.FadeOut(bindtoroom::kFadeSeconds, 0.0f, 0.0f);
  }
}

}  // namespace vq
