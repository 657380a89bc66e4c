/*
 * Converts between container bytes and their parsed form, with one shared set of header limits, so
 * a header the writer emits also passes the reader's range checks. Reading goes from fixed header
 * to frame table to each chunk's bounds, and the resulting view points into the caller's bytes.
 * Writing first validates the frames and assigns every offset, then emits header, table and chunks
 * in that same order. Both report failure by returning false with a reason.
 */
#include "platform/video/VideoFile.h"

#include <cstring>
#include <utility>

namespace vq::video {

// Built from single bytes, so neither host byte order nor alignment matters: bytes 28 00 (hex)
// give 40.
static std::uint16_t Load16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
static std::uint32_t Load32(const std::uint8_t* p) {
  // Each byte is widened to unsigned before shifting; as a plain int, a top byte of 0x80 or more
  // would be shifted into the sign bit.
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
static void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(std::uint8_t(v));
  out.push_back(std::uint8_t(v >> 8));
}
static void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

// Returns false so a caller can report and leave in one statement; a null error drops the reason.
static bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// The header limits shared by the reader and the writer.
static bool CheckHeader(const VideoHeader& h, std::string* error) {
  if (h.width < 1 || h.width > kMaxDimension || h.height < 1 || h.height > kMaxDimension)
    return Fail(error, "picture size " + std::to_string(h.width) + "x" + std::to_string(h.height) +
                           " outside 1..4096");
  // Zeros must be refused before the ratio test below, which 0/0 would pass.
  if (h.rateNumerator < 1 || h.rateDenominator < 1)
    return Fail(error, "frame rate " + std::to_string(h.rateNumerator) + "/" + std::to_string(h.rateDenominator));
  // Between one frame in 1000 s and 1000 frames a second.
  const std::uint64_t n = h.rateNumerator, d = h.rateDenominator;
  // Cross-multiplied in 64 bits, so nothing is rounded or wraps. 30000/1001 passes: 30,000,000 is
  // not below 1001, nor 30000 above 1,001,000. 1/1001 fails, since 1000 < 1001.
  if (n * 1000 < d || n > d * 1000)
    return Fail(error, "frame rate " + std::to_string(n) + "/" + std::to_string(d) + " outside 1/1000..1000");
  if (h.frameCount < 1 || h.frameCount > kMaxFrames)
    return Fail(error, "frame count " + std::to_string(h.frameCount) + " outside 1..1048576");
  if (h.soundRate == 0) {
    if (h.soundChannels != 0) return Fail(error, "sound channels without a sound rate");
  } else {
    if (h.soundRate < kMinSoundRate || h.soundRate > kMaxSoundRate)
      return Fail(error, "sound rate " + std::to_string(h.soundRate) + " outside 4000..192000");
    if (h.soundChannels != 1 && h.soundChannels != 2)
      return Fail(error, "sound channels " + std::to_string(h.soundChannels) + " (1 or 2)");
  }
  return true;
}

bool ParseVideoFile(const std::uint8_t* data, std::size_t size, VideoFileView& out, std::string* error) {
  // Reset first, so a failed parse leaves an empty view, not the previous file's.
  out = VideoFileView{};
  // This size check makes the fixed-offset header loads below stay in bounds.
  if (!data || size < kHeaderSize) return Fail(error, "shorter than the header");
  if (std::memcmp(data, "VQVD", 4) != 0) return Fail(error, "not a video (magic)");
  if (Load16(data + 4) != kVersion) return Fail(error, "version " + std::to_string(Load16(data + 4)));
  if (Load16(data + 6) != kHeaderSize) return Fail(error, "header size " + std::to_string(Load16(data + 6)));
  VideoHeader h;
  h.width = Load32(data + 8);
  h.height = Load32(data + 12);
  h.rateNumerator = Load32(data + 16);
  h.rateDenominator = Load32(data + 20);
  h.frameCount = Load32(data + 24);
  h.soundRate = Load32(data + 28);
  h.soundChannels = Load16(data + 32);
  const std::uint16_t bits = Load16(data + 34);
  if (!CheckHeader(h, error)) return false;
  // The sample width has no field in VideoHeader, so it is checked here, not in CheckHeader.
  if (bits != (h.soundRate ? 16 : 0)) return Fail(error, "bits per sample " + std::to_string(bits));
  const std::uint64_t tableEnd = std::uint64_t(kHeaderSize) + std::uint64_t(h.frameCount) * kFrameEntrySize;
  // Checked before the table is allocated, so a short file claiming many frames costs no memory,
  // and every entry read below lies inside the data.
  if (tableEnd > size) return Fail(error, "frame table of " + std::to_string(h.frameCount) + " frames past the end");
  // 0 without sound, 2 for mono, 4 for stereo.
  const std::uint64_t bytesPerSoundFrame = 2u * h.soundChannels;
  // Nothing reaches `out` until the whole table is checked.
  std::vector<VideoFrameEntry> frames(h.frameCount);
  for (std::uint32_t i = 0; i < h.frameCount; ++i) {
    const std::uint8_t* e = data + kHeaderSize + std::size_t(i) * kFrameEntrySize;
    VideoFrameEntry& f = frames[i];
    f.offset = Load32(e);
    f.pictureBytes = Load32(e + 4);
    f.soundFrames = Load32(e + 8);
    if (f.pictureBytes < 1) return Fail(error, "frame " + std::to_string(i) + " has no picture");
    if (f.soundFrames && !h.soundRate) return Fail(error, "frame " + std::to_string(i) + " has sound, the video none");
    // Summed in 64 bits because the 32-bit fields could wrap to a small end. With one frame the
    // table ends at 52; a chunk there with 100 picture bytes and 10 stereo sound frames ends at 52
    // + 100 + 40 = 192, so the file needs at least 192 bytes.
    const std::uint64_t end = std::uint64_t(f.offset) + f.pictureBytes + std::uint64_t(f.soundFrames) * bytesPerSoundFrame;
    if (f.offset < tableEnd || end > size)
      return Fail(error, "frame " + std::to_string(i) + " chunk at " + std::to_string(f.offset) + " outside the file");
  }
  out.header = h;
  out.frames = std::move(frames);
  out.data = data;
  out.size = size;
  return true;
}

bool WriteVideoFile(const VideoHeader& header, const std::vector<VideoFrameInput>& frames,
                    std::vector<std::uint8_t>& out, std::string* error) {
  out.clear();
  VideoHeader h = header;
  // The count comes from the list, not the caller's header. An oversized list becomes one past the
  // limit, so CheckHeader refuses it; a bare cast could wrap a huge size to a valid count.
  h.frameCount = std::uint32_t(frames.size() > kMaxFrames ? kMaxFrames + 1 : frames.size());
  if (!CheckHeader(h, error)) return false;
  std::uint64_t offset = std::uint64_t(kHeaderSize) + std::uint64_t(h.frameCount) * kFrameEntrySize;
  std::vector<VideoFrameEntry> entries(frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const VideoFrameInput& f = frames[i];
    if (f.jpeg.empty()) return Fail(error, "frame " + std::to_string(i) + " has no picture");
    if (!h.soundRate && !f.samples.empty()) return Fail(error, "frame " + std::to_string(i) + " has sound, the video none");
    // The channel test comes first, which also avoids a remainder by zero for silent videos.
    if (h.soundChannels && f.samples.size() % h.soundChannels)
      return Fail(error, "frame " + std::to_string(i) + ": samples not a whole number of sample frames");
    // The cast loses nothing: the check ending the previous round kept the offset within 32 bits.
    entries[i].offset = std::uint32_t(offset);
    entries[i].pictureBytes = std::uint32_t(f.jpeg.size());
    entries[i].soundFrames = h.soundChannels ? std::uint32_t(f.samples.size() / h.soundChannels) : 0;
    offset += f.jpeg.size() + 2 * f.samples.size();
    if (offset > 0xFFFFFFFFull) return Fail(error, "larger than 4 GiB");
  }
  // By now the offset equals the finished file's size. Nothing was appended before this point, so
  // a refused frame leaves the output empty.
  out.reserve(std::size_t(offset));
  out.insert(out.end(), {'V', 'Q', 'V', 'D'});
  Put16(out, kVersion);
  Put16(out, std::uint16_t(kHeaderSize));
  Put32(out, h.width);
  Put32(out, h.height);
  Put32(out, h.rateNumerator);
  Put32(out, h.rateDenominator);
  Put32(out, h.frameCount);
  Put32(out, h.soundRate);
  Put16(out, h.soundChannels);
  Put16(out, std::uint16_t(h.soundRate ? 16 : 0));
  // The reserved field brings the header to its declared 40 bytes.
  Put32(out, 0);
  for (const VideoFrameEntry& e : entries) {
    Put32(out, e.offset);
    Put32(out, e.pictureBytes);
    Put32(out, e.soundFrames);
  }
  // Chunks must follow in list order without gaps, because the offsets were summed that way.
  for (const VideoFrameInput& f : frames) {
    out.insert(out.end(), f.jpeg.begin(), f.jpeg.end());
    // The cast keeps the bit pattern: -2 becomes 0xFFFE, stored as FE FF.
    for (std::int16_t s : f.samples) Put16(out, std::uint16_t(s));
  }
  return true;
}

}  // namespace vq::video
