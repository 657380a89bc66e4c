/*
 * Streams 16-bit samples into a looping device buffer by keeping byte offsets into it as a ring.
 * Begin makes the ring and fills it with silence; Queue first lets Service catch up with the play
 * cursor, then writes at m_nWrite and starts playback once something is queued. Service moves
 * m_nLastPlay and m_nQueued together, so that m_nQueued stays the distance from the last seen
 * cursor to the write position. End only marks the stream, and Service releases the buffer when
 * the rest has played.
 */
#include "engine/audio/soundengine/_wintel/ZMovieSound.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/basic/ZLog.h"
#include "platform/dsound/DSound.h"

namespace vq {

ZMovieSound::~ZMovieSound() { Release(); }

std::int32_t ZMovieSound::VolumeToMillibels(int volume) {
  if (volume <= 0) return dsound::kVolumeMin;
  if (volume >= kFullVolume) return dsound::kVolumeMax;
  // Amplitude to hundredths of a decibel: 16384 is half of full level, and 2000 * log10(0.5) gives
  // -602. Zero must be caught above, as its logarithm is minus infinity.
  const double mb = std::lround(2000.0 * std::log10(double(volume) / kFullVolume));
  return std::int32_t(std::max(mb, double(dsound::kVolumeMin)));
}

bool ZMovieSound::Begin(dsound::Device* device, int rate, int channels, int volume) {
  // Comes before the checks, so even a Begin that fails ends the earlier stream.
  Release();
  if (device == nullptr) {
    Log("Movie sound: no sound device; the video plays silent");
    return false;
  }
  if ((channels != 1 && channels != 2) || rate < int(dsound::kFrequencyMin) || rate > int(dsound::kFrequencyMax)) {
    Log("Movie sound: %d channels at %d Hz cannot be played; the video plays silent", channels, rate);
    return false;
  }
  dsound::BufferDesc desc;
  // SetVolume needs the volume flag, and Service steers by the play cursor, hence the flag for
  // accurate positions.
  desc.flags = dsound::bufferflag::kCtrlVolume | dsound::bufferflag::kGetCurrentPosition2 |
               dsound::bufferflag::kLocSoftware;
  desc.format = dsound::PcmFormat(std::uint16_t(channels), std::uint32_t(rate));
  const std::uint32_t frameBytes = desc.format.blockAlign;
  // At 44100 Hz this is 88200 frames, or 352800 bytes in stereo. At least 2 frames keep half the
  // ring from being empty.
  const std::uint32_t ringFrames = std::max<std::uint32_t>(2, std::uint32_t(rate) * kRingMs / 1000);
  desc.bufferBytes = ringFrames * frameBytes;
  dsound::SoundBuffer* buffer = nullptr;
  dsound::Result r = device->CreateSoundBuffer(desc, &buffer);
  if (dsound::Failed(r)) {
    Log("Movie sound: no buffer for %d channels at %d Hz (%s); the video plays silent", channels, rate,
        dsound::ResultName(r));
    return false;
  }
  m_pBuffer = buffer;
  m_nRing = desc.bufferBytes;
  m_nFrameBytes = frameBytes;
  // Halved in frames before turning into bytes, so the bound is a whole number of frames: 88200 /
  // 2 * 4 = 176400.
  m_nMostQueued = ringFrames / 2 * frameBytes;
  m_nWrite = m_nLastPlay = m_nQueued = 0;
  m_nDropped = 0;
  m_nUnderruns = 0;
  m_bPlaying = m_bEnding = m_bDropReported = false;
  r = m_pBuffer->SetVolume(VolumeToMillibels(volume));
  // The whole ring is silenced because playback loops over all of it, including parts no sample
  // has reached yet.
  if (dsound::Failed(r) || !Write(0, nullptr, m_nRing)) {
    Log("Movie sound: the buffer cannot be prepared (%s); the video plays silent", dsound::ResultName(r));
    Release();
    return false;
  }
  return true;
}

bool ZMovieSound::Write(std::uint32_t offset, const std::int16_t* samples, std::uint32_t bytes) {
  void* part[2] = {nullptr, nullptr};
  std::uint32_t size[2] = {0, 0};
  if (dsound::Failed(m_pBuffer->Lock(offset, bytes, &part[0], &size[0], &part[1], &size[1]))) return false;
  // Runs on across both parts, since Lock splits a range that wraps. With a ring of 352800 bytes,
  // 1600 bytes at offset 352000 become two parts of 800, and the second starts at samples[400].
  std::size_t done = 0;  // samples copied
  for (int p = 0; p < 2; ++p) {
    auto* out = static_cast<std::uint8_t*>(part[p]);
    if (out == nullptr) continue;
    if (samples == nullptr) {
      std::memset(out, 0, size[p]);
      continue;
    }
    // 16-bit little-endian PCM whatever the host's order.
    for (std::uint32_t i = 0; i + 1 < size[p]; i += 2, ++done) {
      const auto v = std::uint16_t(samples[done]);
      out[i] = std::uint8_t(v & 0xFF);
      out[i + 1] = std::uint8_t(v >> 8);
    }
  }
  m_pBuffer->Unlock(part[0], size[0], part[1], size[1]);
  return true;
}

void ZMovieSound::Service() {
  if (m_pBuffer == nullptr || !m_bPlaying) {
    // A stream ended before it ever played has nothing to wait for.
    if (m_bEnding) Release();
    return;
  }
  std::uint32_t play = 0, safe = 0;
  if (dsound::Failed(m_pBuffer->GetCurrentPosition(&play, &safe))) return;
  play %= m_nRing;
  safe %= m_nRing;
  // Distance around the ring: with 1000 bytes, a cursor going from 900 to 100 has advanced (100 +
  // 1000 - 900) % 1000 = 200.
  const std::uint32_t advanced = (play + m_nRing - m_nLastPlay) % m_nRing;
  // What the cursor passed is silence from now on: a cursor that later runs past the queued
  // samples must not hear them again.
  if (advanced != 0) Write(m_nLastPlay, nullptr, advanced);
  m_nLastPlay = play;
  const bool playedOut = advanced >= m_nQueued;
  if (m_bEnding) {
    if (playedOut) {
      Release();
    } else {
      m_nQueued -= advanced;
    }
    return;
  }
  // Bytes from the play cursor up to `safe` are on their way to the output: new samples
  // written there would not be heard.
  const std::uint32_t committed = (safe + m_nRing - play) % m_nRing;
  if (advanced > m_nQueued) ++m_nUnderruns;
  // playedOut is tested first, which keeps the unsigned subtraction from wrapping. If 300 bytes
  // remain but 500 are committed, writing resumes at safe and the gap counts as queued, so
  // m_nQueued becomes 500.
  if (playedOut || m_nQueued - advanced < committed) {
    m_nWrite = safe;
    m_nQueued = committed;
  } else {
    m_nQueued -= advanced;
  }
}

bool ZMovieSound::Queue(const std::int16_t* samples, std::size_t count) {
  if (!IsOpen()) return false;
  const std::size_t channels = m_nFrameBytes / 2;
  if (count % channels != 0 || (samples == nullptr && count != 0)) return false;
  if (count == 0) return true;
  Service();
  const std::uint64_t bytes = std::uint64_t(count) * 2;
  // After a resync in Service, m_nQueued can be the committed span and exceed the bound; the test
  // keeps the subtraction from wrapping.
  const std::uint32_t room = m_nMostQueued > m_nQueued ? m_nMostQueued - m_nQueued : 0;
  // Rounded down to whole frames so the channels never swap: room for 1002 bytes with 4-byte
  // frames takes 1000.
  const auto take = std::uint32_t(std::min<std::uint64_t>(bytes, room / m_nFrameBytes * m_nFrameBytes));
  if (take < bytes) {
    m_nDropped += bytes - take;
    if (!m_bDropReported) {
      m_bDropReported = true;
      Log("Movie sound: the video's sound runs more than %u ms ahead of what is heard; what lies beyond is dropped",
          kMostQueuedMs);
    }
  }
  if (take != 0 && Write(m_nWrite, samples, take)) {
    m_nWrite = (m_nWrite + take) % m_nRing;
    m_nQueued += take;
  }
  if (!m_bPlaying && m_nQueued != 0) {
    const dsound::Result r = m_pBuffer->Play(dsound::play::kLooping);
    if (dsound::Failed(r)) {
      Log("Movie sound: the buffer does not play (%s); the video plays silent", dsound::ResultName(r));
      Release();
      return false;
    }
    m_bPlaying = true;
  }
  return true;
}

void ZMovieSound::End() {
  if (m_pBuffer == nullptr) return;
  m_bEnding = true;
  Service();
}

// May be called repeatedly. The dropped and underrun counts are left alone, so they can still be
// read after the stream until the next Begin.
void ZMovieSound::Release() {
  if (m_pBuffer != nullptr) {
    m_pBuffer->Stop();
    m_pBuffer->Release();
  }
  m_pBuffer = nullptr;
  m_bPlaying = m_bEnding = false;
  m_nQueued = 0;
}

}  // namespace vq
