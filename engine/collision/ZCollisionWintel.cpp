#include "engine/collision/ZCollisionWintel.h"

#include "common/basic/ZMemory.h"

namespace vq {

namespace {
ZCollisionWintel* s_pWorld = nullptr;
}

ZCollisionWintel* CreateCollisionWorld(bool shared) {
  (void)shared;
  DestroyCollisionWorld();
  s_pWorld = new ZCollisionWintel;
  return s_pWorld;
}

void DestroyCollisionWorld() {
  delete s_pWorld;
  s_pWorld = nullptr;
}

ZCollisionWintel* GetCurrentCollisionWorld() { return s_pWorld; }

ZCollisionWintel::ZCollisionWintel() = default;
ZCollisionWintel::~ZCollisionWintel() = default;

}  // namespace vq
