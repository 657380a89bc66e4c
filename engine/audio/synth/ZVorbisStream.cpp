#include "engine/audio/synth/ZVorbisStream.h"

#include <vorbis/codec.h>

#include <algorithm>
#include <cstring>

#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"

namespace vq {

namespace {
constexpr int kOpenBytes = 10240;
constexpr std::uint32_t kReadBytes = 8192;
}  // namespace

struct ZVorbisStream::Codec {
  ogg_sync_state sync{};
  ogg_stream_state stream{};
  vorbis_info info{};
  vorbis_comment comment{};
  vorbis_dsp_state dsp{};
  vorbis_block block{};
  bool syncInit = false, streamInit = false, infoInit = false, dspInit = false, blockInit = false;
};

std::int16_t VorbisSampleToPcm(float sample) {
  float v = sample * 32768.0f;
  v = v == v ? v : 0.0f;
  // Branch-free (min, max, truncate), so the frame loop below stays a straight loop.
  return std::int16_t(std::min(std::max(v, -32768.0f), 32767.0f));
}

ZVorbisStream::ZVorbisStream() = default;

ZVorbisStream::~ZVorbisStream() { Close(); }

int ZVorbisStream::GetRate() const { return m_bOpen ? int(m_pCodec->info.rate) : 0; }

void ZVorbisStream::Close() {
  if (!m_pCodec) return;
  Codec& c = *m_pCodec;
  if (c.blockInit) vorbis_block_clear(&c.block);
  if (c.dspInit) vorbis_dsp_clear(&c.dsp);
  if (c.infoInit) {
    vorbis_comment_clear(&c.comment);
    vorbis_info_clear(&c.info);
  }
  if (c.streamInit) ogg_stream_clear(&c.stream);
  if (c.syncInit) ogg_sync_clear(&c.sync);
  m_pCodec.reset();
  m_bOpen = false;
  m_bEnded = false;
}

bool ZVorbisStream::Open(ZIOStreamer& streamer, ZIOStreamer::Slot& slot) {
  Close();
  m_pCodec = std::make_unique<Codec>();
  Codec& c = *m_pCodec;
  m_pStreamer = &streamer;
  m_pSlot = &slot;
  ogg_sync_init(&c.sync);
  c.syncInit = true;
  char* buffer = ogg_sync_buffer(&c.sync, kOpenBytes);
  std::uint32_t served = 0;
  const int status = streamer.ReadFill(&slot, reinterpret_cast<std::uint8_t*>(buffer), kOpenBytes, 0, served);
  // A sound shorter than the open's read ends within it; its bytes are all there is.
  if ((status != ZIOStreamer::kOk && status != ZIOStreamer::kEndedNow) || served == 0) {
    Close();
    return false;
  }
  ogg_sync_wrote(&c.sync, long(served));
  ogg_page page;
  if (ogg_sync_pageout(&c.sync, &page) != 1) {
    Log("Vorbis stream: no Ogg page at its start");
    Close();
    return false;
  }
  std::uint32_t headerBytes = std::uint32_t(page.header_len + page.body_len);
  ogg_stream_init(&c.stream, ogg_page_serialno(&page));
  c.streamInit = true;
  vorbis_info_init(&c.info);
  vorbis_comment_init(&c.comment);
  c.infoInit = true;
  ogg_packet packet;
  if (ogg_stream_pagein(&c.stream, &page) < 0 || ogg_stream_packetout(&c.stream, &packet) != 1 ||
      vorbis_synthesis_headerin(&c.info, &c.comment, &packet) < 0) {
    Log("Vorbis stream: its first packet is not a Vorbis header");
    Close();
    return false;
  }
  int headers = 1;
  while (headers < 3) {
    const int got = ogg_stream_packetout(&c.stream, &packet);
    if (got < 0) {
      Log("Vorbis stream: a header packet is damaged");
      Close();
      return false;
    }
    if (got == 1) {
      if (vorbis_synthesis_headerin(&c.info, &c.comment, &packet) < 0) {
        Log("Vorbis stream: header packet %d is not a Vorbis header", headers + 1);
        Close();
        return false;
      }
      ++headers;
      continue;
    }
    // The open reads nothing more: the headers must lie in what it read.
    if (ogg_sync_pageout(&c.sync, &page) != 1 || ogg_stream_pagein(&c.stream, &page) < 0) {
      Log("Vorbis stream: its header packets do not lie within its first %d bytes", kOpenBytes);
      Close();
      return false;
    }
    headerBytes += std::uint32_t(page.header_len + page.body_len);
  }
  if (c.info.channels != 2) {
    Log("Vorbis stream of %d channels refused: two are played", c.info.channels);
    Close();
    return false;
  }
  if (vorbis_synthesis_init(&c.dsp, &c.info) != 0) {
    Close();
    return false;
  }
  c.dspInit = true;
  vorbis_block_init(&c.dsp, &c.block);
  c.blockInit = true;
  slot.loopRestart = headerBytes;
  m_bOpen = true;
  return true;
}

bool ZVorbisStream::ReadMore() {
  if (m_bEnded) return false;
  Codec& c = *m_pCodec;
  char* buffer = ogg_sync_buffer(&c.sync, kReadBytes);
  std::uint32_t got = 0;
  int status = ZIOStreamer::kOk;
  while (got < kReadBytes && status == ZIOStreamer::kOk) {
    const std::uint8_t* data = nullptr;
    std::uint32_t n = 0;
    status = m_pStreamer->Read(m_pSlot, kReadBytes - got, data, n);
    if (n > 0) std::memcpy(buffer + got, data, n);
    got += n;
  }
  // The last bytes of a sound (the read that ends it) are decoded too.
  if (status == ZIOStreamer::kEndedNow || status == ZIOStreamer::kEnded) m_bEnded = true;
  ogg_sync_wrote(&c.sync, long(got));
  return got > 0;
}

int ZVorbisStream::Decode(std::uint8_t* out, std::uint32_t wanted, std::uint32_t& written) {
  written = 0;
  if (!m_bOpen) return kDataEnded;
  Codec& c = *m_pCodec;
  wanted &= ~3u;
  for (;;) {
    float** pcm = nullptr;
    int samples = vorbis_synthesis_pcmout(&c.dsp, &pcm);
    if (samples > 0) {
      const int frames = std::min<int>(samples, int((wanted - written) / 4));
      // Interleaved little-endian frames; the count is kept in a local while the bytes are
      // written (a byte store could otherwise alias the caller's count).
      const float* left = pcm[0];
      const float* right = pcm[1];
      std::uint8_t* to = out + written;
      for (int i = 0; i < frames; ++i, to += 4) {
        StoreLE16(to, std::uint16_t(VorbisSampleToPcm(left[i])));
        StoreLE16(to + 2, std::uint16_t(VorbisSampleToPcm(right[i])));
      }
      written += std::uint32_t(frames) * 4;
      vorbis_synthesis_read(&c.dsp, frames);
      if (written >= wanted) return kOutputFull;
      continue;
    }
    ogg_packet packet;
    const int got = ogg_stream_packetout(&c.stream, &packet);
    if (got == 1) {
      if (vorbis_synthesis(&c.block, &packet) == 0) vorbis_synthesis_blockin(&c.dsp, &c.block);
      continue;
    }
    if (got < 0) continue;  // a gap in the stream: go on with the next packet
    ogg_page page;
    const int page_state = ogg_sync_pageout(&c.sync, &page);
    if (page_state == 1) {
      ogg_stream_pagein(&c.stream, &page);
      // The last page's packets are still decoded; after them the call reports the end.
      if (ogg_page_eos(&page) && !m_pSlot->loop) m_bEnded = true;
      continue;
    }
    if (page_state < 0) continue;  // lost sync: resumes at the next page
    if (!ReadMore()) return kDataEnded;
  }
}

}  // namespace vq
