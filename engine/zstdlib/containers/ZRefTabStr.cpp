/*
 * Stores names in a reference table that owns a heap copy of each. AddCopy makes the copy, and the
 * erasing and clearing paths free it before the element that points to it goes. Lookups scan the
 * table linearly and compare through Matches, whose case rule is fixed at construction. SortByName
 * empties the table and refills it in order.
 */
#include "engine/zstdlib/containers/ZRefTabStr.h"

#include <cstdlib>
#include <cstring>

#include "common/basic/ZMemory.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

// name must not be null; the result is released with SysFree.
static char* CopyName(const char* name) {
  std::size_t n = std::strlen(name);
  char* copy = static_cast<char*>(DebugNew(n + 1, __FILE__, __LINE__));
  std::memcpy(copy, name, n + 1);
  return copy;
}

STRREFTAB::STRREFTAB(int elementsPerBlock, int callerWords, int caseFlag)
    : REFTAB(elementsPerBlock, callerWords), m_iCaseFlag(caseFlag) {}

STRREFTAB::~STRREFTAB() { FreeStrings(); }

bool STRREFTAB::Matches(const char* stored, const char* name) const {
  if (!stored) return false;
  // A case flag of 0 ignores case; any other value compares exactly.
  return m_iCaseFlag == 0 ? CompareNoCase(stored, name) == 0 : std::strcmp(stored, name) == 0;
}

void STRREFTAB::FreeStrings() {
  RefCursor cursor;
  BeginIteration(cursor);
  while (RefWord* e = NextElement(cursor)) {
    SysFree(reinterpret_cast<void*>(e[0]));
    // Zeroed so that a later pass, such as the destructor's after ReleaseContents, does not free
    // the same string again.
    e[0] = 0;
  }
}

void STRREFTAB::Clear() {
  // Has to come first, since the elements hold the only pointers to the strings.
  FreeStrings();
  REFTAB::Clear();
}

void STRREFTAB::ReleaseContents() { FreeStrings(); }

void STRREFTAB::EraseAt(RefCursor& cursor) {
  // The element the cursor returned last: a forward cursor has already moved past it.
  RefCursor at = cursor;
  if (at.dir > 0) {
    at.word -= m_iWordsPerElement;
    // A negative offset means the element is the last one of the previous block: with 2 words per
    // element and 8 per block, word 0 becomes -2 and then word 6 of that block.
    if (at.word < 0 && at.block) {
      at.block = static_cast<RefBlock*>(at.block)->prev;
      at.word = m_iWordsPerBlock - m_iWordsPerElement;
    }
  }
  RefWord* element = CursorElement(at);
  if (element) {
    SysFree(reinterpret_cast<void*>(element[0]));
    element[0] = 0;
  }
  // Gets the caller's untouched cursor; the stepping back was done on a copy.
  REFTAB::EraseAt(cursor);
}

RefWord* STRREFTAB::FindName(const char* name) {
  if (!name) return nullptr;
  RefCursor cursor;
  BeginIteration(cursor);
  while (RefWord* e = NextElement(cursor)) {
    if (Matches(NameOf(e), name)) return e;
  }
  return nullptr;
}

RefWord* STRREFTAB::AddCopy(const char* name) {
  // CopyName cannot take null, so a null name is replaced first.
  return Add(reinterpret_cast<RefWord>(CopyName(name ? name : "")));
}

RefWord* STRREFTAB::AddUnique(const char* name) { return ContainsName(name) ? nullptr : AddCopy(name); }

bool STRREFTAB::RemoveName(const char* name) {
  if (!name) return false;
  RefCursor cursor;
  BeginIteration(cursor);
  while (RefWord* e = NextElement(cursor)) {
    if (Matches(NameOf(e), name)) {
      // Only the first match goes, and further copies of the name stay in the table.
      EraseAt(cursor);
      return true;
    }
  }
  return false;
}

// StrPtrCompareNoCase answers -1 both ways for names equal but for case; qsort needs a
// consistent order, so such a pair counts as equal here.
static int NameOrder(const void* a, const void* b) {
  int order = StrPtrCompareNoCase(a, b);
  if (order < 0 && StrPtrCompareNoCase(b, a) < 0) return 0;
  return order;
}

// Sorts without regard to case whatever m_iCaseFlag says, and qsort promises no order among equal
// names. Element pointers taken earlier no longer go with their names afterwards.
void STRREFTAB::SortByName() {
  int count = GetCount();
  if (count < 2) return;
  int callerWords = m_iWordsPerElement - 1;
  // One record per element: the name first (what StrPtrCompareNoCase reads), then where its
  // caller words were saved.
  struct Entry {
    const char* name;
    int index;
  };
  auto* entries = static_cast<Entry*>(DebugNew(sizeof(Entry) * count, __FILE__, __LINE__));
  std::size_t wordsBytes =
      sizeof(RefWord) * static_cast<std::size_t>(callerWords > 0 ? callerWords : 1) * count;
  auto* saved = static_cast<RefWord*>(DebugNew(wordsBytes, __FILE__, __LINE__));
  RefCursor cursor;
  BeginIteration(cursor);
  int n = 0;
  while (RefWord* e = NextElement(cursor)) {
    entries[n].name = NameOf(e);
    entries[n].index = n;
    if (callerWords > 0) std::memcpy(saved + n * callerWords, e + 1, sizeof(RefWord) * callerWords);
    ++n;
  }
  std::qsort(entries, static_cast<std::size_t>(n), sizeof(Entry), NameOrder);
  // The qualified call skips the freeing of strings, which the records still point to.
  REFTAB::Clear();
  for (int i = 0; i < n; ++i) {
    RefWord* words = AddCopy(entries[i].name ? entries[i].name : "");
    if (callerWords > 0) {
      // The record's index leads back to its words: "b" with 10 and "a" with 20 sort to "a" first,
      // whose index 1 fetches 20.
      std::memcpy(words, saved + entries[i].index * callerWords, sizeof(RefWord) * callerWords);
    }
    SysFree(const_cast<char*>(entries[i].name));
  }
  SysFree(saved);
  SysFree(entries);
}

}  // namespace vq
