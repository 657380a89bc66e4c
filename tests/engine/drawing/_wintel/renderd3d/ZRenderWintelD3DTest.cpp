/*
 * Runs the Direct3D 9 renderer against a scripted device and checks what it asks of that device. A
 * test sets capabilities and results in g_script and options in sys, calls Start, acts on render
 * or module, and then compares the calls recorded in g_log, states read back from the device, or
 * the renderer's shared state. Script and options have to be in place before Start, because device
 * creation reads them. Tests with several set-ups call SetUp and TearDown themselves between
 * cases. The projection tests need no device: they push points through the matrices or compare
 * entries with values worked out by hand.
 */
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "common/basic/ZMemory.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/postfilter/ZPostFilterWintelD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3DDll.h"
#include "engine/drawing/_wintel/renderd3d/ZTextureManagerD3D.h"
#include "engine/drawing/draw/IDraw.h"
#include "engine/drawing/renderer/ZRender.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "engine/zstdlib/images/ZBitmap.h"
#include "engine/zstdlib/math/ZCameraView.h"
#include "engine/zstdlib/math/ZMat.h"
#include "platform/d3d9/null/NullDevice.h"
#include "platform/d3d9/recording/RecordingDevice.h"
#include "platform/window/PlatformWindow.h"
#include "tests/engine/drawing/_wintel/renderd3d/ScriptedRenderD3D.h"
#include "tests/support/VqTestSupport.h"
#include "tools/vqtool/render/VqTexDescription.h"

