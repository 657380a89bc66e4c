// Building the offset table: the direct sampler's cursor walk, block after block, each element's
// keys and field position kept instead of followed at every sample.
#include "engine/geomsextend/animation/tracks/ZAnimTrackOffsets.h"

#include <algorithm>

#include "engine/geomsextend/animation/tracks/AnimTrackBits.h"
#include "engine/geomsextend/animation/tracks/AnimTrackStream.h"

namespace vq {

using namespace AnimTrackBits;

namespace {

int LaneCount(int kind) { return (Animation::TrackHasRotation(kind) ? 3 : 0) + Animation::TrackScalarCount(kind); }

}  // namespace

bool ZAnimTrackOffsets::Build(const void* stream, int frameCount) {
  Release();
  if (frameCount < 1) return false;
  const StreamHead h = ReadHead(stream, frameCount);
  m_pBlocks = h.blocks;
  // The block data's end as the table gives it: checked against the stream's bytes only when
  // some element has fields there (below).
  const std::uint32_t blockBytes = 2u * std::uint32_t(ReadU16(h.table + 2 * h.blockCount));
  bool fields = false;
  m_Tracks.resize(std::size_t(h.trackCount));
  Animation::ReadTrackLayout(h.ids, h.types, h.trackCount, m_Tracks.data());
  int lanes = 0, codes = 0;
  for (Track& t : m_Tracks) {
    t.first = std::uint16_t(lanes);
    lanes += LaneCount(t.kind);
    if (Animation::TrackHasRotation(t.kind)) t.code = std::uint16_t(codes++);
  }
  m_nLanes = lanes;
  m_nRow = lanes + codes;
  m_Keys.assign(std::size_t(h.blockCount) * std::size_t(m_nRow), Key{});
  m_Unchecked.assign(std::size_t(h.blockCount), 0);
  for (int b = 0; b < h.blockCount; ++b) {
    BlockBitCursor c = BlockBitCursorAt(h, frameCount, b);
    Key* row = m_Keys.data() + std::size_t(b) * std::size_t(m_nRow);
    // The furthest byte an 8-byte read of this block's fields starts at.
    std::uint32_t lastRead = 0;
    for (Track& t : m_Tracks) {
      const Range range = ReadTrackRange(c.global, c.g, t.kind);
      t.rangeMin = range.min;
      t.rangeSpan = range.span;
      if (Animation::TrackHasRotation(t.kind)) {
        Key* e = row + lanes + t.code;
        const std::uint32_t field = ReadBits(c.global, c.g, 4);
        c.g += 4;
        if (field & 1u) {
          e->first = e->mid = std::int32_t(field >> 1);
        } else {
          e->first = e->mid = std::int32_t(ReadBits(c.blocks, c.p0, 3));
          c.p0 += 3;
          e->at = c.pd << 4 | 3u;
          lastRead = std::max(lastRead, c.pd >> 3);
          fields = true;
          c.pd += std::uint32_t(3 * (c.s - 1));
        }
      }
      const int bits = Animation::TrackHasRotation(t.kind) ? RotationBits(t.kind, t.bits) : t.bits;
      Key* e = row + t.first;
      for (int i = 0; i < LaneCount(t.kind); ++i, ++e) {
        // A position's three scalars follow its rotation's components, with the track's own N.
        const int n = i < 3 && Animation::TrackHasRotation(t.kind) ? bits : t.bits;
        const std::uint32_t field = ReadBits(c.global, c.g, n + 1);
        c.g += std::uint32_t(n + 1);
        if (field & 1u) {
          e->first = e->mid = std::int32_t(field >> 1);
          continue;
        }
        const int w = int(ReadBits(c.global, c.g, 4)) + 1;
        c.g += 4;
        e->first = std::int32_t(field >> 1) + std::int32_t(ReadBits(c.blocks, c.p0, w));
        c.p0 += std::uint32_t(w);
        const std::uint32_t d = ReadBits(c.blocks, c.pd, 4);
        e->at = (c.pd + 4) << 4 | d;
        e->mid = e->first;
        if (c.s > 4)
          for (int m = 0; m < 4; ++m) e->mid += ReadSigned(c.blocks, c.pd + 4 + std::uint32_t(m) * d, int(d));
        // A sample of a full block reads from field 0, 2, 3 or 4 on: the furthest at field 4.
        lastRead = std::max(lastRead, (c.pd + 4 + 4 * d) >> 3);
        fields = true;
        c.pd += 4 + std::uint32_t(c.s - 1) * d;
      }
    }
    m_Unchecked[std::size_t(b)] = lastRead + 8 <= blockBytes;
  }
  const std::size_t padded = std::size_t(lanes + kLanePadding);
  m_Lanes.span.assign(padded, 0.0f);
  m_Lanes.scale.assign(padded, 0.0f);
  m_Lanes.min.assign(padded, 0.0f);
  m_Lanes.angle.assign(padded, 0);
  for (const Track& t : m_Tracks) {
    std::size_t e = t.first;
    if (Animation::TrackHasRotation(t.kind)) {
      for (const std::size_t end = e + 3; e < end; ++e) {
        m_Lanes.span[e] = kComponentSpan;
        m_Lanes.scale[e] = kInversePower.v[RotationBits(t.kind, t.bits)];
        m_Lanes.min[e] = kComponentMin;
      }
    }
    for (int i = 0; i < Animation::TrackScalarCount(t.kind); ++i, ++e) {
      m_Lanes.span[e] = t.rangeSpan;
      m_Lanes.scale[e] = kScale.v[t.bits];
      m_Lanes.min[e] = t.rangeMin;
      m_Lanes.angle[e] = t.kind == 0 ? -1 : 0;
    }
  }
  for (int k = 0; k < h.trackCount;) {
    Run run{std::uint16_t(k), std::uint16_t(k)};
    while (k < h.trackCount && m_Tracks[std::size_t(k)].first + LaneCount(m_Tracks[std::size_t(k)].kind) -
                                       m_Tracks[run.first].first <= kRunLanes)
      ++k;
    run.end = std::uint16_t(k);
    m_Runs.push_back(run);
  }
  // A sample reads the block data for constant elements too (as zero differences), so without
  // any element's fields the block data counts as empty: a stream of constants may end before
  // the end its table gives, and its reads then see no byte.
  m_nBlockBytes = fields ? blockBytes : 0;
  if (!fields) m_Unchecked.assign(m_Unchecked.size(), 0);
  m_pStream = stream;
  m_nFrames = frameCount;
  return true;
}

void ZAnimTrackOffsets::Release() {
  m_pStream = nullptr;
  m_pBlocks = nullptr;
  m_nBlockBytes = 0;
  m_nFrames = 0;
  m_nLanes = 0;
  m_nRow = 0;
  m_Tracks.clear();
  m_Runs.clear();
  m_Lanes = Lanes{};
  m_Keys.clear();
  m_Unchecked.clear();
}

}  // namespace vq
