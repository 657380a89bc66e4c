// The demo scene's particles, loaded through the scene database and ticked frame by frame with
// the renderer's part (update, then draw) played by the test: the same start and the same
// seed give the same particle state, frame for frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/enginedata/gamedata/ZGameStats.h"
#include "engine/enginedata/particles/ZParticleController.h"
#include "engine/enginedata/particles/ZParticleEmitter.h"
#include "engine/enginedata/particles/ZParticleTemplate.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/math/ZCameraView.h"
#include "tests/engine/enginedata/ParticleFakes.h"
#include "tests/support/VqTestSupport.h"
#include "tests/tools/DemoScenePackage.h"

namespace vq {
namespace {

struct DemoRun {
  std::vector<std::uint64_t> states;  // the controller's state hash after each frame
  std::vector<std::size_t> batches;   // batches drawn each frame
  std::uint32_t mostLive = 0;
  bool sparks = false;    // a child particle lived at some frame
  bool collided = false;  // the floor was a collision geom at some frame
};

DemoRun RunDemo(int frames, std::int32_t seed) {
  DemoRun run;
  ZScenePackageFiles files = test::DemoScenePackageFiles();

  auto sys = std::make_unique<ZSysInterface>(nullptr);
  ZGameData gameData;
  ZGameData* previousGameData = g_pGameData;
  g_pGameData = &gameData;
  ZRecordingSubsystems recorder;
  const ZSceneSubsystems parts = recorder.All(false);
  {
    ZEngineDataBase db("Demo", &parts);
    sys->SetRandomSeed(seed, __FILE__, __LINE__);  // in place of the one the database takes
    EXPECT_TRUE(db.LoadScene("Demo", std::move(files))) << db.LastLoadError();
    ZGEOM* floor = db.GetRoot()->FindByPath("Room01\\Floor");
    auto* controller = dynamic_cast<ZParticleController*>(db.GetRoot()->FindByPath("Room01\\Yard\\Particles"));
    auto* spark = dynamic_cast<ZParticleTemplate*>(db.GetRoot()->FindByPath("Room01\\Yard\\Spark"));
    EXPECT_TRUE(floor && controller && spark);
    if (floor && controller && spark) {
      test::FloorCollision world(floor->m_pBaseGeom);
      ZCameraView view{};
      ZMat3::SetIdentity(view.rotation);
      for (int frame = 1; frame <= frames; ++frame) {
        const std::int32_t ticks = std::int32_t(std::int64_t(frame) * 1024 / 30);
        sys->Timer().m_lFrameTime = ticks - sys->Timer().m_lGameTicks;
        sys->Timer().m_lGameTicks = ticks;
        db.Tick(1);
        controller->UpdateParticles();
        test::RecordingDraw draw;
        controller->CustomDraw(&draw, &view);
        run.states.push_back(controller->StateHash());
        run.batches.push_back(draw.batches.size());
        run.mostLive = std::max(run.mostLive, controller->LiveParticles());
        run.sparks = run.sparks || controller->FirstBlock(spark->m_ControllerIndex) != 0;
        run.collided = run.collided || controller->CollisionGeomCount() > 0;
      }
    }
  }
  g_pGameData = previousGameData;
  return run;
}

TEST(DemoParticles, TheSameStartGivesTheSameParticlesFrameForFrame) {
  ASSERT_TRUE(FinaliseSceneClassRegistries());
  const DemoRun first = RunDemo(150, 2026);
  const DemoRun second = RunDemo(150, 2026);
  ASSERT_EQ(first.states.size(), 150u);
  EXPECT_EQ(first.states, second.states);
  EXPECT_EQ(first.batches, second.batches);
  // The run did what the demo describes, so the comparison covered emission, deaths,
  // children and collisions.
  EXPECT_GT(first.mostLive, 100u);
  EXPECT_TRUE(first.sparks);
  EXPECT_TRUE(first.collided);
  // Another seed gives other particles.
  const DemoRun other = RunDemo(30, 7);
  EXPECT_NE(std::vector<std::uint64_t>(first.states.begin(), first.states.begin() + 30), other.states);
}

TEST(DemoParticles, TemplatesAndTheEmitterTakeTheirSceneProperties) {
  ASSERT_TRUE(FinaliseSceneClassRegistries());
  ZScenePackageFiles files = test::DemoScenePackageFiles();
  ASSERT_FALSE(::testing::Test::HasFailure());
  ZSysInterface sys(nullptr);
  ZRecordingSubsystems recorder;
  const ZSceneSubsystems parts = recorder.All(false);
  ZEngineDataBase db("Demo", &parts);
  ASSERT_TRUE(db.LoadScene("Demo", std::move(files))) << db.LastLoadError();
  auto* smoke = dynamic_cast<ZParticleTemplate*>(db.GetRoot()->FindByPath("Room01\\Yard\\Smoke"));
  auto* spark = dynamic_cast<ZParticleTemplate*>(db.GetRoot()->FindByPath("Room01\\Yard\\Spark"));
  auto* chimney = dynamic_cast<ZParticleEmitter*>(db.GetRoot()->FindByPath("Room01\\Yard\\Chimney"));
  ASSERT_TRUE(smoke && spark && chimney);
  // Their materials: the sprite prims they are drawn through, one each.
  EXPECT_NE(smoke->m_Material, 0u);
  EXPECT_NE(spark->m_Material, 0u);
  EXPECT_NE(smoke->m_Material, spark->m_Material);
  EXPECT_EQ(smoke->m_fLifetime, 3.0f);
  EXPECT_FLOAT_EQ(smoke->m_fLifetimeVariation, 0.3f);
  EXPECT_FLOAT_EQ(smoke->m_fDrag, 0.8f);
  EXPECT_EQ(smoke->m_vAcceleration.y, -30.0f);
  EXPECT_FLOAT_EQ(smoke->m_fShapeValues[1], 10.0f * 3.14159265f / 180.0f);
  EXPECT_TRUE(smoke->m_bRandomStartAngle);
  EXPECT_FLOAT_EQ(smoke->m_fCollisionChance, 0.5f);
  EXPECT_FLOAT_EQ(smoke->m_fBounce, 0.4f);
  EXPECT_EQ(smoke->m_ChildTemplate, GetRefFromGeom(spark));
  EXPECT_EQ(smoke->m_ColourKeys[7][3], 0.0f);
  EXPECT_EQ(smoke->m_ColourKeys[1][0], 45.0f);
  EXPECT_EQ(spark->m_ColourKeys[1][1], 160.0f);
  EXPECT_NE(smoke->m_ControllerIndex, 0u);
  EXPECT_FLOAT_EQ(chimney->m_fInterval, 0.1f);
  EXPECT_EQ(chimney->m_nParticlesPerStep, 4);
  EXPECT_EQ(chimney->m_vStartVelocity.y, 40.0f);
  EXPECT_EQ(chimney->m_vBoxHalfExtents.z, 2.0f);
  EXPECT_FLOAT_EQ(chimney->m_fConeMax, 20.0f * 3.14159265f / 180.0f);
  EXPECT_EQ(chimney->m_ControllerIndex, smoke->m_ControllerIndex);
  EXPECT_TRUE(chimney->IsRunning());
  EXPECT_EQ(chimney->m_Options & (kEmitterUpdateWhenNotDrawn | kEmitterAutoStart),
            kEmitterUpdateWhenNotDrawn | kEmitterAutoStart);
  // The tree a dump prints says what the particle geoms hold.
  const std::string tree = db.DescribeTree();
  for (const char* words :
       {"templates=3 live=0 blocks=0 colliders=0", "index=2 child=Spark", "template=Smoke running"})
    EXPECT_NE(tree.find(words), std::string::npos) << words << "\n" << tree;
}

}  // namespace
}  // namespace vq
