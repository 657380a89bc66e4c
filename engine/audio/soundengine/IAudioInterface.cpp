/*
 * Registers the audio interface as a component under its own name.
 */
#include "engine/audio/soundengine/IAudioInterface.h"

namespace vq {

static ZComponentRegistrationOf<IAudioInterface> s_AudioInterfaceRegistration("IAudioInterface", "");

}  // namespace vq
