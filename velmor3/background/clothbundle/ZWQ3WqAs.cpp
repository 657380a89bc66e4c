#include "velmor3/background/clothbundle/ZWQ3WqAs.h"

#include <string_view>

#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "velmor3/background/clothbundle/ZWQ3ClothBundle.h"

namespace vq {

namespace geomclass {

ZGeomClassEntry ZWQ3WqAs(::vq::ZWQ3WqAs::kClassConstant,
                         ZGeomClassInfo("ZWQ3WqAs", sizeof(::vq::ZWQ3WqAs), "ZGROUP", ::vq::ZWQ3WqAs::kClassConstant),
                         &CreateGeomOfClass<::vq::ZWQ3WqAs>);

}  // namespace geomclass

ZGeomClassEntry& ZWQ3WqAs::StaticClassEntry() { return geomclass::ZWQ3WqAs; }

ZGEOM* ZWQ3WqAs::FindGround() const {
  for (ZBaseGeom* child = GetFirstChild(); child; child = child->GetNextSibling())
    if (child->GetGeom() && std::string_view(child->GetDisplayName()) == "Ground") return child->GetGeom();
  return nullptr;
}

ZWQ3ClothBundle* ZWQ3WqAs::GetFreeClothBundle(ZGEOM* caller) const {
  ZGEOM* pool = GetGeomFromRef(m_rBundlePool);
  if (!caller || !caller->IsKindOf<ZWQ3WqAs>() || !pool || !pool->IsKindOf<ZGROUP>()) return nullptr;
  for (ZBaseGeom* child = static_cast<ZGROUP*>(pool)->GetFirstChild(); child; child = child->GetNextSibling()) {
    ZGEOM* geom = child->GetGeom();
    if (!geom || !geom->IsKindOf<ZWQ3ClothBundle>()) continue;
    auto* bundle = static_cast<ZWQ3ClothBundle*>(geom);
    if (bundle->m_bInUse) continue;
    bundle->m_rOwner = GetRefFromGeom(caller);
    return bundle;
  }
  return nullptr;
}

}  // namespace vq
