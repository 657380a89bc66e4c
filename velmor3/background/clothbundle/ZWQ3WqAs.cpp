/*
 * Reads an outfit's dress quality and bundle pool from scene data and searches two groups of
 * geoms. The scene values arrive through SetSceneProperty and SetSceneArray, which return false
 * for keys they do not know. The pool ref stored there is resolved only when GetFreeClothBundle
 * runs, so a missing or wrong pool shows up as a null result.
 */
#include "velmor3/background/clothbundle/ZWQ3WqAs.h"

#include <iterator>
#include <string_view>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "velmor3/background/clothbundle/ZWQ3ClothBundle.h"

namespace vq {

namespace geomclass {

ZGeomClassEntry ZWQ3WqAs(::vq::ZWQ3WqAs::kClassConstant,
                         ZGeomClassInfo("ZWQ3WqAs", sizeof(::vq::ZWQ3WqAs), "ZGROUP", ::vq::ZWQ3WqAs::kClassConstant)
                             .WithSceneValues(::vq::ZWQ3WqAs::s_SceneValues),
                         &CreateGeomOfClass<::vq::ZWQ3WqAs>);

}  // namespace geomclass

ZGeomClassEntry& ZWQ3WqAs::StaticClassEntry() { return geomclass::ZWQ3WqAs; }

static constexpr ZSceneValue kZWQ3WqAsValueRows[] = {
    {"m_eDressQuality", ZSceneValueType::kInt},
    {"m_rBundlePool", ZSceneValueType::kGeoms},
};
const ZSceneValues ZWQ3WqAs::s_SceneValues{kZWQ3WqAsValueRows, std::size(kZWQ3WqAsValueRows)};

bool ZWQ3WqAs::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (!sceneprop::Is(stream, value.key, "m_eDressQuality")) return false;
  std::int32_t quality = 0;
  if (!sceneprop::AsInt(value, quality)) return false;
  // An out-of-range quality still returns true, since the key was recognised and the value read: 5
  // is logged and the former quality kept.
  if (quality < kQualityBad || quality > kQualityVelmor) {
    Log("Outfit \"%s\": dress quality %d is none of 0 to %d; it stays %d", GetBaseGeom()->GetDisplayName(),
        int(quality), int(kQualityVelmor), int(m_eDressQuality));
    return true;
  }
  m_eDressQuality = quality;
  return true;
}

bool ZWQ3WqAs::SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) {
  if (!sceneprop::Is(stream, key, "m_rBundlePool")) return false;
  std::vector<std::uint32_t> refs;
  if (!sceneprop::AsGeomRefs(elements, refs, GetBaseGeom()->GetDisplayName())) return false;
  // The scene gives a list but one pool is kept, the first; an empty list clears it.
  m_rBundlePool = refs.empty() ? 0 : refs.front();
  return true;
}

ZGEOM* ZWQ3WqAs::FindGround() const {
  // Looks at direct children only; the first match wins and case matters.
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
    // The in-use byte decides, not the owner. Only Place sets that byte, so a caller should place
    // its bundle before asking for another, or the same one comes back with its owner overwritten.
    if (bundle->m_bInUse) continue;
    bundle->m_rOwner = GetRefFromGeom(caller);
    return bundle;
  }
  return nullptr;
}

}  // namespace vq
