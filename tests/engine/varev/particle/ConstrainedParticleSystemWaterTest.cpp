#include <gtest/gtest.h>

#include <memory>

#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/kinds/ZWaterBox.h"
#include "engine/geomsbase/kinds/ZWaterBoxManager.h"
#include "engine/varev/particle/ConstrainedParticleSystem.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqScopedRandom.h"

namespace vq {
namespace {

class HumanoidWaterTest : public test::SceneTest {
 protected:
  void SetUp() override {
    manager = std::make_unique<ZWaterBoxManager>();
    root = MakeRoot();
    box = static_cast<ZWaterBox*>(MakeGeomOf(geomclass::ZWaterBox.classConstant, "Pool"));
    root->AddChild(box->GetBaseGeom(), 0);
    box->SetHalfSize(ZVec3{500, 200, 500});
    box->SetPosition(ZVec3{0, -200, 0});  // its top at y = 0, the surface 3 below at time 0
    scene->SetInitStageCount(5);
    ASSERT_TRUE(root->RunInitStages());
    ASSERT_EQ(manager->GetCount(), 1);
  }
  // A humanoid body whose lowest particle stands at `y`, at rest.
  static std::unique_ptr<ConstrainedParticleSystem> BodyAt(float y) {
    auto s = std::make_unique<ConstrainedParticleSystem>(ConstrainedParticleSystem::Humanoid{});
    s->BuildSpecialConstraints();
    for (int i = 0; i < s->GetParticleCount(); ++i) {
      ZParticle& p = s->GetParticle(i);
      p.x.y += y;
      p.ok_x.y += y;
      p.oldx.y += y;
    }
    return s;
  }
  static float MeanY(const ConstrainedParticleSystem& s) {
    float y = 0.0f;
    for (int i = 0; i < s.GetParticleCount(); ++i) y += s.GetOkX(i).y / float(s.GetParticleCount());
    return y;
  }

  test::ScopedFixedRandom random;
  std::unique_ptr<ZWaterBoxManager> manager;
  ZGROUP* root = nullptr;
  ZWaterBox* box = nullptr;
};

TEST_F(HumanoidWaterTest, ABodyDeepInTheWaterRisesAndOneAboveItFalls) {
  // Deep under the surface the water lifts it by half a gravity drop a sub-step.
  auto deep = BodyAt(-380.0f);
  const float before = MeanY(*deep);
  ZHumanoidStepReport report;
  deep->UpdateCollisionCache();
  ASSERT_TRUE(deep->IsNearWater());
  deep->StepHumanoid(report, 0.04f, false);
  EXPECT_GT(MeanY(*deep), before);
  EXPECT_TRUE(report.inWater);
  EXPECT_EQ(report.waterBox, box->GetBaseGeom()->GetRef());

  // High above the box it is not near the water and falls as in air.
  auto high = BodyAt(1000.0f);
  const float highBefore = MeanY(*high);
  ZHumanoidStepReport dry;
  high->UpdateCollisionCache();
  EXPECT_FALSE(high->IsNearWater());
  high->StepHumanoid(dry, 0.04f, false);
  EXPECT_LT(MeanY(*high), highBefore);
  EXPECT_FALSE(dry.inWater);
}

}  // namespace
}  // namespace vq
