/*
 * Publishes a geom reference under a level name at init and then stops; the scene properties
 * decide which geom and which name.
 */
#include "engine/eventsbase/routines/ZSetZDefine.h"

#include <iterator>

#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZSetZDefine, ZGEOM, ZSetZDefine, 0, 0x200, &ZSetZDefine::s_SceneValues);

void LinkSetZDefine() {}

static constexpr ZSceneValue kZSetZDefineValueRows[] = {
    {"m_bUseParent", ZSceneValueType::kBool},
    {"m_sName", ZSceneValueType::kString},
};
const ZSceneValues ZSetZDefine::s_SceneValues{kZSetZDefineValueRows, std::size(kZSetZDefineValueRows)};

bool ZSetZDefine::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  // A matching key with a value of the wrong kind is not accepted: the member keeps its default
  // and the call returns false.
  if (sceneprop::Is(stream, value.key, "m_bUseParent") && value.kind == ZPackedItem::kBool) {
    m_bUseParent = value.boolean;
    return true;
  }
  if (sceneprop::Is(stream, value.key, "m_sName") && value.kind == ZPackedItem::kString) {
    m_sName = value.text;
    return true;
  }
  return false;
}

void ZSetZDefine::OnInit() {
  ZGEOM* owner = GetOwnerGeom();
  const ZGEOM* geom = m_bUseParent ? owner->GetBaseGeom()->GetParentGroup() : owner;
  const char* ownName = owner->GetName();
  // The first usable name wins: with m_sName empty and an owner called "Door", the value is
  // published as "Door". The pointer is tested before its first character is read, so a null name
  // also ends at the placeholder.
  const std::string name = !m_sName.empty() ? m_sName : (ownName && *ownName ? ownName : "<NONAME>");
  GetSceneServices().SetLevelRef(name.c_str(), GetRefFromGeom(geom));
  Stop();
}

}  // namespace vq
