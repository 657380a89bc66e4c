// vqtool's system interface: a scene loaded and ticked through it draws the same random
// numbers in every run, whatever the processor's counter reads (the scene load seeds the
// generator from the counter).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/enginedata/database/ZEngineDataBase.h"
#include "tests/tools/DemoScenePackage.h"
#include "tools/vqtool/VqToolSys.h"

namespace vq {
namespace {

TEST(VqToolSys, TwoRunsOfTheDemoDrawTheSameRandomNumbers) {
  ASSERT_TRUE(FinaliseSceneClassRegistries());
  std::vector<std::int32_t> runs[2];
  for (std::vector<std::int32_t>& drawn : runs) {
    tool::VqToolSys sys;
    ZEngineDataBase db("Demo");
    ASSERT_TRUE(db.LoadScene("Demo", test::DemoScenePackageFiles())) << db.LastLoadError();
    for (int frame = 1; frame <= 30; ++frame) {
      const std::int32_t ticks = std::int32_t(std::int64_t(frame) * 1024 / 30);
      sys.Timer().m_lPrevFrameTime = sys.Timer().m_lFrameTime;
      sys.Timer().m_lFrameTime = ticks;
      sys.Timer().m_lGameTicks = ticks;
      db.Tick(1);
    }
    for (int i = 0; i < 8; ++i) drawn.push_back(sys.Random15(__FILE__, __LINE__));
  }
  EXPECT_EQ(runs[0], runs[1]);
}

}  // namespace
}  // namespace vq
