/*
 * Carries material values, engine state and textures into effect parameters. Constructors do the
 * slow part once: they look up handles by name and turn material text into Direct3D numbers. Apply
 * then runs at draw time and only sets values, reading what can change between draws, such as fog,
 * inverted culling, anisotropy and the tick count, from the engine. A handle of 0 stands for a
 * parameter the effect does not use, and the render-state, sampler and sprite code skips it. The
 * depth scale also goes out through the draw context, where the render-state binder and the
 * defaults both write it.
 */
#include "engine/drawing/_wintel/renderd3d/effects/ZRenderMaterialBindersD3DFX.h"

#include <cmath>
#include <cstring>
#include <string>

#include "engine/drawing/_wintel/renderd3d/ZEngineConstants.h"
#include "engine/drawing/_wintel/renderd3d/ZMaterialDrawContext.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZTextureManagerD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialDrawD3D.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

namespace {

// Null matches nothing, so absent text takes the fallback of the function that asks.
bool SameNoCase(const char* a, const char* b) { return a && b && CompareNoCase(a, b) == 0; }

// Culling as the effects take it: 2 (clockwise), 3 (counter-clockwise) while inverted.
std::int32_t CullValue(std::int32_t value) { return value == 2 && D3DState().invertedCulling ? 3 : value; }

// (end / (end - start), 1 / (end - start), 0, 0); no fog (1, 0) when the range is empty.
void FogSettings(float out[4]) {
  // The pair is made so that x - d * y falls from 1 at the start to 0 at the end. Fog from 100 to
  // 500 gives 1.25 and 0.0025: 1.25 - 0.25 = 1 at 100, and 1.25 - 1.25 = 0 at 500. The test for an
  // empty range keeps the division from yielding infinity.
  const float range = D3DState().fogEnd - D3DState().fogStart;
  out[0] = range != 0.0f ? D3DState().fogEnd / range : 1.0f;
  out[1] = range != 0.0f ? 1.0f / range : 0.0f;
  out[2] = out[3] = 0.0f;
}

void SetIntIf(d3dx9::Effect* effect, d3dx9::Handle handle, std::int32_t value) {
  if (handle) effect->SetInt(handle, value);
}
void SetVectorIf(d3dx9::Effect* effect, d3dx9::Handle handle, const float v[4]) {
  if (handle) effect->SetVector(handle, v);
}


}  // namespace

// A technique of 0 drops the usage test and accepts a parameter that merely exists, which is how
// the sprite's texture binders look up their sampler settings.
d3dx9::Handle UsedEffectParameter(d3dx9::Effect* effect, d3dx9::Handle technique, const std::string& name) {
  const d3dx9::Handle h = effect->GetParameterByName(name.c_str());
  return h && (!technique || effect->IsParameterUsed(h, technique)) ? h : 0;
}

// Without the system interface time stands at 0, which leaves animated textures on frame 0 and
// scrolling at its origin. The users below count 1024 ticks to the second.
std::int32_t EffectBinderEngineTicks() { return g_pSys ? g_pSys->GameTicks() : 0; }


// ---- float, int, cull

ZRenderMaterialBinderFloatD3DFX::ZRenderMaterialBinderFloatD3DFX(const char* name, d3dx9::Effect* effect,
                                                                 d3dx9::Handle handle, const float* values,
                                                                 std::uint32_t given, std::uint32_t count)
    : ZRenderBinder(name, kFloatValues), m_pEffect(effect), m_Handle(handle), m_lCount(count < kMaxValues ? count : kMaxValues) {
  // Two limits apply: the parameter's count bounds what is stored, and the given count bounds what
  // is read, so a short material array is not overrun.
  for (std::uint32_t i = 0; i < m_lCount && i < given; ++i) m_Values[i] = values[i];
}

