#include "engine/geomsextend/animation/database/ZSceneAnimationDataBase.h"

#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"
#include "engine/geomsextend/animation/tracks/ZAnimBlockCache.h"

namespace vq {

ZSceneAnimationDataBase::~ZSceneAnimationDataBase() { UnloadAnimations(); }

bool ZSceneAnimationDataBase::LoadAnimations(const std::uint8_t* root, std::size_t rootSize,
                                             const std::uint8_t* payload, std::size_t size,
                                             std::string* error) {
  UnloadAnimations();
  auto db = std::make_unique<ZAnimDataBase>();
  if (!db->Load(payload, size, root, rootSize, error)) return false;  // its destructor clears the current one
  m_pDataBase = std::move(db);
  // Characters playing the same animation share its decoded blocks: a channel pose samples a
  // block that is already decoded instead of reading its bits again.
  InstallBlockCache(m_pDataBase.get());
  // The scene's facial names decide which eye-aim channels its characters have.
  ZLnkAnimController::ResolveEyeAimChannels(m_pDataBase.get());
  return true;
}

void ZSceneAnimationDataBase::UnloadAnimations() {
  if (m_pDataBase) ZLnkAnimController::ResolveEyeAimChannels(nullptr);
  m_pDataBase.reset();
}

}  // namespace vq