namespace vq {
namespace {

using namespace d3d9;

using test::g_log;
using test::g_script;

// Adds to the scripted fixture a way to run a set-up that is expected to fail and get its
// exception back as text.
class RenderD3DTest : public test::ScriptedRenderD3D {
 protected:
  // Gives "caption: message" when Start throws ZExceptionRender and an empty string when it
  // succeeds, so one string comparison covers both. An exception of another type passes through
  // and fails the test.
  std::string SetUpFailure() {
    try {
      Start();
    } catch (const ZExceptionRender& e) {
      // The exception leaves a renderer that is reachable through GetCurrentRender. Taking it into
      // the owning pointer lets the fixture destroy it like one that started normally. The pointer
      // must not hold that object already, or reset would delete it.
      render.reset(static_cast<ZRenderWintelD3D*>(GetCurrentRender()));
      return std::string(e.Caption()) + ": " + e.what();
    }
    return "";
  }
};

// The pixel shader version sets a ceiling and the request can lower the result but not lift it:
// version 1.4 with "VeryHigh" stays at 1, while version 3.0 with "Medium" drops to 1. Both "high"
// and "Ultra" are honoured on 3.0, and no request on 2.0 gives 2. Versions 1.0 and none give 0.
TEST_F(RenderD3DTest, ShaderQualityFollowsPixelShadersAndTheRequest) {
  struct Case {
    std::uint32_t ps;
    const char* request;
    std::uint32_t quality;
  } cases[] = {{PixelShaderVersion(1, 4), "VeryHigh", 1}, {PixelShaderVersion(3, 0), "Medium", 1},
               {PixelShaderVersion(2, 0), nullptr, 2},    {PixelShaderVersion(3, 0), "high", 2},
               {PixelShaderVersion(1, 0), "High", 0},     {PixelShaderVersion(3, 0), "Ultra", 3},
               {0, nullptr, 0}};
  for (const Case& c : cases) {
    // gtest has already run SetUp before the body and runs TearDown again after it, so both have
    // to bear being repeated. The case's settings go between SetUp and Start, on a fresh script.
    SetUp();
    g_script->caps.pixelShaderVersion = c.ps;
    if (c.request) sys->SetVariable("ShaderQuality", c.request);
    Start();
    EXPECT_EQ(ZD3DSharedResources::Get()->m_lShaderQuality, c.quality) << std::hex << c.ps << " " << (c.request ? c.request : "");
    TearDown();
  }
}

// No GPU control library exists here, so only "OverrideSLI" can say that several GPUs render
// together; when it does, the static buffers move to the managed pool.
TEST_F(RenderD3DTest, OverrideSliDecidesWhereTheStaticBuffersLive) {
  // An unset variable and "0" must behave alike, and "1" is already enough for the managed pool.
  struct Case {
    const char* value;
    Pool pool;
  } cases[] = {{nullptr, Pool::Default}, {"0", Pool::Default}, {"1", Pool::Managed}, {"2", Pool::Managed}};
  for (const Case& c : cases) {
    SetUp();
    if (c.value) sys->SetVariable("OverrideSLI", c.value);
    Start();
    ZD3DSharedResources* shared = ZD3DSharedResources::Get();
    ASSERT_NE(shared->StaticVertices(), nullptr);
    for (ZD3DStaticBuffer* buffer : {shared->StaticVertices(), shared->StaticIndices()}) {
      // Unlock hands back the device buffer as a plain Resource. Which of the two wrappers it came
      // from decides the cast, since the vertex and index buffer types each have their own
      // GetDesc.
      Resource* resource = buffer->Unlock();
      ASSERT_NE(resource, nullptr);
      BufferDesc desc;
      const Result got = buffer == shared->StaticVertices() ? static_cast<VertexBuffer*>(resource)->GetDesc(&desc)
                                                           : static_cast<IndexBuffer*>(resource)->GetDesc(&desc);
      ASSERT_EQ(got, kOk);
      EXPECT_EQ(desc.pool, c.pool) << (c.value ? c.value : "(unset)");
    }
    TearDown();
  }
}

TEST_F(RenderD3DTest, PostFiltersGoOffWithoutPixelShadersOrWithPowerOfTwoTextures) {
  // In Direct3D 9 the first bit alone means that textures must have power-of-two sizes. With the
  // conditional bit beside it, other sizes are allowed within limits, and that is enough for the
  // filters to stay on.
  const std::uint32_t pow2 = texcaps::kPow2, conditional = texcaps::kPow2 | texcaps::kNonPow2Conditional;
  struct Case {
    std::uint32_t ps;
    const char* request;
    std::uint32_t textureCaps;  // replaces the power-of-two bits of the default caps
    bool enabled;
  } cases[] = {{PixelShaderVersion(2, 0), nullptr, 0, true},
               {PixelShaderVersion(2, 0), "Low", 0, true},
               {PixelShaderVersion(1, 0), nullptr, 0, false},
               {0, nullptr, 0, false},
               {PixelShaderVersion(3, 0), nullptr, pow2, false},
               {PixelShaderVersion(3, 0), nullptr, conditional, true}};
  for (const Case& c : cases) {
    SetUp();
    g_script->caps.pixelShaderVersion = c.ps;
    // Both bits are cleared first and then the case's own are added, so a case with 0 really
    // describes a device without the restriction, whatever the default caps say.
    g_script->caps.textureCaps = (g_script->caps.textureCaps & ~conditional) | c.textureCaps;
    if (c.request) sys->SetVariable("ShaderQuality", c.request);
    Start();
    EXPECT_EQ(module->PostFilters().IsPostFilterEnabled(), c.enabled)
        << std::hex << c.ps << " " << c.textureCaps << " " << (c.request ? c.request : "");
    TearDown();
  }
}

TEST_F(RenderD3DTest, DepthFormatsAreTriedInOrderAndStencilFollows) {
  // Refuses each depth-stencil format except D16 and D32 and accepts all other uses. Since both
  // are on offer, getting D32 shows that it is tried before D16.
  g_script->supports = [](std::uint32_t usage, ResourceType, Format f) {
    return !(usage & usage::kDepthStencil) || f == Format::D16 || f == Format::D32;
  };
  Start();
  EXPECT_EQ(render->GetDepthFormat(), Format::D32);
  EXPECT_FALSE(render->HasStencil());
  // Colour and depth clears leave the stencil alone without stencil bits.
  g_log->Clear();
  render->Clear(3, 0xFF102030u);
  // Of Direct3D's clear bits, 1 is the colour target, 2 is depth and 4 is stencil. Bit 4 has to
  // stay out here, because a clear that names a stencil the depth surface lacks fails as a whole.
  EXPECT_EQ(g_log->Texts("Clear"), (std::vector<std::string>{"Clear(0, null, 0x3, 0xFF102030, 1, 0)"}));
  TearDown();

  SetUp();
  // With no depth format left, set-up ends in the same message as a device that cannot be created.
  g_script->supports = [](std::uint32_t usage, ResourceType, Format) {
    return !(usage & usage::kDepthStencil);
  };
  EXPECT_EQ(SetUpFailure(), "Direct3D: Unable to create device. Try changing resolution or color depth");
}

// Running out of video memory has a message of its own; the other creation error tried here gets
// the general one. Each failed renderer is torn down before the next script is written.
TEST_F(RenderD3DTest, SetUpFailuresThrowTheirMessages) {
  g_script->displayModeResult = kErrNotAvailable;
  EXPECT_EQ(SetUpFailure(), "Direct3D: Unable to get adapter display mode");
  TearDown();
  SetUp();
  g_script->createDeviceResult = kErrOutOfVideoMemory;
  EXPECT_EQ(SetUpFailure(), "Direct3D: Not enough video memory. Try changing resolution or color depth");
  TearDown();
  SetUp();
  g_script->createDeviceResult = kErrNotAvailable;
  EXPECT_EQ(SetUpFailure(), "Direct3D: Unable to create device. Try changing resolution or color depth");
}

// Bit n of the mask offers n samples. Level 20 is cut to 16 and then found at bit 16; level 4 with
// only bit 2 set becomes 0 and does not fall back to 2 samples. Level 1 counts as no
// anti-aliasing, and a window gets none even when the mask offers everything.
TEST_F(RenderD3DTest, AntiAliasingOnlyInFullScreenWithinItsRange) {
  struct Case {
    bool fullScreen;
    const char* level;
    std::uint32_t mask;
    int expected;
  } cases[] = {{true, "1", 0xFFFF, 0}, {true, "20", 1u << 16, 16}, {true, "4", 1u << 4, 4},
               {true, "4", 1u << 2, 0}, {false, "4", 0xFFFF, 0}};
  for (const Case& c : cases) {
    SetUp();
    sys->m_bFullScreen = c.fullScreen;
    sys->SetVariable("Antialias", c.level);
    g_script->multiSampleMask = c.mask;
    Start();
    EXPECT_EQ(module->m_Options.antiAlias, c.expected) << c.level << " " << c.fullScreen;
    // The option and the present parameters have to agree, so a refused level must be written back
    // to the option and not just dropped at device creation.
    EXPECT_EQ(int(render->GetPresentParameters().multiSampleType), c.expected);
    TearDown();
  }
}

TEST_F(RenderD3DTest, ShadowMapsTakeTheCheaperFloatFormat) {
  // Refusing R16F alone shows the second choice, R32F. The default script then shows that R16F
  // wins when both are there, and the last part refuses both as render targets, which leaves plain
  // A8R8G8B8.
  g_script->supports = [](std::uint32_t, ResourceType, Format f) { return f != Format::R16F; };
  Start();
  EXPECT_EQ(ZD3DSharedResources::Get()->m_ShadowMapFormat, Format::R32F);
  TearDown();
  SetUp();
  Start();
  EXPECT_EQ(ZD3DSharedResources::Get()->m_ShadowMapFormat, Format::R16F);
  TearDown();
  SetUp();
  g_script->supports = [](std::uint32_t usage, ResourceType, Format f) {
    return !((usage & usage::kRenderTarget) && (f == Format::R16F || f == Format::R32F));
  };
  Start();
  EXPECT_EQ(ZD3DSharedResources::Get()->m_ShadowMapFormat, Format::A8R8G8B8);
}

// The switch goes by the ratio of width to height: 3840 x 1024 is 3.75 and sets it, while 3840 x
// 1281 is just under 3 and does not.
TEST_F(RenderD3DTest, VeryWideBackBuffersSetTheThirdSwitch) {
  sys->m_iWidth = 3840;
  sys->m_iHeight = 1024;
  host.SetDesktopMode({7680, 4320, 32, false});
  Start();
  EXPECT_TRUE(render->GetRenderSwitchC());
  TearDown();
  SetUp();
  sys->m_iWidth = 3840;
  sys->m_iHeight = 1281;
  host.SetDesktopMode({7680, 4320, 32, false});
  Start();
  EXPECT_FALSE(render->GetRenderSwitchC());
}

TEST_F(RenderD3DTest, ALostDeviceSkipsFramesUntilItCanBeReset) {
  Start();
  ASSERT_TRUE(render->IsActive());
  // A view with a post filter: its targets are default-pool objects too.
  IDraw* draw = GetRenderDraw();
  ASSERT_NE(draw, nullptr);
  IView* view = draw->CreateView(render.get(), 1, true);
  ASSERT_NE(view, nullptr);
  view->UpdatePostFilterState();
  auto* filter = dynamic_cast<ZPostFilterWintelD3D*>(view->GetPostFilter());
  ASSERT_NE(filter, nullptr);
  ASSERT_TRUE(filter->HasDeviceObjects());
  EXPECT_TRUE(render->BeginFrame());
  EXPECT_TRUE(render->EndFrame());
  g_script->cooperativeLevel = kErrDeviceLost;
  render->Present();  // reports the loss
  g_log->Clear();
  // Three skipped frames must cost three cooperative-level checks in all, one for each BeginFrame
  // and Present pair. No Reset may be tried yet, since Direct3D 9 refuses one while the device is
  // still reported as lost.
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_FALSE(render->BeginFrame());
    render->Present();
  }
  EXPECT_EQ(g_log->Count("TestCooperativeLevel"), 3u);
  EXPECT_EQ(g_log->Count("Reset"), 0u);

  // The first frame the device may be reset, it is: every default-pool object goes first, then
  // the reset, then they come back, and frames draw again.
  g_script->cooperativeLevel = kErrDeviceNotReset;
  g_log->Clear();
  // The frame in which the reset happens is itself skipped: BeginFrame still answers false, and
  // drawing resumes with the next one.
  EXPECT_FALSE(render->BeginFrame());
  render->Present();
  const std::vector<std::string> calls = g_log->Texts();
  // An index of calls.size() stands for "not seen", which is why reset is asserted to be smaller
  // before the other positions are compared with it.
  std::size_t reset = calls.size(), lastDestroyed = 0, firstCreated = calls.size();
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].rfind("Reset(", 0) == 0) reset = i;
    if (calls[i].find(".Destroyed()") != std::string::npos) lastDestroyed = i;
    // The check against calls.size() keeps the first creation found. That one lying after the
    // reset also proves that nothing was created before it.
    if (calls[i].rfind("Create", 0) == 0 && firstCreated == calls.size()) firstCreated = i;
  }
  ASSERT_LT(reset, calls.size());
  EXPECT_LT(lastDestroyed, reset);
  EXPECT_GT(firstCreated, reset);
  EXPECT_EQ(g_script->resets, 1u);
  EXPECT_TRUE(filter->HasDeviceObjects());
  EXPECT_TRUE(render->BeginFrame());
  EXPECT_TRUE(render->EndFrame());
  // The view goes back to the draw object that made it while the renderer is still alive, ahead of
  // the fixture's TearDown.
  draw->DestroyView(view);
}