// The count chooses the call: four values go as a vector, sixteen as a matrix, others as a plain
// array.
void ZRenderMaterialBinderFloatD3DFX::Apply(ZMaterialDrawContext&) {
  if (m_lCount == 4) {
    m_pEffect->SetVector(m_Handle, m_Values);
  } else if (m_lCount == 16) {
    d3d9::Matrix m;
    // Copies the size of the matrix, 16 floats; the test on the count above is what makes that
    // many available.
    std::memcpy(m.m, m_Values, sizeof m.m);
    m_pEffect->SetMatrix(m_Handle, m);
  } else {
    m_pEffect->SetFloatArray(m_Handle, m_Values, m_lCount);
  }
}

ZRenderMaterialBinderIntD3DFX::ZRenderMaterialBinderIntD3DFX(const char* name, d3dx9::Effect* effect,
                                                             d3dx9::Handle handle, const std::int32_t* values,
                                                             std::uint32_t count)
    : ZRenderBinder(name, kIntValues), m_pEffect(effect), m_Handle(handle), m_lCount(count < kMaxValues ? count : kMaxValues) {
  for (std::uint32_t i = 0; i < m_lCount; ++i) m_Values[i] = values[i];
}

void ZRenderMaterialBinderIntD3DFX::Apply(ZMaterialDrawContext&) {
  if (m_lCount == 1)
    m_pEffect->SetInt(m_Handle, m_Values[0]);
  else
    m_pEffect->SetIntArray(m_Handle, m_Values, m_lCount);
}

ZRenderMaterialBinderCullD3DFX::ZRenderMaterialBinderCullD3DFX(const char* name, d3dx9::Effect* effect,
                                                               d3dx9::Handle handle, std::int32_t value)
    : ZRenderBinder(name, kIntValues), m_pEffect(effect), m_Handle(handle), m_lValue(value) {}

// The swap for inverted culling is worked out at each Apply and not in the constructor, because
// the engine state may differ from one draw to the next.
void ZRenderMaterialBinderCullD3DFX::Apply(ZMaterialDrawContext&) { m_pEffect->SetInt(m_Handle, CullValue(m_lValue)); }

// ---- texture

std::int32_t ZRenderMaterialBinderTextureD3DFX::FilterValue(const char* text) {
  // The results are Direct3D 9 filter types: 1 point, 2 linear, 3 anisotropic.
  if (SameNoCase(text, "Bilinear")) return 2;
  if (SameNoCase(text, "Anisotropic")) return 3;
  return 1;  // "Point" and anything else
}

std::int32_t ZRenderMaterialBinderTextureD3DFX::AddressValue(const char* text) {
  // The results are Direct3D 9 address modes: 1 wrap, 2 mirror, 3 clamp.
  if (SameNoCase(text, "Tiled")) return 1;
  if (SameNoCase(text, "Mirrored")) return 2;
  return 3;  // "None" and anything else
}

ZRenderMaterialBinderTextureD3DFX::ZRenderMaterialBinderTextureD3DFX(
    const char* name, d3dx9::Effect* effect, d3dx9::Handle handle, d3dx9::Handle usedBy, ZTextureManagerD3D* textures,
    std::uint32_t textureId, d3d9::BaseTexture* texture, const Settings& settings)
    : ZRenderBinder(name, kTexture),
      m_pEffect(effect),
      m_Handle(handle),
      m_pTextures(textures),
      m_lTextureId(textureId),
      m_pTexture(texture) {
  // The order must match the sampler enumeration, since the same index is used for the suffix, the
  // handle and the value.
  static const char* const kSuffixes[kSamplerParams] = {"AddressU",  "AddressV",  "AddressW",     "MinFilter",
                                                        "MagFilter", "MipFilter", "MaxAnisotropy"};
  // The sampler parameters carry the "gm_" prefix even when the texture's own name does not:
  // "mapDiffuse" leads to "gm_mapDiffuseAddressU", while a name that already begins with "gm_" is
  // not prefixed twice.
  const std::string base = std::strncmp(name, "gm_", 3) == 0 ? std::string(name) : "gm_" + std::string(name);
  for (int s = 0; s < kSamplerParams; ++s) m_Handles[s] = UsedEffectParameter(effect, usedBy, base + kSuffixes[s]);
  // The last entry has no text because the anisotropy comes from the engine state in Apply. A
  // setting without text keeps the member's default.
  const char* texts[kSamplerParams] = {settings.address[0], settings.address[1], settings.address[2],
                                       settings.minFilter,  settings.magFilter,  settings.mipFilter, nullptr};
  for (int s = kAddressU; s <= kAddressW; ++s)
    if (m_Handles[s] && texts[s]) m_Values[s] = AddressValue(texts[s]);
  for (int s = kMinFilter; s <= kMipFilter; ++s)
    if (m_Handles[s] && texts[s]) m_Values[s] = FilterValue(texts[s]);
}

