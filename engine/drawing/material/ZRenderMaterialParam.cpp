/*
 * Reads typed values out of the material block through record offsets, checking ranges before
 * bytes are touched. A record's own 16 bytes are checked once, when the parameter is constructed,
 * so its fields can then be read freely; the arrays, strings and items it points at are checked
 * when they are asked for. Describe walks nested lists recursively, with one line counter shared
 * by every level.
 */
#include "engine/drawing/material/ZRenderMaterialParam.h"

#include <cstdio>
#include <cstring>

namespace vq {

namespace {

// Diagnostics of a damaged block stop here: a list may refer to itself.
constexpr int kMaxDescribeDepth = 8;
// Depth alone does not bound the text: lists of ten items nested eight deep would still give 10^8
// lines.
constexpr int kMaxDescribeLines = 256;

bool IsAlphaNumeric(std::uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

void AppendLine(std::string& text, int depth, const char* line) {
  text.append(std::size_t(depth) * 2, ' ');
  text += line;
  text += '\n';
}

}  // namespace

std::string FourCCToText(std::uint32_t value) {
  // 0x42494E00 gives last = 3 and "BIN", while 0x42004E00 gives "B.N": a zero byte is dropped only
  // at the end.
  int last = 0;  // bytes up to the last non-zero one, counted from the most significant
  for (int i = 0; i < 4; ++i)
    if ((value >> (24 - 8 * i)) & 0xFF) last = i + 1;
  std::string text;
  for (int i = 0; i < last; ++i) {
    const std::uint8_t c = std::uint8_t(value >> (24 - 8 * i));
    text += IsAlphaNumeric(c) ? char(c) : '.';
  }
  return text;
}

// Assembling single bytes gives the same value on any host byte order and needs no alignment of
// the offset.
std::uint32_t ZRenderMaterialData::ReadU32(std::uint32_t offset) const {
  const std::uint8_t* p = m_pBytes + offset;
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
         (std::uint32_t(p[3]) << 24);
}

const char* MaterialParamTypeName(std::uint32_t type) {
  switch (type) {
    case 0:
      return "float";
    case 1:
      return "char";
    case 2:
      return "uint32";
    case 3:
      return "list";
    default:
      return "unknown";
  }
}

// A record that does not fit leaves m_pData null, and its fields then read as 0. Type 0 is float,
// which is why Is() tests validity before comparing types.
ZRenderMaterialParam::ZRenderMaterialParam(const ZRenderMaterialData* data, std::uint32_t offset) {
  if (data && data->Contains(offset, kRecordSize)) {
    m_pData = data;
    m_lOffset = offset;
  }
}

// A count of 0 fails for every i, so an empty record has no element.
bool ZRenderMaterialParam::ElementOffset(std::uint32_t i, std::uint32_t& offset) const {
  const std::uint32_t count = GetCount();
  if (!IsValid() || i >= count) return false;
  // One value stands in the record itself, several in an array.
  if (count == 1) {
    // This is the value field, inside the record the constructor has already checked.
    offset = m_lOffset + 4;
    return true;
  }
  // The sum needs 64 bits: value 0xFFFFFFFC with i = 1 gives 0x100000000, which would wrap to 0 in
  // 32 bits and read the start of the block.
  const std::uint64_t at = std::uint64_t(GetValue()) + std::uint64_t(i) * 4;
  if (at > 0xFFFFFFFFull || !m_pData->Contains(std::uint32_t(at), 4)) return false;
  offset = std::uint32_t(at);
  return true;
}

bool ZRenderMaterialParam::GetUInt(std::uint32_t i, std::uint32_t& value) const {
  std::uint32_t at = 0;
  if (!Is(ZMaterialParamType::UInt32) || !ElementOffset(i, at)) return false;
  value = m_pData->ReadU32(at);
  return true;
}

bool ZRenderMaterialParam::GetFloat(std::uint32_t i, float& value) const {
  std::uint32_t at = 0;
  if (!Is(ZMaterialParamType::Float) || !ElementOffset(i, at)) return false;
  const std::uint32_t bits = m_pData->ReadU32(at);
  // Copying the bits reinterprets them as a float without breaking the aliasing rules.
  std::memcpy(&value, &bits, 4);
  return true;
}

bool ZRenderMaterialParam::HasValues(ZMaterialParamType type) const {
  if (!Is(type)) return false;
  const std::uint32_t count = GetCount();
  // With one value there is no array to check, and GetValue() is then the value itself, not an
  // offset. A count of 0 also passes, although no element can be read.
  return count <= 1 || m_pData->Contains(GetValue(), std::uint64_t(count) * 4);
}

const char* ZRenderMaterialParam::GetString() const {
  if (!Is(ZMaterialParamType::Char)) return nullptr;
  const std::uint32_t at = GetValue();
  // Resolve accepts the end offset, so it is ruled out here; at least one byte is left to search.
  if (at >= m_pData->Size()) return nullptr;
  const auto* start = reinterpret_cast<const char*>(m_pData->Resolve(at));
  // The terminator must lie inside the block.
  if (!std::memchr(start, 0, m_pData->Size() - at)) return nullptr;
  return start;
}

// The product is taken in 64 bits: 0x10000000 items of 16 bytes would wrap to 0 in 32 bits and
// pass as an empty array.
bool ZRenderMaterialParam::HasItems() const {
  return Is(ZMaterialParamType::List) &&
         m_pData->Contains(GetValue(), std::uint64_t(GetCount()) * kRecordSize);
}

ZRenderMaterialParam ZRenderMaterialParam::GetItem(std::uint32_t i) const {
  if (!Is(ZMaterialParamType::List) || i >= GetCount()) return {};
  // Only the index and the wrap are tested here; the constructor rejects an item outside the
  // block. Items that fit can therefore be read even from a list whose array is cut off.
  const std::uint64_t at = std::uint64_t(GetValue()) + std::uint64_t(i) * kRecordSize;
  if (at > 0xFFFFFFFFull) return {};
  return ZRenderMaterialParam(m_pData, std::uint32_t(at));
}

bool ZRenderMaterialParam::FindListItem(std::uint32_t key, ZRenderMaterialParam& item) const {
  // Checking the whole array first also bounds the loop, since a count larger than the block can
  // hold never reaches it. `item` is left untouched when nothing is found.
  if (!HasItems()) return false;
  const std::uint32_t count = GetCount();
  for (std::uint32_t i = 0; i < count; ++i) {
    const ZRenderMaterialParam candidate = GetItem(i);
    if (candidate.GetName() == key) {
      item = candidate;
      return true;
    }
  }
  return false;
}

std::string ZRenderMaterialParam::Describe() const {
  std::string text;
  int lines = 0;
  DescribeInto(text, 0, lines);
  return text;
}

void ZRenderMaterialParam::DescribeInto(std::string& text, int depth, int& lines) const {
  char line[128];
  // Calls 1 to 256 print, call 257 prints "..." and later ones only count. The loops below run
  // while lines <= 256, so that the extra call can happen, and stop once it has.
  auto emit = [&](const char* content) {
    if (lines < kMaxDescribeLines)
      AppendLine(text, depth, content);
    else if (lines == kMaxDescribeLines)
      AppendLine(text, depth, "...");
    ++lines;
  };
  if (!IsValid()) {
    emit("(record outside the material data)");
    return;
  }
  const std::uint32_t type = GetType(), count = GetCount();
  std::snprintf(line, sizeof line, "Name:%s Type:%10s Size:%4d", FourCCToText(GetName()).c_str(),
                MaterialParamTypeName(type), int(count));
  emit(line);
  switch (ZMaterialParamType(type)) {
    case ZMaterialParamType::Float:
      for (std::uint32_t i = 0; i < count && lines <= kMaxDescribeLines; ++i) {
        float value = 0;
        // Elements are contiguous, so once one lies outside the block the later ones do too.
        if (!GetFloat(i, value)) break;
        // The largest float has 39 digits before the point, which fits in the 128 characters of
        // `line`.
        std::snprintf(line, sizeof line, "[%2d] %.4f", int(i), double(value));
        emit(line);
      }
      break;
    case ZMaterialParamType::UInt32:
      for (std::uint32_t i = 0; i < count && lines <= kMaxDescribeLines; ++i) {
        std::uint32_t value = 0;
        if (!GetUInt(i, value)) break;
        std::snprintf(line, sizeof line, "[%2d] %4d", int(i), int(value));
        emit(line);
      }
      break;
    case ZMaterialParamType::Char: {
      const char* s = GetString();
      std::string out = "String ";
      out += s ? std::string(s).substr(0, 96) : "(outside the material data)";
      emit(out.c_str());
      break;
    }
    case ZMaterialParamType::List:
      emit("List:");
      // The root is depth 0, so a list at depth 8 prints its heading but none of its items.
      if (depth >= kMaxDescribeDepth) {
        AppendLine(text, depth + 1, "...");
        break;
      }
      for (std::uint32_t i = 0; i < count && lines <= kMaxDescribeLines; ++i)
        GetItem(i).DescribeInto(text, depth + 1, lines);
      break;
    default:
      break;
  }
}

}  // namespace vq
