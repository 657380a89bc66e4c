// EGL surfaceless and SDL2 contexts.
#include "platform/d3d9/gl/GlContext.h"

#include <SDL.h>
#include <dlfcn.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace vq::d3d9::gl {

namespace {

// The context this thread last made current here, trusted while no context of the process has
// been destroyed since (a destroyed context's address may come back for a new one). Asking
// EGL instead costs a system call on every device call: its dispatch library checks for a
// fork each time.
std::atomic<std::uint64_t> g_contextsDestroyed{0};
thread_local void* t_currentContext = nullptr;
// Starts at a value the counter does not hold at first, so a thread's first MakeCurrent asks EGL
// even though the cached pointer is null.
thread_local std::uint64_t t_currentEpoch = ~std::uint64_t(0);

class EglPlatform final : public GlPlatform {
 public:
  ~EglPlatform() override {
    // Only the anchor context is destroyed here. The count goes up first, so cached pointers stop
    // matching before the address can be handed out again.
    if (m_first) {
      g_contextsDestroyed.fetch_add(1, std::memory_order_acq_rel);
      eglDestroyContext(m_display, m_first);
    }
    // The display stays initialised: other platforms of the process may share it.
  }

  bool Open(std::string* error) {
    // libepoxy stops the process when it cannot load libEGL; ask the loader first.
    void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_GLOBAL);
    if (!egl) {
      *error = "no EGL library (libEGL.so.1) on this machine";
      return false;
    }
    // A client extension, so it is asked without a display, before one is opened.
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
      *error = "EGL has no surfaceless platform (Mesa's EGL is needed)";
      return false;
    }
    m_display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (m_display == EGL_NO_DISPLAY || !eglInitialize(m_display, &major, &minor)) {
      *error = "EGL surfaceless display cannot be initialised";
      return false;
    }
    // Contexts here are made with no EGLConfig, as they never get an EGL surface; either extension
    // allows that. Both belong to the display, hence the check after eglInitialize.
    if (!epoxy_has_egl_extension(m_display, "EGL_KHR_no_config_context") &&
        !epoxy_has_egl_extension(m_display, "EGL_MESA_configless_context")) {
      *error = "EGL cannot make a context without a configuration";
      return false;
    }
    return true;
  }

  // The first call makes two contexts, the anchor kept in m_first and the shared one it returns;
  // later calls make one. If the second fails, the anchor stays and the next call shares with it.
  void* CreateContext(std::string* error) override {
    std::lock_guard<std::mutex> guard(m_lock);
    eglBindAPI(EGL_OPENGL_API);
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    EGLContext context = eglCreateContext(m_display, EGL_NO_CONFIG_KHR, m_first ? m_first : EGL_NO_CONTEXT,
                                          attributes);
    if (context == EGL_NO_CONTEXT) {
      *error = "EGL cannot make an OpenGL 3.3 core context";
      return nullptr;
    }
    if (!m_first) {
      // The first context only anchors the share group; every thread gets one of its own.
      m_first = context;
      // m_lock is already held and is not recursive, so calling CreateContext again here would
      // deadlock.
      return CreateContextLocked(error);
    }
    return context;
  }

  // The count rises before EGL frees the context, which makes the cached pair of each thread
  // stale. A context current on this thread is unbound first, since EGL puts off destroying a
  // context while it is current.
  void DestroyContext(void* context) override {
    g_contextsDestroyed.fetch_add(1, std::memory_order_acq_rel);
    if (eglGetCurrentContext() == context) eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(m_display, static_cast<EGLContext>(context));
  }

  bool MakeCurrent(void* context) override {
    // The count is read before the checks and stored with the context, so a destruction that
    // happens in between leaves an old epoch behind and the next call asks EGL again.
    const std::uint64_t epoch = g_contextsDestroyed.load(std::memory_order_acquire);
    if (t_currentContext == context && t_currentEpoch == epoch) return true;
    if (eglGetCurrentContext() != context &&
        !eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(context)))
      return false;
    t_currentContext = context;
    t_currentEpoch = epoch;
    return true;
  }

  void ReleaseCurrent() override {
    if (eglGetCurrentContext() != EGL_NO_CONTEXT) eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    t_currentContext = nullptr;
  }

  bool HasWindow() const override { return false; }
  void SwapWindow() override {}
  void WindowSize(int* width, int* height) const override { *width = *height = 0; }
  bool SetSwapInterval(int) override { return false; }

 private:
  void* CreateContextLocked(std::string* error) {
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    EGLContext context = eglCreateContext(m_display, EGL_NO_CONFIG_KHR, m_first, attributes);
    if (context == EGL_NO_CONTEXT) {
      *error = "EGL cannot make a shared OpenGL 3.3 core context";
      return nullptr;
    }
    return context;
  }

  std::mutex m_lock;
  EGLDisplay m_display = EGL_NO_DISPLAY;
  EGLContext m_first = EGL_NO_CONTEXT;
};

