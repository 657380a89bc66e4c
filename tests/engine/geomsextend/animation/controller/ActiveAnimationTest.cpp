/*
 * Tests how an animation channel keeps, fires, clears and saves its frame callbacks, together with
 * its packed id and the shared pool that holds the callback tables. The fixture builds two scene
 * objects and a channel on a 20-frame animation; a test adds callbacks, moves the frame, and
 * compares the text lines that the called objects append to one static list. That list and the
 * pool are shared between channels, so the list is emptied before the calls under test, and the
 * pool reads zero bytes only after each table has been released.
 */
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/serializerlib/ZPackedInput.h"
#include "engine/serializerlib/ZSerializable.h"
#include "engine/serializerlib/ZSerializerVisitor.h"
#include "engine/system/memory/ZPoolAllocRefTab.h"
#include "engine/system/memory/ZPoolAllocator.h"
#include "tests/engine/geomsextend/animation/AnimTestResources.h"
#include "tests/engine/geomsextend/animation/controller/AnimTestGeoms.h"
#include "tests/engine/zstdlib/streams/StreamTestUtil.h"
#include "tests/support/VqTestSupport.h"

namespace vq::test {
namespace {

using Animation::ActiveAnimation;
using Calls = std::vector<std::string>;

// An expected line reads target name, callback frame, channel frame, reference: "owner 2 5 21" is
// the callback at frame 2, called on the owner with the channel at 5 and reference 21.
class ActiveAnimationTest : public SceneTest {
 protected:
  ActiveAnimationTest() {
    owner = MakeCallbackGeom("owner");
    other = MakeCallbackGeom("other");
    channel.Init(owner);
    channel.m_Mode = Animation::kStateOnce;
    // Header 0 has 20 frames, which makes the length used for re-arming 19.
    channel.m_pHeader = anims.Header(0);
    // The list is static and may still hold lines from an earlier test.
    CallbackGeom::calls.clear();
  }
  // Passing false drops leftover callbacks without calling them, so teardown calls no scene
  // object.
  ~ActiveAnimationTest() override { channel.ClearCallbacks(false); }

  CallbackGeom* MakeCallbackGeom(const char* name) {
    return static_cast<CallbackGeom*>(MakeGeomOf(kCallbackGeomConstant, name));
  }
  // Moves the channel to `frame` and fires; the calls made.
  Calls FireAt(float frame) {
    // Without this the result would also hold the calls of earlier passes.
    CallbackGeom::calls.clear();
    channel.m_fFrame = frame;
    channel.FireCallbacks();
    return CallbackGeom::calls;
  }
  // Gives the frames of the waiting callbacks in the table's sort order. A channel without
  // callbacks has no table, which yields an empty result.
  std::vector<float> Keys() const {
    std::vector<float> keys;
    auto* table = const_cast<ZPoolAllocLinkSortRefTab*>(channel.GetCallbacks());
    if (!table) return keys;
    for (RefWord* e = table->GetElementAtInList(0); e; e = table->NextInList(e)) keys.push_back(table->GetKey(e));
    return keys;
  }

