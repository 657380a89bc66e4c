/*
 * Makes the binders that carry a material's values into one effect layer. Each Add method is
 * handed one property of the material, looks its parameter up through Used, and returns a binder
 * holding the handle, or null when the technique has no use for it. Values are fitted to the
 * parameter here, at load time, so that drawing only has to apply the finished binders. The
 * effect, the texture manager and the shared textures are kept as plain pointers and must outlive
 * the parser, and the binders that receive them.
 */
#include "engine/drawing/_wintel/renderd3d/effects/ZRenderMaterialBinderParserD3DFX.h"

#include <cmath>

#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/ZTextureManagerD3D.h"
#include "engine/drawing/_wintel/renderd3d/effects/ZRenderMaterialBindersD3DFX.h"
#include "engine/drawing/_wintel/renderd3d/effects/ZRenderMaterialResourceD3DFX.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

namespace {

// A null string equals nothing, not even another null, so missing material text falls to the
// default case of the caller.
bool EqualNoCase(const char* a, const char* b) { return a && b && CompareNoCase(a, b) == 0; }

}  // namespace

ZRenderMaterialBinderParserD3DFX::ZRenderMaterialBinderParserD3DFX(ZEffectEntryD3DFX& effect, d3dx9::Handle technique,
                                                                   ZTextureManagerD3D* textures,
                                                                   const ZD3DSharedTextures* shared)
    : m_pEffect(effect.effect.get()), m_Technique(technique), m_pTextures(textures), m_pShared(shared) {}

// Gives 0 for a null name, for a parameter the effect lacks and for one the technique does not
// read; the callers take 0 as the sign to make no binder.
d3dx9::Handle ZRenderMaterialBinderParserD3DFX::Used(const char* name) const {
  if (!name) return 0;
  const d3dx9::Handle h = m_pEffect->GetParameterByName(name);
  return h && m_pEffect->IsParameterUsed(h, m_Technique) ? h : 0;
}

// A negative id turns into a very large unsigned one, which BaseRecord answers with the white
// record.
bool ZRenderMaterialBinderParserD3DFX::IsTextureAnimated(std::int32_t id) const {
  return m_pTextures &&
         ZRenderMaterialBinderTextureD3DFX::BaseRecord(*m_pTextures, std::uint32_t(id)).frameTable != nullptr;
}

ZRenderMaterialBinderParser::BinderPtr ZRenderMaterialBinderParserD3DFX::AddTextureBinder(
    List, const char* name, std::int32_t textureId, const char* minFilter, const char* magFilter, const char* mipFilter,
    const char* addressU, const char* addressV, const char* addressW) {
  const d3dx9::Handle h = Used(name);
  if (!h || !m_pTextures) return nullptr;
  // The texts are turned into numbers in the binder's constructor, so these pointers need to last
  // only for this call.
  ZRenderMaterialBinderTextureD3DFX::Settings settings;
  settings.minFilter = minFilter;
  settings.magFilter = magFilter;
  settings.mipFilter = mipFilter;
  settings.address[0] = addressU;
  settings.address[1] = addressV;
  settings.address[2] = addressW;
  return std::make_unique<ZRenderMaterialBinderTextureD3DFX>(name, m_pEffect, h, m_Technique, m_pTextures,
                                                             std::uint32_t(textureId), nullptr, settings);
}

// The effect's declaration, not the material, decides the type: the same float values become an
// int binder when the parameter is an int. Parameters of other types get no binder.
ZRenderMaterialBinderParser::BinderPtr ZRenderMaterialBinderParserD3DFX::AddFloatBinder(const char* name,
                                                                                       const float* values,
                                                                                       std::uint32_t count) {
  const d3dx9::Handle h = Used(name);
  d3dx9::ParameterDesc desc;
  if (!h || d3d9::Failed(m_pEffect->GetParameterDesc(h, &desc))) return nullptr;
  // The parameter's columns say how many values it takes; the material may give fewer (the
  // rest are 0), never more are read.
  if (desc.type == d3dx9::ParamType::Int) {
    // Int parameters take at most three values here, and values the material does not give stay 0.
    // Fractions are cut towards zero, so 2.9 becomes 2 and -2.9 becomes -2.
    std::int32_t ints[3] = {};
    const std::uint32_t n = desc.columns < 3 ? desc.columns : 3;
    for (std::uint32_t i = 0; i < n && i < count; ++i) ints[i] = std::int32_t(std::trunc(values[i]));
    return std::make_unique<ZRenderMaterialBinderIntD3DFX>(name, m_pEffect, h, ints, n);
  }
  if (desc.type == d3dx9::ParamType::Float)
    return std::make_unique<ZRenderMaterialBinderFloatD3DFX>(name, m_pEffect, h, values, count, desc.columns);
  return nullptr;
}

