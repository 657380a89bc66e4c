// ZRenderMaterialLayerD3DFX: a material layer that is one technique of a compiled effect.
// Layers belong to the effect resource and are shared: every sub-class whose layer resolves
// to the same technique uses the same layer object. Beginning the layer begins the technique
// (the effect saves and restores no device state); the material binders are applied once per
// pass and the object binders before each draw, followed by CommitChanges.
#pragma once

#include <string>

#include "engine/drawing/material/ZRenderMaterialLayer.h"
#include "platform/d3dx9/Effect.h"

namespace vq {

struct ZEffectEntryD3DFX;
struct ZD3DSharedTextures;
class ZTextureManagerD3D;

class ZRenderMaterialLayerD3DFX final : public ZRenderMaterialLayer {
 public:
  // `name` is the layer's name in the material data (borrowed); `quality` the shader quality
  // of the effect file it was found in. `technique` 0 makes a layer that draws nothing.
  ZRenderMaterialLayerD3DFX(const char* name, ZEffectEntryD3DFX* effect, d3dx9::Handle technique,
                            std::uint32_t quality = 0);

  int Begin(ZRenderMaterialSubClass& subClass, std::uint32_t argument) override;
  void End() override;
  void BeginPass(int pass, std::uint32_t argument) override;
  void EndPass() override;
  void ApplyMaterialBinders(ZRenderMaterialInstance& instance, ZRenderBinderListPair& pair,
                            ZMaterialDrawContext& context) override;
  void Hook() override {}
  void ApplyObjectBinders(ZRenderMaterialInstance& instance, ZRenderBinderListPair& pair,
                          ZRenderObjectInstance& object, ZMaterialDrawContext& context) override;
  void ObjectHook() override {}
  int GetPassCount() const override;
  bool BuildBinders(ZRenderMaterialInstance& instance, ZRenderBinderListPair& pair) override;

  const char* GetName() const { return m_pName; }
  ZEffectEntryD3DFX* GetEffectEntry() const { return m_pEffect; }
  d3dx9::Handle GetTechnique() const { return m_Technique; }
  const d3dx9::TechniqueDesc& GetTechniqueDesc() const { return m_Desc; }
  std::uint32_t GetQuality() const { return m_lQuality; }

  // Where BuildBinders finds the material's textures and the built-in textures (borrowed;
  // either may be null).
  void SetTextureSources(ZTextureManagerD3D* textures, const ZD3DSharedTextures* shared) {
    m_pTextures = textures;
    m_pShared = shared;
  }

 private:
  const char* m_pName;
  ZEffectEntryD3DFX* m_pEffect;
  d3dx9::Handle m_Technique;
  d3dx9::TechniqueDesc m_Desc;
  std::uint32_t m_lQuality;
  ZTextureManagerD3D* m_pTextures = nullptr;
  const ZD3DSharedTextures* m_pShared = nullptr;
};

}  // namespace vq