const ZTextureRecord& ZRenderMaterialBinderTextureD3DFX::BaseRecord(ZTextureManagerD3D& textures, std::uint32_t id) {
  // The offset is taken off once. 2049 becomes 1, 2048 is left alone and falls to the white
  // record, and 5000 becomes 2952, which is still past the table and gives white too.
  if (id > std::uint32_t(ZTextureManagerD3D::kRecords)) id -= ZTextureManagerD3D::kRecords;
  return id >= 1 && id < std::uint32_t(ZTextureManagerD3D::kRecords) ? textures.Record(int(id)) : textures.WhiteRecord();
}

// Gives the id held by the record and not the one asked for, so ids that fall to the white record
// all report the same value. A binder with a fixed texture reports 0.
std::uint16_t ZRenderMaterialBinderTextureD3DFX::GetValue() const {
  return m_pTextures ? BaseRecord(*m_pTextures, m_lTextureId).id : 0;
}

// A binder without a manager shows its fixed texture. Otherwise the frame follows from the clock
// alone, so binders on the same texture stay in step and no frame counter is kept.
d3d9::BaseTexture* ZRenderMaterialBinderTextureD3DFX::CurrentTexture() const {
  if (!m_pTextures) return m_pTexture;
  const std::uint32_t* frames = BaseRecord(*m_pTextures, m_lTextureId).frameTable;
  std::uint32_t frame = 0;
  // The first n - 1 frames at 25 a second; the last is never shown. One frame stays.
  if (frames && frames[0] >= 2) {
    // With 5 frames the cycle is 4. At 1024 ticks the position is 25, and 25 mod 4 = 1 shows frame
    // 1; at 512 ticks it is 12.5, which leaves 0.5 and shows frame 0.
    const double cycle = double(frames[0] - 1);
    double at = std::fmod(double(EffectBinderEngineTicks()) * 25.0 / 1024.0, cycle);
    // The tick count is signed and fmod keeps the sign, so a negative count has to be brought back
    // into the cycle before the cast to unsigned.
    if (at < 0) at += cycle;
    frame = std::uint32_t(at);
    // Adding the cycle to a tiny negative remainder can round up to the cycle itself, which would
    // pick the frame past the last one shown.
    if (frame >= frames[0] - 1) frame = 0;
  }
  return m_pTextures->GetTexture(m_lTextureId, frame)->texture;
}

// An override wins over the binder's own texture. An engine anisotropy of 2 or more also replaces
// the material's filters, with anisotropic minification and linear magnification and mip
// filtering; below 2 the material's choices hold. Addressing is the material's in both cases.
void ZRenderMaterialBinderTextureD3DFX::Apply(ZMaterialDrawContext&) {
  m_pEffect->SetTexture(m_Handle, m_pOverride ? m_pOverride : CurrentTexture());
  const std::int32_t anisotropy = std::int32_t(D3DState().maxAnisotropy);
  SetIntIf(m_pEffect, m_Handles[kMinFilter], anisotropy >= 2 ? 3 : m_Values[kMinFilter]);
  SetIntIf(m_pEffect, m_Handles[kMagFilter], anisotropy >= 2 ? 2 : m_Values[kMagFilter]);
  SetIntIf(m_pEffect, m_Handles[kMipFilter], anisotropy >= 2 ? 2 : m_Values[kMipFilter]);
  for (int s = kAddressU; s <= kAddressW; ++s) SetIntIf(m_pEffect, m_Handles[s], m_Values[s]);
  SetIntIf(m_pEffect, m_Handles[kMaxAnisotropy], anisotropy);
}

// ---- engine constants

