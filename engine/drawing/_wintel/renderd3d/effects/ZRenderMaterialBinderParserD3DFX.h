// ZRenderMaterialBinderParserD3DFX: the binder parser of one effect layer. It makes the
// binders of ZRenderMaterialBindersD3DFX.h on the layer's effect, each only when the effect
// has the named parameter and the layer's technique uses it (the sprite binder excepted):
// engine constants whose parameter the technique does not read cost nothing while drawing.
#pragma once

#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialResourceD3D.h"
#include "platform/d3dx9/Effect.h"

namespace vq {

struct ZEffectEntryD3DFX;
struct ZD3DSharedTextures;
class ZTextureManagerD3D;

class ZRenderMaterialBinderParserD3DFX final : public ZRenderMaterialBinderParserD3D {
 public:
  // `textures` gives the material's texture records and `shared` the built-in textures;
  // either may be null (then the binders that need them are not made).
  ZRenderMaterialBinderParserD3DFX(ZEffectEntryD3DFX& effect, d3dx9::Handle technique, ZTextureManagerD3D* textures,
                                   const ZD3DSharedTextures* shared);

 protected:
  BinderPtr AddTextureBinder(List list, const char* name, std::int32_t textureId, const char* minFilter,
                             const char* magFilter, const char* mipFilter, const char* addressU, const char* addressV,
                             const char* addressW) override;
  BinderPtr AddFloatBinder(const char* name, const float* values, std::uint32_t count) override;
  BinderPtr AddIntBinder(const char* name, const std::uint32_t* values, std::uint32_t count) override;
  BinderPtr AddEnumBinder(const char* name, const char* value) override;
  BinderPtr AddColourBinder(const char* name, const float* rgba) override;
  BinderPtr AddEngineConstantBinder(List list, const char* name, std::uint32_t constantId) override;
  BinderPtr AddSpriteBinder() override;
  BinderPtr AddRenderStateBinder(bool blendEnabled, const char* blendMode, float opacity, bool alphaTestEnabled,
                                 std::uint32_t alphaReference, bool fogEnabled, const char* cull, std::uint32_t zBias,
                                 float zOffset) override;
  BinderPtr AddScrollBinder(const float* speeds, std::uint32_t count) override;
  bool IsTextureAnimated(std::int32_t id) const override;

 private:
  // The handle of `name` when the technique uses it, else 0.
  d3dx9::Handle Used(const char* name) const;

  d3dx9::Effect* m_pEffect;
  d3dx9::Handle m_Technique;
  ZTextureManagerD3D* m_pTextures;
  const ZD3DSharedTextures* m_pShared;
};

}  // namespace vq
