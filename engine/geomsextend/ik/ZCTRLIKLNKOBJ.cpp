/*
 * Works out where an object looks from and where its head is, and saves its controller state. Both
 * position queries take a bone's place in the object's space, fall back to the object's own
 * transform or centre when there is none, and convert the result to world space.
 */
#include "engine/geomsextend/ik/ZCTRLIKLNKOBJ.h"

#include <cmath>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"

namespace vq {

ZGeomClassEntry& ZCTRLIKLNKOBJ::StaticClassEntry() { return geomclass::ZCTRLIKLNKOBJ; }

void ZCTRLIKLNKOBJ::GetViewPoint(ZVec3& position, ZVec3& direction) {
  if (!GetRenderEntry()) {
    position = ZVec3{0.0f, kViewWithoutBones, 0.0f};
    m_pBaseGeom->LocalToWorldPoint(position);
    direction = ZVec3{0.0f, 0.0f, -1.0f};
    m_pBaseGeom->LocalToWorldDirection(direction);
    return;
  }
  ZMat3 rotation;
  float raise = kViewAboveHead;
  if (!GetBoneTransform(GetHeadBone(), rotation, position)) {
    GetLocalTransform(rotation, position);
    raise = kViewAboveOrigin;
  }
  // Raised before the conversion to world space, so the offset follows the object's own y axis.
  // GetHeadPosition adds its offset afterwards, along the world's y.
  position.y += raise;
  m_pBaseGeom->RotateToWorld(rotation);
  m_pBaseGeom->LocalToWorldPoint(position);
  // Where the head faces: characters face their local -z, so along the head's -z (the
  // negated forward row), as without bones.
  direction = ZVec3{-rotation.row0.x, -rotation.row0.y, -rotation.row0.z};
}

bool ZCTRLIKLNKOBJ::GetHeadPosition(ZVec3& position) {
  if (!GetRenderEntry()) {
    position = m_pBaseGeom->GetCenter();
    m_pBaseGeom->LocalToWorldPoint(position);
    return false;
  }
  // With another controller type the head bone is used even when the object is down.
  const bool down = m_eController == 1 && IsDown();
  const int bone = down ? GetPelvisBone() : GetHeadBone();
  const float raise = down ? kHeadAbovePelvis : 0.0f;
  ZMat3 rotation;
  // False does not mean that position is unset: the object's own transform fills it in.
  const bool found = GetBoneTransform(bone, rotation, position);
  if (!found) GetLocalTransform(rotation, position);
  m_pBaseGeom->LocalToWorldPoint(position);
  position.y += raise;
  return found;
}

void ZCTRLIKLNKOBJ::Exchange(ISerializerStream* stream, bool writing) {
  ZIKLNKOBJ::Exchange(stream, writing);
  if (!writing && !GetGeomBuffer().LastLoadSucceeded()) return;
  ISerializerStream& s = *stream;
  bool ok = SerializeKeyedInt(s, "m_eController", m_eController);
  // The call stands before the && so that this key is still exchanged when an earlier one failed.
  ok = SerializeKeyedUInt(s, "m_rContactGeom", m_rContactGeom) && ok;
  ok = SerializeKeyedFloat(s, "m_fLightReceived", m_fLightReceived) && ok;
  // Exchange returns nothing, so a damaged load is reported by marking the geom buffer.
  if (!writing && (!ok || !std::isfinite(m_fLightReceived) || s.HasError())) {
    std::string path;
    GetPathName(path, false);
    Log("Scene state: the controlled IK linked object %s: its controller state is damaged; the load fails",
        path.c_str());
    GetGeomBuffer().MarkLoadDamaged();
  }
}

}  // namespace vq