// The objects the calls made or handed out ("-> label"), and the calls' signatures (name and
// arguments without the object called and what it handed out) by which objects of the same
// kind are recognised after a reset.
struct MadeObjects {
  std::set<std::string> labels;
  std::set<std::string> signatures;
};
// Returns the label after the arrow, so "-> x" gives "x". A call that handed out nothing, or null
// because it failed, gives an empty string, which callers take as "made nothing".
std::string MadeLabel(const RecordedCall& call) {
  for (const std::string& a : call.args)
    if (a.rfind("-> ", 0) == 0 && a != "-> null") return a.substr(3);
  return {};
}
// Arguments "a", "b" and "-> x" of a call F become "F(a,b,)". The trailing comma does no harm,
// because signatures are compared only with others built here.
std::string Signature(const RecordedCall& call) {
  std::string text = call.name + "(";
  for (const std::string& a : call.args)
    if (a.rfind("-> ", 0) != 0) text += a + ",";
  return text + ")";
}
// Calls that hand out no object are passed over. Repeated calls with equal arguments fold into one
// signature, while their objects keep separate labels.
MadeObjects Made(const std::vector<RecordedCall>& calls) {
  MadeObjects made;
  for (const RecordedCall& c : calls) {
    const std::string label = MadeLabel(c);
    if (label.empty()) continue;
    made.labels.insert(label);
    made.signatures.insert(Signature(c));
  }
  return made;
}

// A reset releases the default-pool objects in their order (the views' post filters, the swap
// chain's surfaces, the shared resources) and makes them again the other way round, so that
// nothing is made again before what it draws with.
TEST_F(RenderD3DTest, ALostDeviceReleasesAndRestoresInOrder) {
  Start();
  IDraw* draw = GetRenderDraw();
  ASSERT_NE(draw, nullptr);
  IView* view = draw->CreateView(render.get(), 1, true);
  ASSERT_NE(view, nullptr);
  // The enumerators follow the expected order of release and serve as indices into the arrays
  // below, with kGroups as their size.
  enum Group { kPostFilter, kSwapChain, kShared, kGroups };
  MadeObjects groups[kGroups];
  g_log->Clear();
  // Each group is first released and made, or just made, on its own with a freshly cleared log, to
  // learn which objects and calls belong to it. The objects recorded this way are the ones alive
  // when the reset comes, so their labels can be looked up among the destroyed ones later.
  ZD3DSharedResources::Get()->Release();
  render->RecreateSharedResources();
  groups[kShared] = Made(g_log->Calls());
  g_log->Clear();
  render->ReleaseSwapChainSurfaces();
  render->CreateSwapChainSurfaces();
  groups[kSwapChain] = Made(g_log->Calls());
  g_log->Clear();
  view->UpdatePostFilterState();
  groups[kPostFilter] = Made(g_log->Calls());
  // A group that recorded nothing would make the order checks below meaningless, so the test stops
  // here in that case.
  for (const MadeObjects& g : groups) ASSERT_FALSE(g.labels.empty());

  g_script->cooperativeLevel = kErrDeviceNotReset;
  g_log->Clear();
  // With the device reporting that it may be reset, the request carries out the whole release,
  // reset and restore, and the log read next holds all three stages.
  render->RequestReset();
  const std::vector<RecordedCall> calls = g_log->Calls();
  std::size_t reset = calls.size();
  std::size_t firstGone[kGroups], lastGone[kGroups], firstMade[kGroups], lastMade[kGroups];
  // The first positions start past the end and the last ones at 0, so that min and max can narrow
  // them. The assertions after the loop make sure that each group was found on both sides of the
  // reset.
  for (int g = 0; g < kGroups; ++g) firstGone[g] = firstMade[g] = calls.size(), lastGone[g] = lastMade[g] = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const RecordedCall& c = calls[i];
    // The device's own calls are recorded without an object label, which tells its Reset from a
    // call on some other object. Until it is found, reset equals calls.size(), so no call can
    // count as made after it.
    if (c.object.empty() && c.name == "Reset") reset = i;
    // Released objects are recognised by label. Those made again are new objects that the earlier
    // recording cannot name, so they are matched by signature, and a signature that another group
    // shares is ignored because it could not be assigned. Adding 1 and 2 modulo 3 reaches the two
    // other groups: for g = 1 they are 2 and 0.
    for (int g = 0; g < kGroups; ++g) {
      if (c.name == "Destroyed" && groups[g].labels.count(c.object)) {
        firstGone[g] = std::min(firstGone[g], i);
        lastGone[g] = std::max(lastGone[g], i);
      }
      // Made after the reset by a call only this group makes.
      if (i > reset && !MadeLabel(c).empty() && groups[g].signatures.count(Signature(c)) &&
          groups[(g + 1) % kGroups].signatures.count(Signature(c)) == 0 &&
          groups[(g + 2) % kGroups].signatures.count(Signature(c)) == 0) {
        firstMade[g] = std::min(firstMade[g], i);
        lastMade[g] = std::max(lastMade[g], i);
      }
    }
  }
  ASSERT_LT(reset, calls.size());
  for (int g = 0; g < kGroups; ++g) {
    SCOPED_TRACE(g);
    ASSERT_LT(firstGone[g], reset);
    ASSERT_GT(lastMade[g], reset);
  }
  // Comparing the last of one group with the first of the next demands complete separation, so
  // even one interleaved object fails.
  EXPECT_LT(lastGone[kPostFilter], firstGone[kSwapChain]);
  EXPECT_LT(lastGone[kSwapChain], firstGone[kShared]);
  // The swap chain's surfaces come back first, then the shared resources, and the post filters
  // last.
  EXPECT_LT(lastMade[kSwapChain], firstMade[kShared]);
  EXPECT_LT(lastMade[kShared], firstMade[kPostFilter]);
  draw->DestroyView(view);
}

TEST_F(RenderD3DTest, GammaRampAndAnisotropyOptions) {
  sys->SetVariable("GammaValue", "1.5");
  sys->SetVariable("Anisotropy", "16");
  g_script->caps.maxAnisotropy = 8;
  Start();
  // Entry i is (i / 256)^(2 - gamma) × 65535, truncated.
  EXPECT_EQ(g_script->gammaRamp.red[0], 0);
  // With gamma 1.5 the exponent is 0.5: entry 64 is the square root of 0.25, which is 0.5, and 0.5
  // × 65535 = 32767.5 is stored as 32767.
  EXPECT_EQ(g_script->gammaRamp.green[64], std::uint16_t(std::pow(64.0 / 256.0, 0.5) * 65535.0));
  EXPECT_EQ(g_script->gammaRamp.blue[255], std::uint16_t(std::pow(255.0 / 256.0, 0.5) * 65535.0));
  // The device's limit of 8 caps the value in use, while the option keeps the requested 16. Filter
  // value 3 is Direct3D's anisotropic filter.
  EXPECT_EQ(D3DState().maxAnisotropy, 8u);
  EXPECT_EQ(D3DState().minFilter, 3u);
  EXPECT_EQ(module->m_Options.anisotropy, 16);

  // A gamma that is no number is refused: ramp and option keep the last good one.
  const d3d9::GammaRamp before = g_script->gammaRamp;
  render->SetGamma(std::numeric_limits<float>::quiet_NaN());
  // The bytes of the whole ramp are compared, so a single entry disturbed by the refused value
  // would show.
  EXPECT_EQ(std::memcmp(&g_script->gammaRamp, &before, sizeof before), 0);
  EXPECT_EQ(render->GetGamma(), 1.5f);
  EXPECT_EQ(module->m_Options.gamma, 1.5f);
}

