/*
 * Stores fixed-size elements in a doubly linked chain of blocks and keeps the plain table packed,
 * which the index arithmetic, the walks and EraseAt all depend on. Add fills the last block,
 * searches go through ScanFor, and the removal calls build a cursor and hand it to EraseAt, which
 * fills the hole from the end and frees a block once it empties. REFTAB32 changes only where
 * blocks come from. STATICREFTAB gives up packing for stable addresses and finds room through a
 * second REFTAB of free slot addresses. SortUInt32 is a separate quicksort at the end.
 */
#include "engine/zstdlib/containers/ZRefTab.h"

#include <cstring>
#include <utility>

#include "common/basic/ZAssert.h"
#include "common/basic/ZMemory.h"

namespace vq {

// ---------------------------------------------------------------------------------------------
// REFTAB

REFTAB::REFTAB(int elementsPerBlock, int callerWords)
    : REFTAB(elementsPerBlock, Words{1 + (callerWords > 0 ? callerWords : 0)}) {}

// A block size below 1 is raised to 1. With 32 elements of 2 words each, a block holds 64 data
// words.
REFTAB::REFTAB(int elementsPerBlock, Words wordsPerElement)
    : m_iElementsPerBlock(elementsPerBlock < 1 ? 1 : elementsPerBlock),
      m_iWordsPerBlock(0),
      m_iWordsPerElement(wordsPerElement.total) {
  m_iWordsPerBlock = m_iElementsPerBlock * m_iWordsPerElement;
}

REFTAB::~REFTAB() { FreeAllBlocks(); }

std::size_t REFTAB::BlockBytes() const {
  return sizeof(RefBlock) + sizeof(RefWord) * static_cast<std::size_t>(m_iWordsPerBlock);
}

RefBlock* REFTAB::AllocBlock() { return static_cast<RefBlock*>(DebugNew(BlockBytes(), __FILE__, __LINE__)); }

void REFTAB::FreeBlock(RefBlock* block) { SysFree(block); }

// Frees the chain through the FreeBlock of the class whose code calls it; destructors of
// variants with their own FreeBlock call it before this base destructor runs.
void REFTAB::FreeAllBlocks() {
  RefBlock* block = m_pFirst;
  // The table already reads as empty before the first block is freed.
  m_pFirst = m_pLast = nullptr;
  m_iCount = 0;
  while (block) {
    RefBlock* next = block->next;
    FreeBlock(block);
    block = next;
  }
}

RefWord* REFTAB::Add(RefWord ref) {
  // Only the last block can have room, so no other block is examined.
  if (!m_pLast || static_cast<int>(m_pLast->used) == m_iWordsPerBlock) {
    RefBlock* block = AllocBlock();
    VQ_ASSERT_MSG(block != nullptr, "reference table block allocation failed");
    block->prev = m_pLast;
    block->next = nullptr;
    // AllocBlock hands back a block whose header is not set up, so every header field is written
    // here.
    block->used = 0;
    block->reserved = 0;
    if (m_pLast) {
      m_pLast->next = block;
    } else {
      m_pFirst = block;
    }
    m_pLast = block;
  }
  RefWord* element = m_pLast->Data() + m_pLast->used;
  element[0] = ref;
  m_pLast->used += static_cast<RefWord>(m_iWordsPerElement);
  ++m_iCount;
  // With no caller words this address lies just past the element and must not be read or written.
  return element + 1;
}

RefWord* REFTAB::FindOrAdd(RefWord ref) {
  RefWord* element = FindElement(ref);
  return element ? element + 1 : Add(ref);
}

void REFTAB::Clear() { FreeAllBlocks(); }

void REFTAB::ReleaseContents() { Clear(); }

int REFTAB::GetCount() const { return m_iCount; }

int REFTAB::GetBlockCount() const {
  int n = 0;
  for (RefBlock* b = m_pFirst; b; b = b->next) ++n;
  return n;
}

bool REFTAB::RemoveElement(RefWord* element) {
  for (RefBlock* block = m_pFirst; block; block = block->next) {
    RefWord* data = block->Data();
    if (element >= data && element < data + block->used) {
      // Only an element's first word is the element; an address inside one is not found.
      if ((element - data) % m_iWordsPerElement != 0) return false;
      RefCursor cursor;
      cursor.block = block;
      // EraseAt expects a forward cursor, which stands one element past its target. For an element
      // at word 3 of a table with 3 words per element, the cursor is set to 6 and EraseAt steps
      // back to 3.
      cursor.word = static_cast<int>(element - data) + m_iWordsPerElement;
      cursor.dir = 1;
      EraseAt(cursor);
      return true;
    }
  }
  return false;
}

// Compares addresses only and never reads through the argument, so a pointer to an element that is
// gone can be passed in.
bool REFTAB::ContainsElement(const RefWord* element) {
  RefCursor cursor;
  BeginIteration(cursor);
  while (RefWord* e = NextElement(cursor)) {
    if (e == element) return true;
  }
  return false;
}

bool REFTAB::Contains(RefWord ref) { return FindElement(ref) != nullptr; }

// Tests only the first word of each element, so a caller word that happens to equal ref does not
// match. The cursor is left untouched when nothing is found.
RefWord* REFTAB::ScanFor(RefWord ref, RefCursor& cursor) const {
  const int step = m_iWordsPerElement;
  for (RefBlock* block = m_pFirst; block; block = block->next) {
    RefWord* data = block->Data();
    const int used = static_cast<int>(block->used);
    for (int w = 0; w < used; w += step) {
      if (data[w] == ref) {
        cursor.block = block;
        cursor.word = w + step;
        cursor.dir = 1;
        return data + w;
      }
    }
  }
  return nullptr;
}

RefWord* REFTAB::FindElement(RefWord ref) {
  RefCursor cursor;
  return ScanFor(ref, cursor);
}

RefWord* REFTAB::GetElementAt(int index) {
  if (index < 0 || index >= m_iCount) return nullptr;
  RefBlock* block = m_pFirst;
  // Whole blocks can be skipped because every block before the last is full. With 32 elements per
  // block, index 70 becomes 38, then 6, which is the seventh element of the third block.
  while (block && index >= m_iElementsPerBlock) {
    index -= m_iElementsPerBlock;
    block = block->next;
  }
  if (!block) return nullptr;
  return block->Data() + index * m_iWordsPerElement;
}

// A result of 0 can also be a stored reference of 0.
RefWord REFTAB::GetAt(int index) {
  RefWord* element = REFTAB::GetElementAt(index);
  return element ? element[0] : 0;
}

int REFTAB::IndexOf(RefWord ref) {
  RefCursor cursor;
  RefWord* element = ScanFor(ref, cursor);
  if (!element) return -1;
  int index = 0;
  for (RefBlock* block = m_pFirst; block != cursor.block; block = block->next) index += m_iElementsPerBlock;
  // The cursor is one element too far, hence the subtraction. With 32 elements of 2 words per
  // block, a match in the second block with cursor.word 6 gives 32 + (6 - 2) / 2 = 34.
  return index + (cursor.word - m_iWordsPerElement) / m_iWordsPerElement;
}

bool REFTAB::Remove(RefWord ref) {
  RefCursor cursor;
  if (!ScanFor(ref, cursor)) return false;
  EraseAt(cursor);
  return true;
}

void REFTAB::BeginIteration(RefCursor& cursor) {
  cursor.block = m_pFirst;
  cursor.word = 0;
  cursor.dir = 1;
}

void REFTAB::BeginBackward(RefCursor& cursor) {
  cursor.block = m_pLast;
  // Starts just past the last element, since PrevElement steps back before it reads.
  cursor.word = m_pLast ? static_cast<int>(m_pLast->used) : 0;
  cursor.dir = -1;
}

RefWord* REFTAB::PrevElement(RefCursor& cursor) {
  RefBlock* block = static_cast<RefBlock*>(cursor.block);
  if (!block) return nullptr;
  cursor.word -= m_iWordsPerElement;
  if (cursor.word < 0) {
    block = block->prev;
    cursor.block = block;
    if (!block) return nullptr;
    // Every earlier block is full, so its last element always ends at the block's end.
    cursor.word = m_iWordsPerBlock - m_iWordsPerElement;
  }
  return block->Data() + cursor.word;
}

RefWord REFTAB::PrevRef(RefCursor& cursor) {
  RefWord* element = PrevElement(cursor);
  return element ? element[0] : 0;
}

RefWord* REFTAB::CursorElement(const RefCursor& cursor) {
  RefBlock* block = static_cast<RefBlock*>(cursor.block);
  return block ? block->Data() + cursor.word : nullptr;
}

// Fills the hole with the table's last element and leaves the cursor so that the walk goes on
// correctly. Walking A B C forward and erasing A moves C to word 0 and sets the cursor back there,
// so C comes next, then B. In a backward walk the element moved in has already been visited.
// Pointers to the moved element, and other cursors on the table, are not adjusted.
void REFTAB::EraseAt(RefCursor& cursor) {
  VQ_ASSERT_MSG(m_iCount > 0 && m_pLast && cursor.block, "EraseAt without a current element");
  --m_iCount;
  // Shrinking used first makes Data() + used the address of the last element, which is read below.
  m_pLast->used -= static_cast<RefWord>(m_iWordsPerElement);

  // A forward cursor has already moved past the element it returned.
  if (cursor.dir > 0) {
    cursor.word -= m_iWordsPerElement;
    if (cursor.word < 0) {
      cursor.block = static_cast<RefBlock*>(cursor.block)->prev;
      cursor.word = m_iWordsPerBlock - m_iWordsPerElement;
      VQ_ASSERT(cursor.block != nullptr);
    }
  }
  RefWord* hole = static_cast<RefBlock*>(cursor.block)->Data() + cursor.word;
  RefWord* lastElement = m_pLast->Data() + m_pLast->used;
  std::size_t bytes = sizeof(RefWord) * static_cast<std::size_t>(m_iWordsPerElement);
  if (m_iCount > 0) {
    if (hole != lastElement) {
      std::memcpy(hole, lastElement, bytes);
    } else {
      std::memset(hole, 0x55, bytes);
    }
  }

  if (m_pLast->used == 0) {
    RefBlock* freed = m_pLast;
    RefBlock* prev = freed->prev;
    if (prev) {
      prev->next = nullptr;
      m_pLast = prev;
    } else {
      VQ_ASSERT(m_iCount == 0);
      m_pFirst = m_pLast = nullptr;
    }
    // The cursor must not stay on a block about to be freed. At the end of the previous block, a
    // forward walk finds no next block and ends, while a backward walk continues with that block's
    // last element.
    if (cursor.block == freed) {
      cursor.block = prev;
      cursor.word = m_iWordsPerBlock;
    }
    FreeBlock(freed);
  }
}

// ---------------------------------------------------------------------------------------------
// REFTAB32

REFTAB32::REFTAB32() : REFTAB(32, 0) { std::memset(&m_Inner, 0, sizeof m_Inner); }

// Must run here, while FreeBlock still resolves to this class. Left to the base destructor, the
// block inside the object would be passed to SysFree.
REFTAB32::~REFTAB32() { FreeAllBlocks(); }

RefBlock* REFTAB32::AllocBlock() {
  // An empty chain means the inner block is unused. Blocks are freed from the end, so the inner
  // block, being first, is the last to go and can then be handed out again.
  if (!m_pFirst) return &m_Inner.header;
  auto* block = static_cast<RefBlock*>(DebugNew(BlockBytes(), __FILE__, __LINE__));
  std::memset(block, 0x22, BlockBytes());
  return block;
}

void REFTAB32::FreeBlock(RefBlock* block) {
  if (block != &m_Inner.header) SysFree(block);
}

// ---------------------------------------------------------------------------------------------
// STATICREFTAB

STATICREFTAB::STATICREFTAB(int elementsPerBlock, int callerWords)
    : REFTAB(elementsPerBlock, Words{2 + (callerWords > 0 ? callerWords : 0)}) {
  // NextElement is not virtual; this flag sends it to NextElementOverride, which asserts, instead
  // of walking over free slots.
  m_bBlockCursor = false;
}

STATICREFTAB::~STATICREFTAB() { DeleteFreeTable(); }

void STATICREFTAB::DeleteFreeTable() {
  ZDelete(m_pFreeSlots);
  m_pFreeSlots = nullptr;
}

// Takes a free slot, adding a block of them when none is left. The returned address is one word
// past the element, while RemoveElement wants the element itself.
RefWord* STATICREFTAB::Add(RefWord ref) {
  ++m_iCount;
  if (!m_pFreeSlots) m_pFreeSlots = ZNEW REFTAB(m_iElementsPerBlock, 0);
  if (m_pFreeSlots->GetCount() == 0) {
    RefBlock* block = AllocBlock();
    VQ_ASSERT_MSG(block != nullptr, "reference table block allocation failed");
    block->prev = nullptr;
    block->next = m_pFirst;
    block->used = 0;
    block->reserved = 0;
    if (m_pFirst) {
      m_pFirst->prev = block;
    } else {
      m_pLast = block;
    }
    m_pFirst = block;
    for (int i = 0; i < m_iElementsPerBlock; ++i) {
      RefWord* slot = block->Data() + i * m_iWordsPerElement;
      // The last word of a slot names its block, and the low bit marks the slot as free.
      slot[m_iWordsPerElement - 1] = reinterpret_cast<RefWord>(block) | kFreeSlotBit;
      m_pFreeSlots->Add(reinterpret_cast<RefWord>(slot));
    }
  }
  RefCursor cursor;
  m_pFreeSlots->BeginIteration(cursor);
  RefWord* slot = reinterpret_cast<RefWord*>(m_pFreeSlots->NextRef(cursor));
  // The last free address moves into the place of the one taken. A new block of four slots is
  // therefore handed out in the order 0, 3, 2, 1.
  m_pFreeSlots->EraseAt(cursor);
  RefWord& owner = slot[m_iWordsPerElement - 1];
  // The mark must be cleared before the word can be used as a block pointer.
  owner &= ~kFreeSlotBit;
  reinterpret_cast<RefBlock*>(owner)->used += 1;
  slot[0] = ref;
  return slot + 1;
}

bool STATICREFTAB::RemoveElement(RefWord* element) {
  VQ_ASSERT(element != nullptr && m_iCount > 0);
  RefWord& owner = element[m_iWordsPerElement - 1];
  VQ_ASSERT_MSG((owner & kFreeSlotBit) == 0, "STATICREFTAB: element removed twice");
  auto* block = reinterpret_cast<RefBlock*>(owner);
  --m_iCount;
  block->used -= 1;
  // A block that still holds elements stays where it is, and only the slot goes back to the free
  // table.
  if (block->used > 0) {
    owner |= kFreeSlotBit;
    m_pFreeSlots->Add(reinterpret_cast<RefWord>(element));
    return true;
  }
  if (block->prev) {
    block->prev->next = block->next;
  } else {
    m_pFirst = block->next;
  }
  if (block->next) {
    block->next->prev = block->prev;
  } else {
    m_pLast = block->prev;
  }
  // The block is going away, so its other free slots must leave the free table, or a later Add
  // would hand out freed memory. They are recognised by their address lying within the block's
  // data.
  RefWord begin = reinterpret_cast<RefWord>(block->Data());
  RefWord end = begin + sizeof(RefWord) * static_cast<std::size_t>(m_iWordsPerBlock);
  RefCursor cursor;
  m_pFreeSlots->BeginIteration(cursor);
  while (RefWord* e = m_pFreeSlots->NextElement(cursor)) {
    // EraseAt sets the cursor back, so the address moved into the hole is tested next.
    if (e[0] >= begin && e[0] < end) m_pFreeSlots->EraseAt(cursor);
  }
  FreeBlock(block);
  return true;
}

void STATICREFTAB::Clear() {
  DeleteFreeTable();
  FreeAllBlocks();
}

// The blocks stay allocated until the base destructor frees them.
void STATICREFTAB::ReleaseContents() { DeleteFreeTable(); }

static void Disabled(const char* what) { AssertFailed("STATICREFTAB", what, __FILE__, __LINE__); }

RefWord* STATICREFTAB::FindOrAdd(RefWord) {
  Disabled("FindOrAdd is not supported by a table of fixed elements");
  return nullptr;
}
RefWord* STATICREFTAB::FindElement(RefWord) {
  Disabled("searching is not supported by a table of fixed elements");
  return nullptr;
}
RefWord STATICREFTAB::GetAt(int) {
  Disabled("GetAt would read free slots of a table of fixed elements");
  return 0;
}
RefWord* STATICREFTAB::GetElementAt(int) {
  Disabled("GetElementAt would read free slots of a table of fixed elements");
  return nullptr;
}
bool STATICREFTAB::Remove(RefWord) {
  Disabled("Remove is not supported by a table of fixed elements; use RemoveElement");
  return false;
}
void STATICREFTAB::EraseAt(RefCursor&) { Disabled("EraseAt is not supported by a table of fixed elements"); }
void STATICREFTAB::BeginIteration(RefCursor&) { Disabled("a table of fixed elements cannot be walked"); }
void STATICREFTAB::BeginBackward(RefCursor&) { Disabled("a table of fixed elements cannot be walked"); }
int STATICREFTAB::IndexOf(RefWord) {
  Disabled("searching is not supported by a table of fixed elements");
  return -1;
}
RefWord* STATICREFTAB::NextElementOverride(RefCursor&) {
  Disabled("a table of fixed elements cannot be walked");
  return nullptr;
}
RefWord* STATICREFTAB::PrevElement(RefCursor&) {
  Disabled("a table of fixed elements cannot be walked");
  return nullptr;
}
RefWord* STATICREFTAB::CursorElement(const RefCursor&) {
  Disabled("a table of fixed elements cannot be walked");
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// SortUInt32

static std::uint32_t s_uSortPivotState = 0x026065CAu;

static inline std::uint32_t Rotl(std::uint32_t x, unsigned n) {
  // A count of 0 is handled apart because shifting a 32-bit value by 32 is undefined.
  n &= 31;
  return n ? (x << n) | (x >> (32 - n)) : x;
}

void SortUInt32(std::uint32_t* values, int first, int last) {
  VQ_ASSERT(last - first + 1 >= 0);
  if (last < first) return;  // nothing to sort, and no pivot to draw
  // Every partition draws from the pivot sequence, a single value included.
  for (;;) {
    std::uint32_t x = s_uSortPivotState;
    x = x + Rotl(x, x & 31) + 3;
    s_uSortPivotState = x;
    std::uint32_t n = static_cast<std::uint32_t>(last - first + 1);
    // The low 24 bits modulo n keep the index within first..last.
    std::uint32_t pivot = values[first + static_cast<int>((x & 0xFFFFFF) % n)];
    int i = first;
    int j = last;
    do {
      while (values[i] < pivot) ++i;
      while (values[j] > pivot) --j;
      // Equal values are swapped too, so both indexes always advance and the loop ends. For 3 1 2
      // with pivot 2, swapping 3 and 2 gives 2 1 3; i then stops at 2 and j at 1, leaving 2 1 to
      // sort.
      if (i <= j) {
        std::swap(values[i], values[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    // The left part is sorted by recursion and the right part by the next pass of the loop.
    if (first < j) SortUInt32(values, first, j);
    if (i >= last) return;
    first = i;
  }
}

}  // namespace vq
