// Saving and loading a skeleton's state: its counts, flags, hidden mask and scale, each
// attachment with its offset, whether a ragdoll is in use and of which kind (then the
// ragdoll's own state), and the aim blend speed. Loading re-adds the attachments one by one
// and makes a ragdoll of the saved kind before the ragdoll's own state is read.
#include <cstdint>

#include "engine/geomsextend/animation/bones/ZBones.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "engine/varev/ragdoll/IRagdoll.h"

namespace vq {

bool ZBones::Serialize(ISerializerStream& stream, bool saving, IBonesObject& object) {
  std::int32_t bones = m_nBones;
  std::int32_t attached = std::int32_t(m_nAttached);
  bool ok = SerializeKeyedInt(stream, "m_lNumActiveBones", bones);
  ok = SerializeKeyedInt(stream, "lNrAttachedGeoms", attached) && ok;
  ok = SerializeKeyedBool(stream, "m_bPassive", m_bPassive) && ok;
  ok = SerializeKeyedBool(stream, "m_bIsPlayer", m_bIsPlayer) && ok;
  ok = SerializeKeyedUInt(stream, "m_lHiddenBoneIds", m_HiddenBones) && ok;
  ok = SerializeKeyedFloat(stream, "m_fGlobalScale", m_fGlobalScale) && ok;
  if (!saving) {
    // A saved state is outside data: a count the skeleton cannot hold fails the load.
    if (!ok || bones < 1 || bones > 0xFFFF || attached < 0 || attached > kMaxAttachments) return false;
    m_nBones = std::uint16_t(bones);
    m_nAttached = 0;
  }
  for (std::int32_t i = 0; i < attached; ++i) {
    Attachment entry = saving ? m_Attachments[i] : Attachment();
    std::int32_t geom = std::int32_t(entry.geom);
    ok = SerializeKeyedInt(stream, "m_rBaseGeom", geom) && ok;
    ok = SerializeKeyedInt(stream, "m_lBoneId", entry.bone) && ok;
    stream.SerializeFloatArray(stream.GetKeyId("m_vOffset"), &entry.offsetPosition.x, 3);
    stream.SerializeFloatArray(stream.GetKeyId("m_mOffset"), entry.offsetRotation.Floats(), 9);
    if (!saving) {
      if (!ok) return false;
      AttachGeom(object, std::uint32_t(geom), entry.bone, &entry.offsetRotation, &entry.offsetPosition);
    }
  }
  bool useRagdoll = IsRagdollActive();
  ok = SerializeKeyedBool(stream, "bUseRagdoll", useRagdoll) && ok;
  if (useRagdoll) {
    bool dragged = saving && m_pRagdoll->IsDragged();
    ok = SerializeKeyedBool(stream, "bIsDragdoll", dragged) && ok;
    if (!saving) {
      ReleaseRagdoll();
      if (!ok || !CreateRagdoll(object, dragged)) return false;
      m_pRagdoll->StartFromBones();
    }
    ok = m_pRagdoll->Serialize(stream) && ok;
  }
  ok = SerializeKeyedFloat(stream, "m_fAimBlendSpeed", m_fAimBlendSpeed) && ok;
  return ok && !stream.HasError();
}

bool ZBones::SerializeOffset(ISerializerStream& stream, ZQuat& rotation, ZVec3& position) {
  stream.SerializeFloatArray(stream.GetKeyId("m_OffsetQuat"), &rotation.x, 4);
  stream.SerializeFloatArray(stream.GetKeyId("m_OffsetPos"), &position.x, 3);
  return !stream.HasError();
}

}  // namespace vq
