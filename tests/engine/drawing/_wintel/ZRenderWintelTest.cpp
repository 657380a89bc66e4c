#include "engine/drawing/_wintel/ZRenderWintel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "platform/window/PlatformWindow.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using window::Message;
using window::MessageType;

class WindowRender final : public ZRenderWintel {
 public:
  explicit WindowRender(window::Window* host) : ZRenderWintel(nullptr, host) {}
  void Present() override {}
  void OnPaint() override { ++paints; }
  int paints = 0;
};

class RenderWintelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CGlobalCom::Global().Clear();
    sys = std::make_unique<ZSysInterface>(nullptr);
    sys->m_bFullScreen = false;
    host.Create("test", 640, 480);
  }
  void TearDown() override {
    sys.reset();
    CGlobalCom::Global().Clear();
  }
  std::unique_ptr<ZSysInterface> sys;
  window::HeadlessWindow host;
};

TEST_F(RenderWintelTest, ClosingFollowsDisableAltF4) {
  {
    WindowRender render(&host);
    EXPECT_EQ(render.WindowProc({MessageType::Close}), 0);
    EXPECT_TRUE(sys->m_bQuitRequested);
    EXPECT_TRUE(host.IsOpen());  // closing quits the program in order; the window stays
  }
  sys->m_bQuitRequested = false;
  sys->SetVariable("DisableAltF4", "");
  WindowRender render(&host);
  EXPECT_EQ(render.WindowProc({MessageType::Close}), 0);
  EXPECT_FALSE(sys->m_bQuitRequested);
  // A close during a renderer switch does not quit either.
  sys->m_bRendererSwitch = true;
  render.OnClose();
  EXPECT_FALSE(sys->m_bQuitRequested);
}

TEST_F(RenderWintelTest, SystemCommandsPassByWindowMode) {
  struct Case {
    bool fullScreen;
    std::uint32_t command;
    bool reachesHost;
  } cases[] = {
      {true, window::kSysCommandKeyMenu, false},     {true, window::kSysCommandScreenSave, false},
      {true, window::kSysCommandMinimize, false},    {true, window::kSysCommandClose, true},
      {false, window::kSysCommandMinimize, true},    {false, window::kSysCommandMaximize, true},
      {false, window::kSysCommandMonitorPower, false}, {false, window::kSysCommandClose | 2, true},
  };
  for (const Case& c : cases) {
    window::HeadlessWindow own;
    own.Create("t", 100, 100);
    sys->m_bFullScreen = c.fullScreen;
    WindowRender render(&own);
    const std::size_t before = own.DefaultMessages().size();
    EXPECT_EQ(render.WindowProc({MessageType::SysCommand, c.command}), 0);
    EXPECT_EQ(own.DefaultMessages().size() > before, c.reachesHost) << std::hex << c.command << " " << c.fullScreen;
    // The close command's default closes the window.
    if ((c.command & 0xFFF0u) == window::kSysCommandClose) {
      EXPECT_FALSE(own.IsOpen());
    }
  }
}

TEST_F(RenderWintelTest, PowerRequestsAreDeniedAndPrivateMessagesSuspend) {
  WindowRender render(&host);
  EXPECT_EQ(render.WindowProc({MessageType::PowerBroadcast, 0}), window::kPowerQueryDeny);
  render.WindowProc({MessageType::Private, ZRenderWintel::kMessagePaint});
  EXPECT_EQ(render.paints, 1);
  render.WindowProc({MessageType::Private, ZRenderWintel::kMessageSuspend, 1});
  EXPECT_TRUE(render.IsSuspended());

  // Suspended, or with the window's mouse input off, buttons change nothing.
  render.WindowProc({MessageType::LButtonDown, 0, 10, 10});
  bool left, middle, right;
  render.GetMouseButtons(left, middle, right);
  EXPECT_FALSE(left);
  render.WindowProc({MessageType::Private, ZRenderWintel::kMessageSuspend, 0});
  sys->m_bWindowMouseInputDisabled = true;
  render.WindowProc({MessageType::RButtonDown, 0, 10, 10});
  render.GetMouseButtons(left, middle, right);
  EXPECT_FALSE(right);
  sys->m_bWindowMouseInputDisabled = false;
  render.WindowProc({MessageType::RButtonDown, 0, 10, 12});
  render.WindowProc({MessageType::MButtonDown, 0, 10, 12});
  render.GetMouseButtons(left, middle, right);
  EXPECT_TRUE(right);
  EXPECT_TRUE(middle);
  int x, y;
  render.GetCursorPosition(x, y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 12);
}

