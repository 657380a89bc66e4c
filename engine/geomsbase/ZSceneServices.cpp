/*
 * Holds the scene's services as one replaceable pointer: whoever installs new ones gets the
 * previous pointer back to restore, GetSceneServices asserts that some are installed, and
 * FindSceneServices may return null.
 */
#include "engine/geomsbase/ZSceneServices.h"

#include "common/basic/ZAssert.h"

namespace vq {

static ZSceneServices* s_pSceneServices = nullptr;

ZSceneServices* SetSceneServices(ZSceneServices* services) {
  ZSceneServices* previous = s_pSceneServices;
  s_pSceneServices = services;
  return previous;
}

ZSceneServices& GetSceneServices() {
  VQ_ASSERT_MSG(s_pSceneServices != nullptr, "no scene: the scene database has not installed its services");
  return *s_pSceneServices;
}

ZSceneServices* FindSceneServices() { return s_pSceneServices; }

}  // namespace vq