TEST_F(RenderD3DTest, ScreenshotsAreWrittenByTheirExtension) {
  Start();
  ASSERT_TRUE(render->BeginFrame());
  render->Clear(1, 0xFF4080C0u);
  render->EndFrame();
  render->Present();
  test::TempDir dir;
  // The upper-case name shows that the extension is matched without regard to case, and the name
  // without an extension shows that JPEG is the fallback.
  for (const char* name : {"shot.tga", "shot.BMP", "shot.jpg", "shot"}) {
    const std::string path = dir.File(name);
    ASSERT_TRUE(render->SaveScreenshot(path.c_str())) << name;
    int status = -1;
    // ImageMagick's identify reads the file independently of the engine's own writers, so it has
    // to be installed where the test runs. It prints for example "TGA 320 240", which the lines
    // below split at the first space.
    const std::string size = test::RunCommand("identify -format '%m %w %h' '" + path + "'", &status);
    EXPECT_EQ(status, 0) << name << ": " << size;
    const std::string kind = std::string(name).find(".tga") != std::string::npos   ? "TGA"
                             : std::string(name).find(".BMP") != std::string::npos ? "BMP"
                                                                                   : "JPEG";
    EXPECT_EQ(size.substr(0, kind.size()), kind) << name;
    EXPECT_EQ(size.substr(size.find(' ')), " 320 240") << name;
  }
}

TEST_F(RenderD3DTest, GivenNoWindowTheRendererOpensItsOwnAtTheScreenSize) {
  // SDL's dummy driver opens windows without a display. The final 0 leaves a driver that is
  // already set in the environment alone.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  // Start is bypassed: the module is built by hand so that CreateRenderer can be given a null
  // window, which makes the module open its own.
  module = std::make_unique<ZRenderWintelD3DDll>();
  g_pRenderModule = module.get();
  module->Init();
  render.reset(static_cast<ZRenderWintelD3D*>(module->CreateRenderer(nullptr)));
  window::Window* own = module->GetGameWindow();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(render->GetWindow(), own);
  EXPECT_TRUE(render->IsActive());
  int width = 0, height = 0;
  ASSERT_TRUE(own->GetClientSize(width, height));
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 240);
  // One device set-up, run when the window was created, with a back buffer of the window's size.
  EXPECT_EQ(g_log->Count("GetDeviceCaps"), 1u);
  const std::vector<std::string> devices = g_log->Texts("CreateDevice");
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_NE(devices[0].find("{320x240 "), std::string::npos) << devices[0];

  // A later renderer (a scene reload) draws into the same window and hears its messages.
  render.reset();
  // The old renderer is destroyed by the separate reset before this one. With a single reset the
  // argument would be evaluated first, and two renderers would exist at once.
  render.reset(static_cast<ZRenderWintelD3D*>(module->CreateRenderer(nullptr)));
  EXPECT_EQ(module->GetGameWindow(), own);
  EXPECT_EQ(render->GetWindow(), own);
  // The message waits in the window's queue until RenderFrame handles it. The quit request that
  // follows shows that the second renderer, and not just the first, is connected to the window.
  own->PostMessage({window::MessageType::Close});
  render->RenderFrame();
  EXPECT_TRUE(sys->m_bQuitRequested);
}

TEST_F(RenderD3DTest, AGameWindowThatCannotBeMadeFailsTheSetUpWithAMessage) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  // A width of 0 makes the window impossible while the height keeps its 240, and both numbers turn
  // up in the message.
  sys->m_iWidth = 0;
  module = std::make_unique<ZRenderWintelD3DDll>();
  g_pRenderModule = module.get();
  module->Init();
  try {
    render.reset(static_cast<ZRenderWintelD3D*>(module->CreateRenderer(nullptr)));
    FAIL() << "a renderer without a window";
  } catch (const ZExceptionRender& e) {
    // As in SetUpFailure, the renderer left behind by the exception is taken over so that the
    // fixture can destroy it.
    render.reset(static_cast<ZRenderWintelD3D*>(GetCurrentRender()));
    EXPECT_STREQ(e.Caption(), "RenderWintel");
    EXPECT_STREQ(e.what(), "Unable to create the game window (0 x 240)");
  }
  EXPECT_EQ(module->GetGameWindow(), nullptr);
  // The failure comes before any device is created, so there is no device to release.
  EXPECT_EQ(g_log->Count("CreateDevice"), 0u);
}

// --- drawing services

std::uint32_t DeviceRenderState(std::uint32_t state) {
  // Asks the device itself, so a state the renderer set but never passed on would show. States
  // that hold floats come back as their bit pattern.
  std::uint32_t value = 0;
  D3DState().device->GetRenderState(state, &value);
  return value;
}

// The floats of the single-set screen quad last drawn.
std::vector<float> LastQuad() {
  // The quad is four vertices of seven 4-byte values, so 28 floats or 112 bytes, read from the
  // start of the buffer. Within a vertex, x is at 0, y at 1 and the colour's bits at 4, so q[7 +
  // 1] is the second vertex's y and q[14] the third one's x. If the lock fails, the result is all
  // zeros.
  VertexBuffer* buffer = ZD3DSharedResources::Get()->Quads().GetBuffer(1);
  void* data = nullptr;
  std::vector<float> out(28);
  if (buffer->Lock(0, 0, &data, lock::kReadOnly) == kOk) {
    std::memcpy(out.data(), data, 112);
    buffer->Unlock();
  }
  return out;
}

// Looks for the fragment anywhere in any call, so it proves that a call was made but says nothing
// about its place in the order.
bool Contains(const std::vector<std::string>& calls, const std::string& fragment) {
  for (const std::string& call : calls)
    if (call.find(fragment) != std::string::npos) return true;
  return false;
}

// Pixel values become whole pixels, truncated toward zero, before the second switch squashes
// the rectangle: y + trunc(h - 0.75 h) × 0.5 and h × 0.5, each truncated again.
TEST_F(RenderD3DTest, ViewportTakesWholePixelsOfItsValues) {
  sys->m_iWidth = 1024;
  sys->m_iHeight = 768;
  host.SetDesktopMode({2048, 2048, 32, false});
  Start();
  ASSERT_TRUE(render->BeginFrame());
  // Limits are checked on the truncated values: a width of 1024.9 still fits, while 1025 does not,
  // and y = 1 with a height of 768 ends at 769 and is refused. A width of 0.9 becomes 0, and
  // neither NaN nor 3e9 can be held in an int. The full screen squashed gives y = 192 × 0.5 = 96
  // and a height of 384.
  struct Case {
    float x, y, width, height;
    bool squashed;
    const char* call;  // null: refused
  } cases[] = {
      {10.9f, 20.7f, 100.99f, 50.5f, false, "SetViewport({10 20 100 50 0 1})"},
      {0, 0, 1024, 768, true, "SetViewport({0 96 1024 384 0 1})"},
      // trunc(101 - 75.75) × 0.5 = 12.5 → 10 + 12.5 = 22.5 → 22; 101 × 0.5 = 50.5 → 50.
      {10.6f, 10.2f, 300.5f, 101.9f, true, "SetViewport({10 22 300 50 0 1})"},
      {-0.5f, 0, 1024.9f, 768.9f, false, "SetViewport({0 0 1024 768 0 1})"},
      {0, 0, 1025, 768, false, nullptr},
      {0, 1, 1024, 768, false, nullptr},
      {0, 0, 0.9f, 768, false, nullptr},
      {0, 0, std::nanf(""), 768, false, nullptr},
      {0, 0, 3e9f, 768, false, nullptr},
  };
  for (const Case& c : cases) {
    render->SetRenderSwitchB(c.squashed);
    g_log->Clear();
    render->SetViewport(c.x, c.y, c.width, c.height);
    // A refused viewport must leave the device untouched, so the expected list is empty and not a
    // clamped call.
    EXPECT_EQ(g_log->Texts("SetViewport"), c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{})
        << c.x << ", " << c.y << ", " << c.width << ", " << c.height << (c.squashed ? " squashed" : "");
  }
}

