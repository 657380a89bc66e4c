#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/kinds/ZWaterBox.h"
#include "engine/geomsbase/kinds/ZWaterBoxManager.h"
#include "engine/geomsextend/animation/skeleton/ZStandardSkeleton.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializable.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "engine/varev/ragdoll/CRagdoll2.h"
#include "tests/engine/varev/ragdoll/RagdollTestScene.h"
#include "tests/support/VqTestSupport.h"

namespace vq::test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

bool AllFinite(const CRagdoll2& ragdoll) {
  const ConstrainedParticleSystem& s = *ragdoll.GetParticleSystem();
  for (int i = 0; i < 16; ++i) {
    const ZParticle& p = s.GetParticle(i);
    if (!ZVec3::IsFinite(p.x) || !ZVec3::IsFinite(p.ok_x) || !ZVec3::IsFinite(p.oldx) ||
        !ZVec3::IsFinite(p.v))
      return false;
  }
  return true;
}

// A bone's world position from the character's records.
ZVec3 BoneWorld(ZLNKOBJ* character, const std::vector<float>& records, int bone) {
  ZMat3 r;
  ZVec3 at, p;
  character->GetWorldTransformOf(r, at);
  ZMat3::RotateVec(p, ZVec3{records[12 * bone + 9], records[12 * bone + 10], records[12 * bone + 11]}, r);
  ZVec3::AddTo(p, at);
  return p;
}

TEST_F(RagdollTest, TheBodyStartsOnTheBonesOfTheCharacter) {
  ZLNKOBJ* character = Stand({100.0f, 0.0f, -300.0f}, 1.0f);
  CRagdoll2 ragdoll(false);
  EXPECT_FALSE(ragdoll.Init(nullptr, records.data(), 10));
  Start(ragdoll, character);
  ASSERT_TRUE(ragdoll.IsActive());
  EXPECT_TRUE(ragdoll.HasLimitedLifetime());
  EXPECT_EQ(ragdoll.GetUpdatesLeft(), CRagdoll2::kUpdates);
  // Particles on their bones (the waist pair either side of the spine bone), in world space.
  const ZSkeletonPrim& skeleton = *character->GetSkeleton();
  const int channels[16] = {7, 6, 23, 18, 24, 3, 3, 19, 13, 9, 25, 20, 14, 10, 15, 11};
  for (int i = 0; i < 16; ++i) {
    const int bone = skeleton.BoneOfChannel(channels[i]);
    ASSERT_GT(bone, 0) << i;
    EXPECT_EQ(ragdoll.GetChannelBoneId(channels[i]), bone);
    const float tolerance =
        (i == 5 || i == 6) ? 0.8f * std::max(skeleton.definitions[bone].boxSize.y, 10.0f) + 3.0f : 3.0f;
    EXPECT_LT(ZVec3::Distance(P(ragdoll, i), BoneWorld(character, records, bone)), tolerance) << i;
  }
  // The waist particles lie across the body, right (5) to left (6) along the character's +X.
  ZMat3 r;
  ZVec3 at, across;
  character->GetWorldTransformOf(r, at);
  ZVec3::Sub(across, P(ragdoll, 6), P(ragdoll, 5));
  ZMat3::InvRotateVec(across, across, r);
  EXPECT_GT(across.x, 5.0f);
  // At rest on its feet nothing moves yet.
  ZVec3 v;
  ASSERT_TRUE(ragdoll.GetParticleVelocity(v, 3));
  EXPECT_EQ(ZVec3::Length(v), 0.0f);
  EXPECT_FALSE(ragdoll.GetParticlePosition(v, 16));
  EXPECT_FALSE(ragdoll.GetParticleVelocity(v, -1));
}

TEST_F(RagdollTest, ABodyFallsDownTheStepKeepsItsBonesAndComesToRest) {
  StepLevel level;
  // On the upper floor by the edge, facing the step (+z), pushed over it.
  ZLNKOBJ* character = Stand({0.0f, 0.0f, -15.0f}, 3.14159265f);
  CRagdoll2 ragdoll(false);
  Start(ragdoll, character);
  ASSERT_TRUE(ragdoll.Hit(P(ragdoll, 1), ZVec3{0.0f, 0.0f, 1.0f}, 0.5f));
  const ConstrainedParticleSystem& body = *ragdoll.GetParticleSystem();
  float rest[24];
  for (int c = 0; c < 24; ++c) rest[c] = body.GetDistanceConstraint(c).value;
  int frames = 0;
  float lowest = 0.0f;
  float worstStretch = 0.0f;
  bool touched = false;
  while (Frame(ragdoll, 0.025f) && frames < 4000) {
    ++frames;
    touched = touched || ragdoll.GetStepReport().anyContact;
    for (int i = 0; i < 16; ++i) lowest = std::min(lowest, P(ragdoll, i).y);
    for (int c = 0; c < 24; ++c) {
      const auto& k = body.GetDistanceConstraint(c);
      worstStretch =
          std::max(worstStretch, std::fabs(ZVec3::Distance(k.a->ok_x, k.b->ok_x) - rest[c]) / rest[c]);
    }
    ASSERT_TRUE(AllFinite(ragdoll)) << frames;
  }
  // It ended by coming to rest, well inside its lifetime.
  EXPECT_FALSE(ragdoll.IsActive());
  EXPECT_LT(frames, 1200);
  EXPECT_GT(ragdoll.GetRestCount(), CRagdoll2::kRestUpdates);
  EXPECT_GT(ragdoll.GetUpdatesLeft(), 0);
  EXPECT_TRUE(touched);
  // Down the step: it lies on the lower floor, no deeper than the capsules let it sink.
  EXPECT_LT(P(ragdoll, 5).y, -kStepHeight + 40.0f);
  EXPECT_GT(P(ragdoll, 5).y, -kStepHeight);
  EXPECT_GT(P(ragdoll, 5).z, 0.0f);
  EXPECT_GT(lowest, -kStepHeight - 15.0f);
  // Lying down: the head is near the floor, not standing above the hips.
  EXPECT_LT(P(ragdoll, 0).y - P(ragdoll, 5).y, 60.0f);
  // The bones kept their lengths: a little give on the landing, none left at rest.
  EXPECT_LT(worstStretch, 0.35f);
  for (int c = 0; c < 24; ++c) {
    const auto& k = body.GetDistanceConstraint(c);
    EXPECT_NEAR(ZVec3::Distance(k.a->ok_x, k.b->ok_x), rest[c], 0.05f * rest[c]) << c;
  }
  EXPECT_FALSE(ragdoll.IsSettling());
}

