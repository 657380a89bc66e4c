// A scene for the window, frame and picture tests: the scene fixtures, the window classes
// linked, and a render module whose prim control holds prim data the test writes (sprite prims
// and picture data blocks), current while it lives.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/drawing/prim/ZPrimDataWriter.h"
#include "engine/system/modules/ZRenderModule.h"
#include "engine/zwindows/windows/ZPictureData.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq::test {

class WindowPrimModule final : public ZRenderModule {
 public:
  WindowPrimModule() : m_pPrevious(g_pRenderModule) { g_pRenderModule = this; }
  ~WindowPrimModule() override { g_pRenderModule = m_pPrevious; }
  ZPrimControlBase* GetPrimControl() override { return &prims; }
  // Every texture but 0 is textureWidth x textureHeight texels (0 x 0: the module knows none).
  bool GetTextureSize(std::uint32_t texture, std::uint32_t& width, std::uint32_t& height) override {
    if (texture == 0 || textureWidth == 0) return false;
    width = textureWidth;
    height = textureHeight;
    return true;
  }
  // Installs what the writer holds; false when the prim control refuses it.
  bool Install(const ZPrimDataWriter& writer);
  ZPrimControlWintel prims;
  std::uint32_t textureWidth = 0, textureHeight = 0;

 private:
  ZRenderModule* m_pPrevious;
};

// A 2D sprite record at (x, y) of the given size, white, the whole texture.
primsprite::ZSprite2DRecord Sprite2D(float x, float y, float width, float height);

class WindowsTest : public SceneTest {
 protected:
  WindowsTest();
  WindowPrimModule module;
};

}  // namespace vq::test
