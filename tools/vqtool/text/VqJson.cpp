/*
 * Appends JSON to one string, with a stack that records for each open container whether it is
 * still empty. Values pass through BeforeValue, which places the commas; a key takes the comma for
 * its pair and the value after it adds none. Begin and End calls must balance, because the End
 * methods pop the stack without checking it.
 */
#include "tools/vqtool/text/VqJson.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace vq::tool {

void JsonWriter::BeforeValue() {
  if (m_AfterKey) {
    m_AfterKey = false;
    return;
  }
  // A value outside any container, such as the outermost object, gets no comma.
  if (!m_First.empty()) {
    if (!m_First.back()) m_Text += ", ";
    m_First.back() = false;
  }
}

JsonWriter& JsonWriter::BeginObject() {
  BeforeValue();
  m_Text += '{';
  m_First.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::EndObject() {
  m_Text += '}';
  m_First.pop_back();
  return *this;
}

JsonWriter& JsonWriter::BeginArray() {
  BeforeValue();
  m_Text += '[';
  m_First.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  m_Text += ']';
  m_First.pop_back();
  return *this;
}

JsonWriter& JsonWriter::Key(std::string_view key) {
  BeforeValue();
  AppendString(key);
  m_Text += ": ";
  m_AfterKey = true;
  return *this;
}

JsonWriter& JsonWriter::Int(std::int64_t value) {
  BeforeValue();
  m_Text += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::UInt(std::uint64_t value) {
  BeforeValue();
  m_Text += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::Float(float value) {
  // String makes its own BeforeValue call, so these returns come first; a second call could put a
  // comma between a key and its value.
  if (std::isnan(value)) return String("NaN");
  if (std::isinf(value)) return String(value > 0 ? "Infinity" : "-Infinity");
  BeforeValue();
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  m_Text.append(buffer, result.ptr);
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view latin1) {
  BeforeValue();
  AppendString(latin1);
  return *this;
}

void JsonWriter::AppendString(std::string_view latin1) {
  m_Text += '"';
  for (unsigned char c : latin1) {
    if (c == '"' || c == '\\') {
      m_Text += '\\';
      m_Text += char(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      m_Text += escape;
    } else if (c < 0x80) {
      m_Text += char(c);
    } else {  // Latin-1 to UTF-8
      // The top two bits go in the first byte and the low six in the second: 0xE9 becomes C3 A9.
      m_Text += char(0xC0 | (c >> 6));
      m_Text += char(0x80 | (c & 0x3F));
    }
  }
  m_Text += '"';
}

JsonWriter& JsonWriter::Hex(const std::uint8_t* bytes, std::size_t size) {
  BeforeValue();
  static const char kDigits[] = "0123456789abcdef";
  m_Text += '"';
  for (std::size_t i = 0; i < size; ++i) {
    m_Text += kDigits[bytes[i] >> 4];
    m_Text += kDigits[bytes[i] & 15];
  }
  m_Text += '"';
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  BeforeValue();
  m_Text += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Raw(std::string_view json) {
  // The text goes in unescaped, so it must already be one complete JSON value.
  BeforeValue();
  m_Text += json;
  return *this;
}

}  // namespace vq::tool
