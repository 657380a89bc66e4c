/*
 * Runs the game window for the renderer: creates it, turns its messages into activation, mouse and
 * quit state, and applies display modes. Messages reach GameWindowProcedure, which finds the
 * renderer through the window's user data and hands them to WindowProc. RenderFrame dispatches
 * waiting messages before it draws. The system interface holds the screen size, window position
 * and full screen flag that the methods here share, while m_pWindow may point to a window owned
 * elsewhere or to the one in m_pGameWindow.
 */
#include "engine/drawing/_wintel/ZRenderWintel.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "common/basic/ZLog.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/system/input/ZInputDevice.h"
#include "engine/system/input/ZSysInput.h"
#include "engine/zstdlib/images/ZImageWriters.h"
#include "engine/zstdlib/text/ZString.h"
#include "platform/os/OsFile.h"
#include "platform/window/PlatformWindow.h"

namespace vq {

using window::Message;
using window::MessageType;

namespace {

// The row of zeros ends the table: FindStandardMode stops there, and callers of GetStandardModes
// get no count. The position of a row is the index FindStandardMode answers with, so reordering
// rows changes those answers.
constexpr ZDisplayMode kStandardModes[] = {
    {800, 600, 32, 0, 0},   {1024, 768, 32, 0, 0},  {1280, 960, 32, 0, 0},  {1600, 1200, 32, 0, 0},
    {1920, 1440, 32, 0, 0}, {720, 576, 32, 1, 0},   {1280, 1024, 32, 1, 0}, {1600, 1280, 32, 1, 0},
    {1024, 576, 32, 2, 0},  {1280, 720, 32, 2, 0},  {1600, 900, 32, 2, 0},  {1920, 1080, 32, 2, 0},
    {1440, 900, 32, 3, 0},  {1680, 1050, 32, 3, 0}, {1920, 1200, 32, 3, 0}, {2560, 1600, 32, 3, 0},
    {0, 0, 0, 0, 0},
};

float Clamp(float value) { return value < -0.5f ? -0.5f : value > 0.5f ? 0.5f : value; }

// The renderer whose window is being made: its class procedure sees the Create message
// before the window carries the renderer as its user data. Main thread only.
ZRenderWintel* s_pCreating = nullptr;

}  // namespace

ZRenderWintel::ZRenderWintel(void* instance, window::Window* window) : ZRenderX86(instance, window) {
  m_pSecondWindow = nullptr;
  // Only full screen with a depth already set keeps its own depth; a windowed game takes the
  // desktop's. A windowed start with 32 set on a 16 bit desktop ends up with 16, which still
  // passes the check below.
  if (g_pSys && !(g_pSys->m_iColorDepth != 0 && g_pSys->m_bFullScreen)) {
    const window::DesktopMode desktop = window ? window->GetDesktopMode() : window::DesktopMode{};
    g_pSys->m_iColorDepth = desktop.bitsPerPixel;
  }
  if (g_pSys && g_pSys->m_iColorDepth < 16)
    throw ZExceptionRender("Fatal", "This program requires that the display settings are set to high color or true color.");
  // Zero also differs from the -1 that makes ApplyWindowMode centre the window.
  if (g_pSys && g_pSys->m_bFullScreen) g_pSys->m_iStartUpperX = g_pSys->m_iStartUpperY = 0;
}

// Ownership goes to the caller, but m_pWindow still points at the window and the destructor still
// uses it, so the caller must keep the window alive until this renderer is gone.
std::unique_ptr<window::Window> ZRenderWintel::TakeGameWindow() { return std::move(m_pGameWindow); }

ZRenderWintel::~ZRenderWintel() {
  m_bMouseCaptured = false;
  if (m_pWindow) m_pWindow->ConfineCursor(false);
  // The window's last messages (its destruction among them) must not reach a renderer gone.
  if (m_pWindow && m_pWindow->GetUserData() == this) m_pWindow->SetUserData(nullptr);
  if (m_pGameWindow) {
    // The borrowed pointer is cleared before the window is destroyed, so that nothing running
    // later, the base destructor included, is left with a pointer to a dead window.
    if (m_pWindow == m_pGameWindow.get()) m_pWindow = nullptr;
    m_pGameWindow->Destroy();
    m_pGameWindow.reset();
  }
}

bool ZRenderWintel::CreateGameWindow(const char* className, const char* title, std::uint32_t style,
                                     std::uint32_t exStyle, const window::Rect& client, window::Window* parent) {
  if (!className) {
    // The name is worked out once per process, so a second game window gets the same name back,
    // finds its class registered and skips the registration.
    className = BuildWindowClassName(&window::IsWindowClassRegistered);
    if (!window::IsWindowClassRegistered(className) &&
        !window::RegisterWindowClass({className, kGameWindowClassStyle, &GameWindowProcedure})) {
      Log("Render: the window class %s could not be registered", className);
      return false;
    }
  }
  std::unique_ptr<window::Window> game = window::CreateWindowBackend();
  window::WindowCreateInfo info;
  info.className = className;
  info.caption = title ? title : "";
  info.style = style;
  info.exStyle = exStyle;
  info.client = client;
  info.parent = parent;
  window::Window* const previous = m_pWindow;  // the class procedure points m_pWindow at the new one
  bool made = false;
  s_pCreating = this;
  try {
    // Creation sends the Create message through GameWindowProcedure while this call is still
    // running, so the device is made in here and its exceptions come out here.
    made = game && game->CreateInClass(info);
  } catch (...) {
    // The renderer's answer to the Create message failed (its device could not be made).
    s_pCreating = nullptr;
    m_pWindow = previous;
    throw;
  }
  s_pCreating = nullptr;
  if (!made) {
    Log("Render: the game window (%d x %d at %d, %d) could not be made", client.Width(), client.Height(), client.left,
        client.top);
    m_pWindow = previous;
    return false;
  }
  // Moving the unique_ptr on the next line does not move the window object, so the pointer stored
  // by this call stays good.
  AttachGameWindow(*game);
  m_pGameWindow = std::move(game);
  return true;
}

void ZRenderWintel::AttachGameWindow(window::Window& window) {
  window.SetUserData(this);
  m_pWindow = &window;
}

int ZRenderWintel::GameWindowProcedure(window::Window& window, const Message& message) {
  auto* render = static_cast<ZRenderWintel*>(window.GetUserData());
  if (!render) render = s_pCreating;
  if (!render) return 0;
  // Set before the message is handled, so that the device creation in OnCreate already finds the
  // new window. CreateGameWindow puts the old pointer back if the creation fails.
  render->m_pWindow = &window;
  return render->WindowProc(message);
}

bool ZRenderWintel::ShowGameWindow(int command) {
  if (!m_pWindow) return false;
  // Read before the command changes it: the answer is whether the window was visible earlier, not
  // whether the command worked. No window also answers false.
  const bool wasVisible = m_pWindow->IsVisible();
  switch (command) {
    case kShowHide:
      m_pWindow->Show(false);
      break;
    case kShowMinimize:
      m_pWindow->Minimize();
      break;
    case kShowMaximize:
      m_pWindow->Show(true);
      m_pWindow->Maximize();
      break;
    case kShowRestore:
      m_pWindow->Show(true);
      m_pWindow->Restore();
      break;
    default:
      m_pWindow->Show(true);
      break;
  }
  return wasVisible;
}

// Combines the window's position with its client size: at (100, 50) with an 800 x 600 client area
// it gives 100, 50, 900, 650. If there is no window or either query fails, a default rectangle
// comes back.
window::Rect ZRenderWintel::GetGameWindowRect() const {
  window::Rect rect;
  int x = 0, y = 0, width = 0, height = 0;
  if (!m_pWindow || !m_pWindow->GetPosition(x, y) || !m_pWindow->GetClientSize(width, height)) return rect;
  return {x, y, x + width, y + height};
}

void ZRenderWintel::PumpGameWindow() {
  // The system's own window is pumped by the system; a window of the renderer class is ours.
  if (m_pWindow && m_pWindow->GetUserData() == this) m_pWindow->DispatchMessages();
}

void ZRenderWintel::RenderFrame() {
  // Messages go first, so a resize, a loss of focus or a mouse move that is waiting takes effect
  // before this frame is drawn.
  PumpGameWindow();
  ZRenderX86::RenderFrame();
}

bool ZRenderWintel::MouseInputAllowed() const {
  return !(g_pSys && g_pSys->m_bWindowMouseInputDisabled) && !m_bSuspended;
}

// A case that returns has settled the message itself; one that breaks also passes it on to the
// window's default handling at the end.
int ZRenderWintel::WindowProc(const Message& message) {
  switch (message.type) {
    case MessageType::Create:
      OnCreate();
      break;
    case MessageType::Size:
      OnResize(message.x, message.y);
      break;
    case MessageType::KillFocus:
      Deactivate();
      break;
    case MessageType::Paint:
      OnPaint();
      break;
    case MessageType::Close:
      // The window is not closed here either way: quitting ends the program in order.
      if (!(g_pSys && g_pSys->GetVariable("DisableAltF4"))) OnClose();
      return 0;
    case MessageType::Activate:
      Activate();
      break;
    case MessageType::Deactivate:
      Deactivate();
      break;
    case MessageType::SetFocus:
      Activate();
      break;
    case MessageType::KeyDown:
    case MessageType::KeyUp:
      // Keys come from the input devices.
      break;
    case MessageType::SysCommand: {
      // The low four bits of a system command are used by the platform itself and must be masked
      // off before comparing: 0xF012 becomes 0xF010.
      const std::uint32_t command = message.param & 0xFFF0u;
      const bool fullScreen = g_pSys && g_pSys->m_bFullScreen;
      bool passes = command == window::kSysCommandClose;
      if (!fullScreen)
        passes = passes || command == window::kSysCommandSize || command == window::kSysCommandMove ||
                 command == window::kSysCommandMinimize || command == window::kSysCommandMaximize ||
                 command == window::kSysCommandRestore;
      // Commands not let through are swallowed before the default handling sees them. In full
      // screen only the close command passes, so the window cannot be moved, resized or minimized
      // that way.
      if (!passes) return 0;
      break;
    }
    case MessageType::LButtonDown:
      if (MouseInputAllowed()) {
        // With a visible cursor Activate leaves the capture off, so each permitted left press
        // activates the window again.
        if (!m_bMouseCaptured) Activate();
        m_bLeftButton = true;
        UpdateMouse(message.x, message.y);
      }
      break;
    case MessageType::LButtonUp:
      if (MouseInputAllowed()) {
        m_bLeftButton = false;
        UpdateMouse(message.x, message.y);
      }
      break;
    case MessageType::LButtonDoubleClick:
      if (MouseInputAllowed()) UpdateMouse(message.x, message.y);
      break;
    case MessageType::RButtonDown:
    case MessageType::RButtonDoubleClick:
      if (MouseInputAllowed()) {
        m_bRightButton = true;
        UpdateMouse(message.x, message.y);
      }
      break;
    case MessageType::RButtonUp:
      if (MouseInputAllowed()) m_bRightButton = false;
      break;
    case MessageType::MButtonDown:
      if (MouseInputAllowed()) {
        m_bMiddleButton = true;
        UpdateMouse(message.x, message.y);
      }
      break;
    case MessageType::MButtonUp:
      if (MouseInputAllowed()) {
        m_bMiddleButton = false;
        UpdateMouse(message.x, message.y);
      }
      break;
    case MessageType::MouseWheel:
      // The wheel message ends here in normal running; only a suspended renderer passes it on.
      if (!m_bSuspended) return 0;
      break;
    case MessageType::PowerBroadcast:
      return window::kPowerQueryDeny;
    case MessageType::Private:
      if (message.param == kMessagePaint) {
        OnPaint();
        return 0;
      }
      // Suspending makes MouseInputAllowed answer false, so the button cases above ignore presses
      // and releases until a message with x of 0 lifts it.
      if (message.param == kMessageSuspend) m_bSuspended = message.x != 0;
      break;
    default:
      break;
  }
  return m_pWindow ? m_pWindow->DefaultProcedure(message) : 0;
}

void ZRenderWintel::OnCreate() {
  // If this throws, the timer reset is skipped and the exception travels through the class
  // procedure to CreateGameWindow.
  CreateDevice();
  if (g_pSys) g_pSys->ResetTimerBase();
}

void ZRenderWintel::OnClose() {
  Deactivate();
  // Only a request is made here. While the renderer is being switched, a closing window must not
  // end the program, so the close then just deactivates.
  if (g_pSys && !g_pSys->m_bRendererSwitch) g_pSys->m_bQuitRequested = true;
}

void ZRenderWintel::UpdateMouse(int x, int y) {
  // Converts x and y in place, so the stored cursor position is in screen coordinates, as it is in
  // ApplyWindowMode. It is updated even without the capture; the motion below is not.
  if (m_pWindow) m_pWindow->ClientToScreen(x, y);
  m_iCursorX = x;
  m_iCursorY = y;
  if (!m_bMouseCaptured || !g_pSysInput || !g_pSys) return;
  ZInputDevice* mouse = g_pSysInput->GetFirstDeviceOfClass(kInputMouse);
  // Both axes are divided by the width, so equal motion across and down gives equal deltas
  // whatever the screen's shape. At width 800 a change of 40 adds 0.05. The floor of 1 keeps an
  // unset width from dividing by zero.
  const float width = float(g_pSys->m_iWidth > 0 ? g_pSys->m_iWidth : 1);
  if (mouse) {
    // The motion since the last poll: the axis value is where the motions have added up to.
    m_fMouseDeltaX += mouse->GetAxisChange(0) / width;
    m_fMouseDeltaY += mouse->GetAxisChange(1) / width;
  }
  // The limit applies to the sum so far, not to one motion: 0.4 plus 0.3 is held at 0.5.
  m_fMouseDeltaX = Clamp(m_fMouseDeltaX);
  m_fMouseDeltaY = Clamp(m_fMouseDeltaY);
}

bool ZRenderWintel::IsCursorHidden() const { return g_pSys && g_pSys->IsCursorHidden(); }

// Devices are enabled and reset before polling resumes, so the first poll does not start from
// their state before the pause. The mouse is confined to the window only while the game hides the
// cursor; a visible cursor may leave it.
void ZRenderWintel::Activate() {
  if (g_pSysInput) {
    g_pSysInput->EnableAll();
    g_pSysInput->ResetAll(true);
  }
  if (m_pWindow) m_pWindow->Raise();
  if (g_pSysInput) g_pSysInput->SetPollingDisabled(false);
  if (IsCursorHidden()) {
    if (m_pWindow) m_pWindow->ShowCursor(false);
    SetMouseCapture(true);
  } else {
    SetMouseCapture(false);
  }
}

// Losing the focus, a Deactivate message and closing all lead here, so it can run several times in
// a row and its steps must bear repeating.
void ZRenderWintel::Deactivate() {
  if (g_pSysInput) g_pSysInput->DisableAll();
  SetMouseCapture(false);
  if (m_pWindow) m_pWindow->ShowCursor(true);
  if (g_pSysInput) g_pSysInput->SetPollingDisabled(true);
}

void ZRenderWintel::SetMouseCapture(bool on) {
  // The flag also decides whether UpdateMouse gathers motion.
  m_bMouseCaptured = on;
  if (m_pWindow) m_pWindow->ConfineCursor(on);
}

std::uint8_t ZRenderWintel::CheckPixelFormat() const {
  const window::DesktopMode desktop = m_pWindow ? m_pWindow->GetDesktopMode() : window::DesktopMode{};
  if (desktop.paletted)
    throw ZExceptionRender("RenderWintel", "Pixel format requires pallette. Not supported by render");
  return 0;
}

void ZRenderWintel::SetRenderModuleName(const char* name) {
  if (g_pSys) g_pSys->RequestRenderModule(name);
}

void ZRenderWintel::SetDisplayMode(const ZDisplayMode& mode) {
  if (!g_pSys) return;
  // A screen no back buffer can be made for keeps the mode it has.
  if (mode.width == 0 || mode.height == 0 || mode.width > kMaxScreenSide || mode.height > kMaxScreenSide) {
    Log("Renderer: display mode %u x %u refused (each side 1 to %u); the mode stays %d x %d", mode.width, mode.height,
        kMaxScreenSide, g_pSys->m_iWidth, g_pSys->m_iHeight);
    return;
  }
  ZSysInterface& sys = *g_pSys;
  sys.m_iNewWidth = std::int32_t(mode.width);
  sys.m_iNewHeight = std::int32_t(mode.height);
  sys.m_iNewColorDepth = std::int32_t(mode.depth);
  const bool wantFullScreen = mode.fullScreen != 0;
  // With the full screen state unchanged, a request for the present size and depth ends here and
  // the window is not touched. A change of that state skips this comparison.
  if (wantFullScreen == sys.m_bFullScreen) {
    sys.m_bNewFullScreen = sys.m_bFullScreen;
    if (sys.m_iNewWidth == sys.m_iWidth && sys.m_iNewHeight == sys.m_iHeight && sys.m_iNewColorDepth == sys.m_iColorDepth)
      return;
  } else {
    sys.m_bNewFullScreen = wantFullScreen;
  }
  // ApplyWindowMode takes the size from these two fields and copies it back over the requested
  // one, so they must be set before the call.
  sys.m_iWidth = sys.m_iNewWidth;
  sys.m_iHeight = sys.m_iNewHeight;
  ApplyWindowMode("Velmor");
}

void ZRenderWintel::ApplyWindowMode(const char* title) {
  if (!g_pSys) return;
  ZSysInterface& sys = *g_pSys;
  const window::DesktopMode desktop = m_pWindow ? m_pWindow->GetDesktopMode() : window::DesktopMode{};
  const int centreX = desktop.width / 2, centreY = desktop.height / 2;
  sys.m_iNewWidth = sys.m_iWidth;
  sys.m_iNewHeight = sys.m_iHeight;
  // A stored x of -1 means that no position has been chosen. An 800 x 600 window on a 1920 x 1080
  // desktop is placed at 560, 240. The result is stored, so later calls keep that position.
  if (sys.m_iStartUpperX == -1) {
    sys.m_iStartUpperX = centreX - sys.m_iWidth / 2;
    sys.m_iStartUpperY = centreY - sys.m_iHeight / 2;
  }
  const bool fullScreen = sys.m_bFullScreen;
  const int x = fullScreen ? 0 : sys.m_iStartUpperX, y = fullScreen ? 0 : sys.m_iStartUpperY;
  if (m_pWindow) {
    // Hidden while it is moved and resized, and shown again once the screen size has been set.
    m_pWindow->Show(false);
    m_pWindow->SetPlacement(x, y, sys.m_iWidth, sys.m_iHeight, fullScreen);
    int width = 0, height = 0;
    // The window may not get the size it asked for. The real client size replaces the wanted one
    // before SetScreenSize, so that the screen matches the area that can be seen; an empty size is
    // ignored.
    if (!fullScreen && m_pWindow->GetClientSize(width, height) && width > 0 && height > 0) {
      sys.m_iWidth = width;
      sys.m_iHeight = height;
    }
  }
  SetScreenSize(sys.m_iWidth, sys.m_iHeight);
  if (m_pWindow) {
    m_pWindow->SetCaption(title);
    m_pWindow->Show(true);
    m_pWindow->Raise();
    // The middle of the client area, converted to screen coordinates before the cursor is moved
    // there and its position stored.
    int cx = sys.m_iWidth / 2, cy = sys.m_iHeight / 2;
    m_pWindow->ClientToScreen(cx, cy);
    m_pWindow->WarpCursor(cx, cy);
    m_iCursorX = cx;
    m_iCursorY = cy;
  }
}

void ZRenderWintel::RenderAndSaveScreenshot(const char* fileName) {
  // Goes through RenderFrame, so waiting window messages are handled as well before the picture is
  // saved.
  RenderFrame();
  SaveScreenshot(fileName);
}

const ZDisplayMode* ZRenderWintel::GetStandardModes() { return kStandardModes; }

int ZRenderWintel::FindStandardMode(int width, int height, int depth) {
  for (int i = 0;; ++i) {
    const ZDisplayMode& mode = kStandardModes[i];
    // Tested before the match, so a search for 0 x 0 answers -1 and not the index of the end row.
    if (mode.width == 0 && mode.height == 0 && mode.depth == 0 && mode.fullScreen == 0) return -1;
    // A depth of 0 accepts any depth: 1280 x 720 with depth 0 gives index 9.
    if (int(mode.width) == width && int(mode.height) == height && (depth == 0 || int(mode.depth) == depth)) return i;
  }
}

const char* ZRenderWintel::BuildWindowClassName(bool (*isTaken)(const char* name)) {
  // Exactly large enough: 20 letters, three places for the number and the terminator. A longer
  // prefix would cut the number off.
  static char s_Name[24] = {};
  static bool s_bDone = false;
  // The first call settles the name for good; `isTaken` is not asked again later.
  if (s_bDone) return s_Name;
  s_bDone = true;
  std::snprintf(s_Name, sizeof s_Name, "ZRenderWintelDEFAULT000");
  for (int n = 0; n < 1000; ++n) {
    // The number is padded with spaces, not zeros, so 7 is written as two spaces and a 7. The
    // first free name ends the loop; a null `isTaken` accepts number 0, and if all are taken the
    // name with 999 stays.
    std::snprintf(s_Name, sizeof s_Name, "ZRenderWintelDEFAULT%3d", n);
    if (!isTaken || !isTaken(s_Name)) break;
  }
  return s_Name;
}

bool ZRenderWintel::WriteJpegScreenshot(const char* fileName, const std::uint8_t* pixels, int width, int height) {
  if (!fileName || !pixels || width <= 0 || height <= 0) return false;
  // Widened before multiplying, so that a large picture does not overflow int.
  const std::size_t count = std::size_t(width) * std::size_t(height);
  std::vector<std::uint8_t> rgb(count * 3);
  for (std::size_t i = 0; i < count; ++i) {
    // The source has four bytes a pixel, blue first, with no gap between rows. Bytes 10, 20, 30,
    // 255 become 30, 20, 10, and the fourth is dropped.
    rgb[i * 3 + 0] = pixels[i * 4 + 2];
    rgb[i * 3 + 1] = pixels[i * 4 + 1];
    rgb[i * 3 + 2] = pixels[i * 4 + 0];
  }
  // A JPEG of quality 95 stays well below the raw size plus its headers.
  std::vector<std::uint8_t> jpeg(count * 3 + 4096);
  const std::size_t bytes = WriteJPEGToMemoryRGB(width, height, rgb.data(), 95, jpeg.data(), jpeg.size());
  if (bytes == 0) {
    Log("Screenshot: %s could not be compressed", fileName);
    return false;
  }
  os::OsFile file;
  if (!file.Open(fileName, os::OpenMode::Write)) {
    Log("Screenshot: cannot create %s", fileName);
    return false;
  }
  // A short write counts as a failure; the incomplete file stays on disk.
  const bool ok = file.Write(jpeg.data(), bytes) == std::int64_t(bytes);
  file.Close();
  if (!ok) Log("Screenshot: writing %s failed", fileName);
  return ok;
}

}  // namespace vq
