/*
 * Turns arrays of 32-bit pixels into TGA and BMP files on disk, and rows of RGB bytes into a JPEG
 * stream inside a buffer the caller owns. Both file writers check the dimensions, lay the rows out
 * bottom up in a scratch block through one shared helper, then write a header followed by that
 * block. The cropping variant only finds a bounding box and hands its copy to the TGA writer. The
 * JPEG path plugs its own destination and error managers into libjpeg, so output that does not fit
 * and fatal library errors both come back as a size of 0.
 */
#include "engine/zstdlib/images/ZImageWriters.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

// After <cstdio>: libjpeg's header uses FILE.
#include <jpeglib.h>

#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"
#include "engine/zstdlib/images/ZBitmapBytes.h"
#include "platform/os/OsFile.h"

namespace vq {

namespace {

const std::uint8_t* PixelBytes(const std::uint32_t* pixels) { return reinterpret_cast<const std::uint8_t*>(pixels); }

// A short write counts as a failure, as does a negative result, because the comparison is signed.
bool AppendBytes(os::OsFile& file, const void* bytes, std::size_t size) {
  return file.Write(bytes, size) == static_cast<std::int64_t>(size);
}

bool AppendU8(os::OsFile& file, std::uint8_t v) { return AppendBytes(file, &v, 1); }

bool AppendU16(os::OsFile& file, std::uint16_t v) {
  std::uint8_t b[2];
  StoreLE16(b, v);
  return AppendBytes(file, b, 2);
}

void PutLE32At(std::uint8_t* p, std::uint32_t v) { StoreLE32(p, v); }
void PutLE16At(std::uint8_t* p, std::uint16_t v) { StoreLE16(p, v); }

// Memory destination: the public manager first so libjpeg's pointer is ours.
constexpr std::size_t kDiscardSize = 4096;

// libjpeg only knows `pub`; the callbacks cast its pointer back to the whole struct, which works
// only while `pub` stays the first member.
struct MemoryDestination {
  jpeg_destination_mgr pub;
  JOCTET* buffer;
  std::size_t size;
  // Stays 0 until TermDestination runs, and remains 0 if the stream did not fit.
  std::size_t written;
  bool full;        // the caller's buffer has been filled to its last byte
  bool overflowed;  // and more output followed
  JOCTET* discard;  // where output goes once the buffer is full
};

void InitDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = dest->size;
  dest->written = 0;
  dest->full = false;
  dest->overflowed = false;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  // libjpeg calls this as soon as the last byte of the buffer is used. Whatever comes after
  // cannot fit: it goes to a scratch area, overwritten again and again, and the stream is
  // then reported as failed at the end.
  auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
  // A second call means the scratch area itself has been filled, so bytes were certainly lost. The
  // flag is needed because the refill below resets the free count and would hide them.
  if (dest->full) dest->overflowed = true;
  dest->full = true;
  dest->pub.next_output_byte = dest->discard;
  dest->pub.free_in_buffer = kDiscardSize;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
  // Being full is not yet a failure: a stream of exactly `size` bytes also triggers the switch to
  // the scratch area, but leaves its free count at 4096. One byte more leaves 4095, and the result
  // becomes 0.
  if (dest->full)
    dest->written = (dest->overflowed || dest->pub.free_in_buffer != kDiscardSize) ? 0 : dest->size;
  else
    dest->written = dest->size - dest->pub.free_in_buffer;
}

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

// libjpeg requires that this handler never returns. The jump lands in the setjmp branch of
// WriteJPEGToMemoryRGB, which must still be on the stack.
void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  std::longjmp(err->jump, 1);
}

void OutputMessage(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  cinfo->err->format_message(cinfo, text);
  Log("JPEG: %s", text);
}

