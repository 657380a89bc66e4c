// Property-descriptor helpers of the camera modes: member offsets from the serialisable base
// and the handlers of their saved fields. The modes keep their state in saved games only
// (channel 1).
#pragma once

#include <cstdint>
#include <type_traits>

#include "common/basic/ZAssert.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/RTPProperties.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq::wq3cameraprops {

constexpr std::uint32_t kSave = 1u << 1;

// The byte offset of a member of C (or of one of its bases) from C's serialisable base.
template <class C, class M, class B>
std::uint32_t OffsetOf(M B::*member) {
  alignas(C) static unsigned char probe[sizeof(C)];
  auto* object = reinterpret_cast<C*>(probe);
  auto* base = static_cast<ZSerializableBase*>(object);
  // Offsets are unsigned: the serialisable base must come before the member's base.
  VQ_ASSERT(reinterpret_cast<const char*>(&(object->*member)) >= reinterpret_cast<const char*>(base));
  return std::uint32_t(reinterpret_cast<const char*>(&(object->*member)) - reinterpret_cast<const char*>(base));
}

inline void FloatField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  SerializeKeyedFloat(*stream, p.name, *p.Member<float>(object));
}

inline void IntField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  SerializeKeyedInt(*stream, p.name, *p.Member<std::int32_t>(object));
}

inline void BoolField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  SerializeKeyedBool(*stream, p.name, *p.Member<bool>(object));
}

// Three floats under one key.
inline void Vec3Field(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  ZVec3& v = *p.Member<ZVec3>(object);
  static_assert(sizeof(ZVec3) == 3 * sizeof(float) && std::is_standard_layout_v<ZVec3>);
  stream->SerializeFloatArray(stream->GetKeyId(p.name), &v.x, 3);
}

}  // namespace vq::wq3cameraprops
