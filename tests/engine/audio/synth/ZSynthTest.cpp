/*
 * Runs the synth against fake voices and a fake streamer, driving it through the same command and
 * reply areas the engine uses. A test writes a batch with engine.Batch(), hands it over with
 * Send(), lets Tick() execute the records and update voices and streams, then collects what the
 * synth reported. Most tests call Tick() themselves, which makes the outcome of a single tick
 * exact; the last two let the synth's own thread do it and rely on timed waits. Banks, channel and
 * voice count are set before synth.Start().
 */
#include "engine/audio/synth/ZSynth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "tests/engine/audio/synth/FakeSynth.h"
#include "tests/engine/audio/synth/SoundBank.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using namespace synthrec;
using test::FakeSynth;
using test::FakeVoice;
using test::Reply;
using test::SoundBank;

int Count(const std::vector<Reply>& replies, std::uint32_t opcode) {
  return int(std::count_if(replies.begin(), replies.end(), [&](const Reply& r) { return r.opcode == opcode; }));
}
// A Reply is opcode, instance id and value. For replies that carry only an id, the expected value
// is written as 0.
bool Has(const std::vector<Reply>& replies, Reply r) { return std::find(replies.begin(), replies.end(), r) != replies.end(); }

// With start false the record is a mere update: it changes a sound that already has a voice, but
// does not begin one unless its loop field is set.
ZPlayCommand Play(std::uint32_t id, std::uint32_t header, std::int32_t priority = 10, bool start = true) {
  ZPlayCommand c;
  c.instanceId = id;
  c.headerOffset = header;
  c.priority = priority;
  c.flags = start ? kPlayStartRequest : 0;
  return c;
}

// engine is declared before synth and so destroyed after it; synth is given a pointer to
// engine.channel and must not outlive it.
struct SynthTest : ::testing::Test {
  test::TestEngine engine;
  FakeSynth synth;
  SoundBank bank;
  // Offsets into the header bank as returned by bank.Add, used as the headerOffset of a play. They
  // stay 0 until Start() has run.
  std::uint32_t pcm = 0, streamed = 0, metaStream = 0, badData = 0, groupFirst = 0;

  // Builds the banks, starts the synth and opens the stream file. A failed ASSERT in here leaves
  // only this function, not the test that called it, so the first failure reported is the one to
  // look at.
  void Start(int voices) {
    pcm = bank.Add(test::PcmHeader(100, 800));
    streamed = bank.Add(test::StreamedPcmHeader(4096, 400000));
    ZSoundHeader meta = test::StreamedPcmHeader(4096, 400000);
    meta.metaPageSize = 1;   // 1,024-byte pages
    meta.metaInterval = 16;  // one per stream block of audio
    metaStream = bank.Add(meta);
    badData = bank.Add(test::PcmHeader(4000, 800));  // runs past the 4,096-byte sample bank
    // The headers of a group lie next to each other, so tests reach the second track at groupFirst
    // + ZSoundHeader::kSize.
    groupFirst = bank.AddGroup({test::StreamedPcmHeader(4096, 200000), test::StreamedPcmHeader(4096, 200000)});
    synth.SetHeaderBank(bank.bytes);
    synth.SetSampleBank(std::vector<std::uint8_t>(4096, 0));
    synth.SetChannel(&engine.channel);
    synth.SetVoiceCount(voices);
    ASSERT_TRUE(synth.Start());
    // The stream file is opened by a command, as the engine would do it, so one tick has already
    // run when a test begins. Its replies are dropped here.
    engine.Batch().Load(SYNTHCMD_OPENSTREAMFILE, 0, "level.str");
    Execute();
  }
  // The engine takes the reply block and keeps it: replies gather until it is released.
  void HoldReplyBlock() {
    // An empty batch is enough to make the tick hand over a reply block. TakeReplies(0) takes it
    // without waiting, and it stays taken until a test calls ReleaseReplyBlock().
    engine.Batch();
    engine.Send();
    synth.Tick();
    ASSERT_TRUE(engine.channel.TakeReplies(0));
  }
  // Sends the batch written so far and runs one tick; the replies of that tick.
  std::vector<Reply> Execute() {
    engine.Send();
    EXPECT_TRUE(synth.Tick());
    return engine.Replies();
  }
  // Puts all the plays into one batch, so they are executed in list order within a single tick.
  // Tests about voices competing with each other depend on this.
  std::vector<Reply> Plays(std::initializer_list<ZPlayCommand> plays) {
    ZSynthRecordWriter& w = engine.Batch();
    for (const ZPlayCommand& p : plays) EXPECT_TRUE(w.Play(p));
    return Execute();
  }
  // Ticks without commands until `done` holds for the replies of a tick; all replies seen.
  template <class Done>
  std::vector<Reply> TickUntil(Done done, int limit = 64) {
    // done sees the replies of the latest tick only, while the result gathers those of all ticks.
    // Reaching the limit is not a failure in itself, so callers must check the result. A done that
    // returns false makes this run exactly limit ticks.
    std::vector<Reply> all;
    for (int i = 0; i < limit; ++i) {
      EXPECT_TRUE(synth.Tick());
      std::vector<Reply> r = engine.Replies();
      all.insert(all.end(), r.begin(), r.end());
      if (done(r)) break;
    }
    return all;
  }
};

