// The application window and its message queue. A window turns host events into window
// messages (activation, focus, close, size, paint, system commands, mouse buttons and wheel)
// that the engine's window procedure handles; the input devices read keyboard, mouse and
// controllers through platform/input. A message the engine does not answer goes to the
// window's default procedure (DefaultProcedure), as closing the window or a system command.
//
// A window may also be made in a registered window class (CreateInClass): its messages then
// go to the class procedure (Dispatch), which sees a Create message before creation returns,
// and the window carries one pointer of user data for that procedure. Such windows are placed
// by their client rectangle: the frame around it is the host's.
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
  Close,       // the user asked to close the window (close button, Alt+F4); not closed yet
  Size,        // the client area's new size: x width, y height
  Paint,       // the client area needs drawing
  KeyDown,     // param: the key's scan code (the input devices read keys themselves)
  KeyUp,
  LButtonDown,  // mouse buttons: x, y the cursor in client coordinates
  LButtonUp,
  LButtonDoubleClick,
  RButtonDown,
  RButtonUp,
  RButtonDoubleClick,
  MButtonDown,
  MButtonUp,
  MouseWheel,      // x: the wheel's motion, in notches times 120, positive away from the user
  PowerBroadcast,  // the host asks whether it may suspend; param the request
  Private,         // a message of a host application driving the window: param its number, x wparam
  Create,          // the window was just made in its class; sent to the class procedure only
};

struct Message {
  MessageType type = MessageType::Quit;
  std::uint32_t param = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// System command values carried by SysCommand messages (the low four bits are the host's).
constexpr std::uint32_t kSysCommandSize = 0xF000;
constexpr std::uint32_t kSysCommandMove = 0xF010;
constexpr std::uint32_t kSysCommandMinimize = 0xF020;
constexpr std::uint32_t kSysCommandMaximize = 0xF030;
constexpr std::uint32_t kSysCommandClose = 0xF060;
constexpr std::uint32_t kSysCommandKeyMenu = 0xF100;
constexpr std::uint32_t kSysCommandRestore = 0xF120;
constexpr std::uint32_t kSysCommandScreenSave = 0xF140;
constexpr std::uint32_t kSysCommandMonitorPower = 0xF170;
// The answer that refuses a power request.
constexpr int kPowerQueryDeny = 0x424D5144;

// Window styles: what frame the host draws around the client area.
constexpr std::uint32_t kStyleCaption = 0x00C00000;      // a title bar (without it: no frame)
constexpr std::uint32_t kStyleSysMenu = 0x00080000;
constexpr std::uint32_t kStyleThickFrame = 0x00040000;   // the user may resize the window
constexpr std::uint32_t kStyleMinimizeBox = 0x00020000;
constexpr std::uint32_t kStyleMaximizeBox = 0x00010000;
constexpr std::uint32_t kStyleOverlappedWindow = 0x00CF0000;  // all of the above
// Extended styles.
constexpr std::uint32_t kExStyleTopmost = 0x00000008;     // kept above every other window
constexpr std::uint32_t kExStyleClientEdge = 0x00000200;  // a sunken edge around the client area
// Class styles.
constexpr std::uint32_t kClassVRedraw = 0x0001;
constexpr std::uint32_t kClassHRedraw = 0x0002;
constexpr std::uint32_t kClassDoubleClicks = 0x0008;  // double clicks arrive as such
constexpr std::uint32_t kClassOwnDc = 0x0020;

// A rectangle in screen coordinates; right and bottom are exclusive.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

class Window;

// A window class: the messages of every window made in it go to its procedure, whose answer
// is the message result.
using WindowProcedure = int (*)(Window& window, const Message& message);
struct WindowClass {
  std::string name;
  std::uint32_t style = 0;  // kClass… flags
  WindowProcedure procedure = nullptr;
};

// The process's window classes, used on the main thread only. Registration refuses an empty
// name, a missing procedure and a name already registered (names compare exactly).
bool RegisterWindowClass(const WindowClass& windowClass);
bool UnregisterWindowClass(const char* name);
// Null when no class of that name is registered.
const WindowClass* FindWindowClass(const char* name);
bool IsWindowClassRegistered(const char* name);

// What CreateInClass makes: the class, the caption, the styles, where the client area goes
// and the window it belongs to (null: none).
struct WindowCreateInfo {
  const char* className = nullptr;
  const char* caption = "";
  std::uint32_t style = kStyleOverlappedWindow;
  std::uint32_t exStyle = 0;
  Rect client;
  Window* parent = nullptr;
};

// The desktop's display mode.
struct DesktopMode {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 32;
  bool paletted = false;
};

class Window {
 public:
  virtual ~Window() = default;