// Fills height rows of rowBytes bytes at out: the image's rows from the bottom up, the first
// bytesPerPixel bytes of each pixel, zeros after the last pixel of a row.
void StoreRowsBottomUp(std::uint8_t* out, std::size_t rowBytes, const std::uint32_t* pixels, int width, int height,
                       int bytesPerPixel) {
  std::memset(out, 0, rowBytes * static_cast<std::size_t>(height));
  const std::uint8_t* src = PixelBytes(pixels);
  for (int row = 0; row < height; ++row) {
    // Output row 0 takes the last image row: with height 4, rows 3, 2, 1, 0 are read in turn.
    const std::uint8_t* in = src + static_cast<std::size_t>(height - 1 - row) * width * 4;
    std::uint8_t* rowOut = out + static_cast<std::size_t>(row) * rowBytes;
    for (int x = 0; x < width; ++x) std::memcpy(rowOut + x * bytesPerPixel, in + 4 * x, bytesPerPixel);
  }
}

}  // namespace

bool WriteTGA(const char* path, const std::uint32_t* pixels, int width, int height, int bytesPerPixel) {
  // The upper limits come from the 16-bit width and height fields of the TGA header.
  if (!path || !pixels || width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF || bytesPerPixel < 1 ||
      bytesPerPixel > 4)
    return false;
  std::size_t rowBytes = static_cast<std::size_t>(width) * bytesPerPixel;
  ScratchBytes block(rowBytes * static_cast<std::size_t>(height));
  StoreRowsBottomUp(block.data, rowBytes, pixels, width, height, bytesPerPixel);
  os::OsFile file;
  if (!file.Open(path, os::OpenMode::Write)) {
    Log("WriteTGA: cannot create %s", path);
    return false;
  }
  // The chain writes the 18 header bytes in file order and stops at the first failure. The last
  // header byte, 0, declares a bottom-left origin, which is why the rows were stored bottom up.
  bool ok = AppendU8(file, 0)                                          // identification length
            && AppendU8(file, 0)                                       // colour map type
            && AppendU8(file, 2)                                       // uncompressed true colour
            && AppendU16(file, 0) && AppendU16(file, 0) && AppendU8(file, 0)  // colour map
            && AppendU16(file, 0) && AppendU16(file, 0)                // origin
            && AppendU16(file, static_cast<std::uint16_t>(width)) &&
            AppendU16(file, static_cast<std::uint16_t>(height)) &&
            AppendU8(file, static_cast<std::uint8_t>(8 * bytesPerPixel)) && AppendU8(file, 0) &&
            AppendBytes(file, block.data, rowBytes * static_cast<std::size_t>(height));
  file.Close();
  if (!ok) Log("WriteTGA: writing %s failed", path);
  return ok;
}

