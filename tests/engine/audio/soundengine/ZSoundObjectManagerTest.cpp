/*
 * Tests a fixed pool of records addressed by handles, whose low nine bits name the slot and whose
 * upper bits carry a generation. Freeing a record makes its handle stale, and the slot comes back
 * under the next generation. Saving writes the allocator, a table from slot to record position,
 * and then the records; loading has to rebuild this so that old handles resolve to the same
 * payloads, or refuse and leave the pool empty. The last test covers the choice of the timing
 * values that go into a save.
 */
#include "engine/audio/soundengine/ZSoundObjectManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "common/basic/ZAllocationLock.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "tests/engine/audio/soundengine/SoundSaveStreams.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using soundtest::Read;
using soundtest::Write;

// Stands in for an instance: a payload and a notification list saved with it.
struct TestRecord {
  std::uint32_t handle = 0;
  std::uint32_t payload = 0;
  std::vector<std::uint32_t> list;

  // The handle is left alone; it is set separately through SetHandle.
  void Reset() {
    payload = 0;
    list.clear();
  }
  void Release() {}
  std::uint32_t GetHandle() const { return handle; }
  void SetHandle(std::uint32_t h) { handle = h; }
  void ResetVoice() {}
  void ShiftPausedDelay(float) {}
  // Load reads the fields in exactly this order, so a change here needs the same change there.
  bool Save(ISerializerStream& s) {
    SerializeKeyedUInt(s, "Payload", payload);
    SerializeKeyedUInt(s, "Handle", handle);
    sound_object::SaveNodeList(s, list);
    return true;
  }
  bool Load(ISerializerStream& s) {
    SerializeKeyedUInt(s, "Payload", payload);
    SerializeKeyedUInt(s, "Handle", handle);
    // Sixteen is the most entries accepted; the result is passed on, so a bad list makes the whole
    // record fail to load.
    return sound_object::LoadNodeList(s, list, 16);
  }
};

using Manager = TSoundObjectManager<TestRecord>;

// A scene keeps allocations locked while it plays, and sounds start and end all through it.
TEST(ZSoundObjectManagerTest, SoundsComeAndGoWhileTheSceneKeepsAllocationsLocked) {
  test::ScopedAssertThrow asserts;
  Manager m;
  m.Init();
  // Init comes before the lock so that the manager can set up its storage; from here on Alloc and
  // Free have to manage with that.
  LockAllocations();
  std::uint32_t handle = 0;
  EXPECT_NO_THROW(handle = m.Alloc());
  EXPECT_NE(m.Get(handle), nullptr);
  EXPECT_NO_THROW(m.Free(handle));
  EXPECT_EQ(m.Get(handle), nullptr);
  UnlockAllocations();
}

TEST(ZSoundObjectManagerTest, FreedHandleGoesStaleAndItsRecordComesBackUnderANewGeneration) {
  Manager m;
  m.Init();
  const std::uint32_t first = m.Alloc();
  ASSERT_NE(first, 0u);
  TestRecord* record = m.Get(first);
  ASSERT_NE(record, nullptr);
  m.Free(first);
  EXPECT_EQ(m.Get(first), nullptr);
  m.Free(first);  // stale: changes nothing
  EXPECT_EQ(m.GetLiveCount(), 0);
  const std::uint32_t second = m.Alloc();
  EXPECT_EQ(m.Get(second), record);
  // Same slot, next generation: a first handle of 0x201, slot 1 in generation 1, would be followed
  // by 0x401.
  EXPECT_EQ(second & 511u, first & 511u);
  EXPECT_EQ(second >> 9, (first >> 9) + 1);
  EXPECT_EQ(m.Get(first), nullptr);
  EXPECT_EQ(m.Get(0), nullptr);
  // The slot is in use again at this point, so this free must compare generations or it would end
  // the new record.
  m.Free(first);
  EXPECT_EQ(m.Get(second), record);
  EXPECT_EQ(m.GetLiveCount(), 1);
}

// One less than the 512 slots that nine bits can name. Exhaustion is reported as handle 0, and
// freeing one record makes room for exactly one more.
TEST(ZSoundObjectManagerTest, HoldsAtMost511LiveRecords) {
  Manager m;
  m.Init();
  std::vector<std::uint32_t> handles;
  for (int i = 0; i < 511; ++i) {
    handles.push_back(m.Alloc());
    ASSERT_NE(handles.back(), 0u) << i;
  }
  EXPECT_EQ(m.Alloc(), 0u);
  m.Free(handles[200]);
  const std::uint32_t again = m.Alloc();
  EXPECT_NE(again, 0u);
  EXPECT_NE(m.Get(again), nullptr);
  EXPECT_EQ(m.Alloc(), 0u);
}

