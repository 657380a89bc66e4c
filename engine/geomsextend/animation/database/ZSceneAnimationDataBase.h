// ZSceneAnimationDataBase: the scene load's animation subsystem. A load of the "anm" file
// makes the level's ZAnimDataBase (which becomes the current database) over the file the scene
// keeps; a file the database refuses fails the load. A loaded database resolves the eye-aim
// channels of the scene's characters and gets a cache of decoded key blocks (the renderer
// sweeps it once a drawn frame). Unloading frees the database and its cache, so the current
// database becomes null.
#pragma once

#include <memory>

#include "engine/enginedata/database/ZSceneSubsystems.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"

namespace vq {

class ZSceneAnimationDataBase final : public ISceneAnimation {
 public:
  ~ZSceneAnimationDataBase() override;

  bool LoadAnimations(const std::uint8_t* root, std::size_t rootSize, const std::uint8_t* payload,
                      std::size_t size, std::string* error) override;
  void UnloadAnimations() override;

  // The loaded database, or null.
  ZAnimDataBase* GetDataBase() const { return m_pDataBase.get(); }

 private:
  std::unique_ptr<ZAnimDataBase> m_pDataBase;
};

}  // namespace vq
