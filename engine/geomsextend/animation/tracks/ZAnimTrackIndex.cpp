// Building the key index: the block decoder's walk, block after block, each key stored once.
#include "engine/geomsextend/animation/tracks/ZAnimTrackIndex.h"

#include "engine/geomsextend/animation/tracks/AnimTrackBits.h"
#include "engine/geomsextend/animation/tracks/AnimTrackStream.h"

namespace vq {

using namespace AnimTrackBits;

namespace ZAnimTrackIndexImpl {

// Stores frames 0 .. count - 1 of one element's keys into the column `element` of the rows
// from `rows`; false when a key does not fit 16 bits.
template <typename Key>
bool StoreColumn(const Key* keys, int count, std::int16_t* rows, int element, int elements) {
  // A key that does not fit, such as 40000, does not stop the loop. The cut-off value is stored
  // anyway, and Build throws the whole index away at the end.
  bool fits = true;
  for (int f = 0; f < count; ++f) {
    fits &= keys[f] >= -32768 && keys[f] <= 32767;
    rows[std::size_t(f) * std::size_t(elements) + std::size_t(element)] = std::int16_t(keys[f]);
  }
  return fits;
}

}  // namespace ZAnimTrackIndexImpl

using namespace ZAnimTrackIndexImpl;

bool ZAnimTrackIndex::Build(const void* stream, int frameCount) {
  // Emptied first, so that a failed build cannot leave an earlier stream's index behind.
  Release();
  if (frameCount < 1) return false;
  const StreamHead h = ReadHead(stream, frameCount);
  m_Tracks.resize(std::size_t(h.trackCount));
  const int elements = Animation::ReadTrackLayout(h.ids, h.types, h.trackCount, m_Tracks.data());
  m_Keys.assign(std::size_t(frameCount) * std::size_t(elements), 0);
  bool fits = true;
  for (int b = 0; b < h.blockCount; ++b) {
    BlockKeyCursor c = BlockKeyCursorAt(h, frameCount, b);
    // Block b begins at frame b * kFramesPerBlock, and each frame takes one row of `elements`
    // keys.
    std::int16_t* rows = m_Keys.data() + std::size_t(b) * Animation::kFramesPerBlock * std::size_t(elements);
    for (Track& t : m_Tracks) {
      int e = t.first;
      if (t.kind == 2) {
        // The bounds come ahead of the track's keys, so the cursor must move past these 32 bits in
        // every block before any key is decoded.
        t.lo = std::int16_t(ReadBits(c.global, c.g, 16));
        t.hi = std::int16_t(ReadBits(c.global, c.g + 16, 16));
        c.g += 32;
      }
      // The decoders carry on from where the cursor stands, so the order has to be the stream's:
      // code, three components, scalars. A rotation with three scalars fills seven columns from
      // t.first on.
      if (Animation::TrackHasRotation(t.kind)) {
        const int bits = RotationBits(t.kind, t.bits);
        int codes[Animation::kBlockFramesStored];
        DecodeBlockCodes(c, codes);
        fits &= StoreColumn(codes, c.s, rows, e++, elements);
        for (int i = 0; i < 3; ++i) {
          std::int32_t v[Animation::kBlockFramesStored];
          DecodeBlockValues(c, bits, v);
          fits &= StoreColumn(v, c.s, rows, e++, elements);
        }
      }
      for (int i = Animation::TrackScalarCount(t.kind); i > 0; --i) {
        std::int32_t v[Animation::kBlockFramesStored];
        DecodeBlockValues(c, t.bits, v);
        fits &= StoreColumn(v, c.s, rows, e++, elements);
      }
    }
  }
  if (!fits) {
    Release();
    return false;
  }
  // Set only after every block has been decoded, as IsBuiltFor takes a matching stream pointer to
  // mean a complete index.
  m_pStream = stream;
  m_nFrames = frameCount;
  m_nElements = elements;
  return true;
}

// The null stream makes IsBuiltFor false for every stream, including a null one.
void ZAnimTrackIndex::Release() {
  m_pStream = nullptr;
  m_nFrames = 0;
  m_nElements = 0;
  m_Tracks.clear();
  m_Keys.clear();
}

}  // namespace vq
