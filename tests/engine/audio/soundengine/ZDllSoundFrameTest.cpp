/*
 * Runs the sound engine one frame at a time and checks the command batch that each frame writes
 * for the synthesiser. The tests create instances, change their volume, rooms or state, call
 * Frame, and then read the records of the last batch by opcode. Information flows the other way
 * through SetReplies and ProcessReplies, which change the instances without a frame. The last test
 * needs no frame and checks the priority formula that decides the order of the play records.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "tests/engine/audio/soundengine/SoundEngineTestScene.h"

namespace vq {
namespace {

using test::BatchRecord;
using test::SoundEngineTest;

// Play records' instance ids, in batch order.
std::vector<std::uint32_t> Played(const std::vector<BatchRecord>& plays) {
  std::vector<std::uint32_t> ids;
  // The word at byte offset 32 of a play record is the handle that Create2DInstance returned, so
  // the result can be compared with handles directly.
  for (const BatchRecord& r : plays) ids.push_back(r.Word(32));
  return ids;
}

bool Contains(const std::vector<std::uint32_t>& ids, std::uint32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// A sound is already waiting when the camera is taken away, so the empty batch list comes from the
// missing camera and not from having nothing to play. Frame reports this case by returning false.
TEST_F(SoundEngineTest, WithoutASecondCameraNothingIsSent) {
  engine->Create2DInstance(Id("Ui"));
  engine->SetCamera2(nullptr);
  EXPECT_FALSE(Frame());
  EXPECT_TRUE(engine->batches.empty());
}

TEST_F(SoundEngineTest, AFramePlaysTheStartedSoundsAndClosesTheBatch) {
  const std::uint32_t handle = engine->Create2DInstance(Id("Ui"));
  engine->SetMasterVolume(80);
  ASSERT_TRUE(Frame());
  ASSERT_EQ(engine->batches.size(), 1u);
  const std::vector<BatchRecord> plays = engine->Last(SYNTHCMD_PLAY);
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].Word(32), handle);
  // Comparing the masked word with the mask itself requires the full start request to be set,
  // where a plain truth test would pass on part of a wider mask.
  EXPECT_EQ(plays[0].Word(12) & synthrec::kPlayStartRequest, synthrec::kPlayStartRequest);
  EXPECT_EQ(plays[0].Word(36), 64u);                           // the sample's wave word
  EXPECT_EQ(std::int32_t(plays[0].Word(48)), 127);              // no voice yet
  EXPECT_EQ(std::int32_t(plays[0].Word(20)), -1);               // no graph path
  EXPECT_EQ(plays[0].Word(40), 3u);                             // its category
  EXPECT_EQ(Instance(handle)->m_iState, ZSoundInstance::kStatePlaying);
  ASSERT_EQ(engine->Last(SYNTHCMD_SETMASTERVOLUME).size(), 1u);
  EXPECT_EQ(engine->Last(SYNTHCMD_SETMASTERVOLUME)[0].Word(8), 80u);
  EXPECT_EQ(engine->Last(SYNTHCMD_LISTENER).size(), 1u);
  EXPECT_EQ(engine->batches.back().back().opcode, SYNTHCMD_SETMASTERVOLUME);  // then the end

  // Playing on: no start request any more; a sound without a wave is never sent.
  engine->Create2DInstance(Id("Silent"));
  // The first sound gets a play record again in this frame, because a playing instance is sent
  // anew as an update. The single record expected below is therefore the Ui sound's, and the
  // Silent one has added nothing.
  ASSERT_TRUE(Frame(0.1f));
  const std::vector<BatchRecord> again = engine->Last(SYNTHCMD_PLAY);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].Word(12) & synthrec::kPlayStartRequest, 0u);
}

// Volumes run from 0.01 for handles[0] to 0.70 for handles[69], and all else is equal, so the
// volume alone decides the order. Seventy instances against a cap of 65 leave the five quietest
// out of the batch.
TEST_F(SoundEngineTest, TheLoudestSixtyFiveAreSentInPriorityOrder) {
  std::vector<std::uint32_t> handles;
  for (int i = 0; i < 70; ++i) {
    const std::uint32_t h = engine->Create2DInstance(Id("Ui"));
    ASSERT_NE(h, 0u);
    Instance(h)->SetVolume(float(i + 1) / 100.0f, 0);  // later ones louder
    handles.push_back(h);
  }
  ASSERT_TRUE(Frame());
  const std::vector<std::uint32_t> played = Played(engine->Last(SYNTHCMD_PLAY));
  ASSERT_EQ(played.size(), 65u);
  // The order is the reverse of creation: played[0] is handles[69] and played[64] is handles[5],
  // which leaves handles[0] to handles[4] for the next check.
  for (int i = 0; i < 65; ++i) EXPECT_EQ(played[i], handles[69 - i]) << i;
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(Contains(played, handles[i]));
}

TEST_F(SoundEngineTest, GroupedInstancesStartTogetherOutsideTheCap) {
  std::vector<std::uint32_t> loose;
  // One more than the cap of 65, so that a loose sound must be dropped even before the two grouped
  // ones are counted.
  for (int i = 0; i < 66; ++i) loose.push_back(engine->Create2DInstance(Id("Ui")));
  const std::uint32_t a = engine->Create2DInstance(Id("Ui"));
  const std::uint32_t b = engine->Create2DInstance(Id("Ui"));
  // Member b keeps its full starting volume, so a is now the quieter one although it was created
  // first. The order inside the group can then be told apart from creation order.
  Instance(a)->SetVolume(0.5f, 0);
  engine->LinkSoundInstances({a, b});
  for (std::uint32_t h : loose) Instance(h)->SetVolume(0.2f, 0);  // the group sorts first
  ASSERT_TRUE(Frame());
  const test::Batch& batch = engine->batches.back();
  auto begin = std::find_if(batch.begin(), batch.end(), [](const BatchRecord& r) { return r.opcode == SYNTHCMD_GROUPBEGIN; });
  ASSERT_NE(begin, batch.end());
  // The group record holds the member count at offset 8, then one entry per member, 8 bytes apart:
  // the handles are at 12 and 20.
  EXPECT_EQ(begin->Word(8), 2u);
  EXPECT_EQ(begin->Word(12), b);  // the louder member first
  EXPECT_EQ(begin->Word(20), a);
  // The group takes four records in a row: begin, two plays, end. Checking that they exist keeps
  // the reads below inside the batch.
  ASSERT_GE(batch.end() - begin, 4);
  EXPECT_EQ((begin + 1)->Word(32), b);
  EXPECT_EQ((begin + 2)->Word(32), a);
  EXPECT_EQ((begin + 3)->opcode, SYNTHCMD_GROUPEND);
  // There are 68 instances in all. The 66 loose ones are cut to 65, and the two grouped ones come
  // on top, so 67 play records are sent.
  EXPECT_EQ(Played(engine->Last(SYNTHCMD_PLAY)).size(), 65u + 2u);
}

// Culling has two independent causes here: distance for the positioned sounds, and the room lists
// for the non-positional ones, which have no distance that could hide them.
TEST_F(SoundEngineTest, RoomListsAndDistanceCullAgainstTheListener) {
  ZGEOM* listenerRoom = roomA;
  // The listener's room is the one selected on the camera. With roomA selected, including A
  // passes, while including B or excluding A silences the sound.
  static_cast<ZCAMERA*>(camera)->SelectTarget(&listenerRoom, 1);
  auto positioned = [&](const char* name, const ZVec3& at) {
    ZGEOM* emitter = Emitter(name, at);
    return engine->CreatePositionedInstance(emitter, Id("Near"), nullptr, nullptr);
  };
  const std::uint32_t close = positioned("close", {0, 0, 500});
  const std::uint32_t far = positioned("far", {0, 0, 600000});
  const std::uint32_t includesA = engine->Create2DInstance(Id("Ui"));
  const std::uint32_t includesB = engine->Create2DInstance(Id("Ui"));
  const std::uint32_t excludesA = engine->Create2DInstance(Id("Ui"));
  Instance(includesA)->AddRoomInclude(Ref(roomA));
  Instance(includesB)->AddRoomInclude(Ref(roomB));
  Instance(excludesA)->AddRoomExclude(Ref(roomA));
  ASSERT_TRUE(Frame());
  const std::vector<std::uint32_t> played = Played(engine->Last(SYNTHCMD_PLAY));
  EXPECT_TRUE(Contains(played, close));
  EXPECT_TRUE(Contains(played, includesA));
  EXPECT_FALSE(Contains(played, far));
  EXPECT_FALSE(Contains(played, includesB));
  EXPECT_FALSE(Contains(played, excludesA));
  // A culled sound is not freed. Its instance stays allocated in the waiting state, so its handle
  // remains valid.
  EXPECT_EQ(Instance(far)->m_iState, ZSoundInstance::kStateWaiting);
}

// Uses a looping sound, so that the stop record can come from StopInstance alone and not from the
// sound running out.
TEST_F(SoundEngineTest, AStopIsSentOnceAndWaitsWhileTheSynthesiserIsBusy) {
  const std::uint32_t handle = engine->Create2DInstance(Id("Looping"));
  ASSERT_TRUE(Frame());
  // The voice number reaches the instance through a reply. It has to be there before the stop,
  // because the stop record carries it at offset 16.
  engine->SetReplies({{SYNTHREPLY_VOICEINDEX, handle, 3}});
  engine->ProcessReplies();
  ASSERT_EQ(Instance(handle)->m_iVoice, 3);

  engine->StopInstance(handle);
  engine->idle = false;
  const std::size_t sent = engine->batches.size();
  // Frame still returns true when the synthesiser is busy, so success does not mean that a batch
  // was written. The handle stays among the pending stops until a later frame can send it.
  ASSERT_TRUE(Frame(0.02f));
  EXPECT_EQ(engine->batches.size(), sent);  // nothing written while busy
  EXPECT_EQ(engine->GetPendingStops(), std::vector<std::uint32_t>{handle});

  engine->idle = true;
  ASSERT_TRUE(Frame(0.02f));
  const std::vector<BatchRecord> stops = engine->Last(SYNTHCMD_STOP);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].Word(8), handle);
  EXPECT_EQ(std::int32_t(stops[0].Word(16)), 3);
  // The instance outlives the sending of its stop, but gives up its voice number, so voice 3 is no
  // longer tied to it.
  EXPECT_EQ(Instance(handle)->m_iVoice, -1);
  EXPECT_TRUE(Played(engine->Last(SYNTHCMD_PLAY)).empty());

  ASSERT_TRUE(Frame(0.02f));
  EXPECT_TRUE(engine->Last(SYNTHCMD_STOP).empty());
}

TEST_F(SoundEngineTest, ASoundThatRanOutIsStoppedAndFreed) {
  const std::uint32_t handle = engine->Create2DInstance(Id("Short"));
  ASSERT_TRUE(Frame());
  ASSERT_TRUE(Frame(0.2f));
  // After 0.2 s the sound still has time left, so the handle must still resolve. This shows that
  // the next frame is the one that frees it.
  EXPECT_NE(Instance(handle), nullptr);
  ASSERT_TRUE(Frame(0.2f));  // 0.4 s of its 0.3 s have passed
  EXPECT_EQ(Instance(handle), nullptr);
  EXPECT_TRUE(engine->GetSources().empty());
  const std::vector<BatchRecord> stops = engine->Last(SYNTHCMD_STOP);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].Word(8), handle);
}

TEST_F(SoundEngineTest, RepliesUpdateTheirInstancesAndTheBlockIsGivenBack) {
  const std::uint32_t started = engine->Create2DInstance(Id("Ui"));
  const std::uint32_t ended = engine->Create2DInstance(Id("Ui"));
  const std::uint32_t looping = engine->Create2DInstance(Id("Looping"));
  const std::uint32_t late = engine->Create2DInstance(Id("Ui"));
  const std::uint32_t paged = engine->Create2DInstance(Id("Ui"));
  engine->now = 512;  // half a second after the starts
  // One block mixes ordinary replies with ones that must change no instance: an opcode of another
  // kind, a handle that belongs to no instance, and a page number out of range. The restart reply
  // comes last, so seeing its effect proves that none of these ended the reading early.
  engine->SetReplies({{sound_engine::kReplyOther},
                      {SYNTHREPLY_STARTED, started},
                      {SYNTHREPLY_ENDED, ended},
                      {SYNTHREPLY_ENDED, looping},
                      {SYNTHREPLY_STREAMLATE, late},
                      {SYNTHREPLY_STREAMPAGE, paged, 3},
                      {SYNTHREPLY_STREAMPAGE, started, 8},
                      {SYNTHREPLY_STARTED, 0x12345},
                      {sound_engine::kReplyRestarted}});
  engine->ProcessReplies();
  // The clock runs at 1024 ticks per second, so 512 ticks are 0.5 s of latency. That delay is
  // added to the sound's 1 s of remaining time, which gives 1.5.
  EXPECT_FLOAT_EQ(Instance(started)->m_fStartLatency, 0.5f);
  EXPECT_FLOAT_EQ(Instance(started)->m_fRemaining, 1.5f);
  // The same ended reply has two outcomes: a one-shot goes on to stopping, while a looping sound
  // goes back to the queued state.
  EXPECT_EQ(Instance(ended)->m_iState, ZSoundInstance::kStateStopping);
  EXPECT_EQ(Instance(looping)->m_iState, ZSoundInstance::kStateQueued);
  EXPECT_TRUE(Instance(late)->m_uFlags & ZSoundInstance::kStreamLate);
  EXPECT_FLOAT_EQ(Instance(late)->m_fRemaining, 3.0f);
  // Stream pages are 4096 bytes each and begin 8192 bytes into the reply block, so page 3 is at
  // byte 20480. The instance keeps a pointer into the block, not a copy of the page.
  EXPECT_EQ(Instance(paged)->m_pStreamBlock, engine->replies.data() + 8192 + 3 * 4096);
  EXPECT_TRUE(Instance(paged)->m_uFlags & ZSoundInstance::kStreamPageDelivered);
  EXPECT_EQ(Instance(started)->m_pStreamBlock, nullptr);  // page 8 does not exist
  EXPECT_TRUE(engine->IsSynthRestarted());
  // Writing the end mark over the first reply keeps a second pass from handling the same replies
  // again.
  EXPECT_EQ(LoadLE32(engine->replies.data()), SYNTHREPLY_END);
  EXPECT_EQ(engine->releases, 1);

  // A late stream that then starts gives its two seconds back.
  engine->SetReplies({{SYNTHREPLY_STARTED, late}});
  engine->ProcessReplies();
  EXPECT_FALSE(Instance(late)->m_uFlags & ZSoundInstance::kStreamLate);
  // Lateness had raised the remaining time from 1 to 3 seconds. Starting takes those 2 off and
  // adds the 0.5 s latency: 3 - 2 + 0.5 = 1.5.
  EXPECT_FLOAT_EQ(Instance(late)->m_fRemaining, 1.5f);
}

// The expected values follow (volume part + 100 × class + 10) × 10. The volume part is base volume
// times volume, scaled for positional sounds by near distance over distance once they are beyond
// the near distance. For the second case that is 50 × 100 / 400 = 12.5, so the priority is 2225.
TEST(ZDllSoundPriority, ComputePriorityFollowsVolumeDistanceAndClass) {
  test::RecordingSoundEngine engine;
  engine.StartScene("priority");
  ZSoundInstance* instance = engine.AllocInstance();
  ASSERT_NE(instance, nullptr);
  instance->m_fNear = 100.0f;
  instance->m_nBaseVolume = 50;
  struct Case {
    std::int32_t category;
    ZVec3 position;
    std::uint8_t priorityClass;
    float volume;
    float priority;
  } cases[] = {
      {3, {0, 0, 400}, 2, 1.0f, (50 + 200 + 10) * 10.0f},      // non-positional: distance ignored
      {0, {0, 0, 400}, 2, 1.0f, (12.5f + 200 + 10) * 10.0f},   // 4 near distances away
      {10, {0, 0, 50}, 0, 1.0f, (50 + 10) * 10.0f},            // within the near distance
      {12, {0, 0, 0}, 9, 1.0f, (50 + 900 + 10) * 10.0f},       // zero distance counts as 1
      {0, {0, 0, 400}, 5, 0.0f, 10 * 10.0f},                   // silent: no class bonus
  };
  // One instance serves all the cases, so each pass sets the four inputs that vary. The near
  // distance of 100 and the base volume of 50 stay as set above.
  for (const Case& c : cases) {
    instance->m_iCategory = c.category;
    instance->m_vWorldPosition = c.position;
    instance->m_nPriorityClass = c.priorityClass;
    instance->SetVolume(c.volume, 0);
    EXPECT_FLOAT_EQ(engine.ComputePriority(*instance), c.priority) << c.category << " " << c.position.z;
    // The result is also stored in the instance, so returning the right number is not enough.
    EXPECT_FLOAT_EQ(instance->m_fPriority, c.priority);
  }
}

}  // namespace
}  // namespace vq
