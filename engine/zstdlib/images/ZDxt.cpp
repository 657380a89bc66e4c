#include "engine/zstdlib/images/ZDxt.h"

#include <climits>
#include <type_traits>

#include "common/basic/ZByteOrder.h"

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
  if (channel == kGreen && !(isA && threeColour)) return value | value >> 6;
  return value | value >> 5;
}

inline void WorkingPalette(int channel, int a, int b, bool threeColour, int palette[4]) {
  int ea = Expand(channel, a, true, threeColour);
  int eb = Expand(channel, b, false, threeColour);
  if (threeColour) {
    palette[0] = ea;
    palette[1] = (ea + eb) / 2;
    palette[2] = eb;
    palette[3] = 0;
  } else {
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

// The error of a candidate pair is formed in closed form from sums over the block's
// pixels. It equals the pixel-by-pixel sum exactly (integers), and a sum that stops once it
// exceeds the best so far can never replace the best either, so the pair chosen (the first
// strict minimum in scan order) is the same.

// Sums of one channel for the nearest-entry error: opaque values in ascending order as
// prefix sums, and how many of them lie at or below each value.
struct NearestSums {
  int atOrBelow[256];  // opaque pixels whose value is <= v
  int sum1[17];        // prefix sums of the sorted opaque values and of their squares
  int sum2[17];
  int opaque;
  int transparent;     // count, sum and sum of squares of the transparent pixels' values
  int transparent1;
  int transparent2;
};

void BuildNearestSums(const BlockWork& w, int m, NearestSums& s) {
  int histogram[256] = {};
  s.opaque = s.transparent = s.transparent1 = s.transparent2 = 0;
  for (int p = 0; p < 16; ++p) {
    int c = w.channel[p][m];
    if (w.opaque[p]) {
      ++histogram[c];
      ++s.opaque;
    } else {
      ++s.transparent;
      s.transparent1 += c;
      s.transparent2 += c * c;
    }
  }
  int n = 0;
  s.sum1[0] = s.sum2[0] = 0;
  for (int v = 0; v < 256; ++v) {
    for (int k = histogram[v]; k > 0; --k) {
      s.sum1[n + 1] = s.sum1[n] + v;
      s.sum2[n + 1] = s.sum2[n] + v * v;
      ++n;
    }
    s.atOrBelow[v] = n;
  }
}

// Sum over the opaque pixels of the squared distance to the nearest of the first kEntries palette
// entries (which run monotonically from entry 0), plus the transparent pixels' squared
// distance to entry 3. On a line the nearest entry of a value is found by the midpoints
// between neighbouring entries; ties between two entries have the same distance.
template <int kEntries>
inline int NearestError(const NearestSums& s, const int palette[4]) {
  int sorted[kEntries];
  const bool ascending = palette[0] <= palette[kEntries - 1];
  for (int k = 0; k < kEntries; ++k) sorted[k] = ascending ? palette[k] : palette[kEntries - 1 - k];
  int error = s.transparent2 - 2 * palette[3] * s.transparent1 + s.transparent * palette[3] * palette[3];
  int from = 0;
  for (int k = 0; k < kEntries; ++k) {
    const int to = k + 1 < kEntries ? s.atOrBelow[(sorted[k] + sorted[k + 1]) >> 1] : s.opaque;
    error += (s.sum2[to] - s.sum2[from]) - 2 * sorted[k] * (s.sum1[to] - s.sum1[from]) + (to - from) * sorted[k] * sorted[k];
    from = to;
  }
  return error;
}

// The candidate endpoints of a channel's range, A and B expanded to 8 bits.
struct Candidates {
  int a[64], expandedA[64], countA;
  int b[64], expandedB[64], countB;
};

void ListCandidates(const BlockWork& w, int c, int outerStep, int innerStep, Candidates& list) {
  list.countA = list.countB = 0;
  for (int a = w.low[c]; a <= w.high[c]; a += outerStep) {
    list.a[list.countA] = a;
    list.expandedA[list.countA++] = Expand(c, a, true, w.threeColour);
  }
  for (int b = w.low[c]; b <= w.high[c]; b += innerStep) {
    list.b[list.countB] = b;
    list.expandedB[list.countB++] = Expand(c, b, false, w.threeColour);
  }
}

// The working palette of expanded endpoints (WorkingPalette after the expansion).
inline void PaletteOf(int ea, int eb, bool threeColour, int palette[4]) {
  if (threeColour) {
    palette[0] = ea;
    palette[1] = (ea + eb) / 2;
    palette[2] = eb;
    palette[3] = 0;
  } else {
    palette[0] = (3 * ea + 1) / 3;
    palette[1] = (2 * ea + eb + 1) / 3;
    palette[2] = (ea + 2 * eb + 1) / 3;
    palette[3] = (3 * eb + 1) / 3;
  }
}

// Principal channel: endpoints minimising the nearest-entry error.
void SearchPrincipal(BlockWork& w, int m, int outerStep, int innerStep) {
  int opaqueEntries = w.threeColour ? 3 : 4;
  NearestSums sums;
  BuildNearestSums(w, m, sums);
  Candidates list;
  ListCandidates(w, m, outerStep, innerStep, list);
  // When A and B run over the same candidates with the same expansion and the transparent
  // entry does not depend on the order, (B, A) has the same palette entries as (A, B) in
  // reverse and so the same error. The swapped pair of a later row was met in an earlier row
  // and, with an error not below the best, cannot replace it: only B >= A is scanned.
  const bool symmetric = !(w.threeColour && m == kGreen) && (w.threeColour || sums.transparent == 0);
  int best = INT_MAX;
  int bestA = w.low[m];
  int bestB = w.low[m];
  auto scan = [&](auto threeColour) {
    int palette[4];
    for (int i = 0; i < list.countA; ++i) {
      for (int j = symmetric ? i : 0; j < list.countB; ++j) {
        PaletteOf(list.expandedA[i], list.expandedB[j], threeColour(), palette);
        int error = NearestError<threeColour() ? 3 : 4>(sums, palette);
        if (error < best) {
          best = error;
          bestA = list.a[i];
          bestB = list.b[j];
        }
      }
    }
  };
  if (w.threeColour)
    scan(std::true_type());
  else
    scan(std::false_type());
  int palette[4];
  w.bestA[m] = bestA;
  w.bestB[m] = bestB;
  WorkingPalette(m, bestA, bestB, w.threeColour, palette);
  for (int p = 0; p < 16; ++p)
    w.index[p] = w.opaque[p] ? NearestEntry(w.channel[p][m], palette, opaqueEntries, nullptr) : 3;
}

// A further channel: endpoints minimising the error against the fixed indices. With the
// count n, sum S1 and sum of squares S2 of the pixels on each index, the error is
// sum over k of S2 - 2 * entry * S1 + n * entry^2; the parts that depend on A alone or B
// alone are formed once per candidate.
void SearchWithIndices(BlockWork& w, int c, int outerStep, int innerStep) {
  int count[4] = {}, sum1[4] = {}, sum2 = 0;
  for (int p = 0; p < 16; ++p) {
    int v = w.channel[p][c];
    ++count[w.index[p]];
    sum1[w.index[p]] += v;
    sum2 += v * v;
  }
  auto term = [&](int k, int entry) { return count[k] * entry * entry - 2 * entry * sum1[k]; };
  Candidates list;
  ListCandidates(w, c, outerStep, innerStep, list);
  // Entry 0 is A and entry 2 (three-colour) or 3 (four-colour) is B in both modes; entry 3
  // of the three-colour palette is 0 and adds nothing.
  int onB[64];
  for (int j = 0; j < list.countB; ++j) onB[j] = term(w.threeColour ? 2 : 3, list.expandedB[j]);
  int best = INT_MAX;
  int bestA = w.low[c];
  int bestB = w.low[c];
  auto scan = [&](auto threeColour) {
    for (int i = 0; i < list.countA; ++i) {
      const int ea = list.expandedA[i];
      const int onA = sum2 + term(0, ea);
      for (int j = 0; j < list.countB; ++j) {
        const int eb = list.expandedB[j];
        int error = onA + onB[j];
        if constexpr (threeColour())
          error += term(1, (ea + eb) / 2);
        else
          error += term(1, (2 * ea + eb + 1) / 3) + term(2, (ea + 2 * eb + 1) / 3);
        if (error < best) {
          best = error;
          bestA = list.a[i];
          bestB = list.b[j];
        }
      }
    }
  };
  if (w.threeColour)
    scan(std::true_type());
  else
    scan(std::false_type());
  w.bestA[c] = bestA;
  w.bestB[c] = bestB;
}

inline std::uint32_t Pack565(int r, int g, int b) {
  return static_cast<std::uint32_t>((r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3);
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
      w.low[c] = w.high[c] = minimum[c] & grid[c];
    } else {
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
  int outerStep = (principal == kGreen && !threeColourMode) ? 4 : 8;
  int innerStep = principal == kGreen ? 4 : 8;
  SearchPrincipal(w, principal, outerStep, innerStep);
  SearchWithIndices(w, order[1], outerStep, innerStep);
  SearchWithIndices(w, order[2], outerStep, innerStep);

  // 9. Endpoint order: color0 >= color1 in the four-colour mode, <= in the three-colour mode.
  std::uint32_t j = Pack565(w.bestA[kRed], w.bestA[kGreen], w.bestA[kBlue]);
  std::uint32_t k = Pack565(w.bestB[kRed], w.bestB[kGreen], w.bestB[kBlue]);
  if (!threeColourMode && j < k) {
    std::uint32_t t = j;
    j = k;
    k = t;
    for (int p = 0; p < 16; ++p) w.index[p] = 3 - w.index[p];
  } else if (threeColourMode && k < j) {
    std::uint32_t t = j;
    j = k;
    k = t;
    for (int p = 0; p < 16; ++p)
      if (w.index[p] == 0)
        w.index[p] = 2;
      else if (w.index[p] == 2)
        w.index[p] = 0;
  }

  // 10-11. Internal indices to the block's, then the block.
  static const int kFourColour[4] = {0, 2, 3, 1};
  static const int kThreeColour[4] = {0, 2, 1, 3};
  const int* renumber = threeColourMode ? kThreeColour : kFourColour;
  std::uint32_t indices = 0;
  for (int p = 0; p < 16; ++p) indices |= static_cast<std::uint32_t>(renumber[w.index[p]]) << (2 * p);
  StoreLE32(out, j | k << 16);
  StoreLE32(out + 4, indices);
}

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
  StoreLE32(out, alphaLow);
  StoreLE32(out + 4, alphaHigh);
  DXTCompressColourBlock(false, pitch, x, y, pixels, out + 8);
}

void DXTDecodeColourBlock(std::uint32_t* out, const std::uint8_t* block, int pitch, bool alwaysFourColour) {
  std::uint32_t c0 = static_cast<std::uint32_t>(block[0]) | static_cast<std::uint32_t>(block[1]) << 8;
  std::uint32_t c1 = static_cast<std::uint32_t>(block[2]) | static_cast<std::uint32_t>(block[3]) << 8;
  std::uint32_t indices = LoadLE32(block + 4);
  int rgb[4][3];
  const std::uint32_t ends[2] = {c0, c1};
  for (int e = 0; e < 2; ++e) {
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
  if (!fourColour) palette[3] = 0;
  for (int p = 0; p < 16; ++p) out[(p >> 2) * pitch + (p & 3)] = palette[indices >> (2 * p) & 3];
}

void DXTDecodeDXT3Block(std::uint32_t* out, const std::uint8_t* block, int pitch) {
  DXTDecodeColourBlock(out, block + 8, pitch, true);
  for (int p = 0; p < 16; ++p) {
    std::uint32_t nibble = block[p >> 1] >> (4 * (p & 1)) & 15;
    std::uint32_t& px = out[(p >> 2) * pitch + (p & 3)];
    px = (px & 0x00FFFFFFu) | (nibble * 0x11u) << 24;
  }
}

}  // namespace vq