TEST_F(SynthTest, PlayStartsAVoiceOnceAndLaterRecordsOnlyUpdateIt) {
  Start(4);
  std::vector<Reply> r = Plays({Play(7, pcm)});
  FakeVoice* v = synth.VoiceOf(7);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->prepares, 1);
  EXPECT_EQ(v->starts, 1) << "an in-memory sound starts in the tick that filled it";
  EXPECT_EQ(v->m_nSize, 800u);
  EXPECT_TRUE(Has(r, {SYNTHREPLY_VOICEINDEX, 7, std::uint32_t(v->GetVoiceIndex())}));
  EXPECT_EQ(Count(r, SYNTHREPLY_STARTED), 0) << "only streamed voices report their start";

  ZPlayCommand update = Play(7, pcm, 10, false);
  update.volume = 40.0f;
  // Two updates in one batch are both applied: one apply from the first play and two from here
  // make 3, while prepares and starts stay at 1.
  r = Plays({update, update});
  EXPECT_EQ(synth.ActiveVoices(), 1);
  EXPECT_EQ(v->prepares, 1);
  EXPECT_EQ(v->starts, 1);
  EXPECT_EQ(v->applies, 3);
  EXPECT_EQ(v->lastVolume, 40.0f);
  EXPECT_EQ(Count(r, SYNTHREPLY_VOICEINDEX), 0) << "an update alone does not touch the voice";

  // No start request and no loop: nothing; a loop alone starts.
  r = Plays({Play(8, pcm, 10, false)});
  EXPECT_EQ(synth.VoiceOf(8), nullptr);
  EXPECT_TRUE(r.empty());
  ZPlayCommand looping = Play(9, pcm, 10, false);
  looping.loop = 1;
  Plays({looping});
  ASSERT_NE(synth.VoiceOf(9), nullptr);
  EXPECT_TRUE(synth.VoiceOf(9)->m_bLoop);
}

// Priorities are compared as unsigned words, so -1 becomes 4,294,967,295 and ranks above
// everything else in the table. With busy voices {-1, 20, 30, 40} and a new 25, the lowest is 20
// at index 1; a signed comparison would have taken index 0. With {30, 5, 20, 5} and a new 10, the
// first of the two 5s is replaced.
TEST_F(SynthTest, StealsOnlyAVoiceOfLowerPriorityComparedUnsigned) {
  struct Case {
    const char* name;
    std::int32_t busy[4];
    std::int32_t priority;
    int victim;  // index of the replaced instance (id = index + 1), -1 none
  } cases[] = {
      {"all at or above", {30, 12, 20, 40}, 10, -1},
      {"equal is not below", {30, 10, 20, 40}, 10, -1},
      {"lowest, earlier of a tie", {30, 5, 20, 5}, 10, 1},
      {"negative priority is the highest", {-1, 20, 30, 40}, 25, 1},
      {"a negative new priority beats all", {30, 12, 20, 40}, -1, 1},
  };
  for (const Case& c : cases) {
    // Each case gets its own engine and synth, so that voices left by one case cannot change the
    // next.
    test::TestEngine e;
    FakeSynth s;
    SoundBank b;
    const std::uint32_t h = b.Add(test::PcmHeader(100, 800));
    s.SetHeaderBank(b.bytes);
    s.SetSampleBank(std::vector<std::uint8_t>(4096, 0));
    s.SetChannel(&e.channel);
    s.SetVoiceCount(4);
    ASSERT_TRUE(s.Start());
    ZSynthRecordWriter& w = e.Batch();
    // The four plays fill the voices in order, which puts id i + 1 on voice i. The victim's index
    // and id below are derived from that.
    for (int i = 0; i < 4; ++i) w.Play(Play(std::uint32_t(i + 1), h, c.busy[i]));
    e.Send();
    s.Tick();
    // Takes the replies of the filling batch away, so that the ones checked later belong to the
    // new play alone.
    e.Replies();
    e.Batch().Play(Play(100, h, c.priority));
    e.Send();
    s.Tick();
    const std::vector<Reply> r = e.Replies();
    if (c.victim < 0) {
      EXPECT_EQ(s.VoiceOf(100), nullptr) << c.name;
      EXPECT_EQ(Count(r, SYNTHREPLY_ENDED), 0) << c.name;
      EXPECT_EQ(s.ActiveVoices(), 4) << c.name;
    } else {
      ASSERT_NE(s.VoiceOf(100), nullptr) << c.name;
      EXPECT_EQ(s.VoiceOf(100)->GetVoiceIndex(), c.victim) << c.name;
      EXPECT_EQ(s.VoiceOf(std::uint32_t(c.victim + 1)), nullptr) << c.name;
      EXPECT_TRUE(Has(r, {SYNTHREPLY_ENDED, std::uint32_t(c.victim + 1), 0})) << c.name;
    }
  }
}

TEST_F(SynthTest, AFreeVoiceIsTakenBeforeAnyIsStolen) {
  Start(4);
  // Priority 50 would beat all three busy voices, so only the rule of looking for a free voice
  // first keeps them playing.
  Plays({Play(1, pcm, 1), Play(2, pcm, 1), Play(3, pcm, 1)});
  const std::vector<Reply> r = Plays({Play(4, pcm, 50)});
  EXPECT_EQ(synth.ActiveVoices(), 4);
  EXPECT_EQ(Count(r, SYNTHREPLY_ENDED), 0);
  for (std::uint32_t id = 1; id <= 4; ++id) EXPECT_NE(synth.VoiceOf(id), nullptr) << id;
}

