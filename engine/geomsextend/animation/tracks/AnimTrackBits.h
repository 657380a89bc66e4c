// What the track decoders, the validator and the encoder share: the bit-field reader, the
// stream head, the kinds' ranges, dequantisation and the key interpolation. One definition of
// each keeps the direct sampler and the block decoder equal bit for bit.
//
// A field of n bits (n <= 17) at bit p is the 24-bit little-endian value of the three bytes
// from byte p / 8, shifted right by p % 8 and masked: a read touches those three bytes whatever
// n is, which the validator accounts for. The direct sampler reads 8 bytes at a time instead,
// and only where they lie inside the data (ReadLong).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/geomsextend/animation/tracks/AnimTrackStream.h"
#include "engine/zstdlib/math/ZMath.h"
#include "engine/zstdlib/math/ZQuat.h"

namespace vq::AnimTrackBits {

constexpr int kMaxFieldBits = 17;
constexpr float kAngleRange = 6.2831855f;
constexpr float kAngleHalf = 3.1415927f;
constexpr float kComponentSpan = 1.42f;
constexpr float kComponentMin = -0.71f;
constexpr int kPositionRotationBits = 12;

inline std::uint32_t ReadBits(const std::uint8_t* base, std::uint32_t pos, int n) {
  const std::uint8_t* p = base + (pos >> 3);
  const std::uint32_t w = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16);
  return (w >> (pos & 7)) & ((1u << n) - 1u);
}

// The bytes from `at` to `size` as the low bytes of a 64-bit word, the rest zero.
[[gnu::noinline, gnu::cold]] inline std::uint64_t ReadTail(const std::uint8_t* base, std::uint32_t at,
                                                          std::uint32_t size) {
  std::uint64_t w = 0;
  for (std::uint32_t i = at; i < size; ++i) w |= std::uint64_t(base[i]) << (8 * (i - at));
  return w;
}

// The bits from `pos` on out of the 8 bytes from byte pos / 8: at least 57 of them. Checked,
// only the first `size` bytes of the data at `base` are read and the ones past them count as
// zero; unchecked, the caller has made sure that the 8 bytes lie inside the data. A decoder
// takes from a read only fields that lie inside the data (which the validator checks).
template <bool kChecked>
[[gnu::always_inline]] inline std::uint64_t ReadLong(const std::uint8_t* base, std::uint32_t pos,
                                                     std::uint32_t size) {
  const std::uint32_t at = pos >> 3;
  std::uint64_t w;
  if (!kChecked || at + 8 <= size) [[likely]] {
    std::memcpy(&w, base + at, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  } else {
    w = ReadTail(base, at, size);
  }
  return w >> (pos & 7);
}

inline std::int32_t ReadSigned(const std::uint8_t* base, std::uint32_t pos, int n) {
  if (n == 0) return 0;
  const std::uint32_t v = ReadBits(base, pos, n);
  return std::int32_t(v << (32 - n)) >> (32 - n);
}

inline int ReadU16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }

inline std::int32_t SignExtend(std::uint32_t v, int n) { return std::int32_t(v << (32 - n)) >> (32 - n); }

inline std::uint32_t ReadWindow(const std::uint8_t* base, std::uint32_t pos) {
  const std::uint8_t* p = base + (pos >> 3);
  return (std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16)) >> (pos & 7);
}

// Whole fields of d bits (1 .. 15) in a 24-bit window after sh bits (0 .. 11): (24 - sh) / d.
struct WindowFieldTable {
  std::uint8_t v[12][16];
  constexpr WindowFieldTable() : v() {
    for (int sh = 0; sh < 12; ++sh)
      for (int d = 1; d < 16; ++d) v[sh][d] = std::uint8_t((24 - sh) / d);
  }
};
inline constexpr WindowFieldTable kWindowFields{};

