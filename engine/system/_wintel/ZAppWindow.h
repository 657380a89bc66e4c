// The application window of the system interface and its window procedure. The host
// window (platform/window) delivers activation, focus, close and system-command messages;
// the procedure turns them into the engine's reactions: the timer base is reset on
// activation so time spent away never reaches the clocks, frames stop while the window is
// inactive, input devices are released on focus loss and re-acquired on focus gain, and
// closing the window quits the program.
#pragma once

#include <memory>

#include "platform/window/PlatformWindow.h"

namespace vq {

class ZSysInputWintel;

// What the window procedure acts on; the system interface implements it. Sound and render
// windows are optional: the defaults say there are none.
class ZAppWindowOwner {
 public:
  virtual ~ZAppWindowOwner() = default;
  virtual void ResetTimerBase() = 0;
  // The window became active or took the focus: the frame timer starts again from now.
  virtual void OnWindowActivated() { ResetTimerBase(); }
  virtual bool IsFullScreen() const { return false; }
  virtual bool HasSound() const { return false; }
  virtual bool IsSoundPaused() const { return false; }
  virtual void SetSoundPaused(bool) {}
  // The application window lost activation; the sound engine hears of it.
  virtual void OnSoundDeactivated() {}
  // A message not swallowed here goes to the current renderer when one exists; returns its
  // result. Without a renderer the window's default procedure answers it.
  virtual bool HasRenderWindow() const { return false; }
  virtual int ForwardToRenderWindow(const window::Message&) { return 0; }
};

class ZAppWindow {
 public:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;
  static constexpr std::uint32_t kSysCommandCensured = 0x1000;

  ZAppWindow(std::unique_ptr<window::Window> host, ZAppWindowOwner& owner);
  ~ZAppWindow();
  ZAppWindow(const ZAppWindow&) = delete;
  ZAppWindow& operator=(const ZAppWindow&) = delete;

  // Opens the window captioned "Corvane", 640 x 480, centred. A failure is fatal.
  bool CreateAppWindow();
  void DestroyAppWindow();
  // Runs the window procedure for every waiting message; false once the quit message was
  // taken. A nested call returns true at once.
  bool PumpMessages();
  // Handles one message; returns the message result.
  int WindowProc(const window::Message& message);
  // Waits for a message (used while inactive); false when none can arrive.
  bool WaitMessage(int timeoutMs) { return m_host->WaitMessage(timeoutMs); }

  void SetInput(ZSysInputWintel* input) { m_pInput = input; }
  void SetTitle(const char* title) { m_host->SetCaption(title ? title : ""); }
  bool IsActive() const { return m_iActive != 0; }
  window::Window& GetHost() { return *m_host; }

 private:
  std::unique_ptr<window::Window> m_host;
  ZAppWindowOwner& m_owner;
  ZSysInputWintel* m_pInput = nullptr;
  int m_iActive = 0;
  bool m_bInPump = false;
  bool m_bSoundPausedByFocus = false;
};

}  // namespace vq