TEST_F(SynthTest, AFifthStreamStealsTheLowestStreamOrIsDropped) {
  Start(8);
  // Eight voices but four stream slots: the four streams use up the slots while four voices are
  // still free. What limits a further stream is the slot, not the voice.
  Plays({Play(1, streamed, 40), Play(2, streamed, 10), Play(3, streamed, 30), Play(4, streamed, 20)});
  ASSERT_EQ(synth.streamer->GetOpenCount(), 4);
  ASSERT_EQ(synth.ActiveVoices(), 4);

  // Lower than every stream: a free voice, but no slot for it.
  std::vector<Reply> r = Plays({Play(5, streamed, 5)});
  EXPECT_EQ(synth.VoiceOf(5), nullptr);
  EXPECT_EQ(synth.ActiveVoices(), 4);
  EXPECT_EQ(synth.streamer->GetOpenCount(), 4);
  EXPECT_EQ(Count(r, SYNTHREPLY_ENDED), 0);

  // Higher than the lowest stream (10): that voice and its slot go to the new sound.
  FakeVoice* lowest = synth.VoiceOf(2);
  // Priority 25 beats both 20 and 10, and the lower of the two gives way. The voice was looked up
  // beforehand because its old id no longer finds it after this play.
  r = Plays({Play(6, streamed, 25)});
  EXPECT_EQ(synth.VoiceOf(6), lowest);
  EXPECT_EQ(synth.VoiceOf(2), nullptr);
  EXPECT_TRUE(Has(r, {SYNTHREPLY_ENDED, 2, 0}));
  EXPECT_EQ(synth.streamer->GetOpenCount(), 4);

  // In-memory sounds still get the free voices.
  Plays({Play(7, pcm, 1)});
  EXPECT_NE(synth.VoiceOf(7), nullptr);
}

TEST_F(SynthTest, StreamedVoiceStartsOnlyOnAFullRingAndReportsLatenessOnce) {
  Start(4);
  std::vector<Reply> r = Plays({Play(3, streamed)});
  FakeVoice* v = synth.VoiceOf(3);
  ASSERT_NE(v, nullptr);
  // 0.2 s of 16-bit mono is 22,050 × 2 × 0.2 = 8,820 bytes. That is 551.25 steps of 16, rounded up
  // to 552, which gives 8,832.
  EXPECT_EQ(v->m_nSize, 8832u) << "0.2 s of 22,050 Hz mono in 16-byte steps";
  EXPECT_EQ(v->starts, 0);
  EXPECT_TRUE(Has(r, {SYNTHREPLY_STREAMLATE, 3, 0}));
  bool fullAtStart = false;
  // The ring's state is noted in the very tick that reports the start, since later ticks may
  // change it. The stream pointer is tested first, as the voice may no longer have one.
  std::vector<Reply> all = TickUntil([&](const std::vector<Reply>& t) {
    if (Count(t, SYNTHREPLY_STARTED)) fullAtStart = v->GetStream() && v->GetStream()->full;
    return Count(t, SYNTHREPLY_STARTED) > 0;
  });
  EXPECT_EQ(Count(all, SYNTHREPLY_STREAMLATE), 0) << "lateness is reported once";
  EXPECT_EQ(Count(all, SYNTHREPLY_STARTED), 1);
  EXPECT_TRUE(fullAtStart);
  EXPECT_EQ(v->starts, 1);
  // Five more ticks show that a running stream is neither started nor reported a second time.
  all = TickUntil([](const std::vector<Reply>&) { return false; }, 5);
  EXPECT_EQ(v->starts, 1);
  EXPECT_EQ(Count(all, SYNTHREPLY_STARTED), 0);
}

TEST_F(SynthTest, AStreamWhoseReadFailsBeforeItsRingFillsEnds) {
  Start(4);
  struct Case {
    const char* name;
    bool group;
  };
  // Both cases run on the same synth, so the second also proves that the first left no voice or
  // stream slot occupied.
  for (const Case c : {Case{"plain stream", false}, Case{"group of two tracks", true}}) {
    SCOPED_TRACE(c.name);
    // Restores the file to 4 MiB, since the previous round cut it short.
    synth.streamer->file.assign(4u << 20, 0x11);
    const std::uint32_t ids[2] = {3, 4};
    ZSynthRecordWriter& w = engine.Batch();
    if (c.group) {
      // No ids are given, so the group starts without existing voices; the two plays before the
      // group end become its members.
      w.GroupBegin(nullptr, nullptr, 0);
      w.Play(Play(ids[0], groupFirst));
      w.Play(Play(ids[1], groupFirst + ZSoundHeader::kSize));
      w.Simple(SYNTHCMD_GROUPEND);
    } else {
      w.Play(Play(ids[0], streamed));
    }
    // The capture opens before the first tick and lives to the end of the round, so it covers the
    // read that fails later.
    test::ScopedLogCapture log;
    std::vector<Reply> all = Execute();
    ASSERT_NE(synth.VoiceOf(ids[0]), nullptr);
    ASSERT_EQ(synth.streamer->GetOpenCount(), 1);
    // The stream file now ends after the sound's first block: the next read fails.
    synth.streamer->file.resize(4096 + 16384);
    // The sound begins at 4,096 and a block is 16,384 bytes, so the file now ends at 20,480. The
    // first block was read while the file was whole; the next one starts just where the file
    // stops, before the ring is full.
    std::vector<Reply> more = TickUntil([](const std::vector<Reply>& t) { return Count(t, SYNTHREPLY_ENDED) > 0; });
    all.insert(all.end(), more.begin(), more.end());
    EXPECT_TRUE(log.Contains("failed"));
    // Both tracks of a group hang on one stream, so one failed read must end both, each with its
    // own reply.
    for (int m = 0; m < (c.group ? 2 : 1); ++m) {
      SCOPED_TRACE(m);
      EXPECT_TRUE(Has(all, {SYNTHREPLY_ENDED, ids[m], 0})) << "the engine hears the sound ended";
      EXPECT_EQ(synth.VoiceOf(ids[m]), nullptr);
    }
    EXPECT_EQ(Count(all, SYNTHREPLY_STARTED), 0);
    EXPECT_EQ(synth.ActiveVoices(), 0);
    EXPECT_EQ(synth.streamer->GetOpenCount(), 0) << "the stream slot is free again";
  }
  // A later stream plays.
  synth.streamer->file.assign(4u << 20, 0x11);
  Plays({Play(9, streamed)});
  const std::vector<Reply> r = TickUntil([](const std::vector<Reply>& t) { return Count(t, SYNTHREPLY_STARTED) > 0; });
  EXPECT_TRUE(Has(r, {SYNTHREPLY_STARTED, 9, 0}));
}

