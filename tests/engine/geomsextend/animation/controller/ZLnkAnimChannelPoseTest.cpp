#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/geomsextend/animation/controller/ZChannelPose.h"
#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"
#include "engine/zstdlib/math/ZMath.h"
#include "tests/engine/geomsextend/animation/controller/ChannelPoseTestAnims.h"
#include "tests/engine/geomsextend/animation/controller/StandardPoseRig.h"

namespace vq {
namespace {

using test::ChannelAnim;
using test::StandardRig;

constexpr std::uint32_t kPoseLoop = Animation::kStateLoop;
constexpr std::uint32_t kPoseFull = Animation::kModeFullBody;
constexpr float kPoseTol = 2e-3f;  // channel quantisation of the test tracks

std::int32_t PosePacked(int playId) { return std::int32_t(std::uint32_t(playId) << 16); }

bool PoseAllFinite(const ZChannelPose& p) {
  for (int i = 0; i < ZChannelPose::kFloats; ++i)
    if (!std::isfinite(p.Floats()[i])) return false;
  return true;
}

// A driver that changes fades in over its blend time; one whose group nothing drove snaps.
TEST(ZLnkAnimChannelPose, ChannelsDriveTheirGroupsAndFadeOnAChange) {
  auto anims = test::MakeChannelAnims({{10, ZChannelPose::kSpine, 0, {{4, 0.5f}}},
                                       {10, ZChannelPose::kSpine, 0, {{4, -0.5f}}}});
  StandardRig rig;
  rig.Play(0, anims->Header(0), kPoseLoop | kPoseFull, 1, 10.0f);
  rig.controller.UpdateChannelPose(&anims->db, 0.04f);
  EXPECT_TRUE(rig.controller.m_bPlayedThisUpdate);
  EXPECT_NEAR(rig.Pose().m_Channels[4], 0.5f, kPoseTol);
  EXPECT_EQ(rig.Record(1).m_iPackedId, PosePacked(1));
  EXPECT_EQ(rig.Pose().m_Channels[3], 30.0f);  // a channel the animation does not track keeps its value
  EXPECT_EQ(rig.Pose().m_Channels[1], 1.0f);   // torso not driven
  EXPECT_EQ(rig.Record(0).m_iPackedId, -1);

  rig.Play(0, anims->Header(1), kPoseLoop | kPoseFull, 2, 10.0f);
  for (int frame = 0; frame < 5; ++frame) rig.controller.UpdateChannelPose(&anims->db, 0.04f);
  EXPECT_NEAR(rig.Pose().m_Channels[4], 0.0f, kPoseTol);  // half-way after half the blend time
  EXPECT_NEAR(rig.Record(1).m_fFrames, 5.0f, 1e-4f);
  for (int frame = 0; frame < 5; ++frame) rig.controller.UpdateChannelPose(&anims->db, 0.04f);
  EXPECT_NEAR(rig.Pose().m_Channels[4], -0.5f, kPoseTol);
  EXPECT_EQ(rig.Record(1).m_iPackedId, PosePacked(2));
}

TEST(ZLnkAnimChannelPose, LaterChannelsOverwriteEarlierGroups) {
  auto anims = test::MakeChannelAnims({{10, ZChannelPose::kAllGroups, 0, {{4, 0.5f}, {12, 0.3f}}},
                                       {10, ZChannelPose::kSpine, 0, {{4, -0.5f}}}});
  StandardRig rig;
  // The upper-body channel (index 0) sorts after the full-body one (index 1).
  rig.Play(0, anims->Header(1), kPoseLoop, 7);
  rig.Play(1, anims->Header(0), kPoseLoop | kPoseFull, 8);
  rig.controller.UpdateChannelPose(&anims->db, 0.04f);
  EXPECT_NEAR(rig.Pose().m_Channels[4], -0.5f, kPoseTol);
  EXPECT_NEAR(rig.Pose().m_Channels[12], 0.3f, kPoseTol);
  EXPECT_EQ(rig.Record(1).m_iPackedId, PosePacked(7));
  EXPECT_EQ(rig.Record(4).m_iPackedId, PosePacked(8));
  EXPECT_EQ(rig.Record(8).m_iPackedId, PosePacked(8));
}

// A channel whose every value the next one writes over shows nothing of its own (it need not
// be sampled); where the next one has no track, the earlier channel's value stays.
TEST(ZLnkAnimChannelPose, AnEarlierChannelShowsWhereTheNextHasNoTrack) {
  ChannelAnim::Values first, every, allBut12;
  ChannelAnim::Rotations firstTurns, laterTurns;
  for (int c = 0; c < ZChannelPose::kChannels; ++c) {
    first.push_back({c, 0.1f});
    every.push_back({c, -0.4f});
    if (c != 12) allBut12.push_back({c, -0.4f});
  }
  const ZQuat a{0.0f, 0.0f, 0.6f, 0.8f}, b{0.6f, 0.0f, 0.0f, 0.8f};
  for (int r = 0; r < ZChannelPose::kRotations; ++r) {
    firstTurns.push_back({r, a});
    laterTurns.push_back({r, b});
  }
  auto anims = test::MakeChannelAnims({{10, ZChannelPose::kAllGroups, 0, first, firstTurns},
                                       {10, ZChannelPose::kAllGroups, 0, every, laterTurns},
                                       {10, ZChannelPose::kAllGroups, 0, allBut12, laterTurns}});
  for (const int later : {1, 2}) {
    StandardRig rig;
    rig.Play(0, anims->Header(0), kPoseLoop | kPoseFull, 1);
    rig.Play(1, anims->Header(later), kPoseLoop | kPoseFull, 2);
    rig.controller.UpdateChannelPose(&anims->db, 0.04f);
    for (int c : {0, 4, 12, 40}) {
      const float wanted = later == 2 && c == 12 ? 0.1f : -0.4f;
      EXPECT_NEAR(rig.Pose().m_Channels[c], wanted, kPoseTol) << "animation " << later << ", channel " << c;
    }
    const ZQuat q = rig.Pose().m_Rotations[3];
    EXPECT_NEAR(std::fabs(q.x * b.x + q.y * b.y + q.z * b.z + q.w * b.w), 1.0f, kPoseTol) << later;
    EXPECT_EQ(rig.Record(4).m_iPackedId, PosePacked(2));
  }
}

// A mirrored channel whose mask holds one leg drives the other leg with its values, and leaves
// the leg it does not drive to the earlier channel.
TEST(ZLnkAnimChannelPose, MirroredChannelLeavesOtherChannelsGroups) {
  auto anims = test::MakeChannelAnims({{10, ZChannelPose::kAllGroups, 0, {{7, 0.2f}, {12, 0.6f}}},
                                       {10, ZChannelPose::kLeftLeg, 0, {{7, 0.9f}, {12, -0.7f}}}});
  StandardRig rig;
  rig.Play(0, anims->Header(0), kPoseLoop | kPoseFull, 1);
  rig.Play(1, anims->Header(1), kPoseLoop | Animation::kModeMirrored, 2);
  rig.controller.UpdateChannelPose(&anims->db, 0.04f);
  EXPECT_NEAR(rig.Pose().m_Channels[12], 0.9f, kPoseTol);  // its left foot, mirrored onto the right
  EXPECT_NEAR(rig.Pose().m_Channels[7], 0.2f, kPoseTol);   // the full-body channel's left foot
  EXPECT_EQ(rig.Record(4).m_iPackedId, PosePacked(2));
  EXPECT_EQ(rig.Record(3).m_iPackedId, PosePacked(1));
}

TEST(ZLnkAnimChannelPose, PairedChannelBlendsTheNextOne) {
  auto anims = test::MakeChannelAnims({{10, ZChannelPose::kSpine, 0, {{4, 0.8f}}},
                                       {10, ZChannelPose::kSpine | ZChannelPose::kHead, 0, {{4, 0.0f}}}});
  StandardRig rig;
  rig.Play(1, anims->Header(1), kPoseLoop | kPoseFull, 6, 0.25f);  // the partner: weight 0.25
  rig.Play(0, anims->Header(0), kPoseLoop | kPoseFull | Animation::kModePairedWithNext, 5);
  ASSERT_EQ(rig.controller.m_nOrderedChannels, 1);
  rig.controller.UpdateChannelPose(&anims->db, 0.04f);
  EXPECT_NEAR(rig.Pose().m_Channels[4], 0.6f, kPoseTol);
  EXPECT_EQ(rig.Record(1).m_iPackedId, PosePacked(5) + 4999);
  EXPECT_EQ(rig.Record(2).m_iPackedId, -1 + 4999);  // only the partner drives the head
}

// The partner's blend value is its weight: one outside 0 .. 1 (a damaged save) is held at the
// nearer end instead of extrapolating the pose, whose rotations would cancel to nothing.
TEST(ZLnkAnimChannelPose, PairedWeightOutsideZeroToOneIsHeldAtItsEnd) {
  auto anims = test::MakeChannelAnims({{10, ZChannelPose::kSpine, 0, {{4, 0.8f}}},
                                       {10, ZChannelPose::kSpine, 0, {{4, 0.0f}}}});
  const struct {
    float partnerBlend;
    float spine;  // channel 4 afterwards
  } cases[] = {{1e20f, 0.0f}, {3.0f, 0.0f}, {-3.0f, 0.8f}, {-1e20f, 0.8f}};
  for (const auto& c : cases) {
    StandardRig rig;
    rig.Play(1, anims->Header(1), kPoseLoop | kPoseFull, 6, c.partnerBlend);
    rig.Play(0, anims->Header(0), kPoseLoop | kPoseFull | Animation::kModePairedWithNext, 5);
    for (int frame = 0; frame < 3; ++frame) rig.controller.UpdateChannelPose(&anims->db, 0.04f);
    EXPECT_NEAR(rig.Pose().m_Channels[4], c.spine, kPoseTol) << c.partnerBlend;
    for (const ZQuat& q : rig.Pose().m_Rotations) EXPECT_TRUE(test::IsUnitRotation(q)) << c.partnerBlend;
  }
}

TEST(ZLnkAnimChannelPose, LimbLayersTakeTheChannelFrame) {
  auto anims = test::MakeChannelAnims({{10, ZChannelPose::kSpine, 0, {{4, 0.1f}}}});
  StandardRig rig;
  rig.Play(0, anims->Header(0), kPoseLoop | kPoseFull | 0x10 | 0x40, 1, 0.0f, 0.4f);
  rig.controller.UpdateChannelPose(&anims->db, 0.04f);
  EXPECT_FLOAT_EQ(rig.controller.m_Records[3][3], 0.4f);
  EXPECT_EQ(rig.controller.m_Records[4][3], 0.0f);
  EXPECT_FLOAT_EQ(rig.controller.m_Records[5][3], 0.4f);
  rig.controller.m_Channels[0].m_fFrame = 3.0f;
  rig.controller.UpdateChannelPose(&anims->db, 0.04f);
  EXPECT_EQ(rig.controller.m_Records[3][3], 1.0f);
}

TEST(ZLnkAnimChannelPose, NothingSampledWithoutChannelTracks) {
  auto anims = test::MakeChannelAnims({{10, ZChannelPose::kSpine, 0, {{4, 0.5f}}}, {10, ZChannelPose::kSpine}});
  for (int run = 0; run < 2; ++run) {
    StandardRig rig;
    const ZChannelPose before = rig.Pose();
    if (run == 0) {
      anims->db.SetAlternateHeader(true);
      rig.Play(0, anims->Header(0), kPoseLoop | kPoseFull, 1);
    } else {
      anims->db.SetAlternateHeader(false);
      rig.Play(0, anims->Header(1), kPoseLoop | kPoseFull, 1);  // no channel track
    }
    rig.controller.UpdateChannelPose(&anims->db, 0.04f);
    EXPECT_EQ(std::memcmp(&rig.Pose(), &before, sizeof before), 0) << "run " << run;
    EXPECT_EQ(rig.controller.m_bPlayedThisUpdate, run == 1);
  }
  anims->db.SetAlternateHeader(false);
}

TEST(ZLnkAnimChannelPose, FacialTrackFillsTheFacialWeights) {
  auto anims = test::MakeChannelAnims({{10, ZChannelPose::kHead, 0, {{4, 0.1f}}, {}, {{8, 0.75f}, {9, 0.25f}}}});
  StandardRig rig;
  rig.Play(0, anims->Header(0), kPoseLoop | kPoseFull, 1);
  rig.controller.UpdateChannelPose(&anims->db, 0.04f);
  EXPECT_TRUE(rig.controller.m_bFacialSampled);
  ASSERT_NE(rig.controller.m_pFacialWeights, nullptr);
  EXPECT_NEAR(rig.controller.m_pFacialWeights[8], 0.75f, kPoseTol);  // the jaw
  EXPECT_NEAR(rig.controller.m_pFacialWeights[9], 0.25f, kPoseTol);
  EXPECT_EQ(rig.controller.m_pFacialWeights[0], 0.0f);
  rig.controller.m_Channels[0].m_Mode = 0;
  rig.controller.UpdateChannelPose(&anims->db, 0.04f);
  EXPECT_FALSE(rig.controller.m_bFacialSampled);
}

TEST(ZLnkAnimChannelPose, SetupMirrorsTheLastMirroredAnimation) {
  auto anims = test::MakeChannelAnims({{3, ZChannelPose::kLeftLeg, 0, {{7, 0.4f}}}});
  ZRenderBoneResources resources = ZRenderBoneResources::FromSkeleton(MakeStandardSkeleton(), 1);
  ZLnkAnimController c;
  c.m_LastFullBody = 0 | ZLnkAnimController::kLastMirrored;
  ZRenderEntryBones entry(c, resources, {1, 1, 1, 1, 1}, true, kStandardSkeletonBones);
  EXPECT_NEAR(c.m_pChannelPose->m_Channels[12], 0.4f, kPoseTol);
  EXPECT_EQ(c.m_pChannelPose->m_Channels[7], 0.0f);
}

TEST(ZLnkAnimChannelPose, ShortestArcFromX) {
  // The fifth is (0, 1, 0) turned a quarter about the third axis in floats: opposite to x but
  // for rounding.
  const ZVec3 targets[] = {{1, 0, 0},         {0, 1, 0},          {0, 0, -1},
                           {-1, 0, 0},        {-0.99999994f, 5.96e-8f, 0}, {0.6f, -0.8f, 0},
                           {-0.48f, 0.6f, 0.64f}};
  for (const ZVec3& u : targets) {
    const ZQuat q = ZLnkAnimController::ShortestArcFromX(u);
    EXPECT_NEAR(ZQuat::Length(q), 1.0f, 1e-5f);
    ZVec3 v;
    ZQuat::RotateVec(v, q, ZVec3{1.0f, 0.0f, 0.0f});
    EXPECT_NEAR(v.x, u.x, 1e-5f);
    EXPECT_NEAR(v.y, u.y, 1e-5f);
    EXPECT_NEAR(v.z, u.z, 1e-5f);
  }
}

// Aiming: a short aim animation (own frame) driving spine and arms.
class ChannelAimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    anims = test::MakeChannelAnims(
        {{10, ZChannelPose::kSpine | ZChannelPose::kLeftArm | ZChannelPose::kRightArm, 0,
          {{4, 0.25f}, {16, 0.5f}, {17, 0.1f}, {18, 0.3f}, {19, 0.0f}, {20, -0.5f}, {21, 0.1f}, {22, -0.3f}},
          {{1, {0.0f, 0.0f, 0.0f, 1.0f}}}},
         {10, ZChannelPose::kSpine, 0, {{4, -0.25f}}}});
  }
  void Aim(StandardRig& rig, const ZVec3& point, std::uint32_t extraMode = 0) {
    float* aim = rig.controller.m_Records[ZLnkAnimController::kAimRecord];
    aim[ZLnkAnimController::kAimPoint] = point.x;
    aim[ZLnkAnimController::kAimPoint + 1] = point.y;
    aim[ZLnkAnimController::kAimPoint + 2] = point.z;
    rig.Play(1, anims->Header(0), kPoseLoop | Animation::kModeAim | extraMode, 9);
  }
  float AimWord(StandardRig& rig, int word) { return rig.controller.m_Records[ZLnkAnimController::kAimRecord][word]; }
  std::unique_ptr<test::SmallAnimDataBase> anims;
};

