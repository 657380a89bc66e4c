// VideoDecoder: plays a video container (VideoFile.h) one frame at a time. The engine's video
// object asks it what a frame-based codec offers: open or not, the picture size, the frame
// count, the current frame, when a frame is due, decode it, copy it into a 32-bit surface at
// a place, the frame's sound, and step to the next frame.
//
// Frames are numbered from 0; the current frame starts at 0 and NextFrame advances it up to
// the frame count (then there is none left). Pictures decode through libjpeg into pixels in
// memory order blue, green, red, 0xFF (the video texture's layout). A picture that does not
// decode, or decodes to another size than the header's, fails DoFrame with the reason: the
// caller ends the video. Nothing here sleeps or reads a clock: the caller passes the time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/video/VideoFile.h"

namespace vq::video {

class VideoDecoder {
 public:
  // The whole file read into memory and checked; null with the reason when it cannot be read
  // or is not a sound container.
  static std::unique_ptr<VideoDecoder> OpenFile(const char* path, std::string* error);
  static std::unique_ptr<VideoDecoder> OpenMemory(std::vector<std::uint8_t> bytes, std::string* error);

  int GetWidth() const { return int(m_View.header.width); }
  int GetHeight() const { return int(m_View.header.height); }
  std::uint32_t GetFrameCount() const { return m_View.header.frameCount; }
  const VideoHeader& GetHeader() const { return m_View.header; }
  // The frame DoFrame decodes next (GetFrameCount() once every frame was stepped past).
  std::uint32_t GetCurrentFrame() const { return m_iCurrent; }
  // Ticks of 1/1024 s after the start at which `frame` is due: frame × 1024 / rate, truncated.
  std::int64_t FrameDueTicks(std::uint32_t frame) const;

  // Decodes the current frame's picture and sound. False (with GetLastError) when no frame is
  // left or its picture is damaged; the pixels of the last good frame stay.
  bool DoFrame();
  // Reads only the current frame's sound (a frame dropped to keep up with the clock: its
  // picture is never shown). False when no frame is left.
  bool DoSound();
  void NextFrame() {
    if (m_iCurrent < GetFrameCount()) ++m_iCurrent;
  }
  const std::string& GetLastError() const { return m_LastError; }

  // The last decoded picture, width × height pixels, rows top to bottom (empty before one).
  const std::vector<std::uint32_t>& GetPixels() const { return m_Pixels; }
  // Copies the last picture into a 32-bit surface of `surfaceWidth` × `surfaceHeight` pixels
  // whose rows are `pitch` bytes apart, its top left at (x, y); what falls outside the
  // surface is clipped. False when there is no picture or the surface is unusable.
  bool CopyToBuffer(void* bits, int pitch, int surfaceWidth, int surfaceHeight, int x, int y) const;
  // The last decoded frame's sound: sample frames of GetHeader().soundChannels samples each.
  const std::vector<std::int16_t>& GetSound() const { return m_Sound; }
  // The sound of any frame into `out` (a player feeds sound ahead of the pictures); false
  // when there is no such frame.
  bool ReadSound(std::uint32_t frame, std::vector<std::int16_t>& out) const;

 private:
  VideoDecoder() = default;
  bool Fail(const std::string& why);

  std::vector<std::uint8_t> m_Bytes;  // the whole file; m_View points into it
  VideoFileView m_View;
  std::uint32_t m_iCurrent = 0;
  std::vector<std::uint32_t> m_Pixels;
  std::vector<std::int16_t> m_Sound;
  std::string m_LastError;
};

// Decodes one JPEG of exactly `width` × `height` into `pixels` (blue, green, red, 0xFF per
// pixel, rows top to bottom; resized to fit). False with the reason when libjpeg reports an
// error or the size differs; the process is never ended by a JPEG error.
bool DecodeJpegBgrx(const std::uint8_t* data, std::size_t size, std::uint32_t width, std::uint32_t height,
                    std::vector<std::uint32_t>& pixels, std::string* error);

// The size a JPEG's header gives; false with the reason when libjpeg refuses the header.
bool ReadJpegSize(const std::uint8_t* data, std::size_t size, std::uint32_t& width, std::uint32_t& height,
                  std::string* error);

}  // namespace vq::video
