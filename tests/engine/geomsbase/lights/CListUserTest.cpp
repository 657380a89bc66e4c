#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/geomsbase/lights/CListUser.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// A member of a stored list: one record, or every record from `first` to `last`.
struct Item {
  int first;
  int last = -1;  // -1: a single record
};

// Writes a light-list block the way the scene data holds it.
class BlockWriter {
 public:
  explicit BlockWriter(const std::vector<std::uint32_t>& recordIndex) : m_Index(recordIndex) {}

  // Appends a list of stored members and returns its id.
  std::uint32_t List(std::initializer_list<Item> items) {
    const auto id = std::uint32_t(3 + table.size());
    table.push_back(0);
    if (items.size() == 0) table.push_back(0xFFFFFFF9u);
    std::size_t lastFirst = 0;
    for (const Item& item : items) {
      lastFirst = table.size();
      if (item.last < 0) {
        table.push_back(Offset(item.first));
      } else {
        table.push_back(Offset(item.first) | 2);
        table.push_back(Offset(item.last));
      }
    }
    if (items.size() != 0) table[lastFirst] |= 1;
    return id;
  }

  std::vector<std::uint8_t> Bytes(std::uint32_t nodeWords, std::uint32_t idWords) const {
    std::vector<std::uint32_t> words = {std::uint32_t(table.size()), nodeWords, idWords};
    words.insert(words.end(), table.begin(), table.end());
    words.resize(words.size() + idWords + nodeWords, 0);
    std::vector<std::uint8_t> bytes;
    for (const std::uint32_t w : words) {
      for (int b = 0; b < 4; ++b) bytes.push_back(std::uint8_t(w >> (8 * b)));
    }
    return bytes;
  }

  std::uint32_t Offset(int record) const { return m_Index[record] * kBaseGeomStride; }

  std::vector<std::uint32_t> table;

 private:
  const std::vector<std::uint32_t>& m_Index;
};

class CListUserTest : public test::SceneTest {
 protected:
  static constexpr int kRecords = 16;

  CListUserTest() : test::SceneTest(Sizes()) {
    for (int i = 0; i < kRecords + 520; ++i) {
      ZBaseGeom* record = buffer->AllocRecord();
      records.push_back(record);
      index.push_back(buffer->IndexOf(record));
    }
  }
  static test::SceneSizes Sizes() {
    test::SceneSizes sizes;
    sizes.recordBytes = 600 * kBaseGeomStride;
    return sizes;
  }

  // Gives record r the list id.
  void Own(int r, std::uint32_t id) { records[r]->m_LightWord = id; }

  std::unique_ptr<CListUser> Load(std::uint32_t nodeWords = 64, std::uint32_t idWords = 16) {
    const std::vector<std::uint8_t> bytes = writer.Bytes(nodeWords, idWords);
    return CListUser::Create(bytes.data(), std::uint32_t(bytes.size()), *buffer);
  }

  // The members of record r's list as record numbers, in list order.
  std::vector<int> Members(CListUser& lists, int r) {
    int count = 0;
    ZBaseGeom** members = lists.GetMembers(count, records[r]->m_LightWord & CListUser::kIdMask);
    std::vector<int> numbers;
    for (int i = 0; i < count; ++i) {
      numbers.push_back(int(std::find(records.begin(), records.end(), members[i]) - records.begin()));
    }
    return numbers;
  }

  void SetLinks(CListUser& lists, int r, std::initializer_list<int> members) {
    int capacity = 0;
    ZBaseGeom** input = lists.GetInputBuffer(capacity);
    int n = 0;
    for (const int m : members) input[n++] = records[m];
    lists.SetLinks(n, records[r]);
  }

  // Every pair of records is linked both ways or not at all (AreLinked stops otherwise).
  void ExpectSymmetric(CListUser& lists, std::initializer_list<int> rs) {
    for (const int a : rs) {
      for (const int b : rs) {
        if (a != b) lists.AreLinked(records[a], records[b]);
      }
    }
  }

  void ClearChangedFlags() {
    for (ZBaseGeom* r : records) r->m_Flags &= ~kGeomLightListChanged;
  }
  bool Changed(int r) const { return (records[r]->m_Flags & kGeomLightListChanged) != 0; }