TEST_F(ChannelAimTest, AimAtTheGridCentreKeepsTheAnimationsPose) {
  StandardRig rig;
  Aim(rig, {0.0f, 180.0f, -100.0f});
  rig.controller.UpdateChannelPose(&anims->db, 0.04f);
  EXPECT_NEAR(AimWord(rig, ZLnkAnimController::kAimYaw), kPi, 1e-5f);
  EXPECT_NEAR(AimWord(rig, ZLnkAnimController::kAimPitch), kHalfPi, 1e-5f);
  EXPECT_NEAR(AimWord(rig, ZLnkAnimController::kAimDistance), 100.0f, 1e-3f);
  EXPECT_EQ(AimWord(rig, ZLnkAnimController::kAimWeight), 1.0f);
  EXPECT_NEAR(rig.Pose().m_Rotations[1].w, 1.0f, 1e-5f);
  EXPECT_NEAR(rig.Pose().m_Channels[16], 0.5f, kPoseTol);
  EXPECT_NEAR(rig.Pose().m_Channels[19], 0.0f, kPoseTol);
  EXPECT_EQ(rig.Record(1).m_iPackedId, PosePacked(9));
  EXPECT_EQ(rig.Record(5).m_iPackedId, PosePacked(9));

  // No aim channel in an update: the aim's active weight drops.
  rig.controller.m_Channels[1].m_Mode = 0;
  rig.controller.SortChannels();
  rig.controller.UpdateChannelPose(&anims->db, 0.04f);
  EXPECT_EQ(AimWord(rig, ZLnkAnimController::kAimWeight), 0.0f);
}

