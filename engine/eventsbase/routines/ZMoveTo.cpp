/*
 * Reparents its geom once at init: the scene array supplies the group reference, OnInit hands the
 * owner's base geom to that group, and the event stops itself.
 */
#include "engine/eventsbase/routines/ZMoveTo.h"

#include <iterator>

#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZMoveTo, ZGEOM, MoveTo, 0, 0x0, &ZMoveTo::s_SceneValues);

void LinkMoveTo() {}

static constexpr ZSceneValue kZMoveToValueRows[] = {{"m_rGroup", ZSceneValueType::kGeoms}};
const ZSceneValues ZMoveTo::s_SceneValues{kZMoveToValueRows, std::size(kZMoveToValueRows)};

bool ZMoveTo::SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) {
  return sceneprop::Is(stream, key, "m_rGroup") && eventvalues::AsGeomRef(elements, m_rGroup, "MoveTo");
}

void ZMoveTo::OnInit() {
  ZGEOM* group = GetGeomFromRef(m_rGroup);
  // The kind test must come before the static_cast, which checks nothing itself. A reference that
  // is unresolved or not a group leaves the geom where it is.
  if (group && group->IsKindOf<ZGROUP>()) static_cast<ZGROUP*>(group)->AddChild(GetOwnerGeom()->GetBaseGeom(), 1);
  Stop();
}

}  // namespace vq
