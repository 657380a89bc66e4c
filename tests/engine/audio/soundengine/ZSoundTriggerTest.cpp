/*
 * Plays variations of a sound list through a trigger whose optional guard refuses a new start
 * until the last sound has had its time. The rig's clock moves only when a test calls Wait, so the
 * guard's limits can be approached from both sides. Play remembers the handle of the sound it
 * started, and Reset acts on that; PlayAt works on an instance supplied by the caller. The last
 * test covers the helpers that stop or release a sound through a handle variable.
 */
#include "engine/audio/soundengine/ZSoundTrigger.h"

#include <gtest/gtest.h>

#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "tests/engine/audio/soundengine/SoundInstanceRig.h"

namespace vq {
namespace {


// In Clicks, variation 0 is the 0.1 s Beep and variation 1 the 4 s Hum. Empty has room for two
// variations but only one filled in.
constexpr const char* kTriggerSounds = R"(
sample Short length 0.1
sample Long length 4
sound Beep sample Short
sound Hum sample Long
list Clicks sequential variations Beep Hum
list Empty sequential capacity 2 variations Beep
)";

class ZSoundTriggerTest : public soundtest::SoundRigTest {
 protected:
  ZSoundTriggerTest() : SoundRigTest(kTriggerSounds) {}
  bool Lives(std::uint32_t handle) { return rig.engine.GetInstance(handle) != nullptr; }
  // Clock units are 1/1024 s, so Wait(0.5f) advances the clock by 512.
  void Wait(float seconds) { rig.engine.now += EngineTicks(seconds * 1024.0f); }
};

// Beep lasts 0.1 s but is held for 0.3 s: a start is refused at 0.25 s and accepted at 0.35 s. For
// Hum the same steps fall at 3.95 s and 4.05 s.
TEST_F(ZSoundTriggerTest, TheGuardHoldsBackANewStartUntilTheLastSoundHadItsTime) {
  struct Case {
    int variation;
    float time;  // the sound's length, at least 0.3 s
  } cases[] = {{0, 0.3f}, {1, 4.0f}};
  for (const Case& c : cases) {
    ZSoundTrigger trigger(rig.Id("Clicks"));
    trigger.SetGuard(true);
    ASSERT_NE(trigger.Play(c.variation), nullptr) << c.variation;
    Wait(c.time - 0.05f);
    EXPECT_EQ(trigger.Play(c.variation), nullptr) << c.variation;
    Wait(0.1f);
    EXPECT_NE(trigger.Play(c.variation), nullptr) << c.variation;
  }
  ZSoundTrigger open(rig.Id("Clicks"));
  EXPECT_NE(open.Play(0), nullptr);
  EXPECT_NE(open.Play(0), nullptr);
}

// Only the latest handle is remembered, so Reset ends the second Hum after 1 of its 4 s while the
// first plays on. For the Beep at the end, 0.5 s is past the 0.3 s minimum, and Reset keeps it
// alive.
TEST_F(ZSoundTriggerTest, ResetBeforeTheTimeEndsTheLastSoundAndResetTimeOnlyOpensTheGuard) {
  ZSoundTrigger trigger(rig.Id("Clicks"));
  trigger.SetGuard(true);
  ZSoundInstance* first = trigger.Play(1);
  ASSERT_NE(first, nullptr);
  const std::uint32_t firstHandle = first->GetHandle();
  EXPECT_EQ(trigger.GetLastHandle(), firstHandle);
  Wait(1.0f);
  trigger.ResetTime();
  EXPECT_TRUE(Lives(firstHandle));
  ZSoundInstance* second = trigger.Play(1);
  ASSERT_NE(second, nullptr);
  const std::uint32_t secondHandle = second->GetHandle();
  Wait(1.0f);
  trigger.Reset();
  EXPECT_FALSE(Lives(secondHandle));
  EXPECT_TRUE(Lives(firstHandle));
  EXPECT_EQ(trigger.GetLastHandle(), 0u);
  EXPECT_NE(trigger.Play(0), nullptr);
  // Once the time has passed, Reset leaves the sound alone.
  const std::uint32_t third = trigger.GetLastHandle();
  Wait(0.5f);
  trigger.Reset();
  EXPECT_TRUE(Lives(third));
}

TEST_F(ZSoundTriggerTest, VariationsOutOfRangeOrWithoutAListPlayNothing) {
  ZSoundTrigger trigger(rig.Id("Clicks"));
  EXPECT_EQ(trigger.GetCount(), 2);
  EXPECT_EQ(trigger.GetSound(1), rig.Id("Hum"));
  // 257 is 0x101, whose low byte is 1.
  EXPECT_EQ(trigger.GetSound(257), rig.Id("Hum"));  // the low byte names the variation
  EXPECT_EQ(trigger.GetSound(2), 0u);
  EXPECT_EQ(trigger.Play(2), nullptr);
  ZSoundTrigger noList(0);
  EXPECT_EQ(noList.GetCount(), 0);
  EXPECT_EQ(noList.Play(0), nullptr);
  ZSoundTrigger notAList(rig.Id("Beep"));
  EXPECT_EQ(notAList.Play(0), nullptr);
  ZSoundTrigger spare(rig.Id("Empty"));
  // Index 1 is within the capacity of the list but beyond its filled variations.
  EXPECT_EQ(spare.Play(1), nullptr);
}

TEST_F(ZSoundTriggerTest, PlayAtReusesTheGivenInstanceAndWaitsOnlyTheSamplesLength) {
  ZSoundTrigger trigger(rig.Id("Clicks"));
  trigger.SetGuard(true);
  ZSoundInstance* reusable = rig.engine.AllocInstance();
  ASSERT_NE(reusable, nullptr);
  // The caller gets its instance back even when nothing was started, so the returned pointer alone
  // does not tell whether a sound plays.
  EXPECT_EQ(trigger.PlayAt(5, nullptr, reusable), reusable);  // no such variation
  EXPECT_EQ(reusable->m_uRequestedSound, 0u);
  EXPECT_EQ(trigger.PlayAt(0, nullptr, reusable), reusable);
  EXPECT_EQ(reusable->m_uRequestedSound, rig.Id("Beep"));
  EXPECT_NE(reusable->m_uFlags & ZSoundInstance::kStarted, 0u);
  // PlayAt does not record the handle, so a later Reset has no sound of this trigger to end.
  EXPECT_EQ(trigger.GetLastHandle(), 0u);
  // At a geom: the instance follows it from there.
  ZGEOM* geom = MakeGeom("speaker");
  geom->SetPosition({100.0f, 20.0f, -5.0f});
  Wait(0.11f);
  EXPECT_EQ(trigger.PlayAt(1, geom, reusable), reusable);
  EXPECT_EQ(reusable->m_Target, GetRefFromGeom(geom));
  EXPECT_FLOAT_EQ(reusable->m_vWorldPosition.x, 100.0f);
  EXPECT_FLOAT_EQ(reusable->m_vWorldPosition.z, -5.0f);
  Wait(4.01f);
  // No minimum: 0.1 s after a 0.1 s sound the guard is open again.
  EXPECT_NE(trigger.PlayAt(0, nullptr, nullptr), nullptr);
  EXPECT_EQ(trigger.PlayAt(0, nullptr, nullptr), nullptr);
  Wait(0.11f);
  EXPECT_NE(trigger.PlayAt(0, nullptr, nullptr), nullptr);
}

TEST_F(ZSoundTriggerTest, HandleHelpersClearTheVariableWhetherOrNotTheSoundLived) {
  std::uint32_t stopped = rig.engine.Create2DInstance(rig.Id("Hum"));
  // The helper zeroes the variable it is given, so a copy is needed to look the instance up
  // afterwards. Stopping only clears the started flag and leaves the instance alive, whereas
  // releasing makes its handle stale.
  const std::uint32_t stoppedCopy = stopped;
  StopSoundHandle(stopped);
  EXPECT_EQ(stopped, 0u);
  ASSERT_TRUE(Lives(stoppedCopy));
  EXPECT_EQ(rig.engine.GetInstance(stoppedCopy)->m_uFlags & ZSoundInstance::kStarted, 0u);

  std::uint32_t released = rig.engine.Create2DInstance(rig.Id("Hum"));
  const std::uint32_t releasedCopy = released;
  ReleaseSoundHandle(released);
  EXPECT_EQ(released, 0u);
  EXPECT_FALSE(Lives(releasedCopy));

  std::uint32_t stale = releasedCopy;
  ReleaseSoundHandle(stale);
  EXPECT_EQ(stale, 0u);
  stale = releasedCopy;
  StopSoundHandle(stale);
  EXPECT_EQ(stale, 0u);
}

}  // namespace
}  // namespace vq
