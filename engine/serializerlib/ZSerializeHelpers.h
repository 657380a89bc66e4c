// Small serialisation helpers shared by engine code.
#pragma once

#include <cstdint>

namespace vq {

class ISerializerStream;

// An engine time value: the field "secs" of type unsigned int.
void SerializeTimeSecs(std::uint32_t& value, ISerializerStream* stream);

}  // namespace vq