// Unlike AddFloatBinder this does not ask for the parameter's description: the number of values
// sent is the material's count, cut to what the binder can hold.
ZRenderMaterialBinderParser::BinderPtr ZRenderMaterialBinderParserD3DFX::AddIntBinder(const char* name,
                                                                                     const std::uint32_t* values,
                                                                                     std::uint32_t count) {
  const d3dx9::Handle h = Used(name);
  if (!h) return nullptr;
  std::int32_t ints[ZRenderMaterialBinderIntD3DFX::kMaxValues] = {};
  const std::uint32_t n = count < ZRenderMaterialBinderIntD3DFX::kMaxValues ? count : ZRenderMaterialBinderIntD3DFX::kMaxValues;
  for (std::uint32_t i = 0; i < n; ++i) ints[i] = std::int32_t(values[i]);
  return std::make_unique<ZRenderMaterialBinderIntD3DFX>(name, m_pEffect, h, ints, n);
}

// Culling is the one enumeration with a binder. The material may write the name in any case, but
// the effect's parameter names are case-sensitive, so the lookup uses the fixed spelling. The
// value is 1 (no culling) for "TwoSided" and 2 (cull clockwise) for other text or none.
ZRenderMaterialBinderParser::BinderPtr ZRenderMaterialBinderParserD3DFX::AddEnumBinder(const char* name,
                                                                                      const char* value) {
  if (!EqualNoCase(name, "Culling")) return nullptr;
  const d3dx9::Handle h = Used("Culling");
  if (!h) return nullptr;
  return std::make_unique<ZRenderMaterialBinderCullD3DFX>(name, m_pEffect, h, EqualNoCase(value, "TwoSided") ? 1 : 2);
}

// Goes the way of four floats, so a float parameter of three columns takes red, green and blue and
// drops alpha.
ZRenderMaterialBinderParser::BinderPtr ZRenderMaterialBinderParserD3DFX::AddColourBinder(const char* name,
                                                                                        const float* rgba) {
  return AddFloatBinder(name, rgba, 4);
}

ZRenderMaterialBinderParser::BinderPtr ZRenderMaterialBinderParserD3DFX::AddEngineConstantBinder(
    List, const char* name, std::uint32_t constantId) {
  const d3dx9::Handle h = Used(name);
  if (!h) return nullptr;
  d3d9::BaseTexture* builtin = nullptr;
  // Kept apart from the pointer because a built-in texture may be null: its id must still lead to
  // a texture binder and not to the context binder below.
  bool isTexture = true;
  switch (constantId) {
    case 25: builtin = m_pShared ? m_pShared->normalisationCube : nullptr; break;
    case 26: builtin = m_pShared ? m_pShared->scatterLookup : nullptr; break;
    case 27: builtin = m_pShared ? m_pShared->phaseLookup : nullptr; break;
    case 28: builtin = m_pShared ? m_pShared->refractionLookup : nullptr; break;
    case 32: builtin = m_pShared ? m_pShared->cubeShadowColour : nullptr; break;
    case 33: builtin = m_pShared ? m_pShared->shadowDepth : nullptr; break;
    default: isTexture = false; break;
  }
  // With no texture manager the binder stays on this one texture, and the id 0 beside it is not
  // looked at.
  if (isTexture)
    return std::make_unique<ZRenderMaterialBinderTextureD3DFX>(name, m_pEffect, h, m_Technique, nullptr, 0, builtin,
                                                               ZRenderMaterialBinderTextureD3DFX::Settings{});
  return std::make_unique<ZRenderBinderContextD3DFX>(name, m_pEffect, h, constantId);
}

// The one binder made without a lookup here; its constructor finds the sprite parameters itself
// and skips those the effect lacks. The white texture stands in wherever a sprite brings none of
// its own.
ZRenderMaterialBinderParser::BinderPtr ZRenderMaterialBinderParserD3DFX::AddSpriteBinder() {
  return std::make_unique<ZRenderMaterialBinderSpriteD3DFX>(m_pEffect, m_pShared ? m_pShared->white : nullptr);
}

// Only gathers the arguments. The blend mode and cull texts are read in the binder's constructor
// and need not live longer.
ZRenderMaterialBinderParser::BinderPtr ZRenderMaterialBinderParserD3DFX::AddRenderStateBinder(
    bool blendEnabled, const char* blendMode, float opacity, bool alphaTestEnabled, std::uint32_t alphaReference,
    bool fogEnabled, const char* cull, std::uint32_t zBias, float zOffset) {
  ZRenderMaterialBinderRenderStateD3DFX::Definition d;
  d.blendEnabled = blendEnabled;
  d.blendMode = blendMode;
  d.opacity = opacity;
  d.alphaTestEnabled = alphaTestEnabled;
  d.alphaReference = alphaReference;
  d.fogEnabled = fogEnabled;
  d.cull = cull;
  d.zBias = zBias;
  d.zOffset = zOffset;
  return std::make_unique<ZRenderMaterialBinderRenderStateD3DFX>(m_pEffect, m_Technique, d);
}

// The parameter name is fixed, since the material gives only speeds; an effect that does not
// scroll gets no binder.
ZRenderMaterialBinderParser::BinderPtr ZRenderMaterialBinderParserD3DFX::AddScrollBinder(const float* speeds,
                                                                                        std::uint32_t count) {
  const d3dx9::Handle h = Used("gm_vScrollPosition");
  if (!h) return nullptr;
  return std::make_unique<ZRenderMaterialBinderScrollD3DFX>(m_pEffect, h, speeds, count);
}

}  // namespace vq
