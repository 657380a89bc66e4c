/*
 * Moves single event members to and from a scene state stream, with one handler for each kind of
 * value. A handler finds its member through the property, turns the property's name into a key and
 * makes the same stream calls for saving and loading. The two update handlers work on bits of the
 * event's flags instead, and on loading they also apply the new state to the event.
 */
#include "engine/eventsbase/services/ZEventSaveFields.h"

#include "common/basic/ZLog.h"

namespace vq::eventsave {

namespace {

// When BeginField returns false the member keeps its value, but EndField is still called. Type
// must be the field kind that op's Serialize call handles.
template <class T, int Type, class Op>
void ScalarField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object, Op op) {
  T* member = p.Member<T>(object);
  if (stream->BeginField(stream->GetKeyId(p.name), Type)) op(*stream, *member);
  stream->EndField(Type);
}

// These casts are unchecked, so a property using this must belong to a ZEventBase.
ZEventBase* EventOf(ZSerializableBase* object) {
  return static_cast<ZEventBase*>(static_cast<RTP::cBase*>(static_cast<ZSerializable*>(object)));
}

}  // namespace

void BoolHandler(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  ScalarField<bool, kFieldBool>(p, stream, object, [](ISerializerStream& s, bool& v) { s.SerializeBool(v); });
}

void IntHandler(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  ScalarField<std::int32_t, kFieldInt>(p, stream, object,
                                       [](ISerializerStream& s, std::int32_t& v) { s.SerializeInt(v); });
}

// The member is unsigned, 0 to 65535.
void ShortHandler(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  ScalarField<std::uint16_t, kFieldUShort>(p, stream, object,
                                           [](ISerializerStream& s, std::uint16_t& v) { s.SerializeUShort(v); });
}

void FloatHandler(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  ScalarField<float, kFieldFloat>(p, stream, object, [](ISerializerStream& s, float& v) { s.SerializeFloat(v); });
}

// Passes the address of x with a count of 3, so ZVec3 must hold its floats side by side.
void Vec3Handler(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  stream->SerializeFloatArray(stream->GetKeyId(p.name), &p.Member<ZVec3>(object)->x, 3);
}

void Mat3Handler(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  stream->SerializeFloatArray(stream->GetKeyId(p.name), p.Member<ZMat3>(object)->Floats(), 9);
}

void FrameUpdateHandler(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  ZEventBase* event = EventOf(object);
  bool on = (event->m_Flags & kEventFrameUpdate) != 0;
  if (stream->BeginField(stream->GetKeyId(p.name), kFieldBool)) {
    stream->SerializeBool(on);
    // Only a value that was read without error may switch the event; saving leaves it untouched.
    if (!stream->IsWriting() && !stream->HasError()) {
      if (on) {
        event->EnableFrameUpdate(false);
      } else {
        event->DisableFrameUpdate();
      }
    }
  }
  stream->EndField(kFieldBool);
}

// Writes the count first and then one int field per reference, all under the same key: three geoms
// give a count of 3 and an array of three fields. On loading the old list is dropped, and a
// refused count leaves it empty.
bool SerializeRefs(ISerializerStream* stream, const char* name, std::vector<ZGEOMREF>& refs) {
  const std::int32_t key = stream->GetKeyId(name);
  std::int32_t count = std::int32_t(refs.size());
  stream->SerializeCount(key, count);
  if (!stream->IsWriting()) {
    refs.clear();
    if (stream->HasError() || count < 0 || count > kMaxSavedRefs) {
      Log("Scene state: a saved list \"%s\" of %d geoms is refused", name, count);
      return false;
    }
    // Sized only after the range check, so a damaged count cannot cause a huge allocation.
    refs.resize(std::size_t(count), 0);
  }
  // An empty list has no array at all, in either direction; saving and loading must agree on this.
  if (count == 0) return true;
  stream->BeginArray(key, count);
  for (ZGEOMREF& ref : refs) {
    // SerializeInt needs a 32-bit signed variable to work on, hence the copy in and back out.
    std::int32_t v = std::int32_t(ref);
    stream->BeginField(key, kFieldInt);
    stream->SerializeInt(v);
    stream->EndField(kFieldInt);
    ref = ZGEOMREF(v);
  }
  stream->EndArray();
  return !stream->HasError();
}

void RefListHandler(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  SerializeRefs(stream, p.name, *p.Member<std::vector<ZGEOMREF>>(object));
}

void TimedUpdateHandler(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  ZEventBase* event = EventOf(object);
  bool on = (event->m_Flags & kEventTimedUpdate) != 0;
  if (stream->BeginField(stream->GetKeyId(p.name), kFieldBool)) {
    stream->SerializeBool(on);
    if (!stream->IsWriting() && !stream->HasError()) {
      // Not through EnableTimedUpdate: the saved next time stands, and the scene's update phase
      // is not drawn from.
      event->m_Flags = on ? (event->m_Flags | kEventTimedUpdate) : (event->m_Flags & ~kEventTimedUpdate);
      // The bit was set directly, so the update lists must be matched to it here.
      event->SyncUpdateLists();
    }
  }
  stream->EndField(kFieldBool);
}

}  // namespace vq::eventsave
