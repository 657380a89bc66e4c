// SDL2 backend of the application window. Window events become window messages; every
// other event is drained here after platform/input has seen it through its event watch.
#include <SDL.h>

#include <deque>

#include <cstdio>
#include "platform/window/PlatformWindow.h"

namespace vq::window {
namespace {

class SdlWindow final : public Window {
 public:
  ~SdlWindow() override {
    if (m_window) SDL_DestroyWindow(m_window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  bool Create(const char* caption, int width, int height) override {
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

  void Destroy() override {
    if (!m_window) return;
    SDL_DestroyWindow(m_window);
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
    if (SDL_GetMouseFocus() == m_window) {
      SDL_GetMouseState(&x, &y);  // already relative to the client area
      return true;
    }
    // Elsewhere on the screen: the screen position less the client area's origin.
    int screenX = 0, screenY = 0, originX = 0, originY = 0;
    SDL_GetGlobalMouseState(&screenX, &screenY);
    SDL_GetWindowPosition(m_window, &originX, &originY);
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

  bool PeekMessage() override {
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

  bool WaitMessage(int timeoutMs) override {
    Drain();
    while (m_queue.empty()) {
      SDL_Event e;
      int got = timeoutMs < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, timeoutMs);
      if (!got) return false;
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
    return driver && SDL_strcasecmp(driver, "dummy") != 0 && SDL_strcasecmp(driver, "offscreen") != 0;
  }

 private:
  void Drain() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) Translate(e);
  }

  void Translate(const SDL_Event& e) {
    if (e.type == SDL_QUIT) {
      m_queue.push_back({MessageType::Quit, 0});
      return;
    }
    if (e.type != SDL_WINDOWEVENT || !m_window || e.window.windowID != SDL_GetWindowID(m_window)) return;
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
        Destroy();
        break;
      default:
        break;
    }
  }

  SDL_Window* m_window = nullptr;
  std::deque<Message> m_queue;
};

}  // namespace

std::unique_ptr<Window> CreateSdlWindow() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL video unavailable: %s\n", SDL_GetError());
    return nullptr;
  }
  return std::make_unique<SdlWindow>();
}

std::unique_ptr<Window> CreateWindowBackend() {
  if (auto sdl = CreateSdlWindow()) return sdl;
  return std::make_unique<HeadlessWindow>();
}

}  // namespace vq::window
