/*
 * Checks the sets of entry lists that entries join by the bits of their list mask. Each valid set
 * holds a number, and an entry carries one bit per set that lists it; that bit goes with a single
 * listing however often the entry is added, and is taken off when the set ends. The tests follow
 * it through a single set, a parent with a child, and the limits on entries and sets.
 */
#include "engine/drawing/entry/ZRenderEntryLists.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/drawing/entry/ZRenderEntryGeom.h"

namespace vq {
namespace {

std::unique_ptr<ZRenderEntryGeom> Entry(std::uint8_t listMask) {
  auto entry = std::make_unique<ZRenderEntryGeom>(ZRenderEntryRequest{});
  entry->SetListMask(listMask);
  return entry;
}

std::vector<std::uint32_t> Counts(const ZRenderEntryLists& lists) {
  std::vector<std::uint32_t> counts;
  for (int i = 0; i < ZRenderEntryLists::kLists; ++i) counts.push_back(lists.GetList(i).m_nCount);
  return counts;
}

TEST(RenderEntryLists, EntriesJoinTheListsTheirMaskNamesOnce) {
  auto skinned = Entry(entrylist::kSkinned | entrylist::kEnvironment);
  auto light = Entry(entrylist::kLights);
  auto none = Entry(0);
  {
    ZRenderEntryLists lists;
    EXPECT_TRUE(lists.AddEntry(skinned.get()));
    EXPECT_TRUE(lists.AddEntry(skinned.get()));
    EXPECT_TRUE(lists.AddEntry(light.get()));
    // An empty mask is no failure: the call succeeds and leaves no bit on the entry.
    EXPECT_TRUE(lists.AddEntry(none.get()));
    // The skinned entry names two lists, 0 and 3, and counts once in each despite being added
    // twice; the light is in list 1.
    EXPECT_EQ(Counts(lists), (std::vector<std::uint32_t>{1, 1, 0, 1, 0}));
    EXPECT_EQ(lists.GetList(3).m_pEntries[0], skinned.get());
    EXPECT_EQ(skinned->GetListSetBits(), 1u << lists.GetSetNumber());
    EXPECT_EQ(none->GetListSetBits(), 0u);
  }
  EXPECT_EQ(skinned->GetListSetBits(), 0u) << "a set's end takes its bit off its entries";
  EXPECT_EQ(light->GetListSetBits(), 0u);
  EXPECT_EQ(ZRenderEntryLists::GetUsedSets(), 0u);
}

TEST(RenderEntryLists, AChildAddsToItsParentFirst) {
  auto entry = Entry(entrylist::kCustomDraw);
  // Held by pointer so that the test can end the parent while a child is still hooked to it.
  auto owned = std::make_unique<ZRenderEntryLists>();
  ZRenderEntryLists& parent = *owned;
  {
    ZRenderEntryLists child;
    child.SetParent(&parent);
    EXPECT_EQ(parent.GetChild(), &child);
    EXPECT_NE(child.GetSetNumber(), parent.GetSetNumber());
    child.AddEntry(entry.get());
    child.AddEntry(entry.get());
    EXPECT_EQ(Counts(parent), (std::vector<std::uint32_t>{0, 0, 1, 0, 0}));
    EXPECT_EQ(Counts(child), (std::vector<std::uint32_t>{0, 0, 1, 0, 0}));
    EXPECT_EQ(entry->GetListSetBits(), (1u << parent.GetSetNumber()) | (1u << child.GetSetNumber()));
  }
  EXPECT_EQ(parent.GetChild(), nullptr);
  EXPECT_EQ(entry->GetListSetBits(), 1u << parent.GetSetNumber());
  ZRenderEntryLists later;
  later.SetParent(&parent);
  owned.reset();
  EXPECT_EQ(later.GetParent(), nullptr) << "a set's end unhooks its child";
  EXPECT_EQ(entry->GetListSetBits(), 0u);
}

TEST(RenderEntryLists, AFullListAndANinthSetRefuseEntries) {
  std::vector<std::unique_ptr<ZRenderEntryGeom>> entries;
  ZRenderEntryLists lists;
  for (int i = 0; i < ZRenderEntryLists::kMaxEntries; ++i) {
    entries.push_back(Entry(entrylist::kLights));
    ASSERT_TRUE(lists.AddEntry(entries.back().get()));
  }
  // The skinned list has room, but the lights list is full, and one full list refuses the whole
  // entry.
  auto extra = Entry(entrylist::kLights | entrylist::kSkinned);
  EXPECT_FALSE(lists.AddEntry(extra.get()));
  EXPECT_EQ(extra->GetListSetBits(), 0u) << "refused entirely, not half listed";
  EXPECT_EQ(Counts(lists), (std::vector<std::uint32_t>{0, 512, 0, 0, 0}));
  EXPECT_EQ(lists.GetRefusedCount(), 1u);

  std::vector<std::unique_ptr<ZRenderEntryLists>> sets;
  // Starts at 1 because the set above already holds a number; with seven more, all eight bits are
  // used, 0xFF.
  for (int i = 1; i < ZRenderEntryLists::kMaxSets; ++i) sets.push_back(std::make_unique<ZRenderEntryLists>());
  EXPECT_EQ(ZRenderEntryLists::GetUsedSets(), 0xFFu);
  ZRenderEntryLists ninth;
  EXPECT_FALSE(ninth.IsValid());
  auto entry = Entry(entrylist::kSkinned);
  EXPECT_FALSE(ninth.AddEntry(entry.get()));
  EXPECT_EQ(entry->GetListSetBits(), 0u);
  // Frees one number while the ninth set still exists; that one got none, so the next set can take
  // it.
  sets.pop_back();
  ZRenderEntryLists eighth;
  EXPECT_TRUE(eighth.IsValid()) << "a freed number is taken again";
}

}  // namespace
}  // namespace vq