  std::vector<ZBaseGeom*> records;
  std::vector<std::uint32_t> index;
  BlockWriter writer{index};
  test::ScopedAssertThrow asserts;
};

TEST_F(CListUserTest, StoredListsExpandTheirRangesAndLinkBothWays) {
  // A light (0) lighting records 1 to 4 and 6; each of them lists the light.
  Own(0, writer.List({{1, 4}, {6}}));
  for (const int r : {1, 2, 3, 4, 6}) Own(r, writer.List({{0}}));
  Own(5, writer.List({}));
  auto lists = Load();
  ASSERT_NE(lists, nullptr);
  EXPECT_EQ(Members(*lists, 0), (std::vector<int>{1, 2, 3, 4, 6}));
  EXPECT_EQ(Members(*lists, 3), (std::vector<int>{0}));
  EXPECT_TRUE(Members(*lists, 5).empty());
  EXPECT_TRUE(lists->AreLinked(records[0], records[4]));
  EXPECT_FALSE(lists->AreLinked(records[0], records[5]));
  EXPECT_TRUE(lists->IsLinked(records[6]->m_LightWord, records[0]));
  EXPECT_EQ(lists->GetWordCount(), std::uint32_t(writer.table.size()) + 64 + 16);
}

TEST_F(CListUserTest, RemovingARecordFromAStoredRangeSplitsIt) {
  const struct {
    int removed;
    std::vector<int> members;  // stored first, then overflow
    int nodes;                 // overflow nodes taken
  } cases[] = {
      {3, {1, 2, 6, 4, 5}, 1},                           // a range of two stays, 4 and 5 move to the overflow
      {1, {6, 2, 3, 4, 5}, 2},                           // nothing before: the whole rest moves
      {2, {1, 6, 3, 4, 5}, 1},                           // one record before: a single member
      {4, {1, 2, 3, 6, 5}, 1}, {5, {1, 2, 3, 4, 6}, 0},  // the range only shrinks
      {6, {1, 2, 3, 4, 5}, 0},  // the last stored member: the range before becomes the last
  };
  for (const auto& c : cases) {
    writer.table.clear();
    Own(0, writer.List({{1, 5}, {6}}));
    for (const int r : {1, 2, 3, 4, 5, 6}) Own(r, writer.List({{0}}));
    auto lists = Load(/*nodeWords=*/16);
    ASSERT_NE(lists, nullptr);
    const int freeBefore = lists->FreeNodes();
    lists->Unlink(records[c.removed]);
    EXPECT_EQ(Members(*lists, 0), c.members) << "removed " << c.removed;
    EXPECT_EQ(freeBefore - lists->FreeNodes(), c.nodes) << "removed " << c.removed;
    EXPECT_TRUE(Members(*lists, c.removed).empty());
    ExpectSymmetric(*lists, {0, 1, 2, 3, 4, 5, 6});
  }
}

TEST_F(CListUserTest, SetLinksKeepsBothSidesInStepAndMarksEveryRecordTouched) {
  Own(0, writer.List({{1}, {2}}));
  Own(1, writer.List({{0}}));
  Own(2, writer.List({{0}}));
  Own(3, writer.List({}));
  Own(4, writer.List({}));
  Own(5, writer.List({}));
  auto lists = Load();
  ASSERT_NE(lists, nullptr);
  ClearChangedFlags();
  SetLinks(*lists, 0, {4, 2, 3, 2});
  std::vector<int> members = Members(*lists, 0);
  std::sort(members.begin(), members.end());
  EXPECT_EQ(members, (std::vector<int>{2, 3, 4}));
  EXPECT_TRUE(Members(*lists, 1).empty()) << "a member dropped loses the record too";
  EXPECT_EQ(Members(*lists, 3), (std::vector<int>{0}));
  ExpectSymmetric(*lists, {0, 1, 2, 3, 4, 5});
  for (const int r : {0, 1, 2, 3, 4}) EXPECT_TRUE(Changed(r)) << r;
  EXPECT_FALSE(Changed(5));
}

