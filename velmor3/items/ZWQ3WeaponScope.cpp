/*
 * Fills the two scope events from scene data by matching each incoming key against property names.
 * The overlay event takes its values as lists of geom references and keeps one reference per
 * overlay, which is turned into a geom when asked for. The descriptor event takes single floats, a
 * bool and an int. A setter returns false for a key it does not know or a value it cannot convert.
 */
#include "velmor3/items/ZWQ3WeaponScope.h"

#include <iterator>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZWQ3WeaponScope, ZGEOM, ZWQ3WeaponScope, 0, 0, &ZWQ3WeaponScope::s_SceneValues);
VQ_ROUTINE_CLASS_WITH_VALUES(ZWQ3ScopeDescriptor, ZGEOM, ZWQ3ScopeDescriptor, 0, 0,
                             &ZWQ3ScopeDescriptor::s_SceneValues);

// The body can stay empty: a reference to this function is enough for a linker to pull the object
// file out of a static library, and the registrations above come with it.
void LinkWeaponScope() {}

namespace wq3weaponscope {
// The order must follow the Overlay enum, because the index of the matching name is also the slot
// written: "m_rScopeKind2" at index 2 fills m_aOverlays[kKind2].
constexpr const char* kOverlayNames[ZWQ3WeaponScope::kOverlayCount] = {"m_rScope", "m_rScopeKind1", "m_rScopeKind2",
                                                                       "m_rRedDot"};
constexpr ZSceneValue kScopeRows[] = {
    {"m_rScope", ZSceneValueType::kGeoms},
    {"m_rScopeKind1", ZSceneValueType::kGeoms},
    {"m_rScopeKind2", ZSceneValueType::kGeoms},
    {"m_rRedDot", ZSceneValueType::kGeoms},
};
constexpr ZSceneValue kDescriptorRows[] = {
    {"m_fX", ZSceneValueType::kFloat},         {"m_fY", ZSceneValueType::kFloat},
    {"m_fWidth", ZSceneValueType::kFloat},     {"m_fHeight", ZSceneValueType::kFloat},
    {"m_bUseCenter", ZSceneValueType::kBool},  {"m_lZoomLevels", ZSceneValueType::kInt},
};
}  // namespace wq3weaponscope

const ZSceneValues ZWQ3WeaponScope::s_SceneValues{wq3weaponscope::kScopeRows, std::size(wq3weaponscope::kScopeRows)};
const ZSceneValues ZWQ3ScopeDescriptor::s_SceneValues{wq3weaponscope::kDescriptorRows,
                                                      std::size(wq3weaponscope::kDescriptorRows)};

bool ZWQ3WeaponScope::SetSceneProperty(ISerializerStream&, const ZPackedItem&) { return false; }

bool ZWQ3WeaponScope::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                    const std::vector<ZPackedItem>& elements) {
  for (int i = 0; i < kOverlayCount; ++i) {
    if (!sceneprop::Is(stream, key, wq3weaponscope::kOverlayNames[i])) continue;
    std::vector<std::uint32_t> refs;
    ZGEOM* owner = GetOwnerGeom();
    if (!sceneprop::AsGeomRefs(elements, refs, owner ? owner->GetBaseGeom()->GetDisplayName() : "")) return false;
    // Just the first reference counts, and an empty list clears the slot to 0. A failed conversion
    // has already returned, leaving the old reference in place.
    m_aOverlays[i] = refs.empty() ? 0 : refs[0];
    return true;
  }
  return false;
}

ZGEOM* ZWQ3WeaponScope::GetOverlay(Overlay which) const {
  if (which < 0 || which >= kOverlayCount) return nullptr;
  return GetGeomFromRef(m_aOverlays[which]);
}

bool ZWQ3ScopeDescriptor::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  // Same order as m_aRect and GetRectangle's output, so "m_fHeight" at index 3 sets m_aRect[3].
  const char* rect[] = {"m_fX", "m_fY", "m_fWidth", "m_fHeight"};
  for (int i = 0; i < 4; ++i)
    if (sceneprop::Is(stream, value.key, rect[i])) return sceneprop::AsFloat(value, m_aRect[i]);
  if (sceneprop::Is(stream, value.key, "m_bUseCenter")) {
    // A value of another kind is refused before its boolean is read, and the flag keeps its old
    // value.
    if (value.kind != ZPackedItem::kBool) return false;
    m_bUseCenter = value.boolean;
    return true;
  }
  if (sceneprop::Is(stream, value.key, "m_lZoomLevels")) return sceneprop::AsInt(value, m_lZoomLevels);
  return false;
}

void ZWQ3ScopeDescriptor::GetRectangle(float out[4]) const {
  for (int i = 0; i < 4; ++i) out[i] = m_aRect[i];
}

}  // namespace vq
