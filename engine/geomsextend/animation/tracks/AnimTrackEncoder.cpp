// The track-stream encoder: quantise, choose constants, bases and widths, lay out the parts.
#include "engine/geomsextend/animation/tracks/AnimTrackEncoder.h"

#include <algorithm>
#include <cmath>

#include "engine/geomsextend/animation/tracks/AnimTrackBits.h"
#include "engine/geomsextend/animation/tracks/AnimTrackStream.h"

namespace vq::Animation {

using namespace AnimTrackBits;

namespace AnimTrackEncoderImpl {

constexpr int kMaxFrames = 32767;
constexpr int kMaxWidth = 16;       // start offsets: a 4-bit W - 1
constexpr int kMaxDeltaWidth = 15;  // deltas: a 4-bit D

// Packs fields lowest bit first, the order ReadBits takes them out in, and lets a field straddle
// bytes. Position counts from 0, so the vector must start empty and grow only through this writer.
// Put(5, 3) then Put(1, 2) gives the byte 5 + 8 = 13.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& bytes) : m_bytes(bytes) {}
  // Bits of the value above n are dropped, so a negative delta cast to unsigned lands as its n-bit
  // two's complement; n = 0 writes nothing.
  void Put(std::uint32_t value, int n) {
    for (int i = 0; i < n; ++i, ++m_pos) {
      if ((m_pos & 7) == 0) m_bytes.push_back(0);
      if ((value >> i) & 1u) m_bytes.back() |= std::uint8_t(1u << (m_pos & 7));
    }
  }
  // Pads with zero bits to a multiple of `bits`.
  void Align(int bits) {
    while (m_pos % std::uint64_t(bits)) Put(0, 1);
  }
  std::uint64_t Position() const { return m_pos; }

