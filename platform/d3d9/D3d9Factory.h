// Makes the adapter enumerator (and through it the devices) of a chosen backend:
//   "null"  resources in memory, nothing drawn; capabilities, formats, modes and the lost
//           state come from a script the caller may change (null/NullDevice.h);
//   "gl"    OpenGL 3.3 core: in the SDL2 window the device is created for, or headless
//           through EGL with an offscreen framebuffer (gl/GlDevice.h).
// When a backend cannot start (no EGL, no display, no GL 3.3 context) the factory returns
// null and says why in `error`, so the caller can fall back to the null backend.
#pragma once

#include <string>

#include "platform/d3d9/D3d9Device.h"

namespace vq::d3d9 {

// The enumerator with one reference for the caller, or null with the reason in `error`.
Direct3D* CreateDirect3D(const char* backend, std::string* error);

}  // namespace vq::d3d9
