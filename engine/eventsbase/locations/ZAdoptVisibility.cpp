/*
 * Attaches the owner room to the rooms found in a list of group subtrees. SetSceneArray fills the
 * list and has to run before OnInit, which walks it once and stops the event. The helpers decide
 * whether the owner qualifies and filter out geoms that are not rooms.
 */
#include "engine/eventsbase/locations/ZAdoptVisibility.h"

#include <iterator>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/serializerlib/ZPackedItemReader.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZAdoptVisibility, ZROOM, AdoptVisibility, 1000, 0, &ZAdoptVisibility::s_SceneValues);

void LinkAdoptVisibility() {}

namespace adopt_visibility {

constexpr ZSceneValue kRows[] = {{"m_Groups", ZSceneValueType::kGeoms}};

// Rotation with 1 in the three places where the identity has it, position exactly zero.
bool StandsUntransformed(const ZBaseGeom* record) {
  ZMat3 m;
  ZVec3 p;
  record->GetWorldTransform(m, p);
  // The ones lie on the other diagonal, so this engine's identity is not the usual one. The
  // comparisons are exact: a position of 0.0001 already fails.
  return m.row0.z == 1.0f && m.row1.y == 1.0f && m.row2.x == 1.0f && p.x == 0.0f && p.y == 0.0f && p.z == 0.0f;
}

void Adopt(ZBaseGeom* record, ZBaseGeom* adopted) {
  ZGEOM* geom = record->GetGeom();
  if (geom && geom->IsKindOf<ZROOM>()) static_cast<ZROOM*>(geom)->Attach(adopted);
}

}  // namespace adopt_visibility

const ZSceneValues ZAdoptVisibility::s_SceneValues{adopt_visibility::kRows, std::size(adopt_visibility::kRows)};

bool ZAdoptVisibility::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                     const std::vector<ZPackedItem>& elements) {
  if (!sceneprop::Is(stream, key, "m_Groups")) return false;
  std::vector<std::uint32_t> refs;
  const ZGEOM* owner = GetOwnerGeom();
  // The references are read into a local list, so a failed read leaves m_Groups as it was.
  if (!sceneprop::AsGeomRefs(elements, refs, owner ? owner->GetBaseGeom()->GetDisplayName() : "")) return false;
  m_Groups.assign(refs.begin(), refs.end());
  return true;
}

void ZAdoptVisibility::OnInit() {
  ZGEOM* owner = GetOwnerGeom();
  ZBaseGeom* room = owner->GetBaseGeom();
  if (owner->IsKindOf<ZROOM>() && adopt_visibility::StandsUntransformed(room)) {
    for (ZGEOMREF ref : m_Groups) {
      ZGEOM* geom = GetGeomFromRef(ref);
      if (!geom || !geom->IsKindOf<ZGROUP>()) continue;
      auto* group = static_cast<ZGROUP*>(geom);
      adopt_visibility::Adopt(group->GetBaseGeom(), room);
      // NextDescendant moves r on before the first test, so the walk begins below the group, which
      // the line above has handled, and ends when r becomes null.
      for (ZBaseGeom* r = group->GetBaseGeom(); (group->NextDescendant(r), r);) adopt_visibility::Adopt(r, room);
    }
  }
  Stop();
}

}  // namespace vq
