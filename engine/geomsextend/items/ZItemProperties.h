// Property-descriptor helpers shared by the item classes: member offsets from the serialisable
// base and the handlers of plain fields. Channel masks: scene data (channel 0), saved games
// (channel 1), or both.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/serializerlib/RTPProperties.h"
#include "engine/zstdlib/containers/ZRefTab.h"

namespace vq {

class ZGEOM;
struct ZPackedItem;

}  // namespace vq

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

// --- Scene values of the item classes: each helper answers false when the key is not `name`;
// a value of the wrong kind is refused (false); a value out of its range is logged under the
// geom's name and refused (true: the key was the class's, the member keeps its value).
namespace vq::itemscene {

bool TakeBool(ISerializerStream& stream, const ZPackedItem& value, const char* name, bool& member);
bool TakeInt(ISerializerStream& stream, const ZPackedItem& value, const char* name, std::int32_t& member,
             std::int32_t min, std::int32_t max, const char* owner);
bool TakeUInt(ISerializerStream& stream, const ZPackedItem& value, const char* name, std::uint32_t& member,
              std::uint32_t max, const char* owner);
// Finite and at least `min`.
bool TakeFloat(ISerializerStream& stream, const ZPackedItem& value, const char* name, float& member, float min,
               const char* owner);
// A value name of the enumeration.
bool TakeEnumName(ISerializerStream& stream, const ZPackedItem& value, const char* name,
                  const ZEnumDescriptor& names, std::int32_t& member, const char* owner);
template <class E>
bool TakeEnum(ISerializerStream& stream, const ZPackedItem& value, const char* name, const ZEnumDescriptor& names,
              E& member, const char* owner) {
  std::int32_t v = std::int32_t(member);
  if (!TakeEnumName(stream, value, name, names, v, owner)) return false;
  member = E(v);
  return true;
}
// The first geom of a geom path list (0 for an empty list); with `accept`, a geom it refuses
// is logged and taken as none.
bool TakeRef(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements,
             const char* name, ZGEOMREF& member, const char* owner, bool (*accept)(const ZGEOM*) = nullptr);
// Every geom of a geom path list into the table (emptied first); with `accept`, refused geoms
// are logged and left out.
bool TakeRefList(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements,
                 const char* name, REFTAB& table, const char* owner, bool (*accept)(const ZGEOM*) = nullptr);

}  // namespace vq::itemscene
