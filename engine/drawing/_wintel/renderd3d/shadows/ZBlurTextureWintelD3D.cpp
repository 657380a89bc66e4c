/*
 * Shrinks a shadow map through a chain of render targets and grows it back, with filters compiled
 * from the effect source below. Blur picks the passes and wraps them in SetPassStates and
 * ResetPassStates; DrawPass binds one target and draws the shared quad into it. SetSize must come
 * before RestoreDeviceObjects, which builds the chain, and Begin and End must enclose the blurs,
 * because DrawPass replaces the render target, depth surface and viewport without putting them
 * back. While no device is held, Blur hands its input back.
 */
#include "engine/drawing/_wintel/renderd3d/shadows/ZBlurTextureWintelD3D.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/basic/ZLog.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DObjects.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "platform/d3dx9/Effect.h"
#include "platform/d3dx9/EffectCompiler.h"

namespace vq {

namespace {

namespace rs = d3d9::rs;
namespace samp = d3d9::samp;

// The filters. The vertex programs add the centre offset (half a destination texel, so that
// the quad's corners sample texel centres) and, for the four taps, the two diagonal offsets
// in both senses.
const char kBlurEffect[] = R"(
float4 v4Centre;
float4 v4OffsetA;
float4 v4OffsetB;
float4 v4Weights;
float4 v4Alpha;
texture tSource;

technique FourTap { pass P0 { Texture[0] = tSource; VertexProgram = FourTapVs; PixelProgram = FourTapPs; } }
technique Copy { pass P0 { Texture[0] = tSource; VertexProgram = OneTapVs; PixelProgram = CopyPs; } }
technique Binarise { pass P0 { Texture[0] = tSource; VertexProgram = OneTapVs; PixelProgram = BinarisePs; } }

vertexprogram OneTapVs {
  layout(location = 0) in vec3 inPosition;
  layout(location = 4) in vec2 inTex;
  out vec2 vTex0;
  void main() {
    vTex0 = inTex + v4Centre.xy;
    gl_Position = vec4(inPosition, 1.0);
  }
}

vertexprogram FourTapVs {
  layout(location = 0) in vec3 inPosition;
  layout(location = 4) in vec2 inTex;
  out vec2 vTex0;
  out vec2 vTex1;
  out vec2 vTex2;
  out vec2 vTex3;
  void main() {
    vec2 centre = inTex + v4Centre.xy;
    vTex0 = centre + v4OffsetA.xy;
    vTex1 = centre - v4OffsetA.xy;
    vTex2 = centre + v4OffsetB.xy;
    vTex3 = centre - v4OffsetB.xy;
    gl_Position = vec4(inPosition, 1.0);
  }
}

pixelprogram FourTapPs {
  in vec2 vTex0;
  in vec2 vTex1;
  in vec2 vTex2;
  in vec2 vTex3;
  out vec4 outColour;
  void main() {
    vec3 sum = texture(tSource, vTex0).rgb * v4Weights.x + texture(tSource, vTex1).rgb * v4Weights.y +
               texture(tSource, vTex2).rgb * v4Weights.z + texture(tSource, vTex3).rgb * v4Weights.w;
    outColour = vec4(sum, v4Alpha.a);
  }
}

pixelprogram CopyPs {
  in vec2 vTex0;
  out vec4 outColour;
  void main() { outColour = texture(tSource, vTex0); }
}

pixelprogram BinarisePs {
  in vec2 vTex0;
  out vec4 outColour;
  void main() {
    float on = texture(tSource, vTex0).r >= 1.0 ? 1.0 : 0.0;
    outColour = vec4(on);
  }
}
)";

// DrawPass indexes this by the Filter value, so the order must stay that of the enum.
constexpr const char* kTechniques[] = {"FourTap", "Copy", "Binarise"};

struct QuadVertex {
  float x, y, z, u, v;
};
// kVertexBytes is the stream stride in SetPassStates; padding in the struct would make the device
// read the vertices askew.
static_assert(sizeof(QuadVertex) == ZBlurTextureWintelD3D::kVertexBytes);

// The whole target, as a strip: top left, bottom left, top right, bottom right.
constexpr QuadVertex kQuad[4] = {
    {-1.0f, 1.0f, 0.5f, 0.0f, 0.0f},
    {-1.0f, -1.0f, 0.5f, 0.0f, 1.0f},
    {1.0f, 1.0f, 0.5f, 1.0f, 0.0f},
    {1.0f, -1.0f, 0.5f, 1.0f, 1.0f},
};

// A null texture gives a zero size, which DrawPass tests before it divides by the sides.
d3d9::SurfaceDesc LevelDesc(d3d9::Texture* texture) {
  d3d9::SurfaceDesc desc{};
  if (texture) texture->GetLevelDesc(0, &desc);
  return desc;
}

}  // namespace