TEST_F(SynthTest, MetaStreamIsHeldUntilReleasedAndReportsItsPages) {
  Start(4);
  std::vector<Reply> all = Plays({Play(5, metaStream)});
  FakeVoice* v = synth.VoiceOf(5);
  ASSERT_NE(v, nullptr);
  // The hold keeps the voice silent even with a full ring. The ticks below first fill the ring and
  // then run four more, to show that nothing but the release record starts it.
  ASSERT_TRUE(v->m_bHold);
  std::vector<Reply> more = TickUntil([&](const std::vector<Reply>&) { return v->GetStream()->full; });
  all.insert(all.end(), more.begin(), more.end());
  more = TickUntil([](const std::vector<Reply>&) { return false; }, 4);
  all.insert(all.end(), more.begin(), more.end());
  EXPECT_EQ(v->starts, 0) << "held until the engine has its first page";
  EXPECT_EQ(Count(all, SYNTHREPLY_STARTED), 0);
  ASSERT_GE(Count(all, SYNTHREPLY_STREAMPAGE), 1) << "the first page arrives while the voice is held";

  ZPlayCommand release = Play(5, metaStream, 10, false);
  // Play() was called without a start request, so the flags hold the release alone. The record
  // reaches the voice that id 5 already has and does not begin a new sound.
  release.flags = kPlayReleaseHold;
  more = Plays({release});
  all.insert(all.end(), more.begin(), more.end());
  // Waits for a page after the release, so that at least two have been reported and the
  // alternation can be checked.
  more = TickUntil([](const std::vector<Reply>& t) { return Count(t, SYNTHREPLY_STREAMPAGE) > 0; });
  all.insert(all.end(), more.begin(), more.end());
  EXPECT_EQ(v->starts, 1);
  EXPECT_TRUE(Has(all, {SYNTHREPLY_STARTED, 5, 0}));
  // Pages alternate between the slot's two pages: sub-page + 2 × slot.
  std::vector<std::uint32_t> pages;
  for (const Reply& p : all)
    if (p.opcode == SYNTHREPLY_STREAMPAGE) pages.push_back(p.value);
  ASSERT_GE(pages.size(), 2u);
  // A slot owns two page numbers, 2 × slot and 2 × slot + 1: slot 0 reports 0 and 1, slot 1
  // reports 2 and 3. Numbers of different slots therefore never meet.
  const std::uint32_t slot = std::uint32_t(v->GetStream()->index);
  EXPECT_EQ(pages[0], 2 * slot);
  EXPECT_EQ(pages[1], 2 * slot + 1);
}

TEST_F(SynthTest, GroupTracksShareOneStreamAndStartTogether) {
  Start(4);
  ZSynthRecordWriter& w = engine.Batch();
  w.GroupBegin(nullptr, nullptr, 0);
  w.Play(Play(1, groupFirst));
  w.Play(Play(2, groupFirst + ZSoundHeader::kSize));
  w.Simple(SYNTHCMD_GROUPEND);
  Execute();
  FakeVoice* a = synth.VoiceOf(1);
  FakeVoice* b = synth.VoiceOf(2);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(synth.streamer->GetOpenCount(), 1);
  EXPECT_EQ(a->GetStream(), b->GetStream());
  // The first play inside the group becomes the leader, the next a follower. The two voices share
  // one stream and take one slot.
  EXPECT_EQ(a->m_nRole, _ZSoundBuffer::kRoleLeader);
  EXPECT_EQ(b->m_nRole, _ZSoundBuffer::kRoleFollower);
  // With 22,050 Hz as both the rate and the smallest rate: 22,050 ÷ 22,050 × 22,050 ÷ 10 × 2 =
  // 4,410, times 2 for one 16-bit channel is 8,820. Unlike the 8,832 of a plain stream, this is
  // not rounded up to 16-byte steps.
  EXPECT_EQ(a->m_nSize, 8820u) << "channels × 2 × (rate ÷ smallest × smallest ÷ 10 × 2)";
  // Stops at the first tick with a started reply. Finding both replies in the result therefore
  // proves that leader and follower started in the same tick, leader first.
  std::vector<Reply> all = TickUntil([](const std::vector<Reply>& t) { return Count(t, SYNTHREPLY_STARTED) > 0; });
  std::vector<Reply> last;
  for (const Reply& r : all)
    if (r.opcode == SYNTHREPLY_STARTED) last.push_back(r);
  EXPECT_EQ(last, (std::vector<Reply>{{SYNTHREPLY_STARTED, 1, 0}, {SYNTHREPLY_STARTED, 2, 0}}));
  EXPECT_EQ(a->starts, 1);
  EXPECT_EQ(b->starts, 1);

  // While one member's cursor has not left its half, the whole group waits.
  const int fillsA = a->fills, fillsB = b->fills;
  // Half of 8,820 is 4,410, so the cursor at 4,414 has just left the first half, which may now be
  // refilled. The tracks come from one stream, so refilling a single member would put them out of
  // step.
  a->cursor = a->m_nSize / 2 + 4;  // leader's half is due, the follower's is not
  synth.Tick();
  EXPECT_EQ(a->fills, fillsA);
  EXPECT_EQ(b->fills, fillsB);
  b->cursor = b->m_nSize / 2 + 4;
  // Now that both cursors are in the second half, one tick refills both members exactly once.
  synth.Tick();
  EXPECT_EQ(a->fills, fillsA + 1);
  EXPECT_EQ(b->fills, fillsB + 1);
}

