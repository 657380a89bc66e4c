#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "engine/geomsextend/animation/linked/ZLinkedRenderer.h"
#include "engine/geomsextend/animation/skeleton/ZStandardSkeleton.h"
#include "tests/engine/geomsextend/animation/linked/LinkedTestScene.h"

namespace vq {
namespace {

using test::LinkedTest;

// Init stage 0 makes the bones for the prim's skeleton, packs its default pose and binds the
// controller to a render entry made from the prim's bone resources.
TEST_F(LinkedTest, InitStageMakesBonesAndSkin) {
  ZLNKOBJ* body = MakeCharacter();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->GetClassConstant(), 0x200006);
  EXPECT_TRUE(body->IsKindOf<ZSTDOBJ>());
  EXPECT_EQ(body->GetBoneCount(), kStandardSkeletonBones);
  EXPECT_EQ(body->GetPackedPose().size(), std::size_t(4 * kStandardSkeletonBones));
  EXPECT_EQ(body->GetPackedBoneCount(), std::uint32_t(kStandardSkeletonBones));
  // The packed pose is the skeleton's rest rotations, each unit quaternion times 112.
  const ZSkeletonPrim rest = MakeStandardSkeleton();
  for (int bone = 1; bone < kStandardSkeletonBones; ++bone) {
    const ZQuat q = rest.defaultPose[std::size_t(bone)].rotation;
    const auto* packed = &body->GetPackedPose()[std::size_t(4 * bone)];
    const float dot = float(std::int8_t(packed[0])) * q.x + float(std::int8_t(packed[1])) * q.y +
                      float(std::int8_t(packed[2])) * q.z + float(std::int8_t(packed[3])) * q.w;
    EXPECT_NEAR(std::fabs(dot), 112.0f, 1.5f) << "bone " << bone;
  }
  ASSERT_NE(body->GetRenderEntry(), nullptr);
  EXPECT_EQ(renderer->LiveEntries(), 1);
  EXPECT_TRUE(body->GetController()->m_bSetUp);
  EXPECT_EQ(body->GetController()->m_nBones, kStandardSkeletonBones);
  EXPECT_EQ(body->GetRenderBoneSet(), body->GetRenderEntry()->GetBoneRecords());
  // The box is a cube about the largest half size.
  const ZVec3& size = body->GetBaseGeom()->GetSize();
  EXPECT_EQ(size.x, size.y);
  EXPECT_EQ(size.y, size.z);
}

TEST_F(LinkedTest, ObjectWithoutPrimDeletesItself) {
  hero = MakeGroup("Hero", root);
  ZGEOM* geom = MakeGeomOf(ZLNKOBJ::kClassConstant, "Empty");
  ASSERT_TRUE(hero->AddChild(geom->m_pBaseGeom, 0));
  const ZGEOMREF ref = Ref(geom);
  scene->SetInitStageCount(5);
  EXPECT_FALSE(geom->RunInitStages());
  EXPECT_EQ(GetGeomFromRef(ref), nullptr);
}

// Without a renderer the object keeps its bones (for queries and saves) but has no skin.
TEST_F(LinkedTest, NoRendererNoSkin) {
  renderer.reset();
  ZLNKOBJ* body = MakeCharacter();
  EXPECT_EQ(body->GetBoneCount(), kStandardSkeletonBones);
  EXPECT_EQ(body->GetRenderEntry(), nullptr);
  EXPECT_EQ(body->GetRenderBoneSet(), nullptr);
}

}  // namespace
}  // namespace vq
