// The direct sampler: one frame pair decoded straight from the stream's bits.
//
// Three cursors walk the elements in step: the global part (constants, bases, widths), the
// block's start area (frame-0 offsets and codes) and its delta area. For each non-constant
// element the sampler reads the frame-0 value, adds the deltas up to the pair's first key and
// takes the next delta, or the next block's start offset when the pair straddles two blocks.
//
// Tracks go in runs: first the integer keys of every element of the run (the cursors' walk,
// one 8-byte read a field), then the floats of each track from them. Each loop then keeps its
// own values in registers. In a block of 8 frames the walk is compiled once for each first key
// 0 .. 7, so that adding up the deltas before it takes no branch on the data.
//
// With an offset table (ZAnimTrackOffsets) the sampler starts each element from its block entry
// instead of walking every element before it. The table keeps the value elements of all tracks
// in one row, so their keys decode in one loop and their floats four at a time.
#include "engine/geomsextend/animation/tracks/AnimTrackStream.h"

#include <cmath>
#include <cstring>

#include "engine/geomsextend/animation/tracks/AnimTrackBits.h"
#include "engine/geomsextend/animation/tracks/ZAnimTrackIndex.h"
#include "engine/geomsextend/animation/tracks/ZAnimTrackOffsets.h"

namespace vq::Animation {

using namespace AnimTrackBits;

namespace AnimTrackStreamImpl {

struct DirectCursor : BlockBitCursor {
  std::uint32_t globalSize;  // bytes the global part's reads may touch: up to the block data
  std::uint32_t blocksSize;  // bytes of the block data: up to the block table's last entry
  int j;                     // first key's frame within the block
};

// Tracks decoded together, and the most elements they hold: a kind-2 range (its two bounds
// taken as one element), a code, three components and three values a track at most.
constexpr int kRunTracks = 32;
constexpr int kRunElements = 7 * kRunTracks;

// Bits a read holds from its position on.
constexpr int kReadBits = 57;

// Quantised keys j and j + 1 of a value element whose global field has `bits` + 1 bits.
// kFull: the block has 8 frames (7 deltas an element). kChecked: see ReadLong. kJ: the pair's
// first key j when it is known at compile time (a full block's 0 .. 7), else -1 for c.j.
template <bool kFull, bool kChecked, int kJ>
[[gnu::always_inline]] inline void ValuePair(DirectCursor& c, int bits, std::int32_t& qa, std::int32_t& qb) {
  static_assert(kJ < 0 || kFull, "a known first key needs a full block");
  // The field and the start width after it (at most 16 + 4 bits) come from one read.
  const std::uint64_t head = ReadLong<kChecked>(c.global, c.g, c.globalSize);
  const std::uint32_t field = std::uint32_t(head) & ((2u << bits) - 1u);
  c.g += std::uint32_t(bits + 1);
  if (field & 1u) {
    qa = qb = std::int32_t(field >> 1);
    return;
  }
  const int w = int((head >> (bits + 1)) & 15u) + 1;
  c.g += 4;
  const std::uint32_t start = c.p0;
  c.p0 += std::uint32_t(w);
  std::uint64_t rest = ReadLong<kChecked>(c.blocks, c.pd, c.blocksSize);
  const int d = int(rest & 15u);
  const std::uint32_t q = c.pd + 4;
  c.pd = q + std::uint32_t((kFull ? kFramesPerBlock - 1 : c.s - 1) * d);
  const std::int32_t base = std::int32_t(field >> 1);
  const std::uint32_t startMask = (2u << (w - 1)) - 1u;  // w is 1 .. 16
  std::int32_t v = base + std::int32_t(std::uint32_t(ReadLong<kChecked>(c.blocks, start, c.blocksSize)) & startMask);
  // A field f of d bits is the signed number (f ^ half) - half.
  const std::uint32_t mask = (1u << d) - 1u, half = (1u << d) >> 1;
  if constexpr (kJ >= 0) {
    // Each delta from a read of its own: the reads are independent of one another, and with j
    // fixed the sum has no branch that the data could make hard to predict.
    std::int32_t sum = 0;
#pragma GCC unroll 7
    for (int m = 0; m < kJ; ++m)
      sum += std::int32_t((std::uint32_t(ReadLong<kChecked>(c.blocks, q + std::uint32_t(m * d), c.blocksSize)) &
                           mask) ^
                          half);
    v += sum - kJ * std::int32_t(half);
    qa = v;
    if constexpr (kJ < kFramesPerBlock - 1) {
      const std::uint32_t next = std::uint32_t(ReadLong<kChecked>(c.blocks, q + std::uint32_t(kJ * d), c.blocksSize));
      qb = v + std::int32_t((next & mask) ^ half) - std::int32_t(half);
    } else {
      qb = base +
           std::int32_t(std::uint32_t(ReadLong<kChecked>(c.blocks, start + c.p1Delta, c.blocksSize)) & startMask);
    }
    return;
  }
  // The deltas come from the width's read while it holds them, then from a read at the next one.
  rest >>= 4;
  int held = kReadBits - 4;
  std::int32_t sum = 0;
  for (int m = 0; m < c.j; ++m) {
    if (held < d) [[unlikely]] {
      rest = ReadLong<kChecked>(c.blocks, q + std::uint32_t(m * d), c.blocksSize);
      held = kReadBits;
    }
    sum += std::int32_t((std::uint32_t(rest) & mask) ^ half);
    rest >>= d;
    held -= d;
  }
  v += sum - c.j * std::int32_t(half);
  qa = v;
  if (kFull ? c.j < kFramesPerBlock - 1 : c.j + 1 < c.s) {
    if (held < d) [[unlikely]]
      rest = ReadLong<kChecked>(c.blocks, q + std::uint32_t(c.j * d), c.blocksSize);
    qb = v + std::int32_t((std::uint32_t(rest) & mask) ^ half) - std::int32_t(half);
  } else if (c.j == kFramesPerBlock - 1) {
    // Key 7's pair ends on the next block's first key.
    qb = base +
         std::int32_t(std::uint32_t(ReadLong<kChecked>(c.blocks, start + c.p1Delta, c.blocksSize)) & startMask);
  } else {
    qb = v;  // a single-frame animation
  }
}

template <bool kFull, bool kChecked, int kJ>
[[gnu::always_inline]] inline void CodePair(DirectCursor& c, std::int32_t& ca, std::int32_t& cb) {
  const int j = kJ >= 0 ? kJ : c.j;
  const std::uint32_t field = std::uint32_t(ReadLong<kChecked>(c.global, c.g, c.globalSize)) & 15u;
  c.g += 4;
  if (field & 1u) {
    ca = cb = std::int32_t(field >> 1);
    return;
  }
  const std::uint32_t start = c.p0;
  c.p0 += 3;
  // Seven codes of 3 bits: one read holds them all.
  const std::uint64_t codes = ReadLong<kChecked>(c.blocks, c.pd, c.blocksSize);
  c.pd += std::uint32_t(3 * (kFull ? kFramesPerBlock - 1 : c.s - 1));
  const std::uint32_t first = std::uint32_t(ReadLong<kChecked>(c.blocks, start, c.blocksSize)) & 7u;
  ca = std::int32_t(j == 0 ? first : std::uint32_t(codes >> (3 * (j - 1))) & 7u);
  if (kFull ? j < kFramesPerBlock - 1 : j + 1 < c.s)
    cb = std::int32_t(std::uint32_t(codes >> (3 * j)) & 7u);
  else if (j == kFramesPerBlock - 1)
    cb = std::int32_t(std::uint32_t(ReadLong<kChecked>(c.blocks, start + c.p1Delta, c.blocksSize)) & 7u);
  else
    cb = ca;
}

// The integer keys of tracks first .. last - 1, element by element into qa and qb (a kind-2
// range as its two bounds).
template <bool kFull, bool kChecked, int kJ>
void DecodePairs(DirectCursor& cursor, const std::uint8_t* types, int first, int last, std::int32_t* qa,
                 std::int32_t* qb) {
  // A copy the stores to qa and qb cannot alias, so that it stays in registers.
  DirectCursor c = cursor;
  for (int k = first; k < last; ++k) {
    const int kind = TrackKind(types[k]);
    const int n = TrackBits(types[k]);
    if (kind == 2) {
      const std::uint64_t bounds = ReadLong<kChecked>(c.global, c.g, c.globalSize);
      c.g += 32;
      *qa++ = std::int16_t(bounds);
      *qb++ = std::int16_t(bounds >> 16);
    }
    if (TrackHasRotation(kind)) {
      CodePair<kFull, kChecked, kJ>(c, qa[0], qb[0]);
      const int bits = RotationBits(kind, n);
      ValuePair<kFull, kChecked, kJ>(c, bits, qa[1], qb[1]);
      ValuePair<kFull, kChecked, kJ>(c, bits, qa[2], qb[2]);
      ValuePair<kFull, kChecked, kJ>(c, bits, qa[3], qb[3]);
      qa += 4;
      qb += 4;
    }
    for (int i = TrackScalarCount(kind); i > 0; --i) ValuePair<kFull, kChecked, kJ>(c, n, *qa++, *qb++);
  }
  cursor = c;
}

// One track's record from its integer keys a (the pair's first) and b: the rotation's code and
// components, then the scalars, dequantised and blended.
template <typename Key>
[[gnu::always_inline]] inline void WriteTrack(float* rec, int kind, int n, const Range& range, const Key* qa,
                                              const Key* qb, float t) {
  if (!TrackHasRotation(kind)) {
    // One value, most tracks of a channel stream: straight to its record.
    const float a = Dequantise(qa[0], range, n), b = Dequantise(qb[0], range, n);
    rec[0] = kind == 0 ? BlendAngle(a, b, t) : Blend(a, b, t);
    return;
  }
  const int bits = RotationBits(kind, n);
  const ZQuat a = BuildQuat(qa[0], DequantiseComponent(qa[1], bits), DequantiseComponent(qa[2], bits),
                            DequantiseComponent(qa[3], bits));
  const ZQuat b = BuildQuat(qb[0], DequantiseComponent(qb[1], bits), DequantiseComponent(qb[2], bits),
                            DequantiseComponent(qb[3], bits));
  ZQuat q;
  SlerpKeys(q, a, b, t);
  float values[3];
  for (int e = 0; e < TrackScalarCount(kind); ++e) {
    const float x = Dequantise(qa[4 + e], range, n), y = Dequantise(qb[4 + e], range, n);
    values[e] = Blend(x, y, t);
  }
  WriteRecord(rec, kind, &q, values);
}

// The records of tracks first .. last - 1 from their integer keys (the key arithmetic inline).
[[gnu::flatten]] void WriteTracks(const StreamHead& h, int first, int last, const std::int32_t* qa,
                                  const std::int32_t* qb, float t, const std::int16_t* remap, float* out) {
  for (int k = first; k < last; ++k) {
    const int kind = TrackKind(h.types[k]);
    const int n = TrackBits(h.types[k]);
    const int rec = remap[TrackIdAt(h.ids, k)];
    const int elements = (TrackHasRotation(kind) ? 4 : 0) + TrackScalarCount(kind);
    Range range = KindRange(kind);
    if (kind == 2) {
      range = Range{float(*qa), float(*qb) - float(*qa)};
      ++qa;
      ++qb;
    }
    if (rec >= 0) WriteTrack(out + rec, kind, n, range, qa, qb, t);
    qa += elements;
    qb += elements;
  }
}

template <bool kFull, bool kChecked, int kJ = -1>
void SampleTracks(const StreamHead& h, DirectCursor c, float t, int trackCount, const std::int16_t* remap,
                  float* out) {
  std::int32_t qa[kRunElements], qb[kRunElements];
  for (int first = 0; first < trackCount; first += kRunTracks) {
    const int last = trackCount - first < kRunTracks ? trackCount : first + kRunTracks;
    DecodePairs<kFull, kChecked, kJ>(c, h.types, first, last, qa, qb);
    WriteTracks(h, first, last, qa, qb, t, remap, out);
  }
}

// A full block's walk with the pair's first key as a constant: one copy for each.
template <bool kChecked>
void SampleFullBlock(const StreamHead& h, const DirectCursor& c, float t, int trackCount, const std::int16_t* remap,
                     float* out) {
  switch (c.j) {
    case 0: SampleTracks<true, kChecked, 0>(h, c, t, trackCount, remap, out); break;
    case 1: SampleTracks<true, kChecked, 1>(h, c, t, trackCount, remap, out); break;
    case 2: SampleTracks<true, kChecked, 2>(h, c, t, trackCount, remap, out); break;
    case 3: SampleTracks<true, kChecked, 3>(h, c, t, trackCount, remap, out); break;
    case 4: SampleTracks<true, kChecked, 4>(h, c, t, trackCount, remap, out); break;
    case 5: SampleTracks<true, kChecked, 5>(h, c, t, trackCount, remap, out); break;
    case 6: SampleTracks<true, kChecked, 6>(h, c, t, trackCount, remap, out); break;
    default: SampleTracks<true, kChecked, 7>(h, c, t, trackCount, remap, out); break;
  }
}

// ---- sampling through an offset table ----

// The mask of a field of d bits (0 .. 15) and its sign bit: looked up, which takes fewer
// instructions than the shifts by d.
struct FieldMaskTable {
  std::uint32_t mask[16];
  std::uint32_t half[16];
  constexpr FieldMaskTable() : mask(), half() {
    for (int d = 0; d < 16; ++d) {
      mask[d] = (1u << d) - 1u;
      half[d] = (1u << d) >> 1;
    }
  }
};
inline constexpr FieldMaskTable kFieldMasks{};

using OffsetKey = ZAnimTrackOffsets::Key;

// The quantised key pair of a value element from its entry in the block's row (and in the next
// block's, for the pair that ends on the next block's first key). kJ: the pair's first key in a
// full block, known at compile time, or -1 for j in a block of s frames. The fields are the
// differences from one frame's key to the next: the pair adds them up from the nearer of the
// entry's two keys, forward from frame 0 or 4, or back from frame 4 for frames 2 and 3. A
// constant element has width 0: its fields read as zero differences.
template <bool kChecked, int kJ>
[[gnu::always_inline]] inline void OffsetValuePair(const OffsetKey& e, const OffsetKey& next, const std::uint8_t* blocks,
                                                   std::uint32_t size, int j, int s, std::int32_t& qa,
                                                   std::int32_t& qb) {
  const std::uint32_t d = e.at & 15u, q = e.at >> 4;
  // A field f of d bits is the signed number (f ^ half) - half.
  const std::uint32_t mask = kFieldMasks.mask[d], half = kFieldMasks.half[d];
  const std::int32_t h = std::int32_t(half);
  if constexpr (kJ >= 0) {
    // The fields from kFrom on, at most three, from one read: three of the widest fields (15
    // bits) take 45 of the 57 bits a read holds.
    constexpr int kFrom = kJ < 2 ? 0 : (kJ < 4 ? kJ : 4);
    const std::uint64_t w = ReadLong<kChecked>(blocks, q + std::uint32_t(kFrom) * d, size);
    const auto held = [&](int m) {
      return std::int32_t((std::uint32_t(w >> (std::uint32_t(m - kFrom) * d)) & mask) ^ half);
    };
    if constexpr (kJ < 2) {
      qa = kJ == 0 ? e.first : e.first + held(0) - h;
      qb = qa + held(kJ) - h;
    } else if constexpr (kJ < 4) {
      qb = kJ == 3 ? e.mid : e.mid - held(3) + h;
      qa = qb - held(kJ) + h;
    } else {
      std::int32_t sum = 0;
#pragma GCC unroll 3
      for (int m = 4; m < kJ; ++m) sum += held(m);
      qa = e.mid + sum - (kJ - 4) * h;
      if constexpr (kJ < kFramesPerBlock - 1)
        qb = qa + held(kJ) - h;
      else
        qb = next.first;
    }
    return;
  }
  const auto field = [&](int m) {
    return std::int32_t((std::uint32_t(ReadLong<kChecked>(blocks, q + std::uint32_t(m) * d, size)) & mask) ^ half);
  };
  const int from = j < 4 ? 0 : 4;
  std::int32_t sum = 0;
  for (int m = from; m < j; ++m) sum += field(m);
  qa = (j < 4 ? e.first : e.mid) + sum - (j - from) * h;
  if (j + 1 < s)
    qb = qa + field(j) - h;
  else if (j == kFramesPerBlock - 1)
    qb = next.first;
  else
    qb = qa;  // a single-frame animation
}

// A rotation code's pair: codes are stored whole, 3 bits a frame after the first.
template <bool kChecked, int kJ>
[[gnu::always_inline]] inline void OffsetCodePair(const OffsetKey& e, const OffsetKey& next, const std::uint8_t* blocks,
                                                  std::uint32_t size, int j, int s, std::int32_t& ca,
                                                  std::int32_t& cb) {
  if ((e.at & 15u) == 0) {
    ca = cb = e.first;
    return;
  }
  const int jj = kJ >= 0 ? kJ : j;
  const std::uint64_t codes = ReadLong<kChecked>(blocks, e.at >> 4, size);
  ca = jj == 0 ? e.first : std::int32_t(std::uint32_t(codes >> (3 * (jj - 1))) & 7u);
  if (kJ >= 0 ? kJ < kFramesPerBlock - 1 : jj + 1 < s)
    cb = std::int32_t(std::uint32_t(codes >> (3 * jj)) & 7u);
  else if (jj == kFramesPerBlock - 1)
    cb = next.first;
  else
    cb = ca;
}

// The integer key pairs of lanes lane0 .. lane0 + count - 1 into qa and qb, and zeros up to the
// next multiple of 4.
template <bool kChecked, int kJ>
void DecodeOffsetLanes(const ZAnimTrackOffsets& o, const OffsetKey* row, const OffsetKey* next, int j, int s,
                       int lane0, int count, std::int32_t* qa, std::int32_t* qb) {
  const std::uint8_t* blocks = o.GetBlockData();
  const std::uint32_t size = o.GetBlockDataBytes();
  row += lane0;
  next += lane0;
  for (int i = 0; i < count; ++i) OffsetValuePair<kChecked, kJ>(row[i], next[i], blocks, size, j, s, qa[i], qb[i]);
  for (int i = count; i & 3; ++i) qa[i] = qb[i] = 0;
}

using Float4 = float __attribute__((vector_size(16)));
using Int4 = std::int32_t __attribute__((vector_size(16)));

template <typename V, typename T>
[[gnu::always_inline]] inline V Load4(const T* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The floats of lanes lane0 .. lane0 + count - 1, four at a time: both keys dequantised into fa
// and fb, and their blend, the shorter way through +-pi on angle lanes. Every lane makes the
// float operations of Dequantise or DequantiseComponent, Blend and BlendAngle in their order,
// so the bits are theirs: on a lane that does not wrap the shift added is -0 and the one taken
// off +0, which leave every float as it was.
void BlendLanes(const ZAnimTrackOffsets::Lanes& lanes, int lane0, int count, const std::int32_t* qa,
                const std::int32_t* qb, float t, float* fa, float* fb, float* blend) {
  const float* spans = lanes.span.data() + lane0;
  const float* scales = lanes.scale.data() + lane0;
  const float* mins = lanes.min.data() + lane0;
  const std::int32_t* angles = lanes.angle.data() + lane0;
  const Float4 tt = {t, t, t, t};
  const Float4 u = 1.0f - tt;
  const Float4 half = {kAngleHalf, kAngleHalf, kAngleHalf, kAngleHalf};
  const Float4 range = {kAngleRange, kAngleRange, kAngleRange, kAngleRange};
  const Float4 zero = {0.0f, 0.0f, 0.0f, 0.0f};
  const Int4 absMask = ~Int4(-zero);
  const Int4 rangeBits = Int4(range);
  const Int4 minusZeroBits = Int4(-zero);
  const Int4 swapBits = rangeBits ^ minusZeroBits;  // -0 ^ swapBits is the range
  for (int i = 0; i < count; i += 4) {
    const Float4 span = Load4<Float4>(spans + i), scale = Load4<Float4>(scales + i), min = Load4<Float4>(mins + i);
    const Int4 angle = Load4<Int4>(angles + i);
    Float4 a = __builtin_convertvector(Load4<Int4>(qa + i), Float4) * span * scale + min;
    Float4 b = __builtin_convertvector(Load4<Int4>(qb + i), Float4) * span * scale + min;
    std::memcpy(fa + i, &a, sizeof a);
    std::memcpy(fb + i, &b, sizeof b);
    const Int4 wrap = (Float4(Int4(a - b) & absMask) > half) & angle;
    const Int4 low = a < zero;
    a += Float4(((wrap & low) & swapBits) ^ minusZeroBits);
    b += Float4(((wrap & ~low) & swapBits) ^ minusZeroBits);
    Float4 r = a * u + b * tt;
    r -= Float4((r > range) & angle & rangeBits);
    std::memcpy(blend + i, &r, sizeof r);
  }
}

// A track's record with a rotation: its code pair, its components' floats fa and fb, and its
// scalars' blends. Out of line, so that the loop over the tracks keeps its registers for the
// tracks of one value, most tracks of a channel stream; the slerp in line, as in the walk:
// called, its keys and its result go through memory, and a sample takes half as long again.
template <bool kChecked, int kJ>
[[gnu::noinline, gnu::flatten]] void WriteOffsetRotation(const ZAnimTrackOffsets::Track& tr, const OffsetKey& code,
                                           const OffsetKey& nextCode, const std::uint8_t* blocks, std::uint32_t size,
                                           int j, int s, const float* fa, const float* fb, const float* values,
                                           float t, float* rec) {
  std::int32_t ca, cb;
  OffsetCodePair<kChecked, kJ>(code, nextCode, blocks, size, j, s, ca, cb);
  const ZQuat a = BuildQuat(ca, fa[0], fa[1], fa[2]);
  const ZQuat b = BuildQuat(cb, fb[0], fb[1], fb[2]);
  ZQuat q;
  SlerpKeys(q, a, b, t);
  WriteRecord(rec, tr.kind, &q, values);
}

// The records of the tracks below idLimit that the remap writes, from one block's row, a run of
// tracks at a time: the integer keys of the run's lanes, then their floats four lanes at a
// time, then each track's record from them (a rotation from its code and components).
template <bool kChecked, int kJ>
void SampleOffsetRow(const ZAnimTrackOffsets& o, const OffsetKey* row, const OffsetKey* next, int j, int s, float t,
                     const std::int16_t* remap, float* out, int idLimit) {
  const ZAnimTrackOffsets::Track* tracks = o.GetTracks().data();
  const int trackCount = int(o.GetTracks().size());
  const std::uint8_t* blocks = o.GetBlockData();
  const std::uint32_t size = o.GetBlockDataBytes();
  const OffsetKey* codes = row + o.GetLaneCount();
  const OffsetKey* nextCodes = next + o.GetLaneCount();
  static_assert(ZAnimTrackOffsets::kRunLanes % 4 == 0, "a run's lanes are blended four at a time");
  alignas(16) std::int32_t qa[ZAnimTrackOffsets::kRunLanes], qb[ZAnimTrackOffsets::kRunLanes];
  alignas(16) float fa[ZAnimTrackOffsets::kRunLanes], fb[ZAnimTrackOffsets::kRunLanes];
  alignas(16) float blend[ZAnimTrackOffsets::kRunLanes];
  for (const ZAnimTrackOffsets::Run& run : o.GetRuns()) {
    // Ids ascend: the tracks sampled are those before the first id at the limit.
    int end = run.end;
    if (tracks[end - 1].id >= idLimit) {
      end = run.first;
      while (tracks[end].id < idLimit) ++end;
    }
    const int lane0 = tracks[run.first].first;
    const int lanes = (end < trackCount ? tracks[end].first : o.GetLaneCount()) - lane0;
    DecodeOffsetLanes<kChecked, kJ>(o, row, next, j, s, lane0, lanes, qa, qb);
    BlendLanes(o.GetLanes(), lane0, lanes, qa, qb, t, fa, fb, blend);
    for (int k = run.first; k < end; ++k) {
      const ZAnimTrackOffsets::Track& tr = tracks[k];
      const int rec = remap[tr.id];
      if (rec < 0) continue;
      const int i = tr.first - lane0;
      if (!TrackHasRotation(tr.kind)) {
        out[rec] = blend[i];
        continue;
      }
      WriteOffsetRotation<kChecked, kJ>(tr, codes[tr.code], nextCodes[tr.code], blocks, size, j, s, fa + i, fb + i,
                                        blend + i + 3, t, out + rec);
    }
    if (end < run.end) break;  // the limit lies in this run
  }
}

template <bool kChecked>
void SampleOffsetFullBlock(const ZAnimTrackOffsets& o, const OffsetKey* row, const OffsetKey* next, int j, float t,
                           const std::int16_t* remap, float* out, int idLimit) {
  constexpr int s = kFramesPerBlock;
  switch (j) {
    case 0: SampleOffsetRow<kChecked, 0>(o, row, next, j, s, t, remap, out, idLimit); break;
    case 1: SampleOffsetRow<kChecked, 1>(o, row, next, j, s, t, remap, out, idLimit); break;
    case 2: SampleOffsetRow<kChecked, 2>(o, row, next, j, s, t, remap, out, idLimit); break;
    case 3: SampleOffsetRow<kChecked, 3>(o, row, next, j, s, t, remap, out, idLimit); break;
    case 4: SampleOffsetRow<kChecked, 4>(o, row, next, j, s, t, remap, out, idLimit); break;
    case 5: SampleOffsetRow<kChecked, 5>(o, row, next, j, s, t, remap, out, idLimit); break;
    case 6: SampleOffsetRow<kChecked, 6>(o, row, next, j, s, t, remap, out, idLimit); break;
    default: SampleOffsetRow<kChecked, 7>(o, row, next, j, s, t, remap, out, idLimit); break;
  }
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
  // Ids ascend: the tracks sampled are those before the first id at the limit.
  int trackCount = 0;
  while (trackCount < h.trackCount && TrackIdAt(h.ids, trackCount) < idLimit) ++trackCount;
  const KeyPair key = KeyPairAt(frameCount, frame);
  const int block = key.i >> 3;
  // The block data ends at the block table's last entry: the validator keeps every block's
  // fields before it (and checks the table whenever some element has block data, the only
  // case in which the sampler reads there). The fields block b reads lie before its end, and
  // those of the next block's start area before that block's start plus S bytes; the global
  // part's before the block table.
  DirectCursor c{BlockBitCursorAt(h, frameCount, block), std::uint32_t(h.blocks - h.global),
                 2u * std::uint32_t(ReadU16(h.table + 2 * h.blockCount)), key.i & 7};
  const std::uint32_t blockReadsEnd = block + 1 < h.blockCount
                                          ? 2u * std::uint32_t(ReadU16(h.table + 2 * (block + 1))) +
                                                std::uint32_t(h.startBytes)
                                          : c.blocksSize;
  // Unchecked reads when every 8-byte read of a field stays inside the data.
  const bool unchecked = std::uint32_t(h.table - h.global) + 7 <= c.globalSize && blockReadsEnd + 7 <= c.blocksSize;
  if (c.s == kFramesPerBlock) {
    if (unchecked)
      SampleFullBlock<false>(h, c, key.t, trackCount, remap, out);
    else
      SampleFullBlock<true>(h, c, key.t, trackCount, remap, out);
  } else {
    SampleTracks<false, true>(h, c, key.t, trackCount, remap, out);
  }
}

[[gnu::flatten]] void SampleTrackIndexed(const ZAnimTrackIndex* index, const void* stream, int frameCount,
                                         float frame, const std::int16_t* remap, float* out, int idLimit) {
  if (!index || !index->IsBuiltFor(stream, frameCount)) {
    SampleTrack(stream, frameCount, frame, remap, out, idLimit);
    return;
  }
  const KeyPair key = KeyPairAt(frameCount, frame);
  const std::int16_t* a = index->GetRow(key.i);
  const std::int16_t* b = frameCount < 2 ? a : a + index->GetElementCount();
  for (const ZAnimTrackIndex::Track& tr : index->GetTracks()) {
    if (tr.id >= idLimit) break;  // ids ascend
    const int rec = remap[tr.id];
    if (rec < 0) continue;
    const Range range = tr.kind == 2 ? Range{float(tr.lo), float(tr.hi) - float(tr.lo)} : KindRange(tr.kind);
    WriteTrack(out + rec, tr.kind, tr.bits, range, a + tr.first, b + tr.first, key.t);
  }
}

void SampleTrackOffsets(const ZAnimTrackOffsets* offsets, const void* stream, int frameCount, float frame,
                        const std::int16_t* remap, float* out, int idLimit) {
  if (!offsets || !offsets->IsBuiltFor(stream, frameCount)) {
    SampleTrack(stream, frameCount, frame, remap, out, idLimit);
    return;
  }
  const KeyPair key = KeyPairAt(frameCount, frame);
  const int block = key.i >> 3, j = key.i & 7;
  const OffsetKey* row = offsets->GetRow(block);
  const OffsetKey* next = block + 1 < offsets->GetBlockCount() ? offsets->GetRow(block + 1) : row;
  if (frameCount - block * kFramesPerBlock >= kFramesPerBlock) {
    if (offsets->IsUnchecked(block))
      SampleOffsetFullBlock<false>(*offsets, row, next, j, key.t, remap, out, idLimit);
    else
      SampleOffsetFullBlock<true>(*offsets, row, next, j, key.t, remap, out, idLimit);
  } else {
    SampleOffsetRow<true, -1>(*offsets, row, next, j, frameCount - block * kFramesPerBlock, key.t, remap, out,
                              idLimit);
  }
}

}  // namespace vq::Animation
