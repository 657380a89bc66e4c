// Compressed key-track streams: a set of tracks (16-bit ids, ascending) cut into blocks of 8
// frames, so any frame decodes without reading the frames before its block.
//
// Stream layout (bytes, 16-bit words little-endian; bit fields least significant bit first):
//   track count T (u8), T ids (u16), T type bytes (kind in the low nibble, bit count N in the
//   high nibble), a pad byte to an even offset, three u16 words (unused, G = global part in
//   words, S = bytes of every block's start area), the global part (G words), the block table
//   (ceil(F / 8) + 1 u16 entries: each block's start in words from the block data), the blocks.
// Kinds: 0 angle (-pi..pi), 1 (-1..1), 2 (a range per track), 3 rotation of N-bit components,
// 4-8 a 12-bit rotation and three positions of range +-10, +-100, ... +-100000.
//
// Sample output: each track writes to out + remap[id] (remap -1 = not written). A rotation
// goes to floats 0-3, the scalars to floats 9-11 and, with a rotation, also to 4-6; a track
// without rotation writes its value to float 0. Sampling stops at the first track whose id is
// not below idLimit (kNoIdLimit = every track); the remap must cover every id below it.
//
// Frames are 0 .. F - 1; between keys rotations slerp (ZQuat::Slerp), values blend linearly,
// angles along the shorter way through +-pi. An animation of a single frame samples its one key.
// The streams come from files: check one with ValidateTrackStream before sampling it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vq {

class ZAnimBlockCache;
class ZAnimTrackIndex;
class ZAnimTrackOffsets;
struct ZAnimBlockCacheEntry;

namespace Animation {

constexpr int kNoIdLimit = 65535;
constexpr int kFramesPerBlock = 8;
// Floats of one decoded track block: 9 frames per element, 4 floats per rotation frame.
constexpr int kBlockFramesStored = 9;
constexpr int kBlockFloatsPerRotation = 4 * kBlockFramesStored;
constexpr int kBlockFloatsPerScalar = kBlockFramesStored;
constexpr int kTrackKindCount = 9;

// Kind and bit count of a type byte; whether the kind has a rotation and how many scalars.
inline int TrackKind(std::uint8_t type) { return type & 0x0f; }
inline int TrackBits(std::uint8_t type) { return type >> 4; }
inline bool TrackHasRotation(int kind) { return kind >= 3; }
inline int TrackScalarCount(int kind) { return kind < 3 ? 1 : (kind == 3 ? 0 : 3); }

// The stream's id list (T unaligned little-endian u16, read them with TrackIdAt); *count = T.
const std::uint8_t* ReadTrackIds(const void* stream, int* count);
inline int TrackIdAt(const std::uint8_t* ids, int i) { return ids[2 * i] | (ids[2 * i + 1] << 8); }

// Fills the id, kind, bit count and first element in a row of `count` tracks from the stream's
// id and type lists; answers the elements of a row (each rotation's four, then its scalars).
template <typename TrackT>
int ReadTrackLayout(const std::uint8_t* ids, const std::uint8_t* types, int count, TrackT* tracks) {
  int elements = 0;
  for (int k = 0; k < count; ++k) {
    TrackT& t = tracks[k];
    t.id = std::uint16_t(TrackIdAt(ids, k));
    t.kind = std::uint8_t(TrackKind(types[k]));
    t.bits = std::uint8_t(TrackBits(types[k]));
    t.first = std::uint16_t(elements);
    elements += (TrackHasRotation(t.kind) ? 4 : 0) + TrackScalarCount(t.kind);
  }
  return elements;
}

// The block that holds the key pair sampled at `frame` (the last frame samples the pair
// before it); 0 for an animation of fewer than two frames.
int GetTrackBlockIndex(int frameCount, float frame);

// Floats a decoded block of this stream takes in a cache entry.
int GetTrackBlockFloats(const void* stream);

// Decodes every element of block `block` (9 frames when it has 8, else its frames) into the
// entry, whose values must hold GetTrackBlockFloats floats (assertion); fills its block index,
// track count and id and type pointers (into the stream). Returns the bit position reached in
// the delta area, counted from the start of the block data.
int DecodeTrackBlock(const void* stream, int frameCount, int block, ZAnimBlockCacheEntry* entry);

// Samples a block decoded by DecodeTrackBlock; the frame's block must be the entry's
// (assertion). The same result, bit for bit, as SampleTrack.
void SampleTrackBlock(const ZAnimBlockCacheEntry* entry, int frameCount, float frame,
                      const std::int16_t* remap, float* out, int idLimit);

// Samples the stream at `frame` (clamped to 0 .. F - 1) straight from the bits, reading for
// each element only what the frame's key pair needs. Does nothing when frameCount < 1.
void SampleTrack(const void* stream, int frameCount, float frame, const std::int16_t* remap, float* out,
                 int idLimit);

// SampleTrack reading each element's key pair from an index built for this stream and frame
// count (ZAnimTrackIndex::Build) instead of the stream's bits; the same result, bit for bit.
// Without such an index (null, not built, or built for another stream) samples the stream.
void SampleTrackIndexed(const ZAnimTrackIndex* index, const void* stream, int frameCount, float frame,
                        const std::int16_t* remap, float* out, int idLimit);

// SampleTrack starting each element from the block's entry in an offset table built for this
// stream and frame count (ZAnimTrackOffsets::Build) instead of walking the elements before it;
// the same result, bit for bit. Without such a table (null, not built, or built for another
// stream) samples the stream.
void SampleTrackOffsets(const ZAnimTrackOffsets* offsets, const void* stream, int frameCount, float frame,
                        const std::int16_t* remap, float* out, int idLimit);

// SampleTrack through the cache's entry for (animation, block of `frame`): a hit samples the
// decoded block, a miss decodes into a newly allocated entry first. A stream whose blocks are
// larger than an entry is sampled through the key index the cache keeps for the animation;
// without a cache or with a full one, the stream is sampled directly. The result is the same
// on every path.
void SampleTrackCached(ZAnimBlockCache* cache, int animation, const void* stream, int frameCount, float frame,
                       const std::int16_t* remap, float* out, int idLimit);

// True when every read that the decoders make of this stream for an animation of
// `frameCount` frames, 24-bit windows included, lies inside `bytesAvailable` bytes from the
// stream's start, and the head, the global part, the block table and the widths agree;
// false with the reason in *why (when not null) otherwise.
bool ValidateTrackStream(const void* stream, std::size_t bytesAvailable, int frameCount, std::string* why);

}  // namespace Animation
}  // namespace vq
