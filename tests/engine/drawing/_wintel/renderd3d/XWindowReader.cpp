/*
 * Reads an SDL window's size and single pixels from the X server: both readers first get the
 * display and window handle out of SDL, and return false when that or the Xlib query fails.
 */
#include "tests/engine/drawing/_wintel/renderd3d/XWindowReader.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>

namespace vq::test {
namespace {

bool XWindowOf(void* sdlWindow, Display*& display, ::Window& window) {
  SDL_SysWMinfo info;
  // SDL reads this version to know the struct's layout, so it is set before the query.
  SDL_VERSION(&info.version);
  if (!sdlWindow || !SDL_GetWindowWMInfo(static_cast<SDL_Window*>(sdlWindow), &info) ||
      info.subsystem != SDL_SYSWM_X11)
    return false;
  display = info.info.x11.display;
  window = info.info.x11.window;
  return true;
}

// One channel of a pixel value as 8 bits.
std::uint32_t Channel(unsigned long value, unsigned long mask) {
  // An empty mask would make countr_zero give the type's full width, and a shift by that is
  // undefined.
  if (mask == 0) return 0;
  const unsigned long bits = (value & mask) >> std::countr_zero(mask);
  const int width = std::popcount(mask);
  // A 10-bit 1023 gives 1023 >> 2 = 255, but a 5-bit 31 gives 31 << 3 = 248, as the low bits are
  // filled with zeros.
  return std::uint32_t(width >= 8 ? bits >> (width - 8) : bits << (8 - width));
}

}  // namespace

bool XWindowSize(void* sdlWindow, int& width, int& height) {
  Display* display = nullptr;
  ::Window window = 0;
  XWindowAttributes attributes;
  if (!XWindowOf(sdlWindow, display, window) || !XGetWindowAttributes(display, window, &attributes)) return false;
  width = attributes.width;
  height = attributes.height;
  return true;
}

bool XWindowPixel(void* sdlWindow, int x, int y, std::uint32_t& rgb) {
  Display* display = nullptr;
  ::Window window = 0;
  if (!XWindowOf(sdlWindow, display, window)) return false;
  XSync(display, False);
  XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return false;
  const unsigned long value = XGetPixel(image, 0, 0);
  rgb = Channel(value, image->red_mask) << 16 | Channel(value, image->green_mask) << 8 |
        Channel(value, image->blue_mask);
  // The caller owns the image, and its masks are needed up to here.
  XDestroyImage(image);
  return true;
}

}  // namespace vq::test
