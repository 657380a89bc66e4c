// Property handlers of the window classes in this folder: one function serves reading and
// writing (the stream says which), reaching the member through the class, so no offset into an
// object is ever computed. Channel bits: kScene the scene data, kSave saved games.
#pragma once

#include <cstdint>

#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/RTPProperties.h"
#include "engine/serializerlib/ZSerializable.h"

namespace vq::winprops {

constexpr std::uint32_t kScene = 1u << 0;
constexpr std::uint32_t kSave = 1u << 1;

template <class C>
C* As(ZSerializableBase* object) {
  return static_cast<C*>(static_cast<ZSerializable*>(object));
}

// A 32-bit integer member, stored as an int field.
template <class C, class T, T C::*M>
void IntField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  T& member = As<C>(object)->*M;
  std::int32_t v = std::int32_t(member);
  if (stream->BeginField(stream->GetKeyId(p.name), kFieldInt)) stream->SerializeInt(v);
  stream->EndField(kFieldInt);
  if (!stream->IsWriting()) member = T(v);
}

// A member of N floats, stored as a float array.
template <class C, int N, float (C::*M)[N]>
void FloatsField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  stream->SerializeFloatArray(stream->GetKeyId(p.name), As<C>(object)->*M, N);
}

}  // namespace vq::winprops
