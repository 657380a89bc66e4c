/*
 * Turns a list of geoms into stored world transforms, deleting each geom once its transform is
 * taken; stopping discards the transforms.
 */
#include "engine/enginedata/controllers/ZToggleStart.h"

#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZLIST.h"

namespace vq {

VQ_ROUTINE_CLASS(ZToggleStart, ZPlayer, ToggleStart, 0, 0);

void LinkToggleStart() {}

bool ZToggleStart::PostLoad(ISerializerStream* stream) {
  m_nCounter = 0;
  return CBaseEvent<ZGEOM>::PostLoad(stream);
}

void ZToggleStart::OnStop() { m_Transforms.clear(); }

void ZToggleStart::CollectTransforms(ZLIST* list) {
  if (!list) return;
  // The references first: deleting a geom may change the list.
  std::vector<ZGEOMREF> refs;
  for (int i = 0; i < list->GetCount(); ++i) refs.push_back(list->GetRefAt(i));
  for (ZGEOMREF ref : refs) {
    ZGEOM* geom = GetGeomFromRef(ref);
    // A reference may no longer resolve, for instance when an earlier deletion took this geom too.
    if (!geom) continue;
    ZMatPos t;
    // Must come before DeleteGeom, after which the geom cannot be asked.
    geom->GetWorldTransform(t.rot, t.pos);
    m_Transforms.push_back(t);
    ZGEOM::DeleteGeom(geom);
  }
}

}  // namespace vq