// Churns the pool so that live handles carry high generations, then keeps a scattered set.
std::map<std::uint32_t, std::uint32_t> FillWithHighGenerations(Manager& m, std::vector<std::uint32_t>& stale) {
  std::map<std::uint32_t, std::uint32_t> live;  // handle -> payload
  std::vector<std::uint32_t> held;
  // Each round adds 20 handles and frees every other one, so 20 leaves 10, 30 leaves 15, and the
  // number held settles at 19. The same slots are used again and again, which drives their
  // generations up.
  for (int round = 0; round < 300; ++round) {
    for (int i = 0; i < 20; ++i) held.push_back(m.Alloc());
    for (std::size_t i = 0; i < held.size(); i += 2) {
      stale.push_back(held[i]);
      m.Free(held[i]);
    }
    std::vector<std::uint32_t> kept;
    for (std::size_t i = 1; i < held.size(); i += 2) kept.push_back(held[i]);
    held.swap(kept);
    if (held.size() > 40) {
      for (std::size_t i = 0; i < held.size(); ++i) {
        stale.push_back(held[i]);
        m.Free(held[i]);
      }
      held.clear();
    }
  }
  std::uint32_t payload = 1;
  for (std::uint32_t h : held) {
    TestRecord* r = m.Get(h);
    r->payload = payload++;
    // The payload counter has already moved on, so the second entry is the record's payload plus
    // one, as the check after loading expects.
    r->list = {h, payload};
    live[h] = r->payload;
  }
  return live;
}

TEST(ZSoundObjectManagerTest, SaveAndLoadKeepEveryHandleIncludingHighGenerations) {
  Manager m;
  m.Init();
  std::vector<std::uint32_t> stale;
  const auto live = FillWithHighGenerations(m, stale);
  ASSERT_GT(live.size(), 5u);
  // The generation sits in the upper bits and the map is sorted, so the last key has the highest
  // one.
  ASSERT_GT(live.rbegin()->first >> 9, 100u);  // generations far past the first
  const auto bytes = Write([&](ISerializerStream& s) { EXPECT_TRUE(m.Save(s)); });

  Manager loaded;
  loaded.Init();
  // Gives the target a record of its own, which the load has to replace; otherwise the live count
  // would be one too high.
  loaded.Alloc();
  ASSERT_TRUE(Read(bytes, [&](ISerializerStream& s) { return loaded.Load(s); }));
  EXPECT_EQ(loaded.GetLiveCount(), static_cast<int>(live.size()));
  for (const auto& [handle, payload] : live) {
    const TestRecord* r = loaded.Get(handle);
    ASSERT_NE(r, nullptr) << std::hex << handle;
    EXPECT_EQ(r->payload, payload);
    EXPECT_EQ(r->list, (std::vector<std::uint32_t>{handle, payload + 1}));
  }
  for (std::uint32_t h : stale) {
    if (!live.count(h)) {
      EXPECT_EQ(loaded.Get(h), nullptr) << std::hex << h;
    }
  }
  // New handles after the load neither collide with nor invalidate the loaded ones.
  for (int i = static_cast<int>(live.size()); i < 511; ++i) {
    // Takes up the rest of the pool, so a slot wrongly counted as free would show as a repeated
    // handle or an overwritten payload.
    const std::uint32_t h = loaded.Alloc();
    ASSERT_NE(h, 0u);
    EXPECT_EQ(live.count(h), 0u);
  }
  EXPECT_EQ(loaded.Alloc(), 0u);
  for (const auto& [handle, payload] : live) EXPECT_EQ(loaded.Get(handle)->payload, payload);
}

