// The anchor side of the GL benchmarks: an OpenGL 3.3 core context of its own (EGL,
// surfaceless, no window), current on the calling thread while the object lives, and a shader
// compiled with no checks.
#pragma once

#include <epoxy/egl.h>
#include <epoxy/gl.h>

namespace vq::bench {

class StraightGlContext {
 public:
  StraightGlContext() {
    m_display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major, minor;
    if (!eglInitialize(m_display, &major, &minor)) return;
    eglBindAPI(EGL_OPENGL_API);
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    m_context = eglCreateContext(m_display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (m_context != EGL_NO_CONTEXT) eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context);
  }
  ~StraightGlContext() {
    if (m_context == EGL_NO_CONTEXT) return;
    eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(m_display, m_context);
  }
  StraightGlContext(const StraightGlContext&) = delete;
  StraightGlContext& operator=(const StraightGlContext&) = delete;
  bool Ok() const { return m_context != EGL_NO_CONTEXT; }

 private:
  EGLDisplay m_display = EGL_NO_DISPLAY;
  EGLContext m_context = EGL_NO_CONTEXT;
};

inline GLuint CompileShader(GLenum type, const char* text) {
  const GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  return s;
}

}  // namespace vq::bench
