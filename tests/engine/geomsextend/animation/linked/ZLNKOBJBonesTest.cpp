// The packed pose, the bone queries against the bone boxes, and model and outfit changes.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/animation/linked/ZLinkedRenderer.h"
#include "engine/geomsextend/animation/skeleton/ZStandardSkeleton.h"
#include "tests/engine/geomsextend/animation/linked/LinkedTestScene.h"

namespace vq {
namespace {

using test::LinkedTest;
using test::TestGeom;

ZQuat DecodedQuat(const ZLNKOBJ* o, int bone) {
  const std::int8_t* b = o->GetPackedPose().data() + 4 * bone;
  ZQuat q{float(b[0]), float(b[1]), float(b[2]), float(b[3])};
  ZQuat::Normalize(q);
  return q;
}

ZMat3 RecordMatrix(const float* records, int bone) {
  ZMat3 m;
  std::memcpy(&m, records + 12 * bone, sizeof m);
  return m;
}

// Packing keeps every bone's parent-relative rotation within the 1/112 steps; unpacking
// composes them back along the parents from the rest offsets.
TEST_F(LinkedTest, PosePacksAndUnpacksWithin112ths) {
  ZLNKOBJ* body = MakeCharacter();
  const ZSkeletonPrim& s = *render.prims.GetBonePrim(skeletonPrim);
  const int n = s.BoneCount();
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<ZQuat> local(std::size_t(n), ZQuat{0, 0, 0, 1});
  std::vector<float> records(std::size_t(12 * n), 0.0f);
  for (int b = 0; b < n; ++b) {
    if (b > 0) {
      ZQuat q{u(rng), u(rng), u(rng), u(rng) + 2.0f};
      ZQuat::Normalize(q);
      local[std::size_t(b)] = q;
    }
    ZMat3 m;
    ZMat3::FromQuat(m, local[std::size_t(b)]);
    ZVec3 p = b > 0 ? s.restTransforms[std::size_t(b)].pos : ZVec3{0, 0, 0};
    const int parent = s.definitions[std::size_t(b)].parent;
    if (parent >= 0) {
      const ZMat3 pm = RecordMatrix(records.data(), parent);
      ZMat3::RotateRowsByMat3(m, pm);
      ZMat3::RotateVec(p, p, pm);
      ZVec3::AddTo(p, ZVec3{records[std::size_t(12 * parent + 9)], records[std::size_t(12 * parent + 10)],
                            records[std::size_t(12 * parent + 11)]});
    }
    std::memcpy(records.data() + 12 * b, &m, sizeof m);
    std::memcpy(records.data() + 12 * b + 9, &p, sizeof p);
  }
  body->PackPose(records.data(), s.definitions.data());
  for (int b = 1; b < n; ++b) {
    const ZQuat d = DecodedQuat(body, b);
    EXPECT_GT(std::fabs(ZQuat::Dot(d, local[std::size_t(b)])), 0.9995f) << b;
  }
  std::vector<float> back(records.size(), 0.0f);
  body->UnpackPose(back.data(), 0, s);
  // Steps of 1/112 add up along a chain: a hand some 150 units from the root lands within a
  // few units.
  for (int b = 0; b < n; ++b) {
    for (int k : {0, 4, 8}) EXPECT_NEAR(back[std::size_t(12 * b + k)], records[std::size_t(12 * b + k)], 0.05f) << b;
    for (int k : {9, 10, 11}) EXPECT_NEAR(back[std::size_t(12 * b + k)], records[std::size_t(12 * b + k)], 3.0f) << b;
  }
}

// Four zero bytes unpack to identity (never to a degenerate rotation); bones past the packed
// count take the prim's default pose.
TEST_F(LinkedTest, ZeroPackedQuaternionIsIdentity) {
  ZLNKOBJ* body = MakeCharacter();
  const ZSkeletonPrim& s = *render.prims.GetBonePrim(skeletonPrim);
  const int head = s.BoneOfChannel(7);
  std::vector<std::int8_t>& packed = body->m_PackedPose;
  for (int b = 1; b < s.BoneCount(); ++b) packed[std::size_t(4 * b + 1)] = 50;  // every bone turned
  packed[std::size_t(4 * head)] = packed[std::size_t(4 * head + 1)] = 0;
  packed[std::size_t(4 * head + 2)] = packed[std::size_t(4 * head + 3)] = 0;
  std::vector<float> records(std::size_t(12 * s.BoneCount()), 0.0f);
  body->UnpackPose(records.data(), 0, s);
  const ZMat3 hm = RecordMatrix(records.data(), head);
  const ZMat3 pm = RecordMatrix(records.data(), s.definitions[std::size_t(head)].parent);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(hm.Floats()[k], pm.Floats()[k], 1e-6f);
  // Only the first 3 bones packed: bone 3 on takes the default pose (identity here).
  body->m_nPackedBones = 3;
  body->UnpackPose(records.data(), 0, s);
  const ZMat3 third = RecordMatrix(records.data(), 3);
  const ZMat3 second = RecordMatrix(records.data(), s.definitions[3].parent);
  ASSERT_LT(s.definitions[3].parent, 3);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(third.Floats()[k], second.Floats()[k], 1e-6f);
}

class LinkedBonesTest : public LinkedTest {
 protected:
  LinkedBonesTest() : small(render.AddSkinned(test::SmallSkeleton(3))) {}
  std::uint32_t small;
};

// A bone without a channel of its own (a face bone: bone 3, 10 above the head, a box of half
// size 5 around y 30) answers for the nearest parent with one, the head: a shot at it hits
// the character instead of passing through.
TEST_F(LinkedTest, ARayAtABoneWithoutAChannelHitsItsParentsChannel) {
  const std::uint32_t prim = render.AddSkinned(test::SmallSkeleton(4));
  ZLNKOBJ* body = MakeCharacter(5, "Body", ZLNKOBJ::kClassConstant, prim);
  ASSERT_EQ(body->GetSkeleton()->ChannelOfBone(3), -1);
  float t = 1.0f;
  EXPECT_EQ(body->IntersectRay(t, ZVec3{0, 32, 100}, ZVec3{0, 0, -200}), 7);
  EXPECT_FLOAT_EQ(t, 0.475f);
}

// On the small chain: bone 1 (pelvis, zone 1) around y 10, bone 2 (head, zone 2) around y 20,
// each a box of half size 5.
TEST_F(LinkedBonesTest, RayPointAndBoxQueries) {
  ZLNKOBJ* body = MakeCharacter(5, "Body", ZLNKOBJ::kClassConstant, small);
  float t = 1.0f;
  EXPECT_EQ(body->IntersectRay(t, ZVec3{0, 20, 100}, ZVec3{0, 0, -200}), 7);
  EXPECT_FLOAT_EQ(t, 0.475f);
  t = 1.0f;
  EXPECT_EQ(body->IntersectRay(t, ZVec3{0, 40, 100}, ZVec3{0, 0, -200}), 0);
  EXPECT_EQ(t, 1.0f);
  // Extra half extents widen every box: both are entered at once, the first keeps the hit.
  t = 1.0f;
  EXPECT_EQ(body->IntersectRayWithBones(t, ZVec3{0, 16, 100}, ZVec3{0, 0, -200}, ZVec3{0, 10, 0}), 2);
  // A hit farther than the fraction given is no hit.
  t = 0.3f;
  EXPECT_EQ(body->IntersectRay(t, ZVec3{0, 20, 100}, ZVec3{0, 0, -200}), 0);

  struct Point {
    ZVec3 p;
    int bone;
  } points[] = {{{0, 21, 0}, 2}, {{0, 13, 0}, 1}, {{0, 100, 0}, 2}, {{0, -50, 0}, 1}, {{4, 24, -4}, 2}};
  for (const Point& k : points) EXPECT_EQ(body->FindBoneAtPoint(k.p), k.bone) << k.p.y;

  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  EXPECT_EQ(body->FindClosestBone(identity, ZVec3{0, 20, 0}, ZVec3{1, 1, 1}), 2);
  EXPECT_EQ(body->FindClosestBone(identity, ZVec3{0, 15, 0}, ZVec3{10, 10, 10}), 1);
  EXPECT_EQ(body->FindClosestBone(identity, ZVec3{0, 200, 0}, ZVec3{1, 1, 1}), 0);
  // The box is given in world space: the character stands 100 to the right.
  hero->SetPosition(ZVec3{100, 0, 0});
  EXPECT_EQ(body->FindClosestBone(identity, ZVec3{100, 20, 0}, ZVec3{1, 1, 1}), 2);

  EXPECT_EQ(body->FindBoneByName("bone2"), 2);
  EXPECT_EQ(body->FindBoneByName("Bone0"), 0);
  EXPECT_EQ(body->FindBoneByName("Bone"), 0);
  EXPECT_STREQ(body->GetBoneName(1), "Bone1");
  EXPECT_EQ(body->GetBoneName(-1), nullptr);
  EXPECT_EQ(body->GetChannelBone(7), 2);
  EXPECT_EQ(body->GetChannelBone(0), -1);
  EXPECT_EQ(body->GetChannelBone(3), -1);
  EXPECT_FLOAT_EQ(body->GetBoneVolume(1), 125.0f);
}

// A model change carries the pose over by standard channel and rebuilds the skin for the new
// skeleton; an outfit change takes the outfit's "ground" child.
TEST_F(LinkedBonesTest, ModelAndOutfitChangesCarryThePose) {
  ZLNKOBJ* body = MakeCharacter();
  const ZSkeletonPrim& s = *render.prims.GetBonePrim(skeletonPrim);
  const int head = s.BoneOfChannel(7);
  const int pelvis = s.BoneOfChannel(2);
  body->m_PackedPose[std::size_t(4 * head + 1)] = 40;
  body->m_PackedPose[std::size_t(4 * head + 3)] = 100;
  const std::vector<std::int8_t> before = body->GetPackedPose();
  // Without a render entry the packed pose is what it carries.
  body->DestroyRenderEntry();
  body->RemapBonesToPrim(small);
  EXPECT_EQ(body->GetBaseGeom()->m_RenderPrim, small);
  EXPECT_EQ(body->GetBoneCount(), 3);
  ASSERT_EQ(body->GetPackedPose().size(), 12u);
  EXPECT_EQ(body->GetPackedPose()[9], 40);
  EXPECT_EQ(body->GetPackedPose()[11], 100);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(body->GetPackedPose()[std::size_t(4 + k)], before[std::size_t(4 * pelvis + k)]) << "the pelvis";
  }
  ASSERT_NE(body->GetRenderEntry(), nullptr);
  EXPECT_EQ(body->GetController()->m_nBones, 3);

