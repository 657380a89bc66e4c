// The shared animation players of a crowd: variants out of phase, clip choice by weight, palettes
// baked into the program's cache, cross-fades, the full cache and the held death pose.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "tests/support/VqScopedRandom.h"
#include "tests/velmor3/background/crowds/CrowdTestClips.h"
#include "velmor3/background/crowds/animation/ZAnimBufferControler.h"

namespace vq::test {
namespace {

struct Person {
  std::int32_t blendTick = 0;
  std::uint8_t group = 0, variant = 0, mode = 0;
  ZHFlowAnimRef Ref() { return ZHFlowAnimRef{blendTick, group, variant, mode}; }
};

class AnimSetTest : public ::testing::Test {
 protected:
  void Load(const std::vector<ZHFlowClipDesc>& clips) {
    bytes = WriteHFlowClipBlock(clips);
    ASSERT_TRUE(block.Open(bytes.data(), std::uint32_t(bytes.size()), "test"));
    set = std::make_unique<ZAnimBufferControler>(block, cache);
  }
  // One instance fill at `tick`: the cache's new generation, GetPalette for each person, bake.
  void BeginFill(std::uint32_t frame, std::int32_t tick) {
    cache.Reset(frame);
    set->ResetCache();
    set->SetTick(tick);
    set->SetFrozen(false);
  }
  void EndFill() {
    set->SetFrozen(true);
    set->Bake();
  }

