/*
 * Checks the TGA, BMP and in-memory JPEG writers by comparing their bytes with hand-built layouts
 * and by reading the results back through independent decoders. TGA and BMP files go to a
 * temporary directory, are loaded whole, and have their size asserted before fixed offsets are
 * read; ImageMagick then confirms orientation and channel order. JPEG streams go into a caller's
 * buffer and are decoded with libjpeg through a local error handler. The surface writers take
 * 32-bit pixels with blue in the low byte, while the JPEG writer takes packed RGB bytes.
 */
#include "engine/zstdlib/images/ZImageWriters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "platform/os/OsFile.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Pixels in surface memory order: blue, green, red, fourth byte.
std::uint32_t Bgrx(int r, int g, int b, int x = 0) {
  return static_cast<std::uint32_t>(b) | static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(r) << 16 |
         static_cast<std::uint32_t>(x) << 24;
}

// There is no bounds check, so assert the file size first. The top byte is cast before its shift
// because a value of 128 or more would not fit a signed int.
std::uint32_t Le32(const std::vector<std::uint8_t>& f, std::size_t at) {
  return f[at] | f[at + 1] << 8 | f[at + 2] << 16 | static_cast<std::uint32_t>(f[at + 3]) << 24;
}
std::uint16_t Le16(const std::vector<std::uint8_t>& f, std::size_t at) {
  return static_cast<std::uint16_t>(f[at] | f[at + 1] << 8);
}

// Decodes an image with ImageMagick into raw RGB bytes; empty when it cannot.
std::vector<std::uint8_t> MagickRgb(const std::string& path, int& width, int& height) {
  std::string size = path + ".size";
  std::string raw = path + ".rgb";
  // The && runs convert only if identify could read the file. The raw output has three bytes per
  // pixel and no header, so its length is width * height * 3.
  std::string cmd = "identify -format '%w %h' '" + path + "' > '" + size + "' 2>/dev/null && convert '" + path +
                    "' -auto-orient -depth 8 rgb:'" + raw + "' 2>/dev/null";
  // Failure leaves the sizes unset or partly set, so callers assert the length of the result
  // before they use width and height.
  if (std::system(cmd.c_str()) != 0) return {};
  std::string dims = test::ReadFileText(size);
  if (std::sscanf(dims.c_str(), "%d %d", &width, &height) != 2) return {};
  return test::ReadFileBytes(raw);
}

TEST(ZImageWritersTest, TgaLayout) {
  test::TempDir dir;
  const std::uint32_t px[4] = {Bgrx(1, 2, 3, 4), Bgrx(5, 6, 7, 8), Bgrx(9, 10, 11, 12), Bgrx(13, 14, 15, 16)};
  std::string path = dir.File("a.tga");
  ASSERT_TRUE(WriteTGA(path.c_str(), px, 2, 2, 4));
  std::vector<std::uint8_t> f = test::ReadFileBytes(path);
  ASSERT_EQ(f.size(), 18u + 16u);
  // Byte 2 is type 2, uncompressed true colour; width and height are 16-bit values at 12 and 14,
  // and byte 16 is the bit depth. The zero in the last byte puts the origin at the bottom left,
  // which is why rows are stored bottom first.
  const std::uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 0};
  EXPECT_EQ(0, std::memcmp(f.data(), header, 18));
  // The bottom-left source pixel comes first, bytes as in memory.
  EXPECT_EQ(Le32(f, 18), px[2]);
  EXPECT_EQ(Le32(f, 22), px[3]);
  // A row takes 8 bytes, so offset 18 + 8 begins the top row.
  EXPECT_EQ(Le32(f, 26), px[0]);

  // Three bytes per pixel keep the first three bytes of each pixel.
  std::string path3 = dir.File("b.tga");
  ASSERT_TRUE(WriteTGA(path3.c_str(), px, 2, 2, 3));
  f = test::ReadFileBytes(path3);
  // Rows are not padded: 2 * 2 * 3 = 12 bytes follow the header.
  ASSERT_EQ(f.size(), 18u + 12u);
  EXPECT_EQ(f[16], 24);
  EXPECT_EQ(f[18], 11);  // blue of the bottom-left pixel
  EXPECT_EQ(f[20], 9);

  // An independent reader sees the same picture, top row first.
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgb = MagickRgb(path3, w, h);
  ASSERT_EQ(rgb.size(), 12u);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 2);
  // Source order again, as red, green, blue: the reader undoes both the bottom-first rows and the
  // blue-first bytes.
  const std::uint8_t expected[12] = {1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15};
  EXPECT_EQ(0, std::memcmp(rgb.data(), expected, 12));
}

