/*
 * Gives the sound's owner geom a new random position at the start and again after each play ends.
 * OnPlay reads the record into units and places the owner; Update watches for the change from
 * playing to not playing.
 */
#include "audiolib/audiocontrollertypes/placement/audiocontrollertype_randompositioned.h"

#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/geomsbase/geoms/ZGEOM.h"

namespace vq {

ZAudioControllerType<29>::ZAudioControllerType() {
  AddEvent(kHookPlay);
  AddEvent(kHookUpdate);
}

std::unique_ptr<IAudioControllerType::ZUpdater> ZAudioControllerType<29>::CreateUpdater() {
  return std::make_unique<ZUpdater>(*this);
}

void ZAudioControllerType<29>::ZUpdater::OnPlay() {
  ZSoundInstance& sound = Sound();
  sound.m_uFlags =
      (sound.m_uFlags | ZSoundInstance::kDirectWithoutRoom) & ~std::uint32_t(ZSoundInstance::kAutoCull);
  m_fBase = F32(4) * 100.0f;
  m_vExtent = {F32(8) * 100.0f, F32(12) * 100.0f, F32(16) * 100.0f};
  Reposition();
}

// Only with a second camera to place it round. On each axis a first draw picks the side, a
// second how far beyond the base distance.
bool ZAudioControllerType<29>::ZUpdater::Reposition() {
  ZDllSound* engine = GetSoundEngine();
  if (!engine || !engine->GetCamera2()) return false;
  float coordinates[3];
  const float extents[3] = {m_vExtent.x, m_vExtent.y, m_vExtent.z};
  for (int axis = 0; axis < 3; ++axis) {
    const float side = audioctl::Random();
    const float reach = audioctl::Random() * extents[axis];
    // With base 200 and extent 300 units, a side draw of 0.7 and a second draw of 0.5 give 350; a
    // side draw of 0.3 gives -350.
    coordinates[axis] = side > 0.5f ? m_fBase + reach : -m_fBase - reach;
  }
  if (ZGEOM* owner = GetGeomFromRef(Sound().m_Owner))
    owner->SetPosition({coordinates[0], coordinates[1], coordinates[2]});
  return true;
}

void ZAudioControllerType<29>::ZUpdater::Update() {
  if (Sound().IsPlaying()) {
    m_bWasPlaying = true;
  } else if (m_bWasPlaying && Reposition()) {
    m_bWasPlaying = false;
  }
}

}  // namespace vq
