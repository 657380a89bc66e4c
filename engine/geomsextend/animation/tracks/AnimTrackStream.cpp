// The direct sampler: one frame pair decoded straight from the stream's bits.
//
// Three cursors walk the elements in step: the global part (constants, bases, widths), the
// block's start area (frame-0 offsets and codes) and its delta area. For each non-constant
// element the sampler reads the frame-0 value, adds the deltas up to the pair's first key and
// takes the next delta, or the next block's start offset when the pair straddles two blocks.
#include "engine/geomsextend/animation/tracks/AnimTrackStream.h"

#include <cmath>

#include "engine/geomsextend/animation/tracks/AnimTrackBits.h"

namespace vq::Animation {

using namespace AnimTrackBits;

namespace AnimTrackStreamImpl {

struct DirectCursor : BlockBitCursor {
  int j;  // first key's frame within the block
};

// Quantised keys j and j + 1 of a value element whose global field has `bits` + 1 bits.
// With `skip` only the cursors move.
[[gnu::always_inline]] inline void ValuePair(DirectCursor& c, int bits, bool skip, std::int32_t& qa,
                                             std::int32_t& qb) {
  // The field and the width after it usually share one window.
  const std::uint32_t head = ReadWindow(c.global, c.g);
  const std::uint32_t field = head & ((2u << bits) - 1u);
  const bool sameWindow = (c.g & 7) + std::uint32_t(bits) + 5u <= 24u;
  c.g += std::uint32_t(bits + 1);
  if (field & 1u) {
    qa = qb = std::int32_t(field >> 1);
    return;
  }
  const int w = int((sameWindow ? head >> (bits + 1) : ReadWindow(c.global, c.g)) & 15u) + 1;
  c.g += 4;
  const std::uint32_t start = c.p0;
  c.p0 += std::uint32_t(w);
  // Every element waits on the delta width before it to find its own: the width's 4 bits lie
  // in the first two bytes of its window, so that read is one load shorter than a window's.
  const std::uint8_t* at = c.blocks + (c.pd >> 3);
  const int d = int(((std::uint32_t(at[0]) | (std::uint32_t(at[1]) << 8)) >> (c.pd & 7)) & 15u);
  const std::uint32_t q = c.pd + 4;
  c.pd = q + std::uint32_t((c.s - 1) * d);
  if (skip) return;
  const std::int32_t base = std::int32_t(field >> 1);
  std::int32_t v = base + std::int32_t(ReadBits(c.blocks, start, w));
  const bool inBlock = c.j + 1 < c.s;
  if (d != 0) {
    // Each delta from its own window: no read waits on another, and nothing branches on where
    // a window runs out.
    for (int m = 0; m < c.j; ++m) v += SignExtend(ReadWindow(c.blocks, q + std::uint32_t(m * d)), d);
    qa = v;
    if (inBlock) qb = v + SignExtend(ReadWindow(c.blocks, q + std::uint32_t(c.j * d)), d);
  } else {
    qa = v;
    if (inBlock) qb = v;
  }
  if (inBlock) return;
  if (c.j == kFramesPerBlock - 1)
    qb = base + std::int32_t(ReadBits(c.blocks, start + c.p1Delta, w));
  else
    qb = v;  // a single-frame animation
}

[[gnu::always_inline]] inline void CodePair(DirectCursor& c, int& ca, int& cb) {
  const std::uint32_t field = ReadBits(c.global, c.g, 4);
  c.g += 4;
  if (field & 1u) {
    ca = cb = int(field >> 1);
    return;
  }
  const std::uint32_t start = c.p0;
  c.p0 += 3;
  const std::uint32_t deltas = c.pd;
  c.pd += std::uint32_t(3 * (c.s - 1));
  ca = int(c.j == 0 ? ReadBits(c.blocks, start, 3)
                    : ReadBits(c.blocks, deltas + 3u * std::uint32_t(c.j - 1), 3));
  if (c.j + 1 < c.s)
    cb = int(ReadBits(c.blocks, deltas + 3u * std::uint32_t(c.j), 3));
  else if (c.j == kFramesPerBlock - 1)
    cb = int(ReadBits(c.blocks, start + c.p1Delta, 3));
  else
    cb = ca;
}

}  // namespace AnimTrackStreamImpl

using namespace AnimTrackStreamImpl;

const std::uint8_t* ReadTrackIds(const void* stream, int* count) {
  const auto* s = static_cast<const std::uint8_t*>(stream);
  if (count) *count = s[0];
  return s + 1;
}

int GetTrackBlockIndex(int frameCount, float frame) { return KeyPairAt(frameCount, frame).i >> 3; }

int GetTrackBlockFloats(const void* stream) {
  const auto* s = static_cast<const std::uint8_t*>(stream);
  const int count = s[0];
  const std::uint8_t* types = s + 1 + 2 * count;
  int floats = 0;
  for (int k = 0; k < count; ++k) {
    const int kind = TrackKind(types[k]);
    floats += (TrackHasRotation(kind) ? kBlockFloatsPerRotation : 0) +
              TrackScalarCount(kind) * kBlockFloatsPerScalar;
  }
  return floats;
}

void SampleTrack(const void* stream, int frameCount, float frame, const std::int16_t* remap, float* out,
                 int idLimit) {
  if (frameCount < 1) return;
  const StreamHead h = ReadHead(stream, frameCount);
  const KeyPair key = KeyPairAt(frameCount, frame);
  const int block = key.i >> 3;
  DirectCursor c{BlockBitCursorAt(h, frameCount, block), key.i & 7};

  for (int k = 0; k < h.trackCount; ++k) {
    const int id = TrackIdAt(h.ids, k);
    if (id >= idLimit) break;
    const int kind = TrackKind(h.types[k]);
    const int n = TrackBits(h.types[k]);
    const int rec = remap[id];
    const bool skip = rec < 0;
    const Range range = ReadTrackRange(c.global, c.g, kind);
    ZQuat q{0.0f, 0.0f, 0.0f, 1.0f};
    if (TrackHasRotation(kind)) {
      const int bits = RotationBits(kind, n);
      int ca = 0, cb = 0;
      CodePair(c, ca, cb);
      std::int32_t qa[3] = {}, qb[3] = {};
      for (int e = 0; e < 3; ++e) ValuePair(c, bits, skip, qa[e], qb[e]);
      if (!skip) {
        const ZQuat a = BuildQuat(ca, DequantiseComponent(qa[0], bits), DequantiseComponent(qa[1], bits),
                                  DequantiseComponent(qa[2], bits));
        const ZQuat b = BuildQuat(cb, DequantiseComponent(qb[0], bits), DequantiseComponent(qb[1], bits),
                                  DequantiseComponent(qb[2], bits));
        SlerpKeys(q, a, b, key.t);
      }
    }
    float values[3];
    const int scalars = TrackScalarCount(kind);
    for (int e = 0; e < scalars; ++e) {
      std::int32_t qa = 0, qb = 0;
      ValuePair(c, n, skip, qa, qb);
      if (skip) continue;
      const float a = Dequantise(qa, range, n), b = Dequantise(qb, range, n);
      values[e] = kind == 0 ? BlendAngle(a, b, key.t) : Blend(a, b, key.t);
    }
    if (!skip) WriteRecord(out + rec, kind, &q, values);
  }
}

}  // namespace vq::Animation
