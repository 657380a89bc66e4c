// ZRenderWintel: the renderer's side of the game window. It checks the desktop's colour depth
// when made, answers the window's messages (focus and activation, closing, system commands,
// mouse buttons, power requests, the private messages of a host application), captures the
// mouse (hidden, confined to the client area, relative motion accumulated within -0.5..0.5 of
// the screen width), places the window windowed or full screen, takes display-mode requests,
// keeps the table of standard display modes and writes JPEG screenshots.
//
// The window itself is the system layer's; its procedure passes what it does not handle
// itself to the current renderer's WindowProc. A message the renderer leaves alone goes to
// the window's default procedure. A renderer given no window opens one of its own
// (CreateGameWindow) in the process's renderer window class, whose procedure passes every
// message to the same WindowProc; the renderer owns that window and closes it when it goes.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/drawing/renderer/ZRenderX86.h"
#include "platform/window/PlatformWindow.h"

namespace vq {

namespace window {
class Window;
struct Message;
struct Rect;
}


class ZRenderWintel : public ZRenderX86 {
 public:
  static constexpr int kMaxDisplayModes = 20;
  // The longest side of a screen SetDisplayMode takes.
  static constexpr std::uint32_t kMaxScreenSide = 16384;
  // The private messages of a host application that drives the window.
  static constexpr std::uint32_t kMessagePaint = 0x7E3;
  static constexpr std::uint32_t kMessageSuspend = 0x7EE;
  static constexpr std::uint32_t kMessageHostValue = 0x7EF;
  // ShowGameWindow's commands.
  static constexpr int kShowHide = 0;
  static constexpr int kShowNormal = 1;
  static constexpr int kShowMaximize = 3;
  static constexpr int kShowShow = 5;
  static constexpr int kShowMinimize = 6;
  static constexpr int kShowRestore = 9;
  // The class style of the renderer window class: redrawn when resized, double clicks.
  static constexpr std::uint32_t kGameWindowClassStyle = 43;

  // Throws ZExceptionRender ("Fatal") when the desktop has fewer than 16 bits a pixel.
  ZRenderWintel(void* instance, window::Window* window);
  ~ZRenderWintel() override;

  // The window's messages (see the table in the .cpp); the answer is the message result.
  virtual int WindowProc(const window::Message& message);
  int HandleWindowMessage(const window::Message& message) override { return WindowProc(message); }
  // The system interface's calls: activation once the engine has started, the cursor each frame.
  void OnEngineStarted() override { Activate(); }
  void SetCursorPosition(int player, int x, int y) override {
    (void)player;
    UpdateMouse(x, y);
  }

  // Opens the renderer's own window: in the class `className`, or with null in the process's
  // renderer class (registered on first use), its client area at `client` (screen
  // coordinates), styled by `style` and `exStyle` (window::kStyle…, kExStyle…). The window
  // becomes the renderer's window, and the renderer sees its Create message before this
  // returns. False, with the reason in the log, when the class cannot be registered or the
  // window cannot be made (nothing changes then).
  bool CreateGameWindow(const char* className, const char* title, std::uint32_t style, std::uint32_t exStyle,
                        const window::Rect& client, window::Window* parent);
  // Shows, hides, minimises, maximises or restores the window (kShow…); true when it was
  // visible before.
  bool ShowGameWindow(int command);
  // The window's client rectangle in screen coordinates; all zero without a window.
  window::Rect GetGameWindowRect() const;
  // Makes `window`, a window of the renderer class, the renderer's window: its messages
  // reach this renderer's WindowProc from now on.
  void AttachGameWindow(window::Window& window);
  // Runs WindowProc for every message waiting on a window of the renderer class.
  void PumpGameWindow();
  window::Window* GetGameWindow() const { return m_pGameWindow.get(); }
  // Hands the window CreateGameWindow opened to a caller that must keep it past the renderer
  // (the device draws into it); the renderer still uses it.
  // (Out of line: the window's type is complete only there.)
  std::unique_ptr<window::Window> TakeGameWindow();
  void RenderFrame() override;

  virtual void OnCreate();
  virtual void OnClose();
  void UpdateMouse(int x, int y);
  virtual bool IsCursorHidden() const;
  virtual void Activate();
  virtual void Deactivate();
  virtual void OnPaint() {}
  virtual void OnResize(int width, int height) { (void)width, (void)height; }
  virtual void RequestReset() {}
  virtual void CreateDevice() {}
  // Throws ZExceptionRender ("RenderWintel") when the desktop's pixel format needs a palette;
  // else a byte of format flags (0 here).
  std::uint8_t CheckPixelFormat() const;
  virtual int GetMaxAnisotropy() const { return 0; }
  // Places and styles the window for the current screen size and full-screen state.
  virtual void ApplyWindowMode(const char* title);
  void RenderAndSaveScreenshot(const char* fileName);

  void SetMouseCapture(bool on) override;
  bool IsMouseCaptured() const override { return m_bMouseCaptured; }
  void SetRenderModuleName(const char* name) override;
  void SetDisplayMode(const ZDisplayMode& mode) override;
  const ZDisplayMode* GetDisplayModeList() const override { return m_DisplayModes; }

  float GetPixelAspect() const { return m_fPixelAspect; }
  bool HasSse() const { return m_bSse; }

  // The standard modes, ending with an all-zero entry.
  static const ZDisplayMode* GetStandardModes();
  // The first standard mode of that size (and depth, unless 0); -1 when none.
  static int FindStandardMode(int width, int height, int depth);
  // The process's window class name: "ZRenderWintelDEFAULT" and the first number (%3d, 0 to
  // 999) whose name `isTaken` does not report; made once.
  static const char* BuildWindowClassName(bool (*isTaken)(const char* name));
  // Pixels are 32-bit, blue, green, red and an ignored byte; written at quality 95.
  static bool WriteJpegScreenshot(const char* fileName, const std::uint8_t* pixels, int width, int height);

 protected:
  ZDisplayMode m_DisplayModes[kMaxDisplayModes] = {};
  float m_fLatticeDensity = 1.0f;
  bool m_bSse = false;
  float m_fPixelAspect = 1.0f;

 private:
  static int GameWindowProcedure(window::Window& window, const window::Message& message);
  bool MouseInputAllowed() const;
  bool m_bMouseCaptured = false;
  std::unique_ptr<window::Window> m_pGameWindow;  // the window CreateGameWindow opened
};

}  // namespace vq