TEST_F(RagdollTest, JointLimitsHoldTheKneesWhileTheBodyFalls) {
  StepLevel level;
  ZLNKOBJ* character = Stand({0.0f, 0.0f, -300.0f}, 0.0f);
  CRagdoll2 ragdoll(false);
  Start(ragdoll, character);
  // Kick a foot forward hard: without the knee's limit the shin would fold through the thigh.
  ASSERT_TRUE(ragdoll.Hit(P(ragdoll, 14), ZVec3{0.0f, 0.0f, -1.0f}, 2.0f));
  for (int f = 0; f < 120 && Frame(ragdoll, 0.025f); ++f) {
    for (int side = 0; side < 2; ++side) {
      const int hip = side ? 9 : 8, knee = side ? 13 : 12, foot = side ? 15 : 14;
      ZVec3 thigh, shin;
      ZVec3::Sub(thigh, P(ragdoll, knee), P(ragdoll, hip));
      ZVec3::Sub(shin, P(ragdoll, foot), P(ragdoll, knee));
      ZVec3::Normalize(thigh);
      ZVec3::Normalize(shin);
      // At most 165 degrees of bend, with some give for the soft constraints.
      EXPECT_GT(ZVec3::Dot(thigh, shin), std::cos(175.0f * 3.14159265f / 180.0f)) << f << " side " << side;
    }
  }
}

TEST_F(RagdollTest, FrameSkippingStepsAboutFortyTimesASecond) {
  ZLNKOBJ* character = Stand({0.0f, 500.0f, 0.0f}, 0.0f);
  CRagdoll2 ragdoll(false);
  Start(ragdoll, character);
  // At 100 frames a second the accumulator grows by 150 a simulated frame and pays 100 a skip.
  const int simulated[8] = {1, 0, 1, 0, 0, 1, 0, 1};
  const int skip[8] = {150, 50, 200, 100, 0, 150, 50, 200};
  for (int f = 0; f < 8; ++f) {
    ASSERT_TRUE(Frame(ragdoll, 0.01f));
    EXPECT_EQ(ragdoll.GetLastIterations(), simulated[f]) << f;
    EXPECT_EQ(ragdoll.GetFrameSkip(), skip[f]) << f;
  }
  EXPECT_FLOAT_EQ(ragdoll.GetLastStepTime(), 0.025f);
  // Slow frames pay off what is left (two skips), then step what they took, up to a tenth of a
  // second.
  for (int f = 0; f < 3; ++f) {
    ASSERT_TRUE(Frame(ragdoll, 0.05f));
    EXPECT_EQ(ragdoll.GetLastIterations(), f == 2 ? 1 : 0) << f;
  }
  EXPECT_FLOAT_EQ(ragdoll.GetLastStepTime(), 0.05f);
  ASSERT_TRUE(Frame(ragdoll, 0.5f));
  EXPECT_FLOAT_EQ(ragdoll.GetLastStepTime(), 0.1f);
  // A pin steps every frame, down to a hundredth of a second.
  ASSERT_TRUE(ragdoll.PinParticle(11, P(ragdoll, 11)));
  for (int f = 0; f < 3; ++f) {
    ASSERT_TRUE(Frame(ragdoll, 0.01f));
    EXPECT_EQ(ragdoll.GetLastIterations(), 1);
    EXPECT_EQ(ragdoll.GetFrameSkip(), 0);
    EXPECT_FLOAT_EQ(ragdoll.GetLastStepTime(), 0.01f);
  }
}