 private:
  std::vector<std::uint8_t>& m_bytes;
  std::uint64_t m_pos = 0;
};

// One element of the global part: a rotation code (bits 0) or a value of `bits` bits, its
// quantised keys, and what the encoder chose for it.
struct Element {
  bool code = false;
  int bits = 0;
  // One entry per frame, in frame order.
  std::vector<std::int32_t> q;
  bool constant = false;
  // The smallest key among the block starts, not among all frames: keys inside a block may lie
  // below it, since signed deltas reach them.
  std::int32_t base = 0;
  int width = 0;
};

// Bits needed for an offset: 0 gives 0, 7 gives 3, 8 gives 4.
int UnsignedWidth(std::int32_t v) {
  int n = 0;
  while (n < 31 && (std::int64_t(1) << n) <= v) ++n;
  return n;
}

// Smallest two's complement width that holds v: -4 fits 3 bits (-4 .. 3), while 4 needs 4.
int SignedWidth(std::int32_t v) {
  if (v == 0) return 0;
  int n = 1;
  while (v < -(std::int32_t(1) << (n - 1)) || v > (std::int32_t(1) << (n - 1)) - 1) ++n;
  return n;
}

bool Fail(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

}  // namespace AnimTrackEncoderImpl

using namespace AnimTrackEncoderImpl;

// Quantises every track into elements first, because widths depend on all frames, then writes the
// global part, the blocks and their table. Elements must stay in the order DecodeTrackBlock walks:
// code, three components, scalars. The stream is appended to `out` only on success; a failure
// leaves `out` as it was.
bool EncodeTrackStream(const std::vector<TrackKeys>& tracks, int frameCount, std::vector<std::uint8_t>* out,
                       std::string* why) {
  if (frameCount < 1 || frameCount > kMaxFrames) return Fail(why, "frame count outside 1 .. 32767");
  if (tracks.size() > 255) return Fail(why, "more than 255 tracks");
  const std::size_t frames = std::size_t(frameCount);

  std::vector<Element> elements;
  std::vector<std::int16_t> rangeWords;  // kind 2 min and max, track by track
  for (std::size_t k = 0; k < tracks.size(); ++k) {
    const TrackKeys& t = tracks[k];
    const std::string which = "track " + std::to_string(t.id) + ": ";
    if (t.id < 0 || t.id >= kNoIdLimit) return Fail(why, which + "id outside 0 .. 65534");
    // SampleTrackBlock stops at the first id at or above its limit, which works only with
    // ascending ids.
    if (k > 0 && t.id <= tracks[k - 1].id) return Fail(why, which + "ids must ascend");
    if (t.kind < 0 || t.kind >= kTrackKindCount) return Fail(why, which + "kind outside 0 .. 8");
    if (t.bits < 0 || t.bits > 15) return Fail(why, which + "bits outside 0 .. 15");
    const int scalars = TrackScalarCount(t.kind);
    if (t.values.size() != frames * std::size_t(scalars)) return Fail(why, which + "wrong number of values");
    if (TrackHasRotation(t.kind) != (t.rotations.size() == frames) ||
        (!TrackHasRotation(t.kind) && !t.rotations.empty()))
      return Fail(why, which + "wrong number of rotations");

    if (TrackHasRotation(t.kind)) {
      const int bits = RotationBits(t.kind, t.bits);
      Element code;
      code.code = true;
      Element comp[3];
      for (Element& c : comp) c.bits = bits;
      for (const ZQuat& in : t.rotations) {
        float v[4] = {in.x, in.y, in.z, in.w};
        const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
        // Written as a negation so that a NaN length fails too.
        if (!(len > 1e-6f) || !std::isfinite(len)) return Fail(why, which + "rotation is not a quaternion");
        // The largest component is dropped and later rebuilt from the unit length. The other three
        // then cannot exceed 0.7071 in size, which is why a range of -0.71 .. 0.71 holds them.
        int drop = 0;
        for (int i = 0; i < 4; ++i) {
          v[i] /= len;
          if (std::fabs(v[i]) > std::fabs(v[drop])) drop = i;
        }
        // Place in the upper two bits, sign in the lowest: the identity drops w, which is
        // positive, so its code is 2 * 3 + 1 = 7.
        code.q.push_back(2 * drop + (v[drop] >= 0.0f ? 1 : 0));
        const double steps = double(1u << bits);
        for (int i = 0, e = 0; i < 4; ++i) {
          if (i == drop) continue;
          // The divisor is 2^bits, as in DequantiseComponent, so at 12 bits a component of 0
          // becomes exactly 2048. Rounding can reach 2^bits itself: 0.7071 at 3 bits gives 8,
          // which the clamp brings down to 7.
          const double q =
              std::lround((double(v[i]) - double(kComponentMin)) * steps / double(kComponentSpan));
          comp[e++].q.push_back(std::int32_t(std::clamp(q, 0.0, steps - 1.0)));
        }
      }
      elements.push_back(std::move(code));
      for (Element& c : comp) elements.push_back(std::move(c));
    }

    Range range = KindRange(t.kind);
    if (t.kind == 2) {
      std::int32_t lo = t.rangeMin, hi = t.rangeMax;
      // Both bounds zero asks for a range taken from the keys, widened to whole numbers because
      // the stream stores integers: -1.25 .. 3.5 becomes -2 .. 4.
      if (lo == 0 && hi == 0 && !t.values.empty()) {
        const auto [mn, mx] = std::minmax_element(t.values.begin(), t.values.end());
        if (!(*mn >= -32768.0f && *mx <= 32767.0f)) return Fail(why, which + "values outside a 16-bit range");
        lo = std::int32_t(std::floor(*mn));
        hi = std::int32_t(std::ceil(*mx));
      }
      if (hi < lo) return Fail(why, which + "range maximum below its minimum");
      rangeWords.push_back(std::int16_t(lo));
      rangeWords.push_back(std::int16_t(hi));
      range = Range{float(lo), float(hi - lo)};
    }
    // One less than a power of two, to match kScale, so both ends of the range have a level. With
    // 0 bits there is one level and each key decodes to the minimum.
    const double levels = double((1u << t.bits) - 1u);
    // Tolerates float rounding just outside the range; the clamp below pulls such keys back in.
    const float slack = range.span * 1e-5f;
    for (int e = 0; e < scalars; ++e) {
      Element el;
      el.bits = t.bits;
      for (std::size_t f = 0; f < frames; ++f) {
        const float v = t.values[f * std::size_t(scalars) + std::size_t(e)];
        if (!(v >= range.min - slack && v <= range.min + range.span + slack))
          return Fail(why, which + "value outside the kind's range");
        // A zero span would divide by zero, so its keys become 0. For kind 1 at 8 bits, 0.0 gives
        // 127.5, rounded to 128.
        const double q =
            range.span > 0.0f ? std::lround(double(v - range.min) / double(range.span) * levels) : 0.0;
        el.q.push_back(std::int32_t(std::clamp(q, 0.0, levels)));
      }
      elements.push_back(std::move(el));
    }
  }

  // Constants, bases and start widths; the start area's size.
  const int blockCount = BlockCountOf(frameCount);
  int startBits = 0;
  for (Element& el : elements) {
    // Compared after quantising, so motion smaller than a step also counts as constant and takes
    // no room in the blocks.
    el.constant = std::all_of(el.q.begin(), el.q.end(), [&](std::int32_t v) { return v == el.q[0]; });
    if (el.constant) continue;
    if (el.code) {
      startBits += 3;
      continue;
    }
    std::int32_t lo = el.q[0], hi = el.q[0];
    for (int b = 0; b < blockCount; ++b) {
      lo = std::min(lo, el.q[std::size_t(b) * kFramesPerBlock]);
      hi = std::max(hi, el.q[std::size_t(b) * kFramesPerBlock]);
    }
    el.base = lo;
    // At least 1, since the stream stores W - 1. Block starts 100, 107 and 103 give base 100 and
    // width 3.
    el.width = std::max(1, UnsignedWidth(hi - lo));
    if (el.width > kMaxWidth) return Fail(why, "start offset wider than 16 bits");
    startBits += el.width;
  }
  // Widths are per element, not per block, so one size serves all blocks and leads the decoder to
  // each delta area.
  const int startBytes = (startBits + 7) / 8;

  // Global part.
  std::vector<std::uint8_t> global;
  {
    BitWriter w(global);
    std::size_t e = 0, r = 0;
    for (const TrackKeys& t : tracks) {
      if (t.kind == 2) {
        w.Put(std::uint16_t(rangeWords[r]), 16);
        w.Put(std::uint16_t(rangeWords[r + 1]), 16);
        r += 2;
      }
      const int count = (TrackHasRotation(t.kind) ? 4 : 0) + TrackScalarCount(t.kind);
      for (int i = 0; i < count; ++i, ++e) {
        const Element& el = elements[e];
        if (el.code) {
          w.Put(el.constant ? 1u | (std::uint32_t(el.q[0]) << 1) : 0u, 4);
          continue;
        }
        // The lowest bit marks a constant: 9 is written as 19, a base of 9 as 18 with its width
        // after it.
        w.Put(el.constant ? 1u | (std::uint32_t(el.q[0]) << 1) : std::uint32_t(el.base) << 1, el.bits + 1);
        if (!el.constant) w.Put(std::uint32_t(el.width - 1), 4);
      }
    }
    w.Align(16);
  }

  // Blocks, each starting on a 16-bit word.
  std::vector<std::uint8_t> blocks;
  std::vector<std::uint32_t> table;
  {
    BitWriter w(blocks);
    for (int b = 0; b < blockCount; ++b) {
      // Exact, because each block ends aligned to 16 bits.
      table.push_back(std::uint32_t(w.Position() / 16));
      const std::size_t first = std::size_t(b) * kFramesPerBlock;
      const std::size_t s = std::min<std::size_t>(kFramesPerBlock, frames - first);
      for (const Element& el : elements) {
        if (el.constant) continue;
        if (el.code)
          w.Put(std::uint32_t(el.q[first]), 3);
        else
          w.Put(std::uint32_t(el.q[first] - el.base), el.width);
      }
      w.Align(8);
      while (w.Position() < 16u * table.back() + 8u * std::uint64_t(startBytes)) w.Put(0, 8);
      for (const Element& el : elements) {
        if (el.constant) continue;
        if (el.code) {
          for (std::size_t f = 1; f < s; ++f) w.Put(std::uint32_t(el.q[first + f]), 3);
          continue;
        }
        // Deltas start from the block's own first key, so a jump across a block boundary needs no
        // delta. Keys 100, 102, 99 give 2 and -3, hence D = 3; unchanged keys give D = 0 and cost
        // just these 4 bits.
        int d = 0;
        for (std::size_t f = 1; f < s; ++f)
          d = std::max(d, SignedWidth(el.q[first + f] - el.q[first + f - 1]));
        // Reachable with 15-bit keys: a step from 0 to 16384 needs 16 bits.
        if (d > kMaxDeltaWidth)
          return Fail(why, "a key differs from the previous by more than 15-bit deltas hold");
        w.Put(std::uint32_t(d), 4);
        for (std::size_t f = 1; f < s; ++f) w.Put(std::uint32_t(el.q[first + f] - el.q[first + f - 1]), d);
      }
      w.Align(16);
    }
    // The extra entry marks the end of the last block; ReadHead counts on blockCount + 1 entries.
    table.push_back(std::uint32_t(w.Position() / 16));
  }
  // Table entries never decrease, so testing the last covers them all before they are cut to 16
  // bits.
  if (global.size() / 2 > 65535 || startBytes > 65535 || table.back() > 65535)
    return Fail(why, "stream larger than its 16-bit sizes hold");

  std::vector<std::uint8_t> s;
  s.push_back(std::uint8_t(tracks.size()));
  for (const TrackKeys& t : tracks) {
    s.push_back(std::uint8_t(t.id));
    s.push_back(std::uint8_t(t.id >> 8));
  }
  for (const TrackKeys& t : tracks) s.push_back(std::uint8_t(t.kind | (t.bits << 4)));
  // Must agree with WordsOffset: two tracks end at byte 7 and get a pad, one track ends at 4 and
  // gets none.
  if (s.size() & 1) s.push_back(0);
  auto u16 = [&](std::uint32_t v) {
    s.push_back(std::uint8_t(v));
    s.push_back(std::uint8_t(v >> 8));
  };
  // ReadHead skips this first word and reads the next two.
  u16(0);
  u16(std::uint32_t(global.size() / 2));
  u16(std::uint32_t(startBytes));
  s.insert(s.end(), global.begin(), global.end());
  for (std::uint32_t entry : table) u16(entry);
  s.insert(s.end(), blocks.begin(), blocks.end());
  // ReadBits touches three bytes whatever the width, so a field in the last data byte needs two
  // more behind it.
  s.push_back(0);
  s.push_back(0);
  out->insert(out->end(), s.begin(), s.end());
  return true;
}

}  // namespace vq::Animation
