// Where each element of one compressed track stream starts in each block, found once when the
// stream is bound, so that a direct sample goes straight to the fields its key pair needs. In
// the stream an element's fields start where the widths of every element before it end: a
// chain that the plain walk follows through the whole block for every sample.
//
// One row per block holds an entry per element: first the value lanes (every track's rotation
// components and scalars, tracks in stream order), then the rotation codes (one per track with
// a rotation, in stream order). An entry keeps the element's keys at the block's first frame
// and at its frame 4, and where its per-frame fields start in the block data, with their
// width. A constant element has width 0 and its constant as both keys. The table keeps 12
// bytes per element and block (the key index keeps 2 per element and frame, 16 for a full
// block), and 16 per value lane for the lane's dequantisation. A sample still reads the
// stream's per-frame differences and adds them up from the nearer of the two keys (back from
// frame 4 for the frames just before it), at most three of them, so the table borrows the
// stream's block data and lives no longer than the stream. Sampling through it
// (Animation::SampleTrackOffsets) gives the bits SampleTrack gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vq {

class ZAnimTrackOffsets {
 public:
  struct Track {
    std::uint16_t id = 0;
    std::uint8_t kind = 0;
    std::uint8_t bits = 0;    // N of the type byte
    std::uint16_t first = 0;  // the track's first value lane
    std::uint16_t code = 0;   // a track with a rotation: its code's place after a row's lanes
    float rangeMin = 0.0f;    // its scalars' range (kind 2: from the stored bounds)
    float rangeSpan = 0.0f;
  };
  struct Key {
    std::int32_t first = 0;  // the key at the block's first frame (a code: the code)
    std::int32_t mid = 0;    // the key at its frame 4 (first when it has no frame 4; a code: first)
    std::uint32_t at = 0;    // bit of the first per-frame field in the block data << 4 | width
  };
  // Tracks first .. end - 1, whose value lanes a sample decodes and blends together.
  struct Run {
    std::uint16_t first = 0;
    std::uint16_t end = 0;
  };
  // The most value lanes of a run.
  static constexpr int kRunLanes = 224;

  // How each lane's keys become floats, the same for every block: float(key) * span * scale +
  // min, and whether the lane blends as an angle (all bits set) or straight (0). Arrays of
  // GetLaneCount() + kLanePadding entries, the ones past the lanes zero, so that a sample
  // reads them four at a time.
  struct Lanes {
    std::vector<float> span, scale, min;
    std::vector<std::int32_t> angle;
  };
  static constexpr int kLanePadding = 4;

  // Finds the entries of a stream that ValidateTrackStream accepted for `frameCount` frames.
  // False, and the table empty, for an animation without frames.
  bool Build(const void* stream, int frameCount);
  void Release();

  bool IsBuiltFor(const void* stream, int frameCount) const {
    return m_pStream != nullptr && m_pStream == stream && m_nFrames == frameCount;
  }
  int GetFrameCount() const { return m_nFrames; }
  int GetLaneCount() const { return m_nLanes; }
  int GetBlockCount() const { return int(m_Unchecked.size()); }
  const std::vector<Track>& GetTracks() const { return m_Tracks; }
  const std::vector<Run>& GetRuns() const { return m_Runs; }
  const Lanes& GetLanes() const { return m_Lanes; }
  // The entries of block b: GetLaneCount() lanes, then the codes.
  const Key* GetRow(int block) const { return m_Keys.data() + std::size_t(block) * std::size_t(m_nRow); }
  // True when every 8-byte read a sample of block b makes lies inside the block data.
  bool IsUnchecked(int block) const { return m_Unchecked[std::size_t(block)] != 0; }
  const std::uint8_t* GetBlockData() const { return m_pBlocks; }
  std::uint32_t GetBlockDataBytes() const { return m_nBlockBytes; }
  // Bytes the table holds.
  std::size_t GetBytes() const {
    return m_Keys.size() * sizeof(Key) + m_Tracks.size() * sizeof(Track) + m_Runs.size() * sizeof(Run) +
           m_Unchecked.size() + m_Lanes.span.size() * 4 * sizeof(float);
  }

 private:
  const void* m_pStream = nullptr;
  const std::uint8_t* m_pBlocks = nullptr;  // the stream's block data
  std::uint32_t m_nBlockBytes = 0;          // up to the block table's last entry
  int m_nFrames = 0;
  int m_nLanes = 0;
  int m_nRow = 0;  // entries of a row: the lanes and the codes
  std::vector<Track> m_Tracks;
  std::vector<Run> m_Runs;
  Lanes m_Lanes;
  std::vector<Key> m_Keys;                // [block][lanes, codes]
  std::vector<std::uint8_t> m_Unchecked;  // [block]
};

}  // namespace vq
