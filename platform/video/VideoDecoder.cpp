/*
 * Loads a whole video file into memory, parses it into a view, and serves one frame at a time as
 * 32-bit pixels plus 16-bit sound samples. DoFrame decodes the picture at m_iCurrent and then
 * fetches its sound through DoSound and ReadSound. CopyToBuffer draws the last decoded picture, so
 * it returns false until a DoFrame has decoded one.
 */
#include "platform/video/VideoDecoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vq::video {

std::unique_ptr<VideoDecoder> VideoDecoder::OpenFile(const char* path, std::string* error) {
  std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
  if (!file) {
    if (error) *error = std::string("cannot open ") + (path ? path : "(null)");
    return nullptr;
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t block[65536];
  std::size_t n;
  while ((n = std::fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + n);
  // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart,
  // and it must be asked before fclose.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    if (error) *error = std::string("cannot read ") + path;
    return nullptr;
  }
  return OpenMemory(std::move(bytes), error);
}

std::unique_ptr<VideoDecoder> VideoDecoder::OpenMemory(std::vector<std::uint8_t> bytes, std::string* error) {
  std::unique_ptr<VideoDecoder> decoder(new VideoDecoder());
  decoder->m_Bytes = std::move(bytes);
  if (!ParseVideoFile(decoder->m_Bytes.data(), decoder->m_Bytes.size(), decoder->m_View, error)) return nullptr;
  return decoder;
}

// Multiplies in 64 bits before the single division, so rounding down does not build up from frame
// to frame: at rate 30/1, frame 10 gives 10240 / 30 = 341.
std::int64_t VideoDecoder::FrameDueTicks(std::uint32_t frame) const {
  return std::int64_t(frame) * 1024 * m_View.header.rateDenominator / m_View.header.rateNumerator;
}

bool VideoDecoder::Fail(const std::string& why) {
  m_LastError = "frame " + std::to_string(m_iCurrent) + ": " + why;
  return false;
}

// Leaves m_iCurrent as it is, so a repeated call decodes the same frame again.
bool VideoDecoder::DoFrame() {
  if (m_iCurrent >= GetFrameCount()) return Fail("no frame left");
  const VideoFrameEntry& entry = m_View.frames[m_iCurrent];
  // A failed decode keeps the last good picture: decode into a spare buffer first.
  std::vector<std::uint32_t> pixels;
  std::string why;
  if (!DecodeJpegBgrx(m_View.Picture(m_iCurrent), entry.pictureBytes, m_View.header.width, m_View.header.height,
                      pixels, &why))
    return Fail(why);
  m_Pixels.swap(pixels);
  return DoSound();
}

bool VideoDecoder::DoSound() {
  if (m_iCurrent >= GetFrameCount()) return Fail("no frame left");
  return ReadSound(m_iCurrent, m_Sound);
}

bool VideoDecoder::ReadSound(std::uint32_t frame, std::vector<std::int16_t>& out) const {
  if (frame >= GetFrameCount()) return false;
  const VideoFrameEntry& entry = m_View.frames[frame];
  const std::size_t count = std::size_t(entry.soundFrames) * m_View.header.soundChannels;
  out.resize(count);
  const std::uint8_t* s = m_View.Sound(frame);
  // Samples are stored low byte first and joined by hand, whatever the host's byte order: 0x34
  // 0x12 becomes 0x1234, and 0xFF 0xFF becomes -1.
  for (std::size_t i = 0; i < count; ++i) out[i] = std::int16_t(std::uint16_t(s[2 * i] | s[2 * i + 1] << 8));
  return true;
}

// `pitch` is in bytes. A picture wholly outside the surface copies nothing and still returns true.
bool VideoDecoder::CopyToBuffer(void* bits, int pitch, int surfaceWidth, int surfaceHeight, int x, int y) const {
  if (m_Pixels.empty() || !bits || surfaceWidth <= 0 || surfaceHeight <= 0 || pitch < surfaceWidth * 4) return false;
  const int w = GetWidth(), h = GetHeight();
  // Clips to the surface: with x = -10, a width of 320 and a surface 200 wide, columns 0 to 199
  // are filled from picture column 10 onwards.
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + w, surfaceWidth), y1 = std::min(y + h, surfaceHeight);
  for (int row = y0; row < y1; ++row) {
    std::uint8_t* dst = static_cast<std::uint8_t*>(bits) + std::size_t(row) * std::size_t(pitch) + std::size_t(x0) * 4;
    if (x1 > x0) std::memcpy(dst, &m_Pixels[std::size_t(row - y) * w + (x0 - x)], std::size_t(x1 - x0) * 4);
  }
  return true;
}

}  // namespace vq::video
