// The arithmetic of sliders, scroll bars, scroll areas and edit fields, apart from their geoms.
//
// Slider: a value from min to max in (max - min + 1) steps, held as a fraction 0..1 of the
// track; one step is 1 / (steps - 1) of it. A slider of one step (min == max) has no step to
// take and always shows min.
// Scroll bar: an offset 0..range pixels along its axis, shown as a fraction of the range.
// Scroll area: a viewport in fractions of the screen, a scroll of whole pixels and a scroll
// bar that is shown only when the content is at least as tall as the area.
#pragma once

#include <cstdint>

namespace vq::controlmath {

// A small bias so that a fraction that is a step's exact multiple in decimal truncates to it.
constexpr float kValueBias = 1.0f / 8192.0f;

// Steps of the range min..max: max - min + 1 (at least 1).
std::int32_t SliderSteps(std::int32_t min, std::int32_t max);
// The fraction of one step: 1 / (steps - 1); 0 with fewer than two steps.
float SliderStep(std::int32_t steps);
// trunc((max - min) * fraction + min + bias).
std::int32_t SliderValue(std::int32_t min, std::int32_t max, float fraction);
// The fraction of a value: (v - min) / (max - min), 0 for an empty range; false (fraction
// untouched) when v lies outside [min, max].
bool SliderFraction(std::int32_t value, std::int32_t min, std::int32_t max, float& fraction);
// The fraction kept in [0, 1].
float ClampFraction(float fraction);
// Whole pixels: truncated, NaN as 0, kept within -kMaxPixels..kMaxPixels (lengths and
// fractions read from saved data must not overflow an integer).
constexpr std::int32_t kMaxPixels = 1 << 20;
std::int32_t WholePixels(double pixels);
// The track length as whole pixels, 0..kMaxPixels.
std::int32_t SliderTrackPixels(float track);
// trunc((track - base) * fraction): the thumb's x on its track, as whole pixels.
std::int32_t SliderThumbX(float track, float base, float fraction);

// offset / range; 0 for a range of 0.
float ScrollFraction(float offset, std::int32_t range);

struct ZViewportRect {
  float x, y, width, height;  // fractions of the screen, y from the bottom
};
// The viewport of an area at pos (pixels from the top left) of width x height pixels on a
// screen of screenWidth x screenHeight; the width is scaled by widthScale. Each origin is kept
// at 0 or above, each extent at 1 - origin or below.
ZViewportRect ScrollAreaViewport(float posX, float posY, float width, float height, float screenWidth,
                                 float screenHeight, float widthScale);
// Whether an area's scroll bar shows.
bool ScrollbarShown(float contentHeight, float areaHeight, bool hasCamera);
// The scroll bar's fraction for a scroll, and the scroll for a fraction; both only where the
// content is taller than the area (else fraction 0, scroll 0).
float ScrollAreaFraction(float scroll, float contentHeight, float areaHeight);
float ScrollAreaScroll(float fraction, float contentHeight, float areaHeight);

// An edit field takes a glyph while its text's width, the glyph and a margin of 4 pixels stay
// below the field's maximum width.
bool EditGlyphFits(float textHalfWidth, float glyphWidth, std::int32_t maxWidth);

}  // namespace vq::controlmath