// A target above the centre tilts the spine by its share of the pitch and turns the hands about
// the shoulder pivot by the rest.
TEST_F(ChannelAimTest, PitchSplitsBetweenSpineAndArms) {
  StandardRig rig;
  rig.SetWorld({10.0f, 0.0f, 5.0f});
  Aim(rig, {10.0f, 230.0f, -95.0f});  // 100 ahead, 50 above the aim height
  rig.controller.UpdateChannelPose(&anims->db, 0.04f);
  const float pitch = std::acos(50.0f / std::sqrt(100.0f * 100.0f + 50.0f * 50.0f));
  EXPECT_NEAR(AimWord(rig, ZLnkAnimController::kAimPitch), pitch, 1e-5f);
  const float k = pitch - kHalfPi;
  const ZQuat& spine = rig.Pose().m_Rotations[1];
  EXPECT_NEAR(spine.y, -std::sin(k * 0.25f), 1e-4f);
  EXPECT_NEAR(spine.w, std::cos(k * 0.25f), 1e-4f);
  EXPECT_NEAR(rig.Pose().m_Channels[19], -0.5f * k, kPoseTol);
  EXPECT_NEAR(rig.Pose().m_Channels[23], -0.5f * k, kPoseTol);
  // The left hand (0.5, z 0.3, y 0.1) about the pivot (0.2, -0.2, 0.05), by 0.5 k about the second
  // axis (the spine rotation was identity).
  ZVec3 v{0.5f - 0.2f, 0.3f + 0.2f, 0.1f - 0.05f};
  ZQuat turn{0.0f, -std::sin(0.25f * k), 0.0f, std::cos(0.25f * k)};
  ZQuat::RotateVec(v, turn, v);
  EXPECT_NEAR(rig.Pose().m_Channels[16], v.x + 0.2f, kPoseTol);
  EXPECT_NEAR(rig.Pose().m_Channels[18], v.y - 0.2f, kPoseTol);
  EXPECT_NEAR(rig.Pose().m_Channels[17], v.z + 0.05f, kPoseTol);

  // The second arm's correction suppressed: its hand keeps the sampled values.
  StandardRig other;
  other.SetWorld({10.0f, 0.0f, 5.0f});
  Aim(other, {10.0f, 230.0f, -95.0f}, Animation::kModeNoArmCorrection2);
  other.controller.UpdateChannelPose(&anims->db, 0.04f);
  EXPECT_NEAR(other.Pose().m_Channels[23], 0.0f, kPoseTol);
  EXPECT_NEAR(other.Pose().m_Channels[20], -0.5f, kPoseTol);
  EXPECT_NEAR(other.Pose().m_Channels[19], -0.5f * k, kPoseTol);
}