// Consecutive signed fields of d bits (1 .. 15), several from each 24-bit window. A window is
// read only at the position of a field that is asked for, so the reads are the same windows
// the validator checks for the fields themselves.
struct DeltaReader {
  const std::uint8_t* base;
  std::uint32_t pos;
  int d;
  std::uint32_t window = 0;
  int left = 0;
  DeltaReader(const std::uint8_t* b, std::uint32_t p, int width) : base(b), pos(p), d(width) {}
  // Starting inside a window already read at the bit `used` bits before p.
  DeltaReader(const std::uint8_t* b, std::uint32_t p, int width, std::uint32_t rest, int used)
      : base(b),
        pos(p),
        d(width),
        window(rest),
        left(kWindowFields.v[((p - std::uint32_t(used)) & 7) + used][width]) {}
  std::int32_t Next() {
    if (left == 0) {
      window = ReadWindow(base, pos);
      left = kWindowFields.v[pos & 7][d];
    }
    const std::int32_t v = SignExtend(window, d);
    window >>= d;
    pos += std::uint32_t(d);
    --left;
    return v;
  }
};

// Where the parts of a stream start. Needs the stream's head to be readable (validated).
struct StreamHead {
  int trackCount = 0;
  const std::uint8_t* ids = nullptr;
  const std::uint8_t* types = nullptr;
  const std::uint8_t* global = nullptr;  // the global part, G words
  int globalWords = 0;
  int startBytes = 0;                    // S
  const std::uint8_t* table = nullptr;   // block table, blockCount + 1 entries
  const std::uint8_t* blocks = nullptr;  // block data
  int blockCount = 0;
};

inline int BlockCountOf(int frameCount) { return frameCount < 1 ? 0 : (frameCount + 7) / 8; }

// Byte offset of the three words after the ids, the types and the pad.
inline int WordsOffset(int trackCount) {
  const int end = 1 + 3 * trackCount;
  return end + (end & 1);
}

inline StreamHead ReadHead(const void* stream, int frameCount) {
  const auto* s = static_cast<const std::uint8_t*>(stream);
  StreamHead h;
  h.trackCount = s[0];
  h.ids = s + 1;
  h.types = s + 1 + 2 * h.trackCount;
  const std::uint8_t* words = s + WordsOffset(h.trackCount);
  h.globalWords = ReadU16(words + 2);
  h.startBytes = ReadU16(words + 4);
  h.global = words + 6;
  h.table = h.global + 2 * h.globalWords;
  h.blockCount = BlockCountOf(frameCount);
  h.blocks = h.table + 2 * (h.blockCount + 1);
  return h;
}

// Bit position in the block data of block b's start area.
inline std::uint32_t BlockStartBit(const StreamHead& h, int b) {
  return 16u * std::uint32_t(ReadU16(h.table + 2 * b));
}

// The bit cursors that walk the elements of one block in step: the global part (constants,
// bases, widths), the block's start area (frame-0 offsets and codes) and its delta area.
struct BlockBitCursor {
  const std::uint8_t* global;
  const std::uint8_t* blocks;
  std::uint32_t g;        // bit in the global part
  std::uint32_t p0;       // bit of the next start-area field
  std::uint32_t p1Delta;  // next block's start area minus this one's, in bits (0 for the last)
  std::uint32_t pd;       // bit of the next delta-area element
  int s;                  // frames in the block
};

// The cursors at the first element of block 'block' of a stream of 'frameCount' frames.
inline BlockBitCursor BlockBitCursorAt(const StreamHead& h, int frameCount, int block) {
  const int next = block + 1 < h.blockCount ? block + 1 : block;
  BlockBitCursor c;
  c.global = h.global;
  c.blocks = h.blocks;
  c.g = 0;
  c.p0 = BlockStartBit(h, block);
  c.p1Delta = BlockStartBit(h, next) - c.p0;
  c.pd = c.p0 + 8u * std::uint32_t(h.startBytes);
  const int s = frameCount - block * Animation::kFramesPerBlock;
  c.s = s < Animation::kFramesPerBlock ? s : Animation::kFramesPerBlock;
  return c;
}

// The block decoder's cursors: every key of one block, element by element.
struct BlockKeyCursor : BlockBitCursor {
  int frames;  // frames produced: 9 for a full block (frame 8 is the next block's 0), else s
};

