#include <gtest/gtest.h>

#include <vector>

#include "common/basic/ZSanitizer.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// An event of exactly `Bytes` bytes.
template <std::size_t Bytes>
class SizedEvent : public ZEventBase {
  std::uint8_t m_pad[Bytes - sizeof(ZEventBase)] = {};
};

ZEventBase* NewPlainEvent() {
  ZEventBase* e = new (ZSourceTag{__FILE__, __LINE__}) ZEventBase();
  return e && KeepNewEvent(e) ? e : nullptr;
}

class ZEventBufferTest : public test::SceneTest {
 protected:
  explicit ZEventBufferTest(test::SceneSizes sizes = {}) : SceneTest(sizes) {}
  ZEventBuffer& events() { return buffer->Events(); }
};

// Room for all 8192 handles' events.
class ZEventBufferHandlesTest : public ZEventBufferTest {
 protected:
  ZEventBufferHandlesTest()
      : ZEventBufferTest(test::SceneSizes{64 * kBaseGeomStride, 0x4000, 0x1000, 0x100000}) {}
};

TEST_F(ZEventBufferTest, HandlesOutsideTheEncodingResolveToNothing) {
  ZEventBase* e = NewPlainEvent();
  for (ZEVENTREF ref : {0u, 0x1000000u, 0xFFFFFFFFu, e->GetRef() + 0x1000000u, e->GetRef() + kEventSlots}) {
    EXPECT_EQ(GetEventFromRef(ref), nullptr) << std::hex << ref;
  }
  DeleteEvent(e);
}

// The largest handle is 0xFFFFFF (slot 8190, generation 2047). Slot 8191 cannot take
// generation 2047 and no slot generation 2048: such slots are retired, never reused.
TEST_F(ZEventBufferHandlesTest, SlotsRetireBeforeTheirHandleWouldNeedA25thBit) {
  const struct {
    std::uint32_t slot, generation;
    bool retires;  // when the event of this generation goes
  } cases[] = {
      {8190, 2047, true}, {8190, 2046, false}, {8191, 2046, true}, {8191, 2045, false}, {5, 2047, true}};
  for (const auto& c : cases) {
    const std::uint32_t saved = c.slot + c.generation * kEventSlots;
    events().AnnounceHandle(saved);
    ZEventBase* e = NewPlainEvent();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetRef(), saved + 1);
    EXPECT_LE(e->GetRef(), kMaxEventRef);
    DeleteEvent(e);
    EXPECT_EQ(events().IsSlotRetired(c.slot), c.retires) << c.slot << " generation " << c.generation;
    EXPECT_EQ(GetEventFromRef(saved + 1), nullptr);
    if (!c.retires) {
      // Revive it once more at the next generation and free it for the next case.
      events().AnnounceHandle(saved + kEventSlots);
      DeleteEvent(NewPlainEvent());
    }
  }
  // A retired slot is never handed out again: fill the table and look.
  std::vector<ZEventBase*> all;
  while (ZEventBase* e = NewPlainEvent()) all.push_back(e);
  for (ZEventBase* e : all) {
    const std::uint32_t slot = (e->GetRef() - 1) % kEventSlots;
    EXPECT_FALSE(events().IsSlotRetired(slot));
    EXPECT_LE(e->GetRef(), kMaxEventRef);
  }
  EXPECT_EQ(all.size(), kEventSlots - 3) << "slots 5, 8190 and 8191 are retired";
  for (ZEventBase* e : all) DeleteEvent(e);
}

TEST_F(ZEventBufferTest, SizesRoundToFourAndTakeSixteenByteSteps) {
  const int freeBefore = events().FreeBytes();
  ZEventBase* a = new (ZSourceTag{__FILE__, __LINE__}) SizedEvent<sizeof(ZEventBase) + 5>();
  ZEventBase* b = new (ZSourceTag{__FILE__, __LINE__}) SizedEvent<sizeof(ZEventBase) + 16>();
  const std::uint32_t sizeA = (sizeof(ZEventBase) + 5 + 3) & ~3u;
  const std::uint32_t sizeB = (sizeof(ZEventBase) + 16 + 3) & ~3u;
  EXPECT_EQ(a->SizeWords() * 4u, sizeA);
  EXPECT_EQ(b->SizeWords() * 4u, sizeB);
  EXPECT_EQ(events().UsedBytes(), sizeA + sizeB);
  EXPECT_EQ(freeBefore - events().FreeBytes(), int(((sizeA + 15) & ~15u) + ((sizeB + 15) & ~15u)));
  DeleteEvent(a);
  DeleteEvent(b);
  EXPECT_EQ(events().UsedBytes(), 0u);
  EXPECT_EQ(events().FreeBytes(), freeBefore);
}

