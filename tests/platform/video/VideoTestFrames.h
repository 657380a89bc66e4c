// Small videos for the decoder and container tests: each frame a flat colour picture encoded
// by the project's JPEG writer, with a run of samples that counts up from the frame's number.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/zstdlib/images/ZImageWriters.h"
#include "platform/video/VideoFile.h"

namespace vq::video::test {

inline std::vector<std::uint8_t> FlatJpeg(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3);
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = r;
    rgb[i + 1] = g;
    rgb[i + 2] = b;
  }
  std::vector<std::uint8_t> out(std::size_t(width) * height * 3 + 4096);
  out.resize(WriteJPEGToMemoryRGB(width, height, rgb.data(), 95, out.data(), out.size()));
  return out;
}

// `count` frames of width × height, frame k a grey of 40 × k (+ 20); with `channels` the
// frame carries `soundFrames` sample frames at `soundRate` whose samples are k × 1000 + j.
inline std::vector<std::uint8_t> MakeVideo(int width, int height, int count, std::uint16_t channels = 0,
                                           std::uint32_t rateNumerator = 30, std::uint32_t soundRate = 22050,
                                           int soundFrames = 100) {
  VideoHeader header;
  header.width = std::uint32_t(width);
  header.height = std::uint32_t(height);
  header.rateNumerator = rateNumerator;
  header.soundRate = channels ? soundRate : 0;
  header.soundChannels = channels;
  std::vector<VideoFrameInput> frames(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) {
    const std::uint8_t grey = std::uint8_t(20 + 40 * k);
    frames[std::size_t(k)].jpeg = FlatJpeg(width, height, grey, grey, grey);
    for (int j = 0; channels && j < soundFrames * channels; ++j)
      frames[std::size_t(k)].samples.push_back(std::int16_t(k * 1000 + j));
  }
  std::vector<std::uint8_t> out;
  WriteVideoFile(header, frames, out, nullptr);
  return out;
}

}  // namespace vq::video::test
