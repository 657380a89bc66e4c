/*
 * Decodes a sound into the region of the device buffer that is due, and turns play records into
 * volume, pitch and pan. Fill finds the region, locks it, passes it to the filler for the format
 * and unlocks it. What a filler cannot produce becomes silence. In a group the leader must fill
 * before its followers, because it reads the shared stream and they only copy what it left in
 * shared buffers. ApplyCommand goes from pan to volume, then chain, then device update, each step
 * building on the one before.
 */
#include "engine/audio/synth/_wintel/ZSoundBufferWintel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"
#include "engine/audio/synth/ZSynth.h"

namespace vq {

// The locked region of one fill: up to two parts (the second when the region wraps).
struct ZSoundBufferWintel::Region {
  std::uint8_t* part[2] = {};
  std::uint32_t size[2] = {};
  std::uint32_t Total() const { return size[0] + size[1]; }

  // Copies `n` bytes into the parts in order and writes silence after them.
  void Copy(const std::uint8_t* source, std::uint32_t n) {
    // The clamp keeps a long source inside the region. With n at 0 the source is not touched and
    // may be null.
    n = std::min(n, Total());
    const std::uint32_t first = std::min(n, size[0]);
    if (first) std::memcpy(part[0], source, first);
    if (n > first) std::memcpy(part[1], source + first, n - first);
    SilenceFrom(n);
  }
  // Silence from byte `at` of the region to its end.
  void SilenceFrom(std::uint32_t at) {
    // `at` counts across both parts. With parts of 100 and 60 bytes, 120 skips the first part and
    // clears the last 40 bytes of the second.
    if (at < size[0]) {
      std::memset(part[0] + at, 0, size[0] - at);
      at = size[0];
    }
    if (at < Total()) std::memset(part[1] + (at - size[0]), 0, Total() - at);
  }
};

namespace {

constexpr std::uint32_t kSampleBytes = 2;  // every device buffer holds 16-bit samples

}  // namespace

ZSoundBufferWintel::ZSoundBufferWintel(ZSynth* owner, int voiceIndex) : _ZSoundBuffer(owner, voiceIndex) {}

ZSoundBufferWintel::~ZSoundBufferWintel() = default;

const std::uint8_t* ZSoundBufferWintel::SampleBytes(std::int64_t wanted, std::uint32_t& n) const {
  n = 0;
  const std::int64_t offset = m_Header.dataOffset;
  const std::int64_t bank = std::int64_t(m_pOwner->GetSampleBankSize());
  if (offset <= 0 || offset >= bank || wanted <= 0) return nullptr;
  // Cut to what the bank holds: with a bank of 1000 bytes and an offset of 900, a request for 300
  // gives 100. Callers must test the pointer before they use n.
  n = std::uint32_t(std::min(wanted, bank - offset));
  return m_pOwner->GetSampleData(std::uint32_t(offset), n);
}

// Without a pose the outputs stay unwritten, and ComputeAnglePan centres the sound. A class that
// knows the listener overrides this.
bool ZSoundBufferWintel::GetListenerPose(float*, float*) const { return false; }

bool ZSoundBufferWintel::Prepare(const ZSoundHeader& header, std::uint32_t headerOffset, int kind) {
  // The filter's memory would otherwise carry the last sound's samples into the new one.
  m_LowPassMemory[0] = m_LowPassMemory[1] = 0;
  m_Vorbis.Close();
  m_bVorbisFailed = false;
  return _ZSoundBuffer::Prepare(header, headerOffset, kind);
}

void ZSoundBufferWintel::Stop() {
  // Closed first, since the base Stop gives up the slot that the decoder reads from.
  m_Vorbis.Close();
  _ZSoundBuffer::Stop();
}

void ZSoundBufferWintel::Release() {
  // The decoder reads the stream slot that the release gives up.
  m_Vorbis.Close();
  _ZSoundBuffer::Release();
}

bool ZSoundBufferWintel::IsHalfDue(std::uint32_t& offset) {
  const std::uint32_t half = m_nSize / 2;
  if (half == 0) return false;
  const int now = int(GetPlayCursor() / half);
  if (now == m_nLastHalf) return false;
  // This is the half the cursor has just left. In a buffer of 35280 bytes, a cursor moving from
  // the first half to 18000 gives offset 0 and makes 1 the last half. It must be called at least
  // once per half played, since a cursor back in the same half looks unmoved.
  offset = half * std::uint32_t(m_nLastHalf);
  m_nLastHalf = now;
  return true;
}

int ZSoundBufferWintel::Fill() {
  const ZSoundHeader* header = GetHeader();
  if (header == nullptr || m_nSize == 0) return 0;
  std::uint32_t offset = 0, bytes = m_nSize;
  const bool streamed = IsStreamed();
  if (streamed && m_bFilled) {
    // The first fill takes the whole buffer; later ones take a half, and only when the cursor has
    // changed halves.
    if (!IsHalfDue(offset)) return 0;
    bytes = m_nSize / 2;
  }
  if (bytes == 0) return 0;
  ZIOStreamer* streamer = m_pOwner->GetStreamer();

  if (header->formatTag == ZSoundHeader::kFormatVorbis && !m_Vorbis.IsOpen()) {
    if (m_bVorbisFailed) return 0;
    // Only a two-channel stream can be decoded into the buffer; a stream that does not open
    // is not tried again (its first bytes are gone), so the voice stays silent.
    if (!streamed || m_pStream == nullptr || streamer == nullptr || header->channels != 2 ||
        !m_Vorbis.Open(*streamer, *m_pStream)) {
      if (!streamed || header->channels != 2)
        Log("Voice %d: a Vorbis sound must be a streamed two-channel sound", m_nVoiceIndex);
      m_bVorbisFailed = true;
      return 0;
    }
  }

  Region region;
  if (!LockBuffer(offset, bytes, region.part[0], region.size[0], region.part[1], region.size[1])) return 0;
  // Refill sets m_bFilled only after Fill returns, so it still marks the first fill here.
  const bool first = !m_bFilled;
  std::uint32_t produced = region.Total();
  // When set, the play position is moved back by the bytes that are missing. The unsigned
  // difference wraps, but the sum comes out right: position 35280 with 30000 of 35280 bytes
  // produced becomes 30000.
  bool movesPosition = false;
  switch (header->formatTag) {
    case ZSoundHeader::kFormatPcm:
      if (streamed && header->InGroup()) {
        produced = FillMultiTrack(region, streamer);
      } else {
        produced = FillPcm(region, streamer);
        movesPosition = streamed;
      }
      break;
    case ZSoundHeader::kFormatImaAdpcm:
      produced = FillAdpcm(region, streamer);
      if (streamed && first) m_nPlayPosition = 0;
      break;
    case ZSoundHeader::kFormatVorbis:
      produced = FillVorbis(region);
      movesPosition = true;
      break;
    default:
      region.SilenceFrom(0);
      break;
  }
  // A short fill leaves the position where the sound's data ends in the buffer.
  if (movesPosition) m_nPlayPosition += produced - region.Total();
  // Every path after a successful lock comes through here, so the fillers return early without
  // unlocking.
  Unlock(region.part[0], region.size[0], region.part[1], region.size[1]);
  return 1;
}

void ZSoundBufferWintel::LowPass(std::uint8_t* bytes, std::uint32_t size) {
  if (!m_bLowPass || m_Header.channels != 2 || size < 4) return;
  // Works on whole 4-byte stereo frames in place. The memory passes from call to call, so the
  // parts must be filtered in playing order.
  ApplyStereoLowPass(reinterpret_cast<std::int16_t*>(bytes), size / 4, m_LowPassMemory, m_nLowPassMix);
}

std::uint32_t ZSoundBufferWintel::FillPcm(Region& region, ZIOStreamer* streamer) {
  const ZSoundHeader& h = m_Header;
  if (!IsStreamed()) {
    std::uint32_t n = 0;
    // The smaller size is taken because the device buffer holds decodedSize bytes while the bank
    // holds encodedSize.
    const std::uint8_t* data = SampleBytes(std::min(h.encodedSize, h.decodedSize), n);
    region.Copy(data, data ? n : 0);
    return data ? n : 0;
  }
  if (m_pStream == nullptr || streamer == nullptr) {
    region.SilenceFrom(0);
    return 0;
  }
  std::uint32_t produced = 0;
  bool ended = false;
  for (int p = 0; p < 2; ++p) {
    if (region.size[p] == 0) continue;
    std::uint32_t served = 0;
    if (!ended) {
      const int status = streamer->ReadFill(m_pStream, region.part[p], region.size[p], 0, served);
      // Once the stream stops delivering, the second part is not read, so no sound can follow the
      // gap within this fill.
      ended = status != ZIOStreamer::kOk;
    }
    // A starved, ended or failed stream leaves silence, never the bytes of an earlier pass.
    std::memset(region.part[p] + served, 0, region.size[p] - served);
    produced += served;
    LowPass(region.part[p], region.size[p]);
  }
  return produced;
}

std::uint32_t ZSoundBufferWintel::FillMultiTrack(Region& region, ZIOStreamer* streamer) {
  ZDecodeState* state = m_pStream ? m_pStream->decodeState : nullptr;
  const int track = m_Header.DistanceToFirst();
  if (state == nullptr || streamer == nullptr || track >= state->trackCount ||
      state->tracks[track].bytesPerFrame == 0) {
    region.SilenceFrom(0);
    return 0;
  }
  const ZTrackEntry& entry = state->tracks[track];
  // Limited by both the region and the split buffers: at 8 bytes per frame a 19200-byte half takes
  // at most 2400 frames.
  const std::uint32_t frames = std::min(region.Total() / entry.bytesPerFrame, state->framesPerFill);
  if (m_nRole != kRoleFollower) {
    // The leader reads every track's frames and splits them for the whole group.
    const std::uint32_t need = frames * state->frameSize;
    if (m_Interleaved.size() < need) m_Interleaved.resize(need);
    std::uint32_t served = 0;
    streamer->ReadFill(m_pStream, m_Interleaved.data(), need, 0, served);
    // Clears what the stream did not deliver, so the split cannot hand out frames of an earlier
    // fill.
    std::memset(m_Interleaved.data() + served, 0, need - served);
    DeinterleaveFrames(*state, m_Interleaved.data(), frames);
  }
  // Counts the silent frames of a short read too, so all voices of the group advance equally.
  const std::uint32_t n = frames * entry.bytesPerFrame;
  region.Copy(entry.output, n);
  for (int p = 0; p < 2; ++p) LowPass(region.part[p], region.size[p]);
  return n;
}

std::uint32_t ZSoundBufferWintel::FillAdpcm(Region& region, ZIOStreamer* streamer) {
  const ZSoundHeader& h = m_Header;
  const std::int64_t words = std::int64_t(h.blockSize) * h.channels / 4 - 1;
  // A mono block is 4 header bytes with one sample, then words of eight 4-bit samples. A block of
  // 36 bytes has 36 / 4 - 1 = 8 words and must state 1 + 8 * 8 = 65 samples; other layouts give
  // silence.
  if (h.channels != 1 || words <= 0 || h.samplesPerBlock != 1 + 8 * words || h.sampleCount <= 0) {
    region.SilenceFrom(0);
    return 0;
  }
  // The decoder state runs on from the first part into the second, so a wrapped region sounds
  // continuous. DecodeImaAdpcm returns the samples it could not make.
  const auto decode = [&](ZDecodeState& state, bool loop) {
    std::uint32_t produced = 0;
    for (int p = 0; p < 2; ++p) {
      const std::uint32_t samples = region.size[p] / kSampleBytes;
      if (samples == 0) continue;
      const std::uint32_t missing =
          DecodeImaAdpcm(state, reinterpret_cast<std::int16_t*>(region.part[p]), loop, std::uint32_t(h.samplesPerBlock),
                         std::uint32_t(words), std::uint32_t(h.sampleCount), samples);
      const std::uint32_t made = (samples - missing) * kSampleBytes;
      produced += made;
      if (made < region.size[p]) {
        // Short: silence in its place, and the rest of the region stays silent too.
        region.SilenceFrom(produced);
        break;
      }
    }
    return produced;
  };

  if (!IsStreamed()) {
    std::uint32_t n = 0;
    const std::uint8_t* data = SampleBytes(h.encodedSize, n);
    // The whole sound is decoded in one go from its start, without looping.
    m_Decode.ResetDecoder();
    m_Decode.SetMemorySource(data, data ? n : 0);
    return decode(m_Decode, false);
  }

  // A group shares one stream: its leader decodes and leaves a copy in the group's buffer.
  std::uint8_t* shared = m_pOwner->GetScratch()[0];
  const std::uint32_t sharedBytes = shared ? std::min(region.Total(), ZSynth::kScratchBytes) : 0;
  if (m_nRole == kRoleFollower) {
    // Copies the leader's output, including any silence, so the leader's fill must come first.
    region.Copy(shared, sharedBytes);
    return sharedBytes;
  }
  if (m_pStream == nullptr || streamer == nullptr) {
    region.SilenceFrom(0);
    return 0;
  }
  ZDecodeState& state = m_pStream->decodeState ? *m_pStream->decodeState : m_Decode;
  // Only the first fill resets the decoder. Later halves continue from the state the last one
  // left.
  if (!m_bFilled) {
    state.ResetDecoder();
    state.SetStreamSource(streamer, m_pStream);
  }
  const std::uint32_t produced = decode(state, m_bLoop);
  // A voice outside a group has no leader role and leaves the shared buffer untouched.
  if (m_nRole == kRoleLeader && sharedBytes) {
    const std::uint32_t first = std::min(sharedBytes, region.size[0]);
    std::memcpy(shared, region.part[0], first);
    if (sharedBytes > first) std::memcpy(shared + first, region.part[1], sharedBytes - first);
  }
  return produced;
}

std::uint32_t ZSoundBufferWintel::FillVorbis(Region& region) {
  const auto decode = [this](std::uint8_t* out, std::uint32_t n) {
    std::uint32_t written = 0;
    m_Vorbis.Decode(out, n, written);
    return written;
  };
  std::uint32_t produced = 0;
  bool ended = false;
  for (int p = 0; p < 2; ++p) {
    if (region.size[p] == 0) continue;  // an unwrapped region has no second part
    std::uint32_t done = 0;
    if (!ended) {
      done = decode(region.part[p], region.size[p]);
      // A looping stream starts again by itself: one more decode runs on into its start.
      if (done < region.size[p] && m_bLoop) done += decode(region.part[p] + done, region.size[p] - done);
      // Still short after the second try means that no more data is coming for this fill, so the
      // rest becomes silence.
      ended = done < region.size[p];
    }
    std::memset(region.part[p] + done, 0, region.size[p] - done);
    produced += done;
    LowPass(region.part[p], region.size[p]);
  }
  return produced;
}

void ZSoundBufferWintel::ApplyCommand(ZPlayCommand& command) {
  _ZSoundBuffer::ApplyCommand(command);
  m_nPitch = command.pitch;
  switch (command.opcode) {
    case SYNTHCMD_PLAY: UpdatePan(command); break;
    case SYNTHCMD_PLAY3D: Update3D(command); break;
    case SYNTHCMD_PLAYPOSITIONED: UpdatePositioned(command); break;
    default: break;
  }
  // Read after the pan step because the 3D and positioned calculations write their volume back
  // into the record. Setting it afresh also keeps the chain's reduction from adding up over
  // repeated records.
  m_fVolume = command.volume;
  ApplyChain();
  UpdateVolumeAndPitch();
}

void ZSoundBufferWintel::ComputeAnglePan(ZPlayCommand& command) {
  float position[3], right[3];
  if (!GetListenerPose(position, right)) {
    command.pan = 0;
    return;
  }
  const PanAndVolume pv = AnglePan(command.position, position, right, command.minDistance, command.volume);
  // The results go back into the record, where ApplyCommand and the pan code can pick them up.
  command.pan = pv.pan;
  command.volume = pv.volume;
}

void ZSoundBufferWintel::ComputePositionPan(ZPlayCommand& command) {
  const PanAndVolume pv = PositionPan(command.attenuationDb, command.x);
  command.pan = pv.pan;
  command.volume = pv.volume;
}

void ZSoundBufferWintel::LowerVolumeByChain() {
  if (m_nChain < 0 || m_nChain >= m_pOwner->GetChainCount()) return;
  const ZSynth::Chain& chain = m_pOwner->GetChain(m_nChain);
  const int count = std::clamp(chain.count, 0, ZSynth::kMaxChainElements);
  // Each low-pass element takes up to 50 points off the volume, by the float at byte 12 of its
  // record. A value of 0.6 lowers 80 to 60, and 1 changes nothing. Several elements add up, and
  // the result stops at 0.
  for (int i = 0; i < count; ++i) {
    const ZSynth::ChainElement& e = chain.elements[i];
    if (e.kind == ZSynth::kChainLowPass && e.record)
      m_fVolume -= (1.0f - std::clamp(LoadLEFloat(e.record + 12), 0.0f, 1.0f)) * 50.0f;
  }
  if (m_fVolume < 0) m_fVolume = 0;
}

std::uint32_t ZSoundBufferWintel::FrequencyFromPitch(std::uint32_t rate, std::int32_t cents) {
  const double r = double(rate);
  // Linear in cents, not exponential: from 48000 Hz, 600 gives 72000 and -600 gives 32000.
  // Doubling and halving fall at 1200 and -1200. The cap below keeps the conversion in range.
  const double f = cents >= 0 ? r * (1.0 + cents / 1200.0) : r / (1.0 - cents / 1200.0);
  return f >= 4294967295.0 ? 0xFFFFFFFFu : std::uint32_t(f);
}

std::int32_t ZSoundBufferWintel::VolumeToMillibels(float percent) {
  // Written as a negated test so that NaN also counts as silence. The limit meets the formula, as
  // 0.001 percent is -10000, so results stay within -10000 to 0. 50 percent gives -602.
  if (!(percent > 0.001f)) return -10000;
  if (percent > 100.0f) percent = 100.0f;
  return std::int32_t(2000.0 * std::log10(double(percent) * 0.01));
}

ZSoundBufferWintel::PanAndVolume ZSoundBufferWintel::AnglePan(const float sound[3], const float listener[3],
                                                              const float right[3], float minDistance, float volume) {
  const float d[3] = {sound[0] - listener[0], sound[1] - listener[1], sound[2] - listener[2]};
  const float r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const float rightLength = std::sqrt(right[0] * right[0] + right[1] * right[1] + right[2] * right[2]);
  // A sound at the listener (or a listener without a right axis) has no direction: centred.
  float factor = 0.0f;
  if (r > 0.0f && rightLength > 0.0f) {
    // The cosine of the angle between the sound's direction and the right axis. Rounding can push
    // it just past 1, where acos would return NaN, hence the clamp.
    const float c = (d[0] * right[0] + d[1] * right[1] + d[2] * right[2]) / (r * rightLength);
    // The factor is −10 along the right axis; a device pan below 0 is heard on the left, so
    // the factor turns round, else every panned sound would be heard on the other side.
    factor = -AnglePanFactor(std::acos(std::clamp(c, -1.0f, 1.0f)));
  }
  // Without a minimum distance there is nothing to ease in or fall off against.
  if (!(minDistance > 0.0f)) return {std::int32_t(factor * 100.0f), volume};
  // Inside the minimum distance the pan eases towards the centre and the volume stays. With a
  // factor of 10 and a minimum of 10, a distance of 5 gives pan 500. At 20 the pan is 1000 and the
  // volume is halved.
  const float pan = r < minDistance ? factor * r / minDistance * 100.0f : factor * 100.0f;
  if (r > minDistance) volume /= r / minDistance;
  return {std::int32_t(pan), volume};
}

ZSoundBufferWintel::PanAndVolume ZSoundBufferWintel::PositionPan(float attenuationDb, float x) {
  // Decibels to percent: 0 gives 100 and 20 gives 10. A negative attenuation gives more than 100,
  // which VolumeToMillibels caps.
  const float volume = float(100.0 / std::pow(10.0, double(attenuationDb) * 0.05));
  // About -141 times x, truncated: x = 1 gives -141, and x = -0.5 gives 70.
  return {std::int32_t(-(2.0f * 0.70710677f * x) * 100.0f), volume};
}

}  // namespace vq
