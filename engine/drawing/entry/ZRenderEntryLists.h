// ZRenderEntryLists: the entry lists of one collection scope of a view. Five lists, list i
// holding the entries whose list mask has bit i (0 skinned, 1 lights, 2 custom draws,
// 3 entries that render into textures first, 4 shadow meshes), up to 512 entries each. Each
// set takes one of eight set numbers; an entry carries one bit per set it has joined, so
// joining twice lists it once. A set with a parent adds every entry to the parent first.
// At most eight sets exist at once; a ninth gets no number and refuses every entry.
#pragma once

#include <cstdint>

namespace vq {

class ZRenderEntry;

class ZRenderEntryLists {
 public:
  static constexpr int kLists = 5;
  static constexpr int kMaxEntries = 512;
  static constexpr int kMaxSets = 8;
  static constexpr std::uint8_t kNoSet = 0xFF;

  struct List {
    std::uint32_t m_nCount = 0;
    ZRenderEntry* m_pEntries[kMaxEntries];
  };

  ZRenderEntryLists();
  // Every listed entry leaves the set; a child loses its parent; the number is freed.
  ~ZRenderEntryLists();
  ZRenderEntryLists(const ZRenderEntryLists&) = delete;
  ZRenderEntryLists& operator=(const ZRenderEntryLists&) = delete;

  // Lists the entry in every list its mask names, once per set (and in the parent first).
  // False when a list is full or the set has no number; the entry then stays out of this set.
  bool AddEntry(ZRenderEntry* entry);
  const List& GetList(int i) const { return m_Lists[i]; }
  std::uint8_t GetSetNumber() const { return m_nSet; }
  // False for a set made while eight others existed.
  bool IsValid() const { return m_nSet != kNoSet; }
  void SetParent(ZRenderEntryLists* parent);
  ZRenderEntryLists* GetParent() const { return m_pParent; }
  ZRenderEntryLists* GetChild() const { return m_pChild; }
  // Entries refused because a list was full.
  std::uint32_t GetRefusedCount() const { return m_nRefused; }
  // The global byte of set numbers in use.
  static std::uint8_t GetUsedSets();

 private:
  std::uint8_t m_nSet;
  ZRenderEntryLists* m_pParent = nullptr;
  ZRenderEntryLists* m_pChild = nullptr;
  std::uint32_t m_nRefused = 0;
  List m_Lists[kLists];
};

}  // namespace vq