inline BlockKeyCursor BlockKeyCursorAt(const StreamHead& h, int frameCount, int block) {
  BlockKeyCursor c{BlockBitCursorAt(h, frameCount, block), 0};
  c.frames = c.s == Animation::kFramesPerBlock ? Animation::kBlockFramesStored : c.s;
  return c;
}

// The quantised values of a value element whose global field has `bits` + 1 bits at every
// produced frame; the slots past them repeat the block's last frame.
[[gnu::always_inline]] inline void DecodeBlockValues(BlockKeyCursor& c, int bits, std::int32_t* v) {
  const std::uint32_t field = ReadBits(c.global, c.g, bits + 1);
  c.g += std::uint32_t(bits + 1);
  if (field & 1u) {
    for (int f = 0; f < Animation::kBlockFramesStored; ++f) v[f] = std::int32_t(field >> 1);
    return;
  }
  const std::int32_t base = std::int32_t(field >> 1);
  const int w = int(ReadBits(c.global, c.g, 4)) + 1;
  c.g += 4;
  v[0] = base + std::int32_t(ReadBits(c.blocks, c.p0, w));
  if (c.frames == Animation::kBlockFramesStored)
    v[8] = base + std::int32_t(ReadBits(c.blocks, c.p0 + c.p1Delta, w));
  c.p0 += std::uint32_t(w);
  const int d = int(ReadBits(c.blocks, c.pd, 4));
  c.pd += 4;
  if (d != 0) {
    DeltaReader deltas(c.blocks, c.pd, d);
    for (int f = 1; f < c.s; ++f) v[f] = v[f - 1] + deltas.Next();
    c.pd = deltas.pos;
  } else {
    for (int f = 1; f < c.s; ++f) v[f] = v[0];
  }
  for (int f = c.frames; f < Animation::kBlockFramesStored; ++f) v[f] = v[c.s - 1];
}

// The rotation codes of an element at every produced frame, as DecodeBlockValues.
[[gnu::always_inline]] inline void DecodeBlockCodes(BlockKeyCursor& c, int* codes) {
  const std::uint32_t field = ReadBits(c.global, c.g, 4);
  c.g += 4;
  if (field & 1u) {
    for (int f = 0; f < Animation::kBlockFramesStored; ++f) codes[f] = int(field >> 1);
    return;
  }
  codes[0] = int(ReadBits(c.blocks, c.p0, 3));
  if (c.frames == Animation::kBlockFramesStored) codes[8] = int(ReadBits(c.blocks, c.p0 + c.p1Delta, 3));
  c.p0 += 3;
  for (int f = 1; f < c.s; ++f, c.pd += 3) codes[f] = int(ReadBits(c.blocks, c.pd, 3));
  for (int f = c.frames; f < Animation::kBlockFramesStored; ++f) codes[f] = codes[c.s - 1];
}

// 1 / (2^N - 1), with 1.0 for N = 0 and 1.
struct ScaleTable {
  float v[16];
  constexpr ScaleTable() : v() {
    v[0] = 1.0f;
    for (int n = 1; n < 16; ++n) v[n] = 1.0f / float((1 << n) - 1);
  }
};
inline constexpr ScaleTable kScale{};

// The value range of a kind's scalars: minimum and width.
struct Range {
  float min;
  float span;
};
// Kind 2 reads its own range; kind 3 has no scalars.
inline constexpr Range kKindRanges[16] = {
    {-kAngleHalf, kAngleRange},
    {-1.0f, 2.0f},
    {0.0f, 0.0f},
    {0.0f, 0.0f},
    {-10.0f, 20.0f},
    {-100.0f, 200.0f},
    {-1000.0f, 2000.0f},
    {-10000.0f, 20000.0f},
    {-100000.0f, 200000.0f},
};
inline Range KindRange(int kind) { return kKindRanges[kind & 15]; }
// A track's scalar range: its kind's, or for kind 2 the one stored at bit 'g' of the global
// part (two signed 16-bit bounds), 'g' then moved past it.
inline Range ReadTrackRange(const std::uint8_t* global, std::uint32_t& g, int kind) {
  if (kind != 2) return KindRange(kind);
  const float lo = float(std::int16_t(ReadBits(global, g, 16)));
  const float hi = float(std::int16_t(ReadBits(global, g + 16, 16)));
  g += 32;
  return Range{lo, hi - lo};
}
inline int RotationBits(int kind, int n) { return kind == 3 ? n : kPositionRotationBits; }

