// The OpenGL fixture of the menu pictures: the window GL tests' fixture (WindowsGlTest) with a
// texture manager for the textures the menus draw with (their fonts' glyph pages, their
// pictures' textures), and the drawing of every window object a window manager shows, as a
// menu system leaves them: each drawn by its own Draw, lower layers first, glyphs on their
// pages blended by coverage, a block of a texture the manager holds on that texture and any
// other on the white one.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tests/engine/zwindows/WindowsGlTest.h"

namespace vq {

class ZTextureManagerD3D;
class ZWINDOWS;

namespace test {

class MenuGlTest : public WindowsGlTest {
 protected:
  // A shown window object's block with what draws it.
  struct ShownBlock {
    KeptBlocks::Block block;
    std::uint32_t texture = 0;
    int layer = 0;
  };

  using WindowsGlTest::WindowsGlTest;
  ~MenuGlTest() override;

  // The texture manager on the fixture's device, its formats detected; the textures of `data`
  // (texture data as a scene or a font build writes it) loaded into it, replacing what it held.
  // A load that is not clean fails the test.
  void LoadTextures(const std::vector<std::uint8_t>& data);
  // Every window object under `windows` that is shown (neither it nor a group above it hidden),
  // with its blocks as its Draw hands them over, ordered by layer (stable: tree order within a
  // layer).
  std::vector<ShownBlock> ShownBlocks(ZWINDOWS* windows);
  // Draws the blocks in order into the cleared target, each run of one texture at once.
  void Draw(const std::vector<ShownBlock>& shown);
  // Draws what is shown under `windows` (ShownBlocks, then Draw); fails the test (fatally) when
  // nothing is shown.
  void DrawShown(ZWINDOWS* windows);
  void TearDown() override;

  std::unique_ptr<ZTextureManagerD3D> textures;
};

}  // namespace test
}  // namespace vq
