#include "engine/audio/soundengine/IAudioInterface.h"

#include "common/basic/ZAssert.h"

namespace vq {

IAudioInterface* IAudioInterface::s_pInstance = nullptr;

IAudioInterface::IAudioInterface() {
  VQ_ASSERT(s_pInstance == nullptr);
  s_pInstance = this;
}

IAudioInterface::~IAudioInterface() {
  if (s_pInstance == this) s_pInstance = nullptr;
}

}  // namespace vq
