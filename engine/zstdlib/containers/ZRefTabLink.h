// LINKREFTAB and LINKSORTREFTAB: reference tables with a doubly linked order.
//
// Element layout (words): ref, caller words, [key,] previous link pair, next link pair. The
// link pair is the element's last two words; links point at pairs, not at elements. Elements
// never move, so callers may keep element addresses; removed elements become free slots that
// the next add reuses. A cursor walks the links: {link pair, direction}, with a null pair
// standing for "before the head" (forward) or "after the tail" (backward).
//
// LINKSORTREFTAB keeps the list in ascending order of a float key per element and remembers
// the element inserted last as the starting point of the next insertion.
#pragma once

#include "engine/zstdlib/containers/ZRefTab.h"

namespace vq {

struct RefLinkPair {
  RefLinkPair* prev;
  RefLinkPair* next;
};

class LINKREFTAB : public REFTAB {
 public:
  LINKREFTAB(int elementsPerBlock, int callerWords);
  ~LINKREFTAB() override;
  using REFTAB::Add;  // keeps the pointer forms visible
  using REFTAB::IndexOf;
  using REFTAB::Remove;

  RefWord* Add(RefWord ref) override { return AddTail(ref); }
  void Clear() override;
  void ReleaseContents() override;
  int GetCount() const override;  // elements in the list (free slots excluded)
  bool RemoveElement(RefWord* element) override;
  void EraseAt(RefCursor& cursor) override;
  void BeginIteration(RefCursor& cursor) override;
  void BeginBackward(RefCursor& cursor) override;
  RefWord* PrevElement(RefCursor& cursor) override;
  RefWord* CursorElement(const RefCursor& cursor) override;
  // Searches follow the linked order.
  RefWord* FindElement(RefWord ref) override;
  int IndexOf(RefWord ref) override;
  bool Remove(RefWord ref) override;

  RefWord* AddHead(RefWord ref);
  RefWord* AddTail(RefWord ref);
  // Links before element; at the tail when element is null.
  RefWord* InsertBefore(RefWord* element, RefWord ref);
  RefWord* PrevInList(RefWord* element);
  RefWord* NextInList(RefWord* element);
  RefWord* GetElementAtInList(int index);
  RefWord GetAtInList(int index);

  bool HasFreeTable() const { return m_pFreeTable != nullptr; }

 protected:
  LINKREFTAB(int elementsPerBlock, Words wordsPerElement);

  virtual void DeleteFreeTable();
  virtual void CreateFreeTable();
  RefWord* NextElementOverride(RefCursor& cursor) override;

  RefLinkPair* PairOf(RefWord* element) const {
    return reinterpret_cast<RefLinkPair*>(element + m_iWordsPerElement - 2);
  }
  RefWord* ElementOf(RefLinkPair* pair) const {
    return reinterpret_cast<RefWord*>(pair) - (m_iWordsPerElement - 2);
  }
  // A free slot when there is one, else a new element; the reference is stored, not linked.
  RefWord* NewElement(RefWord ref);
  void LinkBefore(RefLinkPair* pair, RefLinkPair* before);
  void Unlink(RefLinkPair* pair);

  RefLinkPair* m_pHead = nullptr;
  RefLinkPair* m_pTail = nullptr;
  REFTAB* m_pFreeTable = nullptr;  // link pairs of free slots, 8 per block; created on demand
};

class LINKSORTREFTAB : public LINKREFTAB {
 public:
  // Where an element goes among elements of equal key.
  enum InsertMode { kInsertAnywhere = 0, kInsertBeforeEqual = 1, kInsertAfterEqual = 2 };

  LINKSORTREFTAB(int elementsPerBlock, int callerWords);

  void Clear() override;
  void ReleaseContents() override;
  bool RemoveElement(RefWord* element) override;
  void EraseAt(RefCursor& cursor) override;

  // Inserts keeping ascending key order; returns the caller words.
  RefWord* InsertSorted(RefWord ref, float key, int mode);
  float GetKey(const RefWord* element) const;
  // Re-inserts the element's reference with a new key (caller words carried over) and
  // removes the old element; returns the new element's caller words.
  RefWord* Resort(RefWord* element, float newKey);

 private:
  float KeyOfPair(RefLinkPair* pair) const { return GetKey(ElementOf(pair)); }
  void SetKey(RefWord* element, float key);

  RefWord* m_pHint = nullptr;  // element inserted last, or null
};

}  // namespace vq