  ZGROUP* outfit = MakeGroup("Outfit", root);
  TestGeom* hat = MakeChild("hat", outfit);
  hat->GetBaseGeom()->SetRenderPrim(small);
  TestGeom* ground = MakeChild("GROUND_body", outfit);
  ground->GetBaseGeom()->SetRenderPrim(skeletonPrim);
  EXPECT_FALSE(body->ChangeOutfit(hat));
  EXPECT_TRUE(body->ChangeOutfit(outfit));
  EXPECT_EQ(body->GetBaseGeom()->m_RenderPrim, skeletonPrim);
  EXPECT_EQ(body->GetBoneCount(), kStandardSkeletonBones);
  // This time the skin's pose was packed first: the same rotation, normalised.
  EXPECT_NEAR(DecodedQuat(body, head).y, 40.0f / std::sqrt(40.0f * 40.0f + 100.0f * 100.0f), 0.01f);
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

TEST_F(LinkedBonesTest, BoxesComeFromTheBones) {
  ZLNKOBJ* body = MakeCharacter(5, "Body", ZLNKOBJ::kClassConstant, small);
  ZVec3 centre, half;
  ASSERT_TRUE(body->GetBoneBoxInObject(centre, half, 2));
  EXPECT_NEAR(centre.y, 20.0f, 1e-4f);
  EXPECT_NEAR(half.x, 5.0f, 1e-4f);
  ASSERT_TRUE(body->GetBonesBounds(centre, half));
  EXPECT_GE(half.y, 10.0f);
}

}  // namespace
}  // namespace vq
