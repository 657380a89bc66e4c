/*
 * Checks the static operations of ZChannelPose: its group, name and remap tables, the rest pose,
 * blending, timed fades, mirroring and the choice of aim frames. The pose tests start from
 * PoseRest or PoseVaried, change a few channels, run an operation that works in place and compare
 * the result with hand-computed values. Timed fades also carry state between calls in the caller's
 * ZBodyGroupBlend records, one for each of the nine groups. Copied or negated values are compared
 * exactly, while results of arithmetic are mostly given a tolerance.
 */
#include "engine/geomsextend/animation/controller/ZChannelPose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace vq {
namespace {

ZChannelPose PoseRest() {
  ZChannelPose p;
  ZChannelPose::Reset(p);
  return p;
}

// A pose unlike the rest pose in every float: unit rotations, distinct channels.
ZChannelPose PoseVaried(float seed) {
  ZChannelPose p;
  for (int r = 0; r < ZChannelPose::kRotations; ++r) {
    // The last component is 0.7 + seed, so for the seeds used here (0.2, 0.3 and 1.1) the
    // quaternion is never zero and Normalize has a length to divide by.
    ZQuat q{std::sin(seed + float(r)), std::cos(2.0f * seed + float(r)), 0.3f * float(r) - 1.0f, 0.7f + seed};
    ZQuat::Normalize(q);
    p.m_Rotations[r] = q;
  }
  for (int c = 0; c < ZChannelPose::kChannels; ++c) p.m_Channels[c] = 0.37f * std::sin(seed * 3.0f + float(c));
  return p;
}

// Counts in floats over the whole pose: rotation r starts at 4 * r and channel c at 40 + c. The
// comparison is bitwise, so 0.0 and -0.0 count as different.
bool PoseSameFloats(const ZChannelPose& a, const ZChannelPose& b, int firstFloat, int count) {
  return std::memcmp(a.Floats() + firstFloat, b.Floats() + firstFloat, sizeof(float) * std::size_t(count)) == 0;
}

TEST(ZChannelPose, TablesCoverTheChannelSpaceOnce) {
  int channelOwner[ZChannelPose::kChannels];
  int rotationOwner[ZChannelPose::kRotations];
  // -1 marks an entry no group has claimed. The first loop over the groups then catches overlaps,
  // and the loops after it catch gaps.
  for (int& o : channelOwner) o = -1;
  for (int& o : rotationOwner) o = -1;
  for (int g = 0; g < ZChannelPose::kBodyGroups; ++g) {
    int first, count;
    ZChannelPose::GroupChannels(g, &first, &count);
    for (int c = first; c < first + count; ++c) {
      EXPECT_EQ(channelOwner[c], -1) << "channel " << c;
      channelOwner[c] = g;
    }
    ZChannelPose::GroupRotations(g, &first, &count);
    for (int r = first; r < first + count; ++r) {
      EXPECT_EQ(rotationOwner[r], -1) << "rotation " << r;
      rotationOwner[r] = g;
    }
  }
  for (int c = 0; c < ZChannelPose::kChannels; ++c) EXPECT_NE(channelOwner[c], -1) << "channel " << c;
  for (int r = 0; r < ZChannelPose::kRotations; ++r) EXPECT_NE(rotationOwner[r], -1) << "rotation " << r;
  EXPECT_EQ(rotationOwner[3], 2);
  EXPECT_EQ(rotationOwner[9], 6);
  EXPECT_EQ(channelOwner[10], 3);
  EXPECT_EQ(channelOwner[43], 7);

  EXPECT_STREQ(ZChannelPose::GroupName(4), "Right Leg");
  EXPECT_STREQ(ZChannelPose::ChannelName(0), "Pelvis x");
  EXPECT_STREQ(ZChannelPose::ChannelName(4), "");
  EXPECT_STREQ(ZChannelPose::ChannelName(15), "Right Toe");
  EXPECT_STREQ(ZChannelPose::ChannelName(27), "Left F0C");
  EXPECT_STREQ(ZChannelPose::ChannelName(63), "Right F4C");
  for (int c = 44; c < 64; ++c) {
    // substr(4) drops "Left", so channel 63 must be "Right" plus the " F4C" of channel 43. The
    // right hand's channels lie 20 above the left hand's.
    EXPECT_EQ(std::string(ZChannelPose::ChannelName(c)),
              "Right" + std::string(ZChannelPose::ChannelName(c - 20)).substr(4));
  }
  // Must stay in ascending order, because the loop below walks it with a single cursor and an
  // entry out of order would block the ones after it.
  const int linear[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 16, 17, 18, 20, 21, 22};
  int n = 0;
  for (int c = 0; c < ZChannelPose::kChannels; ++c) {
    // The bound is tested first, since n runs past the last entry once channel 22 has matched.
    const bool isLinear = n < int(std::size(linear)) && linear[n] == c;
    if (isLinear) ++n;
    EXPECT_EQ(ZChannelPose::IsAngleChannel(c), !isLinear) << "channel " << c;
  }

  // The checked entries are float offsets into the pose: rotations step by four floats, so 9 gives
  // 36, and channels follow by one, so 10 gives 40 and 73 gives 40 + 63 = 103.
  const std::int16_t* remap = ZChannelPose::ChannelRemap();
  EXPECT_EQ(remap[0], 0);
  EXPECT_EQ(remap[9], 36);
  EXPECT_EQ(remap[10], 40);
  EXPECT_EQ(remap[73], 103);
}

TEST(ZChannelPose, RestPose) {
  const ZChannelPose p = PoseRest();
  const float h = 0.70710677f;
  const ZQuat expected[10] = {{h, h, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {h, -h, 0, 0},
                              {h, -h, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}, {0, 1, 0, 0}, {0, 0, 0, 1}};
  for (int r = 0; r < 10; ++r) {
    // A bitwise match fixes the sign of each quaternion too, although q and -q are the same
    // rotation.
    EXPECT_EQ(std::memcmp(&p.m_Rotations[r], &expected[r], sizeof(ZQuat)), 0) << "R" << r;
  }
  for (int c = 0; c < 64; ++c) {
    float want = 0.0f;
    if (c == 1) want = 1.0f;
    if (c == 3) want = 30.0f;
    if (c == 16 || c == 20) want = -0.2f;
    if (c == 18) want = 0.3f;
    if (c == 22) want = -0.3f;
    EXPECT_EQ(p.m_Channels[c], want) << "channel " << c;
  }
}

TEST(ZChannelPose, BlendByKindOfChannel) {
  ZChannelPose a = PoseRest(), b = PoseRest();
  a.m_Channels[12] = 2.0f;  // linear (right foot y)
  b.m_Channels[12] = 6.0f;
  a.m_Channels[14] = 3.0f;  // angle (right leg turn): the short way through pi
  b.m_Channels[14] = -3.0f;
  a.m_Channels[15] = 0.5f;  // angle without wrap
  b.m_Channels[15] = 1.5f;
  a.m_Channels[20] = 0.0f;  // right hand (3, 0, 0) and (0, 0, 1): the blended vector keeps the blended length
  // The rest pose holds -0.2 here, which has to be cleared for b's hand vector to be exactly (0,
  // 0, 1).
  b.m_Channels[20] = 0.0f;
  a.m_Channels[20] = 3.0f;
  a.m_Channels[22] = 0.0f;
  b.m_Channels[22] = 1.0f;
  a.m_Channels[0] = 5.0f;   // torso, not in the mask
  b.m_Channels[0] = -5.0f;
  const float h = 0.70710677f;
  b.m_Rotations[5] = {0.0f, 0.0f, 0.0f, 1.0f};
  a.m_Rotations[5] = {h, 0.0f, 0.0f, h};
  // The weight belongs to a, which also receives the result: channel 12 becomes 0.25 * 2 + 0.75 *
  // 6 = 5.
  ZChannelPose::Blend(a, b, 0.25f, ZChannelPose::kRightLeg | ZChannelPose::kRightArm);

  EXPECT_FLOAT_EQ(a.m_Channels[12], 5.0f);
  // 3.0 and -3.0 + 2pi = 3.283: 0.25 x 3 + 0.75 x 3.283 = 3.212, past pi, so -3.071.
  EXPECT_NEAR(a.m_Channels[14], 0.75f + 0.75f * (6.2831855f - 3.0f) - 6.2831855f, 1e-5f);
  EXPECT_FLOAT_EQ(a.m_Channels[15], 1.25f);
  // The blended length is 1.5, but the blended vector (0.75, 0, 0.75) is only about 1.061 long, so
  // it is scaled by about 1.414 and both channels end near 1.061.
  const float len = 0.25f * 3.0f + 0.75f * 1.0f;
  const float vx = 0.75f, vz = 0.75f;
  const float s = len / std::sqrt(vx * vx + vz * vz);
  EXPECT_NEAR(a.m_Channels[20], vx * s, 1e-6f);
  EXPECT_NEAR(a.m_Channels[22], vz * s, 1e-6f);
  EXPECT_EQ(a.m_Channels[0], 5.0f);
  // 0.75 of the way from the quarter turn to identity: an eighth... of the angle left.
  EXPECT_NEAR(2.0f * std::acos(a.m_Rotations[5].w), 0.25f * 1.5707964f, 1e-3f);
  EXPECT_EQ(a.m_Rotations[0].x, h);  // torso untouched

  // A zero hand vector stays zero.
  ZChannelPose z = PoseRest(), y = PoseRest();
  // Restoring the length means dividing by that of the blended vector. With both hands at zero an
  // unguarded division would give NaN, which fails the equality below.
  for (int c = 16; c < 19; ++c) z.m_Channels[c] = y.m_Channels[c] = 0.0f;
  ZChannelPose::Blend(z, y, 0.5f, ZChannelPose::kLeftArm);
  for (int c = 16; c < 19; ++c) EXPECT_EQ(z.m_Channels[c], 0.0f);
}

// A fade of a fixed target is linear in time, whatever the frame rate, and reaches the
// target exactly when its time runs out.
TEST(ZChannelPose, FadeIsLinearInTimeAtAnyFrameRate) {
  for (float fps : {25.0f, 60.0f, 7.0f}) {
    SCOPED_TRACE(::testing::Message() << fps << " frames a second");
    ZChannelPose current = PoseRest(), target = PoseRest();
    current.m_Channels[7] = 0.0f;
    target.m_Channels[7] = 10.0f;
    ZBodyGroupBlend records[9];
    // The records outlive the calls and hold the driver and the frames still to fade, while fresh
    // is passed unchanged every time. The ten frames of fresh count only when the driver changes;
    // otherwise the fade would restart on each call.
    for (ZBodyGroupBlend& r : records) r = {7, 0.0f};
    ZBodyGroupBlend fresh[9];
    for (ZBodyGroupBlend& r : fresh) r = {8, 10.0f};  // a new driver, 10 frames = 0.4 s
    const float dt = 1.0f / fps;
    float t = 0.0f;
    // The small slack keeps rounding in the summed time from dropping the step that ends at 0.4 s.
    while (t + dt <= 0.4f + 1e-6f) {
      ZChannelPose::BlendGroupsOverTime(current, ZChannelPose::kLeftLeg, target, records, fresh, dt);
      t += dt;
      EXPECT_NEAR(current.m_Channels[7], 10.0f * std::min(t / 0.4f, 1.0f), 1e-3f) << "at " << t;
    }
    // At 7 frames a second the loop stops after two steps, at 0.286 s, and this call runs past the
    // end to 0.429 s, so it must stop at the target. At 25 and 60 the fade is already over and the
    // pose must simply stay there.
    ZChannelPose::BlendGroupsOverTime(current, ZChannelPose::kLeftLeg, target, records, fresh, dt);
    EXPECT_EQ(current.m_Channels[7], 10.0f);
    EXPECT_EQ(records[3].m_iPackedId, 8);
    EXPECT_EQ(records[3].m_fFrames, 0.0f);
    EXPECT_EQ(records[4].m_iPackedId, 7);  // not in the mask
  }
}

TEST(ZChannelPose, FadeStartsByDriver) {
  struct Case {
    const char* what;
    ZBodyGroupBlend stored, fresh;
    bool snaps;
  };
  const Case cases[] = {
      {"nothing drove the group before", {-1, 0.0f}, {5, 10.0f}, true},
      {"a new driver fades in", {4, 0.0f}, {5, 10.0f}, false},
      {"a new driver with blend 0 snaps", {4, 0.0f}, {5, 0.0f}, true},
      {"the same driver follows its target at once", {5, 0.0f}, {5, 10.0f}, true},
      {"a group left without a driver takes the target", {5, 6.0f}, {-1, 0.0f}, true},
  };
  for (const Case& c : cases) {
    ZChannelPose current = PoseRest(), target = PoseRest();
    target.m_Channels[1] = 3.0f;
    ZBodyGroupBlend records[9], fresh[9];
    for (int g = 0; g < 9; ++g) {
      records[g] = c.stored;
      fresh[g] = c.fresh;
    }
    ZChannelPose::BlendGroupsOverTime(current, ZChannelPose::kTorso, target, records, fresh, 0.04f);
    // 0.04 s is one frame at 25 a second, a tenth of the ten-frame fade, so the fading case goes
    // from the rest value 1.0 to 1.2 on its way to 3.0. A snap must give the target exactly.
    if (c.snaps) EXPECT_EQ(current.m_Channels[1], 3.0f) << c.what;
    else EXPECT_NEAR(current.m_Channels[1], 1.0f + 2.0f * 0.1f, 1e-5f) << c.what;
    // The record takes the new id in each case, even -1, so after a gap without a driver the next
    // one snaps as in the first case.
    EXPECT_EQ(records[0].m_iPackedId, c.fresh.m_iPackedId) << c.what;
  }
}

TEST(ZChannelPose, AngleFadePassesThroughPi) {
  ZChannelPose current = PoseRest(), target = PoseRest();
  current.m_Channels[19] = 3.0f;  // left arm turn
  target.m_Channels[19] = -3.0f;
  ZBodyGroupBlend records[9], fresh[9];
  for (int g = 0; g < 9; ++g) {
    records[g] = {1, 0.0f};
    fresh[g] = {2, 10.0f};
  }
  float previous = 3.0f;
  for (int frame = 0; frame < 10; ++frame) {
    ZChannelPose::BlendGroupsOverTime(current, ZChannelPose::kLeftArm, target, records, fresh, 0.04f);
    const float v = current.m_Channels[19];
    // The short way is only 0.283 long, about 0.028 a frame. A plain interpolation from 3 to -3
    // would pass through 0 and fail here.
    EXPECT_TRUE(std::fabs(v) >= 3.0f - 1e-4f) << "frame " << frame << ": " << v << " left the short way";
    // Values past pi wrap to the negative side: the sixth frame reaches 3.170, which is stored as
    // -3.113.
    EXPECT_LE(v, 3.1415927f);
    previous = v;
  }
  EXPECT_EQ(previous, -3.0f);
}

TEST(ZChannelPose, MirrorTwiceRestoresTheGroups) {
  const unsigned masks[] = {ZChannelPose::kAllGroups, ZChannelPose::kLeftLeg, ZChannelPose::kRightArm | ZChannelPose::kSpine,
                            ZChannelPose::kLeftHand | ZChannelPose::kHead};
  for (unsigned mask : masks) {
    const ZChannelPose original = PoseVaried(0.3f);
    ZChannelPose p = original;
    const unsigned once = ZChannelPose::Mirror(p, mask);
    EXPECT_FALSE(PoseSameFloats(p, original, 0, ZChannelPose::kFloats)) << mask;
    // The same mask is passed again, not the returned one. Both sides must come back, so Mirror
    // has to exchange the two sides rather than copy one over the other.
    ZChannelPose::Mirror(p, mask);
    // Starts at float 4 and so leaves out the torso rotation, whose mirror goes through a
    // quaternion product. The nine other rotations and all 64 channels must match bit for bit.
    EXPECT_TRUE(PoseSameFloats(p, original, 4, 4 * 9 + 64)) << "mask " << mask;
    EXPECT_EQ(ZChannelPose::MirrorMask(once), mask);
  }
  // Side bits change places, while bit 0 has no opposite side and stays.
  EXPECT_EQ(ZChannelPose::MirrorMask(ZChannelPose::kLeftLeg | ZChannelPose::kRightArm | ZChannelPose::kLeftHand | 1u),
            ZChannelPose::kRightLeg | ZChannelPose::kLeftArm | ZChannelPose::kRightHand | 1u);
}

TEST(ZChannelPose, MirrorRules) {
  ZChannelPose p = PoseVaried(1.1f);
  // Mirror overwrites its argument, so the expected values are read from this copy.
  const ZChannelPose o = p;
  const unsigned out = ZChannelPose::Mirror(p, ZChannelPose::kAllGroups);
  EXPECT_EQ(out, ZChannelPose::kAllGroups);
  const float* c = p.m_Channels;
  const float* k = o.m_Channels;
  EXPECT_EQ(c[0], -k[0]);
  EXPECT_EQ(c[1], k[1]);
  EXPECT_EQ(c[4], -k[4]);
  EXPECT_EQ(c[3], k[3]);
  // Partners lie five channels apart in the legs, four in the arms and twenty in the hands.
  // Whether the value changes sign depends on the channel: 6 and 11 are negated, 7 and 12 are not.
  EXPECT_EQ(c[6], -k[11]);
  EXPECT_EQ(c[11], -k[6]);
  EXPECT_EQ(c[7], k[12]);
  EXPECT_EQ(c[9], -k[14]);
  EXPECT_EQ(c[15], k[10]);
  EXPECT_EQ(c[16], k[20]);
  EXPECT_EQ(c[18], -k[22]);
  EXPECT_EQ(c[23], k[19]);
  EXPECT_EQ(c[24], -k[44]);  // F00: even position, negated
  EXPECT_EQ(c[45], k[25]);   // F01: odd position
  EXPECT_EQ(c[26], -k[46]);
  const ZQuat& r1 = p.m_Rotations[1];
  EXPECT_EQ(r1.x, -o.m_Rotations[1].x);
  EXPECT_EQ(r1.z, -o.m_Rotations[1].z);
  EXPECT_EQ(r1.w, o.m_Rotations[1].w);
  EXPECT_EQ(p.m_Rotations[4].x, o.m_Rotations[5].x);
  EXPECT_EQ(p.m_Rotations[4].y, -o.m_Rotations[5].y);
  // Rotations 6 to 9 pair two apart, 6 with 8 and 7 with 9, unlike the neighbours 4 and 5.
  EXPECT_EQ(p.m_Rotations[9].w, -o.m_Rotations[7].w);
  EXPECT_EQ(p.m_Rotations[6].z, o.m_Rotations[8].z);
  // The torso: (-x, y, z, -w) x (0, 0, 1, 0) = (y, x, -w, -z) ... as a product.
  const ZQuat& t = o.m_Rotations[0];
  ZQuat want;
  // Quaternion products depend on operand order, and the bitwise comparison below holds Mirror to
  // this one.
  ZQuat::Mul(want, ZQuat{-t.x, t.y, t.z, -t.w}, ZQuat{0.0f, 0.0f, 1.0f, 0.0f});
  EXPECT_EQ(std::memcmp(&p.m_Rotations[0], &want, sizeof want), 0);
  // The rest torso mirrors onto itself up to sign: the body stays upright.
  ZChannelPose rest = PoseRest();
  ZChannelPose::Mirror(rest, ZChannelPose::kTorso);
  // The absolute value accepts q and -q alike, as both are the same rotation.
  EXPECT_NEAR(std::fabs(ZQuat::Dot(rest.m_Rotations[0], PoseRest().m_Rotations[0])), 1.0f, 1e-6f);
}

// Mirroring one leg of a freshly sampled pose moves it to the other side without moving the
// other side's earlier values into the group the mask left out.
TEST(ZChannelPose, MirrorSampledKeepsTheOtherSide) {
  const ZChannelPose before = PoseVaried(0.2f);
  ZChannelPose sampled = before;
  for (int c = 6; c <= 10; ++c) sampled.m_Channels[c] = 0.5f + float(c);  // this animation's left leg
  // The pose from before sampling is passed along so that the left leg can get its old values back
  // once the sampled ones have moved to the right.
  const unsigned out = ZChannelPose::MirrorSampled(sampled, ZChannelPose::kLeftLeg, before);
  EXPECT_EQ(out, ZChannelPose::kRightLeg);
  EXPECT_EQ(sampled.m_Channels[12], 7.5f);   // left foot y, now the right's
  EXPECT_EQ(sampled.m_Channels[11], -6.5f);
  EXPECT_TRUE(PoseSameFloats(sampled, before, 40 + 6, 5));                 // the left leg as it was
  EXPECT_TRUE(PoseSameFloats(sampled, before, 16, 4));                     // R4 as it was
  EXPECT_TRUE(PoseSameFloats(sampled, before, 40 + 16, 48));               // arms and hands untouched
}

TEST(ZChannelPose, AimGridFrames) {
  struct Case {
    float yaw, pitch;
    float frameA, frameB, weight;
  };
  const float centre = 32.0f;
  // Frames are column + 65 * row, with yaw pi at column 32 and pitch pi/2 on row 0. The weight is
  // the share of frameA: at pitch 1.0 it is (1.0 - 0.785) * 1.273 = 0.273 for row 0, and the rest
  // goes to row 2. A weight of 0 shows frameB alone.
  const Case cases[] = {
      {3.1415927f, 1.5707964f, centre, centre + 130.0f, 1.0f},  // centre: frame 32 alone
      {3.1415927f, 0.2f, centre + 130.0f, centre + 195.0f, 0.0f},  // row 3 alone
      {3.1415927f, 1.0f, centre, centre + 130.0f, (1.0f - 0.7853982f) * 1.2732395f},  // rows 0 and 2
      {3.1415927f, 2.0f, centre, centre + 65.0f, 1.0f - (2.0f - 1.5707964f) * 1.2732395f},
      {3.1415927f, 2.9f, centre + 65.0f, centre + 260.0f, 0.0f},  // row 4 alone
      {0.0f, 0.5f, 130.0f, 195.0f, (0.5f - 0.2617994f) * 1.9098593f},
      {-1.0f, -1.0f, 130.0f, 195.0f, 0.0f},                         // clamped low
      {9.0f, 4.0f, 64.0f + 65.0f, 64.0f + 260.0f, 0.0f},            // clamped high
  };
  for (const Case& c : cases) {
    float a, b, w;
    ZChannelPose::AimGridFrames(&a, &b, &w, c.yaw, c.pitch);
    SCOPED_TRACE(::testing::Message() << "yaw " << c.yaw << " pitch " << c.pitch);
    EXPECT_NEAR(a, c.frameA, 1e-3f);
    EXPECT_NEAR(b, c.frameB, 1e-3f);
    EXPECT_NEAR(w, c.weight, 1e-5f);
  }
}

}  // namespace
}  // namespace vq
