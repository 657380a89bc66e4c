/*
 * Encodes 4x4 pixel blocks as DXT colour blocks, with or without the explicit 4-bit alpha of DXT3,
 * and decodes them again. The encoder gathers a block in a BlockWork, searches endpoints for the
 * channel that varies most, and lets that search fix the palette index of each pixel. The other
 * two channels are then fitted to those indices, so the order of the searches matters. Last, the
 * endpoints are packed and ordered and the indices renumbered to the block's own scheme. Pitches
 * count pixels, not bytes, and nothing is kept between calls.
 */
#include "engine/zstdlib/ZDxt.h"

#include <climits>

namespace vq {

namespace {

constexpr int kRed = 0;
constexpr int kGreen = 1;
constexpr int kBlue = 2;
constexpr int kRangeMargin = 32;

// Working set of one block encoding; lives on the stack.
struct BlockWork {
  int channel[16][3];  // red, green, blue of each pixel, 0-255
  bool opaque[16];     // alpha >= 128
  int index[16];       // internal palette index 0-3
  int low[3];          // search range per channel, on the channel's grid
  int high[3];
  int bestA[3];        // chosen endpoints per channel
  int bestB[3];
  bool threeColour;
};

// Endpoint expansion to 8 bits. The green of A in the three-colour mode expands like a
// 5-bit channel; the search keeps this so its results stay what stored data was built with.
inline int Expand(int channel, int value, bool isA, bool threeColour) {
  // Copies the top bits into the empty low ones, so that the largest grid value reaches 255: 0xFC
  // | 3 for six bits, 0xF8 | 7 for five.
  if (channel == kGreen && !(isA && threeColour)) return value | value >> 6;
  return value | value >> 5;
}

inline void WorkingPalette(int channel, int a, int b, bool threeColour, int palette[4]) {
  int ea = Expand(channel, a, true, threeColour);
  int eb = Expand(channel, b, false, threeColour);
  // Entries run evenly from A to B, unlike the block's own numbering, which is applied at the end.
  // Entry 3 of the three-colour mode is the transparent one.
  if (threeColour) {
    palette[0] = ea;
    palette[1] = (ea + eb) / 2;
    palette[2] = eb;
    palette[3] = 0;
  } else {
    // The + 1 rounds to the nearest value: endpoints 0 and 255 give 0, 85, 170 and 255.
    for (int k = 0; k < 4; ++k) palette[k] = ((3 - k) * ea + k * eb + 1) / 3;
  }
}

inline int Square(int v) { return v * v; }

// The nearest entry to `value` among the first `entries` (lowest index on ties).
inline int NearestEntry(int value, const int palette[4], int entries, int* distance) {
  int best = 0;
  int bestDistance = Square(value - palette[0]);
  for (int k = 1; k < entries; ++k) {
    int d = Square(value - palette[k]);
    if (d < bestDistance) {
      bestDistance = d;
      best = k;
    }
  }
  if (distance) *distance = bestDistance;
  return best;
}

// Principal channel: endpoints minimising the nearest-entry error.
void SearchPrincipal(BlockWork& w, int m, int outerStep, int innerStep) {
  // In the three-colour mode an opaque pixel must not choose entry 3, which decodes as
  // transparent.
  int opaqueEntries = w.threeColour ? 3 : 4;
  int best = INT_MAX;
  int bestA = w.low[m];
  int bestB = w.low[m];
  int palette[4];
  for (int a = w.low[m]; a <= w.high[m]; a += outerStep) {
    for (int b = w.low[m]; b <= w.high[m]; b += innerStep) {
      WorkingPalette(m, a, b, w.threeColour, palette);
      int error = 0;
      for (int p = 0; p < 16; ++p) {
        int c = w.channel[p][m];
        int d;
        if (w.opaque[p])
          NearestEntry(c, palette, opaqueEntries, &d);
        else
          d = Square(c - palette[3]);
        error += d;
        // The sum can only grow, so a pair already worse than the best is dropped. On equal errors
        // the pair found first stays, the one with the lowest a and then the lowest b.
        if (error > best) break;
      }
      if (error < best) {
        best = error;
        bestA = a;
        bestB = b;
      }
    }
  }
  w.bestA[m] = bestA;
  w.bestB[m] = bestB;
  // The loop left the palette of the last pair tried, so the winner's is rebuilt before the
  // indices are taken from it.
  WorkingPalette(m, bestA, bestB, w.threeColour, palette);
  for (int p = 0; p < 16; ++p)
    w.index[p] = w.opaque[p] ? NearestEntry(w.channel[p][m], palette, opaqueEntries, nullptr) : 3;
}

// A further channel: endpoints minimising the error against the fixed indices.
void SearchWithIndices(BlockWork& w, int c, int outerStep, int innerStep) {
  int best = INT_MAX;
  int bestA = w.low[c];
  int bestB = w.low[c];
  int palette[4];
  for (int a = w.low[c]; a <= w.high[c]; a += outerStep) {
    for (int b = w.low[c]; b <= w.high[c]; b += innerStep) {
      WorkingPalette(c, a, b, w.threeColour, palette);
      int error = 0;
      for (int p = 0; p < 16; ++p) {
        // The index is given here, so each pixel is measured against one entry only. This keeps
        // the three channels of a pixel on the same palette entry.
        error += Square(w.channel[p][c] - palette[w.index[p]]);
        if (error > best) break;
      }
      if (error < best) {
        best = error;
        bestA = a;
        bestB = b;
      }
    }
  }
  w.bestA[c] = bestA;
  w.bestB[c] = bestB;
}

inline std::uint32_t Pack565(int r, int g, int b) {
  // Drops the low bits that the 16-bit format cannot hold: 248, 252, 248 becomes 0xFFFF.
  return static_cast<std::uint32_t>((r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3);
}

inline void PutLE32(std::uint8_t* out, std::uint32_t v) {
  out[0] = static_cast<std::uint8_t>(v);
  out[1] = static_cast<std::uint8_t>(v >> 8);
  out[2] = static_cast<std::uint8_t>(v >> 16);
  out[3] = static_cast<std::uint8_t>(v >> 24);
}

inline std::uint32_t GetLE32(const std::uint8_t* in) {
  return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
         static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

}  // namespace

void DXTCompressColourBlock(bool threeColourMode, int pitch, int x, int y, const std::uint32_t* pixels,
                            std::uint8_t* out) {
  BlockWork w;
  w.threeColour = threeColourMode;

  // 1-2. Channels, opaque flags and their extremes.
  int minimum[4] = {255, 255, 255, 255};
  int maximum[4] = {0, 0, 0, 0};
  double sum[3] = {0, 0, 0};
  double sumSquares[3] = {0, 0, 0};
  for (int row = 0; row < 4; ++row) {
    const std::uint32_t* src = pixels + static_cast<std::ptrdiff_t>(y + row) * pitch + x;
    for (int col = 0; col < 4; ++col) {
      int p = row * 4 + col;
      std::uint32_t px = src[col];
      // Alpha is reduced to 0 or 255 at the threshold 128, so differences on one side of it do not
      // stop a block from counting as uniform.
      int values[4] = {static_cast<int>(px & 0xFF), static_cast<int>(px >> 8 & 0xFF),
                       static_cast<int>(px >> 16 & 0xFF), (px >> 24) >= 128 ? 255 : 0};
      for (int c = 0; c < 3; ++c) {
        w.channel[p][c] = values[c];
        sum[c] += values[c];
        sumSquares[c] += static_cast<double>(values[c]) * values[c];
      }
      w.opaque[p] = values[3] == 255;
      for (int c = 0; c < 4; ++c) {
        if (values[c] < minimum[c]) minimum[c] = values[c];
        if (values[c] > maximum[c]) maximum[c] = values[c];
      }
    }
  }

  // 3. Search ranges on each channel's grid.
  const int grid[3] = {0xF8, threeColourMode ? 0xF8 : 0xFC, 0xF8};
  bool uniform = true;
  for (int c = 0; c < 4; ++c) uniform = uniform && minimum[c] == maximum[c];
  for (int c = 0; c < 3; ++c) {
    if (uniform) {
      // One candidate per endpoint makes each search a single step; a red of 100 gives 96.
      w.low[c] = w.high[c] = minimum[c] & grid[c];
    } else {
      // The margin lets endpoints lie outside the block's own colours, where the interpolated
      // entries may fit better. Red from 100 to 120 is searched from 64 to 152, which at a step of
      // 8 is 12 values per endpoint and 144 pairs.
      int lo = minimum[c] - kRangeMargin;
      int hi = maximum[c] + kRangeMargin;
      w.low[c] = (lo < 0 ? 0 : lo) & grid[c];
      w.high[c] = (hi > 255 ? 255 : hi) & grid[c];
    }
  }

  // 4. Channels by decreasing variance; ties keep red, green, blue.
  double variance[3];
  for (int c = 0; c < 3; ++c) {
    double mean = sum[c] / 16.0;
    // Mean of the squares minus the square of the mean. The channel with the widest spread goes
    // first because its search decides the indices.
    variance[c] = sumSquares[c] / 16.0 - mean * mean;
  }
  int order[3] = {kRed, kGreen, kBlue};
  for (int i = 1; i < 3; ++i)
    for (int j = i; j > 0 && variance[order[j]] > variance[order[j - 1]]; --j) {
      int t = order[j];
      order[j] = order[j - 1];
      order[j - 1] = t;
    }

  // 5-8. Principal channel, then the others against its indices.
  int principal = order[0];
  // The other two channels are searched with these same steps, so green moves by 8 when red or
  // blue leads.
  int outerStep = (principal == kGreen && !threeColourMode) ? 4 : 8;
  int innerStep = principal == kGreen ? 4 : 8;
  SearchPrincipal(w, principal, outerStep, innerStep);
  SearchWithIndices(w, order[1], outerStep, innerStep);
  SearchWithIndices(w, order[2], outerStep, innerStep);

  // 9. Endpoint order: color0 >= color1 in the four-colour mode, <= in the three-colour mode.
  std::uint32_t j = Pack565(w.bestA[kRed], w.bestA[kGreen], w.bestA[kBlue]);
  std::uint32_t k = Pack565(w.bestB[kRed], w.bestB[kGreen], w.bestB[kBlue]);
  // Swapping the endpoints reverses the palette, so index i becomes 3 - i and each pixel keeps its
  // colour.
  if (!threeColourMode && j < k) {
    std::uint32_t t = j;
    j = k;
    k = t;
    for (int p = 0; p < 16; ++p) w.index[p] = 3 - w.index[p];
  } else if (threeColourMode && k < j) {
    std::uint32_t t = j;
    j = k;
    k = t;
    // Only the two ends trade places; the midpoint 1 and the transparent entry 3 do not depend on
    // the order.
    for (int p = 0; p < 16; ++p)
      if (w.index[p] == 0)
        w.index[p] = 2;
      else if (w.index[p] == 2)
        w.index[p] = 0;
  }

  // 10-11. Internal indices to the block's, then the block.
  static const int kFourColour[4] = {0, 2, 3, 1};
  // Here code 2 is the midpoint and 3 stays transparent.
  static const int kThreeColour[4] = {0, 2, 1, 3};
  const int* renumber = threeColourMode ? kThreeColour : kFourColour;
  std::uint32_t indices = 0;
  // Pixel 0 takes the lowest two bits and pixel 15 the highest.
  for (int p = 0; p < 16; ++p) indices |= static_cast<std::uint32_t>(renumber[w.index[p]]) << (2 * p);
  PutLE32(out, j | k << 16);
  PutLE32(out + 4, indices);
}

// Writes 16 bytes: eight of alpha, four bits per pixel with pixel 0 lowest, then a four-colour
// block. Alpha is cut rather than rounded, so 0x7F is stored as 7.
void DXTCompressDXT3Block(int pitch, int x, int y, const std::uint32_t* pixels, std::uint8_t* out) {
  std::uint32_t alphaLow = 0;
  std::uint32_t alphaHigh = 0;
  for (int row = 0; row < 4; ++row) {
    const std::uint32_t* src = pixels + static_cast<std::ptrdiff_t>(y + row) * pitch + x;
    for (int col = 0; col < 4; ++col) {
      int p = row * 4 + col;
      std::uint32_t nibble = src[col] >> 28;  // alpha >> 4
      if (p < 8)
        alphaLow |= nibble << (4 * p);
      else
        alphaHigh |= nibble << (4 * (p - 8));
    }
  }
  PutLE32(out, alphaLow);
  PutLE32(out + 4, alphaHigh);
  DXTCompressColourBlock(false, pitch, x, y, pixels, out + 8);
}

// Writes 16 pixels, with rows pitch apart. Unless alwaysFourColour is set, the endpoint order
// selects the palette, and equal endpoints select the three-colour one.
void DXTDecodeColourBlock(std::uint32_t* out, const std::uint8_t* block, int pitch, bool alwaysFourColour) {
  std::uint32_t c0 = static_cast<std::uint32_t>(block[0]) | static_cast<std::uint32_t>(block[1]) << 8;
  std::uint32_t c1 = static_cast<std::uint32_t>(block[2]) | static_cast<std::uint32_t>(block[3]) << 8;
  std::uint32_t indices = GetLE32(block + 4);
  int rgb[4][3];
  const std::uint32_t ends[2] = {c0, c1};
  for (int e = 0; e < 2; ++e) {
    // The fields are shifted up without filling the low bits, so 0xFFFF decodes to 248, 252, 248.
    rgb[e][0] = static_cast<int>(ends[e] >> 11 & 31) << 3;
    rgb[e][1] = static_cast<int>(ends[e] >> 5 & 63) << 2;
    rgb[e][2] = static_cast<int>(ends[e] & 31) << 3;
  }
  std::uint32_t palette[4];
  bool fourColour = alwaysFourColour || c0 > c1;
  for (int c = 0; c < 3; ++c) {
    if (fourColour) {
      rgb[2][c] = (2 * rgb[0][c] + rgb[1][c]) / 3;
      rgb[3][c] = (rgb[0][c] + 2 * rgb[1][c]) / 3;
    } else {
      rgb[2][c] = (rgb[0][c] + rgb[1][c]) / 2;
      rgb[3][c] = 0;
    }
  }
  for (int e = 0; e < 4; ++e)
    palette[e] = 0xFF000000u | static_cast<std::uint32_t>(rgb[e][0]) << 16 |
                 static_cast<std::uint32_t>(rgb[e][1]) << 8 | static_cast<std::uint32_t>(rgb[e][2]);
  // Clears alpha as well as colour, which makes entry 3 fully transparent.
  if (!fourColour) palette[3] = 0;
  for (int p = 0; p < 16; ++p) out[(p >> 2) * pitch + (p & 3)] = palette[indices >> (2 * p) & 3];
}

void DXTDecodeDXT3Block(std::uint32_t* out, const std::uint8_t* block, int pitch) {
  // Runs first because it sets the alpha of every pixel to 255; the loop then replaces it. DXT3
  // colour uses four entries whatever the endpoint order.
  DXTDecodeColourBlock(out, block + 8, pitch, true);
  for (int p = 0; p < 16; ++p) {
    std::uint32_t nibble = block[p >> 1] >> (4 * (p & 1)) & 15;
    std::uint32_t& px = out[(p >> 2) * pitch + (p & 3)];
    // Multiplying by 0x11 repeats the nibble, spreading 0 to 15 evenly over 0 to 255: 7 becomes
    // 0x77.
    px = (px & 0x00FFFFFFu) | (nibble * 0x11u) << 24;
  }
}

}  // namespace vq
