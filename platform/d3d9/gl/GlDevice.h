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

}  // namespace vq::d3d9
