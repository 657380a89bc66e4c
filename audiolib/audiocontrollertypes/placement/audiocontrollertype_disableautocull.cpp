/*
 * Clears the auto-cull flag at each start and leaves the other flags alone. With no update hook,
 * the flag is not held clear afterwards.
 */
#include "audiolib/audiocontrollertypes/placement/audiocontrollertype_disableautocull.h"

#include "engine/audio/soundengine/ZSoundInstance.h"

namespace vq {

ZAudioControllerType<3>::ZAudioControllerType() { AddEvent(kHookPlay); }

std::unique_ptr<IAudioControllerType::ZUpdater> ZAudioControllerType<3>::CreateUpdater() {
  return std::make_unique<ZUpdater>(*this);
}

void ZAudioControllerType<3>::ZUpdater::OnPlay() {
  Sound().m_uFlags &= ~std::uint32_t(ZSoundInstance::kAutoCull);
}

}  // namespace vq
