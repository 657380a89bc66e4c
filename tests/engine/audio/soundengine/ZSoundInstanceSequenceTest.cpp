/*
 * Steps sound sequences through time and checks which segments have started a child instance, when
 * a sequence ends or repeats, and what survives a save and load. Start makes a playing sequence,
 * StepAt moves the engine clock to a time after its start and steps it once, and the tests then
 * count the children. A sequence ends only in EndSequence, once the children it waits for have
 * been released. An ended instance is freed, so the tests keep its handle and ask the engine
 * whether it still lives.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/audio/soundengine/ZSoundDefinitions.h"
#include "engine/audio/soundengine/ZSoundInstance.h"
#include "tests/engine/audio/soundengine/SoundInstanceRig.h"
#include "tests/engine/audio/soundengine/SoundSaveStreams.h"

namespace vq {
namespace {

// The second number of a timed segment is its start in milliseconds, so Walk's segments lie at 0,
// 0.5 and 1 s.
constexpr const char* kSequenceSounds = R"(
sample Short length 0.1
sample Long length 4
sound Beep sample Short
sound Hum sample Long
sequence Walk volume 50
segment 2 0 Beep
segment 2 500 Hum
segment 2 1000 Beep
sequence Talk
segment 3 0 2
segment 2 200 Beep
sequence Again repeat 2
segment 2 0 Beep
group Mix volume 0.5
)";

class ZSoundInstanceSequenceTest : public soundtest::SoundRigTest {
 protected:
  ZSoundInstanceSequenceTest() : SoundRigTest(kSequenceSounds) {}

  // The flags go in before Play and the offset after it; nothing is stepped until StepAt, so both
  // are in place for the first step.
  ZSoundInstance* Start(const char* sequence, std::uint32_t flags = 0, float offset = 0.0f) {
    ZSoundInstance* s = rig.engine.AllocInstance();
    s->SetSound(rig.Id(sequence));
    s->m_uFlags |= flags;
    EXPECT_TRUE(s->Play());
    s->m_fStartOffset = offset;
    return s;
  }
  std::vector<std::uint32_t> Children(const ZSoundInstance& s) { return rig.engine.NodePool().Values(s.m_uChildren); }
  // Steps the sequence at `seconds` after its start; the number of children made so far.
  std::size_t StepAt(ZSoundInstance& s, float seconds) {
    // The clock is set from the sequence's own start, not advanced, so each call names an absolute
    // time. At 1024 ticks a second, 0.5 s is 512 ticks.
    rig.engine.now = s.m_lStartTime + EngineTicks(seconds * 1024.0f);
    std::vector<std::uint32_t> collected;
    s.StepSequence(collected);
    return Children(s).size();
  }
  bool Lives(std::uint32_t handle) { return rig.engine.GetInstance(handle) != nullptr; }
};

TEST_F(ZSoundInstanceSequenceTest, TimedSegmentsComeDueForwardsBackwardsAndFromAnOffset) {
  // Backwards, a segment is due at the offset minus its own time: from 1.0 s the segments at 1000,
  // 500 and 0 ms come at 0, 0.5 and 1 s. Forwards from 0.6 s only the one at 1000 ms is left, due
  // after 0.4 s. The times checked lie just to either side of these moments.
  struct Case {
    const char* what;
    std::uint32_t flags;
    float offset;
    std::vector<std::pair<float, std::size_t>> steps;  // time, children made by then
  } cases[] = {
      {"forwards", 0, 0.0f, {{0.0f, 1}, {0.4f, 1}, {0.55f, 2}, {0.9f, 2}, {1.1f, 3}}},
      // Mirrored about the offset: the last segment first, with the same spacing.
      {"backwards", ZSoundInstance::kBackwards, 1.0f, {{0.0f, 1}, {0.45f, 1}, {0.55f, 2}, {1.05f, 3}}},
      // Segments before the offset are skipped for good.
      {"from 0.6 s", 0, 0.6f, {{0.0f, 0}, {0.35f, 0}, {0.45f, 1}, {2.0f, 1}}},
  };
  for (const Case& c : cases) {
    ZSoundInstance* s = Start("Walk", c.flags, c.offset);
    for (auto [time, made] : c.steps) EXPECT_EQ(StepAt(*s, time), made) << c.what << " at " << time;
    // Stepping past the last segment does not end a sequence; it still counts as running.
    EXPECT_NE(s->m_uFlags & ZSoundInstance::kSequenceRunning, 0u) << c.what;
  }
  // A child plays its segment's sound at the sequence's volume, as a segment of it.
  ZSoundInstance* s = Start("Walk");
  StepAt(*s, 0.0f);
  ZSoundInstance* child = rig.engine.GetInstance(Children(*s).at(0));
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->m_uRequestedSound, rig.Id("Beep"));
  // The definition's volume 50 is a percentage and arrives as the fraction 0.5.
  EXPECT_FLOAT_EQ(child->m_afVolume[0], 0.5f);
  EXPECT_EQ(child->m_uParent, s->GetHandle());
  EXPECT_NE(child->m_uFlags & ZSoundInstance::kSegment, 0u);
}

TEST_F(ZSoundInstanceSequenceTest, ASpeechSegmentIsSpentTheFirstTimeItIsReached) {
  const std::uint8_t* talk = rig.Record("Talk");
  const std::uint8_t* segments = rig.Block().At(LoadLE32(talk + snd::kSequenceSegments), 24);
  ASSERT_NE(segments, nullptr);
  // This is the 2 written in Talk's first segment. Stepping clears it in the definition block
  // itself, not in the instance, which is why the segment is spent for later plays too.
  EXPECT_EQ(LoadLE32(segments + 8), 2u);
  ZSoundInstance* first = Start("Talk");
  EXPECT_EQ(StepAt(*first, 0.3f), 1u);  // only the timed segment makes an instance
  EXPECT_EQ(LoadLE32(segments + 8), 0u);
  // Both segments, at 0 and 200 ms, have been passed by 0.3 s, including the one that made no
  // child.
  EXPECT_EQ(first->m_nSegment, 2);
}

TEST_F(ZSoundInstanceSequenceTest, ASequenceEndsWhenItsChildrenHaveAndRepeatsItsCount) {
  ZSoundInstance* once = Start("Walk");
  const std::uint32_t onceHandle = once->GetHandle();
  StepAt(*once, 2.0f);
  ASSERT_EQ(Children(*once).size(), 3u);
  once->EndSequence();
  EXPECT_TRUE(Lives(onceHandle));  // its children still play
  // Children returns a copy of the list, so releasing a child cannot disturb the loop.
  for (std::uint32_t child : Children(*once)) rig.engine.GetInstance(child)->Release();
  EXPECT_EQ(once->m_nLiveChildren, 0);
  once->EndSequence();
  EXPECT_FALSE(Lives(onceHandle));

  ZSoundInstance* again = Start("Again");
  const std::uint32_t againHandle = again->GetHandle();
  StepAt(*again, 0.0f);
  EXPECT_NE(again->m_uFlags & ZSoundInstance::kLooping, 0u);
  // Repeat 2 means two rounds in total: the first EndSequence takes the count to 1 and starts
  // over, the second one frees the sequence.
  EXPECT_EQ(again->m_nRepeat, 2);
  rig.engine.GetInstance(Children(*again).at(0))->Release();
  again->EndSequence();
  ASSERT_TRUE(Lives(againHandle));
  EXPECT_EQ(again->m_nRepeat, 1);
  EXPECT_EQ(again->m_nSegment, 0);
  // The count is back at 1 before the second round has made its child, so it stands for a segment
  // still to come.
  EXPECT_EQ(again->m_nLiveChildren, 1);
  EXPECT_EQ(StepAt(*again, 0.0f), 1u);
  rig.engine.GetInstance(Children(*again).at(0))->Release();
  again->EndSequence();
  EXPECT_FALSE(Lives(againHandle));
}

// Segments that make no instance of their own (a spoken line, segments before the start
// offset) are not waited for: the sequence ends with its last child.
TEST_F(ZSoundInstanceSequenceTest, SegmentsWithoutAnInstanceDoNotHoldTheSequence) {
  // Talk's spoken line makes no child, and from 0.6 s Walk skips its segments at 0 and 500 ms.
  // Each case is left with one child by 2 s, and releasing it must be enough to let the sequence
  // end.
  struct Case {
    const char* sequence;
    float offset;
  } cases[] = {{"Talk", 0.0f}, {"Walk", 0.6f}};
  for (const Case& c : cases) {
    ZSoundInstance* s = Start(c.sequence, 0, c.offset);
    const std::uint32_t handle = s->GetHandle();
    ASSERT_EQ(StepAt(*s, 2.0f), 1u) << c.sequence;
    rig.engine.GetInstance(Children(*s).at(0))->Release();
    s->EndSequence();
    EXPECT_FALSE(Lives(handle)) << c.sequence;
  }
}

TEST_F(ZSoundInstanceSequenceTest, AnInstanceSavesAndLoadsItsFieldsListsAndGroup) {
  ZSoundInstance* s = rig.Play2D("Hum");
  ASSERT_NE(s, nullptr);
  s->m_uGroup = rig.Id("Mix");
  s->SetPitch(-250);
  s->SetVolume(0.75f, 1);
  s->m_vLocalPosition = {1, 2, 3};
  s->m_iOuterVolume = -7;
  s->AddStopNotify(41);
  s->AddStopNotify(42);
  s->AddRoomExclude(43);
  s->m_uFlags |= ZSoundInstance::kLooping | ZSoundInstance::kPaused;
  const auto bytes = soundtest::Write([&](ISerializerStream& out) { EXPECT_TRUE(s->Save(out)); });

  ZSoundInstance* t = rig.engine.AllocInstance();
  ASSERT_TRUE(soundtest::Read(bytes, [&](ISerializerStream& in) { return t->Load(in); }));
  // Load takes over the saved handle in place of the one the pool gave this instance, so other
  // saved references to it still match.
  EXPECT_EQ(t->GetHandle(), s->GetHandle());
  EXPECT_EQ(t->m_uRequestedSound, rig.Id("Hum"));
  EXPECT_EQ(t->m_uGroup, rig.Id("Mix"));
  EXPECT_EQ(t->m_iPitch, -250);
  EXPECT_FLOAT_EQ(t->m_afVolume[1], 0.75f);
  EXPECT_FLOAT_EQ(t->m_vLocalPosition.z, 3.0f);
  EXPECT_EQ(t->m_iOuterVolume, -7);
  EXPECT_EQ(t->m_uFlags & ZSoundInstance::kPaused, 0u);  // a load never starts paused
  EXPECT_NE(t->m_uFlags & ZSoundInstance::kRoomBound, 0u);
  EXPECT_EQ(t->m_iState, ZSoundInstance::kStateQueued);  // it loops, so it plays on
  EXPECT_EQ(t->m_iVoice, -1);
  // The lists are compared by their values in order, since the list numbers of two instances may
  // differ.
  EXPECT_EQ(rig.engine.NodePool().Values(t->m_uStopNotify), rig.engine.NodePool().Values(s->m_uStopNotify));
  EXPECT_EQ(rig.engine.NodePool().Values(t->m_uRoomExclude), (std::vector<std::uint32_t>{43}));

  // Ids that do not name what they should are refused.
  struct Case {
    // Each case damages one id and keeps the other valid: 5 names no sound, and Hum is a sound
    // where a group is expected. Both fields are written every round, so the first damage does not
    // reach the second case.
    const char* what;
    std::uint32_t sound, group;
  } damaged[] = {{"sound", 5, rig.Id("Mix")}, {"group", rig.Id("Hum"), rig.Id("Hum")}};
  for (const Case& c : damaged) {
    s->m_uCurrentSound = c.sound;
    s->m_uGroup = c.group;
    const auto broken = soundtest::Write([&](ISerializerStream& out) { s->Save(out); });
    ZSoundInstance* u = rig.engine.AllocInstance();
    EXPECT_FALSE(soundtest::Read(broken, [&](ISerializerStream& in) { return u->Load(in); })) << c.what;
  }
}

}  // namespace
}  // namespace vq
