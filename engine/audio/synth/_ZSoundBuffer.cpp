/*
 * Runs a voice through its life apart from the device work: taking a sound, sharing or opening its
 * stream, filling and ending. Prepare stores the header and sizes the buffer. AttachStream then
 * gives a streamed voice a slot, whose user count lets group voices share it. Refill calls the
 * derived class's Fill, once for in-memory sounds and repeatedly for streams. Stop and Release
 * both go through CloseStream, so each use counted in AttachStream is given back once.
 */
#include "engine/audio/synth/_ZSoundBuffer.h"

#include "common/basic/ZLog.h"
#include "engine/audio/synth/ZSynth.h"

namespace vq {

_ZSoundBuffer::_ZSoundBuffer(ZSynth* owner, int voiceIndex) : m_pOwner(owner), m_nVoiceIndex(voiceIndex) {}

_ZSoundBuffer::~_ZSoundBuffer() = default;

// Release runs before the new header is stored because it clears the header, size, storage and
// decode state. Prepare fills these in again afterwards.
bool _ZSoundBuffer::Prepare(const ZSoundHeader& header, std::uint32_t headerOffset, int kind) {
  m_bHold = false;
  m_bLateReported = false;
  m_bLowPass = false;
  m_nLastHalf = 0;
  Release();
  m_nRole = kRoleNone;
  m_bPaused = false;
  m_Header = header;
  m_bHasHeader = true;
  m_nHeaderOffset = headerOffset;
  m_nKind = kind;
  if (header.IsStreamed()) {
    m_nStorage = kStreamed;
    m_bHold = header.HasMeta();
    if (header.InGroup()) {
      ZSynth::GroupTracks group;
      if (!m_pOwner->GetGroupTracks(headerOffset, group)) return false;
      const std::uint32_t smallest = group.smallestRate;
      const std::uint32_t rate = std::uint32_t(header.sampleRate);
      // Sized from the group's smallest rate so that a half lasts equally long in every track.
      // With a smallest rate of 24000, a 48000 Hz stereo track gets 2 * 2 * (2 * 2400 * 2) = 38400
      // bytes and a 24000 Hz mono track 9600, both 0.2 s.
      m_nSize = std::uint32_t(header.channels) * 2 * (rate / smallest * (smallest / 10) * 2);
    } else {
      // Two halves of 0.1 s in 16-bit samples, rounded up to 16 bytes: 22050 Hz mono gives 2205 *
      // 4 = 8820, then 8832.
      m_nSize = (std::uint32_t(header.sampleRate) / 10 * std::uint32_t(header.channels) * 4 + 15) & ~15u;
    }
  } else {
    m_nStorage = kInMemory;
    m_nSize = std::uint32_t(header.decodedSize);
  }
  m_bFilled = false;
  m_pStream = nullptr;
  m_bFirstFillDue = true;
  m_bActive = true;
  m_Decode = ZDecodeState{};
  m_nPlayPosition = m_nSize;
  return true;
}

bool _ZSoundBuffer::AttachStream(ZGroupStream* group, const ZPlayCommand& command) {
  ZIOStreamer* streamer = m_pOwner->GetStreamer();
  if (!m_bHasHeader || streamer == nullptr) return false;

  // A later voice of a group reads the stream its first voice opened.
  if (group && group->slot) {
    // Sharing only adds a user. The start offset is not applied again, since it would move the
    // stream under the voices already reading it.
    m_pStream = group->slot;
    ++m_pStream->users;
    if (m_bLoop) m_pStream->loop = true;
    return true;
  }

  const ZSoundHeader& h = m_Header;
  std::uint64_t byteRate = 0;
  ZSoundHeader stream = h;  // the values the stream is opened with
  ZSynth::GroupTracks tracks;
  if (h.InGroup()) {
    if (!m_pOwner->GetGroupTracks(m_nHeaderOffset, tracks)) return false;
    std::uint64_t encoded = 0;
    stream = tracks.headers[0];
    stream.metaPageSize = stream.metaInterval = 0;
    for (int t = 0; t < tracks.count; ++t) {
      const ZSoundHeader& th = tracks.headers[t];
      byteRate += std::uint64_t(th.channels) * std::uint64_t(th.sampleRate) * 2;
      encoded += std::uint64_t(th.encodedSize);
      // The group's meta page values come as a pair from the first track that has them.
      if (!stream.HasMeta() && th.HasMeta()) {
        stream.metaPageSize = th.metaPageSize;
        stream.metaInterval = th.metaInterval;
      }
    }
    stream.encodedSize = std::int32_t(encoded);
  } else if (h.formatTag == ZSoundHeader::kFormatVorbis) {
    const std::int32_t ratio = h.encodedSize > 0 ? h.decodedSize / h.encodedSize : 0;
    if (ratio <= 0) return false;
    // Twice the average encoded rate: 48000 Hz stereo is 192000 bytes per second, and at a ratio
    // of 10 this asks for 38400. The check above keeps the ratio from being a zero divisor.
    byteRate = std::uint64_t(h.channels) * std::uint64_t(h.sampleRate) * 2 / std::uint64_t(ratio) * 2;
  } else {
    byteRate = std::uint64_t(h.bitsPerSample) * std::uint64_t(h.sampleRate) * std::uint64_t(h.channels) / 8;
  }

  const std::uint64_t total = stream.StreamTotal();
  ZIOStreamer::Slot* slot =
      byteRate > 0xFFFFFFFFu || total > 0xFFFFFFFFu
          ? nullptr
          : streamer->OpenStream(std::uint32_t(byteRate), std::uint64_t(stream.dataOffset), std::uint32_t(total),
                                 m_bLoop, 0, stream.MetaPageBytes(), stream.MetaIntervalBytes(), stream.MetaPageCount());
  if (slot == nullptr) {
    m_bActive = false;
    m_bFilled = false;
    return false;
  }
  m_pStream = slot;
  ++slot->users;
  if (ZDecodeState* decode = slot->decodeState) {
    *decode = ZDecodeState{};
    // Must follow the reset of the slot's decode state, which would wipe the source again.
    decode->SetStreamSource(streamer, slot);
    if (h.InGroup()) {
      std::uint32_t rates[ZSoundHeader::kMaxTracks], channels[ZSoundHeader::kMaxTracks];
      for (int t = 0; t < tracks.count; ++t) {
        rates[t] = std::uint32_t(tracks.headers[t].sampleRate);
        channels[t] = std::uint32_t(tracks.headers[t].channels);
      }
      if (!SetupMultiTrack(*decode, tracks.count, rates, channels, m_pOwner->GetScratch(), ZSynth::kScratchBytes)) {
        CloseStream();
        m_bActive = false;
        return false;
      }
    }
  }

  // A start offset moves a PCM stream on by whole frames.
  if (h.formatTag == ZSoundHeader::kFormatPcm && command.startOffset > 0) {
    const std::uint64_t s = std::uint64_t(command.startOffset);
    // The offset counts in 1/256 s. At 176400 bytes per second, 384 gives 176400 + 88200 = 264600
    // bytes, or 1.5 s. An offset past the end wraps round by the modulo below.
    std::uint64_t bytes = byteRate * (s / 256) + byteRate * (s % 256) / 256;
    const std::uint64_t decoded =
        h.InGroup() ? std::uint64_t(tracks.headers[0].decodedSize) * std::uint64_t(tracks.count)
                    : std::uint64_t(h.decodedSize);
    if (decoded > 0) bytes %= decoded;
    // For a group this is one frame of all tracks together; a seek inside it would mix up the
    // tracks.
    const std::uint64_t frame =
        h.InGroup() && slot->decodeState ? slot->decodeState->frameSize : ZSynth::GetFrameBytes(h);
    if (frame > 0 && bytes >= frame) {
      streamer->Seek(slot, std::uint32_t(bytes - bytes % frame), stream.MetaIntervalBytes(), stream.MetaPageBytes(),
                     stream.MetaPageCount());
      m_bHold = false;
    }
  }
  return true;
}

bool _ZSoundBuffer::IsHeld() const {
  if (m_pStream == nullptr) return false;
  if (!m_Header.InGroup() || m_pGroup == nullptr) return m_bHold;
  // One held member holds the whole group, so its tracks can start together.
  for (int i = 0; i < m_pGroup->memberCount; ++i)
    if (const _ZSoundBuffer* v = m_pGroup->members[i]; v && v->m_bActive && v->m_bHold) return true;
  return m_bHold;
}

void _ZSoundBuffer::CloseStream() {
  if (m_pStream == nullptr) return;
  ZIOStreamer::Slot* slot = m_pStream;
  m_pStream = nullptr;
  // With two users the first call only lowers the count to 1. The pointer is already cleared, so a
  // repeated call does nothing.
  if (--slot->users <= 0) m_pOwner->CloseStreamSlot(slot);
}

void _ZSoundBuffer::ApplyCommand(ZPlayCommand& command) {
  if (command.flags & synthrec::kPlayReleaseHold) m_bHold = false;
  m_nChain = command.chain;
  m_nPriority = command.priority;
  m_bLoop = command.loop != 0;
  m_nInstanceId = command.instanceId;
  m_bLowPass = command.lowPass != 0;
  if (m_bPaused) SetPaused(false);
}

void _ZSoundBuffer::Stop() {
  // Reported before the id is cleared below. The header stays, so IsPrepared remains true after
  // Stop, unlike after Release.
  if (m_nInstanceId != 0) m_pOwner->ReportEnded(m_nInstanceId);
  m_bPlaying = false;
  m_bActive = false;
  m_nInstanceId = 0;
  CloseStream();
}

void _ZSoundBuffer::Refill() {
  m_nPrevPlayPosition = m_nPlayPosition;
  m_nPlayPosition = GetPlayCursor();
  if (m_nStorage == kInMemory) {
    if (m_bFirstFillDue) {
      Fill();
      m_bFirstFillDue = false;
      m_bFilled = true;
    }
    return;
  }
  if (m_pStream == nullptr) return;
  if (m_bFilled) {
    Fill();
  } else if (m_pStream->full) {
    // The first fill covers the whole buffer, so the positions are set as if all of it had just
    // been played. If Fill returns 0 the voice stays unfilled and the next tick tries again.
    m_nPrevPlayPosition = 0;
    m_nPlayPosition = m_nSize;
    if (Fill() != 0) m_bFilled = true;
  }
}

void _ZSoundBuffer::Release() {
  // Done before the slot closes, as the voice's page pointer points into the stream pages.
  m_pOwner->ForgetStreamPage(this);
  CloseStream();
  m_bPlaying = false;
  m_bActive = false;
  m_bFilled = false;
  m_nInstanceId = 0;
  m_bHasHeader = false;
  m_nHeaderOffset = 0;
  m_pPage = nullptr;
  m_pGroup = nullptr;
  m_nSize = 0;
  m_nStorage = kInMemory;
  m_Decode = ZDecodeState{};
}

void _ZSoundBuffer::SetPaused(bool paused) {
  if (paused && !m_bPaused) {
    Pause();
    m_bPaused = true;
  } else if (!paused && m_bPaused) {
    Resume();
    m_bPaused = false;
  }
}

bool _ZSoundBuffer::HalfPending() {
  if (m_nSize < 2) return false;
  // Leaves m_nLastHalf alone, so the answer stays true until IsHalfDue takes the half.
  return int(GetPlayCursor() / (m_nSize / 2)) != m_nLastHalf;
}

}  // namespace vq
