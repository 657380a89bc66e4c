// Saved-game fields of the standard events. An event lists the members a saved game keeps as
// run-time properties of the save channel (channel 1): each is written and read under its
// member name, a geom reference as its 32-bit value (the scene's geom id), a message id as its
// number (the scene registers its message names in the same order whenever it loads), a
// vector as three floats, a matrix as nine.
//
// The event base keeps none of its request flags in a saved game, and a scene event is set up
// by its scene values before a saved state reaches it; so an event whose updates come and go
// with its run saves its per-frame request (FrameUpdateField) as its last field, and a restored
// event takes the request back whatever its set-up asked for.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/serializerlib/RTPProperties.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq::eventsave {

// The save-game channel's bit in a property's channel mask.
constexpr std::uint32_t kSaved = 1u << 1;
constexpr std::int32_t kMaxSavedRefs = 4096;
// True while `stream` carries a saved game.
inline bool IsSaveGame(const ISerializerStream* stream) { return stream->Channel() == 1; }

void BoolHandler(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object);
void IntHandler(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object);
void ShortHandler(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object);
void FloatHandler(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object);
void Vec3Handler(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object);
void Mat3Handler(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object);
void FrameUpdateHandler(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object);
void RefListHandler(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object);
// A list of geom references under `name` (the form RefListHandler uses); false, with a log line
// and the list left empty, for a saved list that is damaged or longer than kMaxSavedRefs.
bool SerializeRefs(ISerializerStream* stream, const char* name, std::vector<ZGEOMREF>& refs);
void TimedUpdateHandler(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object);

template <int N>
void FloatsHandler(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  stream->SerializeFloatArray(stream->GetKeyId(p.name), p.Member<float>(object), N);
}

// The byte offset of `member` from the ZSerializableBase of a T, as the handlers receive it.
template <class T, class M>
std::uint32_t OffsetOf(M T::*member) {
  alignas(T) static unsigned char probe[sizeof(T)];
  auto* object = reinterpret_cast<T*>(probe);
  auto* base = static_cast<ZSerializableBase*>(object);
  return std::uint32_t(reinterpret_cast<const char*>(&(object->*member)) - reinterpret_cast<const char*>(base));
}

// A save-channel property for a member of T: bool, a 32-bit integer (references, ticks), a
// 16-bit message id, float, ZVec3, ZMat3, an array of floats (its length in the stream's
// array) or a list of geom references (a count, then the references; a saved list longer
// than kMaxSavedRefs is refused as damage and loads empty).
template <class T, class M>
RTP::cProperty Field(const char* name, M T::*member) {
  RTP::PropertyHandler handler = nullptr;
  if constexpr (std::is_same_v<M, bool>) {
    handler = &BoolHandler;
  } else if constexpr (std::is_same_v<M, std::int32_t> || std::is_same_v<M, std::uint32_t>) {
    handler = &IntHandler;
  } else if constexpr (std::is_same_v<M, std::uint16_t>) {
    handler = &ShortHandler;
  } else if constexpr (std::is_same_v<M, float>) {
    handler = &FloatHandler;
  } else if constexpr (std::is_same_v<M, ZVec3>) {
    handler = &Vec3Handler;
  } else if constexpr (std::is_same_v<M, ZMat3>) {
    handler = &Mat3Handler;
  } else if constexpr (std::is_same_v<M, std::vector<ZGEOMREF>>) {
    handler = &RefListHandler;
  } else if constexpr (std::is_enum_v<M> && sizeof(M) == 4) {
    handler = &IntHandler;
  } else {
    static_assert(std::is_array_v<M> && std::is_same_v<std::remove_extent_t<M>, float>, "no saved form");
    handler = &FloatsHandler<int(std::extent_v<M>)>;
  }
  return RTP::cProperty{name, kSaved, OffsetOf(member), handler, handler};
}

// Element `index` of a float array member (its Field) as a float field of its own.
inline RTP::cProperty FloatElement(const char* name, RTP::cProperty array, std::uint32_t index) {
  array.name = name;
  array.offset += index * std::uint32_t(sizeof(float));
  array.read = array.write = &FloatHandler;
  return array;
}

// The event's per-frame update request: written from its flags; read back, it turns the
// updates on or off (never while paused).
template <class T>
RTP::cProperty FrameUpdateField() {
  static_assert(std::is_base_of_v<ZEventBase, T>);
  return RTP::cProperty{"m_bFrameUpdate", kSaved, OffsetOf(&T::m_Flags), &FrameUpdateHandler, &FrameUpdateHandler};
}

// The event's timed updates: the interval, the next time and the request, in this order (three
// properties). Read back, the request is taken as saved, timer and all.
template <class T>
std::array<RTP::cProperty, 3> TimedUpdateFields() {
  static_assert(std::is_base_of_v<ZEventBase, T>);
  return {Field("m_fInterval", &ZEventBase::m_fInterval), Field("m_NextTime", &ZEventBase::m_NextTime),
          RTP::cProperty{"m_bTimedUpdate", kSaved, OffsetOf(&ZEventBase::m_Flags), &TimedUpdateHandler,
                         &TimedUpdateHandler}};
}

}  // namespace vq::eventsave
