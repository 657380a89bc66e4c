// Checks a track stream from a file before any decoder reads it.
//
// The check walks the stream as the decoders do, for every block: the head, the ids (strictly
// ascending: sampling stops at the first id at the id limit), the kinds, the global part
// within its G words, the start area within S bytes, every block's start and delta areas
// within its stretch of the block table, and every bit read's three-byte window within the
// bytes given. The next-block reads of the decoders land on the next block's start area,
// which that block's own walk covers.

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
  for (int k = 0; k < trackCount; ++k) {
    if (k > 0 && TrackIdAt(h.ids, k) <= TrackIdAt(h.ids, k - 1))
      return Fail(why, "track stream: ids not ascending");
    if (TrackKind(h.types[k]) >= kTrackKindCount) return Fail(why, "track stream: unknown track kind");
  }
  const std::size_t globalAt = words + 6;
  const std::size_t tableAt = globalAt + 2 * std::size_t(h.globalWords);
  const std::size_t blocksAt = tableAt + 2 * std::size_t(h.blockCount + 1);
  if (blocksAt > bytesAvailable) return Fail(why, "track stream: global part or block table truncated");

  // The global part, as the decoders read it, collecting the non-constant elements.
  const Area global{h.global, 16u * std::uint64_t(h.globalWords), bytesAvailable - globalAt};
  // At most a code, three components and three values a track.
  CheckedElement elements[255 * 7];
  std::size_t elementCount = 0;
  std::uint64_t g = 0;
  auto value = [&](int bits) {
    if (!global.Fits(g, bits + 1)) return false;
    const std::uint32_t field = ReadBits(h.global, std::uint32_t(g), bits + 1);
    g += std::uint64_t(bits + 1);
    if (field & 1u) return true;
    if (!global.Fits(g, 4)) return false;
    elements[elementCount++] = CheckedElement{std::uint8_t(ReadBits(h.global, std::uint32_t(g), 4) + 1)};
    g += 4;
    return true;
  };
  for (int k = 0; k < trackCount; ++k) {
    const int kind = TrackKind(h.types[k]);
    const int n = TrackBits(h.types[k]);
    if (kind == 2) {
      if (!global.Fits(g, 16) || !global.Fits(g + 16, 16))
        return Fail(why, "track stream: global part truncated");
      g += 32;
    }
    if (TrackHasRotation(kind)) {
      if (!global.Fits(g, 4)) return Fail(why, "track stream: global part truncated");
      const std::uint32_t code = ReadBits(h.global, std::uint32_t(g), 4);
      g += 4;
      if (!(code & 1u)) elements[elementCount++] = CheckedElement{0};
      for (int e = 0; e < 3; ++e)
        if (!value(RotationBits(kind, n))) return Fail(why, "track stream: global part truncated");
    }
    for (int e = 0; e < TrackScalarCount(kind); ++e)
      if (!value(n)) return Fail(why, "track stream: global part truncated");
  }
  std::uint64_t startBits = 0;
  for (std::size_t k = 0; k < elementCount; ++k)
    startBits += std::uint64_t(elements[k].width == 0 ? 3 : elements[k].width);
  if (startBits > 8u * std::uint64_t(h.startBytes))
    return Fail(why, "track stream: start widths exceed the start area");

  // Every block between its table entry and the next.
  const std::uint64_t blockBytes = bytesAvailable - blocksAt;
  for (int b = 0; b < h.blockCount; ++b) {
    const std::uint64_t p0 = BlockStartBit(h, b);
    const std::uint64_t end = BlockStartBit(h, b + 1);
    if (end < p0) return Fail(why, "track stream: block table not ascending");
    if (end > 8u * blockBytes) return Fail(why, "track stream: block beyond the data");
    const Area area{h.blocks, end, blockBytes};
    const int frames = frameCount - b * kFramesPerBlock;
    const int deltas = (frames < kFramesPerBlock ? frames : kFramesPerBlock) - 1;
    std::uint64_t start = p0;
    std::uint64_t pd = p0 + 8u * std::uint64_t(h.startBytes);
    // A run of fields of one width fits when its last field does: both limits of Fits grow
    // with the position.
    for (std::size_t k = 0; k < elementCount; ++k) {
      const int width = elements[k].width == 0 ? 3 : elements[k].width;
      if (!area.Fits(start, width)) return Fail(why, "track stream: start area outside its block");
      start += std::uint64_t(width);
      if (elements[k].width == 0) {
        if (deltas > 0 && !area.Fits(pd + 3u * std::uint64_t(deltas - 1), 3))
          return Fail(why, "track stream: codes outside their block");
        pd += 3u * std::uint64_t(deltas);
        continue;
      }
      if (!area.Fits(pd, 4)) return Fail(why, "track stream: delta width outside its block");
      // The width's 4 bits lie in the first two bytes of its window: the walk waits on this
      // read for every element, so it is one load shorter than a full window's.
      const std::uint8_t* at = h.blocks + (pd >> 3);
      const int d = int(((unsigned(at[0]) | (unsigned(at[1]) << 8)) >> (pd & 7)) & 15u);
      pd += 4;
      if (deltas > 0 && !area.Fits(pd + std::uint64_t(d) * std::uint64_t(deltas - 1), d))
        return Fail(why, "track stream: deltas outside their block");
      pd += std::uint64_t(d) * std::uint64_t(deltas);
    }
  }
  return true;
}

}  // namespace vq::Animation