TEST_F(ZEventBufferTest, EventClassAbove0x3FFFFBytesIsAProgrammingError) {
  test::ScopedAssertThrow asserts;
  EXPECT_THROW(events().AllocEvent(0x40000, __FILE__, __LINE__), test::AssertionFailure);
  EXPECT_THROW(events().AllocEvent(0x3FFFE, __FILE__, __LINE__), test::AssertionFailure)
      << "rounds to 0x40000";
}

TEST_F(ZEventBufferTest, FullBlockIsReportedAndNothingIsLost) {
  test::ScopedLogCapture log;
  std::vector<ZEventBase*> made;
  while (ZEventBase* e = new (ZSourceTag{__FILE__, __LINE__}) SizedEvent<1024>()) made.push_back(e);
  EXPECT_TRUE(log.Contains("Event buffer: no room for an event of 1024 bytes"));
  EXPECT_EQ(made.size(), events().BlockSize() / 1024);
  EXPECT_EQ(scene->EventLists().Count(), int(made.size())) << "a refused event is not listed";
  EXPECT_EQ(FindRoutClass(GetRoutClassRegistry(), test::kRecordingFull)->Create(), nullptr);
  for (ZEventBase* e : made) DeleteEvent(e);
  EXPECT_EQ(events().FreeBytes(), int(events().BlockSize()));
}

// Freed blocks wait for an event of their size; when only waiting blocks of other sizes hold
// the room, they go back to the heap and a larger request still finds it whole.
TEST_F(ZEventBufferTest, WaitingBlocksOfOtherSizesLeaveRoomForALargerEvent) {
  test::ScopedLogCapture log;  // every fill ends on a full block
  const struct {
    std::uint32_t small, large;
  } cases[] = {{64, 1024}, {16, 2048}, {1008, 4096}, {3000, 64}};
  for (const auto& c : cases) {
    std::vector<void*> small;
    while (void* p = events().AllocEvent(c.small, __FILE__, __LINE__)) small.push_back(p);
    const std::uint32_t smallWords = (c.small + 3) / 4;
    for (void* p : small) events().FreeEvent(p, smallWords);
    EXPECT_EQ(events().FreeBytes(), int(events().BlockSize())) << c.small;
    EXPECT_EQ(events().UsedBytes(), 0u);
    std::vector<void*> large;
    while (void* p = events().AllocEvent(c.large, __FILE__, __LINE__)) large.push_back(p);
    EXPECT_EQ(large.size(), events().BlockSize() / ((c.large + 15) & ~15u)) << c.small << " then " << c.large;
    for (void* p : large) events().FreeEvent(p, (c.large + 3) / 4);
    EXPECT_EQ(events().FreeBytes(), int(events().BlockSize()));
  }
}

// Wherever the first give-back put the block (a size-class list, or the heap because the
// block is too large or the lists are full), the second is caught.
TEST_F(ZEventBufferTest, MemoryGivenBackTwiceIsAProgrammingError) {
  test::ScopedAssertThrow asserts;
  const struct {
    const char* where;
    std::uint32_t bytes;
    int waitingFirst;  // blocks of the same size given back before, filling the lists
  } cases[] = {
      {"a size-class list", 96, 0},
      {"the heap: too large to wait", ZEventBuffer::kCachedMaxBytes + 16, 0},
      {"the heap: the lists are full", 16, ZEventBuffer::kCachedBlocks},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    std::vector<void*> waiting;
    for (int i = 0; i < c.waitingFirst; ++i) waiting.push_back(events().AllocEvent(c.bytes, __FILE__, __LINE__));
    void* p = events().AllocEvent(c.bytes, __FILE__, __LINE__);
    ASSERT_NE(p, nullptr);
    for (void* w : waiting) events().FreeEvent(w, c.bytes / 4);
    const int freeBefore = events().FreeBytes();
    events().FreeEvent(p, c.bytes / 4);
    EXPECT_EQ(events().FreeBytes(), freeBefore + int(c.bytes));
    EXPECT_THROW(events().FreeEvent(p, c.bytes / 4), test::AssertionFailure);
    EXPECT_EQ(events().FreeBytes(), freeBefore + int(c.bytes)) << "the block is free once";
    // Never handed out: the middle of a free block.
    EXPECT_THROW(events().FreeEvent(static_cast<std::uint8_t*>(p) + 16, 4), test::AssertionFailure);
  }
}

