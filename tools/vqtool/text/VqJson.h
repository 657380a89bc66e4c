// A small JSON writer for the tool's dumps: objects and arrays written in order, keys in the
// order given. Floats are written as the shortest decimal that reads back to the same binary32
// (NaN and the infinities as the strings "NaN", "Infinity", "-Infinity"); texts are bytes taken
// as Latin-1 characters and escaped; byte runs as lowercase hexadecimal strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vq::tool {

class JsonWriter {
 public:
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  // The key of the next value inside an object.
  JsonWriter& Key(std::string_view key);
  JsonWriter& Int(std::int64_t value);
  JsonWriter& UInt(std::uint64_t value);
  JsonWriter& Float(float value);
  JsonWriter& String(std::string_view latin1);
  JsonWriter& Hex(const std::uint8_t* bytes, std::size_t size);
  JsonWriter& Bool(bool value);
  // A value written elsewhere (another writer's whole text).
  JsonWriter& Raw(std::string_view json);

  const std::string& Text() const { return m_Text; }

 private:
  void BeforeValue();
  void AppendString(std::string_view latin1);
  std::string m_Text;
  std::vector<bool> m_First;  // per open container: no element written yet
  bool m_AfterKey = false;
};

}  // namespace vq::tool