// A target behind the character is not aimed at: the aim channel's groups keep their drivers,
// and with no other driver their pose.
TEST_F(ChannelAimTest, TargetBehindLeavesThePreviousDrivers) {
  StandardRig rig;
  rig.Play(0, anims->Header(1), kPoseLoop | kPoseFull, 4);
  Aim(rig, {0.0f, 180.0f, -100.0f});
  rig.controller.UpdateChannelPose(&anims->db, 0.04f);
  EXPECT_EQ(rig.Record(1).m_iPackedId, PosePacked(9));
  const ZChannelPose aimed = rig.Pose();

  Aim(rig, {0.0f, 180.0f, 100.0f});  // behind
  rig.controller.UpdateChannelPose(&anims->db, 0.04f);
  EXPECT_EQ(rig.Record(1).m_iPackedId, PosePacked(4));  // the full-body channel drives the spine again
  EXPECT_EQ(rig.Record(5).m_iPackedId, PosePacked(9));  // the arms keep their last driver
  EXPECT_EQ(std::memcmp(&rig.Pose().m_Channels[16], &aimed.m_Channels[16], 8 * sizeof(float)), 0);
  EXPECT_NEAR(rig.Pose().m_Channels[4], -0.25f, kPoseTol);
  EXPECT_EQ(AimWord(rig, ZLnkAnimController::kAimWeight), 1.0f);

  // Aim mode 2, or no aim point, shows the animation whatever the target.
  float* aim = rig.controller.m_Records[ZLnkAnimController::kAimRecord];
  for (int run = 0; run < 2; ++run) {
    rig.Play(0, anims->Header(1), kPoseLoop | kPoseFull, 4);
    rig.controller.UpdateChannelPose(&anims->db, 0.04f);
    ASSERT_EQ(rig.Record(1).m_iPackedId, PosePacked(4));
    if (run == 0) aim[ZLnkAnimController::kAimMode] = ZLnkAnimController::kAimModeNone;
    else aim[ZLnkAnimController::kAimPoint] = -2.0f;  // the unset mark
    Aim(rig, {0.0f, 180.0f, 100.0f});
    if (run == 1) aim[ZLnkAnimController::kAimPoint] = -2.0f;
    rig.controller.UpdateChannelPose(&anims->db, 0.04f);
    EXPECT_EQ(rig.Record(1).m_iPackedId, PosePacked(9)) << "run " << run;
    EXPECT_NEAR(rig.Pose().m_Channels[4], 0.25f, kPoseTol) << "run " << run;
    aim[ZLnkAnimController::kAimMode] = 0.0f;
  }
}

