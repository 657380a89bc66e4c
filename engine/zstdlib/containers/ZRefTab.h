// REFTAB, the reference table: the engine's basic unordered container.
//
// An element is one reference word (a pointer or an id, pointer-sized) followed by a fixed
// number of caller words. Elements live in a chain of fixed-size blocks that are filled from
// the front; every block but the last is full. Walks use a cursor {block, word index,
// direction}. Erasing moves the last element into the hole, so element order is not stable
// and a forward walk that erases the element it just received still visits every element
// exactly once.
//
// Variants: REFTAB32 (32 references, first block inside the object), STATICREFTAB (elements
// never move; add and remove only). The linked, sorted and string tables are in
// ZRefTabLink.h and ZRefTabStr.h; the handle allocators in ZRefTabAlloc.h.
//
// SortUInt32 sorts unsigned 32-bit values with a pivot taken from one program-wide
// pseudo-random sequence, so equal values end up in an order that depends on earlier sorts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vq {

using RefWord = std::uintptr_t;

// A block: header then words-per-block data words. The header has one spare word so the
// data stays 16-byte aligned.
struct RefBlock {
  RefBlock* prev;
  RefBlock* next;
  RefWord used;  // words used (STATICREFTAB: elements used)
  RefWord reserved;
  RefWord* Data() { return reinterpret_cast<RefWord*>(this + 1); }
};

// {block (or link pair for linked tables), word index, direction +1 / -1}.
struct RefCursor {
  void* block = nullptr;
  int word = 0;
  int dir = 1;
};

class REFTAB {
 public:
  REFTAB(int elementsPerBlock, int callerWords);
  virtual ~REFTAB();
  REFTAB(const REFTAB&) = delete;
  REFTAB& operator=(const REFTAB&) = delete;

  // Appends an element; returns its caller words.
  virtual RefWord* Add(RefWord ref);
  // Caller words of the first element holding ref, adding one when there is none.
  virtual RefWord* FindOrAdd(RefWord ref);
  virtual void Clear();
  virtual void ReleaseContents();
  virtual int GetCount() const;
  int GetElementSize() const { return m_iWordsPerElement; }
  int GetElementsPerBlock() const { return m_iElementsPerBlock; }
  // Erases the element at that address; true when it is one of this table's elements.
  virtual bool RemoveElement(RefWord* element);
  bool ContainsElement(const RefWord* element);
  bool Contains(RefWord ref);
  virtual RefWord* FindElement(RefWord ref);
  // Reference / element of the index-th element in block order; 0 / null past the end.
  virtual RefWord GetAt(int index);
  virtual RefWord* GetElementAt(int index);
  virtual int IndexOf(RefWord ref);
  virtual bool Remove(RefWord ref);
  // Erases the element the cursor returned last.
  virtual void EraseAt(RefCursor& cursor);

  virtual void BeginIteration(RefCursor& cursor);
  virtual void BeginBackward(RefCursor& cursor);
  RefWord NextRef(RefCursor& cursor) {
    RefWord* element = NextElement(cursor);
    return element ? element[0] : 0;
  }
  // Advances and returns the element, null at the end. Plain block walks are inline; tables
  // with their own order walk through NextElementOverride.
  RefWord* NextElement(RefCursor& cursor) {
    return m_bBlockCursor ? BlockNext(cursor) : NextElementOverride(cursor);
  }
  RefWord PrevRef(RefCursor& cursor);
  virtual RefWord* PrevElement(RefCursor& cursor);
  virtual RefWord* CursorElement(const RefCursor& cursor);

  // Pointer conveniences: the reference word is the address.
  template <class T>
  RefWord* Add(T* p) {
    return Add(reinterpret_cast<RefWord>(p));
  }
  template <class T>
  bool Contains(T* p) {
    return Contains(reinterpret_cast<RefWord>(p));
  }
  template <class T>
  bool Remove(T* p) {
    return Remove(reinterpret_cast<RefWord>(p));
  }
  template <class T>
  int IndexOf(T* p) {
    return IndexOf(reinterpret_cast<RefWord>(p));
  }

