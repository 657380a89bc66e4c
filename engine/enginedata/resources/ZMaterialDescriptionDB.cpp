/*
 * Reads a material table in place from one binary block: materials, their property columns, named
 * value lists, strings and one row of cells per material. Attach checks the offsets, counts and
 * indexes up front, and the lookups rely on that instead of testing them again. Callers turn names
 * into a material id and a column, then fetch a pointer to the cell. ResolveIds rewrites the id
 * cells inside the block, so the block has to stay writable and alive while it is attached.
 */
#include "engine/enginedata/resources/ZMaterialDescriptionDB.h"

#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"

namespace vq {

// Forgets the block without freeing it; the memory stays with whoever passed it to Attach.
void ZMaterialDescriptionDB::Reset() {
  m_pBlock = nullptr;
  m_size = m_materials = m_columns = m_lists = m_strings = m_rows = 0;
  m_materialCount = m_columnCount = m_listCount = m_stringCount = m_rowSize = 0;
}

// Has no bounds check, so Attach must test an offset before anything reads through it.
std::uint32_t ZMaterialDescriptionDB::Word(std::size_t at) const { return LoadLE32(m_pBlock + at); }

// A table at `offset`: a count word and count records of `record` bytes inside the block.
static bool TableFits(std::size_t size, std::size_t offset, std::uint32_t count, std::size_t record) {
  // Comparing before subtracting keeps the unsigned difference from wrapping when the offset lies
  // past the block.
  if (offset > size || size - offset < 4) return false;
  // The product needs 64 bits: 0x20000000 records of 8 bytes would wrap to 0 in 32 bits and seem
  // to fit.
  return static_cast<std::uint64_t>(count) * record <= size - offset - 4;
}

bool ZMaterialDescriptionDB::Attach(std::uint8_t* block, std::size_t size, std::string& error) {
  Reset();
  if (!block || size < 24) {
    error = "material table: header does not fit";
    return false;
  }
  m_pBlock = block;
  m_size = size;
  m_materials = Word(0);
  m_columns = Word(4);
  m_lists = Word(8);
  m_rowSize = Word(12);
  m_strings = Word(16);
  m_rows = Word(20);
  // A failed check also detaches the block, so later name lookups return -1 instead of reading a
  // half-checked table.
  auto fail = [&](const std::string& what) {
    error = "material table: " + what;
    Reset();
    return false;
  };
  const std::size_t tables[4] = {m_materials, m_columns, m_lists, m_strings};
  // Record sizes in the order of tables: materials, columns, lists, strings.
  const std::size_t records[4] = {8, 16, 8, 4};
  std::uint32_t counts[4];
  for (int i = 0; i < 4; ++i) {
    if (tables[i] > size || size - tables[i] < 4) return fail("table offset past the block");
    counts[i] = Word(tables[i]);
    if (!TableFits(size, tables[i], counts[i], records[i])) return fail("table count past the block");
  }
  m_materialCount = counts[0];
  m_columnCount = counts[1];
  m_listCount = counts[2];
  m_stringCount = counts[3];
  // Strings are checked first because the other tables refer to them by index. Requiring a zero
  // byte before the block's end keeps strcmp inside the block.
  for (std::uint32_t i = 0; i < m_stringCount; ++i) {
    const std::size_t at = Word(m_strings + 4 + i * 4);
    if (at >= size || !std::memchr(block + at, 0, size - at)) return fail("string past the block");
  }
  for (std::uint32_t i = 0; i < m_materialCount; ++i) {
    if (Word(m_materials + 4 + i * 8) >= m_stringCount) return fail("material name index");
    const std::uint32_t id = Word(m_materials + 8 + i * 8);
    // Ids are 1-based row numbers, so this range keeps an id returned by FindMaterial within the
    // row data checked next.
    if (id < 1 || id > m_materialCount) return fail("material id out of range");
  }
  if (m_materialCount && (m_rows > size || static_cast<std::uint64_t>(m_rowSize) * m_materialCount > size - m_rows))
    return fail("row data past the block");
  for (std::uint32_t i = 0; i < m_listCount; ++i) {
    if (Word(m_lists + 4 + i * 8) >= m_stringCount) return fail("list name index");
    // A list record holds a name index and the offset of its entries, which are again a count word
    // and 8-byte records.
    const std::size_t at = Word(m_lists + 8 + i * 8);
    if (at > size || size - at < 4 || !TableFits(size, at, Word(at), 8)) return fail("list past the block");
    for (std::uint32_t k = 0; k < Word(at); ++k)
      if (Word(at + 4 + k * 8) >= m_stringCount) return fail("list entry name index");
  }
  // Columns come after the lists because ListCount reads the list a column names.
  for (int c = 0; c < static_cast<int>(m_columnCount); ++c) {
    const Column col = ColumnAt(c);
    if (col.name >= m_stringCount) return fail("column name index");
    if (col.offset > m_rowSize || m_rowSize - col.offset < 4) return fail("column offset past the row");
    if (col.list == kNoList) continue;
    if (col.list >= m_listCount) return fail("column list index");
    const std::uint32_t n = ListCount(col.list);
    for (std::uint32_t m = 1; m <= m_materialCount; ++m) {
      const std::uint8_t* cell = m_pBlock + m_rows + (m - 1) * std::size_t{m_rowSize} + col.offset;
      const std::uint32_t stride = LoadLE32(cell);
      const std::uint64_t room = m_rowSize - col.offset - 4;
      // A list cell starts with the distance between its elements, and each row may have its own.
      // With 3 elements and a stride of 8, the row must have 2 * 8 + 4 = 20 bytes left after that
      // word. An empty list needs none.
      if (n && (stride < 4 || static_cast<std::uint64_t>(n - 1) * stride + 4 > room))
        return fail("list cell past the row");
    }
  }
  return true;
}

// Returns a pointer into the block, so the name lasts only as long as the block. The index must be
// below m_stringCount.
const char* ZMaterialDescriptionDB::String(std::uint32_t index) const {
  return reinterpret_cast<const char*>(m_pBlock + Word(m_strings + 4 + index * 4));
}

ZMaterialDescriptionDB::Column ZMaterialDescriptionDB::ColumnAt(int column) const {
  const std::size_t at = m_columns + 4 + static_cast<std::size_t>(column) * 16;
  return {Word(at), Word(at + 4), Word(at + 8), Word(at + 12)};
}

std::uint32_t ZMaterialDescriptionDB::ListCount(std::uint32_t list) const {
  return Word(Word(m_lists + 8 + list * 8));
}

// Subtracts 1 because ids start at 1: id 3 with rows of 40 bytes and a column offset of 8 lies 2 *
// 40 + 8 = 88 bytes into the row data.
std::uint8_t* ZMaterialDescriptionDB::Cell(int materialId, const Column& c) const {
  return m_pBlock + m_rows + static_cast<std::size_t>(materialId - 1) * m_rowSize + c.offset;
}

// Returns the id stored in the record, not the record's position. The match is case-sensitive, and
// -1 also stands for no attached block.
int ZMaterialDescriptionDB::FindMaterial(const char* name) const {
  for (std::uint32_t i = 0; m_pBlock && i < m_materialCount; ++i)
    if (std::strcmp(String(Word(m_materials + 4 + i * 8)), name) == 0)
      return static_cast<int>(Word(m_materials + 8 + i * 8));
  return -1;
}

int ZMaterialDescriptionDB::FindProperty(const char* name) const {
  for (int c = 0; m_pBlock && c < static_cast<int>(m_columnCount); ++c)
    if (std::strcmp(String(ColumnAt(c).name), name) == 0) return c;
  return -1;
}

// Returns the value stored with the entry, not its position in the list. The search ends at the
// first list of that name, even when the entry is not in it.
int ZMaterialDescriptionDB::FindListValue(const char* listName, const char* entryName) const {
  for (std::uint32_t i = 0; m_pBlock && i < m_listCount; ++i) {
    if (std::strcmp(String(Word(m_lists + 4 + i * 8)), listName) != 0) continue;
    const std::size_t at = Word(m_lists + 8 + i * 8);
    for (std::uint32_t k = 0; k < Word(at); ++k)
      if (std::strcmp(String(Word(at + 4 + k * 8)), entryName) == 0)
        return static_cast<int>(Word(at + 8 + k * 8));
    return -1;
  }
  return -1;
}

std::uint32_t ZMaterialDescriptionDB::GetPropertyType(int column) const {
  if (!m_pBlock || column < 0 || column >= static_cast<int>(m_columnCount)) return 0;
  return ColumnAt(column).type;
}

// For a list column this is the first element, past the stride word; for a plain column it is the
// cell itself.
void* ZMaterialDescriptionDB::GetValue(std::uint32_t type, int materialId, int column) const {
  return GetListValue(type, materialId, column, 0);
}

// Material 0 gives 0 without a log line, while other ids out of range are logged by GetListValue
// and then give 0. Taking the type from the column itself satisfies the type assertion there.
std::uint32_t ZMaterialDescriptionDB::GetFieldValue(int materialId, int column) const {
  if (materialId == 0 || column < 0 || column >= GetColumnCount()) return 0;
  const void* value = GetValue(GetPropertyType(column), materialId, column);
  std::uint32_t word = 0;
  if (value) std::memcpy(&word, value, sizeof word);
  return word;
}

void* ZMaterialDescriptionDB::GetListValue(std::uint32_t type, int materialId, int column,
                                           int element) const {
  if (!m_pBlock || materialId < 1 || materialId > static_cast<int>(m_materialCount) || column < 0 ||
      column >= static_cast<int>(m_columnCount)) {
    Log("material table: material %d, column %d out of range", materialId, column);
    return nullptr;
  }
  const Column c = ColumnAt(column);
  VQ_ASSERT_MSG(c.type == type, "material table: value read with the wrong type");
  std::uint8_t* cell = Cell(materialId, c);
  // A plain column counts as a list of one, so only element 0 exists.
  if (c.list == kNoList) return element == 0 ? cell : nullptr;
  if (element < 0 || static_cast<std::uint32_t>(element) >= ListCount(c.list)) return nullptr;
  // Skips the stride word, then steps by it: element 2 with a stride of 8 is at cell + 20.
  return cell + 4 + static_cast<std::size_t>(element) * LoadLE32(cell);
}

// Replaces each id with its reference in the same four bytes: id 3 becomes ids[2], and 0 or an id
// above idCount becomes 0. Run it once per attached block, since a second run would take the
// references for ids.
void ZMaterialDescriptionDB::ResolveIds(const std::uint32_t* ids, std::size_t idCount) {
  auto resolve = [&](std::uint8_t* value) {
    const std::uint32_t id = LoadLE32(value);
    const std::uint32_t ref = (id >= 1 && id <= idCount) ? ids[id - 1] : 0;
    StoreLE32(value, ref);
  };
  for (int c = 0; m_pBlock && c < static_cast<int>(m_columnCount); ++c) {
    const Column col = ColumnAt(c);
    if (col.type != kGeomIdType) continue;
    for (int m = 1; m <= static_cast<int>(m_materialCount); ++m) {
      std::uint8_t* cell = Cell(m, col);
      if (col.list == kNoList) {
        resolve(cell);
        continue;
      }
      // The stride is read from each material's own cell, and it is not an id, so resolving starts
      // 4 bytes further on.
      const std::uint32_t stride = LoadLE32(cell);
      for (std::uint32_t k = 0; k < ListCount(col.list); ++k) resolve(cell + 4 + k * stride);
    }
  }
}

}  // namespace vq