TEST_F(RagdollTest, APinDragsItsLimbInStepsOfTwentyUnits) {
  ZLNKOBJ* character = Stand({0.0f, 0.0f, -300.0f}, 0.0f);
  StepLevel level;
  CRagdoll2 ragdoll(false);
  Start(ragdoll, character);
  ZVec3 target = P(ragdoll, 11);
  target.x += 55.0f;
  ASSERT_TRUE(ragdoll.PinParticle(11, target));
  EXPECT_EQ(ragdoll.GetPinnedCount(), 1);
  const ZVec3 elbow = P(ragdoll, 7);
  ASSERT_TRUE(Frame(ragdoll, 0.025f));
  // 55 units: three iterations of a third of the step, which bring the hand there.
  EXPECT_EQ(ragdoll.GetLastIterations(), 3);
  EXPECT_NEAR(ragdoll.GetLastStepTime(), 0.025f / 3.0f, 1e-6f);
  EXPECT_LT(ZVec3::Distance(P(ragdoll, 11), target), 3.0f);
  // The arm follows its hand.
  EXPECT_GT(P(ragdoll, 7).x, elbow.x + 5.0f);
  // Dragged along, the hand stays by its pin (the joint limits still bend it a little) and the
  // body comes after it.
  const ZVec3 waist = P(ragdoll, 5);
  for (int f = 0; f < 40; ++f) {
    target.x += 5.0f;
    ASSERT_TRUE(ragdoll.PinParticle(11, target));
    ASSERT_TRUE(Frame(ragdoll, 0.025f));
    EXPECT_LT(ZVec3::Distance(P(ragdoll, 11), target), 15.0f) << f;
  }
  EXPECT_GT(P(ragdoll, 5).x, waist.x + 100.0f);
  // A pin far beyond reach takes a bounded number of iterations.
  target.x += 1.0e7f;
  ASSERT_TRUE(ragdoll.PinParticle(11, target));
  ASSERT_TRUE(Frame(ragdoll, 0.025f));
  EXPECT_EQ(ragdoll.GetLastIterations(), CRagdoll2::kMaxPinIterations);
  EXPECT_TRUE(AllFinite(ragdoll));
}

TEST_F(RagdollTest, APinLeftFarFromItsParticleIsDropped) {
  ZLNKOBJ* character = Stand({0.0f, 0.0f, 0.0f}, 0.0f);
  CRagdoll2 ragdoll(false);
  Start(ragdoll, character);
  ZVec3 far = P(ragdoll, 3), near = P(ragdoll, 3);
  far.y += 51.0f;
  near.y += 49.0f;
  ASSERT_TRUE(ragdoll.PinParticle(3, far));  // pins it
  for (int i = 1; i < IRagdoll::kPinDropChecks; ++i) ASSERT_TRUE(ragdoll.PinParticle(3, far)) << i;
  // Within reach the count starts again.
  ASSERT_TRUE(ragdoll.PinParticle(3, near));
  for (int i = 1; i < IRagdoll::kPinDropChecks; ++i) ASSERT_TRUE(ragdoll.PinParticle(3, far)) << i;
  EXPECT_EQ(ragdoll.GetPin(3).farCount, IRagdoll::kPinDropChecks - 1);
  EXPECT_FALSE(ragdoll.PinParticle(3, far));
  EXPECT_FALSE(ragdoll.GetPin(3).pinned);
  EXPECT_EQ(ragdoll.GetPinnedCount(), 0);
  // Unpinning gives the pin record; only a held pin lowers the count.
  ASSERT_TRUE(ragdoll.PinParticle(4, near));
  const ZVec3* record = ragdoll.UnpinParticle(4);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->y, near.y);
  EXPECT_EQ(ragdoll.GetPinnedCount(), 0);
  EXPECT_NE(ragdoll.UnpinParticle(4), nullptr);
  EXPECT_EQ(ragdoll.GetPinnedCount(), 0);
  EXPECT_EQ(ragdoll.UnpinParticle(16), nullptr);
  EXPECT_FALSE(ragdoll.PinParticle(-1, near));
}

TEST_F(RagdollTest, TheFacingFollowsHowTheBodyLies) {
  ZLNKOBJ* character = Stand({0.0f, 0.0f, 0.0f}, 0.0f);
  CRagdoll2 ragdoll(false);
  Start(ragdoll, character);
  ConstrainedParticleSystem& body = *ragdoll.GetParticleSystem();
  // Hips at (+-10, 10, 0); feet `apart` units away along -z (the way the character faces).
  auto lay = [&](float apart) {
    body.GetParticle(8).ok_x = {-10.0f, 10.0f, 0.0f};
    body.GetParticle(9).ok_x = {10.0f, 10.0f, 0.0f};
    body.GetParticle(14).ok_x = {-10.0f, 10.0f, -apart};
    body.GetParticle(15).ok_x = {10.0f, 10.0f, -apart};
    ZVec3 direction, pelvis;
    ragdoll.GetGroundToPelvis(direction, pelvis);
    return direction;
  };
  struct Case {
    float apart;
    float y;  // the direction's up component
  };
  // Flat (60 apart) faces along the body; curled (under 20) faces up; in between a blend.
  const Case cases[] = {{60.0f, 0.0f}, {70.0f, 0.0f}, {10.0f, 1.0f}, {0.0f, 1.0f}};
  for (const Case& c : cases) {
    const ZVec3 d = lay(c.apart);
    EXPECT_NEAR(d.y, c.y, 1e-5f) << c.apart;
    if (c.y == 0.0f) {
      EXPECT_GT(std::fabs(d.z), 30.0f) << c.apart;
    } else {
      EXPECT_NEAR(std::hypot(d.x, d.z), 0.0f, 1e-5f) << c.apart;
    }
  }
  const ZVec3 half = lay(33.3333f);  // |direction| 30: f = 0.5
  EXPECT_NEAR(half.y, 0.5f, 1e-3f);
  EXPECT_NEAR(std::fabs(half.z), 15.0f, 0.1f);
}

