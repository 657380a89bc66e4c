// The JPEG side of the video decoder: libjpeg(-turbo) decompressing from memory straight into
// 32-bit rows. libjpeg reports errors through a callback that must not return; it jumps back
// here, and the decompressor is destroyed on both paths.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "platform/video/VideoDecoder.h"

namespace vq::video {

namespace {

struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr info) {
  JpegErrors* errors = reinterpret_cast<JpegErrors*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// Warnings (damaged but decodable data) are not printed: the picture is shown as decoded.
void OnJpegMessage(j_common_ptr) {}

// 0 on success, 1 for a libjpeg error (message in errors), 2 for another size than the
// caller's. Without `pixels` only the header is read and its size stored in `*width` and
// `*height`; with them the picture must be *width × *height and is decoded into them. No
// object with a destructor lives in this function: libjpeg's error jump may leave it at any
// call.
int Run(const std::uint8_t* data, std::size_t size, std::uint32_t* width, std::uint32_t* height,
        std::uint32_t* pixels, JpegErrors* errors) {
  jpeg_decompress_struct info;
  info.err = jpeg_std_error(&errors->manager);
  errors->manager.error_exit = OnJpegError;
  errors->manager.output_message = OnJpegMessage;
  errors->message[0] = 0;
  if (setjmp(errors->jump)) {
    jpeg_destroy_decompress(&info);
    return 1;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  if (!pixels) {
    *width = info.image_width;
    *height = info.image_height;
    jpeg_destroy_decompress(&info);
    return 0;
  }
  if (info.image_width != *width || info.image_height != *height) {
    jpeg_destroy_decompress(&info);
    return 2;
  }
  info.out_color_space = JCS_EXT_BGRA;  // alpha filled with 0xFF
  jpeg_start_decompress(&info);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(pixels + std::size_t(info.output_scanline) * *width);
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return 0;
}

}  // namespace

bool DecodeJpegBgrx(const std::uint8_t* data, std::size_t size, std::uint32_t width, std::uint32_t height,
                    std::vector<std::uint32_t>& pixels, std::string* error) {
  if (!data || size == 0 || width == 0 || height == 0) {
    if (error) *error = "empty picture";
    return false;
  }
  // The buffer is sized before the decode (the header's size bounds it); the error path may
  // leave it half written.
  pixels.resize(std::size_t(width) * height);
  JpegErrors errors;
  const int result = Run(data, size, &width, &height, pixels.data(), &errors);
  if (result == 0) return true;
  if (error) *error = result == 2 ? std::string("picture is not ") + std::to_string(width) + "x" + std::to_string(height)
                                  : std::string("picture: ") + errors.message;
  return false;
}

bool ReadJpegSize(const std::uint8_t* data, std::size_t size, std::uint32_t& width, std::uint32_t& height,
                  std::string* error) {
  JpegErrors errors;
  if (data && size && Run(data, size, &width, &height, nullptr, &errors) == 0) return true;
  if (error) *error = std::string("picture: ") + (data && size ? errors.message : "empty");
  return false;
}

}  // namespace vq::video
