// The video container: a header, a frame table and one chunk per frame holding the frame's
// picture (a baseline or progressive JPEG of exactly the header's size) followed by the
// frame's sound (signed 16-bit PCM, channels interleaved). Everything little-endian, read and
// written field by field.
//
//   offset  size  field
//   0       4     magic "VQVD"
//   4       2     version (1)
//   6       2     header size (40)
//   8       4     width in pixels (1..4096)
//   12      4     height in pixels (1..4096)
//   16      4     frame rate numerator   (frames per second = numerator / denominator,
//   20      4     frame rate denominator  each at least 1, rate 1/1000..1000)
//   24      4     frame count (1..1,048,576)
//   28      4     sound rate in samples per second (0: no sound, else 4,000..192,000)
//   32      2     sound channels (0 without sound, else 1 or 2)
//   34      2     bits per sample (0 without sound, else 16)
//   36      4     reserved (0)
//   40      12 × frame count: per frame {chunk offset, picture bytes, sound frames}
//
// A chunk is `picture bytes` of JPEG then `sound frames × channels` samples. The reader
// checks every size, count and offset against the file before it trusts it: a chunk lies
// after the table and wholly inside the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vq::video {

constexpr std::uint32_t kHeaderSize = 40;
constexpr std::uint32_t kFrameEntrySize = 12;
constexpr std::uint16_t kVersion = 1;
constexpr std::uint32_t kMaxDimension = 4096;
constexpr std::uint32_t kMaxFrames = 1u << 20;
constexpr std::uint32_t kMinSoundRate = 4000;
constexpr std::uint32_t kMaxSoundRate = 192000;

struct VideoHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t rateNumerator = 30;
  std::uint32_t rateDenominator = 1;
  std::uint32_t frameCount = 0;
  std::uint32_t soundRate = 0;     // 0: no sound
  std::uint16_t soundChannels = 0; // 0, 1 or 2
};

struct VideoFrameEntry {
  std::uint32_t offset = 0;       // of the frame's chunk, from the start of the file
  std::uint32_t pictureBytes = 0; // JPEG bytes at the start of the chunk (at least 1)
  std::uint32_t soundFrames = 0;  // sample frames after the picture
};

// A container checked whole: the header's fields in range and every frame's chunk inside
// the file. The bytes are borrowed: they must outlive the view.
struct VideoFileView {
  VideoHeader header;
  std::vector<VideoFrameEntry> frames;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;

  const std::uint8_t* Picture(std::uint32_t frame) const { return data + frames[frame].offset; }
  // The frame's samples, `soundFrames × channels` of them, little-endian 16-bit.
  const std::uint8_t* Sound(std::uint32_t frame) const {
    return data + frames[frame].offset + frames[frame].pictureBytes;
  }
};

// Checks the container in `data` and fills `out`; false with the reason in `error`.
bool ParseVideoFile(const std::uint8_t* data, std::size_t size, VideoFileView& out, std::string* error);

// One frame given to the writer: its JPEG and its interleaved samples.
struct VideoFrameInput {
  std::vector<std::uint8_t> jpeg;
  std::vector<std::int16_t> samples;  // a multiple of the channel count
};

// The container for these frames; false with the reason when the header or a frame is out
// of range (the same limits the reader checks).
bool WriteVideoFile(const VideoHeader& header, const std::vector<VideoFrameInput>& frames,
                    std::vector<std::uint8_t>& out, std::string* error);

}  // namespace vq::video
