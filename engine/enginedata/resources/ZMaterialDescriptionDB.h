// The material description table of a scene: materials by property columns ("SoundMaterial",
// "ContactSound", "ContactDust", "BloodTrails", ...) whose values physics, sound and effects
// read by material id (1-based).
//
// The table lies in the scene data block; its first six 32-bit words are the byte offsets
// from the block of the material table, the column table and the list table, the row size in
// bytes, and the offsets of the string table and the row data:
//   material table  u32 count; count × {u32 name string index, u32 material id}
//   column table    u32 count; count × {u32 name string index, u32 value type,
//                                       u32 offset in a row, u32 list index or 0xFFFFFFFF}
//   list table      u32 count; count × {u32 name string index, u32 offset of the list};
//                   a list is u32 count; count × {u32 entry name string index, i32 value}
//   string table    u32 count; count × u32 offset of a zero-terminated name
//   row data        one row per material, material id 1 first
// A list column's cell holds the element stride followed by one element per list entry.
// Value type 4 holds geom ids (1-based, -1 none) until ResolveIds turns them into ZGEOMREFs
// (32-bit handles, written over the ids in place). Everything is checked when the table is
// attached; afterwards look-ups only index validated ranges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vq {

class ZMaterialDescriptionDB {
 public:
  static constexpr std::uint32_t kGeomIdType = 4;
  static constexpr std::uint32_t kNoList = 0xFFFFFFFFu;

  ZMaterialDescriptionDB() = default;
  ZMaterialDescriptionDB(const ZMaterialDescriptionDB&) = delete;
  ZMaterialDescriptionDB& operator=(const ZMaterialDescriptionDB&) = delete;

  // Attaches the table at the start of `block` (borrowed; it must outlive this object).
  // False, with `error` naming the fault, when any count, offset or string runs outside it.
  bool Attach(std::uint8_t* block, std::size_t size, std::string& error);

  int GetMaterialCount() const { return static_cast<int>(m_materialCount); }
  int GetColumnCount() const { return static_cast<int>(m_columnCount); }

  // Exact name comparisons; -1 when absent.
  int FindMaterial(const char* name) const;
  int FindProperty(const char* name) const;
  int FindListValue(const char* listName, const char* entryName) const;
  // The value type of a column (4: geom ids); 0 for a column out of range.
  std::uint32_t GetPropertyType(int column) const;

  // The value of a column for a material (a list column: its first element). The column's
  // type must be `type` (a programming error otherwise); null, with a log line, for a
  // material id or column out of range.
  void* GetValue(std::uint32_t type, int materialId, int column) const;
  // The 32-bit word of a column for a material, whatever the column's type (characters read
  // their contact and sound columns this way); 0 for material id 0 and for a material id or
  // column out of range.
  std::uint32_t GetFieldValue(int materialId, int column) const;
  // Element `element` of a list column's cell; null when out of range.
  void* GetListValue(std::uint32_t type, int materialId, int column, int element) const;

  // Turns every geom id of type-4 columns into the handle at that 1-based position of
  // `ids` (-1, or an id past the table, becomes 0).
  void ResolveIds(const std::uint32_t* ids, std::size_t idCount);

 private:
  struct Column {
    std::uint32_t name, type, offset, list;
  };
  void Reset();
  const char* String(std::uint32_t index) const;
  Column ColumnAt(int column) const;
  std::uint32_t ListCount(std::uint32_t list) const;
  std::uint8_t* Cell(int materialId, const Column& c) const;
  std::uint32_t Word(std::size_t at) const;

  std::uint8_t* m_pBlock = nullptr;
  std::size_t m_size = 0;
  std::size_t m_materials = 0, m_columns = 0, m_lists = 0, m_strings = 0, m_rows = 0;
  std::uint32_t m_materialCount = 0, m_columnCount = 0, m_listCount = 0, m_stringCount = 0;
  std::uint32_t m_rowSize = 0;
};

}  // namespace vq