TEST_F(RagdollTest, TheFirstSecondBlendsFromTheCharactersOwnFacing) {
  ZLNKOBJ* character = Stand({0.0f, 0.0f, 0.0f}, 0.0f);
  CRagdoll2 ragdoll(false);
  Start(ragdoll, character);
  ConstrainedParticleSystem& body = *ragdoll.GetParticleSystem();
  // Lying flat along +x, far from where the character stands.
  for (int i = 0; i < 16; ++i) body.GetParticle(i).ok_x = {100.0f + 2.0f * float(i), 5.0f, 0.0f};
  body.GetParticle(8).ok_x = {300.0f, 5.0f, -10.0f};
  body.GetParticle(9).ok_x = {300.0f, 5.0f, 10.0f};
  body.GetParticle(14).ok_x = {200.0f, 5.0f, -10.0f};
  body.GetParticle(15).ok_x = {200.0f, 5.0f, 10.0f};
  ZVec3 direction, pelvis;
  ragdoll.GetGroundToPelvis(direction, pelvis);
  ZMat3 rotation;
  ZVec3 offset;
  // At the start the character keeps its forward and the pelvis offset is faded out.
  ragdoll.ComputeBodyTransform(rotation, offset, 10.0f);
  EXPECT_NEAR(rotation.row0.z, 1.0f, 1e-5f);
  ZVec3 expected;
  ZVec3::Sub(expected, pelvis, ragdoll.GetGroundToPelvisAtStart());
  EXPECT_NEAR(ZVec3::Distance(offset, expected), 0.0f, 1e-3f);
  // Later the facing turns at most 20 degrees a second, the move at most 2000 units a second.
  scene->now += 2048;
  ragdoll.ComputeBodyTransform(rotation, offset, 0.1f);
  const float turned = std::acos(std::clamp(rotation.row0.z, -1.0f, 1.0f));
  EXPECT_NEAR(turned, 0.1f * 0.34906587f, 1e-3f);
  EXPECT_NEAR(ZVec3::Length(offset), 200.0f, 1e-2f);
  ragdoll.ComputeBodyTransform(rotation, offset, 100.0f);
  EXPECT_NEAR(ZVec3::Dot(rotation.row0, direction) / ZVec3::Length(direction), 1.0f, 1e-4f);
  EXPECT_NEAR(ZVec3::Distance(offset, pelvis), 0.0f, 1e-2f);
}

TEST_F(RagdollTest, ABodyInAWaterBoxFloatsAndTellsTheBox) {
  ZWaterBoxManager manager;
  auto* box = static_cast<ZWaterBox*>(MakeGeomOf(geomclass::ZWaterBox.classConstant, "Pool"));
  root->AddChild(box->GetBaseGeom(), 0);
  box->SetHalfSize(ZVec3{800, 300, 800});
  box->SetPosition(ZVec3{0, -300, 0});  // its top at y = 0
  scene->SetInitStageCount(5);
  box->RunInitStages();
  ASSERT_EQ(manager.GetCount(), 1);
  // Dropped in from above, lying down.
  ZLNKOBJ* character = Stand({0.0f, 100.0f, 0.0f}, 0.0f);
  CRagdoll2 ragdoll(false);
  Start(ragdoll, character);
  const ZGEOMREF self = character->GetBaseGeom()->GetRef();
  bool entered = false;
  float deepest = 1e9f;
  for (int f = 0; f < 600 && Frame(ragdoll, 0.025f); ++f) {
    entered = entered || ragdoll.GetStepReport().enteredWater;
    if (f > 100) deepest = std::min(deepest, MeanY(ragdoll));
    ASSERT_TRUE(AllFinite(ragdoll));
  }
  EXPECT_TRUE(entered);
  EXPECT_TRUE(ragdoll.GetStepReport().inWater);
  EXPECT_EQ(ragdoll.GetStepReport().waterBox, box->GetBaseGeom()->GetRef());
  EXPECT_TRUE(box->HoldsObject(self));
  // Afloat: it neither sinks to the bottom (y = -600) nor stays above the surface.
  EXPECT_GT(deepest, -80.0f);
  EXPECT_LT(MeanY(ragdoll), 20.0f);
  // Taken out of the water, the box lets the character go.
  ConstrainedParticleSystem& body = *ragdoll.GetParticleSystem();
  for (int i = 0; i < 16; ++i) {
    ZParticle& p = body.GetParticle(i);
    p.x.y += 5000.0f;
    p.ok_x.y += 5000.0f;
    p.oldx.y += 5000.0f;
  }
  ragdoll.Restart(records.data(), false);
  ASSERT_TRUE(Frame(ragdoll, 0.025f));
  EXPECT_FALSE(ragdoll.GetStepReport().inWater);
  EXPECT_FALSE(box->HoldsObject(self));
}

