// A frame a scene test saved as a screenshot, read back for its pixels: an uncompressed 24- or
// 32-bit BMP, as the renderer's screenshot writer makes them, as rows from the top.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/VqTestSupport.h"
#include "tests/tools/SpotScene.h"

namespace vq::test {

struct SceneFrame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgr;  // rows from the top, three bytes a pixel
  int Sum(int x, int y) const {
    const std::size_t at = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
    return bgr[at] + bgr[at + 1] + bgr[at + 2];
  }
  int Channel(int x, int y, int c) const { return bgr[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3 + c]; }
};

inline std::uint32_t FrameLe(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + std::size_t(i)];
  return v;
}

inline bool ReadSceneFrame(const std::string& path, SceneFrame& out) {
  const std::vector<std::uint8_t> b = ReadFileBytes(path);
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
  const std::uint32_t offset = FrameLe(b, 10, 4), bpp = FrameLe(b, 28, 2);
  const auto height = std::int32_t(FrameLe(b, 22, 4));
  out.width = int(FrameLe(b, 18, 4));
  out.height = std::abs(height);
  if ((bpp != 24 && bpp != 32) || FrameLe(b, 30, 4) != 0) return false;
  const std::size_t pixel = bpp / 8, stride = (std::size_t(out.width) * pixel + 3) & ~std::size_t(3);
  if (offset + stride * std::size_t(out.height) > b.size()) return false;
  out.bgr.resize(std::size_t(out.width) * std::size_t(out.height) * 3);
  for (int y = 0; y < out.height; ++y) {
    const int row = height > 0 ? out.height - 1 - y : y;
    for (int x = 0; x < out.width; ++x) {
      const std::size_t from = offset + std::size_t(row) * stride + std::size_t(x) * pixel;
      for (int c = 0; c < 3; ++c) out.bgr[(std::size_t(y) * std::size_t(out.width) + std::size_t(x)) * 3 + c] = b[from + c];
    }
  }
  return true;
}

// Draws one frame of the package through Eye on the GL device (DrawThroughEye), saves it in
// `dir` and reads it into `out`; `check` runs with the renderer before the frame is saved.
// False with the failure recorded, or with `noGl` set where there is no GL.
template <typename Check>
bool DrawEyeFrame(const TempDir& dir, const std::string& package, SceneFrame& out, bool& noGl, Check check) {
  const std::string bmp = dir.File("frame.bmp");
  std::string error;
  bool saved = false;
  const bool drawn = DrawThroughEye(
      "gl", package,
      [&](tool::VqHeadlessRender& renderer) {
        check(renderer);
        saved = renderer.Render().SaveScreenshot(bmp.c_str());
      },
      error, &noGl);
  if (noGl) return false;
  EXPECT_TRUE(drawn) << error;
  EXPECT_TRUE(saved);
  return drawn && saved && ReadSceneFrame(bmp, out);
}

}  // namespace vq::test
