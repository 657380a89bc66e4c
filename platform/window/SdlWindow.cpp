// SDL2 backend of the application window. Window events become window messages; every
// other event is drained here after platform/input has seen it through its event watch.
#include <SDL.h>

#include <cstdint>
#include <deque>

#include <cstdio>
#include "platform/window/PlatformWindow.h"

namespace vq::window {
namespace {

// Adapts one SDL window to the message-based Window interface. SDL events are polled in Drain,
// turned by Translate into Message values and appended to one queue, which PeekMessage, GetMessage
// and WaitMessage read in arrival order. PostMessage and Destroy append to that same queue, so
// posted messages and the notice of destruction take their turn behind whatever is already
// waiting. Most operations test the window handle first and do nothing, or return false, while no
// window is open. CreateSdlWindow has to bring up SDL's video subsystem before an instance is
// made, because the destructor gives that subsystem back.
class SdlWindow final : public Window {
 public:
  // The window goes before the video subsystem it depends on. SDL counts subsystem references, so
  // this quit balances the SDL_InitSubSystem in CreateSdlWindow. No Destroy message is queued
  // here, unlike in Destroy().
  ~SdlWindow() override {
    if (m_window) SDL_DestroyWindow(m_window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  bool Create(const char* caption, int width, int height) override {
    // An open window counts as success and keeps its present caption and size; CreateStyled
    // refuses in the same situation.
    if (m_window) return true;
    // OpenGL when the video driver has it (the graphics device draws into the window), a
    // plain window otherwise (SDL's dummy driver has no OpenGL).
    m_window = SDL_CreateWindow(caption ? caption : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                width, height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_OPENGL);
    if (!m_window)
      m_window = SDL_CreateWindow(caption ? caption : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  width, height, SDL_WINDOW_RESIZABLE);
    if (!m_window) {
      std::fprintf(stderr, "SDL_CreateWindow failed: %s\n", SDL_GetError());
      return false;
    }
    return true;
  }

  bool IsVisible() const override { return m_window && (SDL_GetWindowFlags(m_window) & SDL_WINDOW_SHOWN) != 0; }

  void Destroy() override {
    if (!m_window) return;
    SDL_DestroyWindow(m_window);
    // Clearing the handle turns later calls into no-ops, so a second Destroy queues no second
    // message. Messages already waiting stay in the queue ahead of this one.
    m_window = nullptr;
    m_queue.push_back({MessageType::Destroy, 0});
  }

  bool IsOpen() const override { return m_window != nullptr; }
  void* NativeHandle() const override { return m_window; }

  void SetCaption(const char* caption) override {
    if (m_window) SDL_SetWindowTitle(m_window, caption ? caption : "");
  }

  std::string GetCaption() const override { return m_window ? SDL_GetWindowTitle(m_window) : ""; }

  bool GetPosition(int& x, int& y) const override {
    if (!m_window) return false;
    SDL_GetWindowPosition(m_window, &x, &y);
    return true;
  }

  bool GetCursorPosition(int& x, int& y) const override {
    if (!m_window) return false;
    // SDL's own mouse state is used only while the pointer is over this window; otherwise the
    // position is worked out below.
    if (SDL_GetMouseFocus() == m_window) {
      SDL_GetMouseState(&x, &y);  // already relative to the client area
      return true;
    }
    // Elsewhere on the screen: the screen position less the client area's origin.
    int screenX = 0, screenY = 0, originX = 0, originY = 0;
    SDL_GetGlobalMouseState(&screenX, &screenY);
    SDL_GetWindowPosition(m_window, &originX, &originY);
    // With the pointer at screen (500, 300) and the client area at (400, 250) the result is (100,
    // 50). A pointer left of or above the client area gives negative values.
    x = screenX - originX;
    y = screenY - originY;
    return true;
  }

  void Raise() override {
    if (m_window) SDL_RaiseWindow(m_window);
  }
  void Lower() override {}  // SDL has no "send to back"; leaving the window in place is harmless.
  void Restore() override {
    if (m_window) SDL_RestoreWindow(m_window);
  }
  void Minimize() override {
    if (m_window) SDL_MinimizeWindow(m_window);
  }
  void Maximize() override {
    if (m_window) SDL_MaximizeWindow(m_window);
  }
  void Show(bool visible) override {
    if (!m_window) return;
    if (visible)
      SDL_ShowWindow(m_window);
    else
      SDL_HideWindow(m_window);
  }
  void SetPlacement(int x, int y, int width, int height, bool fullScreen) override {
    if (!m_window) return;
    if (fullScreen) {
      SDL_DisplayMode mode{};
      const int display = SDL_GetWindowDisplayIndex(m_window);
      // The desktop mode supplies the pixel format and refresh rate, and only its size is replaced
      // below. A negative display index means the lookup failed, and display 0 stands in. In full
      // screen x and y are not used.
      SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode);
      mode.w = width;
      mode.h = height;
      SDL_SetWindowDisplayMode(m_window, &mode);
      SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN);
    } else {
      // Full screen is left first, so that the size and position apply to an ordinary window.
      SDL_SetWindowFullscreen(m_window, 0);
      SDL_SetWindowSize(m_window, width, height);
      SDL_SetWindowPosition(m_window, x, y);
    }
  }
  bool GetClientSize(int& width, int& height) const override {
    if (!m_window) return false;
    SDL_GetWindowSize(m_window, &width, &height);
    return true;
  }
  void ClientToScreen(int& x, int& y) const override {
    if (!m_window) return;
    int originX = 0, originY = 0;
    // Adds the origin that GetCursorPosition subtracts, so the two conversions are inverses.
    // Without a window the point is left unchanged.
    SDL_GetWindowPosition(m_window, &originX, &originY);
    x += originX;
    y += originY;
  }
  void ConfineCursor(bool confine) override {
    if (m_window) SDL_SetWindowGrab(m_window, confine ? SDL_TRUE : SDL_FALSE);
  }
  void ShowCursor(bool visible) override { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }
  // Takes screen coordinates; a client position has to go through ClientToScreen first.
  void WarpCursor(int x, int y) override { SDL_WarpMouseGlobal(x, y); }
  DesktopMode GetDesktopMode() const override {
    DesktopMode result;
    SDL_DisplayMode mode{};
    const int display = m_window ? SDL_GetWindowDisplayIndex(m_window) : 0;
    // On failure the caller gets a DesktopMode as its default construction leaves it.
    if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) != 0) return result;
    result.width = mode.w;
    result.height = mode.h;
    // SDL counts the bits that carry colour, not the storage: a format with 8 bits each of red,
    // green and blue in four bytes reports 24, not 32.
    result.bitsPerPixel = int(SDL_BITSPERPIXEL(mode.format));
    result.paletted = SDL_ISPIXELFORMAT_INDEXED(mode.format);
    return result;
  }

