/*
 * Checks single sound instances in two stages: first their own arithmetic, with no engine behind
 * them, then their life inside a test engine that supplies the clock, the definitions and the
 * pools. The first part covers the starting values, distances, volume limits and cones. The second
 * follows an instance from Prepare or Play2D through fades, pauses and changes of sound to its
 * release. Time moves only when a test moves it, either by setting the engine's clock or through
 * Step, which runs the fades frame by frame. Stopping can free an instance, so handles are saved
 * beforehand wherever a test checks that.
 */
#include "engine/audio/soundengine/ZSoundInstance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/audio/soundengine/ZSoundObjectManager.h"
#include "engine/audio/soundengine/ZSoundTrigger.h"
#include "tests/engine/audio/soundengine/SoundInstanceRig.h"

namespace vq {
namespace {

TEST(ZSoundInstanceTest, PoolHandsOutRecordsResetToTheirStartingValues) {
  TSoundObjectManager<ZSoundInstance> pool;
  pool.Init();
  const std::uint32_t handle = pool.Alloc();
  ZSoundInstance* s = pool.Get(handle);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetHandle(), handle);
  // Dirty the record, give it back, take it again: it comes back as new.
  s->m_uFlags = ZSoundInstance::kTravelDelay | ZSoundInstance::kLooping | ZSoundInstance::kQueued |
               ZSoundInstance::kStarted;
  s->m_iState = ZSoundInstance::kStatePlaying;
  s->SetPitch(300);
  s->m_afVolume[1] = 0.25f;
  s->m_nBaseVolume = 7;
  s->m_uGroup = 99;
  s->m_fStartDelay = 4;
  // The starting direction is +z, so a unit vector along x shows whether both components are put
  // back.
  s->m_vWorldDirection = {1, 0, 0};
  pool.Free(handle);
  ZSoundInstance* again = pool.Get(pool.Alloc());
  // The checks below read through s, which is only right if the pool hands the freed record
  // straight out again.
  ASSERT_EQ(again, s);
  // Compared as a whole, so none of the four flags set above may survive beside the three starting
  // ones.
  EXPECT_EQ(s->m_uFlags, std::uint32_t(ZSoundInstance::kFreeOnStop | ZSoundInstance::kAutoCull |
                                       ZSoundInstance::kDirectWithoutRoom));
  EXPECT_EQ(s->m_iState, ZSoundInstance::kStateIdle);
  EXPECT_EQ(s->m_iPitch, 0);
  EXPECT_FLOAT_EQ(s->m_afVolume[1], 1.0f);
  EXPECT_FLOAT_EQ(s->m_fInnerCone, 360.0f);
  EXPECT_EQ(s->m_nBaseVolume, 100);
  EXPECT_EQ(s->m_uGroup, 0u);
  EXPECT_FLOAT_EQ(s->m_fStartDelay, 0.0f);
  EXPECT_FLOAT_EQ(s->m_vWorldDirection.z, 1.0f);
  EXPECT_FLOAT_EQ(s->m_vWorldDirection.x, 0.0f);
}

TEST(ZSoundInstanceTest, DistanceFollowsTheBaseVolume) {
  // Near is 100 × v while the base volume is not 0. Far is the same for 100 × 1 and 50 × 2, where
  // base volume times v is equal. A base volume of 0 gives 1 and 2 instead of a near distance of
  // 300.
  struct Case {
    std::uint8_t baseVolume;
    float v, nearDistance, farDistance;
  } cases[] = {{100, 1.0f, 100.0f, 51200.657f}, {50, 2.0f, 200.0f, 51200.657f}, {0, 3.0f, 1.0f, 2.0f}};
  for (const Case& c : cases) {
    ZSoundInstance s;
    s.m_nBaseVolume = c.baseVolume;
    s.SetDistance(c.v);
    EXPECT_FLOAT_EQ(s.m_fNear, c.nearDistance) << int(c.baseVolume);
    // Floats near 51200 are about 0.004 apart, so the tolerance allows only a couple of steps.
    EXPECT_NEAR(s.m_fFar, c.farDistance, 0.01f) << int(c.baseVolume);
  }
}

TEST(ZSoundInstanceTest, VolumeComponentsAreClampedAndOthersIgnored) {
  ZSoundInstance s;
  s.SetVolume(1.5f, 0);
  s.SetVolume(-1.0f, 1);
  EXPECT_FLOAT_EQ(s.m_afVolume[0], 1.0f);
  EXPECT_FLOAT_EQ(s.m_afVolume[1], 0.0f);
  // Only 0 and 1 name a component; 2 and -1 must neither change these two nor write beside them.
  s.SetVolume(0.5f, 2);
  s.SetVolume(0.5f, -1);
  EXPECT_FLOAT_EQ(s.m_afVolume[0], 1.0f);
  EXPECT_FLOAT_EQ(s.m_afVolume[1], 0.0f);
}

TEST(ZSoundInstanceTest, ConesQuietenTheSoundOutsideTheirInnerAngle) {
  // The source at the origin faces +z; the listener stands 10 units away at an angle.
  auto at = [](float degrees) {
    const float a = degrees * 3.14159265f / 180.0f;
    return ZVec3{10.0f * std::sin(a), 0.0f, 10.0f * std::cos(a)};
  };
  // The cone angles are full angles, so 90 reaches 45 degrees to each side and 180 reaches 90. At
  // 60 degrees the listener is (60 - 45) / (90 - 45) = 1/3 of the way out. An outer volume of -20
  // dB is a gain of 0.1, so the full loss is 0.9: 50 × (1 - 0.3) = 35 on the ramp and 50 × 0.1 = 5
  // beyond it.
  struct Case {
    float inner, outer;
    std::int8_t outerDb;
    ZVec3 listener;
    float volume;  // percent
  } cases[] = {
      {360, 360, -20, at(180), 50.0f},  // no cone
      {0, 0, -20, at(180), 50.0f},
      {90, 180, -20, at(30), 50.0f},     // inside the inner angle
      {90, 180, -20, at(60), 35.0f},     // a third of the way out: 1 - 0.9 / 3
      {90, 180, -20, at(120), 5.0f},     // beyond the outer angle: 1 - 0.9
      {90, 180, 0, at(120), 50.0f},      // no outer-cone attenuation
      {90, 90, -20, at(60), 5.0f},       // equal angles: no ramp
      {90, 180, -20, ZVec3{0, 0, 0}, 50.0f},  // a listener on the source hears it ahead
  };
  for (const Case& c : cases) {
    ZSoundInstance s;
    s.Reset();
    s.m_nBaseVolume = 100;
    // With a base volume of 100 this gives 50 percent, the value expected wherever the cone takes
    // nothing away.
    s.SetVolume(0.5f, 1);
    s.m_fInnerCone = c.inner;
    s.m_fOuterCone = c.outer;
    s.m_iOuterVolume = c.outerDb;
    EXPECT_NEAR(s.AudibleVolume(c.listener), c.volume, 0.01f) << c.inner << "/" << c.outer << " at " << c.listener.x;
  }
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {


// Pitch is in hundredths of a semitone, so 1200 is an octave: it doubles the speed and halves the
// playing time. Silent has no sample and so no length to wrap a position in.
constexpr const char* kInstanceSounds = R"(
sample Short length 0.1
sample Long length 4
sound Beep sample Short
sound Hum sample Long
sound Thrice sample Long repeat 3
sound High sample Long pitch 1200
sound Low sample Long pitch -1200
sound Loop sample Long loop
sound Silent
group Raised pitch 1200
group Half volume 0.5
list Pair sequential variations Hum Beep
)";

class ZSoundInstanceEngineTest : public soundtest::SoundRigTest {
 protected:
  ZSoundInstanceEngineTest() : SoundRigTest(kInstanceSounds) {}
  bool Lives(std::uint32_t handle) { return rig.engine.GetInstance(handle) != nullptr; }
  // Runs the frame's fade step `seconds` long.
  void Step(ZSoundInstance& s, float seconds) {
    // Rounded to the nearest whole frame, so a quotient just below a whole number does not lose
    // one. The loop also ends when the handle turns 0, because a fade to silence can free the
    // instance halfway.
    const int frames = int(seconds / rig.engine.frame + 0.5f);
    for (int i = 0; i < frames && s.GetHandle() != 0; ++i) {
      rig.engine.Advance(rig.engine.frame);
      s.FadeStep();
    }
  }
};

TEST_F(ZSoundInstanceEngineTest, PlayingTimeIsTheLengthTimesRepeatsAtThePitchButAtLeastAThirdOfASecond) {
  // Thrice lasts 3 × 4 = 12 s. Sound and group pitch add up before they change the time: Low in
  // Raised is -1200 + 1200 = 0, which leaves the plain 4 s.
  struct Case {
    const char* sound;
    const char* group;
    float remaining;
  } cases[] = {
      {"Beep", nullptr, 0.3f},     // 0.1 s is raised to the minimum
      {"Hum", nullptr, 4.0f},      {"Thrice", nullptr, 12.0f},
      {"High", nullptr, 2.0f},     // an octave up plays twice as fast
      {"Low", nullptr, 8.0f},      {"Hum", "Raised", 2.0f},  // the group's pitch counts too
      {"Low", "Raised", 4.0f},
  };
  for (const Case& c : cases) {
    ZSoundInstance* s = rig.Prepare(c.sound);
    ASSERT_NE(s, nullptr);
    // The group has to be set before the start, because its pitch goes into the remaining time
    // worked out there.
    if (c.group) s->m_uGroup = rig.Id(c.group);
    s->StartFromPlayable(rig.Record(c.sound));
    EXPECT_NEAR(s->m_fRemaining, c.remaining, 1e-4f) << c.sound << (c.group ? " in a group" : "");
    EXPECT_EQ(s->m_lStartTime, rig.engine.now);
    EXPECT_EQ(s->m_iPitchChange, 0);
  }
  // A started sound lasts at least the minimum as well.
  ZSoundInstance* beep = rig.Play2D("Beep");
  ASSERT_NE(beep, nullptr);
  EXPECT_GE(beep->m_fRemaining, 0.3f);
}

TEST_F(ZSoundInstanceEngineTest, CompositeVolumeTakesTheGroupsEffectiveVolume) {
  ZSoundInstance* s = rig.Prepare("Hum");
  s->m_nBaseVolume = 80;
  s->SetVolume(0.5f, 0);
  // 80 × 0.5 = 40, and joining Half brings it to 20. The group's volume is taken at the call, so
  // no restart is needed.
  EXPECT_FLOAT_EQ(s->CompositeVolume(), 40.0f);
  s->m_uGroup = rig.Id("Half");
  EXPECT_FLOAT_EQ(s->CompositeVolume(), 20.0f);
}

TEST_F(ZSoundInstanceEngineTest, PlayRefusesAStartedInstanceAndJoinsNoGroupWithoutADefault) {
  ZSoundInstance* s = rig.Prepare("Hum");
  EXPECT_TRUE(s->Play());
  EXPECT_NE(s->m_uFlags & ZSoundInstance::kStarted, 0u);
  EXPECT_EQ(s->m_uGroup, 0u);
  // The instance is already marked as started, which is what makes the second call fail.
  EXPECT_FALSE(s->Play());
  // The definition was applied when it started.
  EXPECT_FLOAT_EQ(s->m_fNear, 100.0f);
  EXPECT_EQ(s->m_nBaseVolume, 100);
}

TEST_F(ZSoundInstanceEngineTest, FadeOutWithoutTimeStopsAtOnceAndFreesWhatFreesItselfOnStop) {
  ZSoundInstance* freed = rig.Play2D("Hum");
  ASSERT_NE(freed, nullptr);
  const std::uint32_t freedHandle = freed->GetHandle();
  // The arguments are the length of the fade, the wait before it and the target volume; with no
  // length and no wait the stop happens inside the call.
  freed->FadeOut(0.0f, 0.0f, 0.0f);
  EXPECT_FALSE(Lives(freedHandle));

  ZSoundInstance* kept = rig.Play2D("Hum");
  const std::uint32_t keptHandle = kept->GetHandle();
  kept->m_uFlags &= ~std::uint32_t(ZSoundInstance::kFreeOnStop);
  kept->FadeOut(0.0f, 0.0f, 0.0f);
  ASSERT_TRUE(Lives(keptHandle));
  // Without kFreeOnStop the record stays, and its stop is left with the engine as a handle among
  // the pending stops.
  EXPECT_EQ(kept->m_iState, ZSoundInstance::kStateStopping);
  EXPECT_EQ(kept->m_uFlags & ZSoundInstance::kStarted, 0u);
  const auto& stops = rig.engine.GetPendingStops();
  EXPECT_NE(std::find(stops.begin(), stops.end(), keptHandle), stops.end());
}

TEST_F(ZSoundInstanceEngineTest, FadeToLeavesAVolumeWithinTheDeadBandAlone) {
  ZSoundInstance* s = rig.Play2D("Hum");
  s->SetVolume(0.5f, 0);
  // Both targets are 0.01 away from the volume of 0.5, one on each side, and neither may start a
  // fade.
  s->FadeTo(1.0f, 0.0f, 0.51f);
  s->FadeTo(1.0f, 0.0f, 0.49f);
  EXPECT_EQ(s->m_uFlags & ZSoundInstance::kFadeFlags, 0u);
  s->FadeTo(1.0f, 0.0f, 0.6f);
  EXPECT_NE(s->m_uFlags & ZSoundInstance::kFadingUp, 0u);
  // The volume has not moved from 0.5, so this target lies below it; the new direction must also
  // clear the old one, as both flags together would contradict each other.
  s->FadeTo(1.0f, 0.0f, 0.2f);
  EXPECT_NE(s->m_uFlags & ZSoundInstance::kFadingDown, 0u);
  EXPECT_EQ(s->m_uFlags & ZSoundInstance::kFadingUp, 0u);
}

TEST_F(ZSoundInstanceEngineTest, AFadeWaitsForItsStartMovesLinearlyAndStopsAtSilence) {
  ZSoundInstance* s = rig.Play2D("Loop");
  ASSERT_NE(s, nullptr);
  const std::uint32_t handle = s->GetHandle();
  s->m_uFlags &= ~std::uint32_t(ZSoundInstance::kLooping);  // frees itself when the fade ends
  s->AddStopNotify(77);
  // The fade waits until 0.5 s, is halfway at 1 s and reaches silence at 1.5 s.
  s->FadeOut(1.0f, 0.5f, 0.0f);
  Step(*s, 0.5f);
  EXPECT_FLOAT_EQ(s->m_afVolume[0], 1.0f);
  Step(*s, 0.5f);
  EXPECT_NEAR(s->m_afVolume[0], 0.5f, 0.04f);
  EXPECT_TRUE(Lives(handle));
  // A little more than the 0.5 s left, so the last frame falls past the end of the fade.
  Step(*s, 0.6f);
  EXPECT_FALSE(Lives(handle));
  ASSERT_EQ(rig.engine.stopNotices.size(), 1u);
  EXPECT_EQ(rig.engine.stopNotices[0].geoms, (std::vector<std::uint32_t>{77}));
  EXPECT_EQ(rig.engine.stopNotices[0].data, handle);

  // A fade to a quieter level just ends there.
  ZSoundInstance* q = rig.Play2D("Hum");
  q->FadeOut(0.5f, 0.0f, 0.25f);
  Step(*q, 1.0f);
  // The volume has to land on the target itself, although the steps ran on for another 0.5 s.
  EXPECT_FLOAT_EQ(q->m_afVolume[0], 0.25f);
  EXPECT_EQ(q->m_uFlags & ZSoundInstance::kFadeFlags, 0u);
  EXPECT_NE(q->m_uFlags & ZSoundInstance::kStarted, 0u);
}

TEST_F(ZSoundInstanceEngineTest, ARunningFadeIgnoresTheSameTargetAndAStartWithinAFrame) {
  ZSoundInstance* s = rig.Play2D("Hum");
  s->SetVolume(0.2f, 0);
  s->FadeIn(1.0f, 0.0f, 0.8f);
  // The rate is the way to go divided by the time: (0.8 - 0.2) / 1 = 0.6. The fade accepted
  // further down gives (1.0 - 0.2) / 2 = 0.4.
  EXPECT_FLOAT_EQ(s->m_fFadeRate, 0.6f);
  const float start = s->m_fFadeStart;
  s->FadeIn(2.0f, 0.5f, 0.8f);                         // the same target
  s->FadeIn(2.0f, rig.engine.frame * 0.5f, 0.9f);  // within a frame of the running start
  EXPECT_FLOAT_EQ(s->m_fFadeRate, 0.6f);
  EXPECT_FLOAT_EQ(s->m_fFadeTarget, 0.8f);
  // This call differs in its target and starts more than a frame later, so it replaces the running
  // fade.
  s->FadeIn(2.0f, 0.5f, 1.0f);
  EXPECT_FLOAT_EQ(s->m_fFadeRate, 0.4f);
  EXPECT_FLOAT_EQ(s->m_fFadeStart, start + 0.5f);
  // Not started: nothing.
  ZSoundInstance* idle = rig.Prepare("Hum");
  idle->SetVolume(0.0f, 0);
  idle->FadeIn(1.0f, 0.0f, 1.0f);
  EXPECT_EQ(idle->m_uFlags & ZSoundInstance::kFadeFlags, 0u);
}

TEST_F(ZSoundInstanceEngineTest, PausesMovePendingStartDelaysOfPausedInstancesOnly) {
  // A pending delay grows by the length of the pause, 1.5 + 2 = 3.5. A delay of 0 means nothing is
  // pending and must stay 0, or the pause would create a wait.
  struct Case {
    bool paused;
    float delay, after;
  } cases[] = {{true, 1.5f, 3.5f}, {true, 0.0f, 0.0f}, {false, 1.5f, 1.5f}};
  for (const Case& c : cases) {
    ZSoundInstance s;
    s.m_uFlags = c.paused ? std::uint32_t(ZSoundInstance::kPaused) : 0u;
    s.m_fStartDelay = c.delay;
    s.ShiftPausedDelay(2.0f);
    EXPECT_FLOAT_EQ(s.m_fStartDelay, c.after) << c.paused << " " << c.delay;
  }
}

TEST_F(ZSoundInstanceEngineTest, PlayPositionWrapsInTheSampleWithTheSignOfTheTime) {
  // The offset is the remainder within the 4 s sample and keeps the sign: 9 gives 1, -5 gives -1.
  // The remaining time uses the unwrapped value, so -5 lengthens it from 10 to 15.
  struct Case {
    const char* sound;
    float t, offset;
  } cases[] = {{"Hum", 9.0f, 1.0f}, {"Hum", -5.0f, -1.0f}, {"Hum", 2.5f, 2.5f}, {"Silent", 9.0f, 0.0f}};
  for (const Case& c : cases) {
    ZSoundInstance* s = rig.Prepare(c.sound);
    s->m_fRemaining = 10.0f;
    s->SetPlayPosition(c.t);
    EXPECT_FLOAT_EQ(s->m_fStartOffset, c.offset) << c.sound << " " << c.t;
    EXPECT_FLOAT_EQ(s->m_fRemaining, 10.0f - c.t) << c.sound << " " << c.t;
  }
  ZSoundInstance* s = rig.Play2D("Hum");
  s->m_fStartOffset = 1.0f;
  rig.engine.now += 1024 * 5;  // 5 s on: 6 s into a 4 s sample
  EXPECT_NEAR(s->GetPlayPosition(), 2.0f, 1e-3f);
}

TEST_F(ZSoundInstanceEngineTest, ReleaseTellsTheStopListOnlyWhenASoundWasSet) {
  ZSoundInstance* s = rig.Play2D("Hum");
  s->AddStopNotify(5);
  s->AddStopNotify(6);
  const std::uint32_t handle = s->GetHandle();
  s->Release();
  ASSERT_EQ(rig.engine.stopNotices.size(), 1u);
  std::vector<std::uint32_t> geoms = rig.engine.stopNotices[0].geoms;
  // Only the members matter here, not the order in which the list gives them.
  std::sort(geoms.begin(), geoms.end());
  EXPECT_EQ(geoms, (std::vector<std::uint32_t>{5, 6}));
  EXPECT_EQ(rig.engine.stopNotices[0].data, handle);
  EXPECT_EQ(s->m_uStopNotify, 0u);
  // Release empties the instance but leaves its record readable, as the check above relies on;
  // handing it back to the pool is a separate step.
  rig.engine.FreeInstance(s);

  ZSoundInstance* none = rig.engine.AllocInstance();
  none->AddStopNotify(5);
  none->Release();
  EXPECT_EQ(rig.engine.stopNotices.size(), 1u);
  // No notice was sent for the instance without a sound, yet its list node must go back to the
  // pool all the same.
  EXPECT_EQ(rig.engine.NodePool().GetUsed(), 0);
}

TEST_F(ZSoundInstanceEngineTest, ReleasingOneOfALinkedSetLeavesTheOthersOneSharedList) {
  std::vector<std::uint32_t> handles;
  for (int i = 0; i < 3; ++i) handles.push_back(rig.engine.Create2DInstance(rig.Id("Hum")));
  rig.engine.LinkSoundInstances(handles);
  ZSoundInstance* middle = rig.engine.GetInstance(handles[1]);
  middle->Release();
  rig.engine.FreeInstance(middle);
  ZSoundInstance* first = rig.engine.GetInstance(handles[0]);
  ZSoundInstance* last = rig.engine.GetInstance(handles[2]);
  // The same list number, not just equal contents: the two remaining instances still share one
  // list.
  EXPECT_EQ(first->m_uGroupList, last->m_uGroupList);
  std::vector<std::uint32_t> members = rig.engine.NodePool().Values(first->m_uGroupList);
  std::sort(members.begin(), members.end());
  EXPECT_EQ(members, (std::vector<std::uint32_t>{handles[0], handles[2]}));
}

TEST_F(ZSoundInstanceEngineTest, ReleasingAParentReleasesItsChildrenAndAChildCountsItsParentDown) {
  ZSoundInstance* parent = rig.Play2D("Hum");
  ZSoundInstance* child = rig.Play2D("Beep");
  ZSoundInstance* other = rig.Play2D("Beep");
  const std::uint32_t childHandle = child->GetHandle();
  parent->AddChild(childHandle);
  // Set by hand, as AddChild is used here only to fill the list. The other instance is not in that
  // list and knows its parent just through m_uParent, so its release tests the countdown alone.
  parent->m_nLiveChildren = 2;
  other->m_uParent = parent->GetHandle();
  other->Release();
  EXPECT_EQ(parent->m_nLiveChildren, 1);
  parent->Release();
  EXPECT_FALSE(Lives(childHandle));
}

TEST_F(ZSoundInstanceEngineTest, ChangingTheSoundRestartsTheClockAndZeroStops) {
  ZSoundInstance* s = rig.Play2D("Hum");
  rig.engine.now += 1024;
  s->ChangePlaying(rig.Id("Beep"));
  EXPECT_EQ(s->m_uCurrentSound, rig.Id("Beep"));
  // The requested sound is kept through a change, and stopping with 0 puts it back as the current
  // one.
  EXPECT_EQ(s->m_uRequestedSound, rig.Id("Hum"));
  EXPECT_EQ(s->m_lStartTime, rig.engine.now);
  EXPECT_FLOAT_EQ(s->m_fRemaining, 0.3f);
  s->ChangePlaying(0);
  EXPECT_EQ(s->m_uFlags & ZSoundInstance::kStarted, 0u);
  EXPECT_EQ(s->m_uCurrentSound, rig.Id("Hum"));
}

}  // namespace
}  // namespace vq