// Defined here, where Effect is a complete type: the header only declares it, and the unique_ptr
// member needs the full type to delete it.
ZBlurTextureWintelD3D::ZBlurTextureWintelD3D() = default;

// Begin may have run without an End, so the saved surfaces are released here too.
ZBlurTextureWintelD3D::~ZBlurTextureWintelD3D() {
  ReleaseDeviceObjects();
  ReleaseD3DObject(m_pSavedTarget);
  ReleaseD3DObject(m_pSavedDepth);
}

// GetWidth and GetHeight report the new size at once, while levels already made keep the old one.
void ZBlurTextureWintelD3D::SetSize(std::uint32_t width, std::uint32_t height) {
  m_lWidth = std::max<std::uint32_t>(width, 1);
  m_lHeight = std::max<std::uint32_t>(height, 1);
}

// A 256 by 256 map gets seven levels, 128 down to 2, as the eighth would be 1 wide; a 1024 map
// stops at kMaxLevels with a smallest level of 4.
void ZBlurTextureWintelD3D::RestoreDeviceObjects(ZDirect3DDevice& device) {
  ReleaseDeviceObjects();
  m_pDevice = &device;
  // Level k while both sides of it stay above 1.
  for (int k = 1; k <= kMaxLevels; ++k) {
    const std::uint32_t w = m_lWidth >> k, h = m_lHeight >> k;
    if (w <= 1 || h <= 1) break;
    d3d9::Texture* level = nullptr;
    device.CreateTexture(w, h, 1, d3d9::usage::kRenderTarget, d3d9::Format::A8R8G8B8, d3d9::Pool::Default, &level);
    // The level is counted whatever the creation reported, so index k - 1 always stands for level
    // k; DrawPass skips a null one.
    m_pLevels[m_nLevels++] = level;
  }
  if (d3d9::Succeeded(device.CreateVertexBuffer(sizeof(kQuad), d3d9::usage::kWriteOnly, 0, d3d9::Pool::Default,
                                                &m_pQuad))) {
    void* bytes = nullptr;
    if (d3d9::Succeeded(m_pQuad->Lock(0, 0, &bytes, 0))) {
      std::memcpy(bytes, kQuad, sizeof(kQuad));
      m_pQuad->Unlock();
    }
  }
  // The offsets follow QuadVertex: three position floats fill bytes 0 to 11, and u, v start at 12.
  const d3d9::VertexElement elements[] = {
      {0, 0, d3d9::DeclType::Float3, d3d9::kDeclMethodDefault, d3d9::DeclUsage::Position, 0},
      {0, 12, d3d9::DeclType::Float2, d3d9::kDeclMethodDefault, d3d9::DeclUsage::TexCoord, 0},
      d3d9::kDeclEnd};
  device.CreateVertexDeclaration(elements, &m_pDeclaration);
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (d3dx9::CompileEffectToBinary("blur texture", kBlurEffect, {}, nullptr, &bytes, &error))
    m_pEffect = d3dx9::Effect::Create(device.GetDevice(), bytes.data(), bytes.size(), &error);
  // With a state manager set, the effect sends its state changes through the same wrapper device
  // that the direct calls here use.
  if (m_pEffect)
    m_pEffect->SetStateManager(&device);
  else
    Log("blur texture: the filters are not made: %s\n", error.c_str());
}

// m_pDevice marks whether objects are made, so a second call does nothing. Clearing it last also
// turns Begin, End and the passes of Blur off until the next restore.
void ZBlurTextureWintelD3D::ReleaseDeviceObjects() {
  if (!m_pDevice) return;
  for (int k = 0; k < m_nLevels; ++k) ReleaseD3DObject(m_pLevels[k]);
  m_nLevels = 0;
  ReleaseD3DObject(m_pQuad);
  ReleaseD3DObject(m_pDeclaration);
  m_pEffect.reset();
  m_pDevice = nullptr;
}

void ZBlurTextureWintelD3D::Begin() {
  if (!m_pDevice) return;
  // The getters below hand out new references, so surfaces kept from an earlier Begin must be
  // given up first.
  ReleaseD3DObject(m_pSavedTarget);
  ReleaseD3DObject(m_pSavedDepth);
  m_pDevice->GetRenderTarget(0, &m_pSavedTarget);
  m_pDevice->GetDepthStencilSurface(&m_pSavedDepth);
  m_pDevice->GetViewport(&m_SavedViewport);
}

