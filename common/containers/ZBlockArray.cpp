/*
 * Manages the block table and raw blocks of the typed arrays, leaving construction and destruction
 * to the virtual element functions. Table entries for the blocks in use are set and the rest are
 * null. Growing adds blocks before constructing elements; shrinking destructs elements before
 * freeing their blocks.
 */
#include "common/containers/ZBlockArray.h"

#include "common/basic/ZMemory.h"

namespace vq {

ZBlockArrayBase::ZBlockArrayBase(std::uint32_t elementSize, std::uint32_t shift)
    : m_elementSize(elementSize), m_shift(shift), m_mask((1u << shift) - 1) {
  VQ_ASSERT_MSG(shift < 32, "block shift out of range");
}

// Twice the blocks needed, but never more than the largest count can use (2 × blocks does not
// fit 32 bits for the smallest shifts).
std::uint32_t ZBlockArrayBase::TableCapacityFor(std::uint32_t blocks) const {
  const std::uint64_t most = BlocksFor(0xFFFFFFFFu);
  const std::uint64_t twice = 2ull * blocks;
  return static_cast<std::uint32_t>(twice < most ? twice : most);
}

// The derived element functions are no longer callable here, so only memory is freed. After Clear
// the count is 0 and the table null, and nothing is left to do.
ZBlockArrayBase::~ZBlockArrayBase() {
  std::uint32_t blocks = BlockCount();
  for (std::uint32_t b = blocks; b-- > 0;) SysFree(m_table[b]);
  SysFree(m_table);
}

void* ZBlockArrayBase::NewBlock() {
  return DebugNew(std::uint64_t(m_elementSize) << m_shift, __FILE__, __LINE__);
}

void ZBlockArrayBase::Allocate(std::uint32_t n) {
  VQ_ASSERT_MSG(m_table == nullptr && m_count == 0, "Allocate on a non-empty block array");
  std::uint32_t blocks = BlocksFor(n);
  m_tableCapacity = TableCapacityFor(blocks);
  if (m_tableCapacity > 0) {
    m_table = static_cast<std::uint8_t**>(
        DebugNew(sizeof(std::uint8_t*) * m_tableCapacity, __FILE__, __LINE__));
    for (std::uint32_t b = 0; b < m_tableCapacity; ++b) {
      m_table[b] = b < blocks ? static_cast<std::uint8_t*>(NewBlock()) : nullptr;
    }
  }
  // The count already covers unconstructed elements, so ConstructRange must run before Resize or
  // Clear can destruct them.
  m_count = n;
}

void ZBlockArrayBase::ConstructRange(std::uint32_t from, std::uint32_t to) {
  for (std::uint32_t i = from; i < to; ++i) ConstructElement(GetAt(i));
}

void ZBlockArrayBase::DestructRange(std::uint32_t lowest) {
  // Comparing before the decrement lets the unsigned index stop correctly at 0.
  for (std::uint32_t i = m_count; i-- > lowest;) DestructElement(GetAt(i));
}

void ZBlockArrayBase::InitAndConstruct(std::uint32_t n) {
  Allocate(n);
  ConstructRange(0, n);
}

void ZBlockArrayBase::Resize(std::uint32_t n) {
  if (n == m_count) return;
  std::uint32_t oldBlocks = BlocksFor(m_count);
  std::uint32_t newBlocks = BlocksFor(n);
  if (n > m_count) {
    // With 32 elements per block, 40 elements need 2 blocks and get a table of 4. Growing to 70
    // needs 3 and keeps it; 130 needs 5 and gets a table of 10.
    if (newBlocks > oldBlocks && m_tableCapacity < newBlocks) {
      std::uint32_t capacity = TableCapacityFor(newBlocks);
      auto** table = static_cast<std::uint8_t**>(
          DebugNew(sizeof(std::uint8_t*) * capacity, __FILE__, __LINE__));
      for (std::uint32_t b = 0; b < capacity; ++b) table[b] = b < oldBlocks ? m_table[b] : nullptr;
      SysFree(m_table);
      m_table = table;
      m_tableCapacity = capacity;
    }
    for (std::uint32_t b = oldBlocks; b < newBlocks; ++b) {
      m_table[b] = static_cast<std::uint8_t*>(NewBlock());
    }
    std::uint32_t from = m_count;
    m_count = n;  // GetAt checks against the count
    ConstructRange(from, n);
  } else {
    // Runs while m_count is still the old value, because GetAt refuses indices at or above it.
    DestructRange(n);
    // Going from 70 to 65 elements frees no block; going to 40 frees the third.
    for (std::uint32_t b = newBlocks; b < oldBlocks; ++b) {
      SysFree(m_table[b]);
      m_table[b] = nullptr;
    }
    m_count = n;
  }
}

void ZBlockArrayBase::Clear() {
  DestructRange(0);
  std::uint32_t blocks = BlockCount();
  for (std::uint32_t b = blocks; b-- > 0;) SysFree(m_table[b]);
  SysFree(m_table);
  m_table = nullptr;
  m_tableCapacity = 0;
  m_count = 0;
}

}  // namespace vq
