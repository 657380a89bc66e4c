// The post filter on the null device under the recording one: which targets its passes draw
// into and copy between, in order, and what the filter's tables and gates hold.
#include "engine/drawing/_wintel/renderd3d/postfilter/ZPostFilterWintelD3D.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/postfilter/ZPostFilterDrawD3D.h"
#include "engine/drawing/_wintel/renderd3d/postfilter/ZPostFilterTables.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "tests/engine/drawing/_wintel/renderd3d/RecordedNullDevice.h"

namespace vq {
namespace {

using namespace d3d9;

constexpr std::uint32_t kWidth = 32, kHeight = 16;

class PostFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dev.Open(kWidth, kHeight));
    ASSERT_EQ(dev.manager->BeginSceneAndReset(), kOk);
    dev.log->Clear();
    ASSERT_EQ(dev.device->CreateTexture(kWidth, kHeight, 1, usage::kRenderTarget, Format::A8R8G8B8, Pool::Default,
                                        &scene),
              kOk);
    scene->GetSurfaceLevel(0, &sceneSurface);
  }
  void TearDown() override {
    filter.reset();
    if (sceneSurface) sceneSurface->Release();
    if (scene) scene->Release();
    dev.manager->EndScene();
    EXPECT_EQ(dev.Close(), 0u);
  }
  void Make(float level) {
    filter = std::make_unique<ZPostFilterWintelD3D>(*dev.manager, nullptr, level, false);
    filter->Init();
    filter->SetViewRect(0, 0, kWidth, kHeight);
  }
  void Run() {
    dev.manager->SetRenderTarget(0, sceneSurface);
    for (const RecordedCall& call : dev.log->Calls()) history.push_back(call);
    dev.log->Clear();
    filter->Run();
  }
  // Every copy and draw of the last run as "copy:FROM>TO" and "draw:TARGET", the targets named
  // by the order they were made in (the scene, then the filter's A, B, glow, H0, H1, H2, trail).
  std::vector<std::string> Passes() {
    static const char* const kNames[] = {"scene", "A", "B", "glow", "H0", "H1", "H2", "trail"};
    std::map<std::string, std::string> names;
    std::size_t targets = 0;
    const auto name = [&](const std::string& label) { return names.count(label) ? names[label] : label; };
    std::vector<std::string> out;
    std::string target;
    std::vector<RecordedCall> calls = history;
    for (const RecordedCall& call : dev.log->Calls()) calls.push_back(call);
    const std::size_t runStart = history.size();
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const RecordedCall& call = calls[i];
      if (call.name == "CreateTexture" && call.args.size() == 7 && call.args[3] == "0x1" && targets < std::size(kNames))
        names[call.args.back().substr(3)] = kNames[targets++];
      if (call.name == "GetSurfaceLevel" && names.count(call.object)) names[call.args.back().substr(3)] = names[call.object];
      if (i < runStart) continue;
      if (call.name == "SetRenderTarget" && call.args[0] == "0") target = name(call.args[1]);
      if (call.name == "StretchRect") out.push_back("copy:" + name(call.args[0]) + ">" + name(call.args[2]));
      if (call.name == "DrawPrimitiveUP" || call.name == "DrawIndexedPrimitiveUP") out.push_back("draw:" + target);
    }
    return out;
  }

  test::RecordedNullDevice dev;
  Texture* scene = nullptr;
  Surface* sceneSurface = nullptr;
  std::unique_ptr<ZPostFilterWintelD3D> filter;
  std::vector<RecordedCall> history;
};

std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : " ") + p;
  return out;
}