TEST_F(ChannelAimTest, SmoothingLimitsTheTurnPerFrame) {
  StandardRig rig;
  Aim(rig, {0.0f, 180.0f, -100.0f});
  rig.controller.UpdateChannelPose(&anims->db, 0.001f);
  Aim(rig, {-100.0f, 180.0f, -100.0f});  // 45 degrees to the side
  rig.controller.UpdateChannelPose(&anims->db, 0.001f);
  EXPECT_NEAR(std::fabs(AimWord(rig, ZLnkAnimController::kAimYaw) - kPi), 0.4f, 1e-4f);
  rig.controller.UpdateChannelPose(&anims->db, 0.04f);
  EXPECT_NEAR(std::fabs(AimWord(rig, ZLnkAnimController::kAimYaw) - kPi), 0.7853982f, 1e-4f);
}

// An aim from the torso whose upright turn is a half turn (the torso upside down about the
// third axis) stays finite.
TEST_F(ChannelAimTest, TorsoAimWithAnOppositeTorsoStaysFinite) {
  auto torsoAims = test::MakeChannelAnims(
      {{10, ZChannelPose::kSpine | ZChannelPose::kTorso, Animation::kFlagAim, {{4, 0.25f}, {0, 0.1f}}}});
  for (bool origin : {false, true}) {
    StandardRig rig;
    rig.controller.m_pChannelPose->m_Rotations[0] = {0.0f, 0.0f, -0.70710677f, 0.70710677f};
    if (origin) rig.controller.m_AimOrigin = {0.0f, -50.0f, 20.0f};
    float* aim = rig.controller.m_Records[ZLnkAnimController::kAimRecord];
    aim[0] = 30.0f;
    aim[1] = 100.0f;
    aim[2] = -200.0f;
    rig.Play(0, torsoAims->Header(0), kPoseLoop | Animation::kModeAim, 3);
    rig.controller.UpdateChannelPose(&torsoAims->db, 0.04f);
    EXPECT_TRUE(PoseAllFinite(rig.Pose())) << (origin ? "with" : "without") << " an aim origin";
    for (int w = 0; w < 10; ++w) EXPECT_TRUE(std::isfinite(aim[w])) << "word " << w;
    // The torso stays with its earlier state: the aim channel does not drive it.
    EXPECT_EQ(rig.Record(0).m_iPackedId, -1);
    EXPECT_NEAR(rig.Pose().m_Channels[0], 0.0f, kPoseTol);
  }
}

}  // namespace
}  // namespace vq
