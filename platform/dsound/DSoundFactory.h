// Makes a sound device of a chosen backend:
//   "null"      buffers in memory, nothing heard, cursors moved by the caller's clock and
//               hardware answers from a script (null/NullDevice.h);
//   "openal"    OpenAL Soft on the default output device (openal/OpenAlDevice.h);
//   "loopback"  OpenAL Soft on a loopback device that mixes 44,100 Hz stereo 16-bit into
//               memory when asked (openal/OpenAlDevice.h), for tests and tools.
// When a backend cannot start the factory returns null and says why in `error`.
#pragma once

#include <string>

#include "platform/dsound/DSound.h"

namespace vq::dsound {

// The device with one reference for the caller, or null with the reason in `error`.
Device* CreateDevice(const char* backend, std::string* error);

// The game's device: the default output. When there is none (a server, CI) it returns null
// and says once in the log that the game runs silent, and why.
Device* OpenDefaultOutput();

}  // namespace vq::dsound
