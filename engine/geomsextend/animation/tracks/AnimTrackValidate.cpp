// Checks a track stream from a file before any decoder reads it.
//
// The check walks the stream as the decoders do, for every block: the head, the ids (strictly
// ascending: sampling stops at the first id at the id limit), the kinds, the global part
// within its G words, the start area within S bytes, every block's start and delta areas
// within its stretch of the block table, and every bit read's three-byte window within the
// bytes given. The next-block reads of the decoders land on the next block's start area,
// which that block's own walk covers.

#include <algorithm>

#include "engine/geomsextend/animation/tracks/AnimTrackBits.h"
#include "engine/geomsextend/animation/tracks/AnimTrackStream.h"

namespace vq::Animation {

using namespace AnimTrackBits;

namespace AnimTrackValidateImpl {

// A non-constant element: a rotation code (width 0) or a value of `width` start-offset bits.
struct CheckedElement {
  std::uint8_t width;
};

// Bit reads over an area of `bits` bits whose bytes from its start to the end of the
// available bytes are `windowBytes`.
struct Area {
  const std::uint8_t* base;
  std::uint64_t bits;
  std::uint64_t windowBytes;
  bool Fits(std::uint64_t pos, int n) const {
    return n == 0 || (pos + std::uint64_t(n) <= bits && (pos >> 3) + 3 <= windowBytes);
  }
};

bool Fail(std::string* why, const char* text) {
  if (why) *why = text;
  return false;
}

// The delta width at bit pd of the block data. Its 4 bits lie in the first two bytes of its
// window: the walk waits on this read for every element, so it is one load shorter than a full
// window's.
inline unsigned DeltaWidthAt(const std::uint8_t* blocks, std::uint64_t pd) {
  const std::uint8_t* at = blocks + (pd >> 3);
  return ((unsigned(at[0]) | (unsigned(at[1]) << 8)) >> (pd & 7)) & 15u;
}

// Blocks first .. first + N - 1, walked in step (each walk waits on its own delta widths, and
// the N waits overlap): each block's start area and delta area inside the stretch of the block
// data its table entries give it. kFull: every block has 8 frames, so 7 deltas an element.
//
// Fields lie in the order they are read, so one field's check covers every field before it
// (both limits of Fits grow with the position): the start area is checked at its last field,
// the delta area at each delta width (read to find the next element, so checked before the
// read) and at the last element's fields.
template <int N, bool kFull>
bool CheckBlocks(const StreamHead& h, int first, int frameCount, std::uint64_t blockBytes,
                 const CheckedElement* elements, std::size_t elementCount, std::uint64_t startBits,
                 std::string* why) {
  if (elementCount == 0) return true;
  const std::uint8_t* const blocks = h.blocks;
  std::uint64_t end[N], pd[N];
  std::int64_t widthLimit[N];  // the last bit a delta width may start at
  int deltas[N];
  const CheckedElement& last = elements[elementCount - 1];
  const int lastStartWidth = last.width == 0 ? 3 : last.width;
#pragma GCC unroll 8
  for (int l = 0; l < N; ++l) {
    const int b = first + l;
    const std::uint64_t p0 = BlockStartBit(h, b);
    end[l] = BlockStartBit(h, b + 1);
    if (end[l] < p0) return Fail(why, "track stream: block table not ascending");
    if (end[l] > 8u * blockBytes) return Fail(why, "track stream: block beyond the data");
    if (!Area{blocks, end[l], blockBytes}.Fits(p0 + startBits - std::uint64_t(lastStartWidth), lastStartWidth))
      return Fail(why, "track stream: start area outside its block");
    const int frames = frameCount - b * kFramesPerBlock;
    deltas[l] = kFull ? kFramesPerBlock - 1 : (frames < kFramesPerBlock ? frames : kFramesPerBlock) - 1;
    pd[l] = p0 + 8u * std::uint64_t(h.startBytes);
    // Fits(pd, 4): pd + 4 <= end and pd / 8 + 3 <= blockBytes.
    widthLimit[l] = std::min(std::int64_t(end[l]) - 4, 8 * std::int64_t(blockBytes) - 17);
  }
  for (std::size_t k = 0; k + 1 < elementCount; ++k) {
    if (elements[k].width == 0) {
#pragma GCC unroll 8
      for (int l = 0; l < N; ++l) pd[l] += 3u * std::uint64_t(kFull ? kFramesPerBlock - 1 : deltas[l]);
      continue;
    }
#pragma GCC unroll 8
    for (int l = 0; l < N; ++l) {
      if (std::int64_t(pd[l]) > widthLimit[l]) return Fail(why, "track stream: delta width outside its block");
      const unsigned d = DeltaWidthAt(blocks, pd[l]);
      pd[l] += 4u + std::uint64_t(d) * std::uint64_t(kFull ? kFramesPerBlock - 1 : deltas[l]);
    }
  }
  for (int l = 0; l < N; ++l) {
    const Area area{blocks, end[l], blockBytes};
    if (deltas[l] == 0 && last.width == 0) continue;
    if (last.width == 0) {
      if (!area.Fits(pd[l] + 3u * std::uint64_t(deltas[l] - 1), 3))
        return Fail(why, "track stream: codes outside their block");
      continue;
    }
    if (std::int64_t(pd[l]) > widthLimit[l]) return Fail(why, "track stream: delta width outside its block");
    const unsigned d = DeltaWidthAt(blocks, pd[l]);
    if (deltas[l] > 0 && !area.Fits(pd[l] + 4u + std::uint64_t(d) * std::uint64_t(deltas[l] - 1), int(d)))
      return Fail(why, "track stream: deltas outside their block");
  }
  return true;
}

// The blocks of 8 frames in groups walked side by side, then a shorter last block alone.
bool CheckAllBlocks(const StreamHead& h, int frameCount, std::uint64_t blockBytes, const CheckedElement* elements,
                    std::size_t elementCount, std::uint64_t startBits, std::string* why) {
  const int fullBlocks = frameCount / kFramesPerBlock;
  int b = 0;
  while (b < fullBlocks) {
    const int n = std::min(fullBlocks - b, 5);
    bool ok = false;
    switch (n) {
      case 5: ok = CheckBlocks<5, true>(h, b, frameCount, blockBytes, elements, elementCount, startBits, why); break;
      case 4: ok = CheckBlocks<4, true>(h, b, frameCount, blockBytes, elements, elementCount, startBits, why); break;
      case 3: ok = CheckBlocks<3, true>(h, b, frameCount, blockBytes, elements, elementCount, startBits, why); break;
      case 2: ok = CheckBlocks<2, true>(h, b, frameCount, blockBytes, elements, elementCount, startBits, why); break;
      default: ok = CheckBlocks<1, true>(h, b, frameCount, blockBytes, elements, elementCount, startBits, why); break;
    }
    if (!ok) return false;
    b += n;
  }
  return b >= h.blockCount ||
         CheckBlocks<1, false>(h, b, frameCount, blockBytes, elements, elementCount, startBits, why);
}

// The global part as the decoders read it, from bit 0 up to bit `globalBits`: the ids and
// kinds of the tracks checked on the way, the non-constant elements collected with their
// start widths. A field is read only when it starts inside the part, so with kChecked false
// the caller has made sure that 8 bytes from any such field lie inside the data. *end is the
// bit after the last field, past `globalBits` when the fields do not fit. False with the
// reason in *why for a bad id or kind.
template <bool kChecked>
bool WalkGlobalPart(const StreamHead& h, std::uint64_t globalBits, std::uint32_t bytesFromGlobal,
                    CheckedElement* elements, std::size_t* elementCount, std::uint64_t* startBits,
                    std::uint64_t* end, std::string* why) {
  const std::uint8_t* const global = h.global;
  std::uint64_t g = 0, starts = 0;
  std::size_t count = 0;
  int previousId = -1;
  bool past = false;  // a field would start at or past the part's end
  // A rotation code (4 bits, the flag in the lowest) or a value element: its field and, when
  // not constant, the start width after it, both inside one read (at most 16 + 4 bits).
  const auto element = [&](bool code, int bits) {
    if (g >= globalBits) {
      past = true;
      return;
    }
    const std::uint64_t head = ReadLong<kChecked>(global, std::uint32_t(g), bytesFromGlobal);
    g += std::uint64_t(code ? 4 : bits + 1);
    if (head & 1u) return;
    const int width = code ? 0 : int((head >> (bits + 1)) & 15u) + 1;
    elements[count++] = CheckedElement{std::uint8_t(width)};
    starts += std::uint64_t(code ? 3 : width);
    if (!code) g += 4;
  };
  for (int k = 0; k < h.trackCount && !past; ++k) {
    const int id = TrackIdAt(h.ids, k);
    if (id <= previousId) return Fail(why, "track stream: ids not ascending");
    previousId = id;
    const int kind = TrackKind(h.types[k]);
    if (kind >= kTrackKindCount) return Fail(why, "track stream: unknown track kind");
    const int n = TrackBits(h.types[k]);
    if (kind == 2) g += 32;
    if (TrackHasRotation(kind)) {
      element(true, 0);
      const int bits = RotationBits(kind, n);
      for (int e = 0; e < 3; ++e) element(false, bits);
    }
    for (int e = TrackScalarCount(kind); e > 0; --e) element(false, n);
  }
  *end = past ? globalBits + 1 : g;
  *elementCount = count;
  *startBits = starts;
  return true;
}

}  // namespace AnimTrackValidateImpl

using namespace AnimTrackValidateImpl;

bool ValidateTrackStream(const void* stream, std::size_t bytesAvailable, int frameCount, std::string* why) {
  const auto* s = static_cast<const std::uint8_t*>(stream);
  if (!s || bytesAvailable < 1) return Fail(why, "track stream: empty");
  if (frameCount < 1) return Fail(why, "track stream: the animation has no frames");
  const int trackCount = s[0];
  const std::size_t words = std::size_t(WordsOffset(trackCount));
  if (words + 6 > bytesAvailable) return Fail(why, "track stream: head truncated");
  const StreamHead h = ReadHead(stream, frameCount);
  const std::size_t globalAt = words + 6;
  const std::size_t tableAt = globalAt + 2 * std::size_t(h.globalWords);
  const std::size_t blocksAt = tableAt + 2 * std::size_t(h.blockCount + 1);
  if (blocksAt > bytesAvailable) return Fail(why, "track stream: global part or block table truncated");

  // The global part, collecting the non-constant elements. Its fields lie one after the other,
  // so they are all inside the part when the walk ends inside it.
  const std::uint64_t globalBits = 16u * std::uint64_t(h.globalWords);
  const std::uint64_t bytesFromGlobal = bytesAvailable - globalAt;
  // At most a code, three components and three values a track.
  CheckedElement elements[255 * 7];
  std::size_t elementCount = 0;
  std::uint64_t startBits = 0;
  // 8-byte reads of fields that start inside the part stay inside the data when 7 bytes follow
  // its last one (the block table and the block data usually do).
  const std::uint32_t readable = std::uint32_t(std::min<std::uint64_t>(bytesFromGlobal, 0xffffffffu));
  std::uint64_t g = 0;
  if (!(2 * std::uint64_t(h.globalWords) + 7 <= bytesFromGlobal
            ? WalkGlobalPart<false>(h, globalBits, readable, elements, &elementCount, &startBits, &g, why)
            : WalkGlobalPart<true>(h, globalBits, readable, elements, &elementCount, &startBits, &g, why)))
    return false;
  if (g > globalBits) return Fail(why, "track stream: global part truncated");
  if (startBits > 8u * std::uint64_t(h.startBytes))
    return Fail(why, "track stream: start widths exceed the start area");

  // Every block between its table entry and the next.
  return CheckAllBlocks(h, frameCount, bytesAvailable - blocksAt, elements, elementCount, startBits, why);
}

}  // namespace vq::Animation