TEST_F(RenderD3DTest, ViewportSquashedByTheSecondSwitchAndScissorFromItsEdges) {
  sys->m_iWidth = 1024;
  sys->m_iHeight = 768;
  host.SetDesktopMode({2048, 2048, 32, false});
  Start();
  ASSERT_TRUE(render->BeginFrame());
  render->SetRenderSwitchB(true);
  g_log->Clear();
  render->SetViewport(0, 0, 1024, 768);
  EXPECT_EQ(g_log->Texts("SetViewport"), (std::vector<std::string>{"SetViewport({0 96 1024 384 0 1})"}));
  // The arguments are left, right, bottom and top, while the device's rectangle is left, top,
  // right, bottom, so 5.5 ends up second and 100.2 third, each truncated. The second switch is
  // still on, yet the edges stay as given: it squashes the viewport but not the scissor.
  render->SetScissor(10.7f, 100.2f, 50.9f, 5.5f, true);
  EXPECT_EQ(g_log->Texts("SetScissorRect"), (std::vector<std::string>{"SetScissorRect({10 5 100 50})"}));
  EXPECT_EQ(DeviceRenderState(rs::kScissorTestEnable), 1u);
  g_log->Clear();
  // Turning the scissor off changes just the enable state; the zero edges are not sent to the
  // device.
  render->SetScissor(0, 0, 0, 0, false);
  EXPECT_EQ(g_log->Count("SetScissorRect"), 0u);
  EXPECT_EQ(DeviceRenderState(rs::kScissorTestEnable), 0u);
  render->EndFrame();
}

TEST_F(RenderD3DTest, StencilMaskingNeedsStencilBits) {
  Start();
  ASSERT_TRUE(render->HasStencil());
  ASSERT_TRUE(render->BeginFrame());
  g_log->Clear();
  EXPECT_TRUE(render->BeginStencilMask());
  // Clears the stencil alone, to 0, so that the reference value 1 written later marks exactly the
  // masked pixels. Colour and depth of the scene so far are kept.
  EXPECT_EQ(g_log->Texts("Clear"), (std::vector<std::string>{"Clear(0, null, 0x4, 0x0, 1, 0)"}));
  EXPECT_EQ(DeviceRenderState(rs::kStencilEnable), 1u);
  EXPECT_EQ(DeviceRenderState(rs::kStencilRef), 1u);
  // Draws between this call and TestStencilMask shape the mask: they replace the stencil with the
  // reference value and leave no colour.
  render->WriteStencilMask();
  EXPECT_EQ(DeviceRenderState(rs::kStencilFunc), cmp::kAlways);
  EXPECT_EQ(DeviceRenderState(rs::kStencilPass), stencilop::kReplace);
  EXPECT_EQ(DeviceRenderState(rs::kColorWriteEnable), 0u);
  // From here drawing passes only where the stencil equals 1 and can no longer alter the mask.
  // Colour writing 7 is red, green and blue without alpha.
  render->TestStencilMask();
  EXPECT_EQ(DeviceRenderState(rs::kStencilFunc), cmp::kEqual);
  EXPECT_EQ(DeviceRenderState(rs::kStencilWriteMask), 0u);
  EXPECT_EQ(DeviceRenderState(rs::kColorWriteEnable), 7u);
  render->EndStencilMask();
  EXPECT_EQ(DeviceRenderState(rs::kStencilEnable), 0u);
  render->EndFrame();
  TearDown();

  SetUp();
  // D16 is the one depth format left and has no stencil bits. The mask is then refused, and
  // nothing is cleared, so callers must look at the result before drawing a mask.
  g_script->supports = [](std::uint32_t usage, ResourceType, Format f) {
    return !(usage & usage::kDepthStencil) || f == Format::D16;
  };
  Start();
  ASSERT_TRUE(render->BeginFrame());
  g_log->Clear();
  EXPECT_FALSE(render->BeginStencilMask());
  EXPECT_EQ(g_log->Count("Clear"), 0u);
  render->EndFrame();
}

TEST_F(RenderD3DTest, ShadowMapTargetsKeepABorderAndGiveTheViewportBack) {
  Start();
  ZD3DSharedResources* shared = ZD3DSharedResources::Get();
  // The maps are numbered 0 to 3, which makes 4 the first number that does not exist.
  ASSERT_EQ(shared->ShadowMapCount(), 4);
  ASSERT_TRUE(render->BeginFrame());
  // Values unlike any full target are used, so that the viewport given back at the end can be
  // recognised.
  render->SetViewport(10, 20, 100, 50);
  g_log->Clear();
  EXPECT_EQ(render->BeginShadowMap(0, 1, true), 1);
  std::vector<std::string> calls = g_log->Texts();
  EXPECT_TRUE(Contains(calls, "Clear(0, null, 0x3, 0xFFFFFFFF, 1, 0)"));
  // The scissor starts at pixel 1, which holds drawing off the first row and column of the map.
  EXPECT_TRUE(Contains(calls, "SetScissorRect({1 1 254 254})"));
  EXPECT_EQ(g_log->Count("SetRenderTarget"), 1u);
  EXPECT_EQ(DeviceRenderState(rs::kAlphaBlendEnable), 0u);
  // A second map keeps the viewport saved first.
  render->BeginShadowMap(0, 2, false);
  g_log->Clear();
  render->EndShadowMap();
  calls = g_log->Texts();
  EXPECT_TRUE(Contains(calls, "SetViewport({10 20 100 50 0 1})"));
  EXPECT_EQ(DeviceRenderState(rs::kScissorTestEnable), 0u);
  EXPECT_FALSE(D3DState().viewportSaved);
  // A map that does not exist is no target.
  g_log->Clear();
  // The map number comes back even though no target is set, so the return value does not tell
  // whether the map exists. No viewport may be saved either, since nothing would be there to
  // restore.
  EXPECT_EQ(render->BeginShadowMap(0, 4, true), 4);
  EXPECT_EQ(g_log->Count("SetRenderTarget"), 0u);
  EXPECT_FALSE(D3DState().viewportSaved);
  render->EndFrame();
}

