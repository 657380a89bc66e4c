// OpenGL 3.3 core contexts for the GL device. Headless, contexts come from EGL on Mesa's
// surfaceless platform and draw only into framebuffers of their own; in a window, from SDL2
// on that window. A device has one context per thread that calls it, all sharing objects with
// the device's first context, so a second thread never waits for another thread to give up
// a context (see GlDevice.cpp for how calls are serialised).
#pragma once

#include <memory>
#include <string>

namespace vq::d3d9::gl {

// The GL platform of one device: makes contexts and presents the window's framebuffer.
class GlPlatform {
 public:
  virtual ~GlPlatform() = default;
  // A context sharing objects with the platform's first one (the first call makes that one);
  // null with the reason in `error` when none can be made.
  virtual void* CreateContext(std::string* error) = 0;
  virtual void DestroyContext(void* context) = 0;
  // Makes a context current on the calling thread (a no-op when it already is).
  virtual bool MakeCurrent(void* context) = 0;
  // Leaves this thread with no context of this platform current. A thread may have only one
  // current context across EGL and GLX: the window's context cannot become current while an
  // EGL context still is (the driver answers BadAccess).
  virtual void ReleaseCurrent() {}
  // True when presenting reaches a window (its default framebuffer is 0 and SwapWindow shows it).
  virtual bool HasWindow() const = 0;
  virtual void SwapWindow() = 0;
  virtual void WindowSize(int* width, int* height) const = 0;
  // Asks the window's driver to wait for `interval` refreshes at each swap (0: none); false
  // when it refuses, or there is no window.
  virtual bool SetSwapInterval(int interval) = 0;
};

// The headless platform over EGL surfaceless; null with the reason when EGL, the surfaceless
// platform or a 3.3 core context is missing.
std::unique_ptr<GlPlatform> CreateEglPlatform(std::string* error);
// The platform of an SDL2 window (an SDL_Window* made with OpenGL support); null with the
// reason when SDL cannot make a 3.3 core context for it.
std::unique_ptr<GlPlatform> CreateSdlPlatform(void* sdlWindow, std::string* error);

}  // namespace vq::d3d9::gl
