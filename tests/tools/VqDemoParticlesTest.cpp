// The demo scene's particles, loaded through the scene database and ticked frame by frame with
// the renderer's part (update, then draw) played by the test: the same start and the same
// seed give the same particle state, frame for frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/enginedata/ZEngineDataBase.h"
#include "engine/enginedata/ZGameData.h"
#include "engine/enginedata/ZGameStats.h"
#include "engine/enginedata/ZParticleController.h"
#include "engine/enginedata/ZParticleTemplate.h"
#include "engine/geomsbase/ZGROUP.h"
#include "engine/system/ZGameDataFactoryBase.h"
#include "engine/system/ZSysInterface.h"
#include "engine/zstdlib/math/ZCameraView.h"
#include "tests/engine/enginedata/ParticleFakes.h"
#include "tests/support/VqTestSupport.h"
#include "tools/vqtool/VqSceneDescription.h"

namespace vq {
namespace {

struct DemoRun {
  std::vector<std::uint64_t> states;  // the controller's state hash after each frame
  std::vector<std::size_t> batches;   // batches drawn each frame
  std::uint32_t mostLive = 0;
  bool sparks = false;       // a child particle lived at some frame
  bool collided = false;     // the floor was a collision geom at some frame
};

DemoRun RunDemo(int frames, std::int32_t seed) {
  DemoRun run;
  ZSceneDesc desc;
  std::string error;
  const std::string path = test::SourceDir() + "/demo/scenes/demo.scene";
  EXPECT_TRUE(tool::ParseSceneDescription(test::ReadFileText(path), path, desc, error)) << error;
  ZScenePackageFiles files;
  EXPECT_TRUE(WriteScenePackageFiles("Demo", desc, files, error)) << error;

  auto sys = std::make_unique<ZSysInterface>(nullptr);
  sys->SetRandomSeed(seed, __FILE__, __LINE__);
  ZGameData gameData;
  ZGameData* previousGameData = g_pGameData;
  g_pGameData = &gameData;
  ZRecordingSubsystems recorder;
  const ZSceneSubsystems parts = recorder.All(false);
  {
    ZEngineDataBase db("Demo", &parts);
    EXPECT_TRUE(db.LoadScene("Demo", std::move(files))) << db.LastLoadError();
    ZGEOM* floor = db.GetRoot()->FindByPath("Room01\\Floor");
    auto* controller = dynamic_cast<ZParticleController*>(db.GetRoot()->FindByPath("Yard\\Particles"));
    auto* spark = dynamic_cast<ZParticleTemplate*>(db.GetRoot()->FindByPath("Yard\\Spark"));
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

}  // namespace
}  // namespace vq