TEST_F(RenderD3DTest, LoadingBarDrawsOnlyWhenItMovedEnough) {
  Start();
  // Sets the starting point for the comparison with the last fraction, so that the first step of
  // 0.50 counts as a large move.
  D3DState().lastLoadingFraction = 0.0f;
  // On the 320-pixel screen the bar starts at 40 and is 240 wide when full, so 0.50 ends at 40 +
  // 120 = 160 and 0.53 at 167.2. The step of 0.01 is too small to draw. 1.7 is limited to 1 and
  // ends at 280, after which 1.0 is no change.
  struct Step {
    float fraction;
    bool drawn;
    float right;  // the bar's right edge when drawn
  } steps[] = {{0.50f, true, 160.0f}, {0.51f, false, 0}, {0.53f, true, 167.2f}, {1.7f, true, 280.0f}, {1.0f, false, 0}};
  for (const Step& step : steps) {
    g_log->Clear();
    render->DrawLoadingBar(step.fraction, 0, 0);
    EXPECT_EQ(g_log->Count("DrawPrimitive"), step.drawn ? 1u : 0u) << step.fraction;
    // Outside a frame the bar presents itself, so a drawn step shows at once without an EndFrame.
    EXPECT_EQ(g_log->Count("Present"), step.drawn ? 1u : 0u) << step.fraction;
    if (!step.drawn) continue;
    const std::vector<float> q = LastQuad();
    // x from 0.125 of the width, y from 0.48 to 0.52 of the height up from the bottom.
    EXPECT_FLOAT_EQ(q[0], 39.5f) << step.fraction;
    // The half pixel taken off lines pixels up with texel centres, as Direct3D 9 needs for
    // vertices already in screen space. The top edge is 240 - 124.8 - 0.5 = 114.7.
    EXPECT_FLOAT_EQ(q[1], 240.0f - 240.0f * 0.52f - 0.5f) << step.fraction;
    EXPECT_FLOAT_EQ(q[7 + 1], 240.0f - 240.0f * 0.48f - 0.5f) << step.fraction;
    EXPECT_NEAR(q[14], step.right - 0.5f, 1e-3) << step.fraction;
    std::uint32_t colour;
    // The colour is a packed integer in a slot read as a float, so its bits are copied and not
    // converted.
    std::memcpy(&colour, &q[4], 4);
    EXPECT_EQ(colour, 0xFFFF0000u);
  }
  EXPECT_EQ(D3DState().lastLoadingFraction, 1.0f);
  // Within a frame the fraction is kept but nothing is drawn.
  ASSERT_TRUE(render->BeginFrame());
  g_log->Clear();
  render->DrawLoadingBar(0.2f, 0, 0);
  EXPECT_EQ(g_log->Count("DrawPrimitive"), 0u);
  EXPECT_EQ(D3DState().lastLoadingFraction, 0.2f);
  render->EndFrame();
}

TEST_F(RenderD3DTest, VideoTextureIsLetterboxedAndSurvivesAReset) {
  sys->m_iWidth = 1280;
  sys->m_iHeight = 1024;
  host.SetDesktopMode({2048, 2048, 32, false});
  Start();
  ASSERT_TRUE(render->CreateVideoTexture(640, 480));
  int pitch = 0, width = 0, height = 0;
  ASSERT_NE(render->LockVideoTexture(pitch, width, height), nullptr);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  // The pitch may exceed the 2560 bytes of a row, so whoever fills the texture has to step by
  // pitch and not by width.
  EXPECT_GE(pitch, 640 * 4);
  render->UnlockVideoTexture();
  ASSERT_TRUE(render->BeginFrame());
  render->DrawVideoTexture();
  const std::vector<float> q = LastQuad();
  // The picture is enlarged evenly until it fills the width: 640 x 480 doubles to 1280 x 960,
  // which leaves 64 rows, 32 above and 32 below. Less half a pixel, the edges are 31.5 and 991.5.
  EXPECT_EQ(q[0], -0.5f);
  EXPECT_EQ(q[1], 31.5f);
  EXPECT_EQ(q[7 + 1], 991.5f);
  EXPECT_EQ(q[14], 1279.5f);
  // Depth testing has to be on after the video quad, or whatever is drawn later in the frame would
  // go without it.
  EXPECT_EQ(DeviceRenderState(rs::kZEnable), 1u);
  render->EndFrame();

  // The texture is in the default pool: it goes before the reset and comes back after it.
  g_script->cooperativeLevel = kErrDeviceNotReset;
  render->RequestReset();
  EXPECT_EQ(g_script->resets, 1u);
  ASSERT_NE(render->GetVideoTexture(), nullptr);
  render->ReleaseVideoTexture();
  EXPECT_EQ(render->GetVideoTexture(), nullptr);
  // Once the texture is released, a lock must answer null, so callers have to check the pointer
  // before writing.
  EXPECT_EQ(render->LockVideoTexture(pitch, width, height), nullptr);

  // A texture the device will not make is reported, and nothing is drawn from it.
  g_script->supports = [](std::uint32_t usage, ResourceType, Format) { return !(usage & usage::kDynamic); };
  EXPECT_FALSE(render->CreateVideoTexture(640, 480));
  ASSERT_TRUE(render->BeginFrame());
  g_log->Clear();
  render->DrawVideoTexture();
  EXPECT_EQ(g_log->Count("DrawPrimitive"), 0u);
  render->EndFrame();
}

TEST_F(RenderD3DTest, FogColourFillsTheScreenOpaque) {
  Start();
  ASSERT_TRUE(render->BeginFrame());
  render->SetFog(0x00102030u, 10.0f, 200.0f);
  // The kept colour gets full alpha for filling the screen, while the device's fog state receives
  // the value as it was given.
  EXPECT_EQ(D3DState().fogColour, 0xFF102030u);
  EXPECT_EQ(D3DState().fogEnd, 200.0f);
  float start = 0;
  // Direct3D passes the fog distance through an integer state, so the float is recovered from its
  // bits.
  const std::uint32_t bits = DeviceRenderState(rs::kFogStart);
  std::memcpy(&start, &bits, 4);
  EXPECT_EQ(start, 10.0f);
  EXPECT_EQ(DeviceRenderState(rs::kFogColor), 0x00102030u);
  g_log->Clear();
  EXPECT_TRUE(render->FillWithFogColour());
  // Type 5 is a triangle strip: two triangles cover the screen, with 20 bytes for each vertex. The
  // depth test always passes and culling is off, so neither earlier depth nor winding can leave a
  // hole.
  EXPECT_EQ(g_log->Texts("DrawPrimitiveUP"), (std::vector<std::string>{"DrawPrimitiveUP(5, 2, 20)"}));
  EXPECT_EQ(DeviceRenderState(rs::kZFunc), cmp::kAlways);
  EXPECT_EQ(DeviceRenderState(rs::kCullMode), cull::kNone);
  render->EndFrame();
}

TEST_F(RenderD3DTest, SceneCopyResolvesOnlyAMultisampledScene) {
  Start();
  g_log->Clear();
  EXPECT_NE(render->GetSceneTexture(true), nullptr);
  EXPECT_EQ(g_log->Count("StretchRect"), 0u);
  // Without multisampling the scene is already readable, so the filter's source is the scene
  // surface itself and no copy is made.
  EXPECT_EQ(render->GetPostFilterSurface(true), render->GetSceneSurface());
  TearDown();
  SetUp();
  // Full screen, the option and the mask bit are all needed, since anti-aliasing drops to 0 if one
  // of them is missing.
  sys->m_bFullScreen = true;
  sys->SetVariable("Antialias", "4");
  g_script->multiSampleMask = 1u << 4;
  Start();
  g_log->Clear();
  // False asks for the texture without refreshing it. The resolve is paid for only when true is
  // passed, so a caller that needs the current picture must ask for it.
  render->GetSceneTexture(false);
  EXPECT_EQ(g_log->Count("StretchRect"), 0u);
  render->GetSceneTexture(true);
  EXPECT_EQ(g_log->Count("StretchRect"), 1u);
  EXPECT_NE(render->GetPostFilterSurface(true), render->GetSceneSurface());
  EXPECT_EQ(render->GetPostFilterSurface(false), render->GetSceneSurface());
}

// p × M for a row vector, then divided by w.
void Project(const Matrix& m, const float p[3], float out[3]) {
  float r[4];
  for (int j = 0; j < 4; ++j) r[j] = p[0] * m.m[0][j] + p[1] * m.m[1][j] + p[2] * m.m[2][j] + m.m[3][j];
  for (int j = 0; j < 3; ++j) out[j] = r[j] / r[3];
}

