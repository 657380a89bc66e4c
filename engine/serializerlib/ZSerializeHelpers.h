// Small serialisation helpers shared by engine code.
#pragma once

#include <cstdint>

namespace vq {

class ISerializerStream;

// An engine time value: the field "secs" of type unsigned int.
void SerializeTimeSecs(std::uint32_t& value, ISerializerStream* stream);

// A scalar field under the key 'name'. False when the stream holds another key there (when
// reading), the value then left as it was; the field is closed either way.
bool SerializeKeyedInt(ISerializerStream& stream, const char* name, std::int32_t& value);
bool SerializeKeyedUInt(ISerializerStream& stream, const char* name, std::uint32_t& value);
bool SerializeKeyedFloat(ISerializerStream& stream, const char* name, float& value);
bool SerializeKeyedBool(ISerializerStream& stream, const char* name, bool& value);
bool SerializeKeyedUShort(ISerializerStream& stream, const char* name, std::uint16_t& value);
bool SerializeKeyedUChar(ISerializerStream& stream, const char* name, std::uint8_t& value);
bool SerializeKeyedChar(ISerializerStream& stream, const char* name, std::int8_t& value);
bool SerializeKeyedShort(ISerializerStream& stream, const char* name, std::int16_t& value);
// `count` float fields one after another, each under the key 'name'; false when one is missing.
bool SerializeKeyedFloats(ISerializerStream& stream, const char* name, float* values, int count);

}  // namespace vq