TEST_F(SynthTest, GroupBeginKeepsOnlyTheFirstFourVoicesFound) {
  Start(8);
  Plays({Play(1, pcm, 1), Play(2, pcm, 2), Play(3, pcm, 3), Play(4, pcm, 4), Play(5, pcm, 5)});
  FakeVoice* fourth = synth.VoiceOf(4);
  FakeVoice* fifth = synth.VoiceOf(5);
  ASSERT_NE(fourth, nullptr);
  ZSynthRecordWriter& w = engine.Batch();
  const std::uint32_t ids[5] = {1, 2, 3, 4, 5};
  const std::int32_t indexes[5] = {-1, -1, -1, -1, -1};
  // Five running voices are named but a group holds four, so id 5 stays outside and must not be
  // touched.
  w.GroupBegin(ids, indexes, 5);
  w.Play(Play(99, pcm, 7));
  w.Simple(SYNTHCMD_GROUPEND);
  Execute();
  // With the group full, the new record goes to the last found voice of low priority: the fourth.
  EXPECT_EQ(synth.VoiceOf(99), fourth);
  // Three of the eight voices are free, yet the count stays at 5: a full group replaces one of its
  // own members. It does not pick the lowest either; that would have been id 1 with priority 1.
  EXPECT_EQ(synth.VoiceOf(5), fifth);
  EXPECT_EQ(synth.ActiveVoices(), 5);
}

TEST_F(SynthTest, RepliesComeInTheirOrder) {
  Start(8);
  // The engine keeps the reply block, so the next pass gathers what many ticks produced.
  HoldReplyBlock();
  ZSynthRecordWriter& w = engine.Batch();
  w.Play(Play(1, pcm));
  w.Play(Play(2, streamed));
  w.Play(Play(3, metaStream));
  engine.Send();
  // Gives the rings time to fill: stream 2 starts by itself, while stream 3 stays held until the
  // release in the next batch.
  for (int i = 0; i < 30; ++i) synth.Tick();
  ZPlayCommand release = Play(3, metaStream, 10, false);
  release.flags = kPlayReleaseHold;
  ZSynthRecordWriter& w2 = engine.Batch();
  w2.Play(release);
  w2.Stop(1, -1);
  engine.Send();
  for (int i = 0; i < 30; ++i) synth.Tick();
  engine.channel.ReleaseReplyBlock();
  // The block is free again, so this tick writes out what gathered over the ticks before.
  synth.Tick();
  const std::vector<Reply> r = engine.Replies();
  const std::uint32_t order[] = {SYNTHREPLY_STREAMLATE, SYNTHREPLY_STREAMPAGE, SYNTHREPLY_STARTED, SYNTHREPLY_ENDED,
                                 SYNTHREPLY_VOICEINDEX};
  // A reply's rank is its opcode's place in the list above; an opcode not in the list would rank
  // 5, behind them all. Equal ranks are allowed, so the order within one kind is not checked here.
  auto rank = [&](std::uint32_t op) { return int(std::find(std::begin(order), std::end(order), op) - order); };
  EXPECT_TRUE(Has(r, {SYNTHREPLY_STREAMLATE, 2, 0}));
  EXPECT_TRUE(Has(r, {SYNTHREPLY_STREAMLATE, 3, 0}));
  EXPECT_GT(Count(r, SYNTHREPLY_STREAMPAGE), 0);
  EXPECT_TRUE(Has(r, {SYNTHREPLY_STARTED, 2, 0}));
  EXPECT_TRUE(Has(r, {SYNTHREPLY_STARTED, 3, 0}));
  EXPECT_TRUE(Has(r, {SYNTHREPLY_ENDED, 1, 0}));
  EXPECT_EQ(Count(r, SYNTHREPLY_VOICEINDEX), 3);
  for (std::size_t i = 1; i < r.size(); ++i) EXPECT_LE(rank(r[i - 1].opcode), rank(r[i].opcode)) << i;
}

TEST_F(SynthTest, RepliesNeverRunPastTheirBlockAndNoneIsLost) {
  Start(128);
  // Six batches of 128 plays and 128 stops while the engine keeps the block: 768 ended replies.
  HoldReplyBlock();
  std::uint32_t id = 1000;
  for (int batch = 0; batch < 6; ++batch) {
    ZSynthRecordWriter& w = engine.Batch();
    // The plays take all 128 voices and the stops in the same batch free them again, so the next
    // batch finds room. Ids run on from batch to batch, 1000 to 1767, which makes each ended reply
    // unique.
    for (int i = 0; i < 128; ++i) w.Play(Play(id + std::uint32_t(i), pcm));
    for (int i = 0; i < 128; ++i) w.Stop(id + std::uint32_t(i), -1);
    id += 128;
    engine.Send();
    synth.Tick();
  }
  std::vector<std::uint32_t> ended;
  // The replies need more than one block, so they are collected over several passes. Four must be
  // enough to drain the queue, or the count below comes out short.
  for (int pass = 0; pass < 4; ++pass) {
    engine.channel.ReleaseReplyBlock();
    // Filling the released block before the tick keeps records of the previous pass from being
    // read as new ones. The fill has to come after the release and before Tick(), which writes the
    // replies.
    std::memset(engine.channel.GetReplyArea(), 0xEE, kReplyBlockSize);
    synth.Tick();
    // Reads the raw area with the checked reader so that the result is known: kEnd means that even
    // a crowded block was closed by its end record.
    ZSynthRecordReader reader(engine.channel.GetReplyArea(), kReplyBlockSize, ZSynthRecordReader::kReplies);
    ZSynthRecord rec;
    ZSynthRecordReader::Result res;
    while ((res = reader.Next(rec)) == ZSynthRecordReader::kRecord)
      if (rec.opcode == SYNTHREPLY_ENDED) ended.push_back(RecordWord(rec, 8));
    ASSERT_EQ(res, ZSynthRecordReader::kEnd) << "pass " << pass;
    engine.channel.TakeReplies(0);
  }
  ASSERT_EQ(ended.size(), 768u);
  // Comparing with 1000 + i proves more than the count: replies keep their order across blocks,
  // and none comes twice.
  for (std::size_t i = 0; i < ended.size(); ++i) ASSERT_EQ(ended[i], 1000u + i);
}