void ExpectProjects(const Matrix& m, std::initializer_list<float> p, std::initializer_list<float> expected,
                    const char* what) {
  // Both lists are read through begin() without a length check, so each must hold three values.
  float out[3];
  Project(m, p.begin(), out);
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(out[j], expected.begin()[j], 1e-4f) << what << " axis " << j;
}

TEST(RenderD3DProjections, FrustumCornersLandOnTheClipVolume) {
  Matrix m;
  ZRenderWintelD3D::BuildOrthoProjection(m, -2, 6, -1, 3, 1, 11);
  ExpectProjects(m, {-2, -1, 1}, {-1, -1, 0}, "ortho near");
  ExpectProjects(m, {6, 3, 11}, {1, 1, 1}, "ortho far");
  ZRenderWintelD3D::BuildOffCenterProjection(m, -1, 3, 2, -2, 2, 10);  // top before bottom
  ExpectProjects(m, {-1, 2, 2}, {-1, 1, 0}, "perspective near");
  // The frustum widens with distance: at z = 10, five times the near distance of 2, the right edge
  // 3 becomes 15 and the bottom edge -2 becomes -10.
  ExpectProjects(m, {15, -10, 10}, {1, -1, 1}, "perspective far");
  // A shift of (dx, dy) pixels moves the centre by that many pixels of the target.
  ZRenderWintelD3D::BuildFovProjection(m, 1.2f, 4.0f / 3.0f, 1, 100, 2, -3, 320, 240);
  ExpectProjects(m, {0, 0, 50}, {2 * 2.0f / 320, 2 * -3.0f / 240, (100.0f / 99) * (1 - 1.0f / 50)}, "fov centre");
  // Half the field of view of 1.2 gives the half height at distance 1, and the aspect 4 / 3 gives
  // the half width. The point (w, h, 1) therefore lies on the near plane's corner.
  const float h = std::tan(0.6f), w = h * 4.0f / 3.0f;
  ZRenderWintelD3D::BuildFovProjection(m, 1.2f, 4.0f / 3.0f, 1, 100, 0, 0, 320, 240);
  ExpectProjects(m, {w, h, 1}, {1, 1, 0}, "fov corner");
  ZRenderWintelD3D::BuildShiftedProjection(m, -1, 1, -1, 1, 1, 100, 4, 2, 320, 240);
  ExpectProjects(m, {0, 0, 10}, {2 * 4.0f / 320, 2 * 2.0f / 240, (100.0f / 99) * (1 - 1.0f / 10)}, "shifted centre");
  // Turns a failed engine assertion into an exception for the rest of the test, so that the bad
  // arguments below can be checked without ending the run.
  test::ScopedAssertThrow guard;
  EXPECT_THROW(ZRenderWintelD3D::BuildFovProjection(m, 0, 1, 1, 100, 0, 0, 1, 1), test::AssertionFailure);
  // Near and far planes of 1 and 1.005 are refused as too close together: the depth scale divides
  // by their distance.
  EXPECT_THROW(ZRenderWintelD3D::BuildFovProjection(m, 1, 1, 1, 1.005f, 0, 0, 1, 1), test::AssertionFailure);
}

TEST(RenderD3DProjections, PackedTransformRowsAreXYZAndPosition) {
  ZMat3 rotation;
  rotation.row0 = {0, 0, 1};   // forward
  rotation.row1 = {0, 1, 0};   // up
  rotation.row2 = {-1, 0, 0};  // right
  const ZVec3 position{1, 2, 3};
  Matrix m;
  ZRenderWintelD3D::PackTransform(m, rotation, position);
  // The rows are stored in reverse: the matrix's first row is row2 (right) and its third is row0
  // (forward), with the position in the fourth. So m[0][0] is right's x of -1 and m[2][2] is
  // forward's z of 1.
  EXPECT_EQ(m.m[0][0], -1.0f);
  EXPECT_EQ(m.m[2][2], 1.0f);
  EXPECT_EQ(m.m[3][1], 2.0f);
  EXPECT_EQ(m.m[3][3], 1.0f);
  EXPECT_EQ(m.m[0][3], 0.0f);
  ZMat3 back{};
  ZVec3 where{};
  ZRenderWintelD3D::UnpackTransform(m, back, where);
  // Compared byte for byte, as packing and unpacking only move the values and must not round them.
  EXPECT_EQ(std::memcmp(&back, &rotation, sizeof back), 0);
  EXPECT_EQ(where.z, 3.0f);
}

// A camera view as SetFromCamera makes it from a camera's values.
ZCameraView ViewOf(const ZCameraSource& camera) {
  ZCameraView view{};
  view.SetFromCamera(camera);
  return view;
}

// Every entry of a projection, row by row, against the values worked out by hand.
void ExpectMatrix(const Matrix& m, const float (&expected)[4][4], const char* what) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(m.m[r][c], expected[r][c]) << what << ": m" << r + 1 << c + 1;
}

TEST_F(RenderD3DTest, PerspectiveProjectionOfACameraView) {
  Start();  // a 320 x 240 screen
  ZCameraSource camera{};
  camera.nearClip = 10.0f;
  camera.farClip = 1010.0f;
  camera.fov = 3.14159265f / 2.0f;              // tan(fov / 2) = 1
  camera.fov2 = 2.0f * std::atan(0.5f);         // tan(fov2 / 2) = 0.5
  camera.aspect = 0.75f;                        // the view rectangle's height over its width
  const float rect[4] = {0, 0, 320, 180};
  Matrix m;
  // m22 = 320 / (180 × 0.75 × t); m33 = 1010 / 1000; m43 = -1010 × 10 / 1000.
  render->BuildProjection(m, ViewOf(camera), rect, false, false);
  // Across, the scale is 1 / t = 1. Down, 180 × 0.75 × 1 = 135 and 320 / 135 is about 2.37. The 1
  // at the end of the third row carries the view depth into w for the perspective divide.
  ExpectMatrix(m, {{1, 0, 0, 0}, {0, 320.0f / 135.0f, 0, 0}, {0, 0, 1.01f, 1}, {0, 0, -10.1f, 0}}, "perspective");
  // The foreground pass's field of view; the far plane at infinity.
  render->BuildProjection(m, ViewOf(camera), rect, true, true);
  // The second field of view halves t, which doubles both scales. As the far plane goes to
  // infinity, far / (far - near) tends to 1 and the last row's depth entry to minus the near
  // distance, -10.
  ExpectMatrix(m, {{2, 0, 0, 0}, {0, 320.0f / 67.5f, 0, 0}, {0, 0, 1, 1}, {0, 0, -10, 0}}, "foreground, infinite");
  // A near distance below 5 projects from 5.
  camera.nearClip = 2.0f;
  render->BuildProjection(m, ViewOf(camera), rect, false, false);
  // The raised near distance enters both depth entries: 1010 - 5 = 1005 below the line and 1010 ×
  // 5 = 5050 above it.
  ExpectMatrix(m, {{1, 0, 0, 0}, {0, 320.0f / 135.0f, 0, 0}, {0, 0, 1010.0f / 1005.0f, 1}, {0, 0, -5050.0f / 1005.0f, 0}},
               "near 2");
}