// Rows of unit length, square to each other and right-handed as the ZMat3 identity is.
void ExpectRotation(const ZMat3& m, const char* what) {
  EXPECT_NEAR(ZVec3::Length(m.row0), 1.0f, 1e-3f) << what;
  EXPECT_NEAR(ZVec3::Length(m.row1), 1.0f, 1e-3f) << what;
  EXPECT_NEAR(ZVec3::Length(m.row2), 1.0f, 1e-3f) << what;
  EXPECT_NEAR(ZVec3::Dot(m.row0, m.row1), 0.0f, 1e-3f) << what;
  EXPECT_NEAR(ZVec3::Dot(m.row0, m.row2), 0.0f, 1e-3f) << what;
  EXPECT_NEAR(ZVec3::Dot(m.row1, m.row2), 0.0f, 1e-3f) << what;
  ZVec3 c;
  ZVec3::Cross(c, m.row1, m.row0);  // up x forward = right
  EXPECT_NEAR(ZVec3::Dot(c, m.row2), 1.0f, 1e-3f) << what;
}

TEST_F(RagdollTest, ThePoseIsWrittenBackIntoTheBones) {
  // The standard skeleton with its first twist bones named as ragdolls look them up.
  auto skeleton = std::make_unique<ZSkeletonPrim>(MakeStandardSkeleton());
  for (ZBoneDefinition& d : skeleton->definitions) {
    if (std::strcmp(d.name, "Twist1_L") == 0) std::strcpy(d.name, "LEFT_FORETWIST");
    if (std::strcmp(d.name, "Twist1_R") == 0) std::strcpy(d.name, "RIGHT_FORETWIST");
  }
  const std::uint32_t prim = render.AddSkinned(std::move(skeleton));
  StepLevel level;
  ZLNKOBJ* character = Stand({30.0f, 0.0f, -400.0f}, 0.7f, prim);
  CRagdoll2 ragdoll(false);
  Start(ragdoll, character);
  for (int f = 0; f < 30; ++f) ASSERT_TRUE(Frame(ragdoll, 0.025f));
  const ZSkeletonPrim& s = *character->GetSkeleton();
  const int count = s.BoneCount();
  std::vector<float> out(records);
  ragdoll.ApplyToBones(out.data(), false, count);
  auto rec = [&](int bone) -> const ZMatPos& {
    return *reinterpret_cast<const ZMatPos*>(out.data() + 12 * bone);
  };
  ZMat3 world;
  ZVec3 at;
  character->GetWorldTransformOf(world, at);
  auto local = [&](const ZVec3& p) {
    ZVec3 d;
    ZVec3::Sub(d, p, at);
    ZMat3::InvRotateVec(d, d, world);
    return d;
  };
  // Driven bones stand on their particles, in the character's space.
  struct Driven {
    int channel;
    int particle;
  };
  const Driven driven[] = {{18, 3}, {19, 7}, {23, 2}, {24, 4}, {9, 9}, {10, 13}, {13, 8}, {14, 12}};
  for (const Driven& d : driven) {
    const int bone = s.BoneOfChannel(d.channel);
    EXPECT_LT(ZVec3::Distance(rec(bone).pos, local(P(ragdoll, d.particle))), 1e-2f) << d.channel;
  }
  ZVec3 waist;
  ZVec3::Lerp(waist, P(ragdoll, 5), P(ragdoll, 6), 0.5f);
  EXPECT_LT(ZVec3::Distance(rec(s.BoneOfChannel(3)).pos, local(waist)), 1e-2f);
  // Every bone ends with a proper rotation.
  for (int bone = 1; bone < count; ++bone) ExpectRotation(rec(bone).rot, s.definitions[bone].name);
  // The twist bones copy their forearms; the hand follows its forearm by its rest transform.
  EXPECT_EQ(std::memcmp(&rec(character->FindBoneByName("LEFT_FORETWIST")), &rec(s.BoneOfChannel(19)), 48), 0);
  EXPECT_EQ(std::memcmp(&rec(character->FindBoneByName("RIGHT_FORETWIST")), &rec(s.BoneOfChannel(24)), 48),
            0);
  const int hand = s.BoneOfChannel(20);
  const int forearm = s.BoneOfChannel(19);
  ASSERT_EQ(s.definitions[hand].parent, forearm);
  ZVec3 expected;
  ZMat3::RotateVec(expected, s.restTransforms[hand].pos, rec(forearm).rot);
  ZVec3::AddTo(expected, rec(forearm).pos);
  EXPECT_LT(ZVec3::Distance(rec(hand).pos, expected), 1e-3f);
  // The forearm frame is the upper arm's turned onto the forearm: both frames differ by the
  // rotation that takes the upper arm's direction onto the forearm's.
  ZMat3 upper, fore, restInv;
  ZMat3::Transpose(restInv, s.restTransforms[s.BoneOfChannel(18)].rot);
  ZMat3::MulRotateVec(upper, restInv, rec(s.BoneOfChannel(18)).rot);
  ZMat3::Transpose(restInv, s.restTransforms[forearm].rot);
  ZMat3::MulRotateVec(fore, restInv, rec(forearm).rot);
  ZVec3 u, o;
  ZVec3::Sub(u, local(P(ragdoll, 11)), local(P(ragdoll, 7)));
  ZVec3::Sub(o, local(P(ragdoll, 7)), local(P(ragdoll, 3)));
  ZVec3::Normalize(u);
  ZVec3::Normalize(o);
  EXPECT_NEAR(ZVec3::Dot(upper.row0, o), 1.0f, 1e-3f);
  EXPECT_NEAR(ZVec3::Dot(fore.row0, u), 1.0f, 1e-3f);

  // The full pose: a local pose of parent-relative unit quaternions, the rest from the
  // character's local pose.
  std::vector<float> pose(records);
  ragdoll.ApplyToBones(pose.data(), true, count);
  EXPECT_EQ(pose[3], 1.0f);
  EXPECT_EQ(pose[9], 0.0f);
  for (int bone = 1; bone < count; ++bone) {
    const float* q = pose.data() + 12 * bone;
    EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0f, 1e-3f) << bone;
    if (bone >= 2) {
      EXPECT_EQ(q[10], s.defaultPose[bone].position.y) << bone;
    }
  }
  // The left upper arm relative to its clavicle, as the object-space records give it.
  const int clavicle = s.definitions[s.BoneOfChannel(18)].parent;
  ZMat3 relative;
  ZMat3::MulInvRotateVec(relative, rec(s.BoneOfChannel(18)).rot, rec(clavicle).rot);
  ZQuat q;
  ZMat3::ToQuat(q, relative);
  const float* got = pose.data() + 12 * s.BoneOfChannel(18);
  EXPECT_NEAR(std::fabs(q.x * got[0] + q.y * got[1] + q.z * got[2] + q.w * got[3]), 1.0f, 1e-3f);
}

