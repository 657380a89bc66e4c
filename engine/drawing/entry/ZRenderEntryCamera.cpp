/*
 * Copies the record's world transform into the entry on Update, without the base class's light and
 * item steps; a detached entry keeps its last transform.
 */
#include "engine/drawing/entry/ZRenderEntryCamera.h"

#include "engine/geomsbase/geoms/ZBaseGeom.h"

namespace vq {

void ZRenderEntryCamera::Update() {
  if (!m_pRecord) return;
  ZMat3 rotation;
  ZVec3 position;
  m_pRecord->GetWorldTransform(rotation, position);
  SetTransform(rotation, position);
}

}  // namespace vq
