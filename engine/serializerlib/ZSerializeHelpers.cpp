/*
 * Exchanges keyed scalars and interned strings with a stream, using the same calls for both
 * directions: a value goes in by reference, so an output stream takes it and an input stream can
 * overwrite it. The typed scalar functions pick a field type and hand over to KeyedField, which
 * brackets the value between BeginField and EndField and reports whether the key was there.
 */
#include "engine/serializerlib/ZSerializeHelpers.h"

#include "engine/serializerlib/ISerializerStream.h"
#include "engine/zstdlib/text/ZInternString.h"

namespace vq {

void SerializeTimeSecs(std::uint32_t& value, ISerializerStream* stream) {
  static ZSerializerKey s_secs("secs");
  stream->BeginField(s_secs.Id(stream), kFieldUInt);
  stream->SerializeUInt(value);
  stream->EndField(kFieldUInt);
}

namespace serialize_helpers {

// Type is a compile-time constant, so if constexpr drops the calls for other field types; with
// plain ifs, a float value would not bind to the integer overloads and the template would not
// compile.
template <int Type, class T>
bool KeyedField(ISerializerStream& stream, const char* name, T& value) {
  const bool present = stream.BeginField(stream.GetKeyId(name), Type);
  if (present) {
    if constexpr (Type == kFieldFloat) stream.SerializeFloat(value);
    if constexpr (Type == kFieldInt) stream.SerializeInt(value);
    if constexpr (Type == kFieldUInt) stream.SerializeUInt(value);
    if constexpr (Type == kFieldBool) stream.SerializeBool(value);
    if constexpr (Type == kFieldUShort) stream.SerializeUShort(value);
    if constexpr (Type == kFieldUChar) stream.SerializeUChar(value);
    if constexpr (Type == kFieldShort) stream.SerializeShort(value);
    if constexpr (Type == kFieldChar) {
      // char and std::int8_t are distinct types, so the value passes through a local. The cast
      // back through std::int8_t keeps the sign where plain char is unsigned: byte 0xFF comes back
      // as -1.
      char c = static_cast<char>(value);
      stream.SerializeChar(c);
      value = static_cast<std::int8_t>(c);
    }
  }
  // Also reached when the key was absent, so BeginField and EndField stay paired.
  stream.EndField(Type);
  return present;
}

}  // namespace serialize_helpers

bool SerializeKeyedInt(ISerializerStream& stream, const char* name, std::int32_t& value) {
  return serialize_helpers::KeyedField<kFieldInt>(stream, name, value);
}
bool SerializeKeyedUInt(ISerializerStream& stream, const char* name, std::uint32_t& value) {
  return serialize_helpers::KeyedField<kFieldUInt>(stream, name, value);
}
bool SerializeKeyedFloat(ISerializerStream& stream, const char* name, float& value) {
  return serialize_helpers::KeyedField<kFieldFloat>(stream, name, value);
}
bool SerializeKeyedFloats(ISerializerStream& stream, const char* name, float* values, int count) {
  bool ok = true;
  // The call stands left of &&, so a missing field does not stop the loop: with count 3 and the
  // second missing, the third is still exchanged and the result is false.
  for (int i = 0; i < count; ++i) ok = SerializeKeyedFloat(stream, name, values[i]) && ok;
  return ok;
}
bool SerializeKeyedBool(ISerializerStream& stream, const char* name, bool& value) {
  return serialize_helpers::KeyedField<kFieldBool>(stream, name, value);
}
bool SerializeKeyedUShort(ISerializerStream& stream, const char* name, std::uint16_t& value) {
  return serialize_helpers::KeyedField<kFieldUShort>(stream, name, value);
}
bool SerializeKeyedUChar(ISerializerStream& stream, const char* name, std::uint8_t& value) {
  return serialize_helpers::KeyedField<kFieldUChar>(stream, name, value);
}
bool SerializeKeyedChar(ISerializerStream& stream, const char* name, std::int8_t& value) {
  return serialize_helpers::KeyedField<kFieldChar>(stream, name, value);
}
bool SerializeKeyedShort(ISerializerStream& stream, const char* name, std::int16_t& value) {
  return serialize_helpers::KeyedField<kFieldShort>(stream, name, value);
}

// Interned strings travel as type-11 fields through the stream's string table.
void ZInternString::SaveText(ISerializerStream* stream, std::int32_t key) const {
  const char* text = Text();
  stream->BeginField(key, kFieldString);
  stream->SerializeStringId(text);
  stream->EndField(kFieldString);
}

void ZInternString::LoadText(ISerializerStream* stream, std::int32_t key) {
  const char* text = nullptr;
  stream->BeginField(key, kFieldString);
  stream->SerializeStringId(text);
  stream->EndField(kFieldString);
  // Text left null by the stream empties the string, so no earlier value survives a load.
  if (text) {
    Assign(text);
  } else {
    Release();
  }
}

}  // namespace vq
