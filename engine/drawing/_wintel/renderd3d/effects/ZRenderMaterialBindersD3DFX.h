// The binders of effect layers: each sets parameters of one effect from a material value, a
// texture, an engine constant, the sprite state, the render states or the scroll position when
// its list is applied (ZRenderBinder.h). A binder holds the effect's handles it found when it
// was built (the binder parser takes only those the layer's technique uses) and borrows the
// effect, which outlives it (both go with ReleaseAll of the effect resource).
//
// What they read of the renderer: the maximum anisotropy and the fog colour, start and end
// (the process-wide device state), whether culling is inverted (mirrored passes), the engine
// time (game ticks, 1/1024 s) and the screen size.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/drawing/material/ZRenderBinder.h"
#include "platform/d3dx9/Effect.h"

namespace vq {

class ZTextureManagerD3D;
struct ZTextureRecord;

// Float values of the material (copied): 4 as a vector, 16 as a matrix, else an array.
class ZRenderMaterialBinderFloatD3DFX final : public ZRenderBinder {
 public:
  static constexpr std::uint32_t kMaxValues = 16;
  // Takes `count` values (at most 16); values past `given` are 0.
  ZRenderMaterialBinderFloatD3DFX(const char* name, d3dx9::Effect* effect, d3dx9::Handle handle,
                                  const float* values, std::uint32_t given, std::uint32_t count);
  void Apply(ZMaterialDrawContext& context) override;
  const float* GetValue() const { return m_Values; }
  std::uint32_t GetCount() const { return m_lCount; }

 private:
  d3dx9::Effect* m_pEffect;
  d3dx9::Handle m_Handle;
  float m_Values[kMaxValues] = {};
  std::uint32_t m_lCount;
};

// Integer values (copied, at most 4): one with SetInt, more with SetIntArray.
class ZRenderMaterialBinderIntD3DFX final : public ZRenderBinder {
 public:
  static constexpr std::uint32_t kMaxValues = 4;
  ZRenderMaterialBinderIntD3DFX(const char* name, d3dx9::Effect* effect, d3dx9::Handle handle,
                                const std::int32_t* values, std::uint32_t count);
  void Apply(ZMaterialDrawContext& context) override;
  const std::int32_t* GetValue() const { return m_Values; }
  std::uint32_t GetCount() const { return m_lCount; }

 private:
  d3dx9::Effect* m_pEffect;
  d3dx9::Handle m_Handle;
  std::int32_t m_Values[kMaxValues] = {};
  std::uint32_t m_lCount;
};

// "Culling": 1 (none) for a two-sided material, else 2; 3 instead of 2 while culling is
// inverted.
class ZRenderMaterialBinderCullD3DFX final : public ZRenderBinder {
 public:
  ZRenderMaterialBinderCullD3DFX(const char* name, d3dx9::Effect* effect, d3dx9::Handle handle, std::int32_t value);
  void Apply(ZMaterialDrawContext& context) override;
  const std::int32_t* GetValue() const { return &m_lValue; }

 private:
  d3dx9::Effect* m_pEffect;
  d3dx9::Handle m_Handle;
  std::int32_t m_lValue;
};

// A texture and its sampler settings. The sampler parameters are "gm_" + the texture's name +
// "AddressU", "AddressV", "AddressW", "MinFilter", "MagFilter", "MipFilter", "MaxAnisotropy"
// (no second "gm_" when the name has one). A texture record's animated frames cycle at 25 a
// second over all frames but the last.
class ZRenderMaterialBinderTextureD3DFX final : public ZRenderBinder {
 public:
  enum Sampler { kAddressU, kAddressV, kAddressW, kMinFilter, kMagFilter, kMipFilter, kMaxAnisotropy, kSamplerParams };
  // The material's texts (null when it gave none), from its FMIN .. TILW.
  struct Settings {
    const char* minFilter = nullptr;
    const char* magFilter = nullptr;
    const char* mipFilter = nullptr;
    const char* address[3] = {};
  };
  static std::int32_t FilterValue(const char* text);   // "Point" 1, "Bilinear" 2, "Anisotropic" 3, else 1
  static std::int32_t AddressValue(const char* text);  // "Tiled" 1, "Mirrored" 2, "None" 3, else 3

