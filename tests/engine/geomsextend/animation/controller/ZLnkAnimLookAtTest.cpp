// Look-at, eye aim and facial output on the standard skeleton and its facial set.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/geomsextend/animation/controller/ZChannelPose.h"
#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"
#include "engine/geomsextend/animation/controller/ZPoseMath.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/database/ZAnimResourceWriter.h"
#include "tests/engine/geomsextend/animation/controller/StandardPoseRig.h"

namespace vq {
namespace {

using namespace pose_math;
using test::SamePoint;
using test::SameRotation;
using test::StandardPoseRig;
using LookAtCtl = ZLnkAnimController;

// Writes the look-at record directly, without going through playback. With kLookAtDirect the first
// two target floats are the yaw and pitch themselves. The default speed of 1000 radians a second
// allows 40 in a step of 0.04 s, so the turn finishes in a single call unless a test passes a
// slower speed.
void SetLookAt(ZLnkAnimController& c, ZVec3 target, float weight, std::uint32_t flags, float speed = 1000.0f) {
  float* r = c.m_Records[LookAtCtl::kLookAtRecord];
  r[0] = target.x;
  r[1] = target.y;
  r[2] = target.z;
  r[LookAtCtl::kLookAtWeight] = weight;
  // The flag word is stored by its bits in a float slot; a plain assignment would convert 3 to
  // 3.0f and change the pattern.
  std::memcpy(r + LookAtCtl::kLookAtFlags, &flags, sizeof flags);
  r[LookAtCtl::kLookAtSpeed] = speed;
}

TEST(ZLnkAnimLookAt, LimitEllipseByFlags) {
  struct Case {
    std::uint32_t flags;
    float yaw, pitch, yawOut, pitchOut;
  };
  // The low two bits pick the limits. 0 and 1 allow 125 degrees of yaw, with 50 of pitch checked
  // for 0; 2 allows 85 and 35; 3 does not limit at all. The last case shows that a higher bit such
  // as 0x20 leaves the choice alone.
  const Case cases[] = {
      {0, 3.0f, 0.0f, 2.1816616f, 0.0f},       {1, -3.0f, 0.0f, -2.1816616f, 0.0f},
      {0, 0.0f, 1.0f, 0.0f, 0.87266463f},      {0, 0.1f, -0.2f, 0.1f, -0.2f},
      {2, 3.0f, 0.0f, 1.4835298f, 0.0f},       {2, 0.0f, -1.0f, 0.0f, -0.61086524f},
      {3, 3.0f, 2.0f, 3.0f, 2.0f},             {0x20 | 2, 0.0f, 0.7f, 0.0f, 0.61086524f},
  };
  for (const Case& c : cases) {
    float yaw = c.yaw, pitch = c.pitch;
    LookAtCtl::LimitEllipse(yaw, pitch, c.flags);
    EXPECT_NEAR(yaw, c.yawOut, 1e-6f) << c.flags << " " << c.yaw << " " << c.pitch;
    EXPECT_NEAR(pitch, c.pitchOut, 1e-6f) << c.flags << " " << c.yaw << " " << c.pitch;
  }
  // Outside the ellipse a wanted turn is pulled back onto it, keeping its direction.
  float yaw = 3.0f, pitch = 1.0f;
  // Measured against the limits, (3, 1) becomes (1.375, 1.146) with length 1.79. Dividing both
  // angles by that length gives about (1.676, 0.559), which lies on the ellipse.
  LookAtCtl::LimitEllipse(yaw, pitch, 0);
  EXPECT_NEAR(std::hypot(yaw / 2.1816616f, pitch / 0.87266463f), 1.0f, 1e-5f);
  EXPECT_NEAR(yaw / pitch, 3.0f, 1e-5f);
}

// Takes half angles, as the quaternion's sine and cosine need them. Yaw turns about the negative
// first axis, which is up for the head, and pitch about the second, the side axis.
ZQuat HeadTurn(float y, float p) { return Mul({-std::sin(y), 0.0f, 0.0f, std::cos(y)}, {0.0f, std::sin(p), 0.0f, std::cos(p)}); }

TEST(ZLnkAnimLookAt, GivenYawAndPitchSplitBetweenHeadAndChest) {
  struct Case {
    float yaw, pitch;
    float headYaw, headPitch, chestYaw, chestPitch;  // the half angles each is turned by
  };
  // The half-angle yaw totals 0.432 of the wanted yaw. At 0.4 that is 0.1728 and the head takes it
  // alone. At 1.6 it is 0.6912, of which the head takes 0.40400834 and the chest the remaining
  // 0.28719166.
  const Case cases[] = {
      {0.4f, -0.2f, 0.1728f, -0.086f, 0.0f, 0.0f},
      {1.6f, 0.0f, 0.40400834f, 0.0f, 0.28719166f, 0.0f},
  };
  for (const Case& t : cases) {
    StandardPoseRig rig;
    SetLookAt(rig.controller, {t.yaw, t.pitch, 1.0f}, 1.0f, LookAtCtl::kLookAtDirect);
    // The call returns the stored yaw; the pitch can only be read back from the record, as below.
    EXPECT_NEAR(rig.controller.ApplyLookAt(0.04f), t.yaw, 1e-6f);
    EXPECT_TRUE(SameRotation(rig.Pose().m_Rotations[3], HeadTurn(t.headYaw, t.headPitch)));
    EXPECT_TRUE(SameRotation(rig.Pose().m_Rotations[1], HeadTurn(t.chestYaw, t.chestPitch)));
    EXPECT_NEAR(rig.controller.m_Records[0][LookAtCtl::kLookAtPitch], t.pitch, 1e-6f);
  }
}

TEST(ZLnkAnimLookAt, TurningSpeedWeightAndModes) {
  // At 2 radians a second the head comes round by 0.2 a frame of 0.1 s.
  StandardPoseRig rig;
  SetLookAt(rig.controller, {0.4f, 0.0f, 1.0f}, 1.0f, LookAtCtl::kLookAtDirect, 2.0f);
  EXPECT_NEAR(rig.controller.ApplyLookAt(0.1f), 0.2f, 1e-6f);
  EXPECT_NEAR(rig.controller.ApplyLookAt(0.1f), 0.4f, 1e-6f);
  // A third step would reach 0.6, but the turn stops at the wanted 0.4 instead of overshooting.
  EXPECT_NEAR(rig.controller.ApplyLookAt(0.1f), 0.4f, 1e-6f);

  // A weight scales the stored turn; weight 0 resets it.
  StandardPoseRig half;
  SetLookAt(half.controller, {0.4f, -0.3f, 1.0f}, 0.5f, LookAtCtl::kLookAtDirect);
  EXPECT_NEAR(half.controller.ApplyLookAt(0.04f), 0.2f, 1e-6f);
  EXPECT_NEAR(half.controller.m_Records[0][LookAtCtl::kLookAtPitch], -0.15f, 1e-6f);
  half.controller.m_Records[0][LookAtCtl::kLookAtWeight] = 0.0f;
  // The stored angles are cleared as well as the result, so a later look-at starts turning from
  // zero.
  EXPECT_EQ(half.controller.ApplyLookAt(0.04f), 0.0f);
  EXPECT_EQ(half.controller.m_Records[0][LookAtCtl::kLookAtYaw], 0.0f);
  EXPECT_EQ(half.controller.m_Records[0][LookAtCtl::kLookAtPitch], 0.0f);

  // Mode 3 turns nothing; mode 2 turns head and neck by one rotation of 0.4 of the turn.
  StandardPoseRig still;
  // Copied before the call, so the byte comparison below covers the whole pose rather than chosen
  // bones.
  const ZChannelPose rest = still.Pose();
  SetLookAt(still.controller, {0.5f, 0.2f, 1.0f}, 1.0f, LookAtCtl::kLookAtDirect | 3);
  // Mode 3 still works out and returns the angles, which lets the target tests below read them
  // without limits or changes to the pose.
  EXPECT_NEAR(still.controller.ApplyLookAt(0.04f), 0.5f, 1e-6f);
  EXPECT_EQ(std::memcmp(&still.Pose(), &rest, sizeof rest), 0);
  StandardPoseRig neck;
  SetLookAt(neck.controller, {0.3f, 0.4f, 1.0f}, 1.0f, LookAtCtl::kLookAtDirect | 2);
  neck.controller.ApplyLookAt(0.04f);
  ZQuat single;
  // Yaw 0.3 and pitch 0.4 combine into one turn of length 0.5 about (-0.3, 0.4, 0) / 0.5. Head and
  // neck each take 0.4 of it, 0.2 radians, and the chest must stay exactly as it was.
  ZQuat::FromAxisAngle(single, {-0.6f, 0.8f, 0.0f}, 0.4f * 0.5f);
  EXPECT_TRUE(SameRotation(neck.Pose().m_Rotations[3], single));
  EXPECT_TRUE(SameRotation(neck.Pose().m_Rotations[2], single));
  EXPECT_TRUE(SameRotation(neck.Pose().m_Rotations[1], rest.m_Rotations[1], 0.0f));

  // Without a chest bone there is nothing to turn.
  StandardPoseRig headless;
  std::uint8_t map[LookAtCtl::kStandardBones];
  // The controller's map is copied and the pointer redirected, so the rig's own map is not edited;
  // the local array has to outlive the call below.
  std::memcpy(map, headless.controller.m_pBoneMap, sizeof map);
  map[3] = 255;
  headless.controller.m_pBoneMap = map;
  SetLookAt(headless.controller, {0.4f, 0.0f, 1.0f}, 1.0f, LookAtCtl::kLookAtDirect);
  EXPECT_EQ(headless.controller.ApplyLookAt(0.04f), 0.0f);
}

TEST(ZLnkAnimLookAt, TargetPointsTakenIntoTheBody) {
  constexpr std::uint32_t kVector = LookAtCtl::kLookAtBodyVector | LookAtCtl::kLookAtFromOrigin;
  struct Case {
    const char* what;
    ZVec3 target;
    std::uint32_t flags;
    float yaw, pitch;
  };
  const float head = 1.7f * 84.0f;  // 1.7 leg lengths above the rest pelvis channels
  // With kVector the target is already a direction in the body. Without it, the point is measured
  // from the head, so a target 100 above the head and 100 ahead gives 45 degrees. From the origin,
  // equal height and distance give the same angle.
  const Case cases[] = {
      {"ahead is -z", {0.0f, 0.0f, -100.0f}, kVector, 0.0f, 0.0f},
      {"ahead and to the side", {100.0f, 0.0f, -100.0f}, kVector, kPi / 4.0f, 0.0f},
      {"a point at head height", {0.0f, head, -100.0f}, 0, 0.0f, 0.0f},
      {"a point above", {0.0f, head + 100.0f, -100.0f}, 0, 0.0f, kPi / 4.0f},
      {"from the origin", {0.0f, head, -head}, LookAtCtl::kLookAtFromOrigin, 0.0f, kPi / 4.0f},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    StandardPoseRig rig;
    SetLookAt(rig.controller, t.target, 1.0f, t.flags | 3);
    EXPECT_NEAR(rig.controller.ApplyLookAt(0.04f), t.yaw, 1e-5f);
    EXPECT_NEAR(rig.controller.m_Records[0][LookAtCtl::kLookAtPitch], t.pitch, 1e-5f);
  }
  // A target point is taken into the object's frame (bone 0, the world transform).
  StandardPoseRig turned;
  ZQuat quarter;
  ZQuat::FromAxisAngle(quarter, {0.0f, 1.0f, 0.0f}, kHalfPi);
  // A quarter turn about y carries the object's forward -z to world -x. The target at x = 400 is
  // then 100 straight ahead of the object at x = 500, and at head height, so both angles come out
  // as zero.
  turned.SetWorldTransform(quarter, {500.0f, 0.0f, 20.0f});
  // Ahead of the turned object is world -x.
  SetLookAt(turned.controller, {400.0f, head, 20.0f}, 1.0f, 3);
  EXPECT_NEAR(turned.controller.ApplyLookAt(0.04f), 0.0f, 1e-5f);
  EXPECT_NEAR(turned.controller.m_Records[0][LookAtCtl::kLookAtPitch], 0.0f, 1e-5f);
}

TEST(ZLnkAnimLookAt, HeadFrameFromTheChannelPose) {
  // Rest pose: the head frame sits at (0, 138, 0), its first axis up, its third axis along
  // object -z.
  StandardPoseRig rig;
  // The target is 50 above the head frame and 100 ahead of it, so the pitch is atan(0.5) =
  // 0.46364761. The weight of 0.5 would halve that if it were applied in this mode.
  SetLookAt(rig.controller, {0.0f, 188.0f, -100.0f}, 0.5f, LookAtCtl::kLookAtHeadFrame | 3);
  EXPECT_NEAR(rig.controller.ApplyLookAt(0.04f), 0.0f, 1e-5f);
  // Not weighted in the head frame.
  EXPECT_NEAR(rig.controller.m_Records[0][LookAtCtl::kLookAtPitch], 0.46364761f, 1e-5f);
}

// The eye-aim channels resolved from a database whose facial names are the standard set's.
class EyeAim : public ::testing::Test {
 protected:
  // Writes a resource holding just the facial names, loads it back and resolves the channels from
  // it. Each failure is asserted, since the tests that follow depend on the result.
  void SetUp() override {
    ZAnimResourceDesc d;
    for (const char* name : kStandardFacialChannelNames) d.facialNames.push_back(name);
    std::string error;
    ASSERT_TRUE(WriteAnimResource(d, &m_Bytes, &error)) << error;
    m_Db = std::make_unique<ZAnimDataBase>();
    ASSERT_TRUE(m_Db->LoadResource(m_Bytes.data(), m_Bytes.size(), &error)) << error;
    LookAtCtl::ResolveEyeAimChannels(m_Db.get());
  }
  // The resolved channels are static and shared by every controller, so they are reset here to
  // keep them from reaching tests outside this fixture.
  void TearDown() override { LookAtCtl::ResolveEyeAimChannels(nullptr); }
  static float* Weights(StandardPoseRig& rig) { return rig.controller.m_pFacialWeights; }