TEST_F(SynthTest, BrokenRecordsEndTheBatchAndNothingAfterThemRuns) {
  Start(4);
  ZSynthRecordWriter& w = engine.Batch();
  w.Play(Play(1, pcm));
  std::uint8_t* broken = w.Begin(SYNTHCMD_PAUSE, 12);
  // Begin() has already moved the writer past these 12 bytes, so the next play is intact and only
  // unreachable, because a size of 0 gives the reader no way forward.
  StoreLE32(broken + 4, 0);  // size 0
  w.Play(Play(2, pcm));
  Execute();
  EXPECT_NE(synth.VoiceOf(1), nullptr);
  EXPECT_EQ(synth.VoiceOf(2), nullptr);
  EXPECT_EQ(LoadLE32(engine.channel.GetCommandArea()), std::uint32_t(SYNTHCMD_END)) << "the area is handed back empty";

  // A record running past the area.
  w = engine.Batch();
  broken = w.Begin(SYNTHCMD_STOPALL, 8);
  StoreLE32(broken + 4, kCommandAreaSize + 4);
  w.Play(Play(3, pcm));
  Execute();
  EXPECT_EQ(synth.VoiceOf(3), nullptr);
  // Voice 1 is still there, so the stop-all was refused along with its bad size and not executed
  // before the walk ended.
  EXPECT_NE(synth.VoiceOf(1), nullptr);

  // The next batch is executed normally.
  Plays({Play(4, pcm)});
  EXPECT_NE(synth.VoiceOf(4), nullptr);
}

TEST_F(SynthTest, VoiceHintCountsOnlyBelowTheVoiceCount) {
  Start(4);
  Plays({Play(1, pcm), Play(2, pcm)});
  FakeVoice* v = synth.VoiceOf(2);
  // Id 2 sits on voice 1, so the first hint is right. The others are not below the count of 4 or
  // are negative; they must be ignored and the voice found by its id.
  for (std::int32_t hint : {1, 4, 5, 126, 127, -3}) {
    ZPlayCommand update = Play(2, pcm, 10, false);
    update.voiceHint = hint;
    // A different volume for each hint, 47 for -3 up to 177 for 127, shows that this very update
    // arrived and not an earlier one.
    update.volume = float(50 + hint);
    Plays({update});
    EXPECT_EQ(synth.VoiceOf(2), v) << hint;
    EXPECT_EQ(v->lastVolume, float(50 + hint)) << hint;
  }
  EXPECT_EQ(synth.ActiveVoices(), 2);
}

TEST_F(SynthTest, HeadersThatFailTheirCheckAreNotPlayed) {
  Start(4);
  // Four plays for four voices, so none can fail for want of a voice. The first header is readable
  // but its data would end at 4,800 in a 4,096-byte bank. 0xFFFFFFF0 is close enough to 2^32 that
  // adding a header's size can wrap.
  std::vector<Reply> r = Plays({Play(1, badData), Play(2, 7), Play(3, 0xFFFFFFF0u), Play(4, 0)});
  EXPECT_EQ(synth.ActiveVoices(), 0);
  EXPECT_TRUE(r.empty());
}

TEST_F(SynthTest, StopPauseAndStopAll) {
  Start(4);
  Plays({Play(1, pcm), Play(2, pcm), Play(3, pcm)});
  // Kept because VoiceOf(1) no longer finds the voice once it has been stopped.
  FakeVoice* v1 = synth.VoiceOf(1);
  ZSynthRecordWriter& w = engine.Batch();
  w.Stop(1, -1);
  w.Pause(2);
  std::vector<Reply> r = Execute();
  EXPECT_FALSE(v1->m_bActive);
  EXPECT_TRUE(Has(r, {SYNTHREPLY_ENDED, 1, 0}));
  FakeVoice* v2 = synth.VoiceOf(2);
  EXPECT_TRUE(v2->m_bPaused);
  EXPECT_EQ(v2->pauses, 1);
  // There is no separate resume command here: a play record for a paused instance resumes it, even
  // without a start request.
  Plays({Play(2, pcm, 10, false)});
  EXPECT_FALSE(v2->m_bPaused);
  EXPECT_EQ(v2->resumes, 1);

  engine.Batch().Simple(SYNTHCMD_STOPALL);
  r = Execute();
  EXPECT_EQ(synth.ActiveVoices(), 0);
  // Stopping by id reports the end of the sound; stopping all does not, although ids 2 and 3 were
  // still active.
  EXPECT_EQ(Count(r, SYNTHREPLY_ENDED), 0);
}

TEST_F(SynthTest, InactiveApplicationSuspendsTheUpdate) {
  Start(4);
  synth.SetApplicationActive(false);
  std::vector<Reply> r = Plays({Play(1, pcm)});
  FakeVoice* v = synth.VoiceOf(1);
  ASSERT_NE(v, nullptr) << "commands still run";
  // The record is executed and the voice is assigned, but filling, starting and replying wait
  // until the application is active again. The next tick then makes up for it without a new
  // command.
  EXPECT_EQ(v->starts, 0);
  EXPECT_EQ(v->fills, 0);
  EXPECT_TRUE(r.empty());
  synth.SetApplicationActive(true);
  synth.Tick();
  r = engine.Replies();
  EXPECT_EQ(v->starts, 1);
  EXPECT_TRUE(Has(r, {SYNTHREPLY_VOICEINDEX, 1, std::uint32_t(v->GetVoiceIndex())}));
}

