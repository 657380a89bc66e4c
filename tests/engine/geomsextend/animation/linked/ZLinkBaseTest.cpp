#include <gtest/gtest.h>

#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsextend/animation/linked/ZLinkBase.h"
#include "engine/geomsextend/animation/skeleton/ZStandardSkeleton.h"
#include "tests/engine/geomsextend/ik/IKTestScene.h"

namespace vq {
namespace {

using test::IKTest;
using test::TestGeom;

class LinkBaseTest : public IKTest {
 protected:
  // A link base "Car" in a group "Vehicle" below the root.
  ZLinkBase* MakeCar() {
    vehicle = MakeGroup("Vehicle", root);
    vehicle->SetPosition(ZVec3{500.0f, 0.0f, 0.0f});
    ZGEOM* geom = MakeGeomOf(ZLinkBase::kClassConstant, "Car");
    EXPECT_TRUE(geom && geom->IsKindOf<ZLinkBase>());
    EXPECT_TRUE(vehicle->AddChild(geom->m_pBaseGeom, 0));
    geom->m_pBaseGeom->SetRenderPrim(skeletonPrim);
    scene->SetInitStageCount(5);
    vehicle->RunInitStages();
    return static_cast<ZLinkBase*>(geom);
  }
  ZGROUP* vehicle = nullptr;
};

TEST_F(LinkBaseTest, PhysicsPartComesFromTheSkeleton) {
  ZLinkBase* car = MakeCar();
  EXPECT_TRUE(car->IsLinkBase());
  EXPECT_EQ(car->GetBoneCount(), kStandardSkeletonBones);
  EXPECT_EQ(car->GetPartBoneCount(), kStandardSkeletonBones);
  EXPECT_EQ(car->GetBoneDefinitions(), car->GetSkeleton()->definitions.data());
  EXPECT_EQ(car->GetDefaultBoneMatrices(), car->GetSkeleton()->restTransforms.data());
}

// A character rides as a whole: its group moves under the link base's group and follows the
// bone; detached, it goes back into the scene free to roam.
TEST_F(LinkBaseTest, CharacterRidesWithItsGroup) {
  ZLinkBase* car = MakeCar();
  ZIKLNKOBJ* body = MakeIK();
  const int seat = 6;  // the head bone of the standard skeleton: standard id 5, channel 7
  const int standardBone = car->GetSkeleton()->ChannelOfBone(seat);
  ASSERT_EQ(standardBone, 7);
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  car->AttachGeomAt(body, seat, identity, ZVec3{0.0f, 20.0f, 0.0f});
  EXPECT_EQ(body->GetLinkData(), Ref(car));
  EXPECT_EQ(hero->GetBaseGeom()->GetParent(), vehicle->GetBaseGeom());
  EXPECT_EQ(body->GetBaseGeom()->GetParent(), hero->GetBaseGeom());  // still in its group
  EXPECT_TRUE(hero->GetBaseGeom()->GetFlags() & kGeomExcluded);
  EXPECT_FALSE(hero->GetBaseGeom()->GetFlags() & kGeomDynamic);
  EXPECT_EQ(car->GetAttachedGeomBone(Ref(hero)), standardBone);
  EXPECT_EQ(car->GetAttachedGeomBone(Ref(body)), 0);

  car->DetachGeom(body, seat);
  EXPECT_EQ(body->GetLinkData(), 0u);
  EXPECT_EQ(hero->GetBaseGeom()->GetParent(), root->GetBaseGeom());
  const std::uint32_t flags = hero->GetBaseGeom()->GetFlags();
  EXPECT_TRUE(flags & kGeomDynamic);
  EXPECT_TRUE(flags & kGeomRoaming);
  EXPECT_FALSE(flags & kGeomExcluded);
  EXPECT_EQ(car->GetAttachedGeomBone(Ref(hero)), 0);
}

// A plain geom rides itself.
TEST_F(LinkBaseTest, PlainGeomRidesItself) {
  ZLinkBase* car = MakeCar();
  TestGeom* crate = MakeChild("Crate", root);
  car->AttachGeom(crate, 6);
  EXPECT_EQ(crate->GetBaseGeom()->GetParent(), vehicle->GetBaseGeom());
  EXPECT_EQ(car->GetAttachedGeomBone(Ref(crate)), 7);
  car->DetachGeom(crate, 6);
  EXPECT_EQ(crate->GetBaseGeom()->GetParent(), root->GetBaseGeom());
}

}  // namespace
}  // namespace vq
