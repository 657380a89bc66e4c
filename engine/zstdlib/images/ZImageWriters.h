// Image file writers: uncompressed true-colour TGA (plain, or cropped to the non-zero
// content), 24-bit BMP, and baseline JPEG into a caller's memory block.
//
// The TGA and BMP writers take 32-bit pixels, rows top to bottom, each pixel in memory
// order blue, green, red, fourth byte (the renderer's surface layout); both files store the
// bottom row first. The JPEG writer takes packed 24-bit RGB rows. Paths are engine paths
// ('\' or '/', names matched case-blind on disk).
#pragma once

#include <cstddef>
#include <cstdint>

struct jpeg_compress_struct;

namespace vq {

constexpr int kTgaHeaderSize = 18;
constexpr int kBmpHeaderSize = 54;

// Crops to the rows and columns holding a pixel with any bit set (an all-zero image keeps
// its size) and writes the rest with WriteTGA at 4 bytes per pixel. False on failure.
bool WriteCroppedTGA(const char* path, const std::uint32_t* pixels, int width, int height);

// Writes an uncompressed true-colour TGA keeping the first `bytesPerPixel` (1-4) bytes of
// each pixel. False when the sizes do not fit the format or any write fails.
bool WriteTGA(const char* path, const std::uint32_t* pixels, int width, int height, int bytesPerPixel);

// Writes a 24-bit BMP (rows padded to 4 bytes). True only when every byte was written and
// the file closed.
bool WriteBMP(const char* path, const std::uint32_t* pixels, int width, int height);

// Installs the memory destination on a compressor: output goes to `buffer` (`size` bytes).
// Output that does not fit is discarded, never written past the end, and the stream then
// counts as failed (JpegMemoryDestBytes gives 0).
void jpeg_memory_dest(jpeg_compress_struct* cinfo, std::uint8_t* buffer, std::size_t size);
// Bytes of the finished stream in the memory destination; 0 when it did not fit.
std::size_t JpegMemoryDestBytes(const jpeg_compress_struct* cinfo);

// Compresses `height` rows of `width` RGB pixels at `quality` (1-100) into `outBuffer`.
// Returns the byte count of the complete image, or 0 when libjpeg reports an error or the
// image does not fit the buffer (the process is never ended by a JPEG error).
std::size_t WriteJPEGToMemoryRGB(int width, int height, const std::uint8_t* rgbRows, int quality,
                                 std::uint8_t* outBuffer, std::size_t outSize);

}  // namespace vq
