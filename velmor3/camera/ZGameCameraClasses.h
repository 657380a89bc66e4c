// The game camera's registrations (camera events, camera geoms, level camera data) kept linked
// into a program: call LinkGameCamera once at start-up, beside LinkGameCharacters.
#pragma once

namespace vq {

void LinkGameCamera();

}  // namespace vq