  // Declared before the database so that it is destroyed after it; the bytes handed to
  // LoadResource therefore outlive the database.
  std::vector<std::uint8_t> m_Bytes;
  std::unique_ptr<ZAnimDataBase> m_Db;
};

TEST_F(EyeAim, ResolvesTheEightChannels) {
  EXPECT_TRUE(LookAtCtl::IsEyeAimEnabled());
  for (int i = 0; i < LookAtCtl::kEyeAimChannels; ++i) EXPECT_EQ(LookAtCtl::GetEyeAimChannel(i), i);
  ZAnimResourceDesc d;
  // The eighth name is left out, which must turn eye aim off as a whole while the seven names
  // found still resolve.
  d.facialNames = {"E_AimL_Left", "E_AimL_Right", "E_AimL_Down", "E_AimL_Up", "e_aimr_left", "E_AimR_Right",
                   "E_AimR_Down"};
  std::vector<std::uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(WriteAnimResource(d, &bytes, &error)) << error;
  ZAnimDataBase db;
  ASSERT_TRUE(db.LoadResource(bytes.data(), bytes.size(), &error)) << error;
  LookAtCtl::ResolveEyeAimChannels(&db);
  EXPECT_FALSE(LookAtCtl::IsEyeAimEnabled());
  EXPECT_EQ(LookAtCtl::GetEyeAimChannel(4), 4);  // names match ignoring case
  // A name that is not found resolves to 127, which callers must not take for a usable channel.
  EXPECT_EQ(LookAtCtl::GetEyeAimChannel(7), 127);
}

TEST_F(EyeAim, TargetsStraightAheadNearAndFar) {
  constexpr std::uint32_t kVector = LookAtCtl::kLookAtBodyVector | LookAtCtl::kLookAtFromOrigin;
  StandardPoseRig far;
  // For the eyes, straight ahead is +z and up is +x, unlike the look-at vectors above, where ahead
  // is -z.
  SetLookAt(far.controller, {0.0f, 0.0f, 1e6f}, 1.0f, kVector);
  EXPECT_NEAR(far.controller.ApplyEyeAim(0.04f), 0.0f, 1e-9f);
  for (int c = 0; c < 8; ++c) EXPECT_NEAR(Weights(far)[c], 0.0f, 1e-5f) << c;

  // At 100 the eyes, 3 to each side, turn inwards.
  StandardPoseRig near;
  SetLookAt(near.controller, {0.0f, 0.0f, 100.0f}, 1.0f, kVector);
  EXPECT_NEAR(near.controller.ApplyEyeAim(0.04f), 0.00164042f, 1e-7f);
  // An eye 3 to the side of a target at 100 turns by atan(0.03) = 1.718 degrees, and 1.718 / 60 =
  // 0.0286393. The left eye uses its right channel and the right eye its left one. The returned
  // value is the sum of the two squares, 2 * 0.0286393 * 0.0286393 = 0.00164042.
  const float in = 0.0286393f;
  const float expected[8] = {0.0f, in, 0.0f, 0.0f, in, 0.0f, 0.0f, 0.0f};
  for (int c = 0; c < 8; ++c) EXPECT_NEAR(Weights(near)[c], expected[c], 1e-6f) << c;

  // Up by 10 at 100: pitch over 17 degrees.
  StandardPoseRig up;
  SetLookAt(up.controller, {10.0f, 0.0f, 100.0f}, 1.0f, kVector);
  up.controller.ApplyEyeAim(0.04f);
  // The eye's sideways offset of 3 stretches the level distance to 100.045, so the pitch is
  // atan(10 / 100.045) = 5.708 degrees, and 5.708 / 17 = 0.33577.
  EXPECT_NEAR(Weights(up)[3], 0.3357672f, 1e-5f);
  EXPECT_NEAR(Weights(up)[7], 0.3357672f, 1e-5f);
  EXPECT_EQ(Weights(up)[2], 0.0f);
}

TEST_F(EyeAim, GivenAnglesAndWhatStopsTheEyes) {
  StandardPoseRig rig;
  // The third float scales both angles by 1 - 0.2: 0.5 becomes 0.4 to the left and -0.25 becomes
  // 0.2 down. The result sums the squares of the sideways weights only, 0.16 + 0.16 = 0.32.
  SetLookAt(rig.controller, {0.5f, -0.25f, 0.2f}, 1.0f, LookAtCtl::kLookAtDirect);
  EXPECT_NEAR(rig.controller.ApplyEyeAim(0.04f), 0.32f, 1e-6f);
  const float expected[8] = {0.4f, 0.0f, 0.2f, 0.0f, 0.4f, 0.0f, 0.2f, 0.0f};
  for (int c = 0; c < 8; ++c) EXPECT_NEAR(Weights(rig)[c], expected[c], 1e-6f) << c;

  // The flag word's no-eyes bit, weight 0 and a missing channel each leave the weights alone.
  for (int stop = 0; stop < 3; ++stop) {
    SCOPED_TRACE(stop);
    StandardPoseRig other;
    SetLookAt(other.controller, {0.5f, -0.25f, 0.2f}, stop == 1 ? 0.0f : 1.0f,
              LookAtCtl::kLookAtDirect | (stop == 0 ? LookAtCtl::kLookAtNoEyes : 0u));
    // Clearing the shared channels affects every later rig, so this case has to run last in the
    // loop.
    if (stop == 2) LookAtCtl::ResolveEyeAimChannels(nullptr);
    EXPECT_EQ(other.controller.ApplyEyeAim(0.04f), 0.0f);
    for (int c = 0; c < 8; ++c) EXPECT_EQ(Weights(other)[c], 0.0f);
  }
}

TEST(ZLnkAnimLookAt, EyeConeKeepsLengthAndLimitsTheTurn) {
  const ZVec3 inside = {1.0f, 2.0f, 100.0f};
  ZVec3 v = inside;
  LookAtCtl::LimitEyeCone(v);
  EXPECT_TRUE(SamePoint(v, inside, 0.0f));
  // The first two vectors lean too far up or sideways and the third points behind. All must land
  // on the cone's surface in front, where z squared equals 44.44 x squared plus 11.43 y squared.
  for (ZVec3 out : {ZVec3{0.0f, 100.0f, 10.0f}, ZVec3{30.0f, -5.0f, 20.0f}, ZVec3{3.0f, 4.0f, -50.0f}}) {
    const float length = Length(out);
    LookAtCtl::LimitEyeCone(out);
    EXPECT_NEAR(Length(out), length, 1e-3f);
    EXPECT_GT(out.z, 0.0f);
    EXPECT_NEAR(out.z * out.z / (44.444443f * out.x * out.x + 11.428572f * out.y * out.y), 1.0f, 1e-4f);
  }
  // Directly behind there is no sideways direction to keep, so the vector is flipped to straight
  // ahead at the same length.
  ZVec3 behind = {0.0f, 0.0f, -50.0f};
  LookAtCtl::LimitEyeCone(behind);
  EXPECT_TRUE(SamePoint(behind, {0.0f, 0.0f, 50.0f}, 0.0f));
}

TEST(ZLnkAnimFacial, DecayTowardsZero) {
  StandardPoseRig rig;
  ASSERT_EQ(rig.controller.GetFacialChannelCount(), kStandardFacialChannels);
  float* w = rig.controller.m_pFacialWeights;
  // Each weight moves towards zero by the same 0.5 in 0.1 s rather than by a share of itself, so
  // 1.0 becomes 0.5. A weight nearer than that, of either sign, stops at zero without crossing it.
  const float before[4] = {1.0f, -0.5f, 0.02f, 0.0f};
  std::memcpy(w, before, sizeof before);
  rig.controller.DecayFacialWeights(0.1f);
  EXPECT_FLOAT_EQ(w[0], 0.5f);
  EXPECT_EQ(w[1], 0.0f);
  EXPECT_EQ(w[2], 0.0f);
  EXPECT_EQ(w[3], 0.0f);
}

TEST(ZLnkAnimFacial, RemapCoversEveryFacialNameIndex) {
  StandardPoseRig rig;
  const std::int16_t* remap = rig.controller.GetFacialRemap();
  ASSERT_NE(remap, nullptr);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(remap[i], i < kStandardFacialChannels ? i : -1) << i;
  StandardPoseRig plain(false);
  plain.controller.m_pFacialRemap = nullptr;
  EXPECT_EQ(plain.controller.GetFacialRemap(), nullptr);
}

int BoneNamed(const StandardPoseRig& rig, const char* name) {
  for (int b = 0; b < rig.skeleton.BoneCount(); ++b)
    if (std::strcmp(rig.skeleton.definitions[std::size_t(b)].name, name) == 0) return b;
  // The failure is recorded without stopping the test, so the caller carries on with bone 0 and
  // its later checks may fail too.
  ADD_FAILURE() << name;
  return 0;
}

TEST(ZLnkAnimFacial, WeightsMoveAndTurnTheirBones) {
  StandardPoseRig rig;
  float* w = rig.controller.m_pFacialWeights;
  w[8] = 0.5f;   // "M_JawOpen": the jaw turns 0.3 about the head's second (side) axis
  w[9] = 0.25f;  // "B_BrowUp": both brows rise by 0.5 along the head's first (up) axis
  const int jaw = BoneNamed(rig, "xtra_Jaw");
  const int brows[2] = {BoneNamed(rig, "xtra_Brow_L"), BoneNamed(rig, "xtra_Brow_R")};
  const int eye = BoneNamed(rig, "xtra_Eye_L");
  rig.controller.ApplyFacialBones();
  // The sine and cosine take the half angle, so weight 0.5 on the jaw channel gives a full turn of
  // 0.6 radians.
  EXPECT_TRUE(SameRotation(rig.Rotation(jaw), {0.0f, std::sin(0.3f), 0.0f, std::cos(0.3f)}));
  for (int brow : brows)
    EXPECT_TRUE(SamePoint(rig.Position(brow), Add(rig.BindOffset(brow), {0.25f, 0.0f, 0.0f}), 1e-6f));
  EXPECT_TRUE(SameRotation(rig.Rotation(eye), {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f));  // no weight

  // "B_Blink" closes the upper lids (down about the side axis) and lifts the lower ones a
  // little; "C_Smile_C" draws the mouth's corners up.
  w[10] = 0.5f;
  w[11] = 0.5f;
  const int lidUpper = BoneNamed(rig, "xtra_LidUpper_R"), lidLower = BoneNamed(rig, "xtra_LidLower_R");
  const int corner = BoneNamed(rig, "xtra_MouthCorner_R");
  // The weights for jaw and brows are still set in this second call. Lids and mouth corners had
  // zero weight in the first, so only this call moves them and their checks do not depend on
  // whether calls add up.
  rig.controller.ApplyFacialBones();
  EXPECT_TRUE(SameRotation(rig.Rotation(lidUpper), {0.0f, std::sin(-0.4f), 0.0f, std::cos(-0.4f)}));
  EXPECT_TRUE(SameRotation(rig.Rotation(lidLower), {0.0f, std::sin(0.1f), 0.0f, std::cos(0.1f)}));
  EXPECT_GT(rig.Position(corner).x, rig.BindOffset(corner).x + 0.5f);  // the head's first axis is up
}

TEST(ZLnkAnimFacial, OffsetsPastTheBonesOrWithoutAnAxisAreLeftOut) {
  ZSkeletonPrim s = MakeStandardSkeleton();
  // The bone index equals the bone count, one past the last record, so applying this entry would
  // write outside the bones.
  s.facial.channels[8].push_back({{0.0f, 0.0f, 1.0f}, 1.0f, {5.0f, 5.0f, 5.0f}, s.BoneCount()});
  s.facial.channels[9].push_back({{0.0f, 0.0f, 0.0f}, 1.0f, {0.0f, 0.0f, 1.0f}, 6});  // the head
  const ZRenderBoneResources r = ZRenderBoneResources::FromSkeleton(s, 1);
  ZLnkAnimController c;
  // Every key is 1, the id under which FromSkeleton was asked to file the skeleton's resources.
  ZRenderEntryBones entry(c, r, {1, 1, 1, 1, 1}, true, s.BoneCount());
  c.RestoreBones();
  c.m_pFacialWeights[8] = 1.0f;
  c.m_pFacialWeights[9] = 1.0f;
  c.ApplyFacialBones();
  const float* head = entry.GetBoneRecords() + 6 * 12;
  // A zero tolerance is used because an axis of zero length cannot be normalised; the entry must
  // leave the head's rotation exactly at identity.
  EXPECT_TRUE(SameRotation(RecordRotation(head), {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f));
  EXPECT_TRUE(SamePoint(RecordPosition(head), {10.0f, 0.0f, 2.0f}, 0.0f));
}

}  // namespace
}  // namespace vq
