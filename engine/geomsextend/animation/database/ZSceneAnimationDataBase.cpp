#include "engine/geomsextend/animation/database/ZSceneAnimationDataBase.h"

namespace vq {

ZSceneAnimationDataBase::~ZSceneAnimationDataBase() { UnloadAnimations(); }

bool ZSceneAnimationDataBase::LoadAnimations(const std::uint8_t* root, std::size_t rootSize,
                                             const std::uint8_t* payload, std::size_t size, std::string* error) {
  m_pDataBase.reset();
  auto db = std::make_unique<ZAnimDataBase>();
  if (!db->Load(payload, size, root, rootSize, error)) return false;  // its destructor clears the current one
  m_pDataBase = std::move(db);
  return true;
}

void ZSceneAnimationDataBase::UnloadAnimations() { m_pDataBase.reset(); }

}  // namespace vq