  // On a texture record of `textures` (id `textureId`), or on a fixed `texture` when
  // `textures` is null. `usedBy` (when not 0) keeps only sampler handles its technique uses.
  ZRenderMaterialBinderTextureD3DFX(const char* name, d3dx9::Effect* effect, d3dx9::Handle handle,
                                    d3dx9::Handle usedBy, ZTextureManagerD3D* textures, std::uint32_t textureId,
                                    d3d9::BaseTexture* texture, const Settings& settings);
  void Apply(ZMaterialDrawContext& context) override;
  // The 16-bit id of the texture record (0 for a fixed texture).
  std::uint16_t GetValue() const;
  // The record of `id` itself (an animated texture's, not its frame's); the white record for
  // ids that name none.
  static const ZTextureRecord& BaseRecord(ZTextureManagerD3D& textures, std::uint32_t id);

  // Used in place of the texture while set (the sprite binder's overrides).
  void SetOverride(d3d9::BaseTexture* texture) { m_pOverride = texture; }
  void SetAddress(int axis, std::int32_t value) { m_Values[kAddressU + axis] = value; }
  std::int32_t GetSetting(Sampler s) const { return m_Values[s]; }
  d3dx9::Handle GetHandle() const { return m_Handle; }
  d3dx9::Handle GetSamplerHandle(Sampler s) const { return m_Handles[s]; }

 private:
  d3d9::BaseTexture* CurrentTexture() const;

  d3dx9::Effect* m_pEffect;
  d3dx9::Handle m_Handle;
  ZTextureManagerD3D* m_pTextures;
  std::uint32_t m_lTextureId;
  d3d9::BaseTexture* m_pTexture;
  d3d9::BaseTexture* m_pOverride = nullptr;
  d3dx9::Handle m_Handles[kSamplerParams] = {};
  std::int32_t m_Values[kSamplerParams] = {1, 1, 1, 2, 2, 2, 1};
};

// An engine constant (ZEngineConstants) written from the draw context.
class ZRenderBinderContextD3DFX final : public ZRenderBinder {
 public:
  ZRenderBinderContextD3DFX(const char* name, d3dx9::Effect* effect, d3dx9::Handle handle, std::uint32_t id);
  void Apply(ZMaterialDrawContext& context) override;
  std::uint32_t GetValue() const { return m_lId; }
  void SetFloats(const float* values, std::uint32_t count);
  void SetTexture(d3d9::BaseTexture* texture);

 private:
  d3dx9::Effect* m_pEffect;
  d3dx9::Handle m_Handle;
  std::uint32_t m_lId;
};

// The render states of a material's "RSTA" definition: blending, z writes, culling, fog,
// alpha test and depth bias.
class ZRenderMaterialBinderRenderStateD3DFX final : public ZRenderBinder {
 public:
  struct Definition {
    bool blendEnabled = false;
    const char* blendMode = nullptr;
    float opacity = 1.0f;
    bool alphaTestEnabled = false;
    std::uint32_t alphaReference = 0;
    bool fogEnabled = false;
    const char* cull = nullptr;
    std::uint32_t zBias = 0;
    float zOffset = 0.0f;
  };
  ZRenderMaterialBinderRenderStateD3DFX(d3dx9::Effect* effect, d3dx9::Handle technique, const Definition& definition);
  void Apply(ZMaterialDrawContext& context) override;

  std::int32_t BlendSource() const { return m_lBlendSrc; }
  std::int32_t BlendDestination() const { return m_lBlendDst; }
  bool WritesZ() const { return m_bZWrite; }
  bool BlackFog() const { return m_bBlackFog; }
  float DepthScale() const { return m_fDepthScale; }