TEST_F(CListUserTest, NewMembersGoInAllTogetherOrNotAtAll) {
  Own(0, writer.List({{6}}));
  Own(6, writer.List({{0}}));
  for (const int r : {1, 2, 3, 4, 5}) Own(r, writer.List({}));
  auto lists = Load(/*nodeWords=*/7 * 4);
  ASSERT_NE(lists, nullptr);
  // Records 1 to 4 each get an overflow node with room to spare; record 5 takes two nodes.
  for (const int r : {1, 2, 3, 4}) SetLinks(*lists, r, {5});
  ASSERT_EQ(lists->FreeNodes(), 1);
  // Four new members need two nodes for record 0's list: none goes in, though each of them
  // could take record 0 in its own.
  SetLinks(*lists, 0, {1, 2, 3, 4, 6});
  EXPECT_EQ(Members(*lists, 0), (std::vector<int>{6}));
  for (const int r : {1, 2, 3, 4}) EXPECT_EQ(Members(*lists, r), (std::vector<int>{5})) << r;
  EXPECT_EQ(lists->FreeNodes(), 1);
  ExpectSymmetric(*lists, {0, 1, 2, 3, 4, 5, 6});
}

TEST_F(CListUserTest, AMemberWhoseOwnListIsFullIsLeftOut) {
  Own(0, writer.List({}));
  for (const int r : {1, 2, 3}) Own(r, writer.List({}));
  auto lists = Load(/*nodeWords=*/8);  // two nodes: the first for record 0's list
  ASSERT_NE(lists, nullptr);
  SetLinks(*lists, 0, {1, 2, 3});
  EXPECT_EQ(Members(*lists, 0), (std::vector<int>{1}));
  EXPECT_EQ(Members(*lists, 1), (std::vector<int>{0}));
  EXPECT_TRUE(Members(*lists, 2).empty());
  ExpectSymmetric(*lists, {0, 1, 2, 3});
}

TEST_F(CListUserTest, ARangeSplitWithoutNodesDropsTheLinksOnBothSides) {
  Own(0, writer.List({{1, 5}}));
  for (const int r : {1, 2, 3, 4, 5}) Own(r, writer.List({{0}}));
  auto lists = Load(/*nodeWords=*/4);  // room for three of the four records after the cut
  ASSERT_NE(lists, nullptr);
  ClearChangedFlags();
  lists->Unlink(records[1]);
  EXPECT_EQ(Members(*lists, 0), (std::vector<int>{2, 3, 4}));
  EXPECT_TRUE(Members(*lists, 5).empty());
  EXPECT_TRUE(Changed(5)) << "the dropped pair is marked to be linked again";
  ExpectSymmetric(*lists, {0, 1, 2, 3, 4, 5});
}

TEST_F(CListUserTest, AListOf512MembersIsFull) {
  // Record 0 lists records 16 to 527; record 1 asks to be linked to it.
  Own(0, writer.List({{kRecords, kRecords + 511}}));
  for (int r = kRecords; r < kRecords + 512; ++r) Own(r, writer.List({{0}}));
  Own(1, writer.List({}));
  auto lists = Load();
  ASSERT_NE(lists, nullptr);
  EXPECT_EQ(lists->CountMembers(records[0]->m_LightWord), 512);
  SetLinks(*lists, 1, {0});
  EXPECT_TRUE(Members(*lists, 1).empty());
  EXPECT_EQ(lists->CountMembers(records[0]->m_LightWord), 512);
  ExpectSymmetric(*lists, {0, 1});
}

TEST_F(CListUserTest, IdsMadeAtRunTimeComeFromTheIdPoolAndGoBack) {
  Own(0, writer.List({{1}}));
  Own(1, writer.List({{0}}));
  auto lists = Load(/*nodeWords=*/64, /*idWords=*/4);  // two ids
  ASSERT_NE(lists, nullptr);
  const std::uint32_t a = lists->AllocId(records[2]);
  const std::uint32_t b = lists->AllocId(records[3]);
  EXPECT_NE(a, 0u);
  EXPECT_NE(b, 0u);
  EXPECT_NE(a, b);
  {
    test::ScopedLogCapture capture;
    EXPECT_EQ(lists->AllocId(records[4]), 0u);
    EXPECT_TRUE(capture.Contains("no light-list id is left"));
  }
  SetLinks(*lists, 2, {0, 3});
  ExpectSymmetric(*lists, {0, 1, 2, 3});
  lists->FreeId(records[2]);
  EXPECT_EQ(records[2]->m_LightWord & CListUser::kIdMask, 0u);
  EXPECT_EQ(Members(*lists, 0), (std::vector<int>{1}));
  EXPECT_TRUE(Members(*lists, 3).empty());
  EXPECT_EQ(lists->AllocId(records[4]), a) << "the freed id is taken again";
  // A list of the scene data is emptied, not returned.
  lists->FreeId(records[0]);
  EXPECT_TRUE(Members(*lists, 1).empty());
}

