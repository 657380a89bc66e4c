// ZD3DSharedResources: the device objects every renderer, material and pass of the process
// shares: the static vertex and index buffers all static geometry is packed into, the dynamic
// buffers per-frame geometry streams through, a position-only vertex declaration, the white
// texture, the procedural lookup textures, the light attenuation textures, the shadow-map
// targets and the four environment cube targets. One instance per process; it outlives the
// renderers and its device objects are released before and made again after every device
// reset (Create / Release, each doing nothing when already done).
//
// The screen-quad buffers are made and released with the other device objects. The range
// allocators of the static buffers are not device objects: made with the first Create, the
// ranges they hold outlive device resets.
//
// The effect resource (every compiled effect, effect layer and shader source) is made with the
// instance; its effects and layers go with every Release and are made again as the materials
// are built. With drop-shadow blur on, the blur texture is sized to the shadow maps and its
// device objects follow the others. The draw object's device objects and the post filter join
// these when the draw object and the post filters are built.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/drawing/_wintel/renderd3d/shadows/ZBlurTextureWintelD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DBuffers.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DScreenQuads.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderDrawD3D.h"
#include "engine/drawing/material/ZStaticBufferAllocator.h"
#include "platform/d3d9/D3d9Device.h"

namespace vq {

class ZDirect3DDevice;
class ZRenderMaterialResourceD3DFX;

// The process-wide textures of these resources (the texture field of their records).
struct ZD3DSharedTextures {
  d3d9::Texture* white = nullptr;
  d3d9::CubeTexture* normalisationCube = nullptr;  // engine constant 25
  d3d9::Texture* scatterLookup = nullptr;          // 26
  d3d9::Texture* phaseLookup = nullptr;            // 27
  d3d9::Texture* refractionLookup = nullptr;       // 28
  d3d9::Texture* cubeShadowColour = nullptr;       // 32, stays null
  d3d9::Texture* shadowDepth = nullptr;            // 33, stays null
  d3d9::Texture* radialAttenuation[2] = {};        // inner radius 0.25, 0.75
  d3d9::Texture* boxAttenuation[2] = {};
  d3d9::Texture* shadowMaps[4] = {};
};

class ZD3DSharedResources {
 public:
  static constexpr std::uint32_t kStaticVertexBytes = 0xC00000;
  static constexpr std::uint32_t kExpandedStaticVertexBytes = 0x2000000;
  static constexpr std::uint32_t kStaticIndexBytes = 0x400000;
  static constexpr std::uint32_t kStaticIndexUnits = kStaticIndexBytes / 2;  // 16-bit indices
  static constexpr std::uint32_t kDynamicVertexBytes = 0x80000;
  static constexpr std::uint32_t kDynamicIndex16Bytes = 0x8000;
  static constexpr std::uint32_t kDynamicIndex32Bytes = 0x20000;
  static constexpr int kEnvironmentCubes = 4;

  // The process's instance; null before CreateSharedResources and after DestroySharedResources.
  static ZD3DSharedResources* Get();
  // Reads "DisableDropShadowBlur", "ShadowResolution" and "RenderUsePartialPrecisionShader".
  static ZD3DSharedResources* CreateSharedResources();
  static void DestroySharedResources();

  // Every device object, on `device`; nothing when made already.
  void Create(ZDirect3DDevice& device);
  // Every device object goes; nothing when none is made.
  void Release();
  bool IsCreated() const { return m_bCreated; }

