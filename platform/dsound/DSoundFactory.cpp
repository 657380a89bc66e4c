// Backend selection by name.
#include "platform/dsound/DSoundFactory.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/dsound/null/NullDevice.h"
#include "platform/dsound/openal/OpenAlDevice.h"

namespace vq::dsound {

// Maps a backend name to the function that makes its device, and wraps the "openal" choice for the
// game. Names must match exactly; a null or unlisted one makes no device. `error` is written only
// on failure, so success leaves the caller's string as it was.
Device* CreateDevice(const char* backend, std::string* error) {
  std::string reason;
  Device* made = nullptr;
  if (backend && std::strcmp(backend, "null") == 0) {
    made = CreateNullDevice();
  } else if (backend && std::strcmp(backend, "openal") == 0) {
    made = CreateOpenAlDevice(&reason);
  } else if (backend && std::strcmp(backend, "loopback") == 0) {
    made = CreateLoopbackDevice(&reason);
  } else {
    reason = std::string("unknown sound backend '") + (backend ? backend : "") + "'";
  }
  if (!made && error) *error = reason;
  return made;
}

Device* OpenDefaultOutput() {
  std::string why;
  Device* device = CreateDevice("openal", &why);
  if (!device) {
    // One flag serves every call, so a later failure returns null without a line even if its
    // reason differs.
    static std::once_flag said;
    std::call_once(said, [&] {
      std::fprintf(stderr, "sound: no output device (%s); the game runs silent\n", why.c_str());
    });
  }
  return device;
}

}  // namespace vq::dsound
