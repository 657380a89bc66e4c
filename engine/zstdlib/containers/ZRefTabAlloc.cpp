/*
 * Hands out integer handles and plain indices from fixed-size pools and takes them back for reuse.
 * In ALLOCREF, Alloc drains the free table before it moves m_uNextNew upward; Free raises the
 * index's generation word, and that word is what IsValid compares a handle with. Saved state goes
 * back in as counters, free list, then generation table, because the later steps are checked
 * against what the earlier ones set. ZAllocIndex does a similar job with one word array that is
 * both free list and generation store.
 */
#include "engine/zstdlib/containers/ZRefTabAlloc.h"

#include <cstring>

#include "common/basic/ZAllocationLock.h"
#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"

namespace vq {

// ---------------------------------------------------------------------------------------------
// ALLOCREF

ALLOCREF::ALLOCREF(int generationShift, int count)
    : m_FreeTable(128, 0), m_uMask(static_cast<std::uint32_t>(count) - 1), m_iShift(generationShift) {
  // m_uMask is already count - 1 here and selects the index bits only for a power of two: 8 gives
  // 7, binary 111. The second assertion keeps the generation above those bits, so index |
  // generation cannot mix the two.
  VQ_ASSERT_MSG(count > 0 && (count & (count - 1)) == 0, "ALLOCREF count must be a power of two");
  VQ_ASSERT(generationShift > 0 && generationShift < 32 &&
            (1u << generationShift) >= static_cast<std::uint32_t>(count));
  m_puGenerations = static_cast<std::uint32_t*>(
      DebugNew(sizeof(std::uint32_t) * static_cast<std::size_t>(count), __FILE__, __LINE__));
  // Generations start at 1 rather than 0, so even index 0 yields a non-zero handle: with shift 3
  // its first handle is 8.
  for (int i = 0; i < count; ++i) m_puGenerations[i] = 1u << m_iShift;
}

ALLOCREF::~ALLOCREF() { SysFree(m_puGenerations); }

void ALLOCREF::CheckLock() const {
  if (m_bCheck) VQ_ASSERT_MSG(!AreAllocationsLocked(), "handle allocation while allocations are locked");
}

// With shift 3 and count 8 the first call returns 0 | 8 = 8. Free(8) raises word 0 to 16 and lists
// entry 1, so the next call returns 16, and the old 8 fails IsValid.
std::uint32_t ALLOCREF::Alloc() {
  CheckLock();
  RefCursor cursor;
  m_FreeTable.BeginIteration(cursor);
  while (RefWord entry = m_FreeTable.NextRef(cursor)) {
    // The entry leaves the table before its generation is looked at, so a retired index is not met
    // again by later calls.
    m_FreeTable.EraseAt(cursor);
    std::uint32_t index = static_cast<std::uint32_t>(entry - 1);
    std::uint32_t generation = m_puGenerations[index];
    if (generation != 0) return index | generation;
    // The generation wrapped: this index is retired.
  }
  // A new index carries the generation its word holds (the first one, unless a restored
  // table or lowered counters say otherwise), so the handle is one IsValid accepts.
  while (m_uNextNew <= m_uMask) {
    const std::uint32_t index = m_uNextNew++;
    if (m_puGenerations[index] != 0) return index | m_puGenerations[index];
  }
  VQ_ASSERT_MSG(false, "ALLOCREF: every index is in use");
  // 0 cannot be taken for a handle, since both returns above require a non-zero generation.
  return 0;
}

bool ALLOCREF::IsValid(std::uint32_t handle) const {
  std::uint32_t index = handle & m_uMask;
  // An index never handed out has no live handle, whatever generation it would carry.
  if (index >= m_uNextNew) return false;
  // Every bit above the index mask is compared, including any gap between the index bits and the
  // shift, so a handle with a stray bit there is refused.
  return (m_puGenerations[index] & ~m_uMask) == (handle & ~m_uMask);
}

void ALLOCREF::OnInvalidFree(std::uint32_t) {}

bool ALLOCREF::Free(std::uint32_t handle) {
  CheckLock();
  // A value with nothing above the index bits is turned away without calling OnInvalidFree. It has
  // to go before the IsValid test, where it would match the 0 word of a retired index.
  if ((handle & ~m_uMask) == 0) return false;
  if (!IsValid(handle)) {
    OnInvalidFree(handle);
    return false;
  }
  std::uint32_t index = handle & m_uMask;
  // At the highest generation the shift pushes the carry out of the word: with shift 28,
  // 0xF0000000 becomes (15 + 1) << 28 = 0, the mark Alloc takes as retired.
  m_puGenerations[index] = ((m_puGenerations[index] >> m_iShift) + 1) << m_iShift;
  // Stored as index + 1 because a reference of 0 would end Alloc's NextRef loop as if the table
  // were empty.
  m_FreeTable.Add(static_cast<RefWord>(index) + 1);
  return true;
}

unsigned char* ALLOCREF::NewFreeMarks() {
  if (m_uNextNew == 0) return nullptr;
  auto* freeMark = static_cast<unsigned char*>(DebugNew(m_uNextNew, __FILE__, __LINE__));
  std::memset(freeMark, 0, m_uNextNew);
  RefCursor cursor;
  m_FreeTable.BeginIteration(cursor);
  while (RefWord* e = m_FreeTable.NextElement(cursor)) {
    // SetFreeList keeps only entries in this range; a stray one is ignored, never written.
    if (e[0] >= 1 && e[0] <= m_uNextNew) freeMark[e[0] - 1] = 1;
  }
  return freeMark;
}

int ALLOCREF::ForEachLive(Visitor* visitor) {
  if (m_uNextNew == 0) return 0;
  // The marks are a snapshot sized to m_uNextNew at this moment, so a visitor must not call Alloc
  // on this allocator during the walk.
  unsigned char* freeMark = NewFreeMarks();
  int live = 0;
  for (std::uint32_t i = 0; i < m_uNextNew; ++i) {
    if (freeMark[i]) continue;
    if (visitor) visitor->Visit(i | m_puGenerations[i]);
    ++live;
  }
  SysFree(freeMark);
  return live;
}

bool ALLOCREF::SetCounters(std::uint32_t nextNewIndex, std::uint32_t indexMask,
                           std::uint32_t generationShift) {
  // nextNewIndex may equal m_uMask + 1, which means that every index has been handed out. All
  // tests come before the first write, so a refusal leaves the state as it was.
  if (indexMask != m_uMask || generationShift != static_cast<std::uint32_t>(m_iShift) ||
      nextNewIndex > m_uMask + 1) {
    Log("ALLOCREF: saved counters (next %u, mask 0x%X, shift %u) do not fit this allocator (mask 0x%X, "
        "shift %d); counters refused",
        nextNewIndex, indexMask, generationShift, m_uMask, m_iShift);
    return false;
  }
  m_uNextNew = nextNewIndex;
  RefCursor cursor;
  m_FreeTable.BeginIteration(cursor);
  while (RefWord* e = m_FreeTable.NextElement(cursor)) {
    // Entries are index + 1, so equality is still in range: with a next new index of 5, entry 5
    // (index 4) stays and entry 6 goes.
    if (e[0] > m_uNextNew) {
      Log("ALLOCREF: dropped free-list entry %llu (next new index %u)", static_cast<unsigned long long>(e[0]),
          m_uNextNew);
      m_FreeTable.EraseAt(cursor);
    }
  }
  return true;
}

bool ALLOCREF::SetFreeList(REFTAB* table) {
  // The own list is emptied before the given table is read, so the argument must not be the table
  // GetFreeList returns.
  m_FreeTable.Clear();
  if (!table) return true;
  bool clean = true;
  // One mark per index below the next new index finds repeats in linear time.
  unsigned char* seen = nullptr;
  if (m_uNextNew > 0) {
    seen = static_cast<unsigned char*>(DebugNew(m_uNextNew, __FILE__, __LINE__));
    std::memset(seen, 0, m_uNextNew);
  }
  RefCursor cursor;
  table->BeginIteration(cursor);
  while (RefWord* e = table->NextElement(cursor)) {
    RefWord entry = e[0];
    // The range tests must come first, as they guard the seen lookup; with m_uNextNew at 0 they
    // reject every entry and the null array is not read. With a next new index of 3, entries 2, 2,
    // 5, 1 leave 2 and 1, and the result is false.
    if (entry < 1 || entry > m_uNextNew || seen[entry - 1]) {
      Log("ALLOCREF: dropped free-list entry %llu (next new index %u)",
          static_cast<unsigned long long>(entry), m_uNextNew);
      clean = false;
      continue;
    }
    seen[entry - 1] = 1;
    m_FreeTable.Add(entry);
  }
  SysFree(seen);
  return clean;
}

bool ALLOCREF::SetGenerationTable(const std::uint32_t* words, int count) {
  VQ_ASSERT_MSG(static_cast<std::uint32_t>(count) == m_uMask + 1,
                "ALLOCREF: generation table of the wrong size");
  std::uint32_t low = (1u << m_iShift) - 1;
  for (int i = 0; i < count; ++i) {
    // Alloc ORs the word into the index, so a low bit set here would turn the handle into one for
    // another index.
    if (words[i] & low) {
      Log("ALLOCREF: generation word %d (0x%08X) has index bits set; table refused", i, words[i]);
      return false;
    }
  }
  // An index never handed out has its first generation; one handed out and not free has a
  // generation (0 only retires a free index). Else a handle handed out or visited would be
  // one IsValid refuses.
  const std::uint32_t fresh = 1u << m_iShift;
  for (std::uint32_t i = m_uNextNew; i < static_cast<std::uint32_t>(count); ++i) {
    if (words[i] != fresh) {
      Log("ALLOCREF: generation word %u (0x%08X) of an index never handed out is not 0x%08X; table refused", i,
          words[i], fresh);
      return false;
    }
  }
  if (m_uNextNew > 0) {
    unsigned char* freeMark = NewFreeMarks();
    // m_uNextNew stands for "none found", as it is one past the last index the loop tests.
    std::uint32_t bad = m_uNextNew;
    for (std::uint32_t i = 0; i < m_uNextNew && bad == m_uNextNew; ++i) {
      if (!freeMark[i] && words[i] == 0) bad = i;
    }
    SysFree(freeMark);
    if (bad != m_uNextNew) {
      Log("ALLOCREF: generation word %u of a live index is 0; table refused", bad);
      return false;
    }
  }
  // Copied only after every check has passed, which is what keeps the old table whole on a
  // refusal.
  std::memcpy(m_puGenerations, words, sizeof(std::uint32_t) * static_cast<std::size_t>(count));
  return true;
}

// ---------------------------------------------------------------------------------------------
// ZAllocIndex

ZAllocIndex::ZAllocIndex(int bits) : m_uCount(1u << bits), m_iHead(0), m_iTail(0) {
  // The upper limit of 30 keeps every index within a positive int and leaves at least two bits for
  // the generation.
  VQ_ASSERT(bits >= 0 && bits < 31);
  m_puNext = static_cast<std::uint32_t*>(DebugNew(sizeof(std::uint32_t) * m_uCount, __FILE__, __LINE__));
  // Reset keeps the bits above the index, so they need a defined value before its first run.
  std::memset(m_puNext, 0, sizeof(std::uint32_t) * m_uCount);
  Reset();
}

ZAllocIndex::~ZAllocIndex() { SysFree(m_puNext); }

void ZAllocIndex::Reset() {
  std::uint32_t mask = m_uCount - 1;
  for (std::uint32_t i = 0; i < m_uCount; ++i) {
    // Chains the indices in ascending order and lets the last point at itself; with 4 indices the
    // links are 1, 2, 3, 3.
    std::uint32_t next = i + 1 < m_uCount ? i + 1 : i;
    m_puNext[i] = (m_puNext[i] & ~mask) | next;
  }
  m_iHead = 0;
  m_iTail = static_cast<int>(m_uCount - 1);
  m_iUsed = 0;
}

// Pops the head and raises its generation by adding m_uCount. With 4 indices, entry 0 starts as 1
// (next is 1) and becomes 4: index 0, generation 1. Only the index is returned; GetEntry gives the
// word with the generation.
int ZAllocIndex::Alloc() {
  VQ_ASSERT_MSG(static_cast<std::uint32_t>(m_iUsed) < m_uCount, "ZAllocIndex: every index is in use");
  std::uint32_t mask = m_uCount - 1;
  for (;;) {
    // Needed besides the count test above, because retired indices leave the list without being
    // counted in m_iUsed.
    VQ_ASSERT_MSG(m_iHead >= 0, "ZAllocIndex: no free index left");
    std::uint32_t index = static_cast<std::uint32_t>(m_iHead);
    std::uint32_t entry = m_puNext[index];
    std::uint32_t next = entry & mask;
    m_iHead = next == index ? -1 : static_cast<int>(next);
    if (m_iHead < 0) m_iTail = -1;
    std::uint32_t updated = index | ((entry + m_uCount) & ~mask);
    m_puNext[index] = updated;
    if ((updated & ~mask) == 0) continue;  // generation wrapped: the index is retired
    ++m_iUsed;
    return static_cast<int>(index);
  }
}

// Pushes the index at the head, so the one freed last is handed out first. The generation is left
// alone here and rises at the next Alloc.
void ZAllocIndex::Free(int index) {
  VQ_ASSERT_MSG(m_iUsed > 0, "ZAllocIndex: free with no index in use");
  std::uint32_t mask = m_uCount - 1;
  std::uint32_t i = static_cast<std::uint32_t>(index) & mask;
  // An index in use holds itself; a free one its successor, or itself when it is the tail.
  VQ_ASSERT_MSG((m_puNext[i] & mask) == i && static_cast<int>(i) != m_iTail,
                "ZAllocIndex: index freed twice");
  // With an empty list the index links to itself and so becomes the tail as well; otherwise it
  // links to the old head.
  std::uint32_t head = m_iHead < 0 ? i : static_cast<std::uint32_t>(m_iHead);
  if (m_iHead < 0) m_iTail = static_cast<int>(i);
  m_puNext[i] = (m_puNext[i] & ~mask) | head;
  m_iHead = static_cast<int>(i);
  --m_iUsed;
}

}  // namespace vq