  // The owner of every compiled effect and effect layer.
  ZRenderMaterialResourceD3DFX& Effects() { return *m_pEffects; }
  // The draw object of every Direct3D renderer.
  ZRenderDrawD3D& Draw() { return m_Draw; }
  ZD3DStaticBuffer* StaticVertices() const { return m_pStaticVertices.get(); }
  ZD3DStaticBuffer* StaticIndices() const { return m_pStaticIndices.get(); }
  ZD3DDynamicBuffer* DynamicVertices() const { return m_pDynamicVertices.get(); }
  ZD3DDynamicBuffer* DynamicIndices16() const { return m_pDynamicIndices16.get(); }
  ZD3DDynamicBuffer* DynamicIndices32() const { return m_pDynamicIndices32.get(); }
  // Ranges of the static vertex buffer (bytes) and index buffer (indices); null before the
  // first Create.
  ZStaticBufferAllocator* StaticVertexAllocator() const { return m_pStaticVertexAllocator.get(); }
  ZStaticBufferAllocator* StaticIndexAllocator() const { return m_pStaticIndexAllocator.get(); }
  ZD3DScreenQuads& Quads() { return m_Quads; }
  // The drop-shadow blur (its device objects made only with drop-shadow blur on).
  ZBlurTextureWintelD3D& BlurTexture() { return m_Blur; }
  d3d9::VertexDeclaration* PositionDeclaration() const { return m_pDeclaration; }
  const ZD3DSharedTextures& Textures() const { return m_Textures; }
  d3d9::CubeTexture* EnvironmentCube(int channel) const { return m_pEnvironmentCubes[channel]; }
  d3d9::Surface* EnvironmentFace(int channel, int face) const { return m_pEnvironmentFaces[channel][face]; }
  d3d9::Surface* EnvironmentDepth() const { return m_pEnvironmentDepth; }
  d3d9::Surface* ShadowDepthSurface() const { return m_pShadowDepth; }
  int ShadowMapCount() const { return m_iShadowMapCount; }

  // The static vertex buffer is touched once (locked whole and unlocked) by the next BeginFrame.
  bool m_bFirstTouch = false;
  std::uint32_t m_lShaderQuality = 0;  // 0..3
  bool m_bDebugVertexShader = false;
  bool m_bDebugPixelShader = false;
  bool m_bSoftwareVertexProcessing = false;
  bool m_bPartialPrecision = false;
  bool m_bDropShadowBlur = true;
  std::uint32_t m_lShadowResolution = 256;
  d3d9::Format m_ShadowMapFormat = d3d9::Format::A8R8G8B8;
  bool m_bMultiGpu = false;  // the static buffers live in the managed pool
  // The drop-shadow blur: the shadow map the blur last read (set by the pass that blurs a
  // shadow channel) and the blurred result that replaces it for "mapShadowDropColor";
  // borrowed, null when none.
  d3d9::BaseTexture* m_pBlurSource = nullptr;
  d3d9::Texture* m_pBlurResult = nullptr;

 private:
  ZD3DSharedResources();
  ~ZD3DSharedResources();

  ZRenderDrawD3D m_Draw;
  std::unique_ptr<ZRenderMaterialResourceD3DFX> m_pEffects;
  bool m_bCreated = false;
  int m_iShadowMapCount = 0;
  std::unique_ptr<ZD3DStaticBuffer> m_pStaticVertices;
  std::unique_ptr<ZD3DStaticBuffer> m_pStaticIndices;
  std::unique_ptr<ZD3DDynamicBuffer> m_pDynamicVertices;
  std::unique_ptr<ZD3DDynamicBuffer> m_pDynamicIndices16;
  std::unique_ptr<ZD3DDynamicBuffer> m_pDynamicIndices32;
  std::unique_ptr<ZStaticBufferAllocator> m_pStaticVertexAllocator;
  std::unique_ptr<ZStaticBufferAllocator> m_pStaticIndexAllocator;
  ZD3DScreenQuads m_Quads;
  ZBlurTextureWintelD3D m_Blur;
  d3d9::VertexDeclaration* m_pDeclaration = nullptr;
  ZD3DSharedTextures m_Textures;
  d3d9::Surface* m_pShadowDepth = nullptr;
  d3d9::CubeTexture* m_pEnvironmentCubes[kEnvironmentCubes] = {};
  d3d9::Surface* m_pEnvironmentFaces[kEnvironmentCubes][6] = {};
  d3d9::Surface* m_pEnvironmentDepth = nullptr;
};

}  // namespace vq
