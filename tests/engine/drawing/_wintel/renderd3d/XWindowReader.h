// What the X server holds of an SDL window: its size and its pixels. Kept apart from the
// tests because Xlib's macros clash with other headers.
#pragma once

#include <cstdint>

namespace vq::test {

// The window's size as the X server has it; false when it is not an X window.
bool XWindowSize(void* sdlWindow, int& width, int& height);
// The window's pixel at (x, y) as 0xRRGGBB, after every request sent so far was handled;
// false when it is not an X window or the point lies outside it.
bool XWindowPixel(void* sdlWindow, int x, int y, std::uint32_t& rgb);

}  // namespace vq::test