TEST(ZImageWritersTest, CroppedTga) {
  test::TempDir dir;
  std::vector<std::uint32_t> px(16, 0);
  // Index 9 is row 2, column 1, and it alone should survive as a 1x1 image.
  px[2 * 4 + 1] = Bgrx(0, 0, 0, 1);  // only the fourth byte set still counts
  std::string one = dir.File("one.tga");
  ASSERT_TRUE(WriteCroppedTGA(one.c_str(), px.data(), 4, 4));
  std::vector<std::uint8_t> f = test::ReadFileBytes(one);
  ASSERT_EQ(f.size(), 18u + 4u);
  EXPECT_EQ(Le16(f, 12), 1);
  EXPECT_EQ(Le16(f, 14), 1);
  EXPECT_EQ(Le32(f, 18), px[9]);

  std::vector<std::uint32_t> zero(16, 0);
  std::string all = dir.File("zero.tga");
  // With no non-zero pixel there is no rectangle to crop to, so the full 4x4 picture is written,
  // 64 bytes of pixels.
  ASSERT_TRUE(WriteCroppedTGA(all.c_str(), zero.data(), 4, 4));
  f = test::ReadFileBytes(all);
  ASSERT_EQ(f.size(), 18u + 64u);
  EXPECT_EQ(Le16(f, 12), 4);

  // Content spanning (1, 0) to (2, 3) keeps a 2x4 rectangle, bottom row first.
  std::vector<std::uint32_t> band(16, 0);
  band[1] = Bgrx(1, 1, 1);
  band[3 * 4 + 2] = Bgrx(2, 2, 2);
  std::string b = dir.File("band.tga");
  ASSERT_TRUE(WriteCroppedTGA(b.c_str(), band.data(), 4, 4));
  f = test::ReadFileBytes(b);
  ASSERT_EQ(f.size(), 18u + 2u * 4u * 4u);
  EXPECT_EQ(Le16(f, 12), 2);
  EXPECT_EQ(Le16(f, 14), 4);
  // The first file row is source row 3, columns 1 and 2. Index 14 is row 3, column 2, so it is the
  // second pixel, 4 bytes in.
  EXPECT_EQ(Le32(f, 18 + 4), band[14]);
  // The top row comes last, after three rows of 8 bytes, and starts with column 1.
  EXPECT_EQ(Le32(f, 18 + 3 * 8), band[1]);
}

TEST(ZImageWritersTest, BmpLayout) {
  test::TempDir dir;
  const int w = 3, h = 2;
  std::vector<std::uint32_t> px = {Bgrx(10, 20, 30, 99), Bgrx(40, 50, 60), Bgrx(70, 80, 90),
                                   Bgrx(1, 2, 3),         Bgrx(4, 5, 6),   Bgrx(7, 8, 9)};
  std::string path = dir.File("c.bmp");
  ASSERT_TRUE(WriteBMP(path.c_str(), px.data(), w, h));
  std::vector<std::uint8_t> f = test::ReadFileBytes(path);
  // Three pixels take 9 bytes, and BMP rows are padded to a multiple of 4, so each row takes 12.
  ASSERT_EQ(f.size(), 54u + 12u * h);
  // The file size is 54 + 24 = 78, and pixel data starts at 54. The positive height of 2 marks
  // bottom-up rows, and an image size of 0 is allowed for uncompressed data.
  const std::uint8_t header[54] = {
      'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
      40,  0,   0,  0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0,   0,   0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,
  };
  EXPECT_EQ(0, std::memcmp(f.data(), header, 54));
  // Bottom row first, blue green red, three zero bytes of padding.
  const std::uint8_t bottom[12] = {3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(f.data() + 54, bottom, 12));

  int rw = 0, rh = 0;
  std::vector<std::uint8_t> rgb = MagickRgb(path, rw, rh);
  ASSERT_EQ(rgb.size(), 18u);
  EXPECT_EQ(rw, 3);
  EXPECT_EQ(rh, 2);
  const std::uint8_t top[9] = {10, 20, 30, 40, 50, 60, 70, 80, 90};
  // The decoded top row shows that the first pixel's fourth byte, 99, did not leak into the
  // colours.
  EXPECT_EQ(0, std::memcmp(rgb.data(), top, 9));
}

