#include "engine/drawing/_wintel/ZRenderWintel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <cstdlib>

#include "engine/system/input/ZInputDevice.h"
#include "engine/system/input/ZSysInput.h"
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
  void CreateDevice() override { ++devices; }
  int paints = 0;
  int devices = 0;
};

// A system interface whose game uses the mouse (the cursor is hidden while active).
class MouseGameSys final : public ZSysInterface {
 public:
  MouseGameSys() : ZSysInterface(nullptr) {}
  bool IsCursorHidden() const override { return hideCursor; }
  bool hideCursor = true;
};

class RenderWintelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CGlobalCom::Global().Clear();
    sys = std::make_unique<MouseGameSys>();
    sys->m_bFullScreen = false;
    host.Create("test", 640, 480);
  }
  void TearDown() override {
    sys.reset();
    CGlobalCom::Global().Clear();
  }
  std::unique_ptr<MouseGameSys> sys;
  window::HeadlessWindow host;
};

TEST_F(RenderWintelTest, ActivationCapturesTheMouseOnlyWhenTheGameUsesIt) {
  WindowRender render(&host);
  render.WindowProc({MessageType::Activate});
  EXPECT_TRUE(render.IsMouseCaptured());
  EXPECT_TRUE(host.IsCursorConfined());
  EXPECT_FALSE(host.IsCursorVisible());
  render.WindowProc({MessageType::KillFocus});
  EXPECT_FALSE(render.IsMouseCaptured());
  EXPECT_FALSE(host.IsCursorConfined());
  EXPECT_TRUE(host.IsCursorVisible());
  // A click on the inactive window activates it first.
  render.WindowProc({MessageType::LButtonDown, 0, 5, 5});
  EXPECT_TRUE(render.IsMouseCaptured());
  render.WindowProc({MessageType::Deactivate});
  EXPECT_FALSE(render.IsMouseCaptured());

  // A game that shows the window's cursor never captures it.
  sys->hideCursor = false;
  render.WindowProc({MessageType::SetFocus});
  EXPECT_FALSE(render.IsMouseCaptured());
  EXPECT_FALSE(host.IsCursorConfined());
}

TEST_F(RenderWintelTest, CapturedMouseMotionIsHeldWithinHalfTheScreen) {
  sys->m_iWidth = 640;
  ZSysInput input;
  ASSERT_TRUE(input.AddDevice(std::make_unique<ZMouseDevice>()));
  ZInputDevice* mouse = input.GetFirstDeviceOfClass(kInputMouse);
  ASSERT_NE(mouse, nullptr);
  WindowRender render(&host);
  struct Case {
    float dx, dy;
    float expectX, expectY;  // the deltas after the move, added to what was there
  } cases[] = {
      {64.0f, -32.0f, 0.1f, -0.05f},      // small motion adds axis / screen width
      {5000.0f, -5000.0f, 0.5f, -0.5f},   // large motion stops at the limits exactly
      {5000.0f, -5000.0f, 0.5f, -0.5f},   // and stays there
      {-320.0f, 320.0f, 0.0f, 0.0f},      // motion back leaves the limit
  };
  auto delta = [&render](bool vertical) {
    float x = 0, y = 0;
    render.GetMouseDelta(x, y);
    return vertical ? y : x;
  };
  render.WindowProc({MessageType::Activate});
  ASSERT_TRUE(render.IsMouseCaptured());
  for (const Case& c : cases) {
    mouse->AddAxisChange(0, c.dx);
    mouse->AddAxisChange(1, c.dy);
    render.UpdateMouse(10, 10);
    EXPECT_FLOAT_EQ(delta(false), c.expectX) << c.dx;
    EXPECT_FLOAT_EQ(delta(true), c.expectY) << c.dy;
  }
  // Without the capture the motion is not the game's.
  render.WindowProc({MessageType::KillFocus});
  const float before = delta(false);
  mouse->AddAxisChange(0, 200.0f);
  render.UpdateMouse(10, 10);
  EXPECT_FLOAT_EQ(delta(false), before);
}

// The renderer's own window, made on SDL's dummy video driver (no display needed).
class GameWindowTest : public RenderWintelTest {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    RenderWintelTest::SetUp();
  }
};