ZRenderBinderContextD3DFX::ZRenderBinderContextD3DFX(const char* name, d3dx9::Effect* effect, d3dx9::Handle handle,
                                                     std::uint32_t id)
    : ZRenderBinder(name, kEngineConstant), m_pEffect(effect), m_Handle(handle), m_lId(id) {}

// The id is resolved at each draw, and the constant's value comes back to the effect through the
// handle passed along.
void ZRenderBinderContextD3DFX::Apply(ZMaterialDrawContext& context) {
  ZEngineConstants::Apply(m_lId, context, *m_pEffect, m_Handle);
}

// Writes straight to the parameter and keeps no copy, so the next Apply may replace the values.
void ZRenderBinderContextD3DFX::SetFloats(const float* values, std::uint32_t count) {
  m_pEffect->SetFloatArray(m_Handle, values, count);
}

void ZRenderBinderContextD3DFX::SetTexture(d3d9::BaseTexture* texture) { m_pEffect->SetTexture(m_Handle, texture); }

// ---- render states

ZRenderMaterialBinderRenderStateD3DFX::ZRenderMaterialBinderRenderStateD3DFX(d3dx9::Effect* effect,
                                                                             d3dx9::Handle technique,
                                                                             const Definition& d)
    : ZRenderBinder("RenderState", kRenderState),
      m_pEffect(effect),
      m_bBlend(d.blendEnabled),
      m_fOpacity(d.opacity),
      m_bAlphaTest(d.alphaTestEnabled),
      m_lAlphaReference(d.alphaReference),
      m_bFog(d.fogEnabled),
      m_lCull(SameNoCase(d.cull, "TwoSided") ? 1 : 2),
      m_fZOffset(d.zOffset) {
  // The order must match the handle enumeration. The three blend names stand last so that an
  // unblended material can stop the lookup at kBlendSrc.
  static const char* const kNames[kHandles] = {"AlphaTestEnabled", "AlphaTestValue", "gi_iWriteZBuffer", "Culling",
                                               "FogEnabled",       "vFogSettings",   "vFogColor",
                                               "gm_vZBiasOffset",  "BlendSrc",       "BlendDst", "v4Opacity"};
  const int handles = m_bBlend ? kHandles : kBlendSrc;
  for (int i = 0; i < handles; ++i) m_Handles[i] = UsedEffectParameter(effect, technique, kNames[i]);
  const std::int32_t bias = std::int32_t(d.zBias);
  // The bias counts up to 7 steps, each pulling the scale a little below 1: a bias of 3 gives
  // about 0.99765, and 7 or more gives about 0.99451.
  m_fDepthScale = 1.0f - float(bias < 7 ? bias : 7) * 0.0007843137f;
  // Opaque materials leave here with the members' defaults for depth writing and fog colour; the
  // table below is for blended ones only.
  if (!m_bBlend) return;
  struct Mode {
    const char* name;
    std::int32_t src, dst;
    bool zWrite, blackFog;
  };
  // The numbers are Direct3D 9 blend factors: 1 zero, 2 one, 4 inverse source colour, 5 source
  // alpha, 6 inverse source alpha. Modes that add to the target use black fog, because a fogged
  // pixel must add nothing; with the scene's fog colour distant surfaces would glow. "SHADOW"
  // takes black for a like reason, as a black source leaves the target unchanged.
  static const Mode kModes[] = {
      {"TRANS", 5, 6, true, false},           {"TRANS_ON_OPAQUE", 5, 6, false, false},
      {"TRANSADD_ON_OPAQUE", 2, 6, false, true}, {"ADD", 5, 2, false, true},
      {"ADD_BEFORE_TRANS", 5, 2, false, true}, {"ADD_ON_OPAQUE", 5, 2, false, true},
      {"SHADOW", 1, 4, false, true},          {"STATICSHADOW", 5, 6, false, false}};
  // An unknown mode blends as "TRANS" does.
  const Mode* mode = &kModes[0];
  // Mode names must match in case, unlike the cull text above.
  for (const Mode& m : kModes)
    if (d.blendMode && std::strcmp(d.blendMode, m.name) == 0) mode = &m;
  m_lBlendSrc = mode->src;
  m_lBlendDst = mode->dst;
  m_bZWrite = mode->zWrite;
  m_bBlackFog = mode->blackFog;
}

