// ZMovieSound: the sound of a playing video, streamed through one secondary buffer on the sound
// engine's device beside the game's voices.
//
// The buffer is a looping ring of kRingMs at the video's rate and channels, at the volume the
// video asks for. Queue copies each frame's samples behind what is queued already; the buffer
// starts playing with the first samples. What is queued ahead of the play cursor is bounded
// by kMostQueuedMs, half the ring: samples past the bound are dropped (the log says so once per
// stream), so a caller that runs ahead cannot make the sound lag without end or overwrite what
// is still to be heard.
//
// Everything the play cursor has passed is made silent again at the next Queue or Service, so
// a caller that falls behind (the game stalls) lets the ring run into silence, never into
// what it played before; the next samples then go where the device will still play them.
// This holds while the caller comes back within the ring's length.
//
// End stops taking samples and lets what is queued play out: the buffer is released once the
// cursor has passed it (Service, which the sound module calls every frame), or at once when
// nothing is left, a new stream begins or the module shuts down.
//
// Main thread only; the device serialises this buffer's calls with the synthesiser's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vq {

namespace dsound {
class Device;
class SoundBuffer;
}  // namespace dsound

class ZMovieSound {
 public:
  static constexpr std::uint32_t kRingMs = 2000;
  static constexpr std::uint32_t kMostQueuedMs = kRingMs / 2;
  // The volume the video gives that plays at full level.
  static constexpr int kFullVolume = 32768;

  ZMovieSound() = default;
  ~ZMovieSound();
  ZMovieSound(const ZMovieSound&) = delete;
  ZMovieSound& operator=(const ZMovieSound&) = delete;

  // Releases a stream that plays out, then makes the buffer on `device`: 16-bit samples at
  // `rate` with 1 or 2 channels, `volume` in 1/32768 steps (0 silence, full level and above
  // play at full level). False (logged) without a device, for a format the device cannot
  // play or when the buffer cannot be made.
  bool Begin(dsound::Device* device, int rate, int channels, int volume);
  // Appends `count` interleaved samples (whole sample frames). False without an open stream
  // or for a count that is not whole frames; true when the samples were taken, even when
  // some were dropped at the bound.
  bool Queue(const std::int16_t* samples, std::size_t count);
  // Takes no more samples; the buffer goes once what is queued has played.
  void End();
  // Follows the play cursor: silences what it passed, and releases an ended stream that has
  // played out.
  void Service();
  // Releases the buffer at once.
  void Release();

  bool IsOpen() const { return m_pBuffer != nullptr && !m_bEnding; }
  // A buffer exists (open, or ended and still playing out).
  bool HasBuffer() const { return m_pBuffer != nullptr; }
  dsound::SoundBuffer* GetBuffer() const { return m_pBuffer; }
  // Bytes queued ahead of the play cursor as the last Queue or Service left them.
  std::uint32_t GetQueuedBytes() const { return m_nQueued; }
  std::uint32_t GetMostQueuedBytes() const { return m_nMostQueued; }
  std::uint32_t GetRingBytes() const { return m_nRing; }
  // Sample bytes dropped at the bound since Begin.
  std::uint64_t GetDroppedBytes() const { return m_nDropped; }
  // Times the cursor ran past the queued samples since Begin.
  std::uint32_t GetUnderruns() const { return m_nUnderruns; }

  // Millibels of a volume in 1/32768 steps (0 and below: silence; full level and above: 0).
  static std::int32_t VolumeToMillibels(int volume);

 private:
  // Writes `bytes` bytes at the ring's `offset` (wrapping), from samples or zeros when null.
  bool Write(std::uint32_t offset, const std::int16_t* samples, std::uint32_t bytes);

  dsound::SoundBuffer* m_pBuffer = nullptr;
  std::uint32_t m_nRing = 0;        // ring bytes
  std::uint32_t m_nFrameBytes = 0;  // bytes of one sample frame
  std::uint32_t m_nMostQueued = 0;
  std::uint32_t m_nWrite = 0;       // where the next samples go
  std::uint32_t m_nLastPlay = 0;    // the play cursor at the last Queue or Service
  std::uint32_t m_nQueued = 0;      // bytes from m_nLastPlay up to m_nWrite
  std::uint64_t m_nDropped = 0;
  std::uint32_t m_nUnderruns = 0;
  bool m_bPlaying = false;
  bool m_bEnding = false;
  bool m_bDropReported = false;
};

}  // namespace vq