// An orthographic camera of view distance 400 with a 90° field of view on the 320 x 240
// screen: its scales are 1 / (1 × 400 × 4) across and that over the screen's aspect 0.75 down,
// so it sees 1600 x 1200 units.
TEST_F(RenderD3DTest, OrthographicProjectionOfACameraView) {
  Start();
  ZCameraSource camera{};
  camera.cameraFlags = 0x1;  // orthographic
  camera.nearClip = 5.0f;
  camera.farClip = 100.0f;
  camera.fov = 3.14159265f / 2.0f;
  camera.scaleX = 1.0f / 1600.0f;
  camera.scaleY = 1.0f / 1200.0f;
  camera.aspect = 1.0f;
  const ZCameraView view = ViewOf(camera);
  // Makes sure that the flag took effect; otherwise the entries below would be checked against the
  // perspective path.
  ASSERT_TRUE(view.IsOrthographic());
  Matrix m;
  // g = 1 / (2 / 1600) = 800, e = 1 × 1 / (2 / 1200) = 600; depth from 5 to 2 × 100.
  const float full[4] = {0, 0, 320, 240};
  render->BuildProjection(m, view, full, false, false);
  ExpectMatrix(m, {{1.0f / 800, 0, 0, 0}, {0, 1.0f / 600, 0, 0}, {0, 0, 1.0f / 195, 0}, {0, 0, -5.0f / 195, 1}},
               "whole screen");
  // The corners of what the camera sees land on the corners of the view, near and far.
  auto project = [&](float x, float y, float z, int axis) {
    // No division by w is needed, since an orthographic matrix leaves w at 1.
    return x * m.m[0][axis] + y * m.m[1][axis] + z * m.m[2][axis] + m.m[3][axis];
  };
  EXPECT_FLOAT_EQ(project(800, 600, 5, 0), 1.0f);
  EXPECT_FLOAT_EQ(project(800, 600, 5, 1), 1.0f);
  EXPECT_NEAR(project(800, 600, 5, 2), 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(project(-800, -600, 200, 1), -1.0f);
  // Depth 200 is the far end, twice the camera's far distance of 100: (200 - 5) / 195 = 1.
  EXPECT_FLOAT_EQ(project(-800, -600, 200, 2), 1.0f);
  // Half the screen's width for a view rectangle twice as high as wide:
  // e = (320 / 240) / (160 / 240) × 2 / (2 / 1200) = 2400.
  camera.aspect = 2.0f;
  const float half[4] = {0, 0, 160, 240};
  render->BuildProjection(m, ViewOf(camera), half, true, true);
  // Both flags are on, yet the depth entries equal those of the whole screen: the foreground field
  // of view and the infinite far plane have no effect on an orthographic view.
  ExpectMatrix(m, {{1.0f / 800, 0, 0, 0}, {0, 1.0f / 2400, 0, 0}, {0, 0, 1.0f / 195, 0}, {0, 0, -5.0f / 195, 1}},
               "half width");
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

// A texture block of an RGBA image (id 1, 3 levels) and a DXT1 image (id 2).
std::vector<std::uint8_t> TwoTextures() {
  tool::TexImage image;
  image.width = image.height = 8;
  image.pixels.assign(64, 0xFF0000FFu);
  std::vector<tool::TexBlockEntry> entries;
  for (std::uint32_t tag : {kBitmapTag32, kBitmapTagDXT1}) {
    std::string error;
    ZBitmap* b = tool::BuildTexBitmap(tag, image, 3, error);
    // The index is taken before the entry is added, so the bitmaps get 1 and 2, and the entry's
    // own id below has to be the same number.
    b->SetTextureIndex(int(entries.size()) + 1);
    // The blob is sized by the bitmap itself before Serialize fills it. After that the bitmap is
    // no longer needed and is deleted here.
    tool::TexBlockEntry e{std::uint32_t(entries.size()) + 1, std::vector<std::uint8_t>(b->GetSerializedSize())};
    b->Serialize(e.blob.data(), e.blob.size());
    ZDelete(b);
    entries.push_back(std::move(e));
  }
  return tool::WriteTexBlock(entries, {});
}

TEST_F(RenderD3DTest, SceneTexturesFollowTheOptionsSurviveAResetAndDamageIsRefused) {
  // The device has no DXT: the texture manager says so and the option follows.
  g_script->supports = [](std::uint32_t, ResourceType, Format f) { return f != Format::Dxt1; };
  Start();
  ZTextureManagerD3D* textures = D3DState().textures;
  ASSERT_NE(textures, nullptr);
  EXPECT_FALSE(D3DState().dxt1Supported);
  // The option is written back by the device set-up, so code that reads it later sees what the
  // device can do and not what was asked for.
  EXPECT_TRUE(module->m_Options.disableDXT);

  // Set before loading because it decides which levels are uploaded: a value of 1 drops the
  // largest, so the 8 x 8 image with three levels becomes a 4 x 4 texture with two.
  sys->m_iTextureResolution = 1;
  std::vector<std::uint8_t> block = TwoTextures();
  std::string error;
  ASSERT_TRUE(module->LoadTextures(block.data(), block.size(), error)) << error;
  // The module answers a scene texture's size (the bitmap's, whatever level the device took),
  // also by its id above the table, and none for the white stand-ins or an id with no texture.
  std::uint32_t width = 0, height = 0;
  EXPECT_TRUE(module->GetTextureSize(1, width, height));
  EXPECT_EQ(width, 8u);
  EXPECT_EQ(height, 8u);
  width = height = 0;
  // Ids from 2048 on name the same table again, so 2048 + 2 is texture 2. By the same rule 2048 is
  // entry 0, which has no size to report.
  EXPECT_TRUE(module->GetTextureSize(2048 + 2, width, height));
  EXPECT_EQ(width, 8u);
  for (std::uint32_t id : {0u, 2048u, 3u, 4096u, 5000u}) EXPECT_FALSE(module->GetTextureSize(id, width, height)) << id;
  auto* rgba = static_cast<Texture*>(textures->GetTexture(1, 0)->texture);
  auto* dxt = static_cast<Texture*>(textures->GetTexture(2, 0)->texture);
  ASSERT_NE(rgba, nullptr);
  ASSERT_NE(dxt, nullptr);
  SurfaceDesc desc;
  rgba->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.width, 4u);
  EXPECT_EQ(rgba->GetLevelCount(), 2u);
  dxt->GetLevelDesc(0, &desc);
  // The DXT1 image is unpacked into a 16-bit format with one alpha bit instead of being refused.
  EXPECT_EQ(desc.format, Format::A1R5G5B5);

  // Managed textures stay through a device reset.
  g_script->cooperativeLevel = kErrDeviceLost;
  render->Present();
  g_script->cooperativeLevel = kErrDeviceNotReset;
  EXPECT_FALSE(render->BeginFrame());
  render->Present();
  EXPECT_EQ(g_script->resets, 1u);
  // The same pointer as before the reset shows that the texture was kept and not loaded a second
  // time.
  EXPECT_EQ(textures->GetTexture(1, 0)->texture, rgba);
  EXPECT_TRUE(render->BeginFrame());
  EXPECT_TRUE(render->EndFrame());

  // A damaged entry refuses the whole block and leaves no texture behind.
  StoreLE32(block.data() + LoadLE32(block.data() + 12 + 8) + 4, 0x41424344);
  // The damage is made by reading the second texture's offset at byte 20 of the block and
  // overwriting the tag four bytes into its data. The first entry is still good, so the refusal
  // shows that one bad entry is enough.
  EXPECT_FALSE(module->LoadTextures(block.data(), block.size(), error));
  EXPECT_NE(error.find("texture-table slot 2: unknown bitmap tag"), std::string::npos) << error;
  // Texture 1 was loaded by the earlier call and is intact in this block, but it is gone too.
  // After a failed load the table is empty, so pointers taken from it before, such as rgba, must
  // not be used.
  EXPECT_EQ(textures->GetTexture(1, 0)->texture, nullptr);
  EXPECT_FALSE(module->GetTextureSize(1, width, height));
}

}  // namespace
}  // namespace vq
