#include "engine/audio/soundengine/ZSoundGroup.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/audio/soundengine/ZSoundBlockView.h"
#include "engine/audio/soundengine/ZSoundDefinitions.h"
#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/audio/soundengine/ZSoundList.h"
#include "tests/engine/audio/soundengine/SoundInstanceRig.h"
namespace vq {
namespace {


constexpr const char* kAdmission = R"(
sample Long length 4
sound Hum sample Long
sound Loop sample Long loop
group Cut max 2 members 4 limit
group Styled max 1 members 4 limit fade style 1
group Plain max 1 members 4 limit fade
group Closed max 0 members 0 limit
group Free max 0 members 4
)";

class ZSoundGroupAdmissionTest : public soundtest::SoundRigTest {
 protected:
  ZSoundGroupAdmissionTest() : SoundRigTest(kAdmission) {}

  // Prepares an instance of `sound` in `group` with a priority and plays it.
  ZSoundInstance* Start(const char* group, float priority, bool& admitted, const char* sound = "Hum") {
    ZSoundInstance* s = rig.Prepare(sound, priority);
    EXPECT_NE(s, nullptr);
    s->m_uGroup = rig.Id(group);
    handles.push_back(s->GetHandle());
    admitted = s->Play();
    return s;
  }
  std::vector<std::uint32_t> Members(const char* group) {
    const ZSoundHandleArray members(view, rig.Record(group), snd::kGroupMembers);
    std::vector<std::uint32_t> out;
    for (int i = 0; i < members.GetCount(); ++i) out.push_back(members.Get(i));
    return out;
  }
  int Current(const char* group) { return std::int16_t(LoadLE16(rig.Record(group) + snd::kGroupCurrent)); }
  bool Lives(std::uint32_t handle) { return rig.engine.GetInstance(handle) != nullptr; }

  ZSoundBlockView view = rig.Block();
  std::vector<std::uint32_t> handles;
};

TEST_F(ZSoundGroupAdmissionTest, NewcomersFillTheLimitThenTakeTheLowestPrioritySlotOrGiveWay) {
  bool ok = false;
  ZSoundInstance* a = Start("Cut", 5, ok);
  EXPECT_TRUE(ok);
  ZSoundInstance* b = Start("Cut", 1, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(Members("Cut"), (std::vector<std::uint32_t>{handles[0], handles[1]}));
  EXPECT_EQ(Current("Cut"), 2);
  // Above the lowest member: b is cut (released and freed, it frees itself on stop).
  Start("Cut", 3, ok);
  EXPECT_TRUE(ok);
  EXPECT_FALSE(Lives(handles[1]));
  EXPECT_EQ(Members("Cut"), (std::vector<std::uint32_t>{handles[0], handles[2]}));
  EXPECT_EQ(Current("Cut"), 2);
  // At or below the lowest member the newcomer gives way: released when it frees itself on
  // stop and does not loop, only stopped when it loops.
  Start("Cut", 3, ok);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(Lives(handles[3]));
  ZSoundInstance* looping = Start("Cut", 0, ok, "Loop");
  EXPECT_FALSE(ok);
  ASSERT_TRUE(Lives(handles[4]));
  EXPECT_EQ(looping->m_uFlags & ZSoundInstance::kStarted, 0u);
  EXPECT_EQ(Members("Cut"), (std::vector<std::uint32_t>{handles[0], handles[2]}));
  EXPECT_TRUE(Lives(handles[0]) && (a->m_uFlags & ZSoundInstance::kStarted));
  (void)b;
}

TEST_F(ZSoundGroupAdmissionTest, AMemberNoLongerStartedOrNoLongerLivingGivesUpItsSlot) {
  bool ok = false;
  Start("Cut", 9, ok);
  Start("Cut", 8, ok);
  // Stopped behind the group's back: still a member, no longer started, so even a newcomer of
  // lower priority takes its slot.
  rig.engine.StopInstance(handles[1]);
  Start("Cut", 1, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(Members("Cut"), (std::vector<std::uint32_t>{handles[0], handles[2]}));
  // Freed behind the group's back: its slot is taken without a contest.
  rig.engine.FreeInstanceByHandle(handles[0]);
  Start("Cut", 0, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(Members("Cut"), (std::vector<std::uint32_t>{handles[3], handles[2]}));
  EXPECT_EQ(Current("Cut"), 2);
}

TEST_F(ZSoundGroupAdmissionTest, FadeOnStealFadesTheVictimOutOverTheStylesTime) {
  struct Case {
    const char* group;
    float victimOut;
  } cases[] = {{"Styled", 3.2f}, {"Plain", 1.2f}};
  for (const Case& c : cases) {
    bool ok = false;
    ZSoundInstance* victim = Start(c.group, 1, ok);
    ASSERT_TRUE(ok) << c.group;
    const std::uint32_t victimHandle = victim->GetHandle();
    ZSoundInstance* thief = Start(c.group, 2, ok);
    EXPECT_TRUE(ok) << c.group;
    ASSERT_TRUE(Lives(victimHandle)) << c.group;
    EXPECT_NE(victim->m_uFlags & ZSoundInstance::kFadingDown, 0u) << c.group;
    EXPECT_FLOAT_EQ(victim->m_fFadeRate, 1.0f / c.victimOut) << c.group;
    EXPECT_FLOAT_EQ(victim->m_fFadeTarget, 0.0f) << c.group;
    EXPECT_EQ(Members(c.group), (std::vector<std::uint32_t>{thief->GetHandle()})) << c.group;
  }
}

TEST_F(ZSoundGroupAdmissionTest, AVictimAlreadyFadingDownLetsALowerNewcomerInOnlyWithFadeOnSteal) {
  bool ok = false;
  ZSoundInstance* fading = Start("Styled", 5, ok);
  fading->FadeOut(2.0f, 0.0f, 0.0f);
  ZSoundInstance* follower = Start("Styled", 1, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(Members("Styled"), (std::vector<std::uint32_t>{follower->GetHandle()}));

  // Without fade on steal a fading member still holds its slot.
  ZSoundInstance* held = Start("Cut", 5, ok);
  Start("Cut", 5, ok);
  held->FadeOut(2.0f, 0.0f, 0.0f);
  Start("Cut", 1, ok);
  EXPECT_FALSE(ok);
}

TEST_F(ZSoundGroupAdmissionTest, AGroupWithoutRoomRefusesWithoutStoppingAndAnUnlimitedOneAdmitsAll) {
  bool ok = true;
  ZSoundInstance* s = Start("Closed", 9, ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(Lives(handles[0]));
  EXPECT_NE(s->m_uFlags & ZSoundInstance::kStarted, 0u);
  for (int i = 0; i < 3; ++i) {
    Start("Free", 0, ok);
    EXPECT_TRUE(ok);
  }
  EXPECT_TRUE(Members("Free").empty());
}

TEST_F(ZSoundGroupAdmissionTest, StoppingAMemberFreesItsSlot) {
  bool ok = false;
  ZSoundInstance* a = Start("Cut", 1, ok);
  Start("Cut", 1, ok);
  a->Stop();
  EXPECT_EQ(Current("Cut"), 1);
  EXPECT_EQ(Members("Cut"), (std::vector<std::uint32_t>{handles[1]}));
  EXPECT_EQ(a->m_uGroup, 0u);
  // A second leave counts nothing more.
  EXPECT_FALSE(ZSoundGroup::Remove(view, rig.Record("Cut"), handles[0]));
  Start("Cut", 0, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(Current("Cut"), 2);
}

}  // namespace
}  // namespace vq
