// The property handlers the controls' persisted properties share: an integer member of any
// width read and written as an integer field, a float member as a float field, and a member's
// offset from the object's serializable base. Channel masks: 1 the scene data, 2 saved games.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/RTPProperties.h"

namespace vq::controlprops {

constexpr std::uint32_t kScene = 1u << 0;
constexpr std::uint32_t kSave = 1u << 1;
constexpr std::uint32_t kBoth = kScene | kSave;

template <class T>
void IntField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  T* member = p.Member<T>(object);
  std::int32_t v = std::int32_t(*member);
  if (stream->BeginField(stream->GetKeyId(p.name), kFieldInt)) stream->SerializeInt(v);
  stream->EndField(kFieldInt);
  if (!stream->IsWriting()) *member = T(v);
}

inline void FloatField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  stream->SerializeFloatArray(stream->GetKeyId(p.name), p.Member<float>(object), 1);
}

// The offset of a member from the serializable base of an object of class C.
template <class C, class M>
std::uint32_t OffsetOf(M C::*member) {
  alignas(C) static unsigned char probe[sizeof(C)];
  auto* object = reinterpret_cast<C*>(probe);
  auto* base = static_cast<ZSerializableBase*>(object);
  return std::uint32_t(reinterpret_cast<const char*>(&(object->*member)) - reinterpret_cast<const char*>(base));
}

// Event data words carry floats as their bits.
inline float FloatOfBits(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}
inline std::uint32_t BitsOfFloat(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

}  // namespace vq::controlprops
