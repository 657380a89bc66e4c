// The window system's class registrations kept linked into a program: call LinkWindowClasses once
// at start-up, beside the other Link calls.
#pragma once

namespace vq {

void LinkWindowClasses();

}  // namespace vq