TEST_F(SynthTest, EnvironmentChainsAreReadWithinTheirLimits) {
  Start(4);
  ZSynthRecordWriter& w = engine.Batch();
  w.Simple(SYNTHCMD_ENVBEGIN);
  w.EnvChainHead(1, -1);
  w.EnvLowPass(0.5f);
  w.EnvValue(0.25f);
  w.Simple(SYNTHCMD_ENVDEFAULTREVERB);
  w.Simple(SYNTHCMD_ENVCHAINEND);
  // With the chain above, 41 chains are sent. Those over the limit must still be read through to
  // their end records, or the walk would lose its place and miss the play after the block.
  for (int c = 0; c < 40; ++c) {  // more chains and elements than are kept
    w.EnvChainHead(0, c);
    for (int e = 0; e < 40; ++e) w.EnvValue(float(e));
    w.Simple(SYNTHCMD_ENVCHAINEND);
  }
  w.Simple(SYNTHCMD_ENVEND);
  w.Play(Play(1, pcm));
  Execute();
  ASSERT_EQ(synth.GetChainCount(), ZSynth::kMaxChains);
  const ZSynth::Chain& c0 = synth.GetChain(0);
  EXPECT_EQ(c0.id, 1);
  EXPECT_EQ(c0.value, -1);
  // Low pass, value and default reverb make 3; the chain's head and end records are not counted as
  // elements.
  ASSERT_EQ(c0.count, 3);
  EXPECT_EQ(c0.elements[0].kind, ZSynth::kChainLowPass);
  // The element gives access to its whole record, and the low-pass value lies at +12 in it.
  EXPECT_EQ(LoadLEFloat(c0.elements[0].record + 12), 0.5f);
  EXPECT_EQ(c0.elements[1].kind, ZSynth::kChainValue);
  EXPECT_EQ(c0.elements[2].kind, ZSynth::kChainDefaultReverb);
  EXPECT_EQ(synth.GetChain(1).count, ZSynth::kMaxChainElements);
  EXPECT_NE(synth.VoiceOf(1), nullptr) << "the records after the block are executed";
}

TEST_F(SynthTest, SceneEndReleasesEverythingAndSceneStartDropsOldReplies) {
  Start(4);
  Plays({Play(1, pcm), Play(2, streamed)});
  engine.Batch().Simple(SYNTHCMD_SCENEEND);
  std::vector<Reply> r = Execute();
  EXPECT_EQ(synth.ActiveVoices(), 0);
  EXPECT_EQ(synth.GetHeaderBankSize(), 0u);
  EXPECT_EQ(synth.GetSampleBankSize(), 0u);
  EXPECT_EQ(synth.streamer->GetOpenCount(), 0);
  // As with stop-all, the sounds released by a scene end are not reported as ended.
  EXPECT_EQ(Count(r, SYNTHREPLY_ENDED), 0);
  Plays({Play(3, pcm)});
  EXPECT_EQ(synth.VoiceOf(3), nullptr) << "no bank, no sound";

  // Replies gathered while the engine held the block are gone after a scene start.
  synth.SetHeaderBank(bank.bytes);
  synth.SetSampleBank(std::vector<std::uint8_t>(4096, 0));
  // The play's reply has to be waiting when the scene starts. Holding the block keeps it in the
  // queue, and sending play and scene start as two batches with a tick each puts it there first.
  HoldReplyBlock();
  engine.Batch().Play(Play(4, pcm));
  engine.Send();
  synth.Tick();
  ASSERT_NE(synth.VoiceOf(4), nullptr);
  engine.Batch().Simple(SYNTHCMD_SCENESTART);
  engine.Send();
  synth.Tick();
  engine.channel.ReleaseReplyBlock();
  synth.Tick();
  r = engine.Replies();
  // A scene start drops the waiting replies but leaves the voice itself: VoiceOf(4) is used here
  // without a check because it is expected to be still found.
  EXPECT_FALSE(Has(r, {SYNTHREPLY_VOICEINDEX, 4, std::uint32_t(synth.VoiceOf(4)->GetVoiceIndex())}));
}

