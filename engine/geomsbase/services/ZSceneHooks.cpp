#include "engine/geomsbase/services/ZSceneHooks.h"

#include "engine/geomsbase/lights/ZLightListLink.h"

namespace vq {

static ZSceneHooks s_NoHooks;
static ZSceneHooks* s_pSceneHooks = nullptr;

ZSceneHooks* SetSceneHooks(ZSceneHooks* hooks) {
  ZSceneHooks* previous = s_pSceneHooks;
  s_pSceneHooks = hooks;
  return previous;
}

bool ZSceneHooks::HasLightListManager() const { return FindLightListLink() != nullptr; }

std::uint32_t ZSceneHooks::AllocLightListId(ZBaseGeom* record) {
  ZLightListLink* link = FindLightListLink();
  return link ? link->AllocId(record) : 0;
}

void ZSceneHooks::FreeLightListId(ZBaseGeom* record, std::uint32_t id) {
  ZLightListLink* link = FindLightListLink();
  if (link && id) link->FreeId(record);
}

std::uint32_t ZSceneHooks::GetLightListIdCapacity() const {
  ZLightListLink* link = FindLightListLink();
  return link ? link->GetIdCapacity() : 0;
}

ZSceneHooks& GetSceneHooks() { return s_pSceneHooks ? *s_pSceneHooks : s_NoHooks; }

}  // namespace vq
