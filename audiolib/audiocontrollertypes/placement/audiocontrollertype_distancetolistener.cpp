/*
 * Picks one variation of a sound list at each start by comparing the listener's distance with the
 * record's. The choice is not revisited while the sound plays.
 */
#include "audiolib/audiocontrollertypes/placement/audiocontrollertype_distancetolistener.h"

#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/audio/soundengine/ZSoundBlockView.h"
#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/audio/soundengine/ZSoundList.h"

namespace vq {

ZAudioControllerType<4>::ZAudioControllerType() { AddEvent(kHookPlay); }

std::unique_ptr<IAudioControllerType::ZUpdater> ZAudioControllerType<4>::CreateUpdater() {
  return std::make_unique<ZUpdater>(*this);
}

void ZAudioControllerType<4>::ZUpdater::OnPlay() {
  ZSoundInstance& sound = Sound();
  ZDllSound* engine = GetSoundEngine();
  if (!engine) return;
  engine->ComputeListener();
  const ZVec3 listener = engine->GetListenerPosition();
  const ZVec3 source = sound.m_vWorldPosition;
  // A position exactly at the origin is one nobody has set.
  auto isOrigin = [](const ZVec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; };
  if (isOrigin(listener) || isOrigin(source)) {
    sound.ChangePlaying(0);
    return;
  }
  const ZSoundBlockView block = audioctl::Block();
  const ZSoundHandleArray variations(block, GetDefinition(), snd::kListVariations);
  const int count = variations.GetCount();
  const std::uint16_t variation = U16(4);
  const float reach = F32(8) * 100.0f;
  int index;
  // Squared distances save a root; 5 m in the record gives a reach of 500 units, and exactly 500
  // counts as near.
  if (ZVec3::DistanceSq(listener, source) > reach * reach) {
    index = variation & 0xFF;
  } else {
    // The near choice is the next variation, wrapping round: of 3, variation 2 far gives 0 near.
    // Below two variations, index 1 fails the bounds check below and yields 0, and the modulo
    // never sees a zero count.
    index = count < 2 ? 1 : (variation + 1) % count;
  }
  sound.ChangePlaying(index < count ? variations.Get(index) : 0);
}

}  // namespace vq
