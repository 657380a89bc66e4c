// The shadow blur texture on the null device: the level chain, which passes a blur draws and
// what it returns, the white frame of a blur that keeps its border, and Begin / End.
#include "engine/drawing/_wintel/renderd3d/shadows/ZBlurTextureWintelD3D.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/engine/drawing/_wintel/renderd3d/RecordedNullDevice.h"

namespace vq {
namespace {

using namespace d3d9;

class BlurTextureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dev.Open(64, 64));
    ASSERT_EQ(dev.manager->BeginSceneAndReset(), kOk);
  }
  void TearDown() override {
    blur.ReleaseDeviceObjects();
    for (Texture* map : maps) map->Release();
    dev.manager->EndScene();
    EXPECT_EQ(dev.Close(), 0u);
  }
  void Make(std::uint32_t size) {
    blur.SetSize(size, size);
    blur.RestoreDeviceObjects(*dev.manager);
  }
  // A square shadow map of the size, a render target.
  Texture* Map(std::uint32_t size) {
    Texture* map = nullptr;
    EXPECT_EQ(dev.device->CreateTexture(size, size, 1, usage::kRenderTarget, Format::A8R8G8B8, Pool::Default, &map),
              kOk);
    maps.push_back(map);
    return map;
  }
  std::size_t Draws() const { return dev.log->Texts("DrawPrimitive").size(); }

  test::RecordedNullDevice dev;
  ZBlurTextureWintelD3D blur;
  std::vector<Texture*> maps;
};

// Level k is (width >> k) × (height >> k) while both sides stay above 1, at most 8 of them.
TEST_F(BlurTextureTest, LevelsHalveWhileBothSidesStayAboveOne) {
  const struct {
    std::uint32_t width, height;
    int levels;
  } cases[] = {{2, 2, 0}, {3, 3, 0}, {4, 4, 1}, {64, 64, 5}, {64, 4, 1}, {1024, 1024, 8}, {0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    blur.SetSize(c.width, c.height);
    blur.RestoreDeviceObjects(*dev.manager);
    ASSERT_EQ(blur.GetLevelCount(), c.levels);
    for (int k = 1; k <= c.levels; ++k) {
      SurfaceDesc desc{};
      ASSERT_NE(blur.GetLevel(k), nullptr);
      ASSERT_EQ(blur.GetLevel(k)->GetLevelDesc(0, &desc), kOk);
      EXPECT_EQ(desc.width, c.width >> k);
      EXPECT_EQ(desc.height, c.height >> k);
      EXPECT_EQ(desc.pool, Pool::Default);
      EXPECT_TRUE(desc.usage & usage::kRenderTarget);
    }
    EXPECT_EQ(blur.GetLevel(c.levels + 1), nullptr);
    blur.ReleaseDeviceObjects();
    EXPECT_EQ(blur.GetLevelCount(), 0);
  }
}

// Whole levels of the amount go down, and back up into the input when two or more went down;
// an amount below 1 draws nothing and gives the input back.
TEST_F(BlurTextureTest, PassesGoDownThenBackUpIntoTheInput) {
  Make(64);
  Texture* map = Map(64);
  const struct {
    const char* what;
    float amount;
    bool keepBorder;
    std::size_t passes;
    int result;  // 0 the input, k level k
    float fraction;
  } cases[] = {
      {"amount 0.5: nothing", 0.5f, false, 0, 0, 0.5f},
      {"amount 0", 0.0f, false, 0, 0, 0.0f},
      {"a negative amount", -3.0f, false, 0, 0, 0.0f},
      {"amount 1: one level down, none up", 1.0f, false, 1, 1, 0.0f},
      {"amount 2.5: two down, two up", 2.5f, false, 4, 0, 0.5f},
      {"amount 20: the five levels there are", 20.0f, false, 10, 0, 0.0f},
      {"keeping the border: one level", 3.0f, true, 1, 1, 0.0f},
      {"keeping the border below amount 1: still one level", 0.5f, true, 1, 1, 0.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t before = Draws();
    blur.Begin();
    Texture* out = blur.Blur(map, c.amount, 0, ZBlurTextureWintelD3D::kFlagFourTapFirst, c.keepBorder);
    blur.End();
    EXPECT_EQ(Draws() - before, c.passes);
    EXPECT_EQ(blur.GetLastPassCount(), int(c.passes));
    EXPECT_EQ(out, c.result == 0 ? map : blur.GetLevel(c.result));
    EXPECT_FLOAT_EQ(blur.GetFraction(), c.fraction);
  }
  EXPECT_EQ(blur.Blur(nullptr, 2.0f, 0, 0, false), nullptr);
}

// Keeping the border: level 1 is cleared white and the pass scissored to (1, 1)–(w − 2, h − 2),
// right and bottom exclusive; the device's target, depth surface and viewport come back at End.
TEST_F(BlurTextureTest, KeepingTheBorderClearsTheLevelWhiteAndDrawsInsideAFrame) {
  Make(64);
  Texture* map = Map(64);
  Surface* back = nullptr;
  ASSERT_EQ(dev.device->GetRenderTarget(0, &back), kOk);
  Viewport before{};
  dev.device->GetViewport(&before);
  dev.log->Clear();
  blur.Begin();
  ASSERT_EQ(blur.Blur(map, 2.0f, 0, ZBlurTextureWintelD3D::kFlagFourTapFirst, true), blur.GetLevel(1));
  blur.End();
  EXPECT_EQ(dev.log->Texts("SetScissorRect"), (std::vector<std::string>{"SetScissorRect({1 1 30 30})"}));
  const std::vector<std::string> clears = dev.log->Texts("Clear");
  ASSERT_EQ(clears.size(), 1u);
  EXPECT_NE(clears[0].find("0x1, 0xFFFFFFFF"), std::string::npos) << clears[0];
  // The null device draws nothing, so the level is the clear's white.
  LockedRect locked{};
  Surface* level = nullptr;
  ASSERT_EQ(blur.GetLevel(1)->GetSurfaceLevel(0, &level), kOk);
  ASSERT_EQ(level->LockRect(&locked, nullptr, lock::kReadOnly), kOk);
  std::uint32_t corner = 0;
  std::memcpy(&corner, locked.bits, 4);
  level->UnlockRect();
  level->Release();
  EXPECT_EQ(corner, 0xFFFFFFFFu);

  Surface* after = nullptr;
  ASSERT_EQ(dev.device->GetRenderTarget(0, &after), kOk);
  EXPECT_EQ(after, back);
  Viewport restored{};
  dev.device->GetViewport(&restored);
  EXPECT_EQ(restored.width, before.width);
  EXPECT_EQ(restored.height, before.height);
  after->Release();
  back->Release();
}

}  // namespace
}  // namespace vq