  int GetBlockCount() const;

 protected:
  // For variants that add their own words per element.
  struct Words {
    int total;
  };
  REFTAB(int elementsPerBlock, Words wordsPerElement);

  virtual void FreeBlock(RefBlock* block);
  virtual RefBlock* AllocBlock();
  virtual RefWord* NextElementOverride(RefCursor& cursor) { return BlockNext(cursor); }

  RefWord* BlockNext(RefCursor& cursor) {
    RefBlock* block = static_cast<RefBlock*>(cursor.block);
    if (!block) return nullptr;
    if (cursor.word >= m_iWordsPerBlock) {
      block = block->next;
      cursor.block = block;
      cursor.word = 0;
      if (!block) return nullptr;
    }
    if (cursor.word >= static_cast<int>(block->used) && !block->next) {
      cursor.block = nullptr;
      return nullptr;
    }
    RefWord* element = block->Data() + cursor.word;
    cursor.word += m_iWordsPerElement;
    return element;
  }
  // First element holding ref in block order, with a forward cursor just past it.
  RefWord* ScanFor(RefWord ref, RefCursor& cursor) const;
  std::size_t BlockBytes() const;
  void FreeAllBlocks();

  RefBlock* m_pFirst = nullptr;
  RefBlock* m_pLast = nullptr;
  int m_iElementsPerBlock;
  int m_iWordsPerBlock;
  int m_iCount = 0;
  int m_iWordsPerElement;
  bool m_bBlockCursor = true;  // false for tables that walk in an order of their own
};

// Plain references, 32 per block; the first block lives inside the object, so the first 32
// references cost no allocation.
class REFTAB32 : public REFTAB {
 public:
  REFTAB32();
  ~REFTAB32() override;

 protected:
  void FreeBlock(RefBlock* block) override;
  RefBlock* AllocBlock() override;

 private:
  struct {
    RefBlock header;
    RefWord words[32];
  } m_Inner;
};

// Elements that never move: each element's last word points at its block, and a free-slot
// table lists the addresses of free slots. Only Add, RemoveElement, GetCount, Clear and
// ReleaseContents are supported; operations that would walk, search or move elements stop
// with an assertion. After Clear or ReleaseContents the table may only be destroyed.
// A free slot's block word carries a mark (blocks are aligned, its low bit is free), so
// removing an element twice stops with an assertion while its block lives; once the block is
// freed the element is gone with it.
class STATICREFTAB : public REFTAB {
 public:
  STATICREFTAB(int elementsPerBlock, int callerWords);
  ~STATICREFTAB() override;
  using REFTAB::Add;  // keeps the pointer forms visible
  using REFTAB::IndexOf;
  using REFTAB::Remove;

  RefWord* Add(RefWord ref) override;
  void Clear() override;
  void ReleaseContents() override;
  bool RemoveElement(RefWord* element) override;

  RefWord* FindOrAdd(RefWord ref) override;
  RefWord* FindElement(RefWord ref) override;
  RefWord GetAt(int index) override;
  RefWord* GetElementAt(int index) override;
  bool Remove(RefWord ref) override;
  void EraseAt(RefCursor& cursor) override;
  void BeginIteration(RefCursor& cursor) override;
  void BeginBackward(RefCursor& cursor) override;
  RefWord* PrevElement(RefCursor& cursor) override;
  RefWord* CursorElement(const RefCursor& cursor) override;
  int IndexOf(RefWord ref) override;

 protected:
  RefWord* NextElementOverride(RefCursor& cursor) override;

 private:
  static constexpr RefWord kFreeSlotBit = 1;  // in a free slot's block word
  void DeleteFreeTable();
  REFTAB* m_pFreeSlots = nullptr;  // addresses of free element slots; owned
};

// Sorts values[first..last] ascending as unsigned integers.
void SortUInt32(std::uint32_t* values, int first, int last);

}  // namespace vq
