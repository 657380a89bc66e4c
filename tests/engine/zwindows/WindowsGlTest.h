// The OpenGL fixture of the window system's picture tests (Mesa's llvmpipe, headless): a
// square target (64 x 64 unless a test asks for another side), a scene root, an orthographic
// camera at the origin of half the target's side in pixels per unit whose view covers the
// whole screen, and the drawing of the blocks a window object's Draw hands over
// through the Sprites material with the project's Sprites effect on a white texture. Skips
// where no GL can be had.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "engine/system/_wintel/ZSysFileWintel.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/system/modules/ZDrawBufferSimple.h"
#include "engine/zstdlib/math/ZCameraView.h"
#include "engine/zwindows/objects/ZWinSprites.h"
#include "tests/engine/drawing/_wintel/renderd3d/GlTestDevice.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqImageCompare.h"

namespace vq {

class ZD3DSharedResources;
class ZGROUP;
class ZTextureManagerD3D;

namespace test {

// What a window object's Draw hands over: each block with its placement.
class KeptBlocks final : public ZDrawBufferSimple {
 public:
  struct Block {
    const primsprite::ZSpriteBlock* block;
    ZMatPos placement;
  };
  void AddBatch(std::uint32_t, const void* batch, const ZMat3& rotation, const ZVec3& position, int, int,
                int) override {
    blocks.push_back({static_cast<const primsprite::ZSpriteBlock*>(batch), ZMatPos{rotation, position}});
  }
  std::vector<Block> blocks;
};

// A pixel a drawn picture must show: where, its RGB (each channel within 2 levels), and what
// stands there.
struct ExpectedPixel {
  int x, y;
  std::uint32_t rgb;
  const char* what;
};

class WindowsGlTest : public SceneTest {
 protected:
  static constexpr int kTarget = 64;

  // `side`: the target's side in pixels (the target spans view -1..1 both ways); `sizes`: the
  // scene's.
  explicit WindowsGlTest(int side = kTarget, SceneSizes sizes = {}) : SceneTest(sizes), target(side) {}

  void SetUp() override;
  void TearDown() override;
  // Draws every kept block through a Sprites material instance of 2D sprites with the project's
  // effect, into the target cleared black (over what it holds without `clear`): on the white
  // texture, or with `textures` on texture `textureId` of that manager, blended by its alpha.
  void DrawBlocks(const std::vector<KeptBlocks::Block>& blocks, ZTextureManagerD3D* textures = nullptr,
                  std::uint16_t textureId = 0, bool clear = true);
  // The target as an RGB picture, and one pixel of it (RGB).
  RgbImage Frame();
  std::uint32_t Pixel(int x, int y) { return gl.Pixel(x, y, std::uint32_t(target)) & 0xFFFFFFu; }
  // Checks each expected pixel, read at its place moved by (`dx`, `dy`) on the target.
  void ExpectPixels(std::initializer_list<ExpectedPixel> pixels, int dx = 0, int dy = 0);
  // Compares the target with the reference image at `path` (from the source folder, e.g.
  // "tests/engine/zwindows/controls/data/x.png"), or writes it there when VQ_WRITE_REFERENCE is
  // set (the test then skips).
  void ExpectFrameMatchesReference(const char* path);

  const int target;  // the target's side, pixels
  ZSysFileWintel files;
  GlTestDevice gl;
  std::unique_ptr<ZSysInterface> sys;
  ZD3DSharedResources* shared = nullptr;
  ZGROUP* root = nullptr;
  ZCameraView view{};
  winsprites::Projection projection;
};

}  // namespace test
}  // namespace vq
