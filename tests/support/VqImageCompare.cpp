/*
 * Decodes pictures to 8-bit RGB and encodes them again by running ImageMagick's convert with
 * binary PPM as the exchange format, and compares two such pictures pixel by pixel. Reading takes
 * the PPM from the command's output, while writing goes through a temporary file beside the
 * target. The comparison marks each pixel that has no close match nearby in the other picture,
 * then finds the square holding the most marks through a summed-area table. The pass verdict and
 * its message are worked out afterwards from those stored counts.
 */
#include "tests/support/VqImageCompare.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tests/support/VqTestSupport.h"

namespace vq::test {

namespace {

// Single quotes keep the shell from expanding anything in the path; a quote inside it closes the
// string, adds an escaped quote and reopens, so a'b becomes 'a'\''b'.
std::string Quoted(const std::string& path) {
  std::string out = "'";
  for (char c : path) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The next number of a binary PPM header (comments skipped); -1 when there is none.
int PpmNumber(const std::string& bytes, std::size_t* at) {
  while (*at < bytes.size()) {
    const char c = bytes[*at];
    if (c == '#') {
      while (*at < bytes.size() && bytes[*at] != '\n') ++*at;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++*at;
    } else {
      break;
    }
  }
  int value = -1;
  // The cap stops reading once the value reaches 100000, so it can't overflow an int; *at is left
  // on the first byte not consumed.
  while (*at < bytes.size() && bytes[*at] >= '0' && bytes[*at] <= '9' && value < 100000) {
    value = (value < 0 ? 0 : value * 10) + (bytes[*at] - '0');
    ++*at;
  }
  return value;
}

// The largest channel difference, not a sum: (10, 20, 30) against (14, 20, 21) gives 9.
int Distance(const std::uint8_t* a, const std::uint8_t* b) {
  return std::max({std::abs(int(a[0]) - int(b[0])), std::abs(int(a[1]) - int(b[1])), std::abs(int(a[2]) - int(b[2]))});
}

// True when some pixel of `other` within one pixel of (x, y) lies within the match levels of
// `image`'s pixel there.
bool Explained(const RgbImage& image, const RgbImage& other, int x, int y) {
  const std::uint8_t* p = image.At(x, y);
  for (int dy = -1; dy <= 1; ++dy) {
    const int oy = y + dy;
    if (oy < 0 || oy >= other.height) continue;
    for (int dx = -1; dx <= 1; ++dx) {
      const int ox = x + dx;
      if (ox < 0 || ox >= other.width) continue;
      if (Distance(p, other.At(ox, oy)) <= ImageComparison::kMatchLevels) return true;
    }
  }
  return false;
}

}  // namespace

bool ReadRgbImage(const std::string& path, RgbImage* image, std::string* error) {
  int status = -1;
  const std::string bytes = RunCommand("convert " + Quoted(path) + " -depth 8 ppm:- 2>/dev/null", &status);
  std::size_t at = 2;
  if (status != 0 || bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '6') {
    *error = "ImageMagick cannot read " + path;
    return false;
  }
  // The three calls share `at` and run in declaration order, which matches the header's order of
  // width, height, maxval.
  const int width = PpmNumber(bytes, &at), height = PpmNumber(bytes, &at), maxval = PpmNumber(bytes, &at);
  const std::size_t size = std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0)) * 3;
  // One whitespace byte separates maxval from the pixels, hence at + 1. Requiring the exact size
  // rejects both truncated and trailing data; a 2 x 2 picture needs 12 bytes there.
  if (width <= 0 || height <= 0 || maxval != 255 || bytes.size() != at + 1 + size) {
    *error = "unexpected picture data from ImageMagick for " + path;
    return false;
  }
  image->width = width;
  image->height = height;
  image->rgb.assign(bytes.begin() + std::ptrdiff_t(at + 1), bytes.end());
  return true;
}

bool WriteRgbImage(const std::string& path, const RgbImage& image) {
  const std::string ppm = path + ".ppm";
  {
    // The inner scope closes the stream, flushing it to disk before convert opens the file.
    std::ofstream out(ppm, std::ios::binary);
    out << "P6\n" << image.width << " " << image.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(image.rgb.data()), std::streamsize(image.rgb.size()));
    if (!out) return false;
  }
  int status = -1;
  RunCommand("convert " + Quoted(ppm) + " " + Quoted(path) + " 2>&1", &status);
  std::remove(ppm.c_str());
  return status == 0;
}

bool ImageComparison::Matches() const {
  if (!sameSize) return false;
  const long pixels = long(map.width) * long(map.height);
  // Cross-multiplied to stay in integers: 640 x 480 has 307200 pixels, so 614 different ones pass
  // and 615 fail.
  return worstWindow <= kMaxDifferentInWindow && long(different) * 1000 <= pixels * kMaxDifferentPerMille;
}

std::string ImageComparison::Describe() const {
  if (!sameSize) return "the images differ in size";
  const long pixels = long(map.width) * long(map.height);
  return std::to_string(different) + " pixels differ, " + std::to_string(worstWindow) + " of them in the " +
         std::to_string(kWindow) + " x " + std::to_string(kWindow) + " square at (" + std::to_string(worstX) + ", " +
         std::to_string(worstY) + "); allowed: " + std::to_string(kMaxDifferentInWindow) + " in any such square, " +
         std::to_string(pixels * kMaxDifferentPerMille / 1000) + " in all (a pixel differs when no pixel within one " +
         "of it in the other image lies within " + std::to_string(kMatchLevels) + " levels of its colour)";
}

ImageComparison CompareImages(const RgbImage& reference, const RgbImage& rendered) {
  ImageComparison c;
  c.sameSize = reference.width == rendered.width && reference.height == rendered.height && reference.width > 0 &&
               reference.height > 0;
  if (!c.sameSize) return c;
  const int w = reference.width, h = reference.height;
  c.map = reference;
  // Summed area of the different pixels, one row and column of zeros in front.
  std::vector<int> sum(std::size_t(w + 1) * std::size_t(h + 1), 0);
  auto S = [&](int x, int y) -> int& { return sum[std::size_t(y) * std::size_t(w + 1) + std::size_t(x)]; };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Both directions are needed: a lone bright dot in `rendered` leaves every reference pixel
      // explained by its neighbours, and only the reverse test catches it.
      const bool differs = !Explained(reference, rendered, x, y) || !Explained(rendered, reference, x, y);
      std::uint8_t* m = c.map.At(x, y);
      if (differs) {
        ++c.different;
        m[0] = 255;
        m[1] = 0;
        m[2] = 0;
      } else {
        for (int k = 0; k < 3; ++k) m[k] = std::uint8_t(m[k] / 3);
      }
      // S(x, y) counts the different pixels in columns below x and rows below y, so this needs the
      // row above and the cell to the left filled already.
      S(x + 1, y + 1) = int(differs) + S(x, y + 1) + S(x + 1, y) - S(x, y);
    }
  }
  // An image narrower or lower than the window shrinks it, so at least one square is always
  // examined.
  const int win = std::min({ImageComparison::kWindow, w, h});
  for (int y = 0; y + win <= h; ++y) {
    for (int x = 0; x + win <= w; ++x) {
      const int n = S(x + win, y + win) - S(x, y + win) - S(x + win, y) + S(x, y);
      if (n > c.worstWindow) {
        c.worstWindow = n;
        c.worstX = x;
        c.worstY = y;
      }
    }
  }
  return c;
}

}  // namespace vq::test