TEST(ZSoundObjectManagerTest, DamagedSavesAreRefusedAndLeaveAnEmptyPool) {
  Manager source;
  source.Init();
  const std::uint32_t a = source.Alloc();
  const std::uint32_t b = source.Alloc();
  source.Free(source.Alloc());

  struct Case {
    const char* name;
    std::function<void(ISerializerStream&)> write;
  };
  // Each case writes the saved table by hand around a valid allocator state.
  auto tables = [&](std::int32_t count, std::int32_t posA, std::int32_t posB, std::uint32_t listCount) {
    // The numbers are captured by value because the returned function runs after this call has
    // ended and its parameters are gone.
    return [&, count, posA, posB, listCount](ISerializerStream& s) {
      ALLOCREF allocator(9, 512);
      const std::uint32_t ha = allocator.Alloc();
      const std::uint32_t hb = allocator.Alloc();
      std::int32_t remap[512];
      for (auto& r : remap) r = sound_object::kFreed;
      // Maps a slot to the position of its record in the save. The loop below always writes ha
      // first and hb second, so only 0 and 1 match; swapped positions lead each slot to a record
      // that carries the other handle.
      remap[ha & 511] = posA;
      remap[hb & 511] = posB;
      sound_object::SaveAllocator(s, count, allocator, remap);
      for (std::uint32_t h : {ha, hb}) {
        SerializeKeyedUInt(s, "Payload", h);
        SerializeKeyedUInt(s, "Handle", h);
        // 0xFFFFFFFF becomes -1 here. No entries follow the count, so a bad count has to be
        // refused by its value alone.
        std::int32_t n = static_cast<std::int32_t>(listCount);
        s.BeginField(kNoKey, kFieldInt);
        s.SerializeInt(n);
        s.EndField(kFieldInt);
      }
    };
  };
  // 512 live handles, each at its own position: more records than the pool holds.
  auto full = [](ISerializerStream& s) {
    ALLOCREF allocator(9, 512);
    std::int32_t remap[512];
    for (int i = 0; i < 512; ++i) remap[allocator.Alloc() & 511] = i;
    sound_object::SaveAllocator(s, 512, allocator, remap);
    for (std::uint32_t h = 0; h < 512; ++h) {
      // The shift binds first: slot h in generation 1, so h = 3 gives 515.
      std::uint32_t handle = h | 1u << 9;
      SerializeKeyedUInt(s, "Payload", h);
      SerializeKeyedUInt(s, "Handle", handle);
      std::int32_t n = 0;
      s.BeginField(kNoKey, kFieldInt);
      s.SerializeInt(n);
      s.EndField(kFieldInt);
    }
  };
  const Case cases[] = {
      {"valid", tables(2, 0, 1, 0)},
      {"count above capacity", full},
      {"count below live handles", tables(1, 0, 1, 0)},
      {"remap out of range", tables(2, 0, 2, 0)},
      {"remap twice to one record", tables(2, 1, 1, 0)},
      {"list count negative", tables(2, 0, 1, 0xFFFFFFFFu)},
      {"list count above capacity", tables(2, 0, 1, 17)},
      {"handle at the wrong position", tables(2, 1, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes = Write(c.write);
    Manager m;
    m.Init();
    // With a record already present, a live count of 0 after a refusal shows that the previous
    // content was dropped too.
    m.Alloc();
    const bool ok = Read(bytes, [&](ISerializerStream& s) { return m.Load(s); });
    const bool valid = std::string(c.name) == "valid";
    EXPECT_EQ(ok, valid);
    EXPECT_EQ(m.GetLiveCount(), valid ? 2 : 0);
    if (valid) {
      // The handle comes from another pool, yet it resolves because fresh allocators hand out the
      // same first handles.
      EXPECT_NE(m.Get(a), nullptr);
      EXPECT_NE(m.Get(b), nullptr);
    }
    EXPECT_NE(m.Alloc(), 0u);  // the pool works after a refusal
  }
  // A truncated save is refused as well.
  auto bytes = Write([&](ISerializerStream& s) { source.Save(s); });
  bytes.resize(bytes.size() / 2);
  Manager m;
  m.Init();
  EXPECT_FALSE(Read(bytes, [&](ISerializerStream& s) { return m.Load(s); }));
  EXPECT_EQ(m.GetLiveCount(), 0);
}

// Flag 0x100 is looked at before 0x80. It moves the start to now, 5000, with offset 1.5 and 4 -
// 1.5 = 2.5 s remaining, and clears the delay. 0x80 also starts at 5000 but from offset 0 with the
// full 4 s and its own delay. Without either flag the instance's own times stay, and looping
// decides between state 10 and 11.
TEST(ZSoundObjectManagerTest, SavedTimingFollowsTheFlags) {
  using sound_object::ChooseSavedTiming;
  using sound_object::ZSavedTiming;
  const ZSavedTiming own{0.5f, 1000, 2.0f, 0.25f, 1};
  struct Case {
    const char* name;
    std::uint32_t flags;
    bool looping;
    ZSavedTiming expected;
  };
  // now 5000 ticks, play position 1.5 s of a 4 s sample.
  const Case cases[] = {
      {"at play position", 0x100, false, {0.0f, 5000, 2.5f, 1.5f, 10}},
      {"at play position wins over restart", 0x180, true, {0.0f, 5000, 2.5f, 1.5f, 10}},
      {"restart keeps its delay", 0x80, false, {0.5f, 5000, 4.0f, 0.0f, 10}},
      {"looping resumes as it was", 0x8, true, {0.5f, 1000, 2.0f, 0.25f, 10}},
      {"one-off ends", 0x0, false, {0.5f, 1000, 2.0f, 0.25f, 11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ZSavedTiming t = ChooseSavedTiming(own, c.flags, c.looping, 5000, 1.5f, 4.0f);
    EXPECT_EQ(t.startDelay, c.expected.startDelay);
    EXPECT_EQ(t.startTime, c.expected.startTime);
    EXPECT_EQ(t.remaining, c.expected.remaining);
    EXPECT_EQ(t.startOffset, c.expected.startOffset);
    EXPECT_EQ(t.state, c.expected.state);
  }
}

}  // namespace
}  // namespace vq
