// The small kinds without much logic of their own: the environment sampler, the flat object,
// the bound and the shadow-mesh placeholder.
#include <gtest/gtest.h>

#include "engine/geomsbase/kinds/Z2DOBJ.h"
#include "engine/geomsbase/kinds/ZBOUND.h"
#include "engine/geomsbase/kinds/ZEnvSampler.h"
#include "engine/geomsbase/kinds/ZSHADOWMESHOBJ.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq {
namespace {

// Every prim has the box (centre (0, 1, 0), half size (2, 5, 1)).
class KindPrimHooks final : public ZSceneHooks {
 public:
  // Installing the hooks hands back the ones in force before, and the destructor puts those back,
  // so a test only has to keep this object in scope. Two of these must be destroyed in reverse
  // order, or the wrong hooks stay installed.
  KindPrimHooks() { m_previous = SetSceneHooks(this); }
  ~KindPrimHooks() override { SetSceneHooks(m_previous); }
  bool GetPrimBounds(std::uint32_t, ZVec3& center, ZVec3& halfSize) override {
    center = ZVec3{0, 1, 0};
    halfSize = ZVec3{2, 5, 1};
    return true;
  }

 private:
  ZSceneHooks* m_previous;
};

class ZSmallKindsTest : public test::SceneTest {
 protected:
  ZSmallKindsTest() { root = MakeRoot(); }
  ZGROUP* root;
};

TEST_F(ZSmallKindsTest, AFlatObjectsBoxIsACubeOfItsLargestExtent) {
  KindPrimHooks hooks;
  auto* sign = static_cast<Z2DOBJ*>(MakeGeomOf(geomclass::Z2DOBJ.classConstant, "sign"));
  sign->GetBaseGeom()->m_RenderPrim = 3;
  // The prim's half size is (2, 5, 1), so the largest extent, 5, is used on all three axes. The
  // centre is taken over unchanged, which leaves y at 1.
  sign->UpdateBounds();
  const ZVec3& h = sign->GetBaseGeom()->GetSize();
  EXPECT_EQ(h.x, 5.0f);
  EXPECT_EQ(h.y, 5.0f);
  EXPECT_EQ(h.z, 5.0f);
  EXPECT_EQ(sign->GetBaseGeom()->GetCenter().y, 1.0f);
  sign->m_b2DFlag = 1;
  auto* copy = static_cast<Z2DOBJ*>(MakeGeomOf(geomclass::Z2DOBJ.classConstant, "copy"));
  // The fresh object has 0 here, so the 1 read after CopyFrom can only have come from the source.
  EXPECT_EQ(copy->m_b2DFlag, 0);
  copy->CopyFrom(sign);
  EXPECT_EQ(copy->m_b2DFlag, 1);
}

TEST_F(ZSmallKindsTest, TheSamplerTakesItsParentsBoxIntoItsOwnFrame) {
  ZGROUP* house = MakeGroup("house", root);
  ZMat3 turned;
  ZMat3::SetAxisAngle(turned, kHalfPi, ZVec3{0, 1, 0});
  // The quarter turn and the offset of 100 must cancel out, because sampler and box are both
  // placed in the house's frame. Only the sampler's own position counts: 10 - 4 = 6 on x, while y
  // and z stay 2 and 0.
  house->SetMatrixAndPosition(turned, ZVec3{100, 0, 0});
  house->GetBaseGeom()->SetCenter(ZVec3{10, 2, 0});
  house->GetBaseGeom()->SetSize(ZVec3{20, 6, 8});
  auto* sampler = static_cast<ZEnvSampler*>(MakeGeomOf(geomclass::ZEnvSampler.classConstant, "sampler"));
  ASSERT_TRUE(house->AddChild(sampler->GetBaseGeom(), 0));
  sampler->SetPosition(ZVec3{4, 0, 0});
  sampler->OnInitStage0();
  const ZBaseGeom* r = sampler->GetBaseGeom();
  EXPECT_NEAR(r->GetCenter().x, 6.0f, 1e-4f);  // the parent's centre, seen from the sampler
  EXPECT_NEAR(r->GetCenter().y, 2.0f, 1e-4f);
  EXPECT_NEAR(r->GetCenter().z, 0.0f, 1e-4f);
  EXPECT_EQ(r->GetSize().x, 20.0f);
  // The radius is the length of the half size plus 1: sqrt(400 + 36 + 64) + 1, about 23.36.
  EXPECT_FLOAT_EQ(r->GetRadius(), ZVec3::Length(ZVec3{20, 6, 8}) + 1.0f);
  sampler->m_EnvSamplerData[6] = 0xABCD;
  auto* copy = static_cast<ZEnvSampler*>(MakeGeomOf(geomclass::ZEnvSampler.classConstant, "copy"));
  copy->CopyFrom(sampler);
  EXPECT_EQ(copy->m_EnvSamplerData[6], 0xABCDu);
}

TEST_F(ZSmallKindsTest, ABoundLeavesTheDrawListsAndIsNeverDrawn) {
  auto* bound = static_cast<ZBOUND*>(MakeGeomOf(geomclass::ZBOUND.classConstant, "bound"));
  bound->GetBaseGeom()->ChangeFlags(0x7, 0);
  EXPECT_TRUE(bound->PostLoad(nullptr));
  const std::uint32_t flags = bound->GetBaseGeom()->GetFlags();
  EXPECT_NE(flags & 0x2000u, 0u);
  // Of the three lowest bits only 0x4 may be set after PostLoad, while 0x2000 must be set as well.
  EXPECT_EQ(flags & 0x7u, 0x4u);
  EXPECT_EQ(bound->GetRenderNodeType(), -1);
  EXPECT_EQ(ZBaseGeom::GetClassDrawKind(bound->GetClassInfo()), kDrawKindOther);
}

TEST_F(ZSmallKindsTest, AShadowMeshPlaceholderLosesItsSourceWhenTheSourceGoes) {
  test::TestGeom* source = MakeChild("source", root);
  auto* shadow = static_cast<ZSHADOWMESHOBJ*>(MakeGeomOf(geomclass::ZSHADOWMESHOBJ.classConstant, "shadow"));
  EXPECT_TRUE(shadow->IsExcludedFromBounds());
  shadow->m_rSource = Ref(source);
  // Init stage 0 turns the reference in m_rSource into the source that GetSource returns. Once
  // that source is deleted, GetSource must give null and not the old pointer.
  shadow->OnInitStage0();
  EXPECT_EQ(shadow->GetSource(), source);
  ZGEOM::DeleteGeom(source);
  EXPECT_EQ(shadow->GetSource(), nullptr);
  // This reference names no object of the scene, so running the stage again must leave a null
  // pointer.
  shadow->m_rSource = 0x12345;
  shadow->OnInitStage0();
  EXPECT_EQ(shadow->m_pSource, nullptr);
}

}  // namespace
}  // namespace vq
