#include "engine/zstdlib/zscriptc/ZScriptCatalogue.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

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

constexpr std::size_t NameLength(const char* name) {
  std::size_t n = 0;
  while (name[n]) ++n;
  return n;
}

// Eight bytes of a name, little-endian, fewer at its end (the compiler turns the loop into a
// load). Names are hashed a word at a time: about as fast as the standard library's string
// hash, and usable while compiling.
constexpr std::uint64_t LoadWord(const char* p, std::size_t n) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < n; ++i) word |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
  return word;
}

constexpr std::uint32_t HashName(const char* name, std::size_t length) {
  std::uint64_t hash = length * 0x9E3779B97F4A7C15ull;
  for (; length >= 8; name += 8, length -= 8) {
    hash = (hash ^ LoadWord(name, 8)) * 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 29;
  }
  if (length) {
    hash = (hash ^ LoadWord(name, length)) * 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 29;
  }
  hash *= 0xC4CEB9FE1A85EC53ull;
  return static_cast<std::uint32_t>(hash >> 32);
}

constexpr bool SameName(const char* a, const char* b, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Open addressing with linear probing, built while compiling: a power of two over twice the row
// count keeps probe runs short. A slot keeps the full hash so that a probe compares names only
// when the hashes agree.
constexpr int kSlotCount = 2048;
static_assert(kSlotCount >= 2 * kRowCount && (kSlotCount & (kSlotCount - 1)) == 0);

struct Slot {
  std::uint32_t hash;
  std::uint16_t row;     // row index + 1; 0 = empty
  std::uint16_t length;  // of the row's name
};

struct Index {
  Slot slots[kSlotCount];
};

constexpr Index BuildIndex() {
  Index index{};
  for (int row = 0; row < kRowCount; ++row) {
    const std::size_t length = NameLength(kRows[row].name);
    const std::uint32_t hash = HashName(kRows[row].name, length);
    std::uint32_t at = hash & (kSlotCount - 1);
    while (index.slots[at].row) {
      const Slot& taken = index.slots[at];
      // Not a constant expression: a name given twice stops the compile here.
      if (taken.length == length && SameName(kRows[taken.row - 1].name, kRows[row].name, length))
        throw "duplicate message name";
      at = (at + 1) & (kSlotCount - 1);
    }
    index.slots[at] = {hash, static_cast<std::uint16_t>(row + 1), static_cast<std::uint16_t>(length)};
  }
  return index;
}

constexpr Index kIndex = BuildIndex();

}  // namespace scriptcatalogue

std::uint16_t FindCatalogueMessage(const char* name) {
  using namespace scriptcatalogue;
  if (!name) return 0;
  const std::size_t length = std::strlen(name);
  const std::uint32_t hash = HashName(name, length);
  for (std::uint32_t at = hash & (kSlotCount - 1);; at = (at + 1) & (kSlotCount - 1)) {
    const Slot& slot = kIndex.slots[at];
    if (!slot.row) return 0;
    if (slot.hash == hash && slot.length == length && std::memcmp(kRows[slot.row - 1].name, name, length) == 0)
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