// Sets its states whether or not they changed, so the result does not depend on the material drawn
// before.
void ZRenderMaterialBinderRenderStateD3DFX::Apply(ZMaterialDrawContext& context) {
  SetIntIf(m_pEffect, m_Handles[kWriteZ], m_bZWrite ? 1 : 0);
  SetIntIf(m_pEffect, m_Handles[kCulling], CullValue(m_lCull));
  SetIntIf(m_pEffect, m_Handles[kFogEnabled], m_bFog ? 1 : 0);
  // Stays zero, that is black, for the modes that ask for it. The array is used again for the fog
  // range once the colour has been set.
  float v[4] = {0, 0, 0, 0};
  if (!m_bBlackFog) ColourToFloats(D3DState().fogColour, v);
  SetVectorIf(m_pEffect, m_Handles[kFogColour], v);
  FogSettings(v);
  SetVectorIf(m_pEffect, m_Handles[kFogSettings], v);
  if (m_bBlend) {
    SetIntIf(m_pEffect, m_Handles[kBlendSrc], m_lBlendSrc);
    SetIntIf(m_pEffect, m_Handles[kBlendDst], m_lBlendDst);
    const float opacity[4] = {m_fOpacity, m_fOpacity, m_fOpacity, m_fOpacity};
    SetVectorIf(m_pEffect, m_Handles[kOpacity], opacity);
  }
  SetIntIf(m_pEffect, m_Handles[kAlphaTestEnabled], m_bAlphaTest ? 1 : 0);
  SetIntIf(m_pEffect, m_Handles[kAlphaTestValue], std::int32_t(m_lAlphaReference));
  const float bias[4] = {m_fDepthScale, m_fZOffset, 0, 0};
  SetVectorIf(m_pEffect, m_Handles[kZBiasOffset], bias);
  // Handed on through the context as well, so that code outside the effect can work with the same
  // scale.
  context.m_fDepthScale = m_fDepthScale;
}

// ---- render-state defaults

ZRenderStateDefaultsD3DFX::ZRenderStateDefaultsD3DFX(const d3dx9::Effect& effect) {
  // Reads the values the effect holds at this moment, so the object has to be built before a
  // binder writes to these parameters; otherwise a material's state would be kept as the default.
  static const char* const kNames[kMaxValues] = {"AlphaTestEnabled", "AlphaTestValue", "gi_iWriteZBuffer",
                                                 "Culling",          "FogEnabled",     "vFogSettings",
                                                 "vFogColor",        "gm_vZBiasOffset", "BlendSrc",
                                                 "BlendDst",         "v4Opacity"};
  for (const char* name : kNames) {
    const d3dx9::Handle h = effect.GetParameterByName(name);
    d3dx9::ParameterDesc desc;
    if (!h || d3d9::Failed(effect.GetParameterDesc(h, &desc)) || desc.bytes == 0) continue;
    // The slot is filled in place but counted only after the value was read, so a parameter that
    // fails leaves no gap: the next one overwrites it.
    Value& v = m_Values[m_nValues];
    v.handle = h;
    v.isFloat = desc.type == d3dx9::ParamType::Float;
    // Sizes are in bytes and a value takes four, so a float4 of 16 bytes gives 4 slots; larger
    // parameters are cut to the first four.
    v.count = desc.bytes / 4 < 4 ? desc.bytes / 4 : 4;
    if (d3d9::Failed(effect.GetValue(h, v.slots, v.count))) continue;
    ++m_nValues;
  }
}

void ZRenderStateDefaultsD3DFX::Apply(d3dx9::Effect& effect, ZMaterialDrawContext& context) const {
  for (int i = 0; i < m_nValues; ++i) {
    const Value& v = m_Values[i];
    if (v.isFloat) {
      float f[4];
      // The slots hold raw 32-bit words. Copying the bytes keeps a float's bit pattern, where an
      // ordinary conversion would change the value.
      std::memcpy(f, v.slots, sizeof f);
      effect.SetFloatArray(v.handle, f, v.count);
    } else {
      std::int32_t n[4];
      std::memcpy(n, v.slots, sizeof n);
      effect.SetIntArray(v.handle, n, v.count);
    }
  }
  // A scale of 1 means no depth bias, undoing what a render-state binder left in the context.
  context.m_fDepthScale = 1.0f;
}

