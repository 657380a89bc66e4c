/*
 * Files entries into per-kind lists and uses one bit per set, stored in the entry, to avoid
 * listing it twice. A set claims its bit in a shared byte on construction and gives it back on
 * destruction, so listed entries must stay alive until the set is gone or its destructor would
 * touch freed ones.
 */
#include "engine/drawing/entry/ZRenderEntryLists.h"

#include "common/basic/ZLog.h"
#include "engine/drawing/entry/ZRenderEntry.h"

namespace vq {

namespace render_entry_lists {

// Set numbers in use, one bit each. Entry-list sets are made and destroyed on the main thread.
std::uint8_t g_UsedEntryListSets = 0;

}  // namespace render_entry_lists

std::uint8_t ZRenderEntryLists::GetUsedSets() { return render_entry_lists::g_UsedEntryListSets; }

ZRenderEntryLists::ZRenderEntryLists() : m_nSet(kNoSet) {
  for (int i = 0; i < kMaxSets; ++i) {
    // Takes the lowest free number: with 0x05 in use, the set becomes number 1 and the byte 0x07.
    if ((render_entry_lists::g_UsedEntryListSets & (1u << i)) == 0) {
      render_entry_lists::g_UsedEntryListSets = std::uint8_t(render_entry_lists::g_UsedEntryListSets | (1u << i));
      m_nSet = std::uint8_t(i);
      return;
    }
  }
  Log("Entry lists: eight sets exist already; this one lists nothing\n");
}

ZRenderEntryLists::~ZRenderEntryLists() {
  if (m_pChild) m_pChild->m_pParent = nullptr;
  if (m_pParent && m_pParent->m_pChild == this) m_pParent->m_pChild = nullptr;
  if (!IsValid()) return;
  const std::uint8_t bit = std::uint8_t(1u << m_nSet);
  // The bits must be cleared before the number is freed; otherwise a later set with this number
  // would take these entries for already listed.
  for (List& list : m_Lists)
    for (std::uint32_t i = 0; i < list.m_nCount; ++i)
      list.m_pEntries[i]->SetListSetBits(std::uint8_t(list.m_pEntries[i]->GetListSetBits() & ~bit));
  render_entry_lists::g_UsedEntryListSets = std::uint8_t(render_entry_lists::g_UsedEntryListSets & ~bit);
}

void ZRenderEntryLists::SetParent(ZRenderEntryLists* parent) {
  if (m_pParent && m_pParent->m_pChild == this) m_pParent->m_pChild = nullptr;
  m_pParent = parent;
  if (parent) parent->m_pChild = this;
}

bool ZRenderEntryLists::AddEntry(ZRenderEntry* entry) {
  const std::uint8_t mask = entry->GetListMask();
  if (mask == 0) return true;
  bool ok = true;
  // A refusal by the parent only makes the result false; the entry can still join this set.
  if (m_pParent) ok = m_pParent->AddEntry(entry);
  if (!IsValid()) return false;
  const std::uint8_t bit = std::uint8_t(1u << m_nSet);
  if (entry->GetListSetBits() & bit) return ok;
  // All or nothing: an entry that does not fit every list it names joins none of them.
  for (int i = 0; i < kLists; ++i) {
    if ((mask & (1u << i)) && m_Lists[i].m_nCount >= std::uint32_t(kMaxEntries)) {
      // Only the first refusal of a set is logged, while the count goes on.
      if (m_nRefused++ == 0) Log("Entry lists: list %d is full (%d entries); further entries are not drawn\n", i, kMaxEntries);
      return false;
    }
  }
  entry->SetListSetBits(std::uint8_t(entry->GetListSetBits() | bit));
  // A mask of 0x05 puts the entry into lists 0 and 2.
  for (int i = 0; i < kLists; ++i)
    if (mask & (1u << i)) m_Lists[i].m_pEntries[m_Lists[i].m_nCount++] = entry;
  return ok;
}

}  // namespace vq
