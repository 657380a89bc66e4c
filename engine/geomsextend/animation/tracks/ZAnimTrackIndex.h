// Every key of one compressed track stream as a 16-bit integer, decoded once when the stream is
// bound, so that a direct sample reads its key pair in place: in the stream each element's
// delta area starts where the previous element's width says, a chain a sample would otherwise
// walk through every element before the ones it needs.
//
// One row per frame holds the keys of every element, tracks in stream order (a rotation's code
// and three components, then the track's scalars); a kind-2 track's range bounds are kept once
// with the track. The index borrows the stream's ids and types: it lives no longer than the
// stream. Sampling through it (Animation::SampleTrackIndexed) gives the bits SampleTrack gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vq {

class ZAnimTrackIndex {
 public:
  struct Track {
    std::uint16_t id = 0;
    std::uint8_t kind = 0;
    std::uint8_t bits = 0;   // N of the type byte
    std::uint16_t first = 0;  // the track's first element in a row
    std::int16_t lo = 0;      // kind 2: the stored range bounds
    std::int16_t hi = 0;
  };

  // Decodes every key of a stream that ValidateTrackStream accepted for `frameCount` frames.
  // False, and the index empty, for an animation without frames or when a key does not fit 16
  // bits (only a damaged stream's can): such a stream is sampled from its bits.
  bool Build(const void* stream, int frameCount);
  void Release();

  bool IsBuiltFor(const void* stream, int frameCount) const {
    return m_pStream != nullptr && m_pStream == stream && m_nFrames == frameCount;
  }
  const void* GetStream() const { return m_pStream; }
  int GetFrameCount() const { return m_nFrames; }
  int GetElementCount() const { return m_nElements; }
  const std::vector<Track>& GetTracks() const { return m_Tracks; }
  // The keys of frame 0 .. F - 1, GetElementCount() of them.
  const std::int16_t* GetRow(int frame) const {
    return m_Keys.data() + std::size_t(frame) * std::size_t(m_nElements);
  }
  // Bytes the index holds.
  std::size_t GetBytes() const {
    return m_Keys.size() * sizeof(std::int16_t) + m_Tracks.size() * sizeof(Track);
  }

 private:
  const void* m_pStream = nullptr;
  int m_nFrames = 0;
  int m_nElements = 0;
  std::vector<Track> m_Tracks;
  std::vector<std::int16_t> m_Keys;  // [frame][element]
};

}  // namespace vq
