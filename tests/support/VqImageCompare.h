// Rendered frames against reference images, in a way that survives another processor or
// driver build and still sees a broken render.
//
// Two renders of one frame on different processors differ in a few pixels: a colour rounded
// one level the other way, an edge pixel covered on one side of a triangle and not the other.
// A fault differs in a patch: a light too dark or missing lights its whole pool wrongly, a
// lost shadow leaves its whole area lit, a moved object shifts both its edges, a missing
// character leaves its whole shape.
//
// So a pixel is "explained" when some pixel of the other image within one pixel of the same
// place lies within kMatchLevels of its colour (the largest difference of the three
// channels, in levels of 255); a pixel unexplained in either direction is different. The
// images match when at most kMaxDifferentInWindow different pixels lie in any kWindow x
// kWindow square and at most kMaxDifferentPerMille of all pixels differ: scattered rounding
// passes, a patch of changed pixels does not.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vq::test {

// 8-bit RGB, rows top to bottom.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // width * height * 3

  std::uint8_t* At(int x, int y) { return &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3]; }
  const std::uint8_t* At(int x, int y) const {
    return &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
  }
};

// Reads any format ImageMagick reads (PNG, BMP, TGA, ...); false with the reason in *error.
bool ReadRgbImage(const std::string& path, RgbImage* image, std::string* error);
// Writes in the format the name's extension gives, through ImageMagick.
bool WriteRgbImage(const std::string& path, const RgbImage& image);

struct ImageComparison {
  static constexpr int kMatchLevels = 8;
  static constexpr int kWindow = 16;
  static constexpr int kMaxDifferentInWindow = 6;
  static constexpr int kMaxDifferentPerMille = 2;

  bool sameSize = false;
  int different = 0;        // pixels unexplained in either direction
  int worstWindow = 0;      // the most different pixels in one kWindow square
  int worstX = 0, worstY = 0;  // that square's top left corner
  RgbImage map;             // the reference dimmed, different pixels in red

  bool Matches() const;
  // "N pixels differ, at most M in the 16 x 16 square at (x, y); allowed ..."
  std::string Describe() const;
};

ImageComparison CompareImages(const RgbImage& reference, const RgbImage& rendered);

}  // namespace vq::test