TEST(ZImageWritersTest, WritersUseTheWholePathAndReportFailure) {
  test::TempDir dir;
  std::string folder = dir.Path() + "/" + std::string(60, 'd');
  ASSERT_TRUE(os::CreateDirectories(folder.c_str()));
  std::string longPath = folder + "/" + std::string(60, 'f') + ".bmp";
  // Guards the test itself: the path must be longer than 99 characters for the check on the
  // shortened name to mean anything.
  ASSERT_GT(longPath.size(), 99u);
  const std::uint32_t px[1] = {Bgrx(1, 2, 3)};
  ASSERT_TRUE(WriteBMP(longPath.c_str(), px, 1, 1));
  EXPECT_TRUE(os::FileExists(longPath.c_str()));
  // A writer that cut the path to 99 characters would have created this file instead.
  EXPECT_FALSE(os::FileExists(longPath.substr(0, 99).c_str()));

  // The parent folder does not exist, and the writers are expected to fail rather than create it.
  std::string missing = dir.File("no/such/folder/x");
  EXPECT_FALSE(WriteBMP((missing + ".bmp").c_str(), px, 1, 1));
  EXPECT_FALSE(WriteTGA((missing + ".tga").c_str(), px, 1, 1, 4));
  EXPECT_FALSE(WriteCroppedTGA((missing + ".tga").c_str(), px, 1, 1));
  // TGA stores the width in 16 bits, at most 65535. Only one pixel is supplied, so the call must
  // be refused before any pixels are read.
  EXPECT_FALSE(WriteTGA(dir.File("big.tga").c_str(), px, 70000, 1, 4)) << "width past 16 bits";
  EXPECT_FALSE(WriteTGA(dir.File("bpp.tga").c_str(), px, 1, 1, 5));
  // A full device: every write fails.
  if (os::FileExists("/dev/full")) {
    std::vector<std::uint32_t> big(256 * 256, 0x01020304u);
    EXPECT_FALSE(WriteBMP("/dev/full", big.data(), 256, 256));
    EXPECT_FALSE(WriteTGA("/dev/full", big.data(), 256, 256, 4));
  }
}

std::vector<std::uint8_t> Gradient(int w, int h) {
  // Both sides must be at least 2, since the ramps below divide by w - 1 and h - 1.
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * w + x) * 3;
      p[0] = static_cast<std::uint8_t>(x * 255 / (w - 1));
      p[1] = static_cast<std::uint8_t>(y * 255 / (h - 1));
      // At 64x48 the largest value is (63 + 47) * 2 = 220, so the blue ramp does not wrap; a
      // sudden jump would compress badly.
      p[2] = static_cast<std::uint8_t>((x + y) * 2);
    }
  return rgb;
}

// Decodes with libjpeg; false on any error.
struct DecodeError {
  // Must stay the first member: libjpeg hands back a pointer to it, and the handler casts that to
  // the whole struct to reach the jump buffer.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};
// libjpeg's default handler ends the process and a replacement must not return, so this jumps back
// into DecodeJpeg.
void DecodeErrorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<DecodeError*>(cinfo->err)->jump, 1); }