  bool PeekMessage() override {
    // Polls even when messages are waiting, whereas GetMessage polls only once the queue has run
    // dry.
    Drain();
    return !m_queue.empty();
  }

  bool GetMessage(Message& message) override {
    if (m_queue.empty()) Drain();
    if (m_queue.empty()) return false;
    message = m_queue.front();
    m_queue.pop_front();
    return true;
  }

  // A negative timeout waits without limit until some event yields a message. Otherwise a single
  // SDL event ends the wait, so an event with no translation, such as mouse motion, can bring back
  // false before the time is up.
  bool WaitMessage(int timeoutMs) override {
    Drain();
    while (m_queue.empty()) {
      SDL_Event e;
      int got = timeoutMs < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, timeoutMs);
      if (!got) return false;
      // The wait has already taken this event off SDL's queue, so it is translated before Drain
      // fetches those behind it; that keeps the order.
      Translate(e);
      Drain();
      if (timeoutMs >= 0) break;
    }
    return !m_queue.empty();
  }

  void PostMessage(const Message& message) override { m_queue.push_back(message); }

  void ShowMessageBox(const char* caption, const char* text) override {
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption ? caption : "", text ? text : "",
                                 m_window) != 0) {
      std::fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
    }
  }

  bool IsHeadless() const override { return false; }

  bool HasDisplay() const override {
    const char* driver = SDL_GetCurrentVideoDriver();
    // These two drivers initialise without a screen, so an SdlWindow can exist and still have
    // nothing to show.
    return driver && SDL_strcasecmp(driver, "dummy") != 0 && SDL_strcasecmp(driver, "offscreen") != 0;
  }

 protected:
  bool CreateStyled(const WindowCreateInfo& info) override {
    if (m_window) return false;
    // The window manager draws the frame: the styles say which one, the size is the client's.
    std::uint32_t flags = 0;
    if (info.style & kStyleThickFrame) flags |= SDL_WINDOW_RESIZABLE;
    // A missing caption style removes the whole frame, even with kStyleThickFrame set. A caption
    // without the thick frame gives a framed window of fixed size.
    if (!(info.style & kStyleCaption)) flags |= SDL_WINDOW_BORDERLESS;
    if (info.exStyle & kExStyleTopmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    const char* caption = info.caption ? info.caption : "";
    const Rect& r = info.client;
    m_window = SDL_CreateWindow(caption, r.left, r.top, r.Width(), r.Height(), flags | SDL_WINDOW_OPENGL);
    if (!m_window) m_window = SDL_CreateWindow(caption, r.left, r.top, r.Width(), r.Height(), flags);
    if (!m_window) {
      std::fprintf(stderr, "SDL_CreateWindow failed: %s\n", SDL_GetError());
      return false;
    }
    // A window that belongs to another stays in front of it where the window manager allows.
    if (info.parent && info.parent->NativeHandle())
      SDL_SetWindowModalFor(m_window, static_cast<SDL_Window*>(info.parent->NativeHandle()));
    return true;
  }

 private:
  void Drain() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) Translate(e);
  }

  void Translate(const SDL_Event& e) {
    // Handled ahead of the window test, so that a quit gets through even when no window is open.
    if (e.type == SDL_QUIT) {
      m_queue.push_back({MessageType::Quit, 0});
      return;
    }
    if (!m_window) return;
    const std::uint32_t id = SDL_GetWindowID(m_window);
    switch (e.type) {
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (e.button.windowID != id) return;
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        // The second press arrives as a double click in place of a button down: down, up, double
        // click, up. A third quick press has a count of 3 and is a plain down again.
        const bool twice = down && e.button.clicks == 2;
        MessageType type;
        switch (e.button.button) {
          case SDL_BUTTON_LEFT:
            type = twice ? MessageType::LButtonDoubleClick : down ? MessageType::LButtonDown : MessageType::LButtonUp;
            break;
          case SDL_BUTTON_RIGHT:
            type = twice ? MessageType::RButtonDoubleClick : down ? MessageType::RButtonDown : MessageType::RButtonUp;
            break;
          case SDL_BUTTON_MIDDLE:
            // The middle button has no double-click message, so its second press stays a down.
            type = down ? MessageType::MButtonDown : MessageType::MButtonUp;
            break;
          default:
            return;
        }
        m_queue.push_back({type, 0, e.button.x, e.button.y});
        return;
      }
      case SDL_MOUSEWHEEL: {
        if (e.wheel.windowID != id) return;
        // A flipped direction means SDL reports the opposite sign, so y = -1 becomes 1 and is
        // queued as 120. A purely horizontal scroll has y = 0 and queues 0.
        const int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        m_queue.push_back({MessageType::MouseWheel, 0, notches * 120, 0});
        return;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (e.key.windowID != id) return;
        // The parameter is the scancode, the key's physical place whatever the keyboard layout.
        // Auto-repeat is not filtered, so a held key queues further KeyDown messages.
        m_queue.push_back({e.type == SDL_KEYDOWN ? MessageType::KeyDown : MessageType::KeyUp,
                           std::uint32_t(e.key.keysym.scancode), 0, 0});
        return;
      default:
        break;
    }
    if (e.type != SDL_WINDOWEVENT || e.window.windowID != id) return;
    switch (e.window.event) {
      case SDL_WINDOWEVENT_FOCUS_GAINED:
        m_queue.push_back({MessageType::Activate, 0});
        m_queue.push_back({MessageType::SetFocus, 0});
        break;
      case SDL_WINDOWEVENT_FOCUS_LOST:
        m_queue.push_back({MessageType::Deactivate, 0});
        m_queue.push_back({MessageType::KillFocus, 0});
        break;
      case SDL_WINDOWEVENT_RESTORED:
        m_queue.push_back({MessageType::SysCommand, kSysCommandRestore});
        break;
      case SDL_WINDOWEVENT_CLOSE:
        // The engine decides (a renderer may keep the window); its default destroys it.
        m_queue.push_back({MessageType::Close, 0});
        break;
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        // SDL sends this event for size changes made by the program as well as by the user, so a
        // resize through SetPlacement is reported too.
        m_queue.push_back({MessageType::Size, 0, e.window.data1, e.window.data2});
        break;
      case SDL_WINDOWEVENT_EXPOSED:
        m_queue.push_back({MessageType::Paint, 0});
        break;
      default:
        break;
    }
  }

  SDL_Window* m_window = nullptr;
  // Oldest message first. No lock guards it, so posting and reading belong on one thread.
  std::deque<Message> m_queue;
};

}  // namespace

std::unique_ptr<Window> CreateSdlWindow() {
  // Closing the window is the engine's decision (a renderer may refuse it), not a quit.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // On failure no SdlWindow is made, so no destructor runs a quit that would have nothing to
  // balance.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL video unavailable: %s\n", SDL_GetError());
    return nullptr;
  }
  return std::make_unique<SdlWindow>();
}

std::unique_ptr<Window> CreateWindowBackend() {
  // Only a failed video start leads to the headless window; SDL's dummy driver starts successfully
  // and keeps the SDL backend.
  if (auto sdl = CreateSdlWindow()) return sdl;
  return std::make_unique<HeadlessWindow>();
}

}  // namespace vq::window
