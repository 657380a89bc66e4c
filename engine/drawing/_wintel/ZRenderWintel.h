// ZRenderWintel: the renderer's side of the game window. It checks the desktop's colour depth
// when made, answers the window's messages (focus and activation, closing, system commands,
// mouse buttons, power requests, the private messages of a host application), captures the
// mouse (hidden, confined to the client area, relative motion accumulated within -0.5..0.5 of
// the screen width), places the window windowed or full screen, takes display-mode requests,
// keeps the table of standard display modes and writes JPEG screenshots.
//
// The window itself is the system layer's; its procedure passes what it does not handle
// itself to the current renderer's WindowProc. A message the renderer leaves alone goes to
// the window's default procedure.
#pragma once

#include <cstdint>

#include "engine/drawing/renderer/ZRenderX86.h"

namespace vq {

namespace window {
struct Message;
}


class ZRenderWintel : public ZRenderX86 {
 public:
  static constexpr int kMaxDisplayModes = 20;
  // The private messages of a host application that drives the window.
  static constexpr std::uint32_t kMessagePaint = 0x7E3;
  static constexpr std::uint32_t kMessageSuspend = 0x7EE;
  static constexpr std::uint32_t kMessageHostValue = 0x7EF;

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
  bool MouseInputAllowed() const;
  bool m_bMouseCaptured = false;
};

}  // namespace vq
