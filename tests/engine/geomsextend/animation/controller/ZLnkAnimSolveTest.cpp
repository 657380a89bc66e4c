// Pose solving: two-bone limbs (reachable, unreachable and degenerate targets), finger base
// rotations, the channel pose solved onto the standard skeleton, and the lean.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "engine/geomsextend/animation/controller/ZChannelPose.h"
#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"
#include "engine/geomsextend/animation/controller/ZPoseMath.h"
#include "tests/engine/geomsextend/animation/controller/StandardPoseRig.h"

namespace vq {
namespace {

using namespace pose_math;
using test::IsUnitRotation;
using test::SamePoint;
using test::SameRotation;
using test::StandardPoseRig;

// Each segment lies along its own bone's local first axis, so a segment of length l ends at (l, 0,
// 0) in the frame of the bone that carries it.
constexpr ZVec3 kLimbAxis = {1.0f, 0.0f, 0.0f};

struct SolvedLimb {
  ZQuat root, joint;
  ZVec3 knee, end;
};
// Runs the solver, then rebuilds the limb from the two rotations alone, with its root at the
// origin, so the tests judge where the limb really ends. joint is relative to root, so the second
// segment needs the product of both.
SolvedLimb SolveLimb(const ZVec3& target, float l1, float l2, float turn = 0.0f) {
  SolvedLimb limb;
  ZLnkAnimController::SolveTwoBone(target, Length(target), l1, l2, l1 * l1, l2 * l2, turn, limb.root, limb.joint);
  limb.knee = Rotate(limb.root, Scaled(kLimbAxis, l1));
  limb.end = Add(limb.knee, Rotate(Mul(limb.root, limb.joint), Scaled(kLimbAxis, l2)));
  return limb;
}

TEST(ZLnkAnimSolve, TwoBoneReachesEveryReachableTarget) {
  // Two segments of 42 reach from |42 - 42| = 0 up to 84, so 83.9 is just inside the outer limit
  // and a target at distance 1 still has a true solution. The two targets on the negative first
  // axis need a half turn, whose axis the target alone does not determine.
  const ZVec3 targets[] = {{60.0f, 10.0f, -5.0f}, {0.0f, -70.0f, 20.0f}, {-30.0f, 20.0f, 40.0f},
                           {10.0f, 0.0f, 0.0f},   {-60.0f, 0.0f, 0.0f},  {0.0f, 0.0f, 83.9f},
                           {-1.0f, 0.0f, 0.0f}};
  for (const ZVec3& t : targets) {
    for (float turn : {0.0f, 0.7f, -2.0f}) {
      SCOPED_TRACE(::testing::Message() << "target " << t.x << "," << t.y << "," << t.z << " turn " << turn);
      const SolvedLimb limb = SolveLimb(t, 42.0f, 42.0f, turn);
      EXPECT_TRUE(IsUnitRotation(limb.root) && IsUnitRotation(limb.joint));
      EXPECT_TRUE(SamePoint(limb.end, t, 2e-3f));
      // The turn swings the knee round the root-to-target line.
      const SolvedLimb plain = SolveLimb(t, 42.0f, 42.0f);
      ZQuat swing;
      const ZVec3 axis = Scaled(t, 1.0f / Length(t));
      // A negative turn is passed as its positive equivalent: -2.0 becomes -2.0 + 2 pi, about
      // 4.283, which is the same rotation.
      ZQuat::FromAxisAngle(swing, axis, turn < 0.0f ? turn + kTwoPi : turn);
      EXPECT_TRUE(SamePoint(limb.knee, Rotate(swing, plain.knee), 2e-3f));
    }
  }
}

TEST(ZLnkAnimSolve, TwoBoneUnreachableAndDegenerateTargets) {
  const ZQuat straight = {0.0f, 0.0f, 0.0f, 1.0f};
  // Quaternions are written x, y, z, w, so this is a half turn about the second axis, which lays
  // the second segment back along the first. A folded limb therefore ends l1 - l2 from its root,
  // as in 42 - 20 = 22.
  const ZQuat folded = {0.0f, 1.0f, 0.0f, 0.0f};
  struct Case {
    const char* what;
    ZVec3 target;
    float l1, l2;
    ZQuat joint;
    ZVec3 end;  // where the limb ends
  };
  // The first target is 250 away and the limb reaches 84, so the end is the target scaled by 84 /
  // 250 = 0.336: 200 gives 67.2 and 150 gives 50.4. A target at the root gives no direction to aim
  // in, and the limb is expected to stay on the first axis, ending at 42 - 30 = 12.
  const Case cases[] = {
      {"beyond reach: straight towards the target", {200.0f, 0.0f, 150.0f}, 42.0f, 42.0f, straight, {67.2f, 0.0f, 50.4f}},
      {"beyond reach behind the root", {-200.0f, 0.0f, 0.0f}, 42.0f, 42.0f, straight, {-84.0f, 0.0f, 0.0f}},
      {"too near: folded towards the target", {5.0f, 0.0f, 0.0f}, 42.0f, 20.0f, folded, {22.0f, 0.0f, 0.0f}},
      {"too near, exactly behind", {-5.0f, 0.0f, 0.0f}, 42.0f, 20.0f, folded, {-22.0f, 0.0f, 0.0f}},
      {"at the root, equal segments", {0.0f, 0.0f, 0.0f}, 42.0f, 42.0f, folded, {0.0f, 0.0f, 0.0f}},
      {"at the root, unequal segments", {0.0f, 0.0f, 0.0f}, 42.0f, 30.0f, folded, {12.0f, 0.0f, 0.0f}},
      {"a segment of no length", {0.0f, 30.0f, 0.0f}, 0.0f, 42.0f, straight, {0.0f, 42.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SolvedLimb limb = SolveLimb(c.target, c.l1, c.l2, 0.3f);
    ASSERT_TRUE(IsUnitRotation(limb.root) && IsUnitRotation(limb.joint));
    EXPECT_TRUE(SameRotation(limb.joint, c.joint));
    EXPECT_TRUE(SamePoint(limb.end, c.end, 2e-3f));
  }
}

TEST(ZLnkAnimSolve, EulerToQuatTurnsAboutTheThreeAxesInOrder) {
  const float angles[][3] = {{0.3f, -0.7f, 1.1f}, {0.0f, 0.0f, 0.0f}, {-2.5f, 0.4f, 0.0f}};
  for (const auto& a : angles) {
    ZQuat q;
    ZLnkAnimController::EulerToQuat(q, a[0], a[1], a[2]);
    // In a product the right factor acts first on a vector, so the third axis turns first and the
    // first axis last, each by its negated angle. The turn about the third axis is written out as
    // a half-angle quaternion.
    const ZQuat expected = Mul(Mul(RotX(-a[0]), RotY(-a[1])), {0.0f, 0.0f, std::sin(-a[2] / 2), std::cos(-a[2] / 2)});
    EXPECT_TRUE(SameRotation(q, expected));
  }
}

// Object-space frame of a bone from the solved parent-relative records.
struct SolvedFrame {
  ZQuat rot;
  ZVec3 pos;
};
// Recurses up the parent chain to bone 0, which counts as the identity whatever its own record
// holds, and composes the records on the way back. It ends only if the chain of parents leads to
// bone 0.
SolvedFrame SolvedObjectFrame(const StandardPoseRig& rig, int bone) {
  if (bone == 0) return {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
  const SolvedFrame parent = SolvedObjectFrame(rig, rig.skeleton.parents[std::size_t(bone)]);
  return {Mul(parent.rot, rig.Rotation(bone)), Add(parent.pos, Rotate(parent.rot, rig.Position(bone)))};
}

TEST(ZLnkAnimSolve, RestPoseSolvesPelvisToeAndFingers) {
  StandardPoseRig rig;
  ZChannelPose& pose = rig.Pose();
  const float finger[4] = {0.2f, -0.1f, 0.3f, 0.8f};
  // A finger takes four channels and three bones, so finger 2 of the first hand has channels 24 +
  // 2 * 4 = 32 to 35 and starts at bone 26 + 2 * 3 = 32. The fourth value bends both outer joints
  // alike.
  std::memcpy(pose.m_Channels + 24 + 8, finger, sizeof finger);  // "Left F20" .. "Left F2C"
  rig.controller.SolveBones();

  const int pelvis = rig.Bone(0);
  EXPECT_TRUE(SameRotation(rig.Rotation(pelvis), pose.m_Rotations[0]));
  EXPECT_TRUE(SamePoint(rig.Position(pelvis), {0.0f, rig.controller.m_fLegLength, 0.0f}));
  EXPECT_FLOAT_EQ(rig.controller.m_fLegLength, 84.0f);
  // A toe channel of 0 turns the toe by -90 degrees about the second axis.
  for (int toe : {rig.Bone(9), rig.Bone(13)}) EXPECT_TRUE(SameRotation(rig.Rotation(toe), RotY(-kHalfPi)));
  ZQuat base;
  ZLnkAnimController::EulerToQuat(base, finger[0], finger[1], finger[2]);
  EXPECT_TRUE(SameRotation(rig.Rotation(rig.Bone(26 + 6)), base));
  for (int joint : {1, 2}) EXPECT_TRUE(SameRotation(rig.Rotation(rig.Bone(26 + 6 + joint)), RotY(-0.8f)));
  EXPECT_TRUE(SameRotation(rig.Rotation(rig.Bone(41)), {0.0f, 0.0f, 0.0f, 1.0f}));  // second hand at rest
  EXPECT_TRUE(SameRotation(rig.Rotation(rig.Bone(4)), pose.m_Rotations[2]));
  EXPECT_TRUE(SameRotation(rig.Rotation(rig.Bone(5)), pose.m_Rotations[3]));
}

TEST(ZLnkAnimSolve, SpineSharesTheChestTurnInThirds) {
  StandardPoseRig rig;
  ZChannelPose& pose = rig.Pose();
  // The axis (1, 2, -2) has length 3, so a third of it is a unit axis. Turns about one shared axis
  // add up, which is why three turns of 0.3 make exactly the chest's 0.9.
  ZQuat::FromAxisAngle(pose.m_Rotations[1], Scaled({1.0f, 2.0f, -2.0f}, 1.0f / 3.0f), 0.9f);
  pose.m_Channels[3] = 30.0f;
  pose.m_Channels[4] = 2.0f;
  pose.m_Channels[5] = -3.0f;
  rig.controller.SolveBones();

  const SolvedFrame pelvis = SolvedObjectFrame(rig, rig.Bone(0));
  const SolvedFrame chest = SolvedObjectFrame(rig, rig.Bone(3));
  EXPECT_TRUE(SameRotation(Mul(Conj(pelvis.rot), chest.rot), pose.m_Rotations[1]));
  EXPECT_TRUE(SamePoint(InvRotate(pelvis.rot, Sub(chest.pos, pelvis.pos)), {30.0f, 2.0f, -3.0f}));
  ZQuat third;
  ZQuat::FromAxisAngle(third, Scaled({1.0f, 2.0f, -2.0f}, 1.0f / 3.0f), 0.3f);
  EXPECT_TRUE(SameRotation(rig.Rotation(rig.Bone(1)), third));
  EXPECT_TRUE(SameRotation(rig.Rotation(rig.Bone(2)), third));
  EXPECT_TRUE(SameRotation(rig.Rotation(rig.Bone(3)), third));
}

TEST(ZLnkAnimSolve, RootOverridePullsTheChest) {
  ZQuat wanted;
  ZQuat::FromAxisAngle(wanted, {0.0f, 1.0f, 0.0f}, 0.6f);
  const ZVec3 place = {3.0f, 110.0f, 4.0f};
  for (float w : {1.0f, 0.5f}) {
    SCOPED_TRACE(w);
    StandardPoseRig rig;
    // The weight blends from the channel pose's chest to the wanted one: at 1 the chest must land
    // on place, at 0.5 halfway to it. A fresh rig for each weight keeps one solve out of the
    // other.
    rig.controller.m_fRootOverrideWeight = w;
    rig.controller.m_RootOverrideRotation = wanted;
    rig.controller.m_RootOverridePosition = place;
    rig.controller.SolveBones();
    const SolvedFrame pelvis = SolvedObjectFrame(rig, rig.Bone(0));
    const SolvedFrame chest = SolvedObjectFrame(rig, rig.Bone(3));
    const ZQuat rest = Mul(pelvis.rot, rig.Pose().m_Rotations[1]);
    const ZVec3 restPos = Add(pelvis.pos, Rotate(pelvis.rot, {30.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(SameRotation(chest.rot, Slerp(rest, wanted, w), 1e-4f));
    EXPECT_TRUE(SamePoint(chest.pos, Add(restPos, Scaled(Sub(place, restPos), w))));
  }
  // An unset override leaves the chest to the channel pose.
  StandardPoseRig rig;
  // Only the weight is set here. The override's rotation and position keep their initial values,
  // and those must count as no override even at full weight.
  rig.controller.m_fRootOverrideWeight = 1.0f;
  rig.controller.SolveBones();
  EXPECT_TRUE(SameRotation(Mul(SolvedObjectFrame(rig, rig.Bone(2)).rot, rig.Rotation(rig.Bone(3))),
                           Mul(rig.Pose().m_Rotations[0], rig.Pose().m_Rotations[1])));
}

// Where a solved two-bone limb ends, bones lying along their first axis.
ZVec3 LimbEnd(const SolvedFrame& root, const ZQuat& upper, const ZQuat& lower, float l1, float l2) {
  const ZQuat a = Mul(root.rot, upper);
  return Add(Add(root.pos, Rotate(a, Scaled(kLimbAxis, l1))), Rotate(Mul(a, lower), Scaled(kLimbAxis, l2)));
}

TEST(ZLnkAnimSolve, LegsReachTheirFootTargets) {
  StandardPoseRig rig;
  float* ch = rig.Pose().m_Channels;
  const ZVec3 feet[2] = {{-5.0f, 30.0f, 10.0f}, {6.0f, 25.0f, -12.0f}};  // engine vectors
  for (int side = 0; side < 2; ++side) {
    // A leg's channels hold x, z, y and then the turn, so the second and third components change
    // places on the way in. For the first foot, (-5, 30, 10) becomes channel 6 = -5, channel 7 =
    // 10 and channel 8 = 30.
    const int c = side == 0 ? 6 : 11;
    ch[c] = feet[side].x;
    ch[c + 2] = feet[side].y;
    ch[c + 1] = feet[side].z;
    ch[c + 3] = side == 0 ? 0.4f : -0.3f;  // leg turn
  }
  rig.controller.SolveBones();
  const SolvedFrame pelvis = SolvedObjectFrame(rig, rig.Bone(0));
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(side);
    const int thigh = rig.Bone(side == 0 ? 6 : 10);
    const SolvedFrame hip = {pelvis.rot, Add(pelvis.pos, Rotate(pelvis.rot, rig.BindOffset(thigh)))};
    // thigh + 1 and thigh + 2 are skeleton indices, which requires the lower leg and the foot to
    // be stored directly after the thigh. The leg turn must not disturb the result, since it only
    // swings the knee.
    EXPECT_TRUE(SamePoint(LimbEnd(hip, rig.Rotation(thigh), rig.Rotation(thigh + 1), 42.0f, 42.0f), feet[side]));
    EXPECT_TRUE(SameRotation(rig.Rotation(thigh + 2), rig.Pose().m_Rotations[side == 0 ? 4 : 5]));
  }
}

TEST(ZLnkAnimSolve, ArmsReachTheirHandTargetsAndTwist) {
  StandardPoseRig rig;
  ZChannelPose& pose = rig.Pose();
  float* ch = pose.m_Channels;
  // Hand targets in the chest frame (x 100), near enough the shoulders to reach.
  ch[16] = 0.45f; ch[17] = 0.1f; ch[18] = 0.35f;
  ch[20] = -0.14f; ch[21] = -0.1f; ch[22] = 0.3f;
  ZQuat::FromAxisAngle(pose.m_Rotations[7], {0.0f, 0.0f, 1.0f}, 0.2f);
  ZQuat::FromAxisAngle(pose.m_Rotations[6], {1.0f, 0.0f, 0.0f}, 0.5f);  // first hand twisted by 0.5
  rig.controller.SolveBones();
  const SolvedFrame chest = SolvedObjectFrame(rig, rig.Bone(3));
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(side);
    const int id = side == 0 ? 14 : 20;
    const int c = side == 0 ? 16 : 20;
    const int clavicle = rig.Bone(id), upper = rig.Bone(id + 1), fore = rig.Bone(id + 2), hand = rig.Bone(id + 3);
    const ZVec3 target = Add(chest.pos, Rotate(chest.rot, {ch[c] * 100.0f, ch[c + 2] * 100.0f, ch[c + 1] * 100.0f}));
    const SolvedFrame clav = {Mul(chest.rot, rig.Rotation(clavicle)),
                        Add(chest.pos, Rotate(chest.rot, rig.BindOffset(clavicle)))};
    // The clavicle: its rest turn, then the pose's.
    EXPECT_TRUE(SameRotation(rig.Rotation(clavicle),
                             Mul(rig.skeleton.defaultPose[std::size_t(clavicle)].rotation,
                                 pose.m_Rotations[side == 0 ? 7 : 9])));
    const SolvedFrame shoulder = {clav.rot, Add(clav.pos, Rotate(clav.rot, rig.BindOffset(upper)))};
    // 28 + 26 = 54 is the arm's full reach. Beyond it the limb would only stretch straight towards
    // the target, and the next check could not hold.
    ASSERT_LT(Length(Sub(target, shoulder.pos)), 54.0f);
    EXPECT_TRUE(SamePoint(LimbEnd(shoulder, rig.Rotation(upper), rig.Rotation(fore), 28.0f, 26.0f), target));
    EXPECT_TRUE(SameRotation(rig.Rotation(hand), pose.m_Rotations[side == 0 ? 6 : 8]));
  }
  // The first hand's twist of 0.5: the twist bones turn 0.32 x 0.5 about the forearm.
  const ZQuat share = RotX(0.32f * 0.5f);
  // The share is 0.16 radians. Bone 19 holds it alone, while bone 18's record starts with the
  // forearm's own rotation (bone 16) and has the share after it.
  EXPECT_TRUE(SameRotation(rig.Rotation(rig.Bone(19)), share));
  EXPECT_TRUE(SameRotation(rig.Rotation(rig.Bone(18)), Mul(rig.Rotation(rig.Bone(16)), share)));
}

TEST(ZLnkAnimSolve, LimbLayerTurnsTheClavicleTowardsItsTarget) {
  StandardPoseRig rig;
  rig.controller.SolveBones();
  const ZQuat before = rig.Rotation(rig.Bone(14));
  // Layer 1 (the first arm) reaches for a point up and out on its side.
  float* layer = rig.controller.m_Records[ZLnkAnimController::kLimbLayerRecord];
  layer[0] = 60.0f;
  layer[1] = 190.0f;
  layer[2] = 0.0f;
  layer[ZLnkAnimController::kLimbLayerWeight] = 1.0f;
  // RestoreBones comes between the two solves, so that the second does not build on the first
  // one's records and the difference is the layer's doing.
  rig.controller.RestoreBones();
  rig.controller.SolveBones();
  const ZQuat after = rig.Rotation(rig.Bone(14));
  EXPECT_TRUE(IsUnitRotation(after));
  EXPECT_FALSE(SameRotation(before, after, 1e-3f));
  // The other arm is untouched: its clavicle keeps its rest turn and the pose's.
  EXPECT_TRUE(SameRotation(rig.Rotation(rig.Bone(20)),
                           Mul(rig.skeleton.defaultPose[std::size_t(rig.Bone(20))].rotation, rig.Pose().m_Rotations[9])));
}

// Whatever the channel pose holds (any rotations, targets at the joints, behind them or out of
// reach, a lean and a limb layer), every solved bone gets a finite unit rotation and a finite
// position.
TEST(ZLnkAnimSolve, AnyChannelPoseSolvesToUnitRotations) {
  std::mt19937 rng(5106);
  std::normal_distribution<float> n;
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  StandardPoseRig rig;
  ZLnkAnimController& c = rig.controller;
  for (int round = 0; round < 200; ++round) {
    ZChannelPose& pose = rig.Pose();
    for (ZQuat& q : pose.m_Rotations) q = Normalized({n(rng), n(rng), n(rng), n(rng)});
    // Every third round spreads the channels over +-200, which can put targets far out of reach,
    // the more so as hand channels are multiplied by 100.
    for (float& ch : pose.m_Channels) ch = u(rng) * (round % 3 == 0 ? 200.0f : 3.0f);
    c.m_fLean[0] = u(rng) * 40.0f;
    c.m_fLean[1] = u(rng) * 40.0f;
    // ApplyLean rewrites the pelvis and foot channels, so it must run before the block below reads
    // the pelvis to place a foot exactly on its hip; run later, it would move the foot off again.
    // Inputs up to 40 also pass the lean limit of 30.
    c.ApplyLean(0.04f);
    if (round % 4 == 1) {
      // The first foot's target exactly on its hip, the second's straight behind its limb.
      const ZQuat pelvisRot = pose.m_Rotations[0];
      const ZVec3 pelvisPos = Scaled({pose.m_Channels[0], pose.m_Channels[1], pose.m_Channels[2]}, c.m_fLegLength);
      for (int side = 0; side < 2; ++side) {
        const ZVec3 hip = Add(pelvisPos, Rotate(pelvisRot, rig.BindOffset(rig.Bone(side == 0 ? 6 : 10))));
        // The inner rotation is a half turn about the third axis, which takes (-20, 0, 0) to (20,
        // 0, 0) before the pelvis turns it, so the target lies 20 from the hip.
        const ZVec3 behind = Rotate(Mul(pelvisRot, {0.0f, 0.0f, 1.0f, 0.0f}), {-20.0f, 0.0f, 0.0f});
        const ZVec3 foot = side == 0 ? hip : Add(hip, behind);
        const int k = side == 0 ? 6 : 11;
        pose.m_Channels[k] = foot.x;
        pose.m_Channels[k + 2] = foot.y;
        pose.m_Channels[k + 1] = foot.z;
      }
    }
    float* layer = c.m_Records[ZLnkAnimController::kLimbLayerRecord + round % 2];
    layer[0] = u(rng) * 100.0f;
    layer[1] = u(rng) * 100.0f;
    layer[2] = u(rng) * 100.0f;
    layer[ZLnkAnimController::kLimbLayerWeight] = round % 5 == 0 ? 0.0f : 0.5f + 0.5f * u(rng);
    c.m_fRootOverrideWeight = round % 7 == 0 ? 0.7f : 0.0f;
    c.m_RootOverrideRotation = Normalized({n(rng), n(rng), n(rng), n(rng)});
    c.m_RootOverridePosition = {u(rng) * 50.0f, 100.0f, u(rng) * 50.0f};
    c.RestoreBones();
    c.SolveBones();
    for (int bone = 1; bone < rig.skeleton.BoneCount(); ++bone) {
      ASSERT_TRUE(IsUnitRotation(rig.Rotation(bone))) << "round " << round << " bone " << bone;
      const ZVec3 p = rig.Position(bone);
      ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << round << " " << bone;
    }
  }
}

TEST(ZLnkAnimSolve, NothingWithoutAChannelPose) {
  StandardPoseRig rig(false);
  ASSERT_EQ(rig.controller.m_pChannelPose, nullptr);
  const ZQuat before = rig.Rotation(rig.Bone(6));
  rig.controller.SolveBones();
  EXPECT_TRUE(SameRotation(rig.Rotation(rig.Bone(6)), before, 0.0f));
}

TEST(ZLnkAnimSolve, LeanBendsThePelvisAndMovesTheFeet) {
  StandardPoseRig rig;
  ZChannelPose rest = rig.Pose();
  for (float lean : {0.0f, 0.05f}) {
    rig.controller.m_fLean[0] = lean;
    rig.controller.ApplyLean(0.04f);
    // A byte comparison, so for inputs this small the pose has to stay identical bit for bit; even
    // a rounding difference would show.
    EXPECT_EQ(std::memcmp(&rig.Pose(), &rest, sizeof rest), 0) << lean;
  }

  rig.controller.m_fLean[0] = 10.0f;
  rig.controller.ApplyLean(0.04f);
  const ZChannelPose& p = rig.Pose();
  // Bent by 0.04 about -z, the pelvis lowered by 0.003 and shifted by -10 / leg length.
  EXPECT_TRUE(SameRotation(p.m_Rotations[0], Mul({0.0f, 0.0f, -std::sin(0.02f), std::cos(0.02f)}, rest.m_Rotations[0])));
  // The pelvis height goes from 1 to 0.997 and is then turned by 0.04: x = 0.997 * sin(0.04) =
  // 0.0398693 and y = 0.997 * cos(0.04) = 0.9962025. The shift of -10 / 84 = -0.1190476 is added
  // last, which gives x = -0.0791783.
  EXPECT_NEAR(p.m_Channels[0], -0.0791783f, 1e-5f);
  EXPECT_NEAR(p.m_Channels[1], 0.9962025f, 1e-5f);
  // The feet walk their circles (radius 1000 / 12, the second 20 wider), then shift by -15.
  EXPECT_NEAR(p.m_Channels[6], -14.40072f, 1e-3f);
  // An arc of 10 on the first foot's radius of 83.333 is an angle of 0.12. 83.333 * (1 - cos 0.12)
  // = 0.59928, less 15, gives the -14.40072 above, and 10 - 83.333 * sin 0.12 leaves 0.02398.
  EXPECT_NEAR(p.m_Channels[7], 0.0239827f, 1e-3f);
  // On the second foot's radius of 103.333 the same arc is only 0.09677, so the numbers become
  // 0.48349 - 15 = -14.51651 and 10 - 9.98440 = 0.01560.
  EXPECT_NEAR(p.m_Channels[11], -14.51651f, 1e-3f);
  EXPECT_NEAR(p.m_Channels[12], 0.0156014f, 1e-3f);

  // The lean input is taken into the object's frame: turned a quarter about the up axis, a
  // forward lean is a sideways one.
  StandardPoseRig turned, sideways;
  ZQuat quarter;
  ZQuat::FromAxisAngle(quarter, {0.0f, 1.0f, 0.0f}, kHalfPi);
  turned.SetWorldTransform(quarter, {100.0f, 0.0f, -50.0f});
  // The first lean value runs along x and the second along z. After a quarter turn about y the
  // object's -x points along world +z, so 10 on the second value is -10 on the object's first. The
  // translation must not matter, as a lean is a direction.
  turned.controller.m_fLean[1] = 10.0f;
  sideways.controller.m_fLean[0] = -10.0f;
  turned.controller.ApplyLean(0.04f);
  sideways.controller.ApplyLean(0.04f);
  for (int c : {0, 1, 2, 6, 7, 11, 12}) EXPECT_NEAR(turned.Pose().m_Channels[c], sideways.Pose().m_Channels[c], 1e-4f) << c;

  // A lean beyond 30 leans by 30.
  StandardPoseRig capped, thirty;
  capped.controller.m_fLean[1] = -100.0f;
  thirty.controller.m_fLean[1] = -30.0f;
  capped.controller.ApplyLean(0.04f);
  thirty.controller.ApplyLean(0.04f);
  // Reads the pose as one run of floats, so ZChannelPose must consist of floats without padding or
  // other fields.
  const float* a = reinterpret_cast<const float*>(&capped.Pose());
  const float* b = reinterpret_cast<const float*>(&thirty.Pose());
  for (std::size_t i = 0; i < sizeof rest / sizeof(float); ++i) EXPECT_NEAR(a[i], b[i], 1e-5f) << i;
  EXPECT_NEAR(thirty.Pose().m_Channels[7], 1.5f * 30.0f, 1e-4f);
}

}  // namespace
}  // namespace vq
