/*
 * Keeps the elements of a block table in a doubly linked order, and in LINKSORTREFTAB sorted by a
 * float key. Adds take a slot through NewElement and then set its links; removals unlink the
 * element and record its pair in m_pFreeTable, from which the next add takes it. Iteration and
 * searches follow the links rather than the blocks, since blocks also hold removed slots. The
 * sorted table shares all this and adds m_pHint, which must be dropped whenever its element goes.
 */
#include "engine/zstdlib/containers/ZRefTabLink.h"

#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZMemory.h"

namespace vq {

// ---------------------------------------------------------------------------------------------
// LINKREFTAB

LINKREFTAB::LINKREFTAB(int elementsPerBlock, int callerWords)
    : LINKREFTAB(elementsPerBlock, Words{3 + (callerWords > 0 ? callerWords : 0)}) {}

LINKREFTAB::LINKREFTAB(int elementsPerBlock, Words wordsPerElement)
    : REFTAB(elementsPerBlock, wordsPerElement) {
  // Cursors of this table hold a link pair in their block field, not a block with a word offset.
  m_bBlockCursor = false;
}

LINKREFTAB::~LINKREFTAB() { LINKREFTAB::DeleteFreeTable(); }

void LINKREFTAB::DeleteFreeTable() {
  ZDelete(m_pFreeTable);
  m_pFreeTable = nullptr;
}

void LINKREFTAB::CreateFreeTable() { m_pFreeTable = ZNEW REFTAB(8, 0); }

// Removal leaves m_iCount alone and only lists the slot as free, so the difference is the live
// count: 5 added and 2 removed gives 3.
int LINKREFTAB::GetCount() const { return m_iCount - (m_pFreeTable ? m_pFreeTable->GetCount() : 0); }

// m_pFreeTable exists only while it holds a pair: RemoveElement creates it just before adding one,
// and it is deleted here once empty. The first NextRef therefore finds a slot. A reused slot keeps
// the caller words of the element removed from it, so callers must set them.
RefWord* LINKREFTAB::NewElement(RefWord ref) {
  if (m_pFreeTable) {
    RefCursor cursor;
    m_pFreeTable->BeginIteration(cursor);
    auto* pair = reinterpret_cast<RefLinkPair*>(m_pFreeTable->NextRef(cursor));
    m_pFreeTable->EraseAt(cursor);
    if (m_pFreeTable->GetCount() == 0) DeleteFreeTable();
    RefWord* element = ElementOf(pair);
    element[0] = ref;
    return element;
  }
  // The qualified call avoids the virtual Add, which would come back here through AddTail. It
  // returns the word after the reference, hence the - 1.
  return REFTAB::Add(ref) - 1;
}

// Writes both links of the pair whatever they held before, so a fresh or reused slot needs no
// preparation. A null before appends, which also covers the empty list.
void LINKREFTAB::LinkBefore(RefLinkPair* pair, RefLinkPair* before) {
  if (!before) {
    pair->prev = m_pTail;
    pair->next = nullptr;
    if (m_pTail) {
      m_pTail->next = pair;
    } else {
      m_pHead = pair;
    }
    m_pTail = pair;
    return;
  }
  pair->next = before;
  pair->prev = before->prev;
  if (before->prev) {
    before->prev->next = pair;
  } else {
    m_pHead = pair;
  }
  before->prev = pair;
}

void LINKREFTAB::Unlink(RefLinkPair* pair) {
  if (pair->prev) {
    pair->prev->next = pair->next;
  } else {
    m_pHead = pair->next;
  }
  if (pair->next) {
    pair->next->prev = pair->prev;
  } else {
    m_pTail = pair->prev;
  }
  // RemoveElement's assertion relies on these nulls to recognize an element that was removed
  // already.
  pair->prev = pair->next = nullptr;
}

RefWord* LINKREFTAB::AddTail(RefWord ref) {
  RefWord* element = NewElement(ref);
  LinkBefore(PairOf(element), nullptr);
  return element + 1;
}

RefWord* LINKREFTAB::AddHead(RefWord ref) {
  RefWord* element = NewElement(ref);
  LinkBefore(PairOf(element), m_pHead);
  return element + 1;
}

RefWord* LINKREFTAB::InsertBefore(RefWord* before, RefWord ref) {
  RefWord* element = NewElement(ref);
  LinkBefore(PairOf(element), before ? PairOf(before) : nullptr);
  return element + 1;
}

RefWord* LINKREFTAB::PrevInList(RefWord* element) {
  RefLinkPair* prev = PairOf(element)->prev;
  return prev ? ElementOf(prev) : nullptr;
}

RefWord* LINKREFTAB::NextInList(RefWord* element) {
  RefLinkPair* next = PairOf(element)->next;
  return next ? ElementOf(next) : nullptr;
}

RefWord* LINKREFTAB::GetElementAtInList(int index) {
  if (index < 0) return nullptr;
  RefLinkPair* pair = m_pHead;
  while (pair && index > 0) {
    pair = pair->next;
    --index;
  }
  return pair ? ElementOf(pair) : nullptr;
}

// A missing position gives 0, the same as a stored reference of 0; GetElementAtInList tells the
// two apart.
RefWord LINKREFTAB::GetAtInList(int index) {
  RefWord* element = GetElementAtInList(index);
  return element ? element[0] : 0;
}

bool LINKREFTAB::RemoveElement(RefWord* element) {
  VQ_ASSERT(element != nullptr);
  RefLinkPair* pair = PairOf(element);
  // A removed element's pair is cleared; only a lone linked element has the same look.
  VQ_ASSERT_MSG(pair->prev || pair->next || m_pHead == pair, "element is not linked in this table");
  if (!m_pFreeTable) CreateFreeTable();
  m_pFreeTable->Add(reinterpret_cast<RefWord>(pair));
  Unlink(pair);
  return true;
}

void LINKREFTAB::EraseAt(RefCursor& cursor) {
  auto* pair = static_cast<RefLinkPair*>(cursor.block);
  VQ_ASSERT_MSG(pair != nullptr, "EraseAt without a current element");
  // Steps back to the neighbour the cursor came from, before the links are cleared. Erasing B from
  // A, B, C while going forward leaves the cursor on A, so the next step gives C; erasing the head
  // leaves null, and the next step gives the new head.
  cursor.block = cursor.dir > 0 ? pair->prev : pair->next;
  LINKREFTAB::RemoveElement(ElementOf(pair));
}

void LINKREFTAB::BeginIteration(RefCursor& cursor) {
  cursor.block = nullptr;
  cursor.word = 0;
  cursor.dir = 1;
}

void LINKREFTAB::BeginBackward(RefCursor& cursor) {
  cursor.block = nullptr;
  cursor.word = 0;
  cursor.dir = -1;
}

// Walks the links because a removed slot still holds its old reference, which a scan over the
// blocks would find.
RefWord* LINKREFTAB::FindElement(RefWord ref) {
  for (RefLinkPair* pair = m_pHead; pair; pair = pair->next) {
    RefWord* element = ElementOf(pair);
    if (element[0] == ref) return element;
  }
  return nullptr;
}

int LINKREFTAB::IndexOf(RefWord ref) {
  int index = 0;
  for (RefLinkPair* pair = m_pHead; pair; pair = pair->next, ++index) {
    if (ElementOf(pair)[0] == ref) return index;
  }
  return -1;
}

bool LINKREFTAB::Remove(RefWord ref) {
  RefWord* element = FindElement(ref);
  if (!element) return false;
  // This call is virtual, so LINKSORTREFTAB gets to drop its hint.
  RemoveElement(element);
  return true;
}

// Once the end is reached the cursor is null again, which is also its starting state, so a call
// after the null result begins anew at the head.
RefWord* LINKREFTAB::NextElementOverride(RefCursor& cursor) {
  auto* pair = static_cast<RefLinkPair*>(cursor.block);
  pair = pair ? pair->next : m_pHead;
  cursor.block = pair;
  return pair ? ElementOf(pair) : nullptr;
}

RefWord* LINKREFTAB::PrevElement(RefCursor& cursor) {
  auto* pair = static_cast<RefLinkPair*>(cursor.block);
  pair = pair ? pair->prev : m_pTail;
  cursor.block = pair;
  return pair ? ElementOf(pair) : nullptr;
}

RefWord* LINKREFTAB::CursorElement(const RefCursor& cursor) {
  auto* pair = static_cast<RefLinkPair*>(cursor.block);
  return pair ? ElementOf(pair) : nullptr;
}

void LINKREFTAB::Clear() {
  // The free table holds addresses inside the blocks, so it goes before they are freed.
  DeleteFreeTable();
  m_pHead = m_pTail = nullptr;
  FreeAllBlocks();
}

void LINKREFTAB::ReleaseContents() {
  DeleteFreeTable();
  m_pHead = m_pTail = nullptr;
}

// ---------------------------------------------------------------------------------------------
// LINKSORTREFTAB

LINKSORTREFTAB::LINKSORTREFTAB(int elementsPerBlock, int callerWords)
    : LINKREFTAB(elementsPerBlock, Words{4 + (callerWords > 0 ? callerWords : 0)}) {}

float LINKSORTREFTAB::GetKey(const RefWord* element) const {
  float key;
  std::memcpy(&key, element + m_iWordsPerElement - 3, sizeof key);
  return key;
}

// Copies the float's bytes unconverted and leaves the rest of the word 0. Only InsertSorted calls
// this; the inherited AddHead, AddTail and InsertBefore do not write the key word.
void LINKSORTREFTAB::SetKey(RefWord* element, float key) {
  RefWord word = 0;
  std::memcpy(&word, &key, sizeof key);
  element[m_iWordsPerElement - 3] = word;
}

// Walks back from the hint past larger keys, then forward to the first key not below the new one,
// and inserts before it. With keys 1, 3, 5 and the hint on 5, a new 3 goes before the old 3 in
// kInsertBeforeEqual mode and between 3 and 5 in kInsertAfterEqual mode.
RefWord* LINKSORTREFTAB::InsertSorted(RefWord ref, float key, int mode) {
  RefWord* element = nullptr;
  RefLinkPair* p = nullptr;
  bool atHead = false;
  if (m_pHint) {
    p = PairOf(m_pHint);
    while (p && (key < KeyOfPair(p) || (mode == kInsertBeforeEqual && key <= KeyOfPair(p)))) p = p->prev;
    // The walk ran off the front, so everything up to the hint belongs after the new element.
    if (!p) atHead = true;
  } else {
    p = m_pHead;
  }
  if (atHead) {
    element = AddHead(ref) - 1;
  } else {
    if (p) {
      while (p && KeyOfPair(p) < key) p = p->next;
      if (mode == kInsertAfterEqual) {
        while (p && KeyOfPair(p) <= key) p = p->next;
      }
    }
    // A null p means an empty list or no later key, and the element goes to the tail.
    element = InsertBefore(p ? ElementOf(p) : nullptr, ref) - 1;
  }
  SetKey(element, key);
  m_pHint = element;
  return element + 1;
}

RefWord* LINKSORTREFTAB::Resort(RefWord* element, float newKey) {
  // Inserted before the old element is removed, because removing first would free its slot for
  // this very insertion while its words are still needed. The element's address changes, so
  // callers must go on with the returned pointer.
  RefWord* words = InsertSorted(element[0], newKey, kInsertAnywhere);
  int callerWords = m_iWordsPerElement - 4;
  if (callerWords > 0)
    std::memcpy(words, element + 1, sizeof(RefWord) * static_cast<std::size_t>(callerWords));
  RemoveElement(element);
  return words;
}

bool LINKSORTREFTAB::RemoveElement(RefWord* element) {
  // A removed element has no links, so a search started from it would insert next to a pair
  // outside the list.
  if (element == m_pHint) m_pHint = nullptr;
  return LINKREFTAB::RemoveElement(element);
}

void LINKSORTREFTAB::EraseAt(RefCursor& cursor) {
  // The base EraseAt calls its own RemoveElement by qualified name and bypasses the override
  // above, so the hint is dropped here too.
  if (CursorElement(cursor) == m_pHint) m_pHint = nullptr;
  LINKREFTAB::EraseAt(cursor);
}

void LINKSORTREFTAB::Clear() {
  m_pHint = nullptr;
  LINKREFTAB::Clear();
}

void LINKSORTREFTAB::ReleaseContents() {
  m_pHint = nullptr;
  LINKREFTAB::ReleaseContents();
}

}  // namespace vq
