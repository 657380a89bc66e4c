// Material parameter records: the typed, named values a material's data is made of.
//
// A record is 16 bytes, little-endian, inside the material data block: {name (FourCC, first
// character in the most significant byte, so "BIND" is 0x42494E44), value or offset, count,
// type}. Type 0 float and 2 uint32 hold a single value inline and several through the offset
// of an array; type 1 char is always the offset of a NUL-terminated string; type 3 list is the
// offset of an array of count records, which may be lists again. Offsets count from the start
// of the block.
//
// The block comes from a scene package, so nothing here trusts it: a record, array, item list
// or string that does not lie wholly inside the block reads as absent (null, false), and no
// count read from the block sizes an allocation.
#pragma once

#include <cstdint>
#include <string>

namespace vq {

// A four-character code as the value it is compared by.
constexpr std::uint32_t MakeFourCC(const char (&text)[5]) {
  return (std::uint32_t(std::uint8_t(text[0])) << 24) | (std::uint32_t(std::uint8_t(text[1])) << 16) |
         (std::uint32_t(std::uint8_t(text[2])) << 8) | std::uint32_t(std::uint8_t(text[3]));
}

// Each byte from the most significant down to the last non-zero one: letters and digits as
// themselves, anything else as ".".
std::string FourCCToText(std::uint32_t value);

// The material data block: its bytes (borrowed) and their count.
class ZRenderMaterialData {
 public:
  ZRenderMaterialData(const std::uint8_t* bytes, std::uint32_t size) : m_pBytes(bytes), m_lSize(size) {}
  std::uint32_t Size() const { return m_lSize; }
  // True when `bytes` bytes from `offset` lie inside the block.
  bool Contains(std::uint32_t offset, std::uint64_t bytes) const {
    return offset <= m_lSize && bytes <= std::uint64_t(m_lSize - offset);
  }
  // The byte at `offset` (the end included), or null past it.
  const std::uint8_t* Resolve(std::uint32_t offset) const {
    return offset <= m_lSize ? m_pBytes + offset : nullptr;
  }
  std::uint32_t ReadU32(std::uint32_t offset) const;  // the caller has checked Contains(offset, 4)

 private:
  const std::uint8_t* m_pBytes;
  std::uint32_t m_lSize;
};

enum class ZMaterialParamType : std::uint32_t { Float = 0, Char = 1, UInt32 = 2, List = 3 };

// "float", "char", "uint32", "list", or "unknown".
const char* MaterialParamTypeName(std::uint32_t type);

// One parameter record: the block and the record's offset. A value type; the default one (and
// one whose record lies outside the block) is not valid and answers every query as absent.
class ZRenderMaterialParam {
 public:
  static constexpr std::uint32_t kRecordSize = 16;

  ZRenderMaterialParam() = default;
  ZRenderMaterialParam(const ZRenderMaterialData* data, std::uint32_t offset);

  bool IsValid() const { return m_pData != nullptr; }
  const ZRenderMaterialData* GetData() const { return m_pData; }
  std::uint32_t GetOffset() const { return m_lOffset; }
  std::uint32_t GetName() const { return Field(0); }
  std::uint32_t GetValue() const { return Field(4); }
  std::uint32_t GetCount() const { return Field(8); }
  std::uint32_t GetType() const { return Field(12); }
  bool Is(ZMaterialParamType type) const { return IsValid() && GetType() == std::uint32_t(type); }

  // Element i (below the count) of a float or uint32 record; false when the record has
  // another type or the element is not inside the block.
  bool GetFloat(std::uint32_t i, float& value) const;
  bool GetUInt(std::uint32_t i, std::uint32_t& value) const;
  // The whole array of a float or uint32 record is inside the block.
  bool HasValues(ZMaterialParamType type) const;
  // The string of a char record, or null (another type, or not terminated inside the block).
  const char* GetString() const;
  // Item i of a list record (invalid past the count or outside the block).
  ZRenderMaterialParam GetItem(std::uint32_t i) const;
  // The list's item array is inside the block.
  bool HasItems() const;
  // The first item named `key` of a list record; false when there is none.
  bool FindListItem(std::uint32_t key, ZRenderMaterialParam& item) const;

  // The record as diagnostic text, one line each: "Name:%s Type:%10s Size:%4d", then per
  // element "[%2d] %.4f", "String %s", "[%2d] %4d" or "List:" with the items two spaces
  // further in. Nesting and length are bounded so that a self-referring list ends.
  std::string Describe() const;

 private:
  std::uint32_t Field(std::uint32_t at) const { return m_pData ? m_pData->ReadU32(m_lOffset + at) : 0; }
  // The offset of element i of 4-byte elements, or false.
  bool ElementOffset(std::uint32_t i, std::uint32_t& offset) const;
  void DescribeInto(std::string& text, int depth, int& lines) const;

  const ZRenderMaterialData* m_pData = nullptr;
  std::uint32_t m_lOffset = 0;
};

}  // namespace vq
