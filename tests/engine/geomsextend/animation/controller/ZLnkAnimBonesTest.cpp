// Bone tracks, fading, restoring and composing on the standard skeleton.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"
#include "engine/geomsextend/animation/controller/ZPoseMath.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/animation/database/ZAnimResourceWriter.h"
#include "engine/geomsextend/animation/tracks/AnimTrackEncoder.h"
#include "tests/engine/geomsextend/animation/controller/AnimTestGeoms.h"
#include "tests/engine/geomsextend/animation/controller/StandardPoseRig.h"

namespace vq {
namespace {

using namespace pose_math;
using test::SamePoint;
using test::SameRotation;
using test::StandardPoseRig;

// Fills in what sampling would leave for one bone, so the fade tests can choose the pose, driver
// id and blend time without an animation.
void SetBoneRecord(float* r, const ZQuat& q, const ZVec3& p, std::int32_t id, float blend) {
  SetRecordRotation(r, q);
  SetRecordPosition(r, p);
  SetRecordPackedId(r, id);
  r[ZLnkAnimController::kRecordBlendFrames] = blend;
}

// Each update after the first runs in the order the fade relies on: RestoreBones brings back the
// previous pose, the bone's record is overwritten with the new target, and FadeBones blends
// between the two and keeps the result as the next previous bone.
TEST(ZLnkAnimBones, FadeFollowsANewDriverOverItsBlendFrames) {
  StandardPoseRig rig;
  ZLnkAnimController& c = rig.controller;
  const int bone = rig.Bone(15);
  ZQuat q1, q2;
  ZQuat::FromAxisAngle(q1, {0.0f, 0.0f, 1.0f}, 0.4f);
  ZQuat::FromAxisAngle(q2, {0.0f, 1.0f, 0.0f}, 1.2f);
  const ZVec3 p1 = {10.0f, 0.0f, 0.0f}, p2 = {20.0f, 4.0f, -8.0f};

  // A bone whose previous driver was none takes its new pose at once.
  ASSERT_EQ(RecordPackedId(c.GetPreviousBone(bone)), -1);
  // The blend of 10 must have no effect here, because with a previous id of -1 there is no earlier
  // pose to fade from.
  SetBoneRecord(rig.Record(bone), q1, p1, 5, 10.0f);
  c.FadeBones(0.04f);
  EXPECT_TRUE(SameRotation(rig.Rotation(bone), q1, 0.0f));
  EXPECT_EQ(RecordPackedId(c.GetPreviousBone(bone)), 5);

  // A new driver with blend 10 at 25 frames a second: linear in time, there after 0.4 s.
  for (int frame = 1; frame <= 10; ++frame) {
    c.RestoreBones();
    // The full target and a blend of 10 are written every frame. From the second frame on the id
    // matches the previous one, so the time left must come from the stored record, or the fade
    // would never finish.
    SetBoneRecord(rig.Record(bone), q2, p2, 6, 10.0f);
    c.FadeBones(0.04f);
    const float done = float(frame) / 10.0f;
    // On frame 3, for instance, done is 0.3 and the position must be (13, 1.2, -2.4).
    EXPECT_TRUE(SamePoint(rig.Position(bone), Add(p1, Scaled(Sub(p2, p1), done)), 1e-4f)) << frame;
    // The last frame is left out because there the rotation has to equal q2, which is checked
    // exactly after the loop.
    if (frame < 10) {
      EXPECT_FALSE(SameRotation(rig.Rotation(bone), q2, 1e-4f)) << frame;
    }
  }
  EXPECT_TRUE(SameRotation(rig.Rotation(bone), q2, 0.0f));
  EXPECT_TRUE(SameRotation(RecordRotation(c.GetPreviousBone(bone)), q2, 0.0f));
  EXPECT_EQ(c.GetPreviousBone(bone)[ZLnkAnimController::kRecordBlendFrames], 0.0f);

  // Blend 0 snaps; at 60 frames a second a blend of 10 is half-way after 0.2 s.
  c.RestoreBones();
  SetBoneRecord(rig.Record(bone), q1, p1, 7, 0.0f);
  c.FadeBones(1.0f / 60.0f);
  EXPECT_TRUE(SamePoint(rig.Position(bone), p1, 0.0f));
  // Twelve steps of 1/60 s make 0.2 s, which is 5 of the 10 blend frames at 25 a second, so the
  // position ends half-way at (15, 2, -4).
  for (int frame = 1; frame <= 12; ++frame) {
    c.RestoreBones();
    SetBoneRecord(rig.Record(bone), q2, p2, 8, 10.0f);
    c.FadeBones(1.0f / 60.0f);
  }
  EXPECT_TRUE(SamePoint(rig.Position(bone), Add(p1, Scaled(Sub(p2, p1), 0.5f)), 1e-3f));
}

TEST(ZLnkAnimBones, RestoreBonesTakesThePreviousPose) {
  StandardPoseRig rig;
  for (int bone = 1; bone < rig.skeleton.BoneCount(); ++bone)
    for (int f = 0; f < 12; ++f) rig.Record(bone)[f] = -7.0f;
  rig.controller.RestoreBones();
  for (int bone = 1; bone < rig.skeleton.BoneCount(); ++bone) {
    const float* prev = rig.controller.GetPreviousBone(bone);
    // The -7 written above guarantees that a float RestoreBones fails to write shows up here. Bone
    // 0 is neither filled nor checked.
    EXPECT_EQ(std::memcmp(rig.Record(bone), prev, 9 * sizeof(float)), 0) << bone;
    // The position is stored a second time: floats 4 to 6 of the previous bone also go to floats 9
    // to 11 of the record.
    EXPECT_EQ(std::memcmp(rig.Record(bone) + 9, prev + 4, 3 * sizeof(float)), 0) << bone;
  }
}

TEST(ZLnkAnimBones, ComposeBonesMatchesAParentFirstReference) {
  StandardPoseRig rig;
  // The fixed seed keeps the random pose the same from run to run, so a failure can be repeated.
  std::mt19937 rng(24);
  std::normal_distribution<float> n;
  const int count = rig.skeleton.BoneCount();
  // Entry 0 stays at identity and the origin, so the reference composes the bones relative to the
  // root.
  std::vector<ZQuat> rot(std::size_t(count), ZQuat{0.0f, 0.0f, 0.0f, 1.0f});
  std::vector<ZVec3> pos(std::size_t(count), ZVec3{0.0f, 0.0f, 0.0f});
  for (int bone = 1; bone < count; ++bone) {
    // The four random values have to be normalised, since only a unit quaternion is a pure
    // rotation.
    const ZQuat q = Normalized({n(rng), n(rng), n(rng), n(rng)});
    const ZVec3 p = {n(rng) * 10.0f, n(rng) * 10.0f, n(rng) * 10.0f};
    SetRecordRotation(rig.Record(bone), q);
    SetRecordPosition(rig.Record(bone), p);
    const int parent = rig.skeleton.parents[std::size_t(bone)];
    // Relies on each parent having a lower index than its child, so that the parent's entry is
    // already composed when it is read.
    rot[std::size_t(bone)] = Mul(rot[std::size_t(parent)], q);
    // The offset is turned by the parent's composed rotation, not the bone's own, because it is
    // given in the parent's space.
    pos[std::size_t(bone)] = Add(pos[std::size_t(parent)], Rotate(rot[std::size_t(parent)], p));
  }
  float root[12];
  // Composing must leave the root's record as it is, even though the returned count includes the
  // root.
  std::memcpy(root, rig.Record(0), sizeof root);

  EXPECT_EQ(rig.controller.ComposeBones(), count);
  EXPECT_EQ(std::memcmp(root, rig.Record(0), sizeof root), 0);
  for (int bone = 1; bone < count; ++bone) {
    ZMatPos m;
    // ComposeBones replaces the rotation and position in the record with a ZMatPos, so from here
    // on the record can't be read as a quaternion. Comparing matrices also avoids the choice
    // between q and -q.
    std::memcpy(&m, rig.Record(bone), sizeof m);
    ZMat3 expected;
    ZMat3::FromQuat(expected, rot[std::size_t(bone)]);
    for (int f = 0; f < 9; ++f) EXPECT_NEAR(m.rot.Floats()[f], expected.Floats()[f], 1e-4f) << bone;
    // Wider than the rotation tolerance, because offsets of around ten units add up their rounding
    // along the chain of parents.
    EXPECT_TRUE(SamePoint(m.pos, pos[std::size_t(bone)], 2e-3f)) << bone;
  }
}

// Bone-track animations: 0 drives the first clavicle (id 14) and the first prop bone (58);
// 1 drives the clavicle otherwise (the header after 0, read with the alternate-header switch).
struct BoneTrackAnims {
  // Encodes both animations into one shared key buffer and describes each by its own header. The
  // order of the headers matters, as the alternate-header switch moves from one to the next.
  BoneTrackAnims() {
    ZQuat::FromAxisAngle(clavicle[0], {1.0f, 0.0f, 0.0f}, 0.5f);
    ZQuat::FromAxisAngle(clavicle[1], {0.0f, 1.0f, 0.0f}, 0.9f);
    ZQuat::FromAxisAngle(prop, {0.0f, 0.0f, 1.0f}, 0.3f);
    std::vector<std::uint8_t> keys;
    std::vector<Animation::Header> headers(2);
    for (int a = 0; a < 2; ++a) {
      std::vector<Animation::TrackKeys> tracks(a == 0 ? 2 : 1);
      tracks[0].id = 14;
      tracks[0].kind = 5;  // positions within +-100
      tracks[0].bits = 12;
      // Both frames hold the same key, so sampling between them at frame 0.5 gives the key itself
      // and the tests need no interpolated values.
      tracks[0].rotations = {clavicle[a], clavicle[a]};
      tracks[0].values = {4.0f, 12.0f, 0.0f, 4.0f, 12.0f, 0.0f};
      if (a == 0) {
        tracks[1].id = 58;
        tracks[1].kind = 4;
        tracks[1].bits = 12;
        tracks[1].rotations = {prop, prop};
        tracks[1].values = {1.0f, 2.0f, 3.0f, 1.0f, 2.0f, 3.0f};
      }
      Animation::Header& h = headers[std::size_t(a)];
      h.m_nFrames = 2;
      h.m_nSourceRate = 25;
      h.m_Flags = Animation::kFlagBoneTracks;
      // Has to be taken before encoding, while the buffer's size is still the place where this
      // animation's stream will start.
      h.m_Offset20 = std::int32_t(keys.size());
      h.m_Offset16 = h.m_RootTrackOffset = h.m_FacialTrackOffset = -1;
      std::string why;
      // EXPECT rather than ASSERT, because a fatal assertion returns from the function and can't
      // be used in a constructor.
      EXPECT_TRUE(Animation::EncodeTrackStream(tracks, 2, &keys, &why)) << why;
      while (keys.size() % 4) keys.push_back(0);
    }
    anims = std::make_unique<test::SmallAnimDataBase>(headers, keys);
  }
  ZQuat clavicle[2];
  ZQuat prop;
  std::unique_ptr<test::SmallAnimDataBase> anims;
};

// Fills channel 1 directly instead of going through a play call. SortChannels comes last because
// it orders the channels by the mode set here. The play id 7 is what the tests look for in the
// stamped records.
void PlayBoneTrackAnim(ZLnkAnimController& c, const Animation::Header* header, std::uint32_t extraMode) {
  Animation::ActiveAnimation& ch = c.m_Channels[1];
  ch.m_pHeader = header;
  ch.m_Mode = Animation::kStateLoop | Animation::kModeFullBody | extraMode;
  ch.m_fFrame = 0.5f;
  ch.m_fBlend = 6.0f;
  ch.m_iPlayId = 7;
  c.SortChannels();
}

TEST(ZLnkAnimBones, SampleBoneTracksStampsTheBonesItDrives) {
  BoneTrackAnims t;
  const ZAnimDataBase& db = t.anims->db;
  StandardPoseRig rig;
  PlayBoneTrackAnim(rig.controller, db.GetHeader(0), 0);
  // The play id sits in the upper 16 bits of the packed id.
  const std::int32_t packed = 7 << 16;
  const int clavicle = rig.Bone(14), prop = rig.Bone(58), otherProp = rig.Bone(59), untouched = rig.Bone(15);
  // Without this the bone would already be in its bind pose, and the check that sampling puts it
  // back would prove nothing.
  SetRecordRotation(rig.Record(otherProp), {1.0f, 0.0f, 0.0f, 0.0f});  // not the bind pose

  rig.controller.SampleBoneTracks(&db);
  EXPECT_TRUE(rig.controller.m_bPlayedThisUpdate);
  EXPECT_TRUE(SameRotation(rig.Rotation(clavicle), t.clavicle[0], 2e-3f));
  // Twelve bits over a range of 200 give steps of about 0.049, which the tolerance of 0.05 just
  // covers.
  EXPECT_TRUE(SamePoint(rig.Position(clavicle), {4.0f, 12.0f, 0.0f}, 0.05f));  // 12-bit over +-100
  EXPECT_EQ(RecordPackedId(rig.Record(clavicle)), packed);
  EXPECT_EQ(rig.Record(clavicle)[ZLnkAnimController::kRecordBlendFrames], 6.0f);
  EXPECT_TRUE(SameRotation(rig.Rotation(prop), t.prop, 2e-3f));
  EXPECT_EQ(RecordPackedId(rig.Record(prop)), packed);
  // The prop bone no track drove is back in its bind pose, unstamped; other bones untouched.
  EXPECT_TRUE(SameRotation(rig.Rotation(otherProp), {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f));
  EXPECT_TRUE(SamePoint(rig.Position(otherProp), rig.BindOffset(otherProp), 0.0f));
  EXPECT_EQ(RecordPackedId(rig.Record(otherProp)), -1);
  EXPECT_EQ(RecordPackedId(rig.Record(untouched)), -1);

  // With the alternate-header switch the header after the playing one drives the bones.
  StandardPoseRig alt;
  PlayBoneTrackAnim(alt.controller, db.GetHeader(0), 0);
  // db is a const reference to this same object, so the switch set here is seen by the sampling
  // call below.
  t.anims->db.SetAlternateHeader(true);
  alt.controller.SampleBoneTracks(&db);
  t.anims->db.SetAlternateHeader(false);
  EXPECT_TRUE(SameRotation(alt.Rotation(clavicle), t.clavicle[1], 2e-3f));
  // The second animation has no track for bone 58, so the prop returns to its bind rotation
  // although the playing header has one.
  EXPECT_TRUE(SameRotation(alt.Rotation(prop), {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f));
}

TEST(ZLnkAnimBones, MirroredChannelDrivesTheOtherPropBoneMirrored) {
  BoneTrackAnims t;
  StandardPoseRig rig;
  PlayBoneTrackAnim(rig.controller, t.anims->db.GetHeader(0), Animation::kModeMirrored);
  const int prop = rig.Bone(58), otherProp = rig.Bone(59);
  rig.controller.SampleBoneTracks(&t.anims->db);
  // Track 58 lands on bone 59 reflected: rotation (x, -y, z, -w) turned half round the first
  // axis, position y negated; bone 58, undriven, is back in its bind pose.
  const ZQuat mirrored = Mul({t.prop.x, -t.prop.y, t.prop.z, -t.prop.w}, {1.0f, 0.0f, 0.0f, 0.0f});
  EXPECT_TRUE(SameRotation(rig.Rotation(otherProp), mirrored, 2e-3f));
  EXPECT_TRUE(SamePoint(rig.Position(otherProp), {1.0f, -2.0f, 3.0f}, 1e-2f));
  EXPECT_EQ(RecordPackedId(rig.Record(otherProp)), std::int32_t(7 << 16));
  EXPECT_TRUE(SameRotation(rig.Rotation(prop), {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f));
  EXPECT_EQ(RecordPackedId(rig.Record(prop)), -1);
  // The clavicle is not exchanged or reflected: even in a mirrored channel, track 14 drives bone
  // 14 with its own rotation.
  EXPECT_TRUE(SameRotation(rig.Rotation(rig.Bone(14)), t.clavicle[0], 2e-3f));
}

TEST(ZLnkAnimBones, RawKeysDriveTheirListedBones) {
  // Raw keys for the second prop bone (59) and the first clavicle (14), two frames each.
  ZAnimResourceDesc d;
  ZAnimResourceDesc::Animation hold;
  hold.name = "Hold";
  hold.frames = 2;
  // This order also sets the order of the key blocks below; it need not be ascending.
  hold.rawBones = {59, 14};
  const float h = 0.70710677f;
  // Each key is seven floats, the rotation and then the position. All frames of one bone come
  // before the next bone, so two bones of two frames make 28 floats.
  hold.rawKeys = {0, 0, h, h, 1, 2, 3,   0, 0, h, h, 1, 2, 3,
                  h, 0, 0, h, 5, 6, 7,   h, 0, 0, h, 5, 6, 7};
  d.animations.push_back(hold);
  std::vector<std::uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(WriteAnimResource(d, &bytes, &error)) << error;
  ZAnimDataBase db;
  ASSERT_TRUE(db.LoadResource(bytes.data(), bytes.size(), &error)) << error;

  StandardPoseRig rig;
  PlayBoneTrackAnim(rig.controller, db.GetHeader(0), 0);
  const int firstProp = rig.Bone(58), secondProp = rig.Bone(59), clavicle = rig.Bone(14);
  SetRecordRotation(rig.Record(firstProp), {1.0f, 0.0f, 0.0f, 0.0f});
  rig.controller.SampleBoneTracks(&db);
  // The tolerance is far tighter than for the encoded tracks, because raw keys are plain floats
  // and lose nothing to quantisation.
  EXPECT_TRUE(SameRotation(rig.Rotation(secondProp), {0.0f, 0.0f, h, h}, 1e-6f));
  EXPECT_TRUE(SamePoint(rig.Position(secondProp), {1.0f, 2.0f, 3.0f}, 1e-6f));
  EXPECT_TRUE(SameRotation(rig.Rotation(clavicle), {h, 0.0f, 0.0f, h}, 1e-6f));
  EXPECT_TRUE(SamePoint(rig.Position(clavicle), {5.0f, 6.0f, 7.0f}, 1e-6f));
  EXPECT_EQ(RecordPackedId(rig.Record(clavicle)), -1);  // raw keys stamp nothing
  // The other prop bone, undriven, is back in its bind pose.
  EXPECT_TRUE(SameRotation(rig.Rotation(firstProp), {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f));
}

TEST(ZLnkAnimBones, FreeChannelsSampleNothing) {
  BoneTrackAnims t;
  StandardPoseRig rig;
  PlayBoneTrackAnim(rig.controller, t.anims->db.GetHeader(0), 0);
  // Cleared after SortChannels has run, so the channel may still be in the sorted order and
  // SampleBoneTracks has to look at the state itself.
  rig.controller.m_Channels[1].m_Mode &= ~Animation::kModeStateMask;
  rig.controller.m_bPlayedThisUpdate = false;
  // The record one past the last bone serves as the end of the range, so the copy takes in the
  // records of all bones, the root included.
  std::vector<float> before(rig.Record(0), rig.Record(rig.skeleton.BoneCount()));
  rig.controller.SampleBoneTracks(&t.anims->db);
  EXPECT_FALSE(rig.controller.m_bPlayedThisUpdate);
  EXPECT_EQ(std::memcmp(before.data(), rig.Record(0), before.size() * sizeof(float)), 0);
}

}  // namespace
}  // namespace vq
