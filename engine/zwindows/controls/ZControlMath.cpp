/*
 * Holds the arithmetic for sliders, scroll areas and edit fields as functions that depend only on
 * their arguments. Slider functions convert between values, fractions and pixels, and scroll
 * functions between offsets and fractions. Empty ranges give a defined result instead of a
 * division by zero.
 */
#include "engine/zwindows/controls/ZControlMath.h"

#include <algorithm>
#include <cmath>

namespace vq::controlmath {

std::int32_t SliderSteps(std::int32_t min, std::int32_t max) {
  // Widened to 64 bits because the difference can overflow 32. 0 to 10 gives 11 steps, and a
  // reversed range such as 10 to 5 gives 1.
  const std::int64_t steps = std::int64_t(max) - min + 1;
  return std::int32_t(std::clamp<std::int64_t>(steps, 1, INT32_MAX));
}

// The first and last steps sit on 0 and 1, so 11 steps are 0.1 apart.
float SliderStep(std::int32_t steps) { return steps > 1 ? 1.0f / float(steps - 1) : 0.0f; }

std::int32_t SliderValue(std::int32_t min, std::int32_t max, float fraction) {
  const double value = (double(max) - min) * fraction + min + kValueBias;
  // Clamped before the cast, since converting a double outside the integer's range is undefined.
  return std::int32_t(std::clamp(std::trunc(value), double(INT32_MIN), double(INT32_MAX)));
}

bool SliderFraction(std::int32_t value, std::int32_t min, std::int32_t max, float& fraction) {
  // Leaves fraction untouched on failure. Within 0 to 20, a value of 5 gives 0.25.
  if (value < min || value > max) return false;
  fraction = max > min ? float((double(value) - min) / (double(max) - min)) : 0.0f;
  return true;
}

float ClampFraction(float fraction) { return std::clamp(fraction, 0.0f, 1.0f); }

std::int32_t WholePixels(double pixels) {
  // NaN would pass through the clamp and make the cast undefined.
  if (std::isnan(pixels)) return 0;
  return std::int32_t(std::clamp(std::trunc(pixels), double(-kMaxPixels), double(kMaxPixels)));
}

std::int32_t SliderTrackPixels(float track) { return std::max(WholePixels(track), 0); }

// A track of 200 with a base of 20 at fraction 0.5 gives 90.
std::int32_t SliderThumbX(float track, float base, float fraction) {
  // In float, as the thumb has always been placed: a double product may truncate one lower.
  return WholePixels((track - base) * fraction);
}

float ScrollFraction(float offset, std::int32_t range) { return range != 0 ? offset / float(range) : 0.0f; }

ZViewportRect ScrollAreaViewport(float posX, float posY, float width, float height, float screenWidth,
                                 float screenHeight, float widthScale) {
  ZViewportRect rect{};
  if (screenWidth <= 0.0f || screenHeight <= 0.0f) return rect;
  rect.x = std::max(posX / screenWidth, 0.0f);
  // Flips the vertical axis: on a screen 600 high, an area 200 high at posY 100 gives (600 - 100 -
  // 200) / 600 = 0.5.
  rect.y = std::max((screenHeight - posY - height) / screenHeight, 0.0f);
  rect.width = std::min(widthScale * width / screenWidth, 1.0f - rect.x);
  rect.height = std::min(height / screenHeight, 1.0f - rect.y);
  return rect;
}

bool ScrollbarShown(float contentHeight, float areaHeight, bool hasCamera) {
  // Equal heights show the bar too, although the two functions below then give 0.
  return hasCamera && contentHeight >= areaHeight;
}

float ScrollAreaFraction(float scroll, float contentHeight, float areaHeight) {
  return contentHeight > areaHeight ? scroll / (contentHeight - areaHeight) : 0.0f;
}

// Inverse of ScrollAreaFraction: content 500 in an area of 300 leaves 200 to scroll, so 0.25 gives
// 50.
float ScrollAreaScroll(float fraction, float contentHeight, float areaHeight) {
  return contentHeight > areaHeight ? (contentHeight - areaHeight) * fraction : 0.0f;
}

bool EditGlyphFits(float textHalfWidth, float glyphWidth, std::int32_t maxWidth) {
  // The comparison is strict: a half width of 40 and a glyph of 10 make 94, which fits a limit of
  // 95 but not 94.
  return 2.0f * textHalfWidth + glyphWidth + 4.0f < float(maxWidth);
}

}  // namespace vq::controlmath
