/*
 * Publishes the owner geom's ref under a scene-given name, either as soon as the name is set or,
 * failing that, at init. SetName does the work for both paths, and m_bPublished tells OnInit
 * whether it is still to be done.
 */
#include "engine/eventsbase/routines/CRegisterSceneValName.h"

#include <iterator>

#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(CRegisterSceneValName, ZGEOM, RegisterSceneValName, 0, 0x0,
                             &CRegisterSceneValName::s_SceneValues);

void LinkRegisterSceneValName() {}

static constexpr ZSceneValue kCRegisterSceneValNameValueRows[] = {{"m_sName", ZSceneValueType::kString}};
const ZSceneValues CRegisterSceneValName::s_SceneValues{kCRegisterSceneValNameValueRows,
                                                        std::size(kCRegisterSceneValNameValueRows)};

bool CRegisterSceneValName::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (!sceneprop::Is(stream, value.key, "m_sName") || value.kind != ZPackedItem::kString) return false;
  SetName(value.text);
  return true;
}

void CRegisterSceneValName::SetName(const std::string& name) {
  m_sName = name;
  // Cleared first, so an empty name or an owner not there yet leaves the work to OnInit.
  m_bPublished = false;
  if (m_sName.empty() || !GetOwnerGeom()) return;
  GetSceneServices().SetLevelRef(m_sName.c_str(), GetRefFromGeom(GetOwnerGeom()));
  m_bPublished = true;
}

void CRegisterSceneValName::OnInit() {
  // SetName assigns m_sName to itself here, which leaves a std::string unchanged.
  if (!m_bPublished) SetName(m_sName);
  Stop();
}

}  // namespace vq