  // Opens the window, centred on the primary screen, with a client-independent size.
  virtual bool Create(const char* caption, int width, int height) = 0;
  // Opens the window in a registered class (see WindowCreateInfo); the class procedure gets a
  // Create message before this returns. False, and no window, when the class is not
  // registered, the client area is empty or the host cannot make the window.
  bool CreateInClass(const WindowCreateInfo& info);
  // The class procedure's answer to the message; without a class, DefaultProcedure's.
  int Dispatch(const Message& message);
  // Dispatches every waiting message; false once the quit message was taken.
  bool DispatchMessages();
  // One pointer for the class procedure (the object the window belongs to); null at first.
  void SetUserData(void* data) { m_pUserData = data; }
  void* GetUserData() const { return m_pUserData; }
  // The class the window was made in (empty for Create), its styles and its parent.
  const std::string& GetClassName() const { return m_className; }
  std::uint32_t GetStyle() const { return m_style; }
  std::uint32_t GetExStyle() const { return m_exStyle; }
  Window* GetParent() const { return m_pParent; }
  virtual bool IsVisible() const { return IsOpen(); }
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
  virtual void Minimize() {}
  virtual void Maximize() {}
  virtual void Show(bool visible) { (void)visible; }
  // Places the window: full screen covers the screen at (width, height); windowed puts the
  // client area of that size at (x, y) on the screen.
  virtual void SetPlacement(int x, int y, int width, int height, bool fullScreen) {
    (void)x, (void)y, (void)width, (void)height, (void)fullScreen;
  }
  // The client area's size; false without a window.
  virtual bool GetClientSize(int& width, int& height) const {
    (void)width, (void)height;
    return false;
  }
  // Client coordinates to screen coordinates (unchanged without a window).
  virtual void ClientToScreen(int& x, int& y) const { (void)x, (void)y; }
  // Keeps the cursor inside the client area (true) or lets it go.
  virtual void ConfineCursor(bool confine) { (void)confine; }
  virtual void ShowCursor(bool visible) { (void)visible; }
  // Moves the cursor to a screen position.
  virtual void WarpCursor(int x, int y) { (void)x, (void)y; }
  virtual DesktopMode GetDesktopMode() const { return {}; }
  // What the host does with a message the engine leaves to it: a close request or the close
  // command destroys the window, the size and restore commands act on it; the answer is the
  // message's result (0 for most).
  virtual int DefaultProcedure(const Message& message);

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

 protected:
  // Makes the host window for CreateInClass, its client area at info.client, framed as the
  // styles say. The default opens it with Create and places it windowed.
  virtual bool CreateStyled(const WindowCreateInfo& info);

 private:
  WindowProcedure m_procedure = nullptr;
  std::string m_className;
  std::uint32_t m_style = 0;
  std::uint32_t m_exStyle = 0;
  Window* m_pParent = nullptr;
  void* m_pUserData = nullptr;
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
  void Show(bool visible) override { m_bVisible = visible; }
  void SetPlacement(int x, int y, int width, int height, bool fullScreen) override;
  bool GetClientSize(int& width, int& height) const override;
  void ClientToScreen(int& x, int& y) const override {
    x += m_x;
    y += m_y;
  }
  void ConfineCursor(bool confine) override { m_bCursorConfined = confine; }
  void ShowCursor(bool visible) override { m_bCursorVisible = visible; }
  void WarpCursor(int x, int y) override;
  DesktopMode GetDesktopMode() const override { return m_desktop; }
  // Records the message (DefaultMessages), then the shared default.
  int DefaultProcedure(const Message& message) override;
  bool PeekMessage() override { return !m_queue.empty(); }
  bool GetMessage(Message& message) override;
  bool WaitMessage(int timeoutMs) override;
  void PostMessage(const Message& message) override { m_queue.push_back(message); }
  void ShowMessageBox(const char* caption, const char* text) override;
  bool IsHeadless() const override { return true; }
  bool HasDisplay() const override { return false; }

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  int X() const { return m_x; }
  int Y() const { return m_y; }
  bool IsFullScreen() const { return m_bFullScreen; }
  bool IsVisible() const override { return m_bOpen && m_bVisible; }
  bool IsCursorConfined() const { return m_bCursorConfined; }
  bool IsCursorVisible() const { return m_bCursorVisible; }
  int PlacementCount() const { return m_placements; }
  // The messages left to the default procedure, oldest first.
  const std::deque<Message>& DefaultMessages() const { return m_defaults; }
  // What a test says the desktop is (1920 × 1080, 32 bits unless set).
  void SetDesktopMode(const DesktopMode& mode) { m_desktop = mode; }
  int MessageBoxCount() const { return m_messageBoxes; }

 private:
  DesktopMode m_desktop{1920, 1080, 32, false};
  std::deque<Message> m_defaults;
  int m_x = 0;
  int m_y = 0;
  int m_placements = 0;
  bool m_bFullScreen = false;
  bool m_bVisible = true;
  bool m_bCursorConfined = false;
  bool m_bCursorVisible = true;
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
