// Small drawing services the material classes share: a colour as four floats and the indexed
// draws of a prim's index blocks (one draw per block of a ZRenderParamBlock, through the state
// manager).
#pragma once

#include <cstdint>

namespace vq {

class ZDirect3DDevice;
class ZRenderParamBlock;

// ARGB to red, green, blue, alpha, each channel / 255.
void ColourToFloats(std::uint32_t argb, float rgba[4]);
// One triangle-list draw per block: start index the block's offset, size / 3 triangles.
void DrawIndexBlocksAsLists(ZDirect3DDevice& device, const ZRenderParamBlock& blocks, std::uint32_t vertexCount);
// One triangle-strip draw per block: start index the block's offset, size - 2 triangles
// (blocks of fewer than 3 indices draw nothing).
void DrawIndexBlocksAsStrips(ZDirect3DDevice& device, const ZRenderParamBlock& blocks, std::uint32_t vertexCount);

}  // namespace vq
