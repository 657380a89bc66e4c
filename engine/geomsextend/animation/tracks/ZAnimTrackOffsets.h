// Where each element of one compressed track stream starts in each block, found once when the
// stream is bound, so that a direct sample goes straight to the fields its key pair needs. In
// the stream an element's fields start where the widths of every element before it end: a
// chain that the plain walk follows through the whole block for every sample.
//
// One row per block holds an entry per element, tracks in stream order (a rotation's code and
// three components, then the track's scalars): the element's key at the block's first frame
// and where its per-frame fields start in the block data, with their width. A constant element
// has width 0 and its constant as the first key. The table keeps 8 bytes per element and block
// (the key index keeps 2 per element and frame, 16 for a full block); a sample still reads the
// stream's per-frame differences and adds them up from the block's first frame, so the table
// borrows the stream's block data and lives no longer than the stream. Sampling through it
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
    std::uint16_t first = 0;  // the track's first element in a row
    float rangeMin = 0.0f;    // its scalars' range (kind 2: from the stored bounds)
    float rangeSpan = 0.0f;
  };
  struct Key {
    std::int32_t first = 0;  // the key at the block's first frame (a code: the code)
    std::uint32_t at = 0;    // bit of the first per-frame field in the block data << 4 | width
  };

  // Finds the entries of a stream that ValidateTrackStream accepted for `frameCount` frames.
  // False, and the table empty, for an animation without frames.
  bool Build(const void* stream, int frameCount);
  void Release();

  bool IsBuiltFor(const void* stream, int frameCount) const {
    return m_pStream != nullptr && m_pStream == stream && m_nFrames == frameCount;
  }
  int GetFrameCount() const { return m_nFrames; }
  int GetElementCount() const { return m_nElements; }
  int GetBlockCount() const { return int(m_Unchecked.size()); }
  const std::vector<Track>& GetTracks() const { return m_Tracks; }
  // The entries of block b, GetElementCount() of them.
  const Key* GetRow(int block) const { return m_Keys.data() + std::size_t(block) * std::size_t(m_nElements); }
  // True when every 8-byte read a sample of block b makes lies inside the block data.
  bool IsUnchecked(int block) const { return m_Unchecked[std::size_t(block)] != 0; }
  const std::uint8_t* GetBlockData() const { return m_pBlocks; }
  std::uint32_t GetBlockDataBytes() const { return m_nBlockBytes; }
  // Bytes the table holds.
  std::size_t GetBytes() const {
    return m_Keys.size() * sizeof(Key) + m_Tracks.size() * sizeof(Track) + m_Unchecked.size();
  }

 private:
  const void* m_pStream = nullptr;
  const std::uint8_t* m_pBlocks = nullptr;  // the stream's block data
  std::uint32_t m_nBlockBytes = 0;          // up to the block table's last entry
  int m_nFrames = 0;
  int m_nElements = 0;
  std::vector<Track> m_Tracks;
  std::vector<Key> m_Keys;                // [block][element]
  std::vector<std::uint8_t> m_Unchecked;  // [block]
};

}  // namespace vq
