// The application window and its message queue. A window turns host events into a small
// set of window messages (activation, focus, close, system commands) that the engine's
// window procedure handles; keyboard, mouse and controller events go to platform/input.
//
// Two backends share this interface: SDL2 (a real window, or SDL's dummy video driver) and
// a headless one with no window at all, whose messages are injected by tests. A backend
// that cannot serve a call says so by its result; it never pretends to have a window.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace vq::window {

enum class MessageType : std::uint8_t {
  Activate,    // the window became the active window
  Deactivate,  // another window became active
  SetFocus,    // keyboard focus gained
  KillFocus,   // keyboard focus lost
  Destroy,     // the window was closed and is going away
  Quit,        // the application was asked to quit (the queue's quit message)
  SysCommand,  // a system command; param holds the command value
};

struct Message {
  MessageType type = MessageType::Quit;
  std::uint32_t param = 0;
};

// System command values carried by SysCommand messages.
constexpr std::uint32_t kSysCommandRestore = 0xF120;

class Window {
 public:
  virtual ~Window() = default;

  // Opens the window, centred on the primary screen, with a client-independent size.
  virtual bool Create(const char* caption, int width, int height) = 0;
  virtual void Destroy() = 0;
  virtual bool IsOpen() const = 0;
  virtual void SetCaption(const char* caption) = 0;
  virtual std::string GetCaption() const = 0;
  // Position of the top-left corner on the screen; false without a window.
  virtual bool GetPosition(int& x, int& y) const = 0;
  // The mouse cursor in the window's client coordinates (may lie outside the client area);
  // false when there is no window or the host cannot say where the cursor is.
  virtual bool GetCursorPosition(int& x, int& y) const = 0;
  // Brings the window to the front / back, restores a minimised window.
  virtual void Raise() = 0;
  virtual void Lower() = 0;
  virtual void Restore() = 0;

  // Moves host events into the message queue; true when a message is waiting.
  virtual bool PeekMessage() = 0;
  // Takes the next message; false when the queue is empty.
  virtual bool GetMessage(Message& message) = 0;
  // Waits until a message arrives or the timeout (ms, -1 = forever) ends.
  virtual bool WaitMessage(int timeoutMs) = 0;
  // Queues a message (the quit message after Destroy, and test injection).
  virtual void PostMessage(const Message& message) = 0;
  // Shows a plain modal message box (headless: written to the log only).
  virtual void ShowMessageBox(const char* caption, const char* text) = 0;

  virtual bool IsHeadless() const = 0;
  // The host's own window object (an SDL_Window* for the SDL backend, which is made for
  // OpenGL when the video driver can), or null when there is none.
  virtual void* NativeHandle() const { return nullptr; }
  // True when what the window shows reaches a screen: false for the headless backend and
  // for SDL's drivers without one (dummy, offscreen).
  virtual bool HasDisplay() const = 0;
};

// The headless backend: no window; messages come only from PostMessage.
class HeadlessWindow final : public Window {
 public:
  bool Create(const char* caption, int width, int height) override;
  void Destroy() override;
  bool IsOpen() const override { return m_bOpen; }
  void SetCaption(const char* caption) override { m_caption = caption ? caption : ""; }
  std::string GetCaption() const override { return m_caption; }
  bool GetPosition(int& x, int& y) const override;
  // Headless there is no cursor until a test places one.
  bool GetCursorPosition(int& x, int& y) const override;
  void PlaceCursor(int x, int y);
  void Raise() override {}
  void Lower() override {}
  void Restore() override {}
  bool PeekMessage() override { return !m_queue.empty(); }
  bool GetMessage(Message& message) override;
  bool WaitMessage(int timeoutMs) override;
  void PostMessage(const Message& message) override { m_queue.push_back(message); }
  void ShowMessageBox(const char* caption, const char* text) override;
  bool IsHeadless() const override { return true; }
  bool HasDisplay() const override { return false; }

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  int MessageBoxCount() const { return m_messageBoxes; }

 private:
  std::deque<Message> m_queue;
  std::string m_caption;
  int m_width = 0;
  int m_height = 0;
  int m_messageBoxes = 0;
  int m_cursorX = 0;
  int m_cursorY = 0;
  bool m_bCursorPlaced = false;
  bool m_bOpen = false;
};

// An SDL2 window; null when SDL's video subsystem cannot start (no display, no driver).
std::unique_ptr<Window> CreateSdlWindow();
// SDL when a display (or SDL's dummy driver) is usable, else the headless backend.
std::unique_ptr<Window> CreateWindowBackend();

}  // namespace vq::window
