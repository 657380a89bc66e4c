/*
 * Draws textured rectangles in screen coordinates and saves and restores the device states around
 * such work. There is one small dynamic vertex buffer for each supported number of texture
 * coordinate sets, and the public draw calls all go through Draw, which refills the matching
 * buffer and issues a two-triangle strip. The buffers must be created before drawing; without one,
 * Draw returns without touching the device. Saved states live in this object in one slot each, so
 * a save must come before its restore, and a second save replaces the first.
 */
#include "engine/drawing/_wintel/renderd3d/ZD3DScreenQuads.h"

#include <cstring>

#include "common/basic/ZAssert.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"

namespace vq {

namespace {

namespace tss = d3d9::tss;
namespace rs = d3d9::rs;

// Texture-transform flags: off, or two coordinates.
constexpr std::uint32_t kTransformDisable = 0;
constexpr std::uint32_t kTransformCount2 = 2;

// One list serves both saving and restoring, so a state added here is covered in both directions.
constexpr std::uint32_t kSavedStageTypes[] = {
    tss::kColorOp,   tss::kColorArg1, tss::kColorArg2,     tss::kAlphaOp,
    tss::kAlphaArg1, tss::kAlphaArg2, tss::kTexCoordIndex, tss::kTextureTransformFlags};
constexpr std::uint32_t kSavedRenderStates[] = {
    rs::kZEnable,   rs::kFillMode,         rs::kZWriteEnable,     rs::kAlphaTestEnable, rs::kSrcBlend,
    rs::kDestBlend, rs::kCullMode,         rs::kAlphaBlendEnable, rs::kFogEnable,       rs::kStencilEnable,
    rs::kLighting,  rs::kColorWriteEnable, rs::kBlendOp};

}  // namespace

void ZD3DScreenQuads::CreateQuadBuffers(ZDirect3DDevice& device) {
  for (int i = 0; i < kBuffers; ++i) {
    if (m_pBuffers[i]) continue;
    // Four vertices for i + 1 sets. The dynamic usage is what permits the discard lock in Draw.
    device.CreateVertexBuffer(4 * VertexSize(i + 1), d3d9::usage::kDynamic | d3d9::usage::kWriteOnly, 0,
                              d3d9::Pool::Default, &m_pBuffers[i]);
  }
}

void ZD3DScreenQuads::ReleaseQuadBuffers() {
  for (d3d9::VertexBuffer*& buffer : m_pBuffers)
    if (buffer && buffer->Release() == 0) buffer = nullptr;
}

d3d9::VertexBuffer* ZD3DScreenQuads::GetBuffer(int sets) const {
  VQ_ASSERT(sets >= 1 && sets <= kBuffers);
  return m_pBuffers[sets - 1];
}

// Leaves the device changed: no index buffer, no vertex shader, this quad's vertex format and an
// empty stream 0. Code that draws afterwards must bind its own.
void ZD3DScreenQuads::Draw(ZDirect3DDevice& device, int sets, float x, float y, float width, float height,
                           std::uint32_t colour, float z, float s0, float t0, float s1, float t1) {
  d3d9::VertexBuffer* buffer = GetBuffer(sets);
  if (!buffer) return;
  const std::uint32_t stride = VertexSize(sets);
  void* data = nullptr;
  // Discard hands back fresh storage, so an earlier quad still waiting to be drawn from this
  // buffer keeps its vertices.
  if (d3d9::Failed(buffer->Lock(0, 0, &data, d3d9::lock::kDiscard)) || !data) return;
  // Direct3D 9 puts pixel centres at whole coordinates, so the half-pixel shift lines texels up
  // with pixels. A quad at x = 0 of width 640 runs from -0.5 to 639.5.
  const float left = x - 0.5f, top = y - 0.5f, right = x + width - 0.5f, bottom = y + height - 0.5f;
  // Strip order: the first three corners make one triangle, the last three the other.
  const float corners[4][2] = {{left, top}, {left, bottom}, {right, top}, {right, bottom}};
  // The first set runs (s0, t0)..(s1, t1); the others (0, 0)..(1, 1).
  const float first[4][2] = {{s0, t0}, {s0, t1}, {s1, t0}, {s1, t1}};
  const float unit[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  auto* out = static_cast<std::uint8_t*>(data);
  for (int v = 0; v < 4; ++v) {
    const float position[4] = {corners[v][0], corners[v][1], z, 1.0f};
    std::uint8_t* vertex = out + std::size_t(v) * stride;
    std::memcpy(vertex, position, 16);
    std::memcpy(vertex + 16, &colour, 4);
    // Position takes bytes 0 to 15 and colour 16 to 19, then each set takes 8 bytes: set 1 starts
    // at byte 28. This layout must agree with VertexSize and Fvf.
    for (int set = 0; set < sets; ++set) std::memcpy(vertex + 20 + 8 * set, set == 0 ? first[v] : unit[v], 8);
  }
  buffer->Unlock();
  device.SetIndices(nullptr);
  device.SetStreamSource(0, buffer, 0, stride);
  device.SetVertexShader(nullptr);
  device.SetFVF(Fvf(sets));
  device.DrawPrimitive(d3d9::PrimitiveType::TriangleStrip, 0, 2);
  device.SetStreamSource(0, nullptr, 0, 0);
}

void ZD3DScreenQuads::DrawScreenQuad(ZDirect3DDevice& device, float x, float y, float width, float height,
                                     std::uint32_t colour, float z, float s1, float t1) {
  Draw(device, 1, x, y, width, height, colour, z, 0.0f, 0.0f, s1, t1);
}

void ZD3DScreenQuads::DrawScreenQuadUV(ZDirect3DDevice& device, float x, float y, float width, float height,
                                       std::uint32_t colour, float s0, float t0, float s1, float t1) {
  Draw(device, 1, x, y, width, height, colour, 0.0f, s0, t0, s1, t1);
}

void ZD3DScreenQuads::DrawScreenQuad2(ZDirect3DDevice& device, float x, float y, float width, float height,
                                      std::uint32_t colour) {
  Draw(device, 2, x, y, width, height, colour, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
}

void ZD3DScreenQuads::DrawScreenQuad3(ZDirect3DDevice& device, float x, float y, float width, float height,
                                      std::uint32_t colour) {
  Draw(device, 3, x, y, width, height, colour, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
}

// Without a shader, stage n reads coordinate set n, which suits the quads with several sets. With
// a shader only the transforms are switched off, and the coordinate indices stay as they were.
void ZD3DScreenQuads::SetTexCoordRouting(ZDirect3DDevice& device, d3d9::PixelShader* shader) {
  for (std::uint32_t stage = 0; stage < kSavedStages; ++stage) {
    if (shader) {
      device.SetTextureStageState(stage, tss::kTextureTransformFlags, kTransformDisable);
    } else {
      device.SetTextureStageState(stage, tss::kTextureTransformFlags, kTransformCount2);
      device.SetTextureStageState(stage, tss::kTexCoordIndex, stage);
    }
  }
  device.SetPixelShader(shader);
}

// The state type is itself the column in the table, so the assertion guards the array bounds as
// well as the argument.
void ZD3DScreenQuads::SaveStageState(ZDirect3DDevice& device, std::uint32_t type) {
  VQ_ASSERT_MSG(type < kStageStateTypes, "texture-stage state type out of range");
  for (std::uint32_t stage = 0; stage < kSavedStages; ++stage)
    device.GetTextureStageState(stage, type, &m_SavedStages[stage][type]);
}

void ZD3DScreenQuads::RestoreStageState(ZDirect3DDevice& device, std::uint32_t type) {
  VQ_ASSERT_MSG(type < kStageStateTypes, "texture-stage state type out of range");
  for (std::uint32_t stage = 0; stage < kSavedStages; ++stage)
    device.SetTextureStageState(stage, type, m_SavedStages[stage][type]);
}

void ZD3DScreenQuads::SaveRenderState(ZDirect3DDevice& device, std::uint32_t state) {
  VQ_ASSERT_MSG(state < kRenderStates, "render state out of range");
  device.GetRenderState(state, &m_SavedRender[state]);
}

void ZD3DScreenQuads::RestoreRenderState(ZDirect3DDevice& device, std::uint32_t state) {
  VQ_ASSERT_MSG(state < kRenderStates, "render state out of range");
  device.SetRenderState(state, m_SavedRender[state]);
}

// Call with true before changing states and with false afterwards. Shaders, textures and stream
// bindings are not covered, so callers must put those back themselves.
void ZD3DScreenQuads::SaveOrRestoreStates(ZDirect3DDevice& device, bool save) {
  for (std::uint32_t type : kSavedStageTypes)
    save ? SaveStageState(device, type) : RestoreStageState(device, type);
  for (std::uint32_t state : kSavedRenderStates)
    save ? SaveRenderState(device, state) : RestoreRenderState(device, state);
}

}  // namespace vq
