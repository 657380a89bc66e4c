// Named scalar fields for class templates that save through any serializer-like stream
// (GetKeyId, BeginField, the value, EndField) without depending on the serializer library.
// The type codes are the serializer's field types: 2 bool, 7 unsigned int, 9 float.
#pragma once

#include <cstdint>

namespace vq {

template <class Stream>
void SerializeFloatField(Stream& s, const char* name, float& value) {
  s.BeginField(s.GetKeyId(name), 9);
  s.SerializeFloat(value);
  s.EndField(9);
}

// A 0/1 byte kept as a bool field; any non-zero byte is saved as 1.
template <class Stream>
void SerializeFlagField(Stream& s, const char* name, std::uint8_t& flag) {
  bool b = flag != 0;
  s.BeginField(s.GetKeyId(name), 2);
  s.SerializeBool(b);
  s.EndField(2);
  flag = b ? 1 : 0;
}

// A signed 32-bit member kept as an unsigned int field (same bits).
template <class Stream>
void SerializeInt32AsUIntField(Stream& s, const char* name, std::int32_t& value) {
  std::uint32_t v = static_cast<std::uint32_t>(value);
  s.BeginField(s.GetKeyId(name), 7);
  s.SerializeUInt(v);
  s.EndField(7);
  value = static_cast<std::int32_t>(v);
}

}  // namespace vq