#if VQ_ADDRESS_SANITIZER
// A deleted event's bytes are poisoned, so a use after DeleteEvent is reported.
TEST_F(ZEventBufferTest, DeletedEventsArePoisonedForTheSanitizer) {
  ZEventBase* e = new (ZSourceTag{__FILE__, __LINE__}) SizedEvent<64>();
  ASSERT_NE(e, nullptr);
  const auto* bytes = reinterpret_cast<const char*>(e);
  EXPECT_FALSE(__asan_address_is_poisoned(bytes));
  EXPECT_FALSE(__asan_address_is_poisoned(bytes + 63));
  DeleteEvent(e);
  EXPECT_TRUE(__asan_address_is_poisoned(bytes));
  EXPECT_TRUE(__asan_address_is_poisoned(bytes + 63));
}
#endif

TEST_F(ZEventBufferHandlesTest, HandleOfADeletedEventStaysDeadAfterItsSlotIsReused) {
  ZEventBase* a = NewPlainEvent();
  const ZEVENTREF ra = a->GetRef();
  EXPECT_EQ(ra, 1u) << "slot 0, generation 0";
  DeleteEvent(a);
  EXPECT_EQ(GetEventFromRef(ra), nullptr);
  std::vector<ZEventBase*> later;
  ZEventBase* reuse = nullptr;
  for (int i = 0; i < int(kEventSlots) && !reuse; ++i) {
    ZEventBase* e = NewPlainEvent();
    if ((e->GetRef() - 1) % kEventSlots == 0) reuse = e;
    later.push_back(e);
  }
  ASSERT_NE(reuse, nullptr);
  EXPECT_EQ(reuse->GetRef(), ra + kEventSlots) << "slot 0, generation 1";
  EXPECT_EQ(GetEventFromRef(ra), nullptr);
  EXPECT_EQ(GetEventFromRef(reuse->GetRef()), reuse);
  for (ZEventBase* e : later) DeleteEvent(e);
}

// Many live events with holes between them: the offset heap then holds one free range per
// hole, far more than a fixed table of 512 ranges, and every return must still find room.
TEST_F(ZEventBufferHandlesTest, ManyHolesBetweenLiveEventsAreAllReturned) {
  std::vector<ZEventBase*> made;
  for (int i = 0; i < 3000; ++i) made.push_back(NewPlainEvent());
  for (std::size_t i = 0; i < made.size(); i += 2) DeleteEvent(made[i]);
  for (std::size_t i = 1; i < made.size(); i += 2) DeleteEvent(made[i]);
  EXPECT_EQ(events().FreeBytes(), int(events().BlockSize()));
}

TEST_F(ZEventBufferHandlesTest, RunningOutOfHandlesIsReportedAndTheEventGivenBack) {
  test::ScopedLogCapture log;
  std::vector<ZEventBase*> made;
  for (std::uint32_t i = 0; i < kEventSlots; ++i) made.push_back(NewPlainEvent());
  const std::uint32_t used = buffer->Events().UsedBytes();
  EXPECT_EQ(NewPlainEvent(), nullptr);
  EXPECT_EQ(FindRoutClass(GetRoutClassRegistry(), test::kRecordingFull)->Create(), nullptr);
  EXPECT_TRUE(log.Contains("all 8192 event handles are in use"));
  EXPECT_EQ(buffer->Events().UsedBytes(), used);
  EXPECT_EQ(scene->EventLists().Count(), int(kEventSlots));
  for (ZEventBase* e : made) DeleteEvent(e);
}

#if VQ_ADDRESS_SANITIZER
// The event block is one allocation to the sanitizer: the buffer poisons what it has not handed
// out, so a deleted event touched again, or an event written past its size, is reported.
using ZEventBufferSanitizerDeathTest = ZEventBufferTest;

TEST_F(ZEventBufferSanitizerDeathTest, MisuseOfEventMemoryIsReported) {
  struct Case {
    const char* what;
    std::size_t touch;  // byte offset written from the event's start
    bool deleteFirst;
  };
  const Case cases[] = {
      {"a deleted event", 0, true},
      {"the last word of a deleted event", sizeof(SizedEvent<100>) - 4, true},
      {"past the event's size", sizeof(SizedEvent<100>), false},
      {"never handed out", 4096, false},
  };
  for (const Case& c : cases) {
    EXPECT_DEATH(
        {
          ZEventBase* e = new (ZSourceTag{__FILE__, __LINE__}) SizedEvent<100>();
          auto* bytes = reinterpret_cast<volatile std::uint8_t*>(dynamic_cast<void*>(e));
          if (c.deleteFirst) DeleteEvent(e);
          bytes[c.touch] = 1;
        },
        "AddressSanitizer: use-after-poison")
        << c.what;
  }
  // Proper use stays quiet: the event's own last byte.
  ZEventBase* e = new (ZSourceTag{__FILE__, __LINE__}) SizedEvent<100>();
  static_cast<volatile std::uint8_t*>(dynamic_cast<void*>(e))[sizeof(SizedEvent<100>) - 1] = 1;
  DeleteEvent(e);
}
#endif

}  // namespace
}  // namespace vq
