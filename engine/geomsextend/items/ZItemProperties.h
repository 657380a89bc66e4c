// Property-descriptor helpers shared by the item classes: member offsets from the serialisable
// base and the handlers of plain fields. Channel masks: scene data (channel 0), saved games
// (channel 1), or both.
#pragma once

#include <cstdint>

#include "engine/serializerlib/RTPProperties.h"
#include "engine/zstdlib/containers/ZRefTab.h"

namespace vq::itemprops {

constexpr std::uint32_t kScene = 1u << 0;
constexpr std::uint32_t kSave = 1u << 1;
constexpr std::uint32_t kBoth = kScene | kSave;

template <class C, class M>
std::uint32_t OffsetOf(M C::*member) {
  alignas(C) static unsigned char probe[sizeof(C)];
  auto* object = reinterpret_cast<C*>(probe);
  auto* base = static_cast<ZSerializableBase*>(object);
  return std::uint32_t(reinterpret_cast<const char*>(&(object->*member)) - reinterpret_cast<const char*>(base));
}

// A 32-bit integer, float or bool member as one field under the property's name.
template <class T>
void PlainField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  T* member = p.Member<T>(object);
  if constexpr (std::is_same_v<T, bool>) {
    if (stream->BeginField(stream->GetKeyId(p.name), kFieldBool)) stream->SerializeBool(*member);
    stream->EndField(kFieldBool);
  } else if constexpr (std::is_same_v<T, float>) {
    if (stream->BeginField(stream->GetKeyId(p.name), kFieldFloat)) stream->SerializeFloat(*member);
    stream->EndField(kFieldFloat);
  } else {
    static_assert(sizeof(T) == 4);
    std::int32_t v = std::int32_t(*member);
    if (stream->BeginField(stream->GetKeyId(p.name), kFieldInt)) stream->SerializeInt(v);
    stream->EndField(kFieldInt);
    *member = T(v);
  }
}

// An embedded reference table (a std::unique_ptr<REFTAB> member) as a reference list.
void RefListField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object);

}  // namespace vq::itemprops
