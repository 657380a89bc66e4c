// The block decoder and the sampler of decoded blocks.
//
// A decoded block keeps 9 frames per element (frame 8 is the next block's frame 0, so the
// pair 7-8 needs no second block); a block of fewer frames repeats its last frame in the
// slots it does not fill. Sampling a decoded block then costs the interpolation only.
#include <cmath>

#include "common/basic/ZAssert.h"
#include "engine/geomsextend/animation/tracks/AnimTrackBits.h"
#include "engine/geomsextend/animation/tracks/AnimTrackStream.h"
#include "engine/geomsextend/animation/tracks/ZAnimBlockCache.h"

namespace vq::Animation {

using namespace AnimTrackBits;


int DecodeTrackBlock(const void* stream, int frameCount, int block, ZAnimBlockCacheEntry* entry) {
  VQ_ASSERT(entry != nullptr && frameCount >= 1);
  const StreamHead h = ReadHead(stream, frameCount);
  VQ_ASSERT(block >= 0 && block < h.blockCount);
  VQ_ASSERT(GetTrackBlockFloats(stream) <= entry->valueCapacity);
  BlockKeyCursor c = BlockKeyCursorAt(h, frameCount, block);

  entry->block = std::int16_t(block);
  entry->trackCount = std::int16_t(h.trackCount);
  entry->ids = h.ids;
  entry->types = h.types;
  float* out = entry->values;
  for (int k = 0; k < h.trackCount; ++k) {
    const int kind = TrackKind(h.types[k]);
    const int n = TrackBits(h.types[k]);
    const Range range = ReadTrackRange(c.global, c.g, kind);
    if (TrackHasRotation(kind)) {
      const int bits = RotationBits(kind, n);
      int codes[kBlockFramesStored];
      std::int32_t v[3][kBlockFramesStored];
      DecodeBlockCodes(c, codes);
      for (int e = 0; e < 3; ++e) DecodeBlockValues(c, bits, v[e]);
      for (int f = 0; f < kBlockFramesStored; ++f) {
        const ZQuat q = BuildQuat(codes[f], DequantiseComponent(v[0][f], bits),
                                  DequantiseComponent(v[1][f], bits), DequantiseComponent(v[2][f], bits));
        out[4 * f + 0] = q.x;
        out[4 * f + 1] = q.y;
        out[4 * f + 2] = q.z;
        out[4 * f + 3] = q.w;
      }
      out += kBlockFloatsPerRotation;
    }
    const int scalars = TrackScalarCount(kind);
    for (int e = 0; e < scalars; ++e) {
      std::int32_t v[kBlockFramesStored];
      DecodeBlockValues(c, n, v);
      for (int f = 0; f < kBlockFramesStored; ++f) out[f] = Dequantise(v[f], range, n);
      out += kBlockFloatsPerScalar;
    }
  }
  return int(c.pd);
}

// Flattened so that the slerp is in line: called, its keys and its result go through memory,
// and a sample of a stream with a few rotations among many values takes twice as long.
[[gnu::flatten]] void SampleTrackBlock(const ZAnimBlockCacheEntry* entry, int frameCount, float frame,
                                       const std::int16_t* remap, float* out, int idLimit) {
  const KeyPair key = KeyPairAt(frameCount, frame);
  VQ_ASSERT(entry != nullptr && frameCount >= 1 && entry->block == (key.i >> 3));
  const int j = key.i & 7;
  const float* v = entry->values;
  for (int k = 0; k < entry->trackCount; ++k) {
    const int id = TrackIdAt(entry->ids, k);
    if (id >= idLimit) break;
    const int kind = TrackKind(entry->types[k]);
    const int rec = remap[id];
    const int scalars = TrackScalarCount(kind);
    const bool rotation = TrackHasRotation(kind);
    if (rec < 0) {
      v += (rotation ? kBlockFloatsPerRotation : 0) + scalars * kBlockFloatsPerScalar;
      continue;
    }
    if (!rotation) {
      // One value, most tracks of a channel stream: straight to its record.
      out[rec] = kind == 0 ? BlendAngle(v[j], v[j + 1], key.t) : Blend(v[j], v[j + 1], key.t);
      v += kBlockFloatsPerScalar;
      continue;
    }
    const ZQuat a{v[4 * j], v[4 * j + 1], v[4 * j + 2], v[4 * j + 3]};
    const ZQuat b{v[4 * j + 4], v[4 * j + 5], v[4 * j + 6], v[4 * j + 7]};
    ZQuat q;
    SlerpKeys(q, a, b, key.t);
    v += kBlockFloatsPerRotation;
    float values[3];
    for (int e = 0; e < scalars; ++e, v += kBlockFloatsPerScalar)
      values[e] = kind == 0 ? BlendAngle(v[j], v[j + 1], key.t) : Blend(v[j], v[j + 1], key.t);
    WriteRecord(out + rec, kind, &q, values);
  }
}

void SampleTrackCached(ZAnimBlockCache* cache, int animation, const void* stream, int frameCount, float frame,
                       const std::int16_t* remap, float* out, int idLimit) {
  if (frameCount < 1) return;
  if (cache) {
    const int block = GetTrackBlockIndex(frameCount, frame);
    ZAnimBlockCacheEntry* entry = cache->Find(animation, block);
    if (!entry) {
      if (GetTrackBlockFloats(stream) > kBlockCacheFloats) {
        SampleTrackIndexed(cache->BindKeyIndex(animation, stream, frameCount), stream, frameCount, frame, remap,
                           out, idLimit);
        return;
      }
      entry = cache->Allocate(animation, block);
      if (entry) DecodeTrackBlock(stream, frameCount, block, entry);
    }
    if (entry) {
      SampleTrackBlock(entry, frameCount, frame, remap, out, idLimit);
      return;
    }
  }
  SampleTrack(stream, frameCount, frame, remap, out, idLimit);
}

}  // namespace vq::Animation