bool DecodeJpeg(const std::uint8_t* data, std::size_t size, int& w, int& h, std::vector<std::uint8_t>& rgb) {
  jpeg_decompress_struct cinfo;
  DecodeError err;
  cinfo.err = jpeg_std_error(&err.pub);
  // Set after jpeg_std_error, which fills in the defaults and would otherwise overwrite it.
  err.pub.error_exit = &DecodeErrorExit;
  // Returns 0 when first called and 1 after a jump from the handler. It has to come before the
  // first libjpeg call that can fail, or the handler would jump to an unset buffer.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  // Takes effect only between reading the header, which sets defaults, and starting decompression.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  w = static_cast<int>(cinfo.output_width);
  h = static_cast<int>(cinfo.output_height);
  rgb.assign(static_cast<std::size_t>(w) * h * 3, 0);
  while (cinfo.output_scanline < cinfo.output_height) {
    // jpeg_read_scanlines advances output_scanline, so the row address is worked out afresh on
    // each pass.
    JSAMPROW row = rgb.data() + static_cast<std::size_t>(cinfo.output_scanline) * w * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

TEST(ZImageWritersTest, JpegDecodesBackClose) {
  const int w = 64, h = 48;
  std::vector<std::uint8_t> rgb = Gradient(w, h);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 3);
  std::size_t n = WriteJPEGToMemoryRGB(w, h, rgb.data(), 95, out.data(), out.size());
  ASSERT_GT(n, 0u);
  // A JPEG stream starts with the marker FF D8 and ends with FF D9, so this also shows that n
  // counts the bytes up to the true end.
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(out[1], 0xD8);
  EXPECT_EQ(out[n - 2], 0xFF);
  EXPECT_EQ(out[n - 1], 0xD9);
  int dw = 0, dh = 0;
  std::vector<std::uint8_t> back;
  ASSERT_TRUE(DecodeJpeg(out.data(), n, dw, dh, back));
  ASSERT_EQ(dw, w);
  ASSERT_EQ(dh, h);
  double se = 0;
  for (std::size_t i = 0; i < rgb.size(); ++i) se += (rgb[i] - back[i]) * (rgb[i] - back[i]);
  // The small constant avoids a division by zero if the images are identical. The 35 dB limit
  // allows a mean squared error of about 20.6, or roughly 4.5 levels per channel.
  double psnr = 10 * std::log10(255.0 * 255.0 / (se / rgb.size() + 1e-9));
  EXPECT_GT(psnr, 35.0);
  // The same input gives the same bytes.
  std::vector<std::uint8_t> again(out.size());
  ASSERT_EQ(WriteJPEGToMemoryRGB(w, h, rgb.data(), 95, again.data(), again.size()), n);
  EXPECT_EQ(0, std::memcmp(out.data(), again.data(), n));
  // A buffer of exactly the stream's size is enough.
  std::vector<std::uint8_t> exact(n);
  EXPECT_EQ(WriteJPEGToMemoryRGB(w, h, rgb.data(), 95, exact.data(), exact.size()), n);
}

TEST(ZImageWritersTest, JpegThatDoesNotFitFailsWithoutOverrun) {
  const int w = 64, h = 48;
  std::vector<std::uint8_t> rgb = Gradient(w, h);
  std::vector<std::uint8_t> big(static_cast<std::size_t>(w) * h * 3);
  std::size_t n = WriteJPEGToMemoryRGB(w, h, rgb.data(), 95, big.data(), big.size());
  // Makes sure that the 100-byte buffer below is well short of the stream.
  ASSERT_GT(n, 200u);
  // One size runs out early and the other misses by a single byte, so a failure that shows only at
  // the very end is covered too.
  for (std::size_t size : {std::size_t{100}, n - 1}) {
    // The writer is told only about the first size bytes; the 256 bytes after them must keep their
    // fill value. What it leaves inside the buffer is not checked.
    std::vector<std::uint8_t> guarded(size + 256, 0xAB);
    EXPECT_EQ(WriteJPEGToMemoryRGB(w, h, rgb.data(), 95, guarded.data(), size), 0u) << size;
    for (std::size_t i = size; i < guarded.size(); ++i) ASSERT_EQ(guarded[i], 0xAB) << "byte " << i << " overwritten";
  }
}

TEST(ZImageWritersTest, JpegErrorsFailInsteadOfEndingTheProcess) {
  test::ScopedLogCapture log;
  // Holds one full row of 70000 pixels, so the input is large enough and only the width can cause
  // the failure.
  std::vector<std::uint8_t> rgb(3 * 70000);
  std::vector<std::uint8_t> out(1 << 16);
  // Wider than a JPEG can be: libjpeg reports an error and the call returns 0.
  EXPECT_EQ(WriteJPEGToMemoryRGB(70000, 1, rgb.data(), 95, out.data(), out.size()), 0u);
  EXPECT_EQ(WriteJPEGToMemoryRGB(0, 1, rgb.data(), 95, out.data(), out.size()), 0u);
  // The writer still works afterwards.
  std::vector<std::uint8_t> small = Gradient(8, 8);
  // A call after two failed ones must succeed, so an error may not leave behind state that breaks
  // later calls.
  EXPECT_GT(WriteJPEGToMemoryRGB(8, 8, small.data(), 50, out.data(), out.size()), 0u);
}

}  // namespace
}  // namespace vq
