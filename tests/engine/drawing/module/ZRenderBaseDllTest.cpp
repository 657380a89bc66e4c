/*
 * Runs the render module against a fresh system interface and checks two things: how configuration
 * variables become video options, and how installed prim and texture blocks are stacked by level.
 * Variables have to be set before Init, which turns them into m_Options and the two global shadow
 * flags. The level test uses no variables; it installs raw blocks, moves up and down, and compares
 * the pointers that come back.
 */
#include "engine/drawing/module/ZRenderBaseDll.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "engine/varev/ragdoll/IRagdoll.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// The shadow flags are globals and outlive any module, so they are reset on both sides of a test
// to keep one test's setting out of the next.
class RenderBaseDllTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CGlobalCom::Global().Clear();
    sys = std::make_unique<ZSysInterface>(nullptr);
    g_bNoShadowBlur = g_bNoSelfShadows = false;
  }
  void TearDown() override {
    g_bNoShadowBlur = g_bNoSelfShadows = false;
    sys.reset();
    CGlobalCom::Global().Clear();
  }
  // Each call starts from cleared globals and a new interface, so a variable set by an earlier
  // call cannot linger. A null name reads the defaults. The options are returned by value because
  // the module ends with the call.
  ZVideoOptions Read(const char* name, const char* value) {
    CGlobalCom::Global().Clear();
    sys = std::make_unique<ZSysInterface>(nullptr);
    if (name) sys->SetVariable(name, value);
    ZRenderBaseDll module;
    module.Init();
    return module.m_Options;
  }
  std::unique_ptr<ZSysInterface> sys;
};

TEST_F(RenderBaseDllTest, VideoOptionsKeepTheirRanges) {
  const ZVideoOptions defaults = Read(nullptr, nullptr);
  EXPECT_TRUE(defaults.trilinear);
  EXPECT_FALSE(defaults.vsyncOff);
  EXPECT_EQ(defaults.postFilterLevel, 2.0f);
  EXPECT_EQ(defaults.gamma, 1.0f);

  struct Case {
    const char* value;
    int anisotropy;
  } anisotropy[] = {{"16", 16}, {"17", 0}, {"-1", 0}, {"4", 4}, {"2147483648", 0}, {"x", 0}};
  for (const Case& c : anisotropy) EXPECT_EQ(Read("Anisotropy", c.value).anisotropy, c.anisotropy) << c.value;

  // The option has the opposite sense of the variable: enabling 0 means vsyncOff is true.
  EXPECT_TRUE(Read("EnableVSync", "0").vsyncOff);
  EXPECT_FALSE(Read("EnableVSync", "1").vsyncOff);
  EXPECT_TRUE(Read("DisableHWTnL", "").disableHWTnL);
  EXPECT_TRUE(Read("DisableHWTnL", "1").disableHWTnL);
  EXPECT_FALSE(Read("DisableHWTnL", "0").disableHWTnL);
  // Presence alone counts for these, 0 included.
  EXPECT_FALSE(Read("DisableTrilinearFiltering", "0").trilinear);
  EXPECT_TRUE(Read("DisableDXT", "0").disableDXT);
  EXPECT_TRUE(Read("EnableTripleBuffering", "0").tripleBuffering);
  EXPECT_EQ(Read("PostFilterLOD", "1").postFilterLevel, 1.0f);
  EXPECT_FLOAT_EQ(Read("GammaValue", "1.4").gamma, 1.4f);
  // No ramp can be made from these: the gamma stays at its default.
  for (const char* bad : {"nan", "inf", "-inf", "1e40"}) EXPECT_EQ(Read("GammaValue", bad).gamma, 1.0f) << bad;
  EXPECT_EQ(Read("Antialias", "4").antiAlias, 4);

  Read("BlurShadows", "0");
  EXPECT_TRUE(g_bNoShadowBlur);
  // Read leaves the flag as the call before set it, so Init must write false here and not only
  // true.
  Read("BlurShadows", "1");
  EXPECT_FALSE(g_bNoShadowBlur);
  Read("SelfShadows", "0");
  EXPECT_TRUE(g_bNoSelfShadows);
}

// The test frees none of these blocks itself; it hands them to the module by installing them.
std::uint8_t* Block(std::size_t size) { return static_cast<std::uint8_t*>(std::malloc(size)); }

TEST_F(RenderBaseDllTest, PrimStatesAreSavedAndRestoredLevelByLevel) {
  ZRenderBaseDll module;
  EXPECT_EQ(module.GetPrimStateLevel(), 0);
  std::uint8_t* prims = Block(64);
  std::uint8_t* textures = Block(32);
  module.InstallPrimBlock(prims, prims + 64, prims + 16);
  module.InstallTextureBlock(textures, 4, 32);
  EXPECT_TRUE(module.HasPrimData());

  // Two levels up: the first saved state holds what was installed, the second nothing.
  EXPECT_EQ(module.SetPrimStateLevel(2), 2);
  EXPECT_FALSE(module.HasPrimData());
  EXPECT_EQ(module.Installed().texture, nullptr);

  // The second level's own data goes when the level is left.
  std::uint8_t* stashed = Block(16);
  module.InstallPrimBlock(stashed, stashed + 16, stashed);
  EXPECT_EQ(module.SetPrimStateLevel(1), 1);
  // Level 1 was saved while empty, so its return shows no data; the original pointers come back
  // only at level 0.
  EXPECT_FALSE(module.HasPrimData());
  EXPECT_EQ(module.SetPrimStateLevel(0), 0);
  EXPECT_EQ(module.Installed().block, prims);
  EXPECT_EQ(module.Installed().dynamicBottom, prims + 16);
  EXPECT_EQ(module.Installed().texture, textures);
  EXPECT_EQ(module.Installed().textureCursor, textures + 4);
  EXPECT_EQ(module.Installed().textureEnd, textures + 32);

  // A scene stash makes the level's ragdoll pool (installed for the bone state) and a level;
  // the restore undoes both.
  module.PushSceneState();
  // A null pool must end the test here, since the next line dereferences it.
  ASSERT_NE(module.GetRagdollPool(), nullptr);
  EXPECT_EQ(module.GetRagdollPool()->SlotCount(), 12);
  EXPECT_EQ(vq::GetRagdollPool(), module.GetRagdollPool());
  EXPECT_EQ(module.GetPrimStateLevel(), 1);
  module.PopSceneState();
  EXPECT_EQ(module.GetRagdollPool(), nullptr);
  EXPECT_EQ(vq::GetRagdollPool(), nullptr);
  EXPECT_EQ(module.Installed().block, prims);
}

}  // namespace
}  // namespace vq
