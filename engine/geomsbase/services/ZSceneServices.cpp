/*
 * Gives access to the one installed scene services object and resolves scene paths to geoms
 * through its root group. SceneGameTime and FindGeomByScenePath tolerate having no scene;
 * GetSceneServices requires one.
 */
#include "engine/geomsbase/services/ZSceneServices.h"

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"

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

EngineTicks SceneGameTime() { return s_pSceneServices ? s_pSceneServices->GetGameTime() : 0; }

ZGEOM* FindGeomByScenePath(const std::string& path) {
  // The cast is unchecked, so the services must return a ZGROUP as root.
  auto* root = static_cast<ZGROUP*>(s_pSceneServices ? s_pSceneServices->GetRootGeom() : nullptr);
  if (!root || path.empty()) return nullptr;
  // The engine's own paths separate names with backslashes.
  std::string engine = path;
  for (char& c : engine)
    if (c == '/') c = '\\';
  return root->FindByPath(engine.c_str());
}

bool sceneprop::AsGeomRefs(const std::vector<ZPackedItem>& elements, std::vector<std::uint32_t>& out,
                           const char* owner) {
  out.clear();
  // Kinds are checked in a separate pass, so a wrong element leaves the list empty, not half
  // filled.
  for (const ZPackedItem& e : elements)
    if (e.kind != ZPackedItem::kString) return false;
  for (const ZPackedItem& e : elements) {
    ZGEOM* geom = FindGeomByScenePath(e.text);
    if (!geom) {
      Log("%s: no geom \"%s\"; left out", owner ? owner : "<NONAME>", e.text.c_str());
      // Later refs close the gap: if the second of three paths is unknown, the third lands at
      // index 1, so indexes may not match the input.
      continue;
    }
    out.push_back(GetRefFromGeom(geom));
  }
  return true;
}

}  // namespace vq
