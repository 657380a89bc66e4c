/*
 * Keeps a music controller registered with its engine while it lives; one that another controller
 * has since replaced leaves that registration alone.
 */
#include "engine/audio/soundengine/ZMusicControllerBase.h"

namespace vq {

ZMusicControllerBase::ZMusicControllerBase(IMusicControllerHost* engine) : m_pEngine(engine) {
  if (m_pEngine) m_pEngine->SetMusicController(this);
}

ZMusicControllerBase::~ZMusicControllerBase() {
  if (m_pEngine && m_pEngine->GetMusicController() == this) m_pEngine->SetMusicController(nullptr);
}

void ZMusicControllerBase::SetLocationMusic(std::int32_t, bool) {}

}  // namespace vq
