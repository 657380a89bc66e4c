/*
 * Exercises the buffer that owns base-geom records, the geom objects built on them, room lists,
 * range lists and two tables read from scene data. A dynamic handle is slot + generation *
 * capacity + 1, so freeing a record makes its old handles stale, and a slot whose next generation
 * cannot be encoded is retired. Static handles carry a byte offset into the records instead.
 * Range-list calls return the list's current head, which the caller must carry into its next call.
 * Many tests finish by comparing free memory with total size, which exposes a leaked block.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "common/basic/ZSanitizer.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// The default sizes give 64 records; the handle arithmetic and the log text expected by these
// tests depend on that number.
class ZGeomBufferTest : public test::SceneTest {};

// With no record passed in, CreateGeom takes one itself and links it with the new geom in both
// directions. DeleteGeom then has to undo both halves: the handle stops resolving, the live count
// returns to zero and the geom memory is whole again.
TEST_F(ZGeomBufferTest, CreateGeomMakesTheClassOnItsRecordAndDeleteGeomFreesBoth) {
  ZBaseGeom* record = buffer->CreateGeom("Lamp", test::kTestGeomConstant, nullptr);
  ASSERT_NE(record, nullptr);
  ZGEOM* geom = record->m_pGeom;
  ASSERT_NE(geom, nullptr);
  EXPECT_EQ(geom->m_pBaseGeom, record);
  EXPECT_STREQ(record->GetName(), "Lamp");
  EXPECT_TRUE(geom->IsKindOf(&geomclass::ZSTDOBJ));
  EXPECT_FALSE(geom->IsKindOf(&geomclass::ZGROUP));
  EXPECT_EQ(geom->GetClassConstant(), test::kTestGeomConstant);
  // Taken while the geom is alive, because the handle is the one thing that may still be used
  // after DeleteGeom.
  const ZGEOMREF ref = buffer->GetRefFromGeom(geom);
  EXPECT_EQ(buffer->GetGeom(ref), geom);
  const int freeBefore = buffer->GeomMemory().FreeSize();
  ZGEOM::DeleteGeom(geom);
  EXPECT_EQ(buffer->GetBaseGeom(ref), nullptr);
  EXPECT_EQ(buffer->LiveRecordCount(), 0u);
  EXPECT_GT(buffer->GeomMemory().FreeSize(), freeBefore);
  EXPECT_EQ(buffer->GeomMemory().FreeSize(), int(buffer->GeomMemory().Size()));
}

#if VQ_ADDRESS_SANITIZER
// A deleted geom's record (past the slot link it keeps) and its object are poisoned, so a
// use after DeleteGeom is reported by the sanitizer instead of reading a stale record.
TEST_F(ZGeomBufferTest, DeletedRecordsAndGeomsArePoisonedForTheSanitizer) {
  ZBaseGeom* record = buffer->CreateGeom("Lamp", test::kTestGeomConstant, nullptr);
  ASSERT_NE(record, nullptr);
  ZGEOM* geom = record->m_pGeom;
  // The addresses are kept as plain byte pointers. After the deletion they are passed to the
  // shadow-memory query but not dereferenced, since a read would itself be reported.
  const auto* recordBytes = reinterpret_cast<const char*>(record);
  const auto* geomBytes = reinterpret_cast<const char*>(geom);
  EXPECT_FALSE(__asan_address_is_poisoned(recordBytes + sizeof(ZBaseGeom) - 1));
  EXPECT_FALSE(__asan_address_is_poisoned(geomBytes));
  ZGEOM::DeleteGeom(geom);
  // The first 8 bytes are left out of the check because they hold the slot link that a free record
  // still needs.
  EXPECT_TRUE(__asan_address_is_poisoned(recordBytes + 8));
  EXPECT_TRUE(__asan_address_is_poisoned(recordBytes + sizeof(ZBaseGeom) - 1));
  EXPECT_TRUE(__asan_address_is_poisoned(geomBytes));
}
#endif

// Creation can fail because the constant is unknown or because its class has no code. Both cases
// return null, log the constant and give back the record that CreateGeom took for itself.
TEST_F(ZGeomBufferTest, ClassesThatCannotBeMadeLeaveNothingBehind) {
  test::ScopedLogCapture log;
  const struct {
    std::int32_t constant;
    const char* message;
  } cases[] = {
      {0x7E7E7E7E, "unknown class constant 0x7e7e7e7e"},
      {test::kTestCodelessConstant, "no code for the class constant 0x7e200004"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(buffer->CreateGeom("x", c.constant, nullptr), nullptr);
    EXPECT_TRUE(log.Contains(c.message)) << c.message;
  }
  EXPECT_EQ(buffer->LiveRecordCount(), 0u);
  // Ownership differs when the caller supplies the record: a failed CreateGeom must not free it,
  // so it still resolves at its index and the caller frees it.
  ZBaseGeom* own = buffer->AllocRecord();
  EXPECT_EQ(buffer->CreateGeom("x", 0x7E7E7E7E, own), nullptr);
  EXPECT_EQ(buffer->RecordAt(buffer->IndexOf(own)), own) << "the caller's record stays the caller's";
  buffer->FreeRecord(own);
}

TEST_F(ZGeomBufferTest, NestedCreateGeomIsAProgrammingError) {
  test::ScopedAssertThrow asserts;
  // Setting the flag by hand puts the buffer in the state it has during a creation, without
  // needing a class whose constructor creates another geom.
  buffer->SetCreating(true);
  EXPECT_THROW(buffer->CreateGeom("x", test::kTestGeomConstant, nullptr), test::AssertionFailure);
  // The flag is cleared before the last check. The zero count shows that the assertion fired
  // before a record was taken.
  buffer->SetCreating(false);
  EXPECT_EQ(buffer->LiveRecordCount(), 0u);
}

// A static handle is resolved by dividing its byte offset by the record stride: 224 / 112 = 2
// gives the third record, while 0 and 111 both fall in the first.
TEST_F(ZGeomBufferTest, StaticReferencesCountRecordsOf112Bytes) {
  std::vector<ZGEOM*> geoms;
  for (int i = 0; i < 3; ++i) geoms.push_back(MakeGeom());
  EXPECT_EQ(buffer->GetGeom(kStaticGeomRef + 224), geoms[2]) << "offset 224 is the third record";
  EXPECT_EQ(buffer->GetGeom(kStaticGeomRef + 0), geoms[0]);
  EXPECT_EQ(buffer->GetGeom(kStaticGeomRef + 111), geoms[0]);
  const std::uint32_t beyond = buffer->RecordCapacity() * kBaseGeomStride;
  // In turn: offset 336 is record 3, which is not live; the next is one past the last of the 64
  // records; then the largest offset below bit 30. The last two have bit 31 set, so they are not
  // static handles even though their low bits name a live record.
  for (ZGEOMREF ref : {kStaticGeomRef + 3 * 112, kStaticGeomRef + beyond, kStaticGeomRef | 0x3FFFFFFFu,
                       0x80000000u + 224, 0xC0000000u + 224}) {
    EXPECT_EQ(buffer->GetBaseGeom(ref), nullptr) << std::hex << ref;
  }
}

TEST_F(ZGeomBufferTest, DynamicReferencesGoStaleWhenTheSlotIsReused) {
  ZGEOM* a = MakeGeom("a");
  const ZGEOMREF ra = Ref(a);
  EXPECT_EQ(ra, 1u);
  ZGEOM::DeleteGeom(a);
  // The freed slot comes back last, after the free list's other slots.
  std::vector<ZGEOM*> all;
  // One allocation per record empties the free list, so the last geom made must sit in slot 0. Its
  // handle is 0 + 1 * 64 + 1 = 65, where the deleted geom had 1.
  for (std::uint32_t i = 0; i < buffer->RecordCapacity(); ++i) all.push_back(MakeGeom());
  ZGEOM* again = all.back();
  EXPECT_EQ(Ref(again), ra + buffer->RecordCapacity()) << "slot 0, generation 1";
  EXPECT_EQ(buffer->GetBaseGeom(ra), nullptr);
  // A generation that matches only in its low 16 bits is another generation.
  for (ZGEOMREF ref : {0u, 0xFFFFFFFFu, 0x3FFFFFFFu, Ref(again) + buffer->RecordCapacity(),
                       Ref(again) + 0x10000u * buffer->RecordCapacity()}) {
    EXPECT_EQ(buffer->GetBaseGeom(ref), nullptr) << std::hex << ref;
  }
}

// Running out of records is tested with bare records, so that geom memory stays free and the
// record table is the limit CreateGeom meets.
TEST_F(ZGeomBufferTest, FullRecordsAndFullGeomMemoryAreReported) {
  test::ScopedLogCapture log;
  std::vector<ZBaseGeom*> records;
  while (ZBaseGeom* r = buffer->AllocRecord()) records.push_back(r);
  EXPECT_EQ(records.size(), buffer->RecordCapacity());
  EXPECT_EQ(buffer->CreateGeom("x", test::kTestGeomConstant, nullptr), nullptr);
  EXPECT_TRUE(log.Contains("all 64 records are in use"));
  for (ZBaseGeom* r : records) buffer->FreeRecord(r);
}

// Geom memory is cut to three test geoms while the records stay at 64, so memory runs out first.
class ZGeomBufferSmallMemoryTest : public test::SceneTest {
 protected:
  ZGeomBufferSmallMemoryTest()
      : SceneTest(test::SceneSizes{64 * kBaseGeomStride, 3 * sizeof(test::TestGeom), 0x1000, 0x4000}) {}
};

TEST_F(ZGeomBufferSmallMemoryTest, FullGeomMemoryIsReportedAndTheRecordGivenBack) {
  test::ScopedLogCapture log;
  std::vector<ZBaseGeom*> made;
  while (ZBaseGeom* r = buffer->CreateGeom("x", test::kTestGeomConstant, nullptr)) made.push_back(r);
  EXPECT_GE(made.size(), 3u);
  EXPECT_TRUE(log.Contains("ZQElemsBuffer::Add: Out of memory. Want"));
  // The failed creation had already taken a record. Equal counts show that it was returned and not
  // left live without a geom.
  EXPECT_EQ(buffer->LiveRecordCount(), made.size());
}

class ZGeomBufferLargeTest : public test::SceneTest {
 protected:
  ZGeomBufferLargeTest() : SceneTest(test::SceneSizes{65535 * kBaseGeomStride, 0x4000, 0x1000, 0x4000}) {}
};

// With 65535 records a slot can reach generation 16384 before its handle would reach bit 30:
// such a slot retires instead of aliasing the static form.
TEST_F(ZGeomBufferLargeTest, SlotRetiresBeforeItsHandleWouldReachTheStaticBit) {
  const std::uint32_t capacity = buffer->RecordCapacity();
  ASSERT_EQ(capacity, 65535u);
  const std::uint32_t slot = 7;
  // Solves slot + generation * capacity + 1 < kStaticGeomRef for the largest generation. For slot
  // 7 this gives 1073741815 / 65535 = 16384, whose handle 1073725448 is still below 0x40000000;
  // one generation more gives 1073790983, which has bit 30 set.
  const std::uint32_t lastGeneration = (kStaticGeomRef - 2 - slot) / capacity;
  ASSERT_EQ(lastGeneration, 16384u);
  EXPECT_EQ(buffer->AllocRecordAt(slot + (lastGeneration + 1) * capacity + 1), nullptr)
      << "a handle past the last generation cannot be re-created";
  ZBaseGeom* record = buffer->AllocRecordAt(slot + lastGeneration * capacity + 1);
  ASSERT_NE(record, nullptr);
  const ZGEOMREF ref = buffer->GetRefFromBaseGeom(record);
  EXPECT_LT(ref, kStaticGeomRef);
  buffer->FreeRecord(record);
  EXPECT_EQ(buffer->GetBaseGeom(ref), nullptr);
  // The retired slot never comes back from AllocRecord.
  for (std::uint32_t i = 0; i < capacity; ++i) {
    ZBaseGeom* r = buffer->AllocRecord();
    // The retired slot leaves 65534 to hand out, so the pool runs dry one round before the loop's
    // bound.
    if (!r) break;
    EXPECT_NE(buffer->IndexOf(r), slot);
  }
}

// With 64 records the 30-bit encoding has room for far more generations than a slot can store:
// there generation 32767 is the last, and the slot retires instead of wrapping to generation 0,
// whose old handles would then resolve again.
TEST_F(ZGeomBufferTest, SlotRetiresAtTheLastGenerationItCanStore) {
  const std::uint32_t capacity = buffer->RecordCapacity();
  ASSERT_EQ(capacity, 64u);
  const std::uint32_t slot = 7;
  // Generation 32768 needs a sixteenth bit and is refused, although its handle, 7 + 32768 * 64 + 1
  // = 2097160, is far below the static bit. Here the stored generation is the limit, not the
  // handle.
  EXPECT_EQ(buffer->AllocRecordAt(slot + 32768 * capacity + 1), nullptr);
  ZBaseGeom* first = buffer->AllocRecordAt(slot + 1);
  ASSERT_NE(first, nullptr);
  // This generation 0 handle, 8, is what would come back to life if the slot wrapped. It is
  // checked at the end, after every remaining slot has been filled.
  const ZGEOMREF oldRef = buffer->GetRefFromBaseGeom(first);
  buffer->FreeRecord(first);
  // Asking for a handle directly moves the free slot straight to its last generation, which spares
  // 32767 rounds of allocating and freeing.
  ZBaseGeom* last = buffer->AllocRecordAt(slot + 32767 * capacity + 1);
  ASSERT_NE(last, nullptr);
  const ZGEOMREF lastRef = buffer->GetRefFromBaseGeom(last);
  buffer->FreeRecord(last);
  EXPECT_EQ(buffer->GetBaseGeom(lastRef), nullptr);
  std::vector<ZBaseGeom*> all;
  while (ZBaseGeom* r = buffer->AllocRecord()) all.push_back(r);
  EXPECT_EQ(all.size(), capacity - 1) << "the retired slot is not handed out";
  for (ZBaseGeom* r : all) EXPECT_NE(buffer->IndexOf(r), slot);
  EXPECT_EQ(buffer->GetBaseGeom(oldRef), nullptr);
  EXPECT_EQ(buffer->GetBaseGeom(lastRef), nullptr);
  for (ZBaseGeom* r : all) buffer->FreeRecord(r);
}

// Room-list ids start at 1 so that 0 can stand for no list: the first list has id 1, the last id
// 510, and 0 and null map to each other.
TEST_F(ZGeomBufferTest, RoomListsAreAPoolOf510) {
  test::ScopedLogCapture log;
  std::vector<ZBaseGeomRoomList*> lists;
  while (ZBaseGeomRoomList* l = buffer->AllocRoomList()) lists.push_back(l);
  EXPECT_EQ(lists.size(), 510u);
  EXPECT_TRUE(log.Contains("all 510 room lists are in use"));
  EXPECT_EQ(buffer->GetRoomListId(lists[0]), 1);
  EXPECT_EQ(buffer->GetRoomList(510), lists[509]);
  EXPECT_EQ(buffer->GetRoomList(0), nullptr);
  EXPECT_EQ(buffer->GetRoomListId(nullptr), 0);
  buffer->FreeRoomList(lists[3]);
  // With the pool otherwise full, the list just freed is the single one available, so the same
  // pointer must come back. It is therefore still covered by the loop that frees them all.
  EXPECT_EQ(buffer->AllocRoomList(), lists[3]);
  for (ZBaseGeomRoomList* l : lists) buffer->FreeRoomList(l);
  EXPECT_EQ(buffer->RoomListsInUse(), 0);
}

// Record range lists: children of one parent and one draw kind, as (first, last) records.
class ZGeomRangeListTest : public test::SceneTest {
 protected:
  // The tests treat rec[i] and rec[i + 1] as neighbours, which holds because a fresh buffer hands
  // out its slots in order. Allocating or deleting anything between these geoms would break the
  // merge expectations.
  void SetUp() override {
    parent = MakeGeomOf(test::kTestGroupConstant, "parent")->m_pBaseGeom;
    other = MakeGeomOf(test::kTestGroupConstant, "other")->m_pBaseGeom;
    for (int i = 0; i < 12; ++i) {
      ZBaseGeom* r = MakeGeom()->m_pBaseGeom;
      ASSERT_TRUE(static_cast<ZGROUP*>(parent->m_pGeom)->AddChild(r, 0));
      rec.push_back(r);
    }
  }
  struct Range {
    std::uint32_t first, last;
    int kind;
    bool operator==(const Range&) const = default;
  };
  std::vector<Range> Ranges(ZRangeList list) {
    std::vector<Range> out;
    ZBaseGeomRangeIterator it;
    for (it.Begin(list); !it.Done(); it.Next()) out.push_back({it.FirstIndex(), it.LastIndex(), it.Kind()});
    return out;
  }
  std::uint32_t I(int i) const { return buffer->IndexOf(rec[std::size_t(i)]); }

  ZBaseGeom* parent = nullptr;
  ZBaseGeom* other = nullptr;
  std::vector<ZBaseGeom*> rec;
};

TEST_F(ZGeomRangeListTest, AdjacentRecordsOfOneParentAndKindExtendARange) {
  // The range grows from 2..3 to 2..4 and then to 1..4, staying a single pair throughout.
  ZRangeList list = buffer->AddToRangeList(nullptr, rec[2], rec[3]);
  list = buffer->AddToRangeList(list, rec[4], rec[4]);  // after the end
  list = buffer->AddToRangeList(list, rec[1], rec[1]);  // before the start
  EXPECT_EQ(Ranges(list), (std::vector<Range>{{I(1), I(4), kDrawKindDrawable}}));
  ASSERT_TRUE(static_cast<ZGROUP*>(other->m_pGeom)->AddChild(rec[5], 0));
  list = buffer->AddToRangeList(list, rec[5], rec[5]);  // adjacent, but another parent
  EXPECT_EQ(Ranges(list).size(), 2u);
  EXPECT_TRUE(buffer->RangeListContains(list, rec[3]));
  EXPECT_TRUE(buffer->RangeListContains(list, rec[5]));
  EXPECT_FALSE(buffer->RangeListContains(list, rec[6]));
  // The count is of ranges, not records: 1..4 and 5 make two, though they cover five records.
  EXPECT_EQ(list->m_KindCounts[kDrawKindDrawable], 2);
}

// Starting from 0..2, removing the whole range empties the list, removing an end shortens it, and
// removing record 1 splits it into 0..0 and 2..2, which takes one pair more than before.
TEST_F(ZGeomRangeListTest, RemovingHeadTailMiddleOrAllOfARange) {
  const struct {
    int first, last;
    std::vector<std::pair<int, int>> left;
  } cases[] = {
      {0, 2, {}},
      {0, 0, {{1, 2}}},
      {2, 2, {{0, 1}}},
      {1, 1, {{0, 0}, {2, 2}}},
  };
  for (const auto& c : cases) {
    ZRangeList list = buffer->AddToRangeList(nullptr, rec[0], rec[2]);
    list = buffer->RemoveFromRangeList(list, rec[std::size_t(c.first)], rec[std::size_t(c.last)]);
    std::vector<Range> expected;
    for (auto [f, l] : c.left) expected.push_back({I(f), I(l), kDrawKindDrawable});
    std::vector<Range> got = Ranges(list);
    // Sorted because the order in which the two halves of a split are stored is not part of what
    // is tested.
    std::sort(got.begin(), got.end(), [](const Range& a, const Range& b) { return a.first < b.first; });
    EXPECT_EQ(got, expected) << "remove " << c.first << ".." << c.last;
    while (list) {
      // The iterator is restarted for each removal, as removing a range edits the blocks it walks
      // and may replace the head.
      ZBaseGeomRangeIterator it;
      it.Begin(list);
      list = buffer->RemoveFromRangeList(list, buffer->RecordAt(it.FirstIndex()),
                                         buffer->RecordAt(it.LastIndex()));
    }
  }
  EXPECT_EQ(buffer->RangeListMemory().FreeSize(), int(buffer->RangeListMemory().Size()));
}

TEST_F(ZGeomRangeListTest, BlocksChainAndEmptyBlocksLeaveTheChain) {
  // Every other record: nothing merges, so each range takes a pair.
  ZRangeList list = nullptr;
  std::vector<Range> expected;
  for (int i = 0; i < 12; i += 2) {
    list = buffer->AddToRangeList(list, rec[std::size_t(i)], rec[std::size_t(i)]);
    expected.push_back({I(i), I(i), kDrawKindDrawable});
  }
  // 4 pairs fill the first block; its successor links to it and holds 3 more.
  std::vector<Range> got = Ranges(list);
  ASSERT_EQ(got.size(), 6u);
  EXPECT_TRUE(list->HasLink());
  // Of the six ranges, the first four are in the older block and records 8 and 10 are in the new
  // head. The link to the older block is not counted as a pair.
  EXPECT_EQ(list->PairCount(), 2);
  std::sort(got.begin(), got.end(), [](const Range& a, const Range& b) { return a.first < b.first; });
  EXPECT_EQ(got, expected);
  // Empty the older block (records 0, 2, 4, 6): the newer one loses its link.
  for (int i : {0, 2, 4, 6})
    list = buffer->RemoveFromRangeList(list, rec[std::size_t(i)], rec[std::size_t(i)]);
  EXPECT_FALSE(list->HasLink());
  EXPECT_EQ(Ranges(list), (std::vector<Range>{{I(8), I(8), 1}, {I(10), I(10), 1}}));
  // Empty the first block too: the list is empty and the memory whole.
  for (int i : {8, 10}) list = buffer->RemoveFromRangeList(list, rec[std::size_t(i)], rec[std::size_t(i)]);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(buffer->RangeListMemory().FreeSize(), int(buffer->RangeListMemory().Size()));
}

TEST_F(ZGeomRangeListTest, FullRangeListMemoryIsReportedAndTheListKept) {
  test::ScopedLogCapture log;
  // Single records far apart never merge: every fourth range needs a new 48-byte block.
  std::vector<ZRangeList> lists;
  bool added = true;
  // Each round starts a new list, so each takes a block of its own: 4096 / 48 gives 85 lists. The
  // bound of 1000 just keeps the loop finite if a full memory were not reported.
  while (added && lists.size() < 1000) {
    ZRangeList list = buffer->AddToRangeList(nullptr, rec[0], rec[0], &added);
    if (added) lists.push_back(list);
  }
  EXPECT_EQ(lists.size(), buffer->RangeListMemory().Size() / ZRangeListBlock::BytesFor(8));
  EXPECT_TRUE(log.Contains("range-list memory (4096 bytes) is full"));
  // The last list's block takes three more pairs; the fifth range needs a block.
  ZRangeList kept = lists.back();
  for (int i : {3, 5, 7}) {
    EXPECT_EQ(buffer->AddToRangeList(kept, rec[std::size_t(i)], rec[std::size_t(i)], &added), kept);
    EXPECT_TRUE(added);
  }
  // When no block can be had, the list comes back unchanged and the flag turns false. The returned
  // pointer alone cannot tell this from success, since the three additions above returned the same
  // one.
  EXPECT_EQ(buffer->AddToRangeList(kept, rec[9], rec[9], &added), kept);
  EXPECT_FALSE(added);
  EXPECT_EQ(Ranges(kept).size(), 4u);
  // Record 0 stays in the block, so the last entry of the vector still points to a live list when
  // the next loop empties them all.
  for (int i : {3, 5, 7}) kept = buffer->RemoveFromRangeList(kept, rec[std::size_t(i)], rec[std::size_t(i)]);
  for (ZRangeList list : lists) EXPECT_EQ(buffer->RemoveFromRangeList(list, rec[0], rec[0]), nullptr);
  EXPECT_EQ(buffer->RangeListMemory().FreeSize(), int(buffer->RangeListMemory().Size()));
}

TEST_F(ZGeomRangeListTest, RemovingARangeThatIsNotThereIsAProgrammingError) {
  test::ScopedAssertThrow asserts;
  // The range to be removed, 1..2, overlaps the stored 0..1 but is not inside it. A partial match
  // must assert instead of removing the shared record.
  ZRangeList list = buffer->AddToRangeList(nullptr, rec[0], rec[1]);
  EXPECT_THROW(buffer->RemoveFromRangeList(list, rec[1], rec[2]), test::AssertionFailure);
}

TEST_F(ZGeomBufferTest, ReadStaticTablesChecksOffsetsAndCounts) {
  test::ScopedLogCapture log;
  // Header words 8 and 9 hold the offsets of tables A and B.
  auto gms = [](std::uint32_t countA, std::uint32_t offsetB, std::uint32_t countB, std::uint32_t size) {
    std::vector<std::uint8_t> d(size, 0);
    for (std::uint32_t i = 68; i < size; ++i) d[i] = std::uint8_t(i);
    StoreLE32(d.data() + 32, 64);
    StoreLE32(d.data() + 36, offsetB);
    StoreLE32(d.data() + 64, countA);
    if (offsetB && offsetB + 4 <= size) StoreLE32(d.data() + offsetB, countB);
    return d;
  };
  // Table A's entries take 12 bytes, so two end at 68 + 24 = 92 and a size of 91 fails. A count of
  // 255 is refused although its data is long enough, so 254 is the limit. Table B at 92 leaves 24
  // bytes after its count, room for three entries but not four.
  const struct {
    std::vector<std::uint8_t> data;
    bool ok;
    std::uint32_t countA, countB;
  } cases[] = {
      {gms(2, 0, 0, 92), true, 2, 0},
      {gms(2, 92, 3, 120), true, 2, 3},
      {gms(254, 0, 0, 68 + 254 * 12), true, 254, 0},
      {gms(255, 0, 0, 68 + 255 * 12), false, 0, 0},
      {gms(2, 0, 0, 91), false, 0, 0},            // table A runs past the end
      {gms(2, 92, 4, 120), false, 0, 0},          // table B runs past the end
      {gms(2, 0xFFFFFFF0u, 0, 92), false, 0, 0},  // offset far outside
  };
  for (const auto& c : cases) {
    EXPECT_EQ(buffer->ReadStaticTables(c.data.data(), std::uint32_t(c.data.size())), c.ok);
    // Starting at 99 shows that the getters write the count even when there is no table. The
    // failing cases follow successful ones, so their zeros also show that a failed read does not
    // keep the earlier tables.
    std::uint32_t a = 99, b = 99;
    const std::uint8_t* tableA = buffer->StaticTableA(a);
    buffer->StaticTableB(b);
    EXPECT_EQ(a, c.countA);
    EXPECT_EQ(b, c.countB);
    if (c.ok && a) {
      // Byte 68 holds the value 68, so the pointer is to the first entry, past the count.
      EXPECT_EQ(tableA[0], 68);
    }
  }
  EXPECT_FALSE(buffer->ReadStaticTables(nullptr, 0));
}

}  // namespace
}  // namespace vq
