/*
 * Checks colour unpacking and indexed drawing by exact results: the draws go to a recorded null
 * device whose log returns each call as text, so start indices and primitive counts are compared
 * without a picture.
 */
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialDrawD3D.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/drawing/material/ZStaticBufferAllocator.h"
#include "tests/engine/drawing/_wintel/renderd3d/RecordedNullDevice.h"

namespace vq {
namespace {

TEST(MaterialDraw, ColourToFloatsTakesEachChannelOver255) {
  float rgba[4];
  // The word holds alpha in its top byte, but the floats come out red, green, blue, alpha: 0xFF,
  // 0x40 = 64, 0, then 0x80 = 128.
  ColourToFloats(0x80FF4000u, rgba);
  EXPECT_FLOAT_EQ(rgba[0], 1.0f);
  EXPECT_FLOAT_EQ(rgba[1], 64 * 0.003921569f);
  EXPECT_FLOAT_EQ(rgba[2], 0.0f);
  EXPECT_FLOAT_EQ(rgba[3], 128 * 0.003921569f);
}

TEST(MaterialDraw, IndexBlocksDrawOneCallEachAndStripsTooShortDrawNothing) {
  test::RecordedNullDevice d;
  ASSERT_TRUE(d.Open(64, 64));
  ZStaticBufferAllocator allocator(1000);
  ZRenderParamBlock blocks;
  // Three blocks of 6, 2 and 5 indices (the payload words are the caller's).
  const std::uint16_t layout[] = {3, 6, 0, 0, 0, 0, 0, 0, 2, 0, 0, 5, 0, 0, 0, 0, 0};
  // The length counts 16-bit words: 1 for the block count, then 7 + 3 + 6 for each block's index
  // count and indices, 17 in all.
  ASSERT_TRUE(blocks.Alloc(layout, sizeof layout / 2, allocator, 0));
  const std::uint32_t start = blocks.GetBlock(0).offset;
  d.log->Clear();
  DrawIndexBlocksAsLists(*d.manager, blocks, 40);
  DrawIndexBlocksAsStrips(*d.manager, blocks, 40);
  const auto s = [&](std::uint32_t offset) { return std::to_string(start + offset); };
  // Offsets skip the count words: 0, 6, 6 + 2 = 8. Lists draw count / 3 rounded down, with a call
  // even for 0; strips draw count - 2, so the block of 2 gets no call.
  EXPECT_EQ(d.log->Texts("DrawIndexedPrimitive"),
            (std::vector<std::string>{"DrawIndexedPrimitive(4, 0, 0, 40, " + s(0) + ", 2)",
                                      "DrawIndexedPrimitive(4, 0, 0, 40, " + s(6) + ", 0)",
                                      "DrawIndexedPrimitive(4, 0, 0, 40, " + s(8) + ", 1)",
                                      "DrawIndexedPrimitive(5, 0, 0, 40, " + s(0) + ", 4)",
                                      "DrawIndexedPrimitive(5, 0, 0, 40, " + s(8) + ", 3)"}));
  blocks.Free();
  d.Close();
}

}  // namespace
}  // namespace vq