// ---- scroll

ZRenderMaterialBinderScrollD3DFX::ZRenderMaterialBinderScrollD3DFX(d3dx9::Effect* effect, d3dx9::Handle handle,
                                                                   const float* speeds, std::uint32_t count)
    : ZRenderBinder("gm_vScrollPosition", kRenderState), m_pEffect(effect), m_Handle(handle) {
  for (std::uint32_t i = 0; i < 4 && i < count; ++i) m_Speeds[i] = speeds[i];
}

void ZRenderMaterialBinderScrollD3DFX::Apply(ZMaterialDrawContext&) {
  const double t = double(EffectBinderEngineTicks());
  // Speeds are in texture widths per second. A speed of 0.5 at 3072 ticks has moved 1.5 and gives
  // 0.5. Whole turns are dropped while still in double, so the float sent keeps its precision
  // after a long run. Only the first two speeds move anything.
  const float v[4] = {float(std::fmod(t * m_Speeds[0] / 1024.0, 1.0)), float(std::fmod(t * m_Speeds[1] / 1024.0, 1.0)),
                      0, 0};
  m_pEffect->SetVector(m_Handle, v);
}

// ---- sprites

ZRenderMaterialBinderSpriteD3DFX::ZRenderMaterialBinderSpriteD3DFX(d3dx9::Effect* effect, d3d9::BaseTexture* white)
    : ZRenderBinder("Sprite", kSpriteState), m_pEffect(effect) {
  // The order must match the handle enumeration. There is no technique here, so a parameter counts
  // as present when the effect merely has it.
  static const char* const kNames[kHandles] = {
      "gi_AlphaBlendEnabled", "gi_BlendSrc",     "gi_BlendDst",       "gi_AlphaTestEnabled",
      "gi_AlphaTestValue",    "Culling",         "FogEnabled",        "vFogColor",
      "vFogSettings",         "gi_iWriteZBuffer", "gi_iZBufferFunc",  "gi_vSpriteBoxFar",
      "gi_vSpriteBoxColor",   "gi_vSpriteBoxPositions", "gi_vSpriteBoxAspect"};
  for (int i = 0; i < kHandles; ++i) m_Handles[i] = effect->GetParameterByName(kNames[i]);
  const ZRenderMaterialBinderTextureD3DFX::Settings none;
  // Both texture binders get no manager and rest on the white texture; Apply gives them the
  // current sprite's textures as overrides.
  m_pDiffuse = std::make_unique<ZRenderMaterialBinderTextureD3DFX>(
      "mapDiffuse", effect, effect->GetParameterByName("mapDiffuse"), 0, nullptr, 0, white, none);
  m_pMask = std::make_unique<ZRenderMaterialBinderTextureD3DFX>(
      "mapDiffuseMask", effect, effect->GetParameterByName("mapDiffuseMask"), 0, nullptr, 0, white, none);
}

