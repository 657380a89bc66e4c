// Saving and loading a skeleton's state: its counts, flags, hidden mask and scale, each
// attachment with its offset, whether a ragdoll is in use and of which kind, and the aim
// blend speed. Loading re-adds the attachments one by one and makes a ragdoll of the saved
// kind before anything of the ragdoll would be read.
#include <cstdint>

#include "engine/geomsextend/animation/bones/ZBones.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/varev/ragdoll/IRagdoll.h"

namespace vq {

namespace bones_save {

template <class T, int Type>
bool Exchange(ISerializerStream& stream, const char* key, T& value) {
  const bool present = stream.BeginField(stream.GetKeyId(key), Type);
  if (present) {
    if constexpr (Type == kFieldFloat) stream.SerializeFloat(value);
    if constexpr (Type == kFieldInt) stream.SerializeInt(value);
    if constexpr (Type == kFieldUInt) stream.SerializeUInt(value);
    if constexpr (Type == kFieldBool) stream.SerializeBool(value);
  }
  stream.EndField(Type);
  return present;
}

bool Int(ISerializerStream& s, const char* key, std::int32_t& v) { return Exchange<std::int32_t, kFieldInt>(s, key, v); }
bool UInt(ISerializerStream& s, const char* key, std::uint32_t& v) {
  return Exchange<std::uint32_t, kFieldUInt>(s, key, v);
}
bool Float(ISerializerStream& s, const char* key, float& v) { return Exchange<float, kFieldFloat>(s, key, v); }
bool Bool(ISerializerStream& s, const char* key, bool& v) { return Exchange<bool, kFieldBool>(s, key, v); }

}  // namespace bones_save

using namespace bones_save;

bool ZBones::Serialize(ISerializerStream& stream, bool saving, IBonesObject& object) {
  std::int32_t bones = m_nBones;
  std::int32_t attached = std::int32_t(m_nAttached);
  bool ok = Int(stream, "m_lNumActiveBones", bones);
  ok = Int(stream, "lNrAttachedGeoms", attached) && ok;
  ok = Bool(stream, "m_bPassive", m_bPassive) && ok;
  ok = Bool(stream, "m_bIsPlayer", m_bIsPlayer) && ok;
  ok = UInt(stream, "m_lHiddenBoneIds", m_HiddenBones) && ok;
  ok = Float(stream, "m_fGlobalScale", m_fGlobalScale) && ok;
  if (!saving) {
    // A saved state is outside data: a count the skeleton cannot hold fails the load.
    if (!ok || bones < 1 || bones > 0xFFFF || attached < 0 || attached > kMaxAttachments) return false;
    m_nBones = std::uint16_t(bones);
    m_nAttached = 0;
  }
  for (std::int32_t i = 0; i < attached; ++i) {
    Attachment entry = saving ? m_Attachments[i] : Attachment();
    std::int32_t geom = std::int32_t(entry.geom);
    ok = Int(stream, "m_rBaseGeom", geom) && ok;
    ok = Int(stream, "m_lBoneId", entry.bone) && ok;
    stream.SerializeFloatArray(stream.GetKeyId("m_vOffset"), &entry.offsetPosition.x, 3);
    stream.SerializeFloatArray(stream.GetKeyId("m_mOffset"), entry.offsetRotation.Floats(), 9);
    if (!saving) {
      if (!ok) return false;
      AttachGeom(object, std::uint32_t(geom), entry.bone, &entry.offsetRotation, &entry.offsetPosition);
    }
  }
  bool useRagdoll = IsRagdollActive();
  ok = Bool(stream, "bUseRagdoll", useRagdoll) && ok;
  if (useRagdoll) {
    bool dragged = saving && m_pRagdoll->IsDragged();
    ok = Bool(stream, "bIsDragdoll", dragged) && ok;
    if (!saving) {
      ReleaseRagdoll();
      if (!ok || !CreateRagdoll(object, dragged)) return false;
      m_pRagdoll->StartFromBones();
    }
  }
  ok = Float(stream, "m_fAimBlendSpeed", m_fAimBlendSpeed) && ok;
  return ok && !stream.HasError();
}

}  // namespace vq