 private:
  enum { kAlphaTestEnabled, kAlphaTestValue, kWriteZ, kCulling, kFogEnabled, kFogSettings, kFogColour,
         kZBiasOffset, kBlendSrc, kBlendDst, kOpacity, kHandles };
  d3dx9::Effect* m_pEffect;
  d3dx9::Handle m_Handles[kHandles] = {};
  bool m_bBlend;
  std::int32_t m_lBlendSrc = 0, m_lBlendDst = 0;
  bool m_bZWrite = true;
  bool m_bBlackFog = false;
  float m_fOpacity;
  bool m_bAlphaTest;
  std::uint32_t m_lAlphaReference;
  bool m_bFog;
  std::int32_t m_lCull;
  float m_fDepthScale;
  float m_fZOffset;
};

// The render states an effect gives the render-state binder's parameters before any material
// sets them, taken from a freshly made effect. The effect's parameters are shared by every
// material drawn with it, so a material that leaves a render state unsaid (no "RSTA") would
// otherwise draw with the one the material before it set: its depth offset, culling, fog or
// alpha test. Applied before each material's own binders, they give every material the same
// states whatever was drawn before it.
class ZRenderStateDefaultsD3DFX {
 public:
  ZRenderStateDefaultsD3DFX() = default;
  // Reads the values `effect` holds now; parameters it does not have are left out.
  explicit ZRenderStateDefaultsD3DFX(const d3dx9::Effect& effect);
  // Writes them back as they are, and the draw context's depth scale back to 1.
  void Apply(d3dx9::Effect& effect, ZMaterialDrawContext& context) const;
  int GetCount() const { return m_nValues; }

 private:
  struct Value {
    d3dx9::Handle handle = 0;
    bool isFloat = false;
    std::uint32_t count = 0;
    std::uint32_t slots[4] = {};
  };
  static constexpr int kMaxValues = 11;
  Value m_Values[kMaxValues];
  int m_nValues = 0;
};

// "gm_vScrollPosition" from four speeds in texture units per second.
class ZRenderMaterialBinderScrollD3DFX final : public ZRenderBinder {
 public:
  ZRenderMaterialBinderScrollD3DFX(d3dx9::Effect* effect, d3dx9::Handle handle, const float* speeds,
                                   std::uint32_t count);
  void Apply(ZMaterialDrawContext& context) override;

 private:
  d3dx9::Effect* m_pEffect;
  d3dx9::Handle m_Handle;
  float m_Speeds[4] = {};
};

// What the sprite render objects fill before drawing.
struct ZSpriteStateD3DFX {
  std::uint32_t flags = 0;
  d3d9::BaseTexture* diffuseOverride = nullptr;
  d3d9::BaseTexture* maskOverride = nullptr;
  float boxFar = 0.0f;
  std::uint32_t boxColour = 0;  // ARGB
  float boxPositions[32] = {};
};

class ZRenderMaterialBinderSpriteD3DFX final : public ZRenderBinder {
 public:
  // `white` is the texture both texture binders start with.
  ZRenderMaterialBinderSpriteD3DFX(d3dx9::Effect* effect, d3d9::BaseTexture* white);
  void Apply(ZMaterialDrawContext& context) override;
  ZSpriteStateD3DFX& State() { return m_State; }

 private:
  enum { kAlphaBlendEnabled, kBlendSrc, kBlendDst, kAlphaTestEnabled, kAlphaTestValue, kCulling, kFogEnabled,
         kFogColour, kFogSettings, kWriteZ, kZFunc, kBoxFar, kBoxColour, kBoxPositions, kBoxAspect, kHandles };
  d3dx9::Effect* m_pEffect;
  d3dx9::Handle m_Handles[kHandles] = {};
  ZSpriteStateD3DFX m_State;
  std::unique_ptr<ZRenderMaterialBinderTextureD3DFX> m_pDiffuse, m_pMask;
};

// The handle of parameter `name` when `technique` uses it (any handle of the name when
// `technique` is 0); 0 otherwise.
d3dx9::Handle UsedEffectParameter(d3dx9::Effect* effect, d3dx9::Handle technique, const std::string& name);
// The engine time the binders read: game ticks (1/1024 s), 0 without a system interface.
std::int32_t EffectBinderEngineTicks();

}  // namespace vq