class SdlPlatform final : public GlPlatform {
 public:
  explicit SdlPlatform(SDL_Window* window) : m_window(window) {}
  ~SdlPlatform() override {
    if (m_first) SDL_GL_DeleteContext(m_first);
  }

  // SDL shares with whichever context is current, not with one passed in, so the anchor has to be
  // current whenever a shared context is made.
  void* CreateContext(std::string* error) override {
    std::lock_guard<std::mutex> guard(m_lock);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    if (m_first) {
      SDL_GL_MakeCurrent(m_window, m_first);
      SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    }
    SDL_GLContext context = SDL_GL_CreateContext(m_window);
    // SDL keeps attributes for the process, not the window; left at 1, the next context made
    // anywhere would share with whatever is current.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    if (!context) {
      *error = std::string("SDL cannot make an OpenGL 3.3 core context: ") + SDL_GetError();
      return nullptr;
    }
    // SDL_GL_CreateContext leaves the new context current, so the second one shares with the
    // anchor without another SDL_GL_MakeCurrent.
    if (!m_first) {
      m_first = context;
      SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
      SDL_GLContext shared = SDL_GL_CreateContext(m_window);
      SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
      if (!shared) *error = std::string("SDL cannot make a shared context: ") + SDL_GetError();
      return shared;
    }
    return context;
  }

  void DestroyContext(void* context) override { SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context)); }

  bool MakeCurrent(void* context) override {
    if (SDL_GL_GetCurrentContext() == context) return true;
    // SDL answers 0 for success.
    return SDL_GL_MakeCurrent(m_window, static_cast<SDL_GLContext>(context)) == 0;
  }

  bool HasWindow() const override { return true; }
  void SwapWindow() override { SDL_GL_SwapWindow(m_window); }
  // The drawable size is in pixels and can be larger than the window size on a high-density
  // display.
  void WindowSize(int* width, int* height) const override { SDL_GL_GetDrawableSize(m_window, width, height); }
  bool SetSwapInterval(int interval) override { return SDL_GL_SetSwapInterval(interval) == 0; }

 private:
  std::mutex m_lock;
  // Borrowed: the destructor deletes the anchor context but leaves the window alone.
  SDL_Window* m_window;
  SDL_GLContext m_first = nullptr;
};

}  // namespace

std::unique_ptr<GlPlatform> CreateEglPlatform(std::string* error) {
  auto platform = std::make_unique<EglPlatform>();
  if (!platform->Open(error)) return nullptr;
  return platform;
}

std::unique_ptr<GlPlatform> CreateSdlPlatform(void* sdlWindow, std::string* error) {
  auto* window = static_cast<SDL_Window*>(sdlWindow);
  // The null test comes first because the flags are read from the window. SDL can only make GL
  // contexts for a window created with SDL_WINDOW_OPENGL.
  if (!window || !(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) {
    *error = "the window was not made for OpenGL";
    return nullptr;
  }
  return std::make_unique<SdlPlatform>(window);
}

}  // namespace vq::d3d9::gl
