#include "engine/zstdlib/zscriptc/ZScriptCatalogue.h"

#include <cstdint>

namespace vq {

namespace scriptcatalogue {

struct Row {
  const char* name;
  std::uint8_t size;
};

// Row n has the id kFirstCatalogueMessageId + n. Generated from ScriptMessages.txt.
constexpr Row kRows[] = {
#include "ScriptMessagesTable.inc"
};
constexpr int kRowCount = static_cast<int>(sizeof(kRows) / sizeof(kRows[0]));
static_assert(kRowCount == kCatalogueMessageCount, "ScriptMessages.txt holds another number of rows");

constexpr std::uint32_t HashName(const char* name) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (; *name; ++name) hash = (hash ^ static_cast<unsigned char>(*name)) * 16777619u;
  return hash;
}

constexpr bool SameName(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// Open addressing with linear probing, built while compiling: a power of two over twice the row
// count keeps probe runs short. A slot keeps the full hash so that a probe compares names only
// when the hashes agree.
constexpr int kSlotCount = 2048;
static_assert(kSlotCount >= 2 * kRowCount && (kSlotCount & (kSlotCount - 1)) == 0);

struct Slot {
  std::uint32_t hash;
  std::uint16_t row;  // row index + 1; 0 = empty
};

struct Index {
  Slot slots[kSlotCount];
};

constexpr Index BuildIndex() {
  Index index{};
  for (int row = 0; row < kRowCount; ++row) {
    const std::uint32_t hash = HashName(kRows[row].name);
    std::uint32_t at = hash & (kSlotCount - 1);
    while (index.slots[at].row) {
      // Not a constant expression: a name given twice stops the compile here.
      if (SameName(kRows[index.slots[at].row - 1].name, kRows[row].name)) throw "duplicate message name";
      at = (at + 1) & (kSlotCount - 1);
    }
    index.slots[at] = {hash, static_cast<std::uint16_t>(row + 1)};
  }
  return index;
}

constexpr Index kIndex = BuildIndex();

}  // namespace scriptcatalogue

std::uint16_t FindCatalogueMessage(const char* name) {
  using namespace scriptcatalogue;
  if (!name) return 0;
  const std::uint32_t hash = HashName(name);
  for (std::uint32_t at = hash & (kSlotCount - 1);; at = (at + 1) & (kSlotCount - 1)) {
    const Slot& slot = kIndex.slots[at];
    if (!slot.row) return 0;
    if (slot.hash == hash && SameName(kRows[slot.row - 1].name, name))
      return static_cast<std::uint16_t>(kFirstCatalogueMessageId + slot.row - 1);
  }
}

int GetCatalogueMessageSize(std::uint32_t id) {
  const int row = static_cast<int>(id & 0xFFFF) - kFirstCatalogueMessageId;
  if (row < 0 || row >= scriptcatalogue::kRowCount) return -1;
  return scriptcatalogue::kRows[row].size;
}

const char* GetCatalogueMessageName(std::uint32_t id) {
  const int row = static_cast<int>(id & 0xFFFF) - kFirstCatalogueMessageId;
  if (row < 0 || row >= scriptcatalogue::kRowCount) return nullptr;
  return scriptcatalogue::kRows[row].name;
}

}  // namespace vq
