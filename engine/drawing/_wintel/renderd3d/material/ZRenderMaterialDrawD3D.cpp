/*
 * Unpacks a packed colour into floats and turns index blocks into indexed draw calls. The draws
 * pass 0 as base vertex, so the indices count from the start of the bound vertex stream;
 * declaration, vertices and indices must be set beforehand.
 */
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialDrawD3D.h"

#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/material/ZStaticBufferAllocator.h"

namespace vq {

void ColourToFloats(std::uint32_t argb, float rgba[4]) {
  constexpr float kScale = 0.003921569f;  // 1 / 255
  // For example, 0x80FF4000 gives red 1.0, green 0.251, blue 0 and alpha 0.502.
  rgba[0] = float((argb >> 16) & 0xFF) * kScale;
  rgba[1] = float((argb >> 8) & 0xFF) * kScale;
  rgba[2] = float(argb & 0xFF) * kScale;
  rgba[3] = float((argb >> 24) & 0xFF) * kScale;
}

void DrawIndexBlocksAsLists(ZDirect3DDevice& device, const ZRenderParamBlock& blocks, std::uint32_t vertexCount) {
  if (blocks.IsEmpty()) return;
  for (std::uint32_t i = 0; i < blocks.GetBlockCount(); ++i) {
    const ZRenderParamBlock::Block& b = blocks.GetBlock(i);
    // The division drops an incomplete triangle: 7 indices draw two.
    device.DrawIndexedPrimitive(d3d9::PrimitiveType::TriangleList, 0, 0, vertexCount, b.offset, b.size / 3);
  }
}

void DrawIndexBlocksAsStrips(ZDirect3DDevice& device, const ZRenderParamBlock& blocks, std::uint32_t vertexCount) {
  if (blocks.IsEmpty()) return;
  for (std::uint32_t i = 0; i < blocks.GetBlockCount(); ++i) {
    const ZRenderParamBlock::Block& b = blocks.GetBlock(i);
    // size - 2 would wrap for a block too short to hold a triangle.
    if (b.size < 3) continue;
    // Each index after the first two adds a triangle, so 5 indices draw three.
    device.DrawIndexedPrimitive(d3d9::PrimitiveType::TriangleStrip, 0, 0, vertexCount, b.offset, b.size - 2);
  }
}

}  // namespace vq