void ZBlurTextureWintelD3D::End() {
  if (!m_pDevice) return;
  // The depth surface goes back only once its own render target is bound again. The viewport has
  // to follow, since Direct3D 9 resets it to the full target in SetRenderTarget.
  if (m_pSavedTarget && d3d9::Succeeded(m_pDevice->SetRenderTarget(0, m_pSavedTarget)))
    m_pDevice->SetDepthStencilSurface(m_pSavedDepth);
  m_pDevice->SetViewport(&m_SavedViewport);
  ReleaseD3DObject(m_pSavedTarget);
  ReleaseD3DObject(m_pSavedDepth);
}

// With enough levels, an amount of 2.25 gives two levels and a fraction of 0.25: input to level 1,
// level 1 to level 2, then back up in two passes, four in all. An amount of 1.5 draws one pass and
// returns level 1, at half the input's size. Negative and NaN amounts count as 0. With keepBorder
// one level is used even for an amount of 0, and the fraction still comes from the amount.
d3d9::Texture* ZBlurTextureWintelD3D::Blur(d3d9::Texture* texture, float amount, std::uint32_t ignored,
                                            std::uint32_t flags, bool keepBorder) {
  (void)ignored;
  m_nLastPasses = 0;
  if (!texture) return nullptr;
  const float limited = std::min(amount > 0.0f ? amount : 0.0f, float(m_nLevels));
  int levels = int(limited);
  m_fFraction = limited - float(levels);
  if (keepBorder) levels = std::min(1, m_nLevels);
  if (levels <= 0 || !m_pDevice) return texture;

  SetPassStates();
  // Down: level 1 from the input, every further level from the one before.
  for (int i = 0; i < levels; ++i) {
    const bool first = i == 0;
    d3d9::Texture* source = first ? texture : m_pLevels[i - 1];
    // The copy filter passes the source's alpha through, so the fraction reaches the first level's
    // alpha only when the four-tap flag is set.
    const Filter filter = !first || (flags & kFlagFourTapFirst) ? Filter::FourTap : Filter::Copy;
    DrawPass(source, m_pLevels[i], filter, m_fFraction, first && keepBorder);
  }
  d3d9::Texture* result = m_pLevels[levels - 1];
  // Up: from the smallest level used back into the input.
  if (!keepBorder && levels >= 2) {
    // Level k is drawn into level k - 1, held at index k - 2; the last step draws level 1 into the
    // input, which must therefore be usable as a render target.
    for (int k = levels; k >= 1; --k) {
      d3d9::Texture* target = k == 1 ? texture : m_pLevels[k - 2];
      DrawPass(m_pLevels[k - 1], target, Filter::FourTap, m_fFraction, false);
    }
    result = texture;
  }
  ResetPassStates();
  return result;
}

// Set once for all passes of a Blur. Clamping keeps taps beyond the edge from wrapping to the
// opposite side, and blending stays off because the alpha written is data, not coverage.
void ZBlurTextureWintelD3D::SetPassStates() {
  ZDirect3DDevice& device = *m_pDevice;
  for (std::uint32_t s = 0; s < 4; ++s) {
    device.SetSamplerState(s, samp::kMinFilter, std::uint32_t(d3d9::TextureFilter::Linear));
    device.SetSamplerState(s, samp::kMagFilter, std::uint32_t(d3d9::TextureFilter::Linear));
    device.SetSamplerState(s, samp::kMipFilter, std::uint32_t(d3d9::TextureFilter::None));
    device.SetSamplerState(s, samp::kMaxAnisotropy, 1);
    device.SetSamplerState(s, samp::kAddressU, d3d9::address::kClamp);
    device.SetSamplerState(s, samp::kAddressV, d3d9::address::kClamp);
  }
  device.SetRenderState(rs::kCullMode, d3d9::cull::kNone);
  device.SetRenderState(rs::kFogEnable, 0);
  device.SetRenderState(rs::kAlphaBlendEnable, 0);
  device.SetRenderState(rs::kSrcBlend, d3d9::blend::kOne);
  device.SetRenderState(rs::kDestBlend, d3d9::blend::kZero);
  device.SetRenderState(rs::kBlendOp, d3d9::blendop::kAdd);
  device.SetRenderState(rs::kZWriteEnable, 0);
  device.SetRenderState(rs::kAlphaTestEnable, 0);
  device.SetRenderState(rs::kZEnable, 0);
  device.SetRenderState(rs::kColorWriteEnable, 0xF);
  device.SetStreamSource(0, m_pQuad, 0, kVertexBytes);
  device.SetVertexDeclaration(m_pDeclaration);
}