inline float Dequantise(std::int32_t q, const Range& r, int n) {
  return float(q) * r.span * kScale.v[n] + r.min;
}
// 2^-N for N = 0 .. 15: dividing by a power of two and multiplying by its reciprocal give the
// same float, and the product is the cheaper.
struct PowerTable {
  float v[16];
  constexpr PowerTable() : v() {
    for (int n = 0; n < 16; ++n) v[n] = 1.0f / float(1u << n);
  }
};
inline constexpr PowerTable kInversePower{};

inline float DequantiseComponent(std::int32_t q, int bits) {
  return float(q) * kComponentSpan * kInversePower.v[bits] + kComponentMin;
}

// The unit quaternion of a code and its three stored components; the identity when they
// leave nothing for the dropped component. The code picks the dropped component's place and
// sign through tables, with no branch on it: codes change from track to track.
inline ZQuat BuildQuat(int code, float a, float b, float c) {
  const float rest = 1.0f - a * a - b * b - c * c;
  if (rest <= 0.0f) return ZQuat{0.0f, 0.0f, 0.0f, 1.0f};
  static constexpr float kSign[2] = {-1.0f, 1.0f};
  // Component i of the quaternion is v[kPlace[drop][i]], v = (a, b, c, dropped).
  static constexpr std::uint8_t kPlace[4][4] = {{3, 0, 1, 2}, {0, 3, 1, 2}, {0, 1, 3, 2}, {0, 1, 2, 3}};
  const float v[4] = {a, b, c, std::sqrt(rest) * kSign[code & 1]};
  const std::uint8_t* place = kPlace[(code >> 1) & 3];  // codes have 3 bits
  return ZQuat{v[place[0]], v[place[1]], v[place[2]], v[place[3]]};
}

// ZQuat::Slerp for keys that BuildQuat made (unit by construction, so its check on the lengths
// is left out).
inline void SlerpKeys(ZQuat& out, const ZQuat& a, const ZQuat& b, float t) { ZQuat::SlerpUnit(out, a, b, t); }

inline float Blend(float a, float b, float t) { return a * (1.0f - t) + b * t; }
// Angles blend the shorter way through +-pi; the result is not wrapped back into -pi..pi.
inline float BlendAngle(float a, float b, float t) {
  if (std::fabs(a - b) > kAngleHalf) {
    if (a < 0.0f)
      a += kAngleRange;
    else
      b += kAngleRange;
  }
  float r = Blend(a, b, t);
  if (r > kAngleRange) r -= kAngleRange;
  return r;
}

// The key pair of a sample: keys i and i + 1 blended by t; both keys are key 0 when the
// animation has a single frame.
struct KeyPair {
  int i = 0;
  float t = 0.0f;
};
inline KeyPair KeyPairAt(int frameCount, float frame) {
  KeyPair k;
  if (frameCount < 2) return k;
  const float last = float(frameCount - 1);
  float x = frame;
  if (!(x > 0.0f)) x = 0.0f;  // also NaN
  if (x > last) x = last;
  k.i = int(std::floor(x));
  if (k.i >= frameCount - 1) k.i = frameCount - 2;
  k.t = x - float(k.i);
  return k;
}

// Writes one sampled track through the remap record layout.
inline void WriteRecord(float* rec, int kind, const ZQuat* q, const float* values) {
  if (!Animation::TrackHasRotation(kind)) {
    rec[0] = values[0];
    return;
  }
  rec[0] = q->x;
  rec[1] = q->y;
  rec[2] = q->z;
  rec[3] = q->w;
  if (kind >= 4) {
    rec[4] = rec[9] = values[0];
    rec[5] = rec[10] = values[1];
    rec[6] = rec[11] = values[2];
  }
}

}  // namespace vq::AnimTrackBits
