/*
 * Encodes PCM held in memory into two compressed forms, returned as byte vectors. The ADPCM
 * encoder runs the decoder's arithmetic alongside its own and codes each sample as a difference
 * from what the decoder will have rebuilt. The Vorbis encoder passes frames through libvorbis
 * analysis into packets, and through libogg into pages appended to the output. Neither keeps state
 * between calls.
 */
#include "tools/vqtool/sound/VqSoundEncode.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <string>

namespace vq::tool {

std::vector<std::uint8_t> EncodeImaAdpcm(const std::vector<std::int16_t>& pcm, std::uint32_t wordsPerBlock) {
  static const int steps[89] = {
      7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
      31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
      130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
      544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
      2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
      9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
  static const int indexStep[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
  // The header's own sample counts as the first one: 8 words give 65 samples in 36 bytes.
  const std::size_t perBlock = 1 + 8 * std::size_t(wordsPerBlock);
  std::vector<std::uint8_t> out;
  out.reserve((pcm.size() / perBlock + 1) * (std::size_t(wordsPerBlock) + 1) * 4);
  int index = 0;
  for (std::size_t start = 0; start < pcm.size(); start += perBlock) {
    int predictor = pcm[start];
    // The block's first sample is stored exactly, low byte first, so the coding error built up in
    // one block does not carry into the next.
    out.push_back(std::uint8_t(predictor & 0xFF));
    out.push_back(std::uint8_t((predictor >> 8) & 0xFF));
    out.push_back(std::uint8_t(index));
    out.push_back(0);
    std::uint8_t byte = 0;
    for (std::size_t k = 1; k < perBlock; ++k) {
      // Past the end of the input the sample is zero, which fills the last block to its full size.
      const int sample = start + k < pcm.size() ? pcm[start + k] : 0;
      const int step = steps[index];
      int diff = sample - predictor;
      int nibble = 0;
      if (diff < 0) {
        nibble = 8;
        diff = -diff;
      }
      // `delta` is the change a decoder derives from the nibble, so adding it, and not the true
      // difference, keeps both sides in step. With step 7 and a difference of 10, bits 4 and 2 are
      // set, delta is 7 + 3 = 10, and the index rises by 6 to step 13.
      int delta = step >> 3;
      if (diff >= step) { nibble |= 4; diff -= step; delta += step; }
      if (diff >= step >> 1) { nibble |= 2; diff -= step >> 1; delta += step >> 1; }
      if (diff >= step >> 2) { nibble |= 1; delta += step >> 2; }
      predictor = std::clamp(nibble & 8 ? predictor - delta : predictor + delta, -32768, 32767);
      index = std::clamp(index + indexStep[nibble & 7], 0, 88);
      // The first nibble of a pair waits in `byte` and the second completes it. A block codes a
      // multiple of eight samples, so no half byte is left over.
      if ((k - 1) % 2 == 0)
        byte = std::uint8_t(nibble);
      else
        out.push_back(std::uint8_t(byte | nibble << 4));
    }
  }
  return out;
}

std::vector<std::uint8_t> EncodeVorbis(const std::vector<float>& interleaved, int channels, int rate,
                                       std::size_t commentBytes, float quality) {
  std::vector<std::uint8_t> out;
  if (channels < 1) return out;
  vorbis_info info;
  vorbis_info_init(&info);
  // A refused setup still needs the info cleared; nothing else has been created yet.
  if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
    vorbis_info_clear(&info);
    return out;
  }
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
  vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
  // Vorbis requires the three headers in this order before any audio packet.
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &headerComment);
  ogg_stream_packetin(&stream, &headerCode);
  ogg_page page;
  auto append = [&out](const ogg_page& p) {
    out.insert(out.end(), p.header, p.header + p.header_len);
    out.insert(out.end(), p.body, p.body + p.body_len);
  };
  // The header packets on pages of their own, so the audio starts on a page boundary.
  while (ogg_stream_flush(&stream, &page)) append(page);
  // Integer division drops trailing values that do not fill a frame.
  const std::size_t frames = interleaved.size() / std::size_t(channels);
  // Blocks of 1,024 frames, then an empty write that ends the stream.
  for (std::size_t at = 0;; at += 1024) {
    // For 2,500 frames the writes are 1,024, 1,024, 452 and then 0.
    const std::size_t n = at < frames ? std::min<std::size_t>(1024, frames - at) : 0;
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp, int(n));
      for (std::size_t i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) buffer[c][i] = interleaved[(at + i) * std::size_t(channels) + std::size_t(c)];
    }
    vorbis_analysis_wrote(&dsp, int(n));
    // One write may release no block or several, so blocks, their packets and their pages are each
    // drained before more input goes in.
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page)) append(page);
      }
    }
    // Leaving only here lets the blocks released by the empty write be encoded first.
    if (n == 0) break;
  }
  while (ogg_stream_flush(&stream, &page)) append(page);
  // The block refers to the analysis state and that state to the info, so they are cleared in that
  // order.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

}  // namespace vq::tool