// A ragdoll under one object field of a saved game.
struct SavedRagdoll : ZSerializable {
  explicit SavedRagdoll(IRagdoll& r) : ragdoll(r) {}
  void Serialize(ISerializerStream* stream) override { ok = ragdoll.Serialize(*stream); }
  IRagdoll& ragdoll;
  bool ok = false;
};

TEST_F(RagdollTest, ASavedRagdollLoadsBackOntoItsCharacter) {
  StepLevel level;
  ZLNKOBJ* character = Stand({0.0f, 0.0f, -200.0f}, 0.0f);
  CRagdoll2 ragdoll(false);
  Start(ragdoll, character);
  for (int f = 0; f < 12; ++f) ASSERT_TRUE(Frame(ragdoll, 0.025f));
  SavedRagdoll saved(ragdoll);
  const std::vector<std::uint8_t> bytes = SaveObjectState(saved);
  ASSERT_TRUE(saved.ok);

  CRagdoll2 loaded(false);
  loaded.Bind(character, records.data(), int(records.size() / 12), nullptr);
  SavedRagdoll state(loaded);
  ASSERT_TRUE(LoadObjectState(state, bytes));
  ASSERT_TRUE(state.ok);
  EXPECT_TRUE(loaded.IsActive());
  EXPECT_EQ(loaded.GetCharacter(), character);
  for (int i = 0; i < 16; ++i) EXPECT_LT(ZVec3::Distance(P(loaded, i), P(ragdoll, i)), 5.0f) << i;
  EXPECT_EQ(loaded.GetParticleSystem()->GetSpecialConstraintCount(), 15);
  EXPECT_TRUE(Frame(loaded, 0.025f));

  // An inactive ragdoll loads inactive.
  ragdoll.Deactivate();
  const std::vector<std::uint8_t> idle = SaveObjectState(saved);
  CRagdoll2 idleLoaded(false);
  SavedRagdoll idleState(idleLoaded);
  ASSERT_TRUE(LoadObjectState(idleState, idle));
  EXPECT_TRUE(idleState.ok);
  EXPECT_FALSE(idleLoaded.IsActive());
  EXPECT_EQ(idleLoaded.GetCharacter(), character);
}

// Writes a ragdoll record by hand: a body of `particles` particles, the first one at `first`.
struct ForgedRagdoll : ZSerializable {
  void Serialize(ISerializerStream* stream) override {
    std::int32_t ref = character;
    SerializeKeyedInt(*stream, "rLnkObj", ref);
    float g[3] = {0, 0, 0};
    SerializeKeyedFloats(*stream, "m_vGroundToPelvis", g, 3);
    bool active = true;
    SerializeKeyedBool(*stream, "m_bActive", active);
    std::int32_t n = particles;
    SerializeKeyedInt(*stream, "m_iNumParticles", n);
    for (int i = 0; i < n; ++i) {
      ZVec3 p = i == 0 ? first : ZVec3{0, float(i), 0};
      for (const char* key : {"x", "ok_x", "oldx", "v"}) SerializeKeyedFloats(*stream, key, &p.x, 3);
    }
    std::int32_t none = 0;
    SerializeKeyedInt(*stream, "m_iNumConstraints", none);
    SerializeKeyedInt(*stream, "m_iNumSpecialConstraints", none);
    float damping = 0.01f;
    SerializeKeyedFloat(*stream, "m_fDamping", damping);
  }
  std::int32_t character = 0;
  std::int32_t particles = 16;
  ZVec3 first{0, 0, 0};
};

