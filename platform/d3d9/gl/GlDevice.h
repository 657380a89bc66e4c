// The OpenGL 3.3 core backend. A device draws into framebuffers of its own: headless (EGL
// surfaceless, Mesa's llvmpipe on a machine without a GPU) nothing else is shown; with a
// window (a vq::window::Window whose native SDL window was made for OpenGL) Present copies
// the back buffer into the window. Fixed-function stage states become generated GLSL
// programs (GlPrograms.h); formats translate through one table (GlFormats.h).
//
// GLSL programs of the effect layer are bound through the device's ProgramHost
// (D3d9Programs.h) in place of the fixed-function programs.
//
// What it does not do, and says so once in the log when asked: vertex lighting, texture
// coordinate generation and transforms, bump-map stage operations, shader objects (the caps
// report no shader versions and CreateVertexShader/CreatePixelShader fail), multisampled
// targets (the checks refuse them). A GL device is never lost.
#pragma once

#include <string>

#include "platform/d3d9/D3d9Device.h"

namespace vq::d3d9 {

// The GL enumerator, with one reference for the caller; null with the reason in `error` when
// no OpenGL 3.3 core context can be made here (no EGL, no surfaceless platform, no driver).
Direct3D* CreateGlDirect3D(std::string* error);

// What a GL device last asked of its window's driver: the swap interval (0 presents at once,
// 1 waits for the refresh; -1 before it asked, and for a device of another backend) and
// whether the driver took it.
struct GlSwapInterval {
  int asked = -1;
  bool taken = false;
};
GlSwapInterval GetGlSwapInterval(Device* device);

}  // namespace vq::d3d9