// With defaults only the grading runs; each further pass draws into the destination and swaps,
// in the chain's order: glow, grading, bloom, trail (with next frame's image), channel offsets,
// grain, and the source is copied back over the scene.
TEST_F(PostFilterTest, PassesRunInTheirOrderOnThePingPongPair) {
  Make(1.0f);
  Run();
  EXPECT_EQ(Join(Passes()), "copy:scene>A copy:A>B draw:B copy:B>scene");

  ZPostFilterFields& f = filter->Fields();
  f.LevelC0 = 0.5f;  // glow brightness, no blur
  f.LevelB0 = 1.0f;  // bloom range
  f.LevelA0 = 2.0f;  // trail strength (trail mix stays 1: the trail is added)
  f.Values5[0] = 2.0f;
  f.Values6[2] = 0.5f;  // grain intensity
  Run();  // the trail's first frame only stores its image
  Run();
  EXPECT_EQ(Join(Passes()),
            "copy:scene>A draw:H0 draw:B copy:B>A draw:A draw:H2 draw:B draw:B copy:B>A draw:A copy:A>B draw:B "
            "draw:trail draw:A draw:B copy:B>scene");
}

// At level 2 depth of field runs after the grading (palette 1 into H2, then the mix), and with
// bump mapping and a distortion speed the heat distortion follows: the picture with its
// distortion amount into H0, then the displaced picture over a copy. (Level 1 runs neither: the
// first test's sequence.) The mix takes only the graded picture's colour, so an identity palette
// 0 is not drawn there; once its tables are written otherwise, it is.
TEST_F(PostFilterTest, LevelTwoAddsDepthOfFieldAndHeatDistortion) {
  const bool bump = D3DState().bumpSupported;
  D3DState().bumpSupported = true;
  Make(2.0f);
  D3DState().bumpSupported = bump;
  ASSERT_TRUE(filter->IsBumpSupported());
  filter->SetDistortionSpeed(1.0f);
  EXPECT_TRUE(filter->NeedsDepthPass());
  Run();
  EXPECT_EQ(Join(Passes()), "copy:scene>A draw:H2 draw:B draw:H0 copy:B>A draw:A copy:A>scene");

  // Written back as the identity, the palette is still not drawn; one word off, it is.
  for (int table = 0; table < 3; ++table) {
    std::uint32_t* words = filter->LockGroupTable(0, table);
    ASSERT_NE(words, nullptr);
    for (std::uint32_t j = 0; j < 256; ++j) words[j] = j << (16 - 8 * table);
    filter->UnlockGroupTable(0, table);
  }
  EXPECT_TRUE(filter->IsPaletteIdentity(0));
  Run();
  EXPECT_EQ(Join(Passes()), "copy:scene>A draw:H2 draw:B draw:H0 copy:B>A draw:A copy:A>scene");
  filter->LockGroupTable(0, 2)[255] = 254;
  filter->UnlockGroupTable(0, 2);
  EXPECT_FALSE(filter->IsPaletteIdentity(0));
  Run();
  EXPECT_EQ(Join(Passes()), "copy:scene>A copy:A>B draw:B draw:H2 draw:A draw:H0 copy:A>B draw:B copy:B>scene");
}

// "PostFilterLOD" 0 makes no device object and Run touches nothing; level 1 never wants the
// depth pass, level 2 does once the curve has a non-zero byte.
TEST_F(PostFilterTest, TheLevelGatesObjectsAndTheDepthPass) {
  Make(0.0f);
  EXPECT_FALSE(filter->HasDeviceObjects());
  Run();
  EXPECT_TRUE(dev.log->Calls().empty());

  for (float level : {1.0f, 2.0f}) {
    SCOPED_TRACE(level);
    Make(level);
    ASSERT_TRUE(filter->HasDeviceObjects());
    std::uint8_t* curve = filter->LockDepthCurve();
    ASSERT_NE(curve, nullptr);
    curve[200] = 9;
    EXPECT_TRUE(filter->UnlockDepthCurve());
    EXPECT_FALSE(filter->NeedsDepthPass());
    filter->CommitDepthCurve();
    EXPECT_EQ(filter->NeedsDepthPass(), level == 2.0f);
    // Restoring empties the curve again.
    filter->ReleaseDeviceObjects();
    filter->RestoreDeviceObjects();
    filter->CommitDepthCurve();
    EXPECT_FALSE(filter->NeedsDepthPass());
  }
}