TEST_F(RenderWintelTest, StandardModesAndClassNames) {
  EXPECT_EQ(ZRenderWintel::FindStandardMode(1280, 720, 0), 9);
  EXPECT_EQ(ZRenderWintel::FindStandardMode(1280, 720, 32), 9);
  EXPECT_EQ(ZRenderWintel::FindStandardMode(1280, 720, 16), -1);
  EXPECT_EQ(ZRenderWintel::FindStandardMode(1366, 768, 0), -1);
  EXPECT_EQ(ZRenderWintel::FindStandardMode(2560, 1600, 0), 15);

  // Candidate 0 is taken: the next one, always three characters wide.
  const char* name = ZRenderWintel::BuildWindowClassName(
      [](const char* candidate) { return std::string(candidate) == "ZRenderWintelDEFAULT  0"; });
  EXPECT_STREQ(name, "ZRenderWintelDEFAULT  1");
  // Made once per process.
  EXPECT_STREQ(ZRenderWintel::BuildWindowClassName(nullptr), "ZRenderWintelDEFAULT  1");
}

TEST_F(RenderWintelTest, DisplayModesPlaceTheWindowOnlyWhenSomethingChanges) {
  sys->m_iWidth = 640;
  sys->m_iHeight = 480;
  sys->m_iColorDepth = 32;
  WindowRender render(&host);
  const int before = host.PlacementCount();
  render.SetDisplayMode({640, 480, 32, 0, 0});
  EXPECT_EQ(host.PlacementCount(), before);

  render.SetDisplayMode({800, 600, 32, 0, 0});
  EXPECT_EQ(host.PlacementCount(), before + 1);
  EXPECT_EQ(render.GetScreenWidth(), 800);
  EXPECT_EQ(render.GetScreenHeight(), 600);
  // Placed once, centred on the 1920 × 1080 desktop.
  EXPECT_EQ(host.X(), 960 - 400);
  EXPECT_EQ(host.Y(), 540 - 300);
  EXPECT_FALSE(host.IsFullScreen());
  EXPECT_TRUE(host.IsVisible());
  EXPECT_STREQ(host.GetCaption().c_str(), "Velmor");
}

TEST_F(RenderWintelTest, ADesktopBelowSixteenBitsRefusesTheRenderer) {
  window::DesktopMode low{1024, 768, 8, true};
  host.SetDesktopMode(low);
  sys->m_iColorDepth = 0;
  try {
    WindowRender render(&host);
    FAIL() << "made a renderer on an 8-bit desktop";
  } catch (const ZExceptionRender& e) {
    EXPECT_STREQ(e.Caption(), "Fatal");
    EXPECT_STREQ(e.what(), "This program requires that the display settings are set to high color or true color.");
  }
}

TEST_F(RenderWintelTest, JpegScreenshotsKeepTheirColours) {
  test::TempDir dir;
  const int w = 16, h = 8;
  std::vector<std::uint8_t> pixels(std::size_t(w) * h * 4);
  for (int i = 0; i < w * h; ++i) {
    // Blue, green, red, ignored: a pure red left half and a pure blue right half.
    const bool left = (i % w) < w / 2;
    pixels[std::size_t(i) * 4 + 0] = left ? 0 : 255;
    pixels[std::size_t(i) * 4 + 2] = left ? 255 : 0;
    pixels[std::size_t(i) * 4 + 3] = 0x55;
  }
  const std::string path = dir.Path() + "/shot.jpg";
  ASSERT_TRUE(ZRenderWintel::WriteJpegScreenshot(path.c_str(), pixels.data(), w, h));
  int status = -1;
  const std::string out = test::RunCommand(
      "convert '" + path + "' -format '%w %h %[fx:int(255*p{2,4}.r)] %[fx:int(255*p{13,4}.b)]' info:", &status);
  ASSERT_EQ(status, 0) << out;
  int rw = 0, rh = 0, red = 0, blue = 0;
  ASSERT_EQ(std::sscanf(out.c_str(), "%d %d %d %d", &rw, &rh, &red, &blue), 4) << out;
  EXPECT_EQ(rw, w);
  EXPECT_EQ(rh, h);
  EXPECT_GT(red, 230);
  EXPECT_GT(blue, 230);
}

}  // namespace
}  // namespace vq
