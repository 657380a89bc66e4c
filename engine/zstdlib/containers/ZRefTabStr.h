// STRREFTAB: a reference table of owned C-string copies, searched by name.
//
// Each element's reference is a heap copy of a name that the table owns; names compare
// case-blind when the case flag is 0 and byte-exact otherwise. Erasing an element frees its
// string. Sorting by name always uses the case-blind order and keeps each element's caller
// words with its name.
#pragma once

#include "engine/zstdlib/containers/ZRefTab.h"

namespace vq {

class STRREFTAB : public REFTAB {
 public:
  STRREFTAB(int elementsPerBlock, int callerWords, int caseFlag = 0);
  ~STRREFTAB() override;

  void Clear() override;            // frees every string and every block
  void ReleaseContents() override;  // frees every string; the elements stay, holding 0
  void EraseAt(RefCursor& cursor) override;

  RefWord* FindName(const char* name);   // element or null
  RefWord* AddUnique(const char* name);  // caller words, null when present
  RefWord* AddCopy(const char* name);    // caller words of a new copy
  bool RemoveName(const char* name);     // erases the first equal name
  bool ContainsName(const char* name) { return FindName(name) != nullptr; }
  void SortByName();

  static const char* NameOf(const RefWord* element) { return reinterpret_cast<const char*>(element[0]); }

 private:
  bool Matches(const char* stored, const char* name) const;
  void FreeStrings();

  int m_iCaseFlag;  // 0: case-blind
};

}  // namespace vq