  // Declared before the channel so that it is destroyed after it: the channel's header pointer
  // comes from here.
  SmallAnimDataBase anims{{20, 1, 2}};
  CallbackGeom* owner = nullptr;
  CallbackGeom* other = nullptr;
  ActiveAnimation channel;
};

TEST_F(ActiveAnimationTest, CallbacksFireInFrameOrderOncePerPass) {
  channel.AddFrameCallback(5.0f, kRecordCallback, 50);
  channel.AddFrameCallback(2.0f, kRecordCallback, 21);
  channel.AddFrameCallback(2.0f, kRecordCallback, 22);  // same frame: after the first
  channel.AddFrameCallback(8.0f, kRecordCallback, 80);
  // 5.01 lies just past both 5.0 and 5.005, so this entry has to survive the first three passes.
  channel.AddFrameCallback(5.01f, kRecordCallback, 51);

  // A pass takes the entries up to and including the channel's frame, and hands each one that
  // frame, 5, next to its own.
  EXPECT_EQ(FireAt(5.0f), (Calls{"owner 2 5 21", "owner 2 5 22", "owner 5 5 50"}));
  EXPECT_EQ(channel.m_fRemCallBackFrame, 5.0f);
  EXPECT_EQ(FireAt(5.0f), Calls{});  // the frame did not change
  EXPECT_EQ(FireAt(5.005f), Calls{});
  EXPECT_EQ(Keys(), (std::vector<float>{5.01f, 8.0f}));
  EXPECT_EQ(FireAt(9.0f), (Calls{"owner 5.01 9 51", "owner 8 9 80"}));
  EXPECT_EQ(channel.GetCallbacks(), nullptr);  // an emptied table goes back to the pool
}

TEST_F(ActiveAnimationTest, RearmingCallbackComesBackOneAnimationLengthLater) {
  channel.AddCallback(3.0f, kRecordCallback, 7, Animation::kCallbackRearm, 0);
  EXPECT_EQ(FireAt(4.0f), Calls{"owner 3 4 7"});
  // The new frame counts from where the channel was when the callback fired, not from the
  // callback's old frame: 4 + 19 = 23, whereas 3 + 19 would give 22.
  EXPECT_EQ(Keys(), std::vector<float>{4.0f + 19.0f});  // 20 frames: length 19
  // 22.5 lies between those two results, so re-arming from the old frame would show up here as a
  // call.
  EXPECT_EQ(FireAt(22.5f), Calls{});
  EXPECT_EQ(FireAt(23.0f), Calls{"owner 23 23 7"});
  EXPECT_EQ(Keys(), std::vector<float>{42.0f});

  // A one-frame animation has no length to re-arm by: the callback fires once.
  channel.ClearCallbacks(false);
  channel.m_pHeader = anims.Header(1);
  channel.AddCallback(0.0f, kRecordCallback, 1, Animation::kCallbackRearm, 0);
  EXPECT_EQ(FireAt(0.5f), Calls{"owner 0 0.5 1"});
  EXPECT_EQ(channel.GetCallbacks(), nullptr);
}

TEST_F(ActiveAnimationTest, ClearingNotifiesOnlyOnClearEntries) {
  channel.AddCallback(6.0f, kRecordCallback, 60, Animation::kCallbackOnClear, 0);
  channel.AddCallback(2.0f, kRecordCallback, 20, Animation::kCallbackRearm, 0);
  channel.AddCallback(4.0f, kRecordCallback, 40, Animation::kCallbackOnClear | Animation::kCallbackRearm,
                      Ref(other));
  channel.AddCallback(1.0f, kRecordCallback, 10, 0, 0);
  CallbackGeom::calls.clear();
  channel.ClearCallbacks(true);
  // Only the two entries with the on-clear flag are called, in frame order although 6 was added
  // first. They get -1 as the channel's frame and 0 instead of their references 40 and 60. The
  // re-arm flag on the entry at 4 does not bring it back.
  EXPECT_EQ(CallbackGeom::calls, (Calls{"other 4 -1 0", "owner 6 -1 0"}));
  EXPECT_EQ(channel.GetCallbacks(), nullptr);
  // The pool serves all channels, so zero also requires that no other channel holds a table at
  // this point.
  EXPECT_EQ(ActiveAnimation::CallbackPool().GetBytesInUse(), 0);

  channel.AddFrameCallback(1.0f, kRecordCallback, 1);
  CallbackGeom::calls.clear();
  channel.ClearCallbacks(false);
  EXPECT_EQ(CallbackGeom::calls, Calls{});
  EXPECT_EQ(channel.GetCallbacks(), nullptr);

  // Init drops a table it finds, uncalled.
  channel.AddFrameCallback(1.0f, kRecordCallback, 1);
  channel.Init(other);
  EXPECT_EQ(CallbackGeom::calls, Calls{});
  EXPECT_EQ(channel.GetCallbacks(), nullptr);
  EXPECT_EQ(channel.m_pOwner, other);
  EXPECT_EQ(ActiveAnimation::CallbackPool().GetBytesInUse(), 0);
}

// The entry at 3 belongs to the table that the second callback drops, so it is not called although
// the channel is already at 5.
TEST_F(ActiveAnimationTest, CallbackThatClearsTheTableStopsTheWalk) {
  channel.AddFrameCallback(1.0f, kRecordCallback, 1);
  channel.AddFrameCallback(2.0f, kClearingCallback, 2);
  channel.AddFrameCallback(3.0f, kRecordCallback, 3);
  // The callback's new table holds a due callback; it waits for the next pass.
  EXPECT_EQ(FireAt(5.0f), (Calls{"owner 1 5 1", "owner 2 5 2"}));
  EXPECT_EQ(Keys(), std::vector<float>{0.0f});
}

TEST_F(ActiveAnimationTest, CallTargetFallsBackToTheOwner) {
  CallbackGeom* doomed = MakeCallbackGeom("doomed");
  channel.AddCallback(1.0f, kRecordCallback, 1, 0, Ref(other));
  channel.AddCallback(2.0f, kRecordCallback, 2, 0, Ref(doomed));
  channel.AddCallback(3.0f, kRecordCallback, 3, 0, 0);
  // Deleted after its callback was added, so the stored reference no longer finds an object when
  // the pass runs. That call goes to the owner, as does the third one, which was added with
  // reference 0.
  ZGEOM::DeleteGeom(doomed);
  EXPECT_EQ(FireAt(3.0f), (Calls{"other 1 3 1", "owner 2 3 2", "owner 3 3 3"}));
}

// Events keyed 7 at frames 4, 9 and 13; named events "Foot_L" at 5 and "Foot_R" at 12.
TEST_F(ActiveAnimationTest, EventCallbacksFollowThePlayingAnimationsEvents) {
  const std::vector<std::uint8_t> bytes = WriteAnim(SmallAnimDescription());
  ZAnimDataBase db;
  std::string error;
  ASSERT_TRUE(db.LoadResource(bytes.data(), bytes.size(), &error)) << error;
  channel.m_pHeader = db.GetHeader(0);

  channel.AddEventCallbacks(7, kRecordCallback, 70, Animation::kCallbackOnClear, Ref(other));
  channel.AddNamedEventCallbacks("Foot_L", kRecordCallback, 10, 0);
  channel.AddNamedEventCallbacks("foot_l", kRecordCallback, 11, 0);  // names are case-sensitive
  channel.AddEventCallbacks(99, kRecordCallback, 0, 0, 0);
  // Key 7 gives three entries and "Foot_L" one; "foot_l" and key 99 match nothing and add nothing.
  EXPECT_EQ(Keys(), (std::vector<float>{4.0f, 5.0f, 9.0f, 13.0f}));
  EXPECT_EQ(FireAt(13.0f), (Calls{"other 4 13 70", "owner 5 13 10", "other 9 13 70", "other 13 13 70"}));

  channel.m_pHeader = db.GetHeader(2);  // no events
  channel.AddEventCallbacks(7, kRecordCallback, 0, 0, 0);
  channel.AddNamedEventCallbacks("Foot_L", kRecordCallback, 0, 0);
  // The pass at 13 emptied the earlier table, so a null pointer here shows that adding without a
  // matching event creates none.
  EXPECT_EQ(channel.GetCallbacks(), nullptr);
}

TEST_F(ActiveAnimationTest, MisusedCallbacksAreAssertions) {
  ScopedAssertThrow asserts;
  // This callback is found and called, but it returns false.
  channel.AddFrameCallback(1.0f, kFailingCallback, 0);
  EXPECT_THROW(FireAt(1.0f), AssertionFailure);
  // Removes the failing entry, so that the next assertion can only come from the unknown id.
  channel.ClearCallbacks(false);
  channel.AddFrameCallback(1.0f, 99, 0);  // an id the class does not offer
  EXPECT_THROW(FireAt(2.0f), AssertionFailure);
}

TEST_F(ActiveAnimationTest, PackedAnimIdOfPoseAndPlayingChannels) {
  channel.m_iPlayId = 0x1234;
  // A playing channel has its play id in the upper 16 bits and zero below.
  EXPECT_EQ(Animation::GetPackedAnimId(&channel), 0x12340000u);
  channel.m_Mode = Animation::kStatePose | Animation::kModeMirrored;
  channel.m_pHeader = anims.Header(2);
  // In a pose the value is the animation's index, 2, plus 0x8000 for mirroring; the play id is
  // still 0x1234 but does not appear.
  EXPECT_EQ(Animation::GetPackedAnimId(&channel), 0x8002u);
  channel.m_Mode = Animation::kStatePose;
  channel.m_pHeader = nullptr;
  // Without a header, 0x7fff takes the place of the index, and the mirror bit stays clear.
  EXPECT_EQ(Animation::GetPackedAnimId(&channel), 0x7fffu);
}

// The pool is registered under its name, holds its full count of tables, and refuses the
// next one without touching any channel.
TEST_F(ActiveAnimationTest, PoolHoldsItsCountOfTablesAndFailsCleanlyWhenFull) {
  ZPoolAllocator& pool = ActiveAnimation::CallbackPool();
  bool registered = false;
  for (int i = 0; i < ZPoolAllocator::GetRegisteredPoolCount(); ++i)
    registered |= ZPoolAllocator::GetRegisteredPool(i) == &pool &&
                  std::strcmp(pool.GetName(), "Animation::ActiveAnimation::s_AnimationCallbackAllocator") == 0;
  EXPECT_TRUE(registered);

  std::vector<std::unique_ptr<ActiveAnimation>> channels;
  for (int t = 0; t < ActiveAnimation::kPoolTables; ++t) {
    channels.push_back(std::make_unique<ActiveAnimation>());
    ActiveAnimation& c = *channels.back();
    c.Init(owner);
    c.m_pHeader = anims.Header(0);
    for (int i = 0; i < ActiveAnimation::kCallbacksPerBlock; ++i) c.AddFrameCallback(float(i), kRecordCallback, i);
    // Firing half of them builds the table's free-slot bookkeeping in the pool too.
    c.m_fFrame = 15.0f;
    c.FireCallbacks();
    // Entries 0 to 15 have fired; 16 left over means that a block holds 32 callbacks.
    ASSERT_EQ(c.GetCallbackCount(), 16);
  }
  {
    // While in scope, this turns a failed assertion into an AssertionFailure exception, which lets
    // the loops below catch the pool's refusal.
    ScopedAssertThrow asserts;
    // The pool keeps some slack; fill it with one-callback tables until it refuses one.
    bool refused = false;
    for (int t = 0; t < 64 && !refused; ++t) {
      auto c = std::make_unique<ActiveAnimation>();
      c->Init(owner);
      try {
        c->AddFrameCallback(1.0f, kRecordCallback, 0);
        // Moved only once the add has succeeded; after a throw, c still owns the channel that the
        // handler inspects.
        channels.push_back(std::move(c));
      } catch (const AssertionFailure&) {
        refused = true;
        EXPECT_EQ(c->GetCallbacks(), nullptr);
      }
    }
    ASSERT_TRUE(refused);
    // A table of the full pool cannot grow by another block either; it stays as it was.
    int count = channels[0]->GetCallbackCount();
    refused = false;
    for (int i = 0; i < 64 && !refused; ++i) {
      try {
        // The first adds can use slots freed by the earlier firing, so they succeed and count
        // follows them. The refusal comes when the table needs another block.
        channels[0]->AddFrameCallback(100.0f + float(i), kRecordCallback, 0);
        ++count;
      } catch (const AssertionFailure&) {
        refused = true;
      }
    }
    ASSERT_TRUE(refused);
    EXPECT_EQ(channels[0]->GetCallbackCount(), count);
  }
  CallbackGeom::calls.clear();
  channels[1]->m_fFrame = 40.0f;
  channels[1]->FireCallbacks();
  EXPECT_EQ(CallbackGeom::calls.size(), 16u);
  // This channel still had frames 16 to 31, all due at 40, so filling the pool has not disturbed
  // its entries.
  EXPECT_EQ(CallbackGeom::calls.front(), "owner 16 40 16");
  // Destroying the channels hands their tables back; no explicit clear is needed.
  channels.clear();
  EXPECT_EQ(pool.GetBytesInUse(), 0);
}

// Wraps one channel as a saved object.
struct ChannelState : ZSerializable {
  explicit ChannelState(ActiveAnimation& c) : channel(c) {}
  // The override returns nothing, so the channel's own result is kept in ok for the test to check.
  // The stream decides whether this is a save or a load.
  void Serialize(ISerializerStream* stream) override { ok = channel.Serialize(*stream, stream->IsWriting()); }
  // Held by reference, so the channel must outlive this wrapper.
  ActiveAnimation& channel;
  bool ok = false;
};

// The keys of the saved fields in stream order, by name.
std::vector<std::string> SavedKeys(const std::vector<std::uint8_t>& bytes) {
  static const char* const kNames[] = {"Mode", "Id", "Frame", "StartFrame", "EndFrame", "Blend", "DFrame",
                                       "SequenceId", "lnk ref", "m_fRemCallBackFrame", "lNrCallBacks",
                                       "fSortValue", "lType", "rGeomRef", "rCallReference", "lCallBackId"};
  // Records the numeric key of each float and 32-bit integer; fields of other kinds leave no entry
  // in the result.
  struct Visitor : ZSerializerVisitor_Skip {
    std::vector<std::int32_t> keys;
    void OnFloat(std::int32_t key, float) override { keys.push_back(key); }
    void OnInt32(std::int32_t key, std::int32_t) override { keys.push_back(key); }
  } visitor;
  VectorSource src(bytes);
  ZPackedInput in(&src, nullptr);
  // The body is empty because each step hands its field to the visitor.
  while (in.VisitNext(visitor)) {
  }
  in.Finish();
  std::vector<std::string> names;
  // The input can turn a name into an id but is not asked for the reverse, so each id is compared
  // with those of the known names. One that matches none becomes "?", which makes an unexpected
  // field fail the comparison.
  for (std::int32_t key : visitor.keys) {
    std::string name = "?";
    for (const char* n : kNames)
      if (in.GetKeyId(n) == key) name = n;
    names.push_back(name);
  }
  return names;
}

TEST_F(ActiveAnimationTest, SaveAndLoadRestoreAnEqualChannel) {
  channel.m_pHeader = anims.Header(2);
  channel.m_fFrame = 3.5f;
  channel.m_fStartFrame = 1.0f;
  channel.m_fEndFrame = 1.75f;
  channel.m_fBlend = 8.0f;
  channel.m_fDFrame = 25.0f;
  // Bits beyond the state are set as well, because the whole mode word has to survive the round
  // trip.
  channel.m_Mode = Animation::kStateLoop | Animation::kModeFullBody | 0x20000;
  channel.m_iPlayId = 77;
  channel.m_fRemCallBackFrame = 3.0f;
  channel.AddCallback(9.0f, kRecordCallback, 5, Animation::kCallbackOnClear, Ref(other));
  channel.AddCallback(4.5f, kClearingCallback, 0, Animation::kCallbackRearm, 0);

  ChannelState saved(channel);
  const std::vector<std::uint8_t> bytes = SaveObjectState(saved);
  ASSERT_TRUE(saved.ok);
  // Ten fields for the channel, then the callback count, then five fields for each of the two
  // callbacks.
  EXPECT_EQ(SavedKeys(bytes),
            (std::vector<std::string>{"Mode", "Id", "Frame", "StartFrame", "EndFrame", "Blend", "DFrame",
                                      "SequenceId", "lnk ref", "m_fRemCallBackFrame", "lNrCallBacks",
                                      "fSortValue", "lType", "rGeomRef", "rCallReference", "lCallBackId",
                                      "fSortValue", "lType", "rGeomRef", "rCallReference", "lCallBackId"}));

  // Init is not called, so the owner checked below can only come from the saved data.
  ActiveAnimation loaded;
  loaded.AddFrameCallback(1.0f, kRecordCallback, 0);  // replaced by the loaded table
  ChannelState state(loaded);
  ASSERT_TRUE(LoadObjectState(state, bytes));
  ASSERT_TRUE(state.ok);
  EXPECT_EQ(loaded.m_pHeader, anims.Header(2));
  EXPECT_EQ(loaded.m_fFrame, 3.5f);
  EXPECT_EQ(loaded.m_fStartFrame, 1.0f);
  EXPECT_EQ(loaded.m_fEndFrame, 1.75f);
  EXPECT_EQ(loaded.m_fBlend, 8.0f);
  EXPECT_EQ(loaded.m_fDFrame, 25.0f);
  EXPECT_EQ(loaded.m_Mode, channel.m_Mode);
  EXPECT_EQ(loaded.m_iPlayId, 77);
  EXPECT_EQ(loaded.m_fRemCallBackFrame, 3.0f);
  EXPECT_EQ(loaded.m_pOwner, owner);
  ASSERT_EQ(loaded.GetCallbackCount(), 2);
  auto* a = const_cast<ZPoolAllocLinkSortRefTab*>(channel.GetCallbacks());
  auto* b = const_cast<ZPoolAllocLinkSortRefTab*>(loaded.GetCallbacks());
  // Walks both tables in step. The loop ends with the shorter list, so a missing entry would go
  // unnoticed here without the count asserted above.
  for (RefWord *x = a->GetElementAtInList(0), *y = b->GetElementAtInList(0); x && y;
       x = a->NextInList(x), y = b->NextInList(y)) {
    EXPECT_EQ(a->GetKey(x), b->GetKey(y));
    for (int w = 0; w < Animation::CallbackWords::kCount; ++w) EXPECT_EQ(x[1 + w], y[1 + w]) << "word " << w;
  }
  CallbackGeom::calls.clear();
  loaded.ClearCallbacks(true);
  // Only the entry at 9 has the on-clear flag. The call reaching "other" shows that its target was
  // restored too.
  EXPECT_EQ(CallbackGeom::calls, Calls{"other 9 -1 0"});
}

// A saved callback count within the channel limit that the shared pool cannot take now (the
// other channels hold their tables) fails the load cleanly instead of stopping on the pool's
// assertion; the same save loads once the pool has room.
TEST_F(ActiveAnimationTest, SavedCallbacksThePoolCannotTakeFailTheLoad) {
  channel.m_pHeader = anims.Header(2);
  channel.m_Mode = Animation::kStateLoop | Animation::kModeFullBody;
  // Three blocks of 32 make 96 callbacks, more than one block's worth of room can take.
  for (int i = 0; i < 3 * ActiveAnimation::kCallbacksPerBlock; ++i) channel.AddFrameCallback(float(i), kRecordCallback, i);
  ChannelState saved(channel);
  const std::vector<std::uint8_t> bytes = SaveObjectState(saved);
  ASSERT_TRUE(saved.ok);
  // Gives the saved channel's table back, so that the pool is filled by the others alone.
  channel.ClearCallbacks(false);

  std::vector<std::unique_ptr<ActiveAnimation>> others;
  {
    ScopedAssertThrow asserts;
    // Fills the pool with tables of one block each; the limit of 200 ends the loop should the pool
    // never refuse.
    for (bool full = false; !full && others.size() < 200;) {
      auto c = std::make_unique<ActiveAnimation>();
      c->Init(owner);
      try {
        for (int i = 0; i < ActiveAnimation::kCallbacksPerBlock; ++i) c->AddFrameCallback(float(i), kRecordCallback, i);
      } catch (const AssertionFailure&) {
        full = true;
      }
      // Kept even if its adds were cut short, so that whatever the pool gave it stays taken.
      others.push_back(std::move(c));
    }
  }
  ASSERT_FALSE(ActiveAnimation::CallbackPoolCanTake(3 * ActiveAnimation::kCallbacksPerBlock));
  // Taken after the query above, as the baseline for what the failed load may leave behind.
  const int inUse = ActiveAnimation::CallbackPool().GetBytesInUse();
  {
    ScopedAssertThrow asserts;
    test::ScopedLogCapture log;
    ActiveAnimation loaded;
    ChannelState state(loaded);
    // The return value is ignored because ok carries the channel's verdict. If the load hit the
    // pool's assertion, the exception would escape this block and fail the test.
    LoadObjectState(state, bytes);
    EXPECT_FALSE(state.ok);
    EXPECT_EQ(loaded.GetCallbacks(), nullptr);
    EXPECT_TRUE(log.Contains("do not fit the callback pool"));
    EXPECT_EQ(ActiveAnimation::CallbackPool().GetBytesInUse(), inUse) << "nothing kept of the probe";
  }
  // Returns the tables to the pool, which is the only thing that changes before the same bytes are
  // loaded again.
  others.clear();
  ActiveAnimation loaded;
  ChannelState state(loaded);
  ASSERT_TRUE(LoadObjectState(state, bytes));
  EXPECT_TRUE(state.ok);
  EXPECT_EQ(loaded.GetCallbackCount(), 3 * ActiveAnimation::kCallbacksPerBlock);
}

TEST_F(ActiveAnimationTest, FreeChannelSavesOnlyItsMode) {
  channel.m_Mode = Animation::kModeNeverUsed | Animation::kModeMirrored;  // state 0
  channel.m_fFrame = 12.0f;
  channel.AddFrameCallback(1.0f, kRecordCallback, 0);
  ChannelState saved(channel);
  const std::vector<std::uint8_t> bytes = SaveObjectState(saved);
  // With state 0 the save stops after the mode, so neither the frame 12 nor the callback is
  // written.
  EXPECT_EQ(SavedKeys(bytes), std::vector<std::string>{"Mode"});

  ActiveAnimation loaded;
  ChannelState state(loaded);
  ASSERT_TRUE(LoadObjectState(state, bytes));
  EXPECT_TRUE(state.ok);
  // The flags next to the zero state are kept, not just the state itself.
  EXPECT_EQ(loaded.m_Mode, channel.m_Mode);
  // The value of a fresh channel, since no frame was in the save.
  EXPECT_EQ(loaded.m_fFrame, 0.0f);
  EXPECT_EQ(loaded.GetCallbacks(), nullptr);
}

}  // namespace
}  // namespace vq::test