TEST_F(SynthTest, BanksAreLoadedFromTheirFilesOnlyWhenWhole) {
  test::TempDir dir;
  SoundBank b;
  const std::uint32_t h = b.Add(test::PcmHeader(100, 800));
  const std::string whd = dir.Write("level.whd", std::string(b.bytes.begin(), b.bytes.end()));
  const std::string wav = dir.Write("level.wav", std::string(2000, '\0'));
  // Start() of the fixture is not used, since it would put banks in memory and hide whether
  // loading from files works.
  synth.SetChannel(&engine.channel);
  synth.SetVoiceCount(4);
  ASSERT_TRUE(synth.Start());

  ZSynthRecordWriter& w = engine.Batch();
  // The temporary directory's path counts towards the name, and Load() refuses 128 characters or
  // more without writing a record.
  w.Load(SYNTHCMD_LOADHEADERS, std::int32_t(b.bytes.size()), whd.c_str());
  w.Load(SYNTHCMD_LOADSAMPLES, 1999, wav.c_str());  // announced size is not the file's
  w.Play(Play(1, h));
  Execute();
  EXPECT_EQ(synth.GetHeaderBankSize(), b.bytes.size());
  EXPECT_EQ(synth.GetSampleBankSize(), 0u);
  // The header was loaded, but its data at 100 to 900 has no sample bank to lie in, so the play is
  // refused.
  EXPECT_EQ(synth.VoiceOf(1), nullptr);

  ZSynthRecordWriter& w2 = engine.Batch();
  // The header bank of the previous batch is still in place, so only the samples are sent again,
  // this time with the file's real size of 2,000.
  w2.Load(SYNTHCMD_LOADSAMPLES, 2000, wav.c_str());
  w2.Play(Play(1, h));
  Execute();
  EXPECT_EQ(synth.GetSampleBankSize(), 2000u);
  EXPECT_NE(synth.VoiceOf(1), nullptr);

  // A missing file leaves no bank; an unterminated name is refused.
  ZSynthRecordWriter& w3 = engine.Batch();
  w3.Load(SYNTHCMD_LOADHEADERS, 52, dir.File("missing.whd").c_str());
  std::uint8_t* load = w3.Begin(SYNTHCMD_LOADSAMPLES, kLoadSize);
  StoreLE32(load + 8, 2000);
  std::memset(load + 12, 'x', kFileNameSize);
  Execute();
  // The two failures differ: a load that names a missing file has already given up the old bank,
  // while a record with an unterminated name is refused before it changes anything, so the 2,000
  // bytes stay.
  EXPECT_EQ(synth.GetHeaderBankSize(), 0u);
  EXPECT_EQ(synth.GetSampleBankSize(), 2000u);
}

TEST_F(SynthTest, StartFailsCleanlyWithoutADeviceOrAreas) {
  FakeSynth noDevice;
  noDevice.failInitialize = true;
  noDevice.SetChannel(&engine.channel);
  EXPECT_FALSE(noDevice.Start());
  // A failed start leaves no streamer and no voices behind, so a caller does not meet a half-built
  // synth.
  EXPECT_EQ(noDevice.GetStreamer(), nullptr);
  EXPECT_EQ(noDevice.GetVoiceCount(), 0);
  FakeSynth noAreas;
  EXPECT_FALSE(noAreas.Start());
  FakeSynth capped;
  // The device's buffer limit wins over the wish: 124 voices are asked for and 32 are made.
  capped.maxBuffers = 32;
  capped.SetVoiceCount(124);
  capped.SetChannel(&engine.channel);
  ASSERT_TRUE(capped.Start());
  EXPECT_EQ(capped.GetVoiceCount(), 32);
}

// The update thread and the engine's timed waits.
TEST_F(SynthTest, ThreadExecutesEachBatchOnceAndHandsRepliesOver) {
  Start(4);
  ASSERT_TRUE(synth.StartThread());
  // From here the thread does the ticking. The command area may be written only once the synth is
  // idle, so each batch waits for that first.
  ASSERT_TRUE(engine.channel.WaitSynthIdle(2000));
  engine.Batch().Play(Play(1, pcm));
  engine.Send();
  ASSERT_TRUE(engine.channel.WaitSynthIdle(2000));
  std::vector<Reply> replies;
  // The reply may arrive in any of the coming blocks, so they are gathered until it is seen. The
  // value 0 is the index of the first voice.
  for (int i = 0; i < 100 && !Has(replies, {SYNTHREPLY_VOICEINDEX, 1, 0}); ++i) {
    if (!engine.channel.TakeReplies(2000)) break;
    ZSynthRecordReader r(engine.channel.GetReplyArea(), kReplyBlockSize, ZSynthRecordReader::kReplies);
    ZSynthRecord rec;
    while (r.Next(rec) == ZSynthRecordReader::kRecord)
      replies.push_back({rec.opcode, RecordWord(rec, 8), rec.size >= 16 ? RecordWord(rec, 12) : 0});
    // The block must be released after reading, or the synth keeps its further replies back.
    engine.channel.ReleaseReplyBlock();
  }
  EXPECT_TRUE(Has(replies, {SYNTHREPLY_VOICEINDEX, 1, 0}));

  engine.Batch().Simple(SYNTHCMD_QUIT);
  engine.Send();
  // Voice 0 is looked at only after the thread has ended, so the counters are not read while it
  // might still change them.
  ASSERT_TRUE(synth.WaitThreadEnd(2000));
  EXPECT_FALSE(synth.IsThreadRunning());
  EXPECT_EQ(synth.Voice(0).prepares, 1) << "the batch ran once";
  EXPECT_EQ(synth.Voice(0).applies, 1);

  // Nobody executes commands any more: the engine's waits end at their limit.
  ASSERT_TRUE(engine.channel.WaitSynthIdle(0));
  engine.Batch().Play(Play(2, pcm));
  engine.Send();
  const auto t0 = std::chrono::steady_clock::now();
  // The batch stays unexecuted, so both waits must run out, 150 ms together. The limit of 2 s
  // leaves room for a busy machine and still catches a wait that does not end.
  EXPECT_FALSE(engine.channel.WaitSynthIdle(100));
  EXPECT_FALSE(engine.channel.TakeReplies(50));
  const auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_LT(waited, std::chrono::seconds(2));
  EXPECT_EQ(synth.VoiceOf(2), nullptr);
}

TEST_F(SynthTest, WaitingForAThreadThatDoesNotQuitTimesOut) {
  Start(4);
  ASSERT_TRUE(synth.StartThread());
  // A wait that times out must leave the thread running and usable, as the quit command sent
  // afterwards shows.
  EXPECT_FALSE(synth.WaitThreadEnd(60));
  EXPECT_TRUE(synth.IsThreadRunning());
  engine.Batch().Simple(SYNTHCMD_QUIT);
  engine.Send();
  // The thread has to end before the test returns, because the fixture then destroys the synth and
  // the channel it works on.
  EXPECT_TRUE(synth.WaitThreadEnd(2000));
}

}  // namespace
}  // namespace vq
