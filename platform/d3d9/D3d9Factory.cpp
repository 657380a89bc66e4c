// Backend selection by name.
#include "platform/d3d9/D3d9Factory.h"

#include <cstring>

#include "platform/d3d9/gl/GlDevice.h"
#include "platform/d3d9/null/NullDevice.h"

namespace vq::d3d9 {

// Matches the name exactly, case included, to one of two backend makers and hands on what it
// makes; a null or other name makes nothing.
Direct3D* CreateDirect3D(const char* backend, std::string* error) {
  std::string reason;
  Direct3D* made = nullptr;
  if (backend && std::strcmp(backend, "null") == 0) {
    made = CreateNullDirect3D();
  } else if (backend && std::strcmp(backend, "gl") == 0) {
    made = CreateGlDirect3D(&reason);
  } else {
    reason = std::string("unknown graphics backend '") + (backend ? backend : "") + "'";
  }
  // The caller's string is written only on failure, and error may be null.
  if (!made && error) *error = reason;
  return made;
}

}  // namespace vq::d3d9