TEST_F(CListUserTest, BlocksThatDoNotHoldTogetherAreRefused) {
  using Words = std::vector<std::uint32_t>;
  auto off = [this](int r) { return index[r] * kBaseGeomStride; };
  const std::uint32_t none = 0xFFFFFFF9u;
  const struct {
    const char* what;
    Words table;                           // list table; ids are 3, 3 + length of the first entry, ...
    std::vector<std::pair<int, int>> ids;  // record, id
    std::uint32_t nodeWords = 8;
    const char* message;
    std::size_t cutBytes = 0;  // bytes taken off the end
  } cases[] = {
      {"a list with no last member", Words{0, off(1)}, {}, 8, "runs past the list table"},
      {"a range past the table", Words{0, off(1) | 3}, {}, 8, "runs past the list table"},
      {"an offset between records", Words{0, (off(1) + 8) | 1}, {}, 8, "where there is none"},
      {"a record that does not exist", Words{0, 590 * kBaseGeomStride | 1}, {}, 8, "where there is none"},
      {"a range backwards", Words{0, off(4) | 3, off(2)}, {}, 8, "a range of records"},
      {"an unknown flag", Words{0, off(1) | 5}, {}, 8, "which is no member"},
      {"no node", Words{0, none}, {}, 3, "pools of 1 to"},
      {"counts past the block", Words{0, none}, {}, 8, "run past its", 4},
      {"an id where no list starts", Words{0, none, 0, none}, {{1, 4}}, 8, "where no list starts"},
      {"two records on one list", Words{0, none}, {{1, 3}, {2, 3}}, 8, "share light list"},
      {"a link one way only", Words{0, off(2) | 1, 0, none}, {{1, 3}, {2, 5}}, 8, "which does not list it"},
      {"one record twice", Words{0, off(2), off(2) | 1, 0, off(1) | 1}, {{1, 3}, {2, 6}}, 8, "names record"},
      {"a record alone and in a range", Words{0, off(1) | 2, off(4), off(3) | 1}, {}, 8, "names record"},
      {"two ranges that overlap", Words{0, off(1) | 2, off(3), off(3) | 3, off(5)}, {}, 8, "names record"},
  };
  for (const auto& c : cases) {
    writer.table = c.table;
    for (ZBaseGeom* r : records) r->m_LightWord = 0;
    for (const auto& [r, id] : c.ids) Own(r, std::uint32_t(id));
    std::vector<std::uint8_t> bytes = writer.Bytes(c.nodeWords, 4);
    bytes.resize(bytes.size() - c.cutBytes);
    test::ScopedLogCapture capture;
    EXPECT_EQ(CListUser::Create(bytes.data(), std::uint32_t(bytes.size()), *buffer), nullptr) << c.what;
    EXPECT_TRUE(capture.Contains(c.message)) << c.what;
  }
  // More than 512 members in one list.
  writer.table.clear();
  for (ZBaseGeom* r : records) r->m_LightWord = 0;
  writer.List({{kRecords, kRecords + 300}, {kRecords + 301, kRecords + 512}});
  {
    test::ScopedLogCapture capture;
    EXPECT_EQ(Load(), nullptr);
    EXPECT_TRUE(capture.Contains("more than 512 members"));
  }
  // A range over a record that is gone.
  writer.table.clear();
  writer.List({{1, 5}});
  buffer->FreeRecord(records[3]);
  test::ScopedLogCapture capture;
  EXPECT_EQ(Load(), nullptr);
  EXPECT_TRUE(capture.Contains("where there is none"));
}

}  // namespace
}  // namespace vq