bool WriteCroppedTGA(const char* path, const std::uint32_t* pixels, int width, int height) {
  if (!pixels || width <= 0 || height <= 0) return false;
  // The box starts inverted, so the first nonzero pixel sets all four edges, and `bottom` still at
  // -1 afterwards means none was found.
  int top = height, bottom = -1, left = width, right = -1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (pixels[static_cast<std::size_t>(y) * width + x] != 0) {
        if (y < top) top = y;
        if (y > bottom) bottom = y;
        if (x < left) left = x;
        if (x > right) right = x;
      }
  // An image of zeros only is written at full size, as an empty box would give WriteTGA nothing to
  // accept.
  if (bottom < 0) {
    top = left = 0;
    bottom = height - 1;
    right = width - 1;
  }
  int w = right - left + 1;
  int h = bottom - top + 1;
  ScratchPixels cropped(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    std::memcpy(cropped.data + static_cast<std::size_t>(y) * w, pixels + static_cast<std::size_t>(top + y) * width + left,
                4 * static_cast<std::size_t>(w));
  return WriteTGA(path, cropped.data, w, h, 4);
}

bool WriteBMP(const char* path, const std::uint32_t* pixels, int width, int height) {
  if (!path || !pixels || width <= 0 || height <= 0) return false;
  // Rows are padded to a multiple of 4 bytes: width 5 gives 15 bytes, stored as 16. The 64-bit
  // arithmetic lets the size be compared with the header's 32-bit field before it is narrowed.
  std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) * 3 + 3) & ~std::uint64_t{3};
  std::uint64_t fileSize = kBmpHeaderSize + rowBytes * static_cast<std::uint64_t>(height);
  if (fileSize > 0xFFFFFFFFu || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return false;

  std::uint8_t header[kBmpHeaderSize] = {};
  header[0] = 0x42;
  header[1] = 0x4D;
  PutLE32At(header + 2, static_cast<std::uint32_t>(fileSize));
  PutLE32At(header + 10, kBmpHeaderSize);
  PutLE32At(header + 14, 40);
  PutLE32At(header + 18, static_cast<std::uint32_t>(width));
  // A positive height tells readers that the rows run from the bottom up. Header fields not set
  // here stay zero, which includes the compression field, meaning uncompressed.
  PutLE32At(header + 22, static_cast<std::uint32_t>(height));
  PutLE16At(header + 26, 1);
  PutLE16At(header + 28, 24);

  // Rows from the bottom of the image up, each pixel's first three bytes, zero padding.
  std::size_t dataSize = static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(height);
  ScratchBytes block(dataSize);
  StoreRowsBottomUp(block.data, static_cast<std::size_t>(rowBytes), pixels, width, height, 3);

  // The whole path, mapped once to the host.
  std::string host;
  os::ResolvePath(path, host);
  std::FILE* file = std::fopen(host.c_str(), "wb");
  if (!file) {
    Log("WriteBMP: cannot create %s", path);
    return false;
  }
  bool ok = std::fwrite(header, 1, sizeof(header), file) == sizeof(header) &&
            std::fwrite(block.data, 1, dataSize, file) == dataSize;
  // fclose flushes buffered data, so its failure also fails the write. It stands first so that the
  // file is closed even when `ok` is already false.
  ok = (std::fclose(file) == 0) && ok;
  if (!ok) Log("WriteBMP: writing %s failed", path);
  return ok;
}

void jpeg_memory_dest(jpeg_compress_struct* cinfo, std::uint8_t* buffer, std::size_t size) {
  // The manager comes from the permanent pool, so it survives from one image to the next on the
  // same compressor and is freed with it. An existing `dest` is assumed to have been created here.
  if (!cinfo->dest) {
    auto* dest = static_cast<MemoryDestination*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(MemoryDestination)));
    dest->discard = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kDiscardSize));
    cinfo->dest = &dest->pub;
  }
  auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
  dest->pub.init_destination = &InitDestination;
  dest->pub.empty_output_buffer = &EmptyOutputBuffer;
  dest->pub.term_destination = &TermDestination;
  dest->buffer = buffer;
  dest->size = size;
  dest->written = 0;
  dest->full = false;
  dest->overflowed = false;
}

// Meaningful only after jpeg_finish_compress, which calls TermDestination, and before the
// compressor is destroyed.
std::size_t JpegMemoryDestBytes(const jpeg_compress_struct* cinfo) {
  if (!cinfo || !cinfo->dest) return 0;
  return reinterpret_cast<const MemoryDestination*>(cinfo->dest)->written;
}

std::size_t WriteJPEGToMemoryRGB(int width, int height, const std::uint8_t* rgbRows, int quality,
                                 std::uint8_t* outBuffer, std::size_t outSize) {
  if (width <= 0 || height <= 0 || !rgbRows || !outBuffer || outSize == 0) return 0;
  jpeg_compress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.pub);
  // libjpeg's own error exit ends the process; a failed image must only fail.
  err.pub.error_exit = &ErrorExit;
  err.pub.output_message = &OutputMessage;
  // Set before the compressor is created so that errors raised there also land here. longjmp skips
  // destructors, so no object that needs one may live between this point and the end of
  // compression.
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    return 0;
  }
  jpeg_create_compress(&cinfo);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_memory_dest(&cinfo, outBuffer, outSize);
  // Defaults depend on the input colour space, so that is set first; the quality call then
  // replaces the default quantisation tables.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgbRows + cinfo.next_scanline * rowBytes);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  // Read before the destroy call, which frees the pool holding the destination manager.
  std::size_t written = JpegMemoryDestBytes(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return written;
}

}  // namespace vq