TEST_F(GameWindowTest, TheRendererOpensItsOwnWindowAndAnswersItsMessages) {
  WindowRender render(nullptr);
  ASSERT_TRUE(render.CreateGameWindow(nullptr, "Game", window::kStyleOverlappedWindow, window::kExStyleClientEdge,
                                      {100, 50, 420, 290}, nullptr));
  window::Window* own = render.GetGameWindow();
  ASSERT_NE(own, nullptr);
  EXPECT_FALSE(own->IsHeadless());
  EXPECT_EQ(render.GetWindow(), own);
  // The renderer answered the creation before CreateGameWindow returned.
  EXPECT_EQ(render.devices, 1);
  EXPECT_EQ(own->GetCaption(), "Game");
  EXPECT_EQ(own->GetClassName().rfind("ZRenderWintelDEFAULT", 0), 0u) << own->GetClassName();
  EXPECT_TRUE(window::IsWindowClassRegistered(own->GetClassName().c_str()));
  EXPECT_EQ(window::FindWindowClass(own->GetClassName().c_str())->style, ZRenderWintel::kGameWindowClassStyle);
  EXPECT_EQ(own->GetStyle(), window::kStyleOverlappedWindow);
  const window::Rect rect = render.GetGameWindowRect();
  EXPECT_EQ(rect.left, 100);
  EXPECT_EQ(rect.top, 50);
  EXPECT_EQ(rect.Width(), 320);
  EXPECT_EQ(rect.Height(), 240);

  // Its messages reach the renderer when the window is pumped (a frame pumps it).
  own->PostMessage({MessageType::Private, ZRenderWintel::kMessagePaint});
  own->PostMessage({MessageType::Close});
  render.RenderFrame();
  EXPECT_EQ(render.paints, 1);
  EXPECT_TRUE(sys->m_bQuitRequested);
  EXPECT_TRUE(own->IsOpen());  // closing quits in order; the window stays until then

  EXPECT_TRUE(render.ShowGameWindow(ZRenderWintel::kShowHide));
  EXPECT_FALSE(own->IsVisible());
  EXPECT_FALSE(render.ShowGameWindow(ZRenderWintel::kShowShow));
  EXPECT_TRUE(own->IsVisible());

  // A second renderer uses the class the first one registered.
  WindowRender second(nullptr);
  ASSERT_TRUE(second.CreateGameWindow(nullptr, "Second", window::kStyleOverlappedWindow, 0, {0, 0, 64, 64}, nullptr));
  EXPECT_EQ(second.GetGameWindow()->GetClassName(), own->GetClassName());
}

TEST_F(GameWindowTest, AWindowThatCannotBeMadeChangesNothing) {
  WindowRender render(&host);
  struct Case {
    const char* className;
    window::Rect client;
  } cases[] = {
      {nullptr, {10, 10, 10, 300}},                 // no width
      {nullptr, {10, 10, 300, 5}},                  // negative height
      {"NoSuchWindowClass", {0, 0, 320, 240}},      // a class nobody registered
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(render.CreateGameWindow(c.className, "Game", window::kStyleOverlappedWindow, 0, c.client, nullptr))
        << (c.className ? c.className : "renderer class") << " " << c.client.Width() << "x" << c.client.Height();
    EXPECT_EQ(render.GetWindow(), &host);
    EXPECT_EQ(render.GetGameWindow(), nullptr);
    EXPECT_EQ(render.devices, 0);
  }
}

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
  // A mode no back buffer can be made for is refused: the screen keeps its size.
  for (const ZDisplayMode& bad : {ZDisplayMode{0, 0, 32, 0, 0}, ZDisplayMode{4294967295u, 1, 32, 0, 0},
                                  ZDisplayMode{800, 16385, 32, 0, 0}}) {
    render.SetDisplayMode(bad);
    EXPECT_EQ(host.PlacementCount(), before + 1) << bad.width << " x " << bad.height;
    EXPECT_EQ(render.GetScreenWidth(), 800);
    EXPECT_EQ(sys->m_iHeight, 600);
  }
  // Placed once, centred on the 1920 × 1080 desktop.
  EXPECT_EQ(host.X(), 960 - 400);
  EXPECT_EQ(host.Y(), 540 - 300);
  EXPECT_FALSE(host.IsFullScreen());
  EXPECT_TRUE(host.IsVisible());
  EXPECT_STREQ(host.GetCaption().c_str(), "Velmor");

  // Full screen at the same size: the window covers the screen from its corner.
  render.SetDisplayMode({800, 600, 32, 2, 1});
  EXPECT_EQ(host.PlacementCount(), before + 2);
  EXPECT_TRUE(sys->m_bNewFullScreen);
  sys->m_bFullScreen = true;
  render.SetDisplayMode({1280, 720, 32, 2, 1});
  EXPECT_EQ(host.PlacementCount(), before + 3);
  EXPECT_TRUE(host.IsFullScreen());
  EXPECT_EQ(host.X(), 0);
  EXPECT_EQ(host.Y(), 0);
  EXPECT_EQ(render.GetScreenWidth(), 1280);
  EXPECT_EQ(render.GetScreenHeight(), 720);
  // The cursor waits at the middle of the screen.
  int x = 0, y = 0;
  ASSERT_TRUE(host.GetCursorPosition(x, y));
  EXPECT_EQ(x, 640);
  EXPECT_EQ(y, 360);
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