TEST_F(RagdollTest, ARecordThatDoesNotFitFailsItsLoadWithAMessage) {
  ZLNKOBJ* character = Stand({0.0f, 0.0f, 0.0f}, 0.0f);
  struct Case {
    const char* what;
    std::int32_t particles;
    ZVec3 first;
    const char* message;
  };
  const Case cases[] = {
      {"too many particles", 17, {0, 0, 0}, "does not fit"},
      {"a position not a number", 16, {kNaN, 0, 0}, "not a finite"},
      {"an infinite position", 16, {0, kInf, 0}, "not a finite"},
  };
  for (const Case& c : cases) {
    ForgedRagdoll forged;
    forged.character = std::int32_t(character->GetBaseGeom()->GetRef());
    forged.particles = c.particles;
    forged.first = c.first;
    const std::vector<std::uint8_t> bytes = SaveObjectState(forged);
    CRagdoll2 loaded(false);
    loaded.Bind(character, records.data(), int(records.size() / 12), nullptr);
    SavedRagdoll state(loaded);
    ScopedLogCapture log;
    LoadObjectState(state, bytes);
    EXPECT_FALSE(state.ok) << c.what;
    EXPECT_TRUE(log.Contains(c.message)) << c.what;
    EXPECT_TRUE(log.Contains("Ragdoll: the saved ragdoll")) << c.what;
    EXPECT_FALSE(loaded.IsActive()) << c.what;
  }
  // A record whose character is gone (or no linked object) loads, but stays inactive.
  ForgedRagdoll orphan;
  orphan.character = 12345;
  const std::vector<std::uint8_t> bytes = SaveObjectState(orphan);
  CRagdoll2 loaded(false);
  SavedRagdoll state(loaded);
  ScopedLogCapture log;
  ASSERT_TRUE(LoadObjectState(state, bytes));
  EXPECT_TRUE(state.ok);
  EXPECT_FALSE(loaded.IsActive());
  EXPECT_TRUE(log.Contains("stays inactive"));
}

TEST_F(RagdollTest, NonFiniteInputsNeverReachTheSimulation) {
  StepLevel level;
  ZLNKOBJ* character = Stand({0.0f, 0.0f, -200.0f}, 0.0f);
  // A broken bone record leaves its particle on the standing body instead.
  const int head = character->GetSkeleton()->BoneOfChannel(7);
  records[12 * head + 10] = kNaN;
  CRagdoll2 ragdoll(false);
  Start(ragdoll, character);
  ASSERT_TRUE(ragdoll.IsActive());
  EXPECT_TRUE(AllFinite(ragdoll));
  const ZVec3 bad[] = {{kNaN, 0, 0}, {0, kInf, 0}, {0, 0, -kInf}};
  for (const ZVec3& v : bad) {
    EXPECT_FALSE(ragdoll.PinParticle(2, v));
    EXPECT_FALSE(ragdoll.Hit(v, {0, 0, 1}, 1.0f));
    EXPECT_FALSE(ragdoll.Hit(P(ragdoll, 1), v, 1.0f));
  }
  // Finite, but so large that distances and impulses overflow.
  const ZVec3 huge{3e38f, -3e38f, 3e38f};
  EXPECT_FALSE(ragdoll.PinParticle(2, huge));
  EXPECT_FALSE(ragdoll.Hit(huge, {0, 0, 1}, 1.0f));
  EXPECT_FALSE(ragdoll.Hit(P(ragdoll, 1), huge, 1.0f));
  EXPECT_FALSE(ragdoll.Hit(P(ragdoll, 1), {0, 0, 1}, 3e38f));
  EXPECT_EQ(ragdoll.GetPinnedCount(), 0);
  EXPECT_FALSE(ragdoll.Hit(P(ragdoll, 1), {0, 0, 1}, kNaN));
  const float limit = ragdoll.GetParticleSystem()->GetSpecialConstraint(3).value;
  ragdoll.SetJoint(3, 1, 2, kNaN);
  EXPECT_EQ(ragdoll.GetParticleSystem()->GetSpecialConstraint(3).value, limit);
  ragdoll.SetDamping(kNaN);
  EXPECT_EQ(ragdoll.GetParticleSystem()->GetDamping(), 0.0f);
  ragdoll.SetDamping(kInf);
  EXPECT_EQ(ragdoll.GetParticleSystem()->GetDamping(), 1.0f);
  ragdoll.SetDamping(0.2f);
  for (float dt : {kNaN, kInf, -kInf, 0.0f, -0.5f, 1e-30f}) {
    ZMat3 rotation;
    ZVec3 offset;
    EXPECT_TRUE(ragdoll.Update(rotation, offset, dt)) << dt;
    EXPECT_TRUE(AllFinite(ragdoll)) << dt;
    EXPECT_TRUE(ZVec3::IsFinite(offset) && ZVec3::IsFinite(rotation.row0)) << dt;
  }
  // A tiny frame time does not wrap the frame-skip count round to a negative one.
  EXPECT_GE(ragdoll.GetFrameSkip(), 0);
  for (int f = 0; f < 20; ++f) ASSERT_TRUE(Frame(ragdoll, 0.025f));
  EXPECT_TRUE(AllFinite(ragdoll));
}

