#include "engine/geomsbase/services/ZCollisionBase.h"

namespace vq {

static ZCollisionBase s_NoCollision;
static ZCollisionBase* s_pCollision = nullptr;

ZCollisionBase* SetCollisionWorld(ZCollisionBase* world) {
  ZCollisionBase* previous = s_pCollision;
  s_pCollision = world;
  return previous;
}

ZCollisionBase& GetCollisionWorld() { return s_pCollision ? *s_pCollision : s_NoCollision; }

}  // namespace vq
