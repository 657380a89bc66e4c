// Encodes 16-bit PCM into an Ogg Vorbis stream in memory, for tests of the Vorbis decoder.
// `commentBytes` pads the comment header, to push the header packets past a size.
#pragma once

#include <vorbis/vorbisenc.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace vq::test {

// Samples are interleaved floats, nominally from -1 to 1: channel c of frame f lies at f ×
// channels + c. The frame count is a whole-number division, so samples after the last full frame
// are left out.
inline std::vector<std::uint8_t> EncodeVorbis(const std::vector<float>& interleaved, int channels, int rate,
                                              std::size_t commentBytes = 0) {
  std::vector<std::uint8_t> out;
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, channels, rate, 0.4f) != 0) std::abort();
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  if (commentBytes) {
    const std::string pad = "PAD=" + std::string(commentBytes, 'x');
    vorbis_comment_add(&comment, pad.c_str());
  }
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 1234);
  ogg_packet header, headerComment, headerCode;
  // The three header packets must enter in this order, and the flush below closes their page,
  // because Vorbis in Ogg requires audio to start on a fresh page.
  vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &headerComment);
  ogg_stream_packetin(&stream, &headerCode);
  ogg_page page;
  auto append = [&out](const ogg_page& p) {
    // The page points into storage that the stream reuses, so both parts are copied out before the
    // next libogg call.
    out.insert(out.end(), p.header, p.header + p.header_len);
    out.insert(out.end(), p.body, p.body + p.body_len);
  };
  while (ogg_stream_flush(&stream, &page)) append(page);
  const std::size_t frames = interleaved.size() / std::size_t(channels);
  // Blocks of 1,024 frames, then an empty write that ends the stream.
  for (std::size_t at = 0;; at += 1024) {
    // 2,500 frames give writes of 1,024, 1,024, 452 and then 0.
    const std::size_t n = at < frames ? std::min<std::size_t>(1024, frames - at) : 0;
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp, int(n));
      for (std::size_t i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) buffer[c][i] = interleaved[(at + i) * std::size_t(channels) + std::size_t(c)];
    }
    vorbis_analysis_wrote(&dsp, int(n));
    // One write can complete no block or several, so whatever is ready is drained here, including
    // the last packets that the empty write releases.
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page)) append(page);
      }
    }
    if (n == 0) break;
  }
  while (ogg_stream_flush(&stream, &page)) append(page);
  ogg_stream_clear(&stream);
  // The block refers to the dsp state, which refers to the info, so the info is cleared last.
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

}  // namespace vq::test
