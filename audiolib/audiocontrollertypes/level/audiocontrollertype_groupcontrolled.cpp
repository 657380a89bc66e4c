/*
 * Moves an instance into the mix group its record names, as play begins. An id that is not a
 * group, or is already the instance's own, changes nothing.
 */
#include "audiolib/audiocontrollertypes/level/audiocontrollertype_groupcontrolled.h"

#include "engine/audio/soundengine/ZSoundBlockView.h"
#include "engine/audio/soundengine/ZSoundGroup.h"
#include "engine/audio/soundengine/ZSoundInstance.h"

namespace vq {

ZAudioControllerType<18>::ZAudioControllerType() { AddEvent(kHookPlayBegin); }

std::unique_ptr<IAudioControllerType::ZUpdater> ZAudioControllerType<18>::CreateUpdater() {
  return std::make_unique<ZUpdater>(*this);
}

void ZAudioControllerType<18>::ZUpdater::OnPlayBegin() {
  ZSoundInstance& sound = Sound();
  const ZSoundBlockView block = audioctl::Block();
  const ZSoundDefinitionId id = U32(4);
  std::uint8_t* group = block.At(id, 4);
  if (!ZSoundGroup::IsGroup(block, group) || id == sound.m_uGroup) return;
  // m_uGroup must still hold the old id here, so it is overwritten last. An instance that is not
  // playing only takes the new id.
  if (sound.m_uGroup != 0 && (sound.m_uFlags & ZSoundInstance::kStarted))
    ZSoundGroup::Remove(block, block.At(sound.m_uGroup, 4), sound.GetHandle());
  if (sound.m_iState == ZSoundInstance::kStatePlaying) ZSoundGroup::Admit(block, group, sound);
  sound.m_uGroup = id;
}

}  // namespace vq