// Translates the sprite's flag bits into effect states. It writes both outcomes of nearly each
// choice, since the same binder serves one sprite after another and a state left alone would leak
// into the next.
void ZRenderMaterialBinderSpriteD3DFX::Apply(ZMaterialDrawContext& context) {
  const std::uint32_t f = m_State.flags;
  auto bit = [f](int n) { return (f >> n) & 1u; };
  if (bit(24)) {
    // Zero for the source and source colour for the target multiply what is already drawn by the
    // sprite. This bit is tested first and so overrides the other blend bits.
    SetIntIf(m_pEffect, m_Handles[kAlphaBlendEnabled], 1);
    SetIntIf(m_pEffect, m_Handles[kBlendSrc], 1);
    SetIntIf(m_pEffect, m_Handles[kBlendDst], 3);
  } else if (f & 0x402603u) {
    // The mask covers bits 0, 1, 9, 10, 13 and 22. Plain alpha blending is the start: bit 1 alone
    // turns it additive (5, 2), and bits 0 and 1 together give (3, 6).
    SetIntIf(m_pEffect, m_Handles[kAlphaBlendEnabled], 1);
    std::int32_t src = 5, dst = 6;
    if (bit(0) && bit(1)) {
      src = 3;
      dst = 6;
    } else if (bit(1)) {
      dst = 2;
    }
    SetIntIf(m_pEffect, m_Handles[kBlendSrc], src);
    SetIntIf(m_pEffect, m_Handles[kBlendDst], dst);
  } else {
    SetIntIf(m_pEffect, m_Handles[kAlphaBlendEnabled], 0);
  }
  SetIntIf(m_pEffect, m_Handles[kAlphaTestEnabled], bit(10) ? 1 : 0);
  // Bit 10 is in the blend mask too, so an alpha-tested sprite is also blended. The reference
  // value matters only while the test is on.
  if (bit(10)) SetIntIf(m_pEffect, m_Handles[kAlphaTestValue], 127);
  // No culling, so a sprite shows from both sides.
  SetIntIf(m_pEffect, m_Handles[kCulling], 1);
  if (bit(20)) {
    SetIntIf(m_pEffect, m_Handles[kFogEnabled], 0);
  } else {
    SetIntIf(m_pEffect, m_Handles[kFogEnabled], 1);
    float v[4] = {0, 0, 0, 1};
    // With bit 1 set the fog stays black, for the reason given for the additive modes of the blend
    // table.
    if (!bit(1)) ColourToFloats(D3DState().fogColour, v);
    SetVectorIf(m_pEffect, m_Handles[kFogColour], v);
    FogSettings(v);
    SetVectorIf(m_pEffect, m_Handles[kFogSettings], v);
  }
  SetIntIf(m_pEffect, m_Handles[kWriteZ], bit(18) ? 0 : 1);
  // Direct3D 9 comparison functions: 8 passes always and draws over everything, 4 passes when
  // nearer or equal.
  SetIntIf(m_pEffect, m_Handles[kZFunc], bit(17) ? 8 : 4);
  ZRenderMaterialBinderTextureD3DFX* textures[2] = {m_pDiffuse.get(), m_pMask.get()};
  d3d9::BaseTexture* overrides[2] = {m_State.diffuseOverride, m_State.maskOverride};
  for (int i = 0; i < 2; ++i) {
    // Set for each sprite, null included: null clears the last sprite's texture and brings back
    // the white one.
    textures[i]->SetOverride(overrides[i]);
    textures[i]->SetAddress(0, bit(14) ? 3 : 1);
    textures[i]->SetAddress(1, bit(15) ? 3 : 1);
    // The binder's own Apply does not test the texture handle, so an effect without this map is
    // skipped here.
    if (textures[i]->GetHandle()) textures[i]->Apply(context);
  }
  const float far[4] = {m_State.boxFar, 0, 0, 0};
  if (m_Handles[kBoxFar]) m_pEffect->SetFloatArray(m_Handles[kBoxFar], far, 1);
  float colour[4];
  ColourToFloats(m_State.boxColour, colour);
  SetVectorIf(m_pEffect, m_Handles[kBoxColour], colour);
  // Sends 32 floats whatever the sprite uses, so the state's array must hold that many.
  if (m_Handles[kBoxPositions]) m_pEffect->SetFloatArray(m_Handles[kBoxPositions], m_State.boxPositions, 32);
  const float width = float(g_pSys ? g_pSys->m_iWidth : 1), height = float(g_pSys ? g_pSys->m_iHeight : 1);
  // Height over width: 1024 by 768 gives 0.75. A missing system interface counts as 1 by 1, and a
  // width of 0 gives 1 instead of a division by zero.
  const float aspect[4] = {width != 0.0f ? height / width : 1.0f, 1, 0, 0};
  SetVectorIf(m_pEffect, m_Handles[kBoxAspect], aspect);
  // Values changed while an effect pass is active reach the device only on this call, so it has to
  // follow the last of them.
  m_pEffect->CommitChanges();
}

}  // namespace vq