  ScopedFixedRandom random;
  std::vector<std::uint8_t> bytes;
  ZHFlowClipBlock block;
  ZHFlowAnimCache cache;
  std::unique_ptr<ZAnimBufferControler> set;
};

TEST_F(AnimSetTest, VariantsRunTheClipOutOfPhaseAndMissingClipsLeaveNoMode) {
  Load({MakeTestClip("Walk", 16, 2), MakeTestClip("Stand_Relaxed", 8, 2)});
  for (int v = 0; v < 8; ++v) {
    ASSERT_NE(set->GetMode(2, v, 0), nullptr);
    EXPECT_FLOAT_EQ(set->GetMode(2, v, 0)->GetFramesLeft(), 16.0f * float(v) / 8.0f);
  }
  EXPECT_EQ(set->GetMode(2, 0, 1), nullptr);  // no "Dance_Walk01"
  EXPECT_EQ(set->GetMode(4, 0, 0), nullptr);  // no panic clips at all
  EXPECT_FALSE(set->HasGroup(4));
  // "Stand_Relaxed" also serves the drinking group's mode 0.
  ASSERT_NE(set->GetMode(7, 3, 0), nullptr);
  EXPECT_EQ(set->GetMode(7, 3, 0)->GetEntryCount(), 1);
}

TEST_F(AnimSetTest, NextClipsFollowTheirWeights) {
  // Walk 128, Walk02 128, the two waves 8 each: the waves are picked about 1 time in 17.
  Load({MakeTestClip("Walk", 2, 1), MakeTestClip("Walk02", 2, 1), MakeTestClip("Walk_Wave_Left", 2, 1),
        MakeTestClip("Walk_Wave_Right", 2, 1)});
  ZAnimBufferControler::ZAnimMode* mode = set->GetMode(2, 0, 0);
  ASSERT_EQ(mode->GetEntryCount(), 4);
  EXPECT_NEAR(mode->GetEntry(0).weight, 128.0f / 272.0f, 1e-6f);
  int counts[4] = {};
  const std::int32_t before = mode->GetPlayCount();
  for (int i = 0; i < 4000; ++i) {
    mode->Advance(0.2f);  // one play of a two-frame clip at 0.1 s a frame
    ++counts[mode->GetCurrent()];
  }
  EXPECT_EQ(mode->GetPlayCount() - before, 4000);
  EXPECT_NEAR(counts[0] / 4000.0, 128.0 / 272.0, 0.05);
  EXPECT_NEAR(counts[1] / 4000.0, 128.0 / 272.0, 0.05);
  EXPECT_NEAR((counts[2] + counts[3]) / 4000.0, 16.0 / 272.0, 0.03);
}

TEST_F(AnimSetTest, PeopleOfOneAnimationShareOneBakedPalette) {
  Load({MakeTestClip("Walk", 8, 2)});
  Person a, b, c;
  EXPECT_EQ(set->GetPalette(2, 1, 0, a.Ref()), nullptr);  // frozen: nothing baked yet
  BeginFill(1, 100);
  const ZHFlowPalette* pa = set->GetPalette(2, 1, 0, a.Ref());
  const ZHFlowPalette* pb = set->GetPalette(2, 1, 0, b.Ref());
  const ZHFlowPalette* pc = set->GetPalette(2, 2, 0, c.Ref());
  EXPECT_EQ(pa, pb);
  EXPECT_NE(pa, pc);
  EXPECT_NE(pa, cache.GetDefault());
  EXPECT_EQ(cache.GetUsed(), 3);
  EndFill();
  // Variant 1 starts 1 frame in (frame count 8 x 1/8): frames left 1, sampled at t = 7.
  ZMatPos expected[2];
  block.GetClip(0).Sample(7.0f, expected);
  for (int bone = 0; bone < 2; ++bone) {
    EXPECT_NEAR(pa->bones[bone + 1].pos.x, expected[bone].pos.x, 1e-4f);
    EXPECT_NEAR(pa->bones[bone + 1].rot.row2.z, expected[bone].rot.row2.z, 1e-4f);
  }
  EXPECT_FLOAT_EQ(pa->bones[0].rot.row0.z, 1.0f);  // matrix 0 stays the identity
  // Frozen again: the baked palette is answered as it is.
  EXPECT_EQ(set->GetPalette(2, 1, 0, a.Ref()), pa);
  EXPECT_EQ(a.group, 2);
  EXPECT_EQ(a.variant, 1);
}

TEST_F(AnimSetTest, FullCacheDrawsTheDefaultPoseWithoutCrossFade) {
  Load({MakeTestClip("Walk", 8, 1), MakeTestClip("Stand_Relaxed", 8, 1)});
  BeginFill(1, 100);
  for (int i = 0; i < ZHFlowAnimCache::kEntries - 1; ++i) ASSERT_NE(cache.Take(), nullptr);
  Person walker;
  walker.group = 1;  // was standing: a cross-fade would be wanted
  EXPECT_EQ(set->GetPalette(2, 3, 0, walker.Ref()), cache.GetDefault());
  EXPECT_EQ(set->GetCrossFadeCount(), 0);
  EXPECT_EQ(walker.group, 2);
  EXPECT_EQ(walker.variant, 3);
  EXPECT_EQ(walker.blendTick, 0);
}

TEST_F(AnimSetTest, ChangingAnimationCrossFadesOverTheBlendTime) {
  Load({MakeTestClip("Walk", 8, 1, 0.0f), MakeTestClip("Stand_Relaxed", 8, 1, 100.0f, 0.0f)});
  Person p;
  BeginFill(1, 1000);
  const ZHFlowPalette* standing = set->GetPalette(1, 0, 0, p.Ref());
  EndFill();
  ASSERT_EQ(p.group, 1);
  // Frame 2: the person starts walking; the first fade frame shows the old pose (weight 1).
  BeginFill(2, 1000);
  const ZHFlowPalette* fade = set->GetPalette(2, 0, 0, p.Ref());
  EXPECT_EQ(set->GetCrossFadeCount(), 1);
  EXPECT_EQ(p.group, 1);  // kept until the fade is over
  EXPECT_EQ(p.blendTick, 1000 + ZAnimBufferControler::kBlendTicks);
  EndFill();
  standing = set->GetMode(1, 0, 0)->GetCached();
  EXPECT_NEAR(fade->bones[1].pos.y, standing->bones[1].pos.y, 1e-3f);
  // Halfway: the lift of the standing clip (100) is half gone.
  BeginFill(3, 1005);
  fade = set->GetPalette(2, 0, 0, p.Ref());
  EndFill();
  EXPECT_NEAR(fade->bones[1].pos.y, 50.0f, 0.1f);
  // Past the blend tick: the walk's own palette, and the walk is what the person shows.
  BeginFill(4, 1010);
  const ZHFlowPalette* walking = set->GetPalette(2, 0, 0, p.Ref());
  EndFill();
  EXPECT_EQ(walking, set->GetMode(2, 0, 0)->GetCached());
  EXPECT_EQ(p.group, 2);
  EXPECT_EQ(p.blendTick, 0);
  EXPECT_NEAR(walking->bones[1].pos.y, 0.0f, 1e-3f);
}

TEST_F(AnimSetTest, CrossFadeBlendsAboutTheJointNotTheOrigin) {
  // Two poses that turn a bone a quarter turn either way about its joint at (0, 0, 50): the
  // halfway blend keeps the joint where it is.
  ZHFlowClipDesc left = MakeTestClip("Stand_Relaxed", 1, 1), right = MakeTestClip("Walk", 1, 1);
  const ZVec3 joint{0.0f, 0.0f, 50.0f};
  for (auto [clip, angle] : {std::pair{&left, 45.0f}, std::pair{&right, -45.0f}}) {
    const float half = angle * 0.5f * 3.14159265f / 180.0f;
    clip->keys[0].rotation = ZQuat{0.0f, std::sin(half), 0.0f, std::cos(half)};
    ZMat3 r;
    ZMat3::FromQuat(r, clip->keys[0].rotation);
    ZVec3 turned;
    ZMat3::RotateVec(turned, joint, r);
    clip->keys[0].position = ZVec3{joint.x - turned.x, joint.y - turned.y, joint.z - turned.z};
  }
  Load({left, right});
  ZMatPos bind{};
  ZMat3::SetIdentity(bind.rot);
  bind.pos = joint;
  set->SetBindPose(&bind, 1);
  Person p;
  BeginFill(1, 0);
  set->GetPalette(1, 0, 0, p.Ref());
  EndFill();
  BeginFill(2, 0);
  set->GetPalette(2, 0, 0, p.Ref());
  EndFill();
  BeginFill(3, 5);
  const ZHFlowPalette* fade = set->GetPalette(2, 0, 0, p.Ref());
  EndFill();
  ZVec3 moved;
  ZMat3::RotateVec(moved, joint, fade->bones[1].rot);
  ZVec3::AddTo(moved, fade->bones[1].pos);
  EXPECT_NEAR(ZVec3::Distance(moved, joint), 0.0f, 0.5f);
  EXPECT_NEAR(fade->bones[1].rot.row2.x, 1.0f, 1e-3f);  // halfway between +45 and -45 degrees
}

TEST_F(AnimSetTest, DeadPersonHoldsTheLastFrameOncePlayEnds) {
  Load({MakeTestClip("Die_Forward", 5, 1, 0.0f, 10.0f, false)});
  std::int32_t reference = -1;
  const int variant = set->FindVariantEndingFirst(6, reference);
  // Variant v has v/8 of the clip left: variant 0 ends first.
  EXPECT_EQ(variant, 0);
  EXPECT_EQ(set->GetHeldPalette(6, variant, 0, reference), nullptr);  // still the live clip
  set->Advance(0.1f, 0);  // one frame on: the play ends
  const ZHFlowPalette* held = set->GetHeldPalette(6, variant, 0, reference);
  ASSERT_NE(held, nullptr);
  EXPECT_NEAR(held->bones[1].pos.x, 8.0f, 1e-3f);  // frame 4 of 5
  EXPECT_EQ(set->GetMode(6, variant, 0)->GetBlendTime(), 0);
}

TEST_F(AnimSetTest, ShowingTheDeathClipKeepsThePlayReference) {
  Load({MakeTestClip("Walk", 8, 1), MakeTestClip("Die_Forward", 5, 1, 0.0f, 10.0f, false)});
  set->Advance(0.6f, 0);  // six frames: every variant has ended a play (variant 2 once, 0.25 frames left)
  Person dead;
  dead.group = 2;  // was walking
  dead.variant = std::uint8_t(set->FindVariantEndingFirst(6, dead.blendTick));
  const std::int32_t reference = dead.blendTick;
  ASSERT_EQ(dead.variant, 2);
  ASSERT_EQ(reference, 1);
  // Drawn while its play runs: the live clip, and the reference stays for the held pose.
  BeginFill(1, 100);
  EXPECT_EQ(set->GetHeldPalette(6, dead.variant, 0, dead.blendTick), nullptr);
  EXPECT_NE(set->GetPalette(6, dead.variant, 0, dead.Ref()), nullptr);
  EndFill();
  EXPECT_EQ(dead.blendTick, reference);
  EXPECT_EQ(dead.group, 6);
  set->Advance(0.1f, 101);
  EXPECT_NE(set->GetHeldPalette(6, dead.variant, 0, dead.blendTick), nullptr);
}

TEST_F(AnimSetTest, AnotherCrowdsFrameStartFreesThisSetsPalettes) {
  Load({MakeTestClip("Walk", 8, 1)});
  Person p;
  BeginFill(1, 0);
  const ZHFlowPalette* first = set->GetPalette(2, 0, 0, p.Ref());
  EndFill();
  EXPECT_EQ(set->GetPalette(2, 0, 0, p.Ref()), first);
  cache.Reset(2);  // the next frame, started by some crowd
  EXPECT_EQ(set->GetPalette(2, 0, 0, p.Ref()), nullptr);
  cache.Reset(2);  // the same frame again: no new generation
  EXPECT_EQ(cache.GetUsed(), 1);
}

}  // namespace
}  // namespace vq::test