TEST_F(RagdollTest, LifetimeAndTheFallOutOfTheWorldEndTheBody) {
  ZLNKOBJ* character = Stand({0.0f, 0.0f, 0.0f}, 0.0f);
  CRagdoll2 ragdoll(false);
  Start(ragdoll, character);
  ragdoll.SetLimitedLifetime(false);
  EXPECT_FALSE(ragdoll.HasLimitedLifetime());
  ragdoll.SetLimitedLifetime(true);
  EXPECT_TRUE(ragdoll.HasLimitedLifetime());
  EXPECT_EQ(ragdoll.GetUpdatesLeft(), CRagdoll2::kUpdates);
  // Without a floor it falls for good: below -10000 the body ends, lifetime or not.
  ragdoll.SetMode(0);
  int frames = 0;
  while (Frame(ragdoll, 0.1f)) ASSERT_LT(++frames, 2000);
  EXPECT_LT(P(ragdoll, 5).y, CRagdoll2::kFallDepth);
  EXPECT_FALSE(ragdoll.IsActive());
  EXPECT_EQ(ragdoll.GetState(), 0);
  EXPECT_FALSE(ragdoll.IsSettling());
  ZMat3 rotation;
  ZVec3 offset;
  EXPECT_FALSE(ragdoll.Update(rotation, offset, 0.025f));
}

// A character that stands on the elevator it is told (0: none) and reports `deltaY` as its
// rise this frame either way.
constexpr std::int32_t kElevatorRiderConstant = 0x7E200045;

class ElevatorRider final : public ZLNKOBJ {
  VQ_GEOM_CLASS(ElevatorRider)
 public:
  ZGEOMREF GetElevator() const override { return elevator; }
  float GetElevatorDeltaY() override { return deltaY; }
  ZGEOMREF elevator = 0;
  float deltaY = 0.0f;
};

ZGeomClassEntry s_ElevatorRider(kElevatorRiderConstant,
                                ZGeomClassInfo("ElevatorRider", sizeof(ElevatorRider), "ZLNKOBJ",
                                               kElevatorRiderConstant),
                                &CreateGeomOfClass<ElevatorRider>);
ZGeomClassEntry& ElevatorRider::StaticClassEntry() { return s_ElevatorRider; }

// A floor at y = 0 that counts how often a cache gathers its triangles.
class CountingFloor final : public ScopedLevelTriangles {
 public:
  CountingFloor() {
    const float a = 1000.0f;
    Add({-a, 0, -a}, {a, 0, -a}, {-a, 0, a});
    Add({a, 0, -a}, {a, 0, a}, {-a, 0, a});
  }
  std::uint32_t CollectTrianglesInBox(std::uint32_t* buffer, std::uint32_t size, const ZMat3& rotation,
                                      const ZVec3& centre, const ZVec3& half, std::uint32_t flags) override {
    ++collects;
    return ScopedLevelTriangles::CollectTrianglesInBox(buffer, size, rotation, centre, half, flags);
  }
  int collects = 0;
};

TEST_F(RagdollTest, AnElevatorCarriesTheBodyAndRefreshesItsTriangles) {
  struct Case {
    const char* what;
    ZGEOMREF elevator;
    float deltaY;
    float lift;    // how far every particle rises in a frame
    int collects;  // gatherings in a simulated frame of four sub-steps
  } cases[] = {
      {"rising", 77, 0.2f, 0.2f, 4},
      {"sinking", 77, -0.2f, -0.2f, 4},
      {"creeping", 77, 0.04f, 0.0f, 0},
      {"creeping down", 77, -0.05f, 0.0f, 0},
      {"no elevator", 0, 0.2f, 0.0f, 0},
      {"not a number", 77, kNaN, 0.0f, 0},
      {"infinite", 77, kInf, 0.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CountingFloor floor;
    auto* rider = static_cast<ElevatorRider*>(Stand({0.0f, 0.0f, 0.0f}, 0.0f, 0, kElevatorRiderConstant));
    ASSERT_TRUE(rider && rider->IsKindOf<ElevatorRider>());
    CRagdoll2 ragdoll(false);
    Start(ragdoll, rider);
    ASSERT_GT(floor.collects, 0);  // the cache was made on the floor
    rider->elevator = c.elevator;
    rider->deltaY = c.deltaY;
    // At 100 frames a second the first frame steps the body, the second is skipped: only the
    // elevator moves it then.
    floor.collects = 0;
    ASSERT_TRUE(Frame(ragdoll, 0.01f));
    ASSERT_EQ(ragdoll.GetLastIterations(), 1);
    EXPECT_EQ(floor.collects, c.collects);
    const ConstrainedParticleSystem& body = *ragdoll.GetParticleSystem();
    ZParticle before[16];
    for (int i = 0; i < 16; ++i) before[i] = body.GetParticle(i);
    ASSERT_TRUE(Frame(ragdoll, 0.01f));
    ASSERT_EQ(ragdoll.GetLastIterations(), 0);
    for (int i = 0; i < 16; ++i) {
      const ZParticle& p = body.GetParticle(i);
      for (const auto& [now, was] : {std::pair{p.x, before[i].x}, std::pair{p.ok_x, before[i].ok_x},
                                     std::pair{p.oldx, before[i].oldx}}) {
        EXPECT_NEAR(now.y - was.y, c.lift, 1e-4f) << i;
        EXPECT_EQ(now.x, was.x) << i;
        EXPECT_EQ(now.z, was.z) << i;
      }
    }
  }
}

}  // namespace

}  // namespace vq::test
