// ZD3DScreenQuads: the screen-aligned quads every full-screen pass draws, and the device
// states saved and restored around the post filters.
//
// A quad is four pre-transformed vertices (x, y, z, 1/w, diffuse colour, then one to four
// texture-coordinate pairs: 28, 36, 44 or 52 bytes) in a small dynamic vertex buffer of its
// own per vertex size, drawn as a strip of two triangles. Positions are moved by -0.5 so that
// texel centres fall on pixel centres. The vertex order is (x, y), (x, y + h), (x + w, y),
// (x + w, y + h). The caller sets render states, textures and the pixel shader; the quad sets
// the stream, the vertex format and no vertex shader, and unbinds the stream afterwards.
//
// The buffers are default-pool device objects: made and released with the shared device
// resources around every device reset. The four-set buffer has no drawing function; the
// post filter's blur writes it itself. One user at a time (the main thread).
#pragma once

#include <cstdint>

#include "platform/d3d9/D3d9Device.h"

namespace vq {

class ZDirect3DDevice;

class ZD3DScreenQuads {
 public:
  static constexpr int kBuffers = 4;
  static constexpr int kSavedStages = 4;
  static constexpr std::uint32_t kStageStateTypes = 32;
  static constexpr std::uint32_t kRenderStates = 256;

  // Vertex size and vertex format of the quad with `sets` texture-coordinate pairs (1..4).
  static constexpr std::uint32_t VertexSize(int sets) { return 20 + 8 * std::uint32_t(sets); }
  static constexpr std::uint32_t Fvf(int sets) {
    return d3d9::fvf::kXyzRhw | d3d9::fvf::kDiffuse | d3d9::fvf::Tex(std::uint32_t(sets));
  }

  ZD3DScreenQuads() = default;
  ~ZD3DScreenQuads() { ReleaseQuadBuffers(); }
  ZD3DScreenQuads(const ZD3DScreenQuads&) = delete;
  ZD3DScreenQuads& operator=(const ZD3DScreenQuads&) = delete;

  // Four vertices of each size, dynamic and write-only, in the default pool.
  void CreateQuadBuffers(ZDirect3DDevice& device);
  // Each buffer is forgotten once its release leaves no reference.
  void ReleaseQuadBuffers();
  // The buffer of quads with `sets` pairs (1..4); null when not made.
  d3d9::VertexBuffer* GetBuffer(int sets) const;

  // Texture coordinates from (0, 0) at (x, y) to (s1, t1) at the opposite corner.
  void DrawScreenQuad(ZDirect3DDevice& device, float x, float y, float width, float height,
                      std::uint32_t colour, float z, float s1, float t1);
  // Explicit coordinates (s0, t0) to (s1, t1); z 0.
  void DrawScreenQuadUV(ZDirect3DDevice& device, float x, float y, float width, float height,
                        std::uint32_t colour, float s0, float t0, float s1, float t1);
  // Two (three) sets, each (0, 0) to (1, 1); z 0.
  void DrawScreenQuad2(ZDirect3DDevice& device, float x, float y, float width, float height,
                       std::uint32_t colour);
  void DrawScreenQuad3(ZDirect3DDevice& device, float x, float y, float width, float height,
                       std::uint32_t colour);

  // With a shader the texture transforms of stages 0..3 are off; without, each stage s takes
  // two-component coordinates from set s. Then the shader (null included) is set.
  static void SetTexCoordRouting(ZDirect3DDevice& device, d3d9::PixelShader* shader);

  // Stage-state type (below 32) of stages 0..3, and render states (below 256).
  void SaveStageState(ZDirect3DDevice& device, std::uint32_t type);
  void RestoreStageState(ZDirect3DDevice& device, std::uint32_t type);
  void SaveRenderState(ZDirect3DDevice& device, std::uint32_t state);
  void RestoreRenderState(ZDirect3DDevice& device, std::uint32_t state);
  // The states the post filters change: colour and alpha operations and arguments, the
  // coordinate index and the texture transform of stages 0..3, and the depth, fill, alpha
  // test, blending, culling, fog, stencil, lighting and colour-write render states.
  void SaveOrRestoreStates(ZDirect3DDevice& device, bool save);

 private:
  void Draw(ZDirect3DDevice& device, int sets, float x, float y, float width, float height,
            std::uint32_t colour, float z, float s0, float t0, float s1, float t1);

  d3d9::VertexBuffer* m_pBuffers[kBuffers] = {};
  std::uint32_t m_SavedStages[kSavedStages][kStageStateTypes] = {};
  std::uint32_t m_SavedRender[kRenderStates] = {};
};

}  // namespace vq
