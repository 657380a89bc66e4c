// A screen sprite batch (a light overlay's flare element) as a quad block: the record the geom
// wrote, the batches that hold nothing to draw, and the placement that brings the batch's
// camera-space point back as the quad's centre in the material's view space.
#include "engine/drawing/_wintel/renderd3d/sprites/ZScreenSprite.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderEntryCameraD3D.h"
#include "engine/drawing/_wintel/renderd3d/sprites/ZSpriteVertices.h"

namespace vq {
namespace {

using namespace spritevertex;

// An element record as a light overlay fills it: zeroed, the extent and the colour set.
vq::ZSpriteBlock Element(float extent, std::uint32_t colour) {
  vq::ZSpriteBlock b;
  b.count = 1;
  b.sprite.SetExtent(extent);
  b.sprite.SetColour(colour);
  return b;
}

TEST(ScreenSprite, TheElementRecordBecomesOneQuadOfItsExtentAndColour) {
  ZScreenSprite screen;
  const vq::ZSpriteBlock element = Element(0.25f, 0x80FFFFFFu);
  const primsprite::ZSpriteBlock* block = screen.Build(element);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->count, 1u);
  EXPECT_NE(block->records, static_cast<const void*>(&element)) << "a record of its own";
  const auto& quad = *static_cast<const primsprite::ZSpriteQuadRecord*>(block->records);
  EXPECT_EQ(quad.position.x, 0.0f);
  EXPECT_EQ(quad.position.z, 0.0f);
  EXPECT_EQ(quad.size, 0.25f);
  EXPECT_EQ(quad.angle, 0.0f);
  EXPECT_EQ(quad.colour, 0x80FFFFFFu);

  // No record, and a 3D sprite record (another layout), draw nothing.
  vq::ZSpriteBlock none = element;
  none.count = 0;
  EXPECT_EQ(screen.Build(none), nullptr);
  vq::ZSpriteBlock glow = element;
  glow.is3D = true;
  EXPECT_EQ(screen.Build(glow), nullptr);
}

// Whatever way the camera looks, the quad's vertices land around the camera-space point the
// batch named, square to the view, as the material writes them.
TEST(ScreenSprite, ThePlacementPutsTheQuadOnItsCameraSpacePoint) {
  ZScreenSprite screen;
  const vq::ZSpriteBlock element = Element(2.0f, 0xFFFFFFFFu);
  const primsprite::ZSpriteBlock* block = screen.Build(element);
  ASSERT_NE(block, nullptr);
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  const ZVec3 point{1.5f, -0.5f, 6.0f};
  const struct {
    float degrees;
    ZVec3 axis;
    ZVec3 position;
  } cameras[] = {
      {0.0f, {0, 1, 0}, {0, 0, 0}}, {90.0f, {0, 1, 0}, {10, 2, -3}}, {-35.0f, {1, 0.5f, 0.2f}, {-4, 7, 1}}};
  for (const auto& c : cameras) {
    SCOPED_TRACE(c.degrees);
    ZMatPos camera;
    ZVec3 axis = c.axis;
    ZVec3::Normalize(axis);
    ZMat3::SetAxisAngleDeg(camera.rot, c.degrees, axis);
    camera.pos = c.position;
    const ZMatPos world = ZScreenSprite::WorldPlacement(identity, point, camera);
    std::vector<std::uint8_t> out(4 * kPlainStride);
    ASSERT_EQ(WritePlainSprites(out.data(), kKindQuad, block->records, 0, 1,
                                ObjectToView(world, camerapass::ViewTransform(camera))),
              1);
    const float xs[4] = {0.5f, 2.5f, 2.5f, 0.5f}, ys[4] = {-1.5f, -1.5f, 0.5f, 0.5f};
    for (int j = 0; j < 4; ++j) {
      const std::uint8_t* v = out.data() + j * kPlainStride;
      EXPECT_NEAR(LoadLEFloat(v), xs[j], 1e-4f) << j;
      EXPECT_NEAR(LoadLEFloat(v + 4), ys[j], 1e-4f) << j;
      EXPECT_NEAR(LoadLEFloat(v + 8), 6.0f, 1e-4f) << j;
    }
  }
}

}  // namespace
}  // namespace vq
