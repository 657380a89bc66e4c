/*
 * Links the three group classes to their class entries and extends the group copy for ZInstance.
 */
#include "engine/geomsbase/groups/ZGROUPTemplate.h"

#include "engine/geomsbase/classes/ZSceneGeomClasses.h"

namespace vq {

ZGeomClassEntry& ZEditorGroup::StaticClassEntry() { return geomclass::ZEditorGroup; }
ZGeomClassEntry& ZTemplate::StaticClassEntry() { return geomclass::ZTemplate; }
ZGeomClassEntry& ZInstance::StaticClassEntry() { return geomclass::ZInstance; }

void ZInstance::CopyFrom(ZGEOM* other) {
  ZGROUP::CopyFrom(other);
  // The cast is valid only after this test; other sources leave m_lInstanceData unchanged.
  if (other->IsKindOf(&geomclass::ZInstance))
    m_lInstanceData = static_cast<ZInstance*>(other)->m_lInstanceData;
}

}  // namespace vq