// Unbinds the textures so that no level is still bound for reading when it next becomes a target.
// Of the render states only the depth test is switched back on; callers must set the others, and
// the samplers, themselves.
void ZBlurTextureWintelD3D::ResetPassStates() {
  ZDirect3DDevice& device = *m_pDevice;
  device.SetVertexShader(nullptr);
  device.SetPixelShader(nullptr);
  for (std::uint32_t s = 0; s < 4; ++s) device.SetTexture(s, nullptr);
  device.SetRenderState(rs::kZEnable, 1);
  device.SetStreamSource(0, nullptr, 0, 0);
}

void ZBlurTextureWintelD3D::DrawPass(d3d9::Texture* source, d3d9::Texture* target, Filter filter, float alpha,
                                     bool keepBorder) {
  ZDirect3DDevice& device = *m_pDevice;
  if (!source || !target) return;
  d3d9::Surface* surface = nullptr;
  // GetSurfaceLevel adds a reference, which the release at the end of the pass gives back.
  if (d3d9::Failed(target->GetSurfaceLevel(0, &surface)) || !surface) return;
  const d3d9::SurfaceDesc to = LevelDesc(target), from = LevelDesc(source);
  device.SetRenderTarget(0, surface);
  device.SetDepthStencilSurface(nullptr);
  const d3d9::Viewport viewport{0, 0, to.width, to.height, 0.0f, 1.0f};
  device.SetViewport(&viewport);
  if (keepBorder) {
    // Direct3D 9 confines Clear to the scissor rectangle while the test is on, so it must be off
    // for the white to reach the border.
    device.SetRenderState(rs::kScissorTestEnable, 0);
    device.Clear(0, nullptr, d3d9::clear::kTarget, 0xFFFFFFFFu, 1.0f, 0);
    const d3d9::Rect inner{1, 1, std::int32_t(to.width) - 2, std::int32_t(to.height) - 2};
    device.SetScissorRect(&inner);
    device.SetRenderState(rs::kScissorTestEnable, 1);
  }
  ++m_nLastPasses;
  if (m_pEffect && to.width > 0 && to.height > 0 && from.width > 0 && from.height > 0) {
    d3dx9::Effect& effect = *m_pEffect;
    // Centred on the destination's texels; the taps half a texel away on both diagonals, of
    // the source going down and of the destination going up.
    const float cx = 0.5f / float(to.width), cy = 0.5f / float(to.height);
    // Going from 256 to 128, a destination texel's centre lies on the corner shared by four source
    // texels, and offsets of 0.5/256 put one tap on the centre of each: a plain average. Going
    // from 64 to 128, offsets of 0.5/128 put the taps on the destination texel's corners, where
    // linear filtering blends the source texels.
    const bool down = from.width > to.width;
    const float ox = down ? 0.5f / float(from.width) : cx, oy = down ? 0.5f / float(from.height) : cy;
    const float centre[4] = {cx, cy, 0.0f, 0.0f};
    const float offsetA[4] = {ox, oy, 0.0f, 0.0f};
    const float offsetB[4] = {ox, -oy, 0.0f, 0.0f};
    const float weights[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    const float alphas[4] = {alpha, alpha, alpha, alpha};
    effect.SetVector(effect.GetParameterByName("v4Centre"), centre);
    effect.SetVector(effect.GetParameterByName("v4OffsetA"), offsetA);
    effect.SetVector(effect.GetParameterByName("v4OffsetB"), offsetB);
    effect.SetVector(effect.GetParameterByName("v4Weights"), weights);
    effect.SetVector(effect.GetParameterByName("v4Alpha"), alphas);
    effect.SetTexture(effect.GetParameterByName("tSource"), source);
    effect.SetTechnique(effect.GetTechniqueByName(kTechniques[int(filter)]));
    std::uint32_t passes = 0;
    if (d3d9::Succeeded(effect.Begin(&passes)) && passes > 0) {
      // BeginPass applies the parameters, so all of them are set before it.
      effect.BeginPass(0);
      device.DrawPrimitive(d3d9::PrimitiveType::TriangleStrip, 0, 2);
      effect.EndPass();
      effect.End();
    }
    // The effect must not hold on to the source, as a later pass may draw into it: level 1 is read
    // on the way down and written on the way up.
    effect.SetTexture(effect.GetParameterByName("tSource"), nullptr);
  }
  // Left on, the scissor would also cut whatever is drawn next.
  if (keepBorder) device.SetRenderState(rs::kScissorTestEnable, 0);
  ReleaseD3DObject(surface);
}

}  // namespace vq
