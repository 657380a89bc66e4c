#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/geomsextend/animation/bones/ZBones.h"
#include "engine/geomsextend/animation/controller/ZBonePass.h"
#include "engine/geomsextend/animation/controller/ZChannelPose.h"
#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/database/ZAnimResourceWriter.h"
#include "engine/geomsextend/animation/skeleton/ZStandardSkeleton.h"
#include "engine/geomsextend/animation/tracks/AnimTrackEncoder.h"
#include "engine/geomsextend/animation/tracks/ZAnimBlockCache.h"
#include "engine/varev/ragdoll/IRagdoll.h"
#include "engine/zstdlib/math/ZMath.h"
#include "tests/engine/geomsextend/animation/controller/ChannelPoseTestAnims.h"

namespace vq {
namespace {

using test::ChannelAnim;

// The standard rig with its skeleton state, as a linked object holds them; records the hook
// calls.
struct PassObject : public IBonesObject, public IBonePassHooks {
  ZSkeletonPrim skeleton;
  test::StandardRig rig;
  ZBones bones;
  int aimUpdates = 0;
  bool stopSolving = false;
  bool firstPerson = false;
  ZBonePassFrame frame;

  explicit PassObject(bool channelPose = true, int boneCount = kStandardSkeletonBones)
      : skeleton(test::StandardSkeletonCutTo(boneCount)),
        rig(channelPose, skeleton),
        bones(skeleton.BoneCount()) {
    ZMat3::SetIdentity(frame.worldRotation);
    frame.worldPosition = {0.0f, 0.0f, 0.0f};
    frame.frameTime = 0.04f;
  }
  const ZSkeletonPrim* GetSkeleton() const override { return &skeleton; }
  float* GetRenderBoneSet() override { return rig.controller.m_pBoneRecords; }
  bool IsGeomAlive(std::uint32_t) const override { return true; }
  void UpdateAimPose(ZLnkAnimController& c) override {
    ++aimUpdates;
    if (stopSolving) c.m_bPlayedThisUpdate = false;
  }
  bool IsInFirstPersonCamera() override { return firstPerson; }
  std::uint32_t GetRenderBoneMask() override { return renderBoneMask; }
  std::uint32_t renderBoneMask = 0;
  bool Run(const ZAnimDataBase* db) {
    frame.db = db;
    ++frame.frameNumber;
    return ZBonePass::Run(rig.controller, bones, skeleton, *this, frame, this);
  }
  const float* Record(int bone) const { return rig.controller.m_pBoneRecords + 12 * bone; }
  ZVec3 Position(int standardId) const {
    const float* r = Record(skeleton.ChannelBone(standardId));
    return {r[9], r[10], r[11]};
  }
  ZMat3 Matrix(int standardId) const {
    ZMat3 m;
    std::memcpy(&m, Record(skeleton.ChannelBone(standardId)), sizeof m);
    return m;
  }
};

bool Finite(const float* f, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(f[i])) return false;
  return true;
}

float RowLength(const ZVec3& v) { return std::sqrt(ZVec3::Dot(v, v)); }

int PassBoneNamed(const ZSkeletonPrim& s, const char* name) {
  for (int b = 0; b < s.BoneCount(); ++b)
    if (std::strcmp(s.definitions[std::size_t(b)].name, name) == 0) return b;
  return -1;
}

ZVec3 PassMinus(const ZVec3& a, const ZVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

TEST(ZBonePass, RestPoseComposesIntoObjectSpace) {
  auto anims = test::MakeChannelAnims({{10, ZChannelPose::kSpine, 0, {{4, 0.0f}}}});
  PassObject o;
  ASSERT_TRUE(o.Run(&anims->db));
  for (int b = 0; b < kStandardSkeletonBones; ++b) {
    ASSERT_TRUE(Finite(o.Record(b), 12)) << "bone " << b;
    ZMat3 m;
    std::memcpy(&m, o.Record(b), sizeof m);
    EXPECT_NEAR(RowLength(m.row0), 1.0f, 1e-4f) << "bone " << b;
    EXPECT_NEAR(RowLength(m.row2), 1.0f, 1e-4f) << "bone " << b;
  }
  // Bone 0 ends as the identity at the origin; the skeleton's bounds follow the bones.
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  EXPECT_EQ(std::memcmp(o.Record(0), &identity, sizeof identity), 0);
  EXPECT_EQ(o.Record(0)[9], 0.0f);
  EXPECT_GT(o.bones.GetBoundsHalfSize().y, 20.0f);
  // Nothing played: the bones keep the previous pose, here the skeleton's bind pose.
  EXPECT_EQ(o.aimUpdates, 0);
  EXPECT_NEAR(o.Position(0).y, 84.0f, 1e-4f);
  EXPECT_NEAR(o.Position(5).y, 84.0f + 10.0f + 10.0f + 10.0f + 14.0f + 10.0f, 1e-3f);
}

// The rest channel pose, solved on the standard skeleton, stands the character up: feet on the
// ground under the hips, hands at the sides below the shoulders, the head on top.
TEST(ZBonePass, RestChannelPoseSolvesToAStandingBody) {
  auto anims = test::MakeChannelAnims({{10, ZChannelPose::kSpine, 0, {{4, 0.0f}}}});
  PassObject o;
  o.rig.Play(0, anims->Header(0), Animation::kStateLoop | Animation::kModeFullBody, 1);
  ASSERT_TRUE(o.Run(&anims->db));
  for (int b = 0; b < kStandardSkeletonBones; ++b) ASSERT_TRUE(Finite(o.Record(b), 12)) << "bone " << b;
  const float legs = o.rig.controller.m_fLegLength;
  const ZVec3 pelvis = o.Position(0), head = o.Position(5), chest = o.Position(3);
  EXPECT_NEAR(pelvis.y, legs, 1e-3f);
  for (int side = 0; side < 2; ++side) {
    const float out = side == 0 ? 1.0f : -1.0f;  // the first side is +x
    const ZVec3 hip = o.Position(side == 0 ? 6 : 10), foot = o.Position(side == 0 ? 8 : 12);
    const ZVec3 shoulder = o.Position(side == 0 ? 15 : 21), hand = o.Position(side == 0 ? 17 : 23);
    SCOPED_TRACE(side);
    EXPECT_GT(hip.x * out, 5.0f);
    EXPECT_NEAR(hip.y, pelvis.y, 5.0f);
    // The foot: on the ground, no wider than the hip, not in front of or behind the body.
    EXPECT_NEAR(foot.y, 0.0f, 3.0f);
    EXPECT_LE(std::fabs(foot.x), std::fabs(hip.x) + 1.0f);
    EXPECT_LT(std::fabs(foot.z), 5.0f);
    // The knee between hip and foot, the leg as long as its bones.
    const ZVec3 knee = o.Position(side == 0 ? 7 : 11);
    EXPECT_LT(knee.y, hip.y - 20.0f);
    EXPECT_GT(knee.y, foot.y + 20.0f);
    // The hand: at its side, between the hip and the shoulder, near the body's plane.
    EXPECT_GT(hand.x * out, 15.0f);
    EXPECT_LT(hand.x * out, 45.0f);
    EXPECT_LT(hand.y, shoulder.y - 10.0f);
    EXPECT_GT(hand.y, foot.y + 40.0f);
    EXPECT_LT(std::fabs(hand.z), 25.0f);
    EXPECT_GT(shoulder.x * out, 8.0f);
    EXPECT_LT(shoulder.y, head.y);
  }
  // The head on top, over the chest.
  EXPECT_GT(chest.y, pelvis.y + 20.0f);
  EXPECT_GT(head.y, chest.y + 15.0f);
  EXPECT_LT(std::fabs(head.x), 1e-3f);
  EXPECT_LT(std::fabs(head.z), 1e-3f);
  // The body faces -z, where the knees bend and the look-at takes ahead: the face is in front
  // of the head and the toes in front of the feet.
  for (const char* face : {"xtra_Eye_L", "xtra_Eye_R", "xtra_Nostril_L", "xtra_LipUpper"}) {
    const float* r = o.Record(PassBoneNamed(o.skeleton, face));
    EXPECT_LT(r[11], head.z - 5.0f) << face;
  }
  for (int side = 0; side < 2; ++side) {
    ZVec3 centre, half;
    ASSERT_TRUE(o.bones.GetBoneBox(centre, half, o, unsigned(o.skeleton.ChannelBone(side == 0 ? 9 : 13))));
    EXPECT_LT(centre.z, o.Position(side == 0 ? 8 : 12).z - 10.0f) << "toe " << side;
  }
  // The feet turn to the object's frame: their orientation matrices give the identity.
  ZMat3 foot;
  ZVec3 at;
  ZBones::ComposeBoneTransform(o.rig.controller.m_pBoneRecords, o.skeleton.orientations.data(),
                               o.skeleton.ChannelBone(8), foot, at);
  EXPECT_NEAR(foot.row1.y, 1.0f, 0.05f);
}

// The player seen from the first-person camera gets its spine corrected after the pose: the
// first spine bone moves between pelvis and chest. Another object, or the player in another
// camera, keeps the solved spine and turns the correction off.
TEST(ZBonePass, FirstPersonCameraCorrectsThePlayersSpine) {
  auto anims = test::MakeChannelAnims({{10, ZChannelPose::kSpine, 0, {{4, 0.0f}}}});
  struct Case {
    bool player, firstPerson;
    int mode;
  };
  for (const Case c : {Case{true, true, 0}, Case{true, false, -1}, Case{false, true, -1}}) {
    SCOPED_TRACE(testing::Message() << c.player << c.firstPerson);
    PassObject o;
    o.bones.m_bIsPlayer = c.player;
    o.firstPerson = c.firstPerson;
    o.rig.Play(0, anims->Header(0), Animation::kStateLoop | Animation::kModeFullBody, 1);
    ASSERT_TRUE(o.Run(&anims->db));
    EXPECT_EQ(ZBones::GetFirstPersonSpineMode(), c.mode);
    const float pelvis = o.Position(0).y, chest = o.Position(3).y;
    const float between = 0.8f * pelvis + 0.2f * chest;
    EXPECT_EQ(std::fabs(o.Position(1).y - between) < 1e-3f, c.mode == 0) << o.Position(1).y;
  }
}

// A channel animation moves the bones it solves; the object's aim update runs when something
// plays and may stop the solve for the frame.
TEST(ZBonePass, PlayingChannelsAreSolvedUnlessTheAimUpdateStopsIt) {
  auto anims = test::MakeChannelAnims({{10, ZChannelPose::kTorso, 0, {{1, 0.5f}}}});
  PassObject o;
  o.rig.Play(0, anims->Header(0), Animation::kStateLoop | Animation::kModeFullBody, 1);
  o.stopSolving = true;
  ASSERT_TRUE(o.Run(&anims->db));
  EXPECT_EQ(o.aimUpdates, 1);
  const float legs = o.rig.controller.m_fLegLength;
  EXPECT_NEAR(o.Position(0).y, 84.0f, 1e-4f);  // not solved: still the previous (bind) pose
  o.stopSolving = false;
  ASSERT_TRUE(o.Run(&anims->db));
  EXPECT_EQ(o.aimUpdates, 2);
  EXPECT_NEAR(o.Position(0).y, 0.5f * legs, 2e-3f * legs);
  // Solving stays: the next frame starts from the solved previous pose.
  o.rig.controller.m_Channels[0].m_Mode = 0;
  ASSERT_TRUE(o.Run(&anims->db));
  EXPECT_EQ(o.aimUpdates, 2);
  EXPECT_NEAR(o.Position(0).y, 0.5f * legs, 2e-3f * legs);
}

// Look-at and lean turn the bones of this frame only: the channel pose is put back after the
// solve, so the same target gives the same head every frame.
TEST(ZBonePass, LookAtAndLeanDoNotAccumulate) {
  auto anims = test::MakeChannelAnims({{10, ZChannelPose::kSpine, 0, {{4, 0.0f}}}});
  PassObject o;
  o.rig.Play(0, anims->Header(0), Animation::kStateLoop | Animation::kModeFullBody, 1);
  float* look = o.rig.controller.m_Records[ZLnkAnimController::kLookAtRecord];
  look[0] = 200.0f;
  look[1] = 170.0f;
  look[2] = 100.0f;
  look[ZLnkAnimController::kLookAtWeight] = 1.0f;
  look[ZLnkAnimController::kLookAtSpeed] = 100.0f;
  o.rig.controller.m_fLean[0] = 20.0f;
  const ZChannelPose before = *o.rig.controller.m_pChannelPose;
  ASSERT_TRUE(o.Run(&anims->db));
  const ZMat3 head1 = o.Matrix(5);
  ASSERT_TRUE(o.Run(&anims->db));
  const ZMat3 head2 = o.Matrix(5);
  EXPECT_NEAR(head1.row0.x, head2.row0.x, 1e-5f);
  EXPECT_NEAR(head1.row0.y, head2.row0.y, 1e-5f);
  EXPECT_NEAR(head1.row2.z, head2.row2.z, 1e-5f);
  // The solve saw the turn; the channel pose kept none of it.
  EXPECT_GT(std::fabs(head1.row0.x), 0.05f);
  EXPECT_EQ(std::memcmp(o.rig.controller.m_pChannelPose->m_Rotations + 1, before.m_Rotations + 1,
                        sizeof(ZQuat) * 3),
            0);
}

// Where a bone of the head looks: the image of its local z axis (the look-at and the eyes take
// a head's local +z as ahead).
ZVec3 PassGaze(const PassObject& o, int bone) {
  ZMat3 m;
  std::memcpy(&m, o.Record(bone), sizeof m);
  return m.row0;
}

// The standard skeleton is a full character: a look-at target to one side turns its head (and
// a little of its chest) that way and its eyes further; a skeleton of 70 bones turns only its
// eyes. Ahead is -z.
TEST(ZBonePass, StandardSkeletonLooksAtATarget) {
  auto anims = test::MakeChannelAnims({{10, ZChannelPose::kSpine, 0, {{4, 0.0f}}}});
  // The eyes follow only when the level's facial names hold the eight eye channels.
  ZAnimResourceDesc names;
  for (const char* name : kStandardFacialChannelNames) names.facialNames.push_back(name);
  std::vector<std::uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(WriteAnimResource(names, &bytes, &error)) << error;
  ZAnimDataBase facial;
  ASSERT_TRUE(facial.LoadResource(bytes.data(), bytes.size(), &error)) << error;
  ZLnkAnimController::ResolveEyeAimChannels(&facial);
  ASSERT_TRUE(ZLnkAnimController::IsEyeAimEnabled());

  const struct {
    const char* what;
    int bones;
    float side;  // the target's x; it stands 150 ahead at head height
  } cases[] = {{"+x", kStandardSkeletonBones, 150.0f},
               {"-x", kStandardSkeletonBones, -150.0f},
               {"ahead", kStandardSkeletonBones, 0.0f},
               {"70 bones", 70, 150.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PassObject o(true, c.bones);
    o.rig.Play(0, anims->Header(0), Animation::kStateLoop | Animation::kModeFullBody, 1);
    ASSERT_TRUE(o.Run(&anims->db));
    const int head = o.skeleton.ChannelBone(5), chest = o.skeleton.ChannelBone(3);
    const int eye = PassBoneNamed(o.skeleton, "xtra_Eye_L");
    ASSERT_GE(eye, 0);
    EXPECT_NEAR(PassGaze(o, head).z, -1.0f, 1e-4f);
    EXPECT_NEAR(PassGaze(o, eye).z, -1.0f, 1e-4f);
    // The head turns at 100 radians a second: there in a frame.
    float* look = o.rig.controller.m_Records[ZLnkAnimController::kLookAtRecord];
    const ZVec3 target{c.side, o.Position(5).y, -150.0f};
    look[0] = target.x;
    look[1] = target.y;
    look[2] = target.z;
    look[ZLnkAnimController::kLookAtWeight] = 1.0f;
    look[ZLnkAnimController::kLookAtSpeed] = 100.0f;
    ASSERT_TRUE(o.Run(&anims->db));
    ASSERT_TRUE(o.Run(&anims->db));
    const ZVec3 gazeHead = PassGaze(o, head), gazeChest = PassGaze(o, chest), gazeEye = PassGaze(o, eye);
    const float toward = c.side > 0.0f ? 1.0f : -1.0f;
    if (c.side == 0.0f) {
      EXPECT_NEAR(gazeHead.x, 0.0f, 1e-4f);
      EXPECT_NEAR(gazeEye.x, 0.0f, 0.05f);  // the eyes turn in a little
    } else if (c.bones <= 70) {
      EXPECT_NEAR(gazeHead.x, 0.0f, 1e-4f);
      EXPECT_NEAR(gazeChest.x, 0.0f, 1e-4f);
      // The eyes turn as far as their cone lets them (about 16 degrees).
      EXPECT_NEAR(gazeEye.x * toward, 0.28f, 0.03f);
    } else {
      // Of the 45 degree turn the head takes most, the chest a little.
      EXPECT_GT(gazeHead.x * toward, 0.5f);
      EXPECT_GT(gazeChest.x * toward, 0.02f);
      EXPECT_LT(gazeChest.x * toward, gazeHead.x * toward);
      // The eyes turn further that way.
      EXPECT_GT(gazeEye.x * toward, gazeHead.x * toward + 0.1f);
    }
  }
  ZLnkAnimController::ResolveEyeAimChannels(nullptr);
}

// Lean bends the standard skeleton's body over towards the lean (given in the world); a
// skeleton of 70 bones stays upright.
TEST(ZBonePass, StandardSkeletonLeans) {
  auto anims = test::MakeChannelAnims({{10, ZChannelPose::kSpine, 0, {{4, 0.0f}}}});
  const struct {
    const char* what;
    int bones;
    float lean[2];
  } cases[] = {{"+x", kStandardSkeletonBones, {20.0f, 0.0f}},
               {"-x", kStandardSkeletonBones, {-20.0f, 0.0f}},
               {"+z", kStandardSkeletonBones, {0.0f, 20.0f}},
               {"70 bones", 70, {20.0f, 0.0f}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PassObject o(true, c.bones);
    o.rig.Play(0, anims->Header(0), Animation::kStateLoop | Animation::kModeFullBody, 1);
    ASSERT_TRUE(o.Run(&anims->db));
    const ZVec3 upright = PassMinus(o.Position(5), o.Position(0));
    o.rig.controller.m_fLean[0] = c.lean[0];
    o.rig.controller.m_fLean[1] = c.lean[1];
    ASSERT_TRUE(o.Run(&anims->db));
    // The spine's first axis (up at rest; its image is the matrix's row2) and the line from the
    // pelvis to the head tilt the lean's way.
    const ZVec3 spine = o.Matrix(1).row2;
    const ZVec3 body = PassMinus(o.Position(5), o.Position(0));
    const float along[2] = {spine.x * c.lean[0] + spine.z * c.lean[1],
                            body.x * c.lean[0] + body.z * c.lean[1]};
    if (c.bones <= 70) {
      EXPECT_NEAR(along[0], 0.0f, 1e-3f);
      EXPECT_NEAR(body.x, upright.x, 1e-3f);
      EXPECT_NEAR(body.z, upright.z, 1e-3f);
      continue;
    }
    // 20 units of lean bend the body by 0.08 radians.
    EXPECT_NEAR(along[0] / 20.0f, std::sin(0.08f), 1e-3f);
    EXPECT_GT(along[1] / 20.0f, 1.0f);
  }
}

// Animations whose channels all move (every rotation turns, every value swings) over 30
// frames, one for the whole body and one for arms and head, in a loaded database.
struct MovingAnims {
  std::vector<std::uint8_t> bytes;
  ZAnimDataBase db;
  MovingAnims() {
    ZChannelPose rest;
    ZChannelPose::Reset(rest);
    ZAnimResourceDesc desc;
    const unsigned masks[2] = {ZChannelPose::kAllGroups,
                               ZChannelPose::kLeftArm | ZChannelPose::kRightArm | ZChannelPose::kHead};
    for (int a = 0; a < 2; ++a) {
      constexpr int kFrames = 30;
      std::vector<Animation::TrackKeys> tracks;
      for (int r = 0; r < ZChannelPose::kRotations; ++r) {
        Animation::TrackKeys t = test::ConstRotationTrack(r, rest.m_Rotations[r], kFrames);
        for (int f = 0; f < kFrames; ++f) {
          const float angle = 0.2f * std::sin(0.3f * float(f + 5 * a + r));
          ZQuat::Mul(t.rotations[std::size_t(f)], rest.m_Rotations[r],
                     {std::sin(angle), 0.0f, 0.0f, std::cos(angle)});
        }
        tracks.push_back(t);
      }
      for (int c = 0; c < ZChannelPose::kChannels; ++c) {
        Animation::TrackKeys t = test::ConstScalarTrack(10 + c, 0.0f, kFrames);
        const float base = std::fabs(rest.m_Channels[c]) <= 1.0f ? rest.m_Channels[c] : 0.3f;
        for (int f = 0; f < kFrames; ++f)
          t.values[std::size_t(f)] =
              std::fmax(-1.0f, std::fmin(1.0f, base + 0.1f * std::sin(0.2f * float(f + c))));
        tracks.push_back(t);
      }
      ZAnimResourceDesc::Animation anim;
      anim.name = "Moving" + std::to_string(a);
      anim.frames = kFrames;
      anim.bodyGroupMask = std::uint16_t(masks[a]);
      std::string why;
      EXPECT_TRUE(Animation::EncodeTrackStream(tracks, kFrames, &anim.channelStream, &why)) << why;
      desc.animations.push_back(anim);
    }
    std::string error;
    EXPECT_TRUE(WriteAnimResource(desc, &bytes, &error)) << error;
    EXPECT_TRUE(db.LoadResource(bytes.data(), bytes.size(), &error)) << error;
  }
};

// Sampling through the block cache poses the bones exactly as sampling the streams does, frame
// after frame, across blocks and the animations' wraps.
TEST(ZBonePass, BlockCacheGivesTheSamePose) {
  MovingAnims direct, cached;
  InstallBlockCache(&cached.db, 4);
  PassObject objects[2];
  MovingAnims* anims[2] = {&direct, &cached};
  for (int i = 0; i < 2; ++i) {
    for (int c = 0; c < 2; ++c)
      objects[i].rig.Play(c, anims[i]->db.GetHeader(c),
                          Animation::kStateLoop | (c == 0 ? Animation::kModeFullBody : 0u), c + 1, 4.0f,
                          0.0f);
    objects[i].frame.frameTime = 1.0f / 60.0f;
  }
  for (int frame = 0; frame < 120; ++frame) {
    for (int i = 0; i < 2; ++i) {
      for (Animation::ActiveAnimation& ch : objects[i].rig.controller.m_Channels) {
        if (ch.GetState() == Animation::kStateFree) continue;
        ch.m_fFrame += 25.0f / 60.0f * float(1 + (&ch - objects[i].rig.controller.m_Channels));
        if (ch.m_fFrame > 29.0f) ch.m_fFrame -= 29.0f;
      }
      if (ZAnimBlockCache* cache = anims[i]->db.GetBlockCache()) cache->Sweep();
      ASSERT_TRUE(objects[i].Run(&anims[i]->db));
    }
    ASSERT_EQ(
        std::memcmp(objects[0].Record(0), objects[1].Record(0), sizeof(float) * 12 * kStandardSkeletonBones),
        0)
        << "frame " << frame;
  }
  EXPECT_GT(cached.db.GetBlockCache()->GetUsed(), 0);
}

// The skeleton's own steps close the pass: the global scale.
TEST(ZBonePass, FinishesThroughTheSkeleton) {
  auto anims = test::MakeChannelAnims({{10, ZChannelPose::kSpine, 0, {{4, 0.0f}}}});
  PassObject o;
  o.frame.worldPosition = {100.0f, 0.0f, -50.0f};
  o.bones.SetGlobalScale(2.0f);
  ASSERT_TRUE(o.Run(&anims->db));
  EXPECT_NEAR(RowLength(o.Matrix(5).row1), 2.0f, 1e-4f);
}

class HeldLinkage final : public IPhysicsLinkage {
 public:
  bool IsEntryActive() const override { return false; }
  bool Step(float) override { return false; }
  void UpdateBones(float*, int) override {}
};

// Bones a linkage holds, with nothing playing and no channel pose, are left alone.
TEST(ZBonePass, NothingToDoLeavesTheBones) {
  PassObject o(false);
  HeldLinkage linkage;
  o.bones.SetLinkage(&linkage);
  std::vector<float> before(o.Record(0), o.Record(0) + 12 * kStandardSkeletonBones);
  EXPECT_FALSE(ZBonePass::IsNeeded(o.rig.controller, o.bones));
  EXPECT_FALSE(o.Run(nullptr));
  EXPECT_EQ(std::memcmp(before.data(), o.Record(0), before.size() * sizeof(float)), 0);
  o.bones.SetGlobalScale(1.5f);
  EXPECT_TRUE(ZBonePass::IsNeeded(o.rig.controller, o.bones));
  o.bones.SetGlobalScale(1.0f);
  o.rig.controller.m_Channels[2].m_Mode = Animation::kStateLoop;
  EXPECT_TRUE(ZBonePass::IsNeeded(o.rig.controller, o.bones));
  o.bones.SetLinkage(nullptr);
}

// The jaw's facial channel, sampled from a facial track, turns the jaw bone.
TEST(ZBonePass, FacialTrackMovesTheFace) {
  auto anims = test::MakeChannelAnims({{10, ZChannelPose::kHead, 0, {{4, 0.0f}}, {}, {{8, 0.5f}}},
                                       {10, ZChannelPose::kHead, 0, {{4, 0.0f}}}});
  int jaw = -1;
  const ZSkeletonPrim s = MakeStandardSkeleton();
  for (int b = 0; b < s.BoneCount(); ++b)
    if (std::strcmp(s.definitions[std::size_t(b)].name, "xtra_Jaw") == 0) jaw = b;
  ASSERT_GE(jaw, 0);
  ZMat3 jawMatrix[2];
  for (int a = 0; a < 2; ++a) {
    PassObject o;
    o.rig.Play(0, anims->Header(a), Animation::kStateLoop | Animation::kModeFullBody, 1);
    ASSERT_TRUE(o.Run(&anims->db));
    std::memcpy(&jawMatrix[a], o.Record(jaw), sizeof(ZMat3));
  }
  // Weight 0.5 of the channel's 0.3: a quaternion of half-angle 2 x 0.5 x 0.3, a 0.6 radian turn.
  // The jaw turns about its second axis; its first row shows the turn.
  const float dot = ZVec3::Dot(jawMatrix[0].row0, jawMatrix[1].row0);
  EXPECT_NEAR(std::acos(std::fmin(1.0f, dot)), 0.6f, 0.01f);
}

// A channel pose whose pelvis stands more than ten leg lengths aside (or at no number at all)
// is not solved: the bones keep the previous pose, and the pose is solved again once it is
// back in bounds.
TEST(ZBonePass, APoseOutOfBoundsKeepsTheLastPose) {
  const struct {
    const char* name;
    float pelvisX;
    bool solved;
  } cases[] = {{"in bounds", 9.5f, true}, {"out of bounds", 10.5f, false}, {"far out", -1e30f, false},
               {"not a number", std::nanf(""), false}};
  // The animation lowers the pelvis and leaves its first channel as the pose holds it.
  auto anims = test::MakeChannelAnims({{10, ZChannelPose::kAllGroups, 0, {{1, 0.5f}}}});
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    PassObject o;
    o.rig.Play(0, anims->Header(0), Animation::kStateLoop | Animation::kModeFullBody, 1);
    o.rig.controller.m_pChannelPose->m_Channels[0] = k.pelvisX;
    ASSERT_TRUE(o.Run(&anims->db));
    const float legs = o.rig.controller.m_fLegLength;
    for (int b = 0; b < kStandardSkeletonBones; ++b) ASSERT_TRUE(Finite(o.Record(b), 12)) << "bone " << b;
    if (k.solved) {
      EXPECT_NEAR(o.Position(0).y, 0.5f * legs, 2e-3f * legs);
    } else {
      EXPECT_NEAR(o.Position(0).y, 84.0f, 1e-4f);  // the bind pose
    }
    o.rig.controller.m_pChannelPose->m_Channels[0] = 0.0f;
    ASSERT_TRUE(o.Run(&anims->db));
    EXPECT_NEAR(o.Position(0).y, 0.5f * legs, 2e-3f * legs);
    EXPECT_NEAR(o.Position(0).x, 0.0f, 2e-3f * legs);
  }
}

// The render bone mask holds a prop bone at last frame's pose while an animation drives it;
// bit 0 holds the first prop bone, bit 1 the second.
TEST(ZBonePass, TheRenderBoneMaskHoldsThePropBones) {
  const float h = 0.70710677f;
  const ZQuat turned{0.0f, h, 0.0f, h};
  auto anims = test::MakeChannelAnims(
      {{10, ZChannelPose::kAllGroups, 0, {{4, 0.0f}}, {}, {}, {{58, turned}, {59, turned}}}});
  for (std::uint32_t mask : {0u, 1u, 2u, 3u}) {
    SCOPED_TRACE(::testing::Message() << "mask " << mask);
    PassObject o;
    const int props[2] = {o.skeleton.ChannelBone(58), o.skeleton.ChannelBone(59)};
    ASSERT_GT(props[0], 0);
    ASSERT_GT(props[1], 0);
    ZQuat bind[2];
    for (int p = 0; p < 2; ++p) {
      const float* b = o.rig.controller.m_pBindPose + 7 * props[p];
      bind[p] = ZQuat{b[0], b[1], b[2], b[3]};
    }
    o.renderBoneMask = mask;
    o.rig.Play(0, anims->Header(0), Animation::kStateLoop | Animation::kModeFullBody, 1);
    for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(o.Run(&anims->db));
    for (int p = 0; p < 2; ++p) {
      const float* prev = o.rig.controller.GetPreviousBone(props[p]);
      const ZQuat want = (mask & (1u << p)) ? bind[p] : turned;
      EXPECT_NEAR(std::fabs(prev[0] * want.x + prev[1] * want.y + prev[2] * want.z + prev[3] * want.w), 1.0f, 1e-3f)
          << "prop " << p;
    }
  }
}

}  // namespace
}  // namespace vq
