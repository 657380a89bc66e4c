/*
 * Turns the raw bytes of a scene's material data into checked class and material lists. Read first
 * collects the record offsets of both tables, then checks the classes, then the materials, because
 * a material is kept only if its class was. Offsets are tested against the data's size before they
 * are followed. A broken table ends the read, while a broken record costs just its own slot and
 * leaves an issue.
 */
#include "engine/drawing/_wintel/renderd3d/ZMaterialTableD3D.h"

#include <cstring>

#include "common/basic/ZByteOrder.h"

namespace vq {

namespace material_table_d3d {

// Type word, at byte 12 of a parameter record, that marks a list.
constexpr std::uint32_t kListType = 3;

// The offset is compared first so that size - offset cannot wrap. With size 100 and offset 80, 20
// bytes are left and a 32-byte record is refused.
bool Inside(std::uint32_t size, std::uint32_t offset, std::uint64_t bytes) {
  return offset <= size && bytes <= std::uint64_t(size - offset);
}

// The record offsets of a table from entry 1 up to the first 0 (at most `limit`); false when
// the table runs past the data before its end.
bool ReadTable(const std::uint8_t* data, std::uint32_t size, std::uint32_t table, std::uint32_t limit,
               std::vector<std::uint32_t>& offsets) {
  for (std::uint32_t entry = 1; entry <= limit; ++entry) {
    // Computed in 64 bits: a table offset of 0xFFFFFFFC plus 4 would wrap to 0 in 32 bits and pass
    // the check below.
    const std::uint64_t at = std::uint64_t(table) + 4 * std::uint64_t(entry);
    if (at > size || size - at < 4) return false;
    const std::uint32_t offset = LoadLE32(data + at);
    if (offset == 0) break;
    offsets.push_back(offset);
  }
  // A table with no 0 within `limit` entries is accepted with the entries read so far.
  return true;
}

// The root parameter at `offset` must be a list record inside the data.
const char* CheckRoot(const std::uint8_t* data, std::uint32_t size, std::uint32_t offset) {
  if (!Inside(size, offset, ZMaterialTableD3D::kParamRecordSize)) return "its root parameter lies outside the data";
  if (LoadLE32(data + offset + 12) != kListType) return "its root parameter is no list";
  return nullptr;
}

}  // namespace material_table_d3d

using namespace material_table_d3d;

bool ZMaterialTableD3D::Read(const std::uint8_t* data, std::uint32_t size, std::string& refused) {
  m_Classes.clear();
  m_Materials.clear();
  m_Issues.clear();
  // The counts stay 0 on refusal, since they are set once both tables have been read.
  m_lClassEntries = m_lMaterialEntries = 0;
  if (size < 8) {
    refused = "the material data is shorter than its header";
    return false;
  }
  std::vector<std::uint32_t> classes, materials;
  if (!ReadTable(data, size, LoadLE32(data), kMaxClasses, classes)) {
    refused = "the class table runs past the end of the data";
    return false;
  }
  if (!ReadTable(data, size, LoadLE32(data + 4), kMaxMaterials, materials)) {
    refused = "the material table runs past the end of the data";
    return false;
  }
  m_lClassEntries = std::uint32_t(classes.size());
  m_lMaterialEntries = std::uint32_t(materials.size());
  for (std::uint32_t i = 0; i < classes.size(); ++i) {
    const std::uint32_t at = classes[i];
    // The offsets start at table entry 1, so position i belongs to slot i + 1.
    auto issue = [&](const char* what) { m_Issues.push_back({true, i + 1, what}); };
    if (!Inside(size, at, kRecordSize)) {
      issue("the class record lies outside the data");
      continue;
    }
    const std::uint32_t name = LoadLE32(data + at);
    // The search for the terminator stops at the end of the data, and name < size keeps its length
    // from wrapping.
    const void* end = name < size ? std::memchr(data + name, 0, size - name) : nullptr;
    if (!end) {
      issue("the class name is not a terminated text inside the data");
      continue;
    }
    if (const char* what = CheckRoot(data, size, LoadLE32(data + at + 28))) {
      issue(what);
      continue;
    }
    m_Classes.push_back(
        {i + 1, std::string(reinterpret_cast<const char*>(data + name)), LoadLE32(data + at + 28), at});
  }
  for (std::uint32_t i = 0; i < materials.size(); ++i) {
    const std::uint32_t at = materials[i];
    auto issue = [&](const char* what) { m_Issues.push_back({false, i + 1, what}); };
    if (!Inside(size, at, kRecordSize)) {
      issue("the material record lies outside the data");
      continue;
    }
    Material m;
    m.id = i + 1;
    m.offset = at;
    m.classIndex = LoadLE32(data + at + 4);
    m.value = LoadLE32(data + at + 8);
    m.sortKey = LoadLE32(data + at + 12);
    m.objectType = LoadLE32(data + at + 16);
    m.subType = LoadLE32(data + at + 20);
    m.surface = LoadLE32(data + at + 24);
    m.root = LoadLE32(data + at + 28);
    // Index 0 and the index of a refused class both fail here, so a refused class takes its
    // materials with it.
    if (!FindClass(m.classIndex)) {
      issue("the material's class index names no class");
      continue;
    }
    if (const char* what = CheckRoot(data, size, m.root)) {
      issue(what);
      continue;
    }
    m_Materials.push_back(m);
  }
  return true;
}

const ZMaterialTableD3D::Class* ZMaterialTableD3D::FindClass(std::uint32_t index) const {
  // Searched by index, not by position, because refused classes leave gaps: without class 2, class
  // 3 sits at position 1.
  for (const Class& c : m_Classes)
    if (c.index == index) return &c;
  return nullptr;
}

}  // namespace vq
