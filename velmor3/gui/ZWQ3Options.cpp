/*
 * Prints player 0's value into the caller's buffer, cut to size, terminator included.
 */
#include "velmor3/gui/ZWQ3Options.h"

#include <cstdio>

namespace vq {

void ZWQ3Options::GetValueText(const char* key, char* text, int size) {
  if (!text || size <= 0) return;
  std::snprintf(text, std::size_t(size), "%d", int(GetByName(key, 0)));
}

}  // namespace vq