// Fresh palettes are identity ramps, one channel per table; restoring makes them so again and
// zeroes the channel offsets.
TEST_F(PostFilterTest, PalettesStartAsIdentityAndRestoringResetsThem) {
  Make(1.0f);
  for (int p = 0; p < ZPostFilterWintelD3D::kPalettes; ++p) {
    std::uint32_t* red = filter->LockPaletteRed(p);
    std::uint32_t* green = filter->LockPaletteGreen(p);
    std::uint32_t* blue = filter->LockPaletteBlue(p);
    ASSERT_TRUE(red && green && blue);
    for (std::uint32_t j = 0; j < 256; j += 51) {
      EXPECT_EQ(red[j], j << 16);
      EXPECT_EQ(green[j], j << 8);
      EXPECT_EQ(blue[j], j);
    }
    red[7] = 0x123456;
    filter->UnlockPaletteRed(p);
    filter->UnlockPaletteGreen(p);
    filter->UnlockPaletteBlue(p);
  }
  filter->Fields().Values5[3] = 4.0f;
  filter->ReleaseDeviceObjects();
  filter->RestoreDeviceObjects();
  std::uint32_t* red = filter->LockPaletteRed(3);
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(red[7], 7u << 16);
  filter->UnlockPaletteRed(3);
  EXPECT_EQ(filter->ChannelOffset(3), 0.0f);
}

// The grid has one 64-pixel cell per started 64 pixels: a view narrower than 64 still gets one.
TEST_F(PostFilterTest, GrainCellsCoverTheTarget) {
  Make(1.0f);
  filter->Fields().Values6[2] = 1.0f;
  Run();
  EXPECT_EQ(filter->GetGrainColumns(), 1);
  EXPECT_EQ(filter->GetGrainRows(), 1);
  const std::vector<std::string> grain = dev.log->Texts("DrawIndexedPrimitiveUP");
  ASSERT_EQ(grain.size(), 1u);
  // A list of four vertices, two triangles.
  EXPECT_NE(grain[0].find("(4, 0, 4, 2,"), std::string::npos) << grain[0];
}

// One current filter: the newest; destroying it leaves none.
TEST_F(PostFilterTest, TheNewestFilterIsCurrent) {
  Make(1.0f);
  ZPostFilterWintelD3D* first = filter.get();
  EXPECT_EQ(ZPostFilterWintelD3D::Current(), first);
  auto second = std::make_unique<ZPostFilterWintelD3D>(*dev.manager, nullptr, 1.0f, false);
  EXPECT_EQ(ZPostFilterWintelD3D::Current(), second.get());
  second.reset();
  EXPECT_EQ(ZPostFilterWintelD3D::Current(), nullptr);
}

// The post-filter events ask the device module for a camera's filter while a scene runs with
// no renderer at all: there is none to give.
TEST(PostFilterDraw, NoRendererNoFilter) {
  ZPostFilterDrawD3D draw;
  EXPECT_EQ(FindPostFilterDraw(), &draw);
  EXPECT_EQ(draw.GetPostFilter(1), nullptr);
}

// The grain distribution: value 0 fills 61,341 bytes; the table never falls and ends at 255.
// The bloom ramp: range 1 floor 0 is the identity; range 0.1 opens only the top tenth.
TEST(PostFilterTables, GrainDistributionAndBloomRamp) {
  std::vector<std::uint8_t> grain(65536);
  postfilter::FillGrainDistribution(grain.data());
  EXPECT_EQ(std::count(grain.begin(), grain.end(), 0), 61341);
  EXPECT_TRUE(std::is_sorted(grain.begin(), grain.end()));
  EXPECT_EQ(grain.back(), 255);

  std::uint8_t ramp[256];
  postfilter::FillBloomRamp(1.0f, 0.0f, ramp);
  for (int i = 0; i < 256; ++i) EXPECT_NEAR(ramp[i], i, 1) << i;
  postfilter::FillBloomRamp(0.1f, 0.0f, ramp);
  int open = 0;
  for (int i = 0; i < 256; ++i) open += ramp[i] != 0;
  EXPECT_EQ(open, 26);  // i / 255 above 0.9
  EXPECT_EQ(ramp[255], 255);
  EXPECT_EQ(ramp[229], 0);
}

}  // namespace
}  // namespace vq
