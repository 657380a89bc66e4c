// The pass chain of ZPostFilterWintelD3D: what Run draws, pass by pass.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/drawing/_wintel/renderd3d/ZD3DObjects.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DScreenQuads.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/postfilter/ZPostFilterWintelD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/system/interface/ZSysInterface.h"
#include "platform/d3dx9/Effect.h"

namespace vq {

namespace {

namespace rs = d3d9::rs;
namespace samp = d3d9::samp;
namespace tss = d3d9::tss;

// Takes the finished scene off the current render target, filters it in a fixed series of
// full-screen draws and puts it back. Run calls Begin, seven passes and End in that order; Begin
// and End bracket the device state, so a pass may rely on blending, depth test and culling being
// off when it starts. A pass that draws reads m_pSource, writes m_pDest and calls Swap, while a
// pass that is switched off returns early and leaves the source for the next. Most draws go
// through Draw, DrawOn and RunEffect; Grain calls RunEffect itself with its own grid. H0, H1 and
// H2 are scratch shared between passes, so their contents count only until the next pass or blur
// that uses them.
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
// Bits of the colour write mask: red, green and blue are 1, 2 and 4, alpha is 8. Bloom switches
// between them to write a target's colour and its alpha in separate draws.
constexpr std::uint32_t kWriteAll = 0xF, kWriteColour = 0x7, kWriteAlpha = 0x8;

// A null texture gives a zeroed description, so callers test for a width of 0 instead of testing
// the pointer.
d3d9::SurfaceDesc DescOf(d3d9::Texture* texture) {
  d3d9::SurfaceDesc desc{};
  if (texture) texture->GetLevelDesc(0, &desc);
  return desc;
}

// Packs one level into red, green and blue. Values are clamped before the conversion, because
// converting a float outside the integer's range is undefined, and the fraction is dropped:
// Grey(115.2f, 115.2f) gives 0x73737373, and a negative level gives 0.
std::uint32_t Grey(float level, float alpha = 255.0f) {
  const auto byte = [](float v) { return std::uint32_t(std::clamp(v, 0.0f, 255.0f)); };
  const std::uint32_t g = byte(level);
  return byte(alpha) << 24 | g << 16 | g << 8 | g;
}

}  // namespace

// Position in clip space, packed colour, four coordinate sets.
struct ZPostFilterWintelD3D::Vertex {
  // The members lie at byte offsets 0, 12 and 16 and add up to 48 bytes, the stride both draw
  // calls in RunEffect pass. The layout has to agree with m_pDeclaration, and Grain lays the same
  // structure over its byte buffer.
  float x, y, z;
  std::uint32_t colour;
  float uv[4][2];
};
static_assert(sizeof(float) * 3 + 4 + 32 == 48);

// Leaves the scene untouched when the targets are absent, the device is resetting or the level is
// 0. These tests come before Begin, so an early return has no device state to undo.
void ZPostFilterWintelD3D::Run(bool depthImage) {
  if (!m_pTargetA || !m_pTargetB || D3DState().resetting || m_fLevel == 0.0f) return;
  if (m_pRender && m_pRender->m_lFillMode != 3) return;  // a debug drawing mode
  m_lTicks = g_pSys ? g_pSys->GameTicks() : m_lTicks;
  // Stored before the passes run, because DepthImage, GradeAndFocus and Distortion all read it.
  m_bDepthImage = depthImage;
  Begin();
  // Without a render target Begin has changed no state and holds no reference, so End must not
  // run.
  if (!m_pSavedTarget) return;
  Glow();
  GradeAndFocus();
  Distortion();
  Bloom();
  Trail();
  ChannelOffsets();
  Grain();
  End();
}

void ZPostFilterWintelD3D::Begin() {
  ZDirect3DDevice& device = *m_pDevice;
  // Both getters add a reference to the surface they return. End releases the two after putting
  // them back on the device.
  device.GetRenderTarget(0, &m_pSavedTarget);
  device.GetDepthStencilSurface(&m_pSavedDepth);
  if (!m_pSavedTarget) {
    ReleaseD3DObject(m_pSavedDepth);
    return;
  }
  m_pSavedTarget->GetDesc(&m_SceneDesc);
  device.SetDepthStencilSurface(nullptr);
  // The states are saved before the lines below override them; saved any later, End would bring
  // back the filter's own settings instead of the caller's.
  m_pStates->SaveOrRestoreStates(device, true);
  device.SetRenderState(rs::kColorWriteEnable, kWriteAll);
  device.SetRenderState(rs::kLighting, 0);
  device.SetRenderState(rs::kFogEnable, 0);
  device.SetRenderState(rs::kCullMode, d3d9::cull::kNone);
  device.SetRenderState(rs::kZWriteEnable, 0);
  device.SetRenderState(rs::kZEnable, 0);
  device.SetRenderState(rs::kAlphaBlendEnable, 0);
  device.SetRenderState(rs::kAlphaTestEnable, 0);
  device.SetIndices(nullptr);
  device.SetStreamSource(0, nullptr, 0, 0);
  device.SetVertexShader(nullptr);
  for (std::uint32_t s = 0; s < 4; ++s) {
    device.SetTexture(s, nullptr);
    device.SetTextureStageState(s, tss::kTextureTransformFlags, 0);
    // Stage s reads coordinate set s, matching the four sets in Vertex.
    device.SetTextureStageState(s, tss::kTexCoordIndex, s);
  }
  // Each run starts with the scene in A, whichever target the previous run ended in.
  m_iPingPong = 0;
  m_pSource = m_pTargetA;
  m_pDest = m_pTargetB;
  // The scene into A: stretched when the view and the scene differ in size.
  d3d9::Surface* a = nullptr;
  if (d3d9::Succeeded(m_pTargetA->GetSurfaceLevel(0, &a)) && a) {
    const d3d9::SurfaceDesc to = DescOf(m_pTargetA);
    // When the scene is larger than the view, only the view's rectangle is taken. For a 400 × 300
    // view at (400, 0) in an 800 × 600 scene, the rectangle read is (400, 0) to (800, 300).
    if (to.width != m_SceneDesc.width || to.height != m_SceneDesc.height) {
      const d3d9::Rect from{std::int32_t(m_lRect[0]), std::int32_t(m_lRect[1]), std::int32_t(m_lRect[0] + to.width),
                            std::int32_t(m_lRect[1] + to.height)};
      device.StretchRect(m_pSavedTarget, &from, a, nullptr, d3d9::TextureFilter::None);
    } else {
      device.StretchRect(m_pSavedTarget, nullptr, a, nullptr, d3d9::TextureFilter::None);
    }
    a->Release();
  }
}

void ZPostFilterWintelD3D::End() {
  ZDirect3DDevice& device = *m_pDevice;
  device.SetRenderState(rs::kAlphaBlendEnable, 0);
  // The source over the view's rectangle of the scene.
  const float rect[4] = {float(m_lRect[0]), float(m_lRect[1]), float(m_lRect[2]), float(m_lRect[3])};
  // A copy texel for pixel with every channel written and nothing clipped is a plain copy, far
  // cheaper than drawing it.
  const d3d9::SurfaceDesc source = DescOf(m_pSource);
  bool copied = false;
  // The starting values are those that refuse the plain copy, so a state query that fails leads to
  // the drawn copy below.
  std::uint32_t writes = 0, scissor = 1;
  device.GetRenderState(rs::kColorWriteEnable, &writes);
  device.GetRenderState(rs::kScissorTestEnable, &scissor);
  // StretchRect ignores the write mask and the scissor test, so it can replace the draw only when
  // neither would have held anything back.
  if (source.width == m_lRect[2] && source.height == m_lRect[3] && writes == kWriteAll && scissor == 0) {
    d3d9::Surface* from = nullptr;
    if (d3d9::Succeeded(m_pSource->GetSurfaceLevel(0, &from)) && from) {
      const d3d9::Rect to{std::int32_t(m_lRect[0]), std::int32_t(m_lRect[1]), std::int32_t(m_lRect[0] + m_lRect[2]),
                          std::int32_t(m_lRect[1] + m_lRect[3])};
      copied = d3d9::Succeeded(device.StretchRect(from, nullptr, m_pSavedTarget, &to, d3d9::TextureFilter::None));
      from->Release();
    }
  }
  // Also reached when the plain copy was tried and failed. The draw honours the write mask and
  // samples the nearest texel.
  if (!copied) {
    d3d9::Texture* const textures[4] = {m_pSource, nullptr, nullptr, nullptr};
    const Span spans[4];
    Sampling(0, false, d3d9::address::kClamp);
    DrawOn(Program::Copy, m_pSavedTarget, rect, kWhite, textures, spans);
  }
  // The plain copy leaves the last pass's target bound, so the scene has to be bound again on both
  // paths. The viewport follows, because setting render target 0 resets it to the whole surface.
  device.SetRenderTarget(0, m_pSavedTarget);
  device.SetDepthStencilSurface(m_pSavedDepth);
  if (m_pRender) {
    m_pRender->SetViewport(int(m_lRect[0]), int(m_lRect[1]), int(m_lRect[2]), int(m_lRect[3]));
  } else {
    const d3d9::Viewport viewport{m_lRect[0], m_lRect[1], m_lRect[2], m_lRect[3], 0.0f, 1.0f};
    device.SetViewport(&viewport);
  }
  device.SetRenderState(rs::kZWriteEnable, 1);
  device.SetRenderState(rs::kZEnable, 1);
  device.SetRenderState(rs::kColorWriteEnable, kWriteColour);
  for (std::uint32_t s = 0; s < 4; ++s) {
    device.SetTexture(s, nullptr);
    device.SetTextureStageState(s, tss::kTextureTransformFlags, 0);
    device.SetTextureStageState(s, tss::kTexCoordIndex, s);
    device.SetSamplerState(s, samp::kMinFilter, std::uint32_t(d3d9::TextureFilter::Linear));
    device.SetSamplerState(s, samp::kMagFilter, std::uint32_t(d3d9::TextureFilter::Linear));
    device.SetSamplerState(s, samp::kMipFilter, std::uint32_t(d3d9::TextureFilter::Linear));
  }
  // Comes after the defaults set above, so whatever states it holds win over them.
  m_pStates->SaveOrRestoreStates(device, false);
  ReleaseD3DObject(m_pSavedTarget);
  ReleaseD3DObject(m_pSavedDepth);
}

// With m_iPingPong 0 the source is A and the destination B; with 1 they are exchanged. It must
// follow the pass's last draw, since it decides which picture the next pass reads.
void ZPostFilterWintelD3D::Swap() {
  m_iPingPong = 1 - m_iPingPong;
  m_pSource = m_iPingPong ? m_pTargetB : m_pTargetA;
  m_pDest = m_iPingPong ? m_pTargetA : m_pTargetB;
}

// An image given through SetDepthImage comes before the renderer's scene texture. Null means that
// this run has no depth factors or that neither provides one.
d3d9::Texture* ZPostFilterWintelD3D::DepthImage() const {
  if (!m_bDepthImage) return nullptr;
  if (m_pDepthImage) return m_pDepthImage;
  return m_pRender ? m_pRender->GetSceneTexture(true) : nullptr;
}

void ZPostFilterWintelD3D::Sampling(std::uint32_t stage, bool linear, std::uint32_t address) {
  const auto filter = std::uint32_t(linear ? d3d9::TextureFilter::Linear : d3d9::TextureFilter::Point);
  m_pDevice->SetSamplerState(stage, samp::kMinFilter, filter);
  m_pDevice->SetSamplerState(stage, samp::kMagFilter, filter);
  // Mip filtering stays off: the blur's pyramid levels are areas inside one surface, not mip
  // levels of a texture.
  m_pDevice->SetSamplerState(stage, samp::kMipFilter, std::uint32_t(d3d9::TextureFilter::None));
  m_pDevice->SetSamplerState(stage, samp::kAddressU, address);
  m_pDevice->SetSamplerState(stage, samp::kAddressV, address);
}

// Copies the whole of level 0, alpha included. The blended passes use it to lay the picture into
// the destination before they draw over it.
void ZPostFilterWintelD3D::Copy(d3d9::Texture* from, d3d9::Texture* to) {
  if (!from || !to || from == to) return;
  d3d9::Surface *a = nullptr, *b = nullptr;
  from->GetSurfaceLevel(0, &a);
  to->GetSurfaceLevel(0, &b);
  if (a && b) m_pDevice->StretchRect(a, nullptr, b, nullptr, d3d9::TextureFilter::None);
  ReleaseD3DObject(a);
  ReleaseD3DObject(b);
}

void ZPostFilterWintelD3D::Draw(Program program, d3d9::Texture* target, const float rect[4], std::uint32_t colour,
                                d3d9::Texture* const textures[4], const Span spans[4], const float (*corners)[2]) {
  // GetSurfaceLevel adds a reference, released after the draw. The early return covers a missing
  // target or a failed call, where there is nothing to release.
  d3d9::Surface* surface = nullptr;
  if (!target || d3d9::Failed(target->GetSurfaceLevel(0, &surface)) || !surface) return;
  DrawOn(program, surface, rect, colour, textures, spans, corners);
  surface->Release();
}

void ZPostFilterWintelD3D::DrawOn(Program program, d3d9::Surface* target, const float rect[4], std::uint32_t colour,
                                  d3d9::Texture* const textures[4], const Span spans[4], const float (*corners)[2]) {
  if (!target) return;
  d3d9::SurfaceDesc desc{};
  target->GetDesc(&desc);
  if (desc.width == 0 || desc.height == 0) return;
  // The target is set before the viewport, because binding target 0 resets the viewport. The
  // viewport covers the whole target even when the rectangle is smaller, as QuadCorners computes
  // clip space from the target's full size.
  m_pDevice->SetRenderTarget(0, target);
  m_pDevice->SetDepthStencilSurface(nullptr);
  const d3d9::Viewport viewport{0, 0, desc.width, desc.height, 0.0f, 1.0f};
  m_pDevice->SetViewport(&viewport);
  Vertex v[4];
  QuadCorners(desc, rect, colour, spans, corners, v);
  RunEffect(program, textures, v, 4, nullptr, 0);
}

// Corners half a pixel up and left of the rectangle's, so that texel centres fall on pixel centres.
void ZPostFilterWintelD3D::QuadCorners(const d3d9::SurfaceDesc& desc, const float rect[4], std::uint32_t colour,
                                       const Span spans[4], const float (*corners)[2], Vertex out[4]) {
  const float w = float(desc.width), h = float(desc.height);
  // On a target 640 pixels wide, pixel edge 0 maps to -1.0015625 and edge 640 to 0.9984375: the
  // full width of 2, moved left by half a pixel.
  const auto clipX = [&](float px) { return (px - 0.5f) * 2.0f / w - 1.0f; };
  const auto clipY = [&](float py) { return 1.0f - (py - 0.5f) * 2.0f / h; };
  Vertex* v = out;
  const float xs[2] = {rect[0], rect[0] + rect[2]}, ys[2] = {rect[1], rect[1] + rect[3]};
  const int corner[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};  // strip: top left, bottom left, top right, bottom right
  for (int i = 0; i < 4; ++i) {
    const int cx = corner[i][0], cy = corner[i][1];
    v[i].x = clipX(xs[cx]);
    v[i].y = clipY(ys[cy]);
    v[i].z = 0.0f;
    v[i].colour = colour;
    for (int k = 0; k < 4; ++k) {
      // Given corners replace the spans in all four sets, which is how Trail gets a rotated image
      // that a span, being an upright rectangle, cannot describe.
      v[i].uv[k][0] = corners ? corners[i][0] : cx ? spans[k].s1 : spans[k].s0;
      v[i].uv[k][1] = corners ? corners[i][1] : cy ? spans[k].t1 : spans[k].t0;
    }
  }
}

// With indices the vertices form a triangle list; without them they are taken as a strip of two
// triangles, so exactly four vertices are expected. The vertex data is read straight from the
// caller's memory during the call and needs no vertex buffer.
void ZPostFilterWintelD3D::RunEffect(Program program, d3d9::Texture* const textures[4], const void* vertices,
                                     int vertexCount, const std::uint16_t* indices, int indexCount) {
  if (!m_pEffect) return;
  d3dx9::Effect& effect = *m_pEffect;
  for (int i = 0; i < 4; ++i) effect.SetTexture(m_Params[i], textures[i]);
  effect.SetTechnique(m_Techniques[int(program)]);
  std::uint32_t passes = 0;
  if (d3d9::Succeeded(effect.Begin(&passes)) && passes > 0) {
    // Only the first pass of the technique is drawn, whatever number Begin reports.
    effect.BeginPass(0);
    m_pDevice->SetVertexDeclaration(m_pDeclaration);
    if (indices)
      m_pDevice->DrawIndexedPrimitiveUP(d3d9::PrimitiveType::TriangleList, 0, std::uint32_t(vertexCount),
                                        std::uint32_t(indexCount / 3), indices, d3d9::Format::Index16, vertices,
                                        sizeof(Vertex));
    else
      m_pDevice->DrawPrimitiveUP(d3d9::PrimitiveType::TriangleStrip, 2, vertices, sizeof(Vertex));
    effect.EndPass();
    effect.End();
  }
  // The parameters are cleared so that the effect does not hold on to a target between draws; this
  // draw's source is often the next one's destination.
  for (int i = 0; i < 4; ++i) effect.SetTexture(m_Params[i], nullptr);
  m_pDevice->SetPixelShader(nullptr);
  m_pDevice->SetVertexShader(nullptr);
}

// ---- blur

d3d9::Texture* ZPostFilterWintelD3D::Blur(d3d9::Texture* source, float radius) {
  const float r = std::clamp(radius, 0.0f, postfilter::kMaxBlurRadius);
  return BlurLevel(source, r, 0);
}

// Level k of the pyramid is the top-left (w >> k) × (h >> k) of a half-size target, the levels
// alternating between H0 and H1. Going down the radius steps by one per level; coming back up
// every pass has radius 1. The result is level `level` of H0 or H1.
d3d9::Texture* ZPostFilterWintelD3D::BlurLevel(d3d9::Texture* source, float radius, int level) {
  d3d9::Texture* current = m_pHalf[0];
  d3d9::Texture* other = m_pHalf[1];
  if (!current || !other || !source) return nullptr;
  // The full radius is passed as firstRadius in this pass alone; the others pass 0. The glow's
  // brightness is therefore applied once and not again at each level.
  BlurPass(source, -1, current, level, std::min(radius, 1.0f), radius);
  float r = radius;
  int k = level;
  while (r > 1.0f && k < postfilter::kMaxBlurLevel) {
    r -= 1.0f;
    // The two targets alternate because a draw cannot read the surface it writes. Level k + 2
    // overwrites the corner of level k in the same target, which does no harm: level k has already
    // been read and is written afresh on the way up.
    BlurPass(current, k, other, k + 1, std::min(r, 1.0f), 0.0f);
    ++k;
    std::swap(current, other);
  }
  while (k > level) {
    BlurPass(current, k, other, k - 1, 1.0f, 0.0f);
    --k;
    std::swap(current, other);
  }
  return current;
}

void ZPostFilterWintelD3D::BlurPass(d3d9::Texture* source, int sourceLevel, d3d9::Texture* target, int level,
                                    float radius, float firstRadius) {
  const d3d9::SurfaceDesc to = DescOf(target), from = DescOf(source);
  if (to.width == 0 || from.width == 0) return;
  // At least one texel is kept, since shifting a small side would give 0 and an empty rectangle: 3
  // >> 2 is 0 and becomes 1.
  const auto side = [](std::uint32_t n, int k) { return float(std::max<std::uint32_t>(n >> k, 1)); };
  const float rect[4] = {0.0f, 0.0f, side(to.width, level), side(to.height, level)};
  // The area read: the whole of a full-size source, or its level of the pyramid.
  const float sw = sourceLevel < 0 ? float(from.width) : side(from.width, sourceLevel);
  const float sh = sourceLevel < 0 ? float(from.height) : side(from.height, sourceLevel);
  // The part of the texture that the level covers. Level 1 of a 320 × 240 target is 160 × 120, so
  // s1 and t1 are both 0.5.
  const float s1 = sw / float(from.width), t1 = sh / float(from.height);
  // The taps sit diagonally by up to one texel of the level read.
  const float r = std::clamp(radius, 0.0f, 1.0f);
  // The offsets are divided by the full texture size, not the level's, because coordinates run
  // over the whole surface. Radius 0.5 on a 320-texel width moves each tap by 0.5 / 320.
  const float dx = r / float(from.width), dy = r / float(from.height);
  const Span spans[4] = {{-dx, -dy, s1 - dx, t1 - dy}, {dx, -dy, s1 + dx, t1 - dy}, {-dx, dy, s1 - dx, t1 + dy},
                         {dx, dy, s1 + dx, t1 + dy}};
  // The tap weight: a neutral brightness (0) averages the four taps.
  const float weight = float(m_cBlurBrightness) * std::clamp(firstRadius, 0.0f, 1.0f) * 0.8f + 64.0f;
  const std::uint32_t colour = Grey(weight, weight);
  for (std::uint32_t s = 0; s < 4; ++s) Sampling(s, true, d3d9::address::kClamp);
  d3d9::Texture* const textures[4] = {source, source, source, source};
  Draw(Program::FourTap, target, rect, colour, textures, spans);
}

// ---- passes

void ZPostFilterWintelD3D::Glow() {
  if (GlowBrightness() == 0.0f || !m_pGlow) return;
  // Maps the glow brightness to a signed value around the blur's neutral weight: 0.5 gives 0, 1.0
  // gives 64, and 1.5 gives 128, which is cut to 127 to fit the signed byte.
  m_cBlurBrightness = std::int8_t(std::clamp(int(GlowBrightness() * 128.0f - 64.0f), -128, 127));
  d3d9::Texture* blurred = Blur(m_pGlow, GlowBlur() * postfilter::kRadiusScale);
  // Back to neutral at once, since BlurPass reads this member and the later passes' blurs must not
  // brighten.
  m_cBlurBrightness = 0;
  const float rect[4] = {0.0f, 0.0f, float(m_lRect[2]), float(m_lRect[3])};
  d3d9::Texture* const textures[4] = {blurred, m_pSource, nullptr, nullptr};
  const Span spans[4];
  Sampling(0, true, d3d9::address::kClamp);
  Sampling(1, false, d3d9::address::kClamp);
  Draw(Program::Add, m_pDest, rect, kWhite, textures, spans);
  Swap();
}

void ZPostFilterWintelD3D::ApplyPalette(d3d9::Texture* texture, int palette, d3d9::Texture* target,
                                        const float rect[4], bool blended) {
  ZDirect3DDevice& device = *m_pDevice;
  // The tables are read without filtering, so a colour level takes one entry and not a mix of
  // neighbours, and clamped, so the ends of a table do not wrap round.
  Sampling(0, false, d3d9::address::kWrap);
  for (std::uint32_t s = 1; s < 4; ++s) Sampling(s, false, d3d9::address::kClamp);
  // Blending weighs the graded colour against what the target already holds, using the alpha the
  // program gives out. The caller must therefore have copied the picture into the target first, as
  // Bloom does.
  if (blended) {
    device.SetRenderState(rs::kAlphaBlendEnable, 1);
    device.SetRenderState(rs::kSrcBlend, d3d9::blend::kSrcAlpha);
    device.SetRenderState(rs::kDestBlend, d3d9::blend::kInvSrcAlpha);
  }
  // Whole-target source coordinates for a full-size image; the half-size images are read whole.
  d3d9::Texture* const textures[4] = {texture, m_pPalettes[palette][0], m_pPalettes[palette][1],
                                      m_pPalettes[palette][2]};
  const Span spans[4];
  Draw(blended ? Program::PaletteTextureAlpha : Program::PaletteVertexAlpha, target, rect, blended ? kWhite : 0x00FFFFFFu,
       textures, spans);
  // Later passes draw opaquely without setting this state themselves.
  device.SetRenderState(rs::kAlphaBlendEnable, 0);
}

void ZPostFilterWintelD3D::GradeAndFocus() {
  const float rect[4] = {0.0f, 0.0f, float(m_lRect[2]), float(m_lRect[3])};
  // Without a depth-factor image this run every pixel is in focus: the mix would give the
  // sharp picture back.
  const bool focus = m_fLevel == 2.0f && m_pHalf[2] && m_bDepthImage;
  // The mix below takes only the colour of the graded picture and writes its own alpha, so an
  // identity grade before it would change nothing it shows.
  const bool grade = !focus || !IsPaletteIdentity(0);
  if (grade) {
    Copy(m_pSource, m_pDest);
    ApplyPalette(m_pSource, 0, m_pDest, rect, false);
    Swap();
  }
  if (focus) {
    // After the swap above this is the graded picture, so the out-of-focus image goes through
    // palette 0 and then palette 1.
    d3d9::Texture* outOfFocus = m_pSource;
    if (DepthBlur() != 0.0f) outOfFocus = Blur(m_pSource, DepthBlur() * postfilter::kRadiusScale);
    const d3d9::SurfaceDesc half = DescOf(m_pHalf[2]);
    const float halfRect[4] = {0.0f, 0.0f, float(half.width), float(half.height)};
    // Goes to H2 because the blurred image lies in H0, and one draw cannot read and write the same
    // target.
    ApplyPalette(outOfFocus, 1, m_pHalf[2], halfRect, false);
  }
  if (!focus) return;
  const bool curve = m_bCurveNonZero;
  d3d9::Texture* const textures[4] = {m_pHalf[2], m_pSource, DepthImage(), curve ? m_pDepthCurve : nullptr};
  // The depth image is the scene's size: its view rectangle is read.
  Span spans[4];
  bool depthStretched = false;
  if (d3d9::Texture* depth = DepthImage()) {
    const d3d9::SurfaceDesc d = DescOf(depth);
    if (d.width && (d.width != m_lRect[2] || d.height != m_lRect[3])) {
      // Turns the view's pixels into coordinates of the larger image. For a 640 × 480 view at
      // (320, 240) in a 1024 × 768 image the span runs from (0.3125, 0.3125) to (0.9375, 0.9375).
      spans[2] = {float(m_lRect[0]) / float(d.width), float(m_lRect[1]) / float(d.height),
                  float(m_lRect[0] + m_lRect[2]) / float(d.width), float(m_lRect[1] + m_lRect[3]) / float(d.height)};
      // An image that ends before the view's far edge cannot supply a texel for every pixel, so it
      // is filtered.
      depthStretched = d.width < m_lRect[0] + m_lRect[2] || d.height < m_lRect[1] + m_lRect[3];
    }
  }
  // The sharp picture and the depth image are read texel for pixel unless they are stretched,
  // and then their nearest texel, never beyond their edges, is what linear filtering with
  // wrapping would give, at a fraction of the cost; the half-size image is stretched and keeps
  // both.
  const d3d9::SurfaceDesc sharp = DescOf(m_pSource);
  const bool sharpStretched = sharp.width != m_lRect[2] || sharp.height != m_lRect[3];
  Sampling(0, true, d3d9::address::kWrap);
  Sampling(1, sharpStretched, sharpStretched ? d3d9::address::kWrap : d3d9::address::kClamp);
  Sampling(2, depthStretched, depthStretched ? d3d9::address::kWrap : d3d9::address::kClamp);
  Sampling(3, true, d3d9::address::kClamp);
  Draw(curve ? Program::DepthLerpCurve : Program::DepthLerp, m_pDest, rect, kWhite, textures, spans);
  Swap();
}

void ZPostFilterWintelD3D::Distortion() {
  if (!m_bBump || m_fLevel != 2.0f || DistortionSpeed() == 0.0f || !m_pHalf[0] || !m_pDistortionOffsets) return;
  if (!m_bDepthImage) return;  // the amount of each pixel comes from the depth-factor image
  ZDirect3DDevice& device = *m_pDevice;
  // 1. The source with the per-pixel distortion amount in alpha.
  const d3d9::SurfaceDesc half = DescOf(m_pHalf[0]);
  const float halfRect[4] = {0.0f, 0.0f, float(half.width), float(half.height)};
  for (std::uint32_t s = 0; s < 3; ++s) Sampling(s, true, d3d9::address::kWrap);
  Sampling(3, true, d3d9::address::kClamp);
  {
    // The same picture is bound to both inputs of the mix, so its colour comes out unchanged
    // whatever the depth factor, and only the alpha carries new information.
    d3d9::Texture* const textures[4] = {m_pSource, m_pSource, DepthImage(), m_pDepthCurve};
    const Span spans[4];
    Draw(Program::DepthLerpCurve, m_pHalf[0], halfRect, kWhite, textures, spans);
  }
  // 2. The offsets, when the strength changed.
  if (m_fDistortionStrength != m_fCachedStrength) {
    std::int8_t offsets[32 * 32 * 2];
    postfilter::FillDistortionOffsets(m_fDistortionStrength, &std::rand, offsets);
    d3d9::LockedRect locked{};
    if (d3d9::Succeeded(m_pDistortionOffsets->LockRect(0, &locked, nullptr, 0)) && locked.bits) {
      // Copied row by row, 32 texels of two signed bytes each, because the locked pitch may be
      // wider than 64 bytes.
      for (int y = 0; y < 32; ++y)
        std::memcpy(static_cast<std::uint8_t*>(locked.bits) + std::size_t(y) * locked.pitch, offsets + y * 64, 64);
      m_pDistortionOffsets->UnlockRect(0);
    }
  }
  // 3. The displaced picture blended over the destination by the distortion amount.
  Copy(m_pSource, m_pDest);
  // The scroll is speed times time, with the product held in 64 bits so that long running times do
  // not overflow. Speed 0.5 after 2048 ticks gives (512 × 2048) >> 10 = 1024, which becomes 1.0,
  // one full height of the offset texture.
  const float s = float((std::int64_t(DistortionSpeed() * 1024.0f) * m_lTicks) >> 10) * (1.0f / 1024.0f);
  // The tiling sets how often the offsets repeat down the picture: 0.4 gives four repeats. The
  // wrapping set for stage 0 below makes both the repeats and the scroll possible.
  const Span spans[4] = {{0.0f, s, 1.0f, s + m_fDistortionTiling * 10.0f}, {0.0f, 0.0f, 1.0f, 1.0f}, {}, {}};
  // A diagonal matrix: each offset component moves its own axis, scaled by 0.2, with no mixing
  // between the two.
  const float bump[4] = {0.2f, 0.0f, 0.0f, 0.2f};
  if (m_pEffect) m_pEffect->SetVector(m_BumpParam, bump);
  Sampling(0, true, d3d9::address::kWrap);
  Sampling(1, true, d3d9::address::kClamp);
  device.SetRenderState(rs::kAlphaBlendEnable, 1);
  device.SetRenderState(rs::kSrcBlend, d3d9::blend::kSrcAlpha);
  device.SetRenderState(rs::kDestBlend, d3d9::blend::kInvSrcAlpha);
  const float rect[4] = {0.0f, 0.0f, float(m_lRect[2]), float(m_lRect[3])};
  d3d9::Texture* const textures[4] = {m_pDistortionOffsets, m_pHalf[0], nullptr, nullptr};
  Draw(Program::Distort, m_pDest, rect, kWhite, textures, spans);
  device.SetRenderState(rs::kAlphaBlendEnable, 0);
  m_fCachedStrength = m_fDistortionStrength;
  Swap();
}

void ZPostFilterWintelD3D::Bloom() {
  if (BloomRange() == 0.0f || !m_pHalf[2] || !m_pBloomRamp) return;
  ZDirect3DDevice& device = *m_pDevice;
  device.SetRenderState(rs::kColorWriteEnable, kWriteAll);
  // 1. The threshold ramp, when its parameters changed.
  if (BloomFloor() != m_fCachedBloomFloor || BloomRange() != m_fCachedBloomRange) {
    std::uint8_t alpha[256];
    postfilter::FillBloomRamp(BloomRange(), BloomFloor(), alpha);
    std::uint32_t words[256];
    // The ramp value goes into the top byte, the alpha of an ARGB word; the colour bytes stay 0.
    for (int i = 0; i < 256; ++i) words[i] = std::uint32_t(alpha[i]) << 24;
    d3d9::LockedRect locked{};
    if (d3d9::Succeeded(m_pBloomRamp->LockRect(0, &locked, nullptr, 0)) && locked.bits) {
      std::memcpy(locked.bits, words, sizeof(words));
      m_pBloomRamp->UnlockRect(0);
    }
    m_fCachedBloomFloor = BloomFloor();
    m_fCachedBloomRange = BloomRange();
  }
  // 2. Luminance at half size; the mask (ramp(luminance) / 2) into the destination's alpha and
  // the picture into its colour.
  const d3d9::SurfaceDesc half = DescOf(m_pHalf[2]);
  const float halfRect[4] = {0.0f, 0.0f, float(half.width), float(half.height)};
  const float rect[4] = {0.0f, 0.0f, float(m_lRect[2]), float(m_lRect[3])};
  const Span spans[4];
  Sampling(0, false, d3d9::address::kClamp);
  {
    d3d9::Texture* const textures[4] = {m_pSource, nullptr, nullptr, nullptr};
    Draw(Program::Luminance, m_pHalf[2], halfRect, kWhite, textures, spans);
  }
  // The mask and the picture share one target: this draw may touch only alpha, the copy below only
  // colour, so neither destroys the other. The swap then makes both the source.
  device.SetRenderState(rs::kColorWriteEnable, kWriteAlpha);
  Sampling(0, false, d3d9::address::kClamp);
  Sampling(1, false, d3d9::address::kClamp);
  {
    d3d9::Texture* const textures[4] = {m_pHalf[2], m_pBloomRamp, nullptr, nullptr};
    Draw(Program::HalfAlphaToGrey, m_pDest, rect, kWhite, textures, spans);
  }
  device.SetRenderState(rs::kColorWriteEnable, kWriteColour);
  {
    d3d9::Texture* const textures[4] = {m_pSource, nullptr, nullptr, nullptr};
    Draw(Program::Copy, m_pDest, rect, kWhite, textures, spans);
  }
  device.SetRenderState(rs::kColorWriteEnable, kWriteAll);
  Swap();
  // 3. The mask softened in place.
  if (BloomBlur() != 0.0f) {
    // The mask also holds for the passes inside Blur, so the pyramid's colour is not written. That
    // is enough, as only the blurred alpha is used.
    device.SetRenderState(rs::kColorWriteEnable, kWriteAlpha);
    if (d3d9::Texture* blurred = Blur(m_pSource, BloomBlur() * postfilter::kRadiusScale)) {
      Sampling(0, true, d3d9::address::kClamp);
      d3d9::Texture* const textures[4] = {blurred, nullptr, nullptr, nullptr};
      // Writing back into the source is possible because the draw reads the blurred texture, not
      // the source itself. The picture's colour stays as it was, and no swap is needed.
      Draw(Program::Copy, m_pSource, rect, kWhite, textures, spans);
    }
    device.SetRenderState(rs::kColorWriteEnable, kWriteAll);
  }
  // 4. Palette 3 over the picture by the mask.
  Copy(m_pSource, m_pDest);
  ApplyPalette(m_pSource, 3, m_pDest, rect, true);
  Swap();
}

void ZPostFilterWintelD3D::Trail() {
  if (TrailStrength() == 0.0f) {
    // Marks the stored image as stale, so that when the trail comes on again an old picture does
    // not flash up.
    m_bSkipTrail = true;
    return;
  }
  if (!m_pTrail) return;
  ZDirect3DDevice& device = *m_pDevice;
  const float rect[4] = {0.0f, 0.0f, float(m_lRect[2]), float(m_lRect[3])};
  // On the first frame with a trail there is no usable earlier image: nothing is mixed, and only
  // the capture at the end runs.
  if (m_bSkipTrail) {
    m_bSkipTrail = false;
  } else {
    // 1, 2. The trail image, rotated and scaled about its centre, mixed with the picture.
    Copy(m_pSource, m_pDest);
    d3d9::Texture* image = m_pTrail;
    if (TrailBlur() != 0.0f) image = Blur(m_pTrail, TrailBlur() * postfilter::kRadiusScale);
    const float a1 = TrailAngle(0) * 0.017453292f, a2 = TrailAngle(1) * 0.017453292f;
    const float s1 = TrailScale(0), s2 = TrailScale(1);
    // Corner (±1/2, ±1/2) of the picture to the trail image's coordinates.
    const auto map = [&](float cx, float cy, float& u, float& v) {
      // With angle 0 and scale 1 the corner (-0.5, -0.5) maps to (0, 0). Scale 0.9 maps it to
      // (0.05, 0.05), so less of the image is read and it appears enlarged.
      u = 0.5f + (std::cos(a1) * cx - std::sin(a1) * cy) * s1;
      v = 0.5f + (std::sin(a2) * cx + std::cos(a2) * cy) * s2;
    };
    // The strength is halved, so 2 means full weight: strength 2 with mix 1 adds the trail in
    // full, and strength 2 with mix 0 shows the trail alone.
    const float mix = TrailMix(), strength = TrailStrength() * 0.5f;
    const bool add = mix == 1.0f && strength == 1.0f;
    const bool replace = strength == 1.0f && mix == 0.0f;
    const bool overByAlpha = mix == -1.0f && TrailStrength() == -1.0f;
    const Span spans[4];
    // The picture weighted by the mix (a colour factor: the same as weighting by its alpha where
    // the picture is opaque), then the trail weighted by strength / 2 added over it.
    if (!add && !replace && !overByAlpha) {
      Sampling(0, false, d3d9::address::kClamp);
      d3d9::Texture* const textures[4] = {m_pSource, nullptr, nullptr, nullptr};
      Draw(Program::Copy, m_pDest, rect, Grey(mix * 255.0f), textures, spans);
    }
    if (!replace) {
      device.SetRenderState(rs::kAlphaBlendEnable, 1);
      device.SetRenderState(rs::kSrcBlend, overByAlpha ? d3d9::blend::kSrcAlpha : d3d9::blend::kOne);
      device.SetRenderState(rs::kDestBlend, overByAlpha ? d3d9::blend::kInvSrcAlpha : d3d9::blend::kOne);
    }
    const float cx[4] = {-0.5f, -0.5f, 0.5f, 0.5f}, cy[4] = {-0.5f, 0.5f, -0.5f, 0.5f};
    float corners[4][2];
    for (int i = 0; i < 4; ++i) map(cx[i], cy[i], corners[i][0], corners[i][1]);
    Sampling(0, true, d3d9::address::kClamp);
    d3d9::Texture* const textures[4] = {image, nullptr, nullptr, nullptr};
    // Strength 1 gives a weight of 0.5, and 127.5 is cut to 127, so the trail is added at about
    // half brightness.
    const std::uint32_t colour = add || replace || overByAlpha ? kWhite : Grey(strength * 255.0f);
    Draw(Program::Copy, m_pDest, rect, colour, textures, spans, corners);
    device.SetRenderState(rs::kAlphaBlendEnable, 0);
    Swap();
  }
  // 3. The next frame's trail image.
  const d3d9::SurfaceDesc quarter = DescOf(m_pTrail);
  const float trailRect[4] = {0.0f, 0.0f, float(quarter.width), float(quarter.height)};
  // The source here already contains the mixed trail, so earlier frames are fed back and fade over
  // several frames. Palette 2 is applied once per frame and so acts repeatedly on the older parts.
  ApplyPalette(m_pSource, 2, m_pTrail, trailRect, false);
}

void ZPostFilterWintelD3D::ChannelOffsets() {
  bool any = false;
  for (int i = 0; i < 6; ++i) any = any || ChannelOffset(i) != 0.0f;
  if (!any) return;
  const d3d9::SurfaceDesc full = DescOf(m_pDest);
  if (full.width == 0) return;
  const float w = float(full.width), h = float(full.height);
  const float rect[4] = {0.0f, 0.0f, w, h};
  Span spans[4];
  for (int k = 0; k < 3; ++k) {
    // Offsets in pixels become texture coordinates: 2 pixels on a 640-pixel width give 0.003125. A
    // positive offset reads further right, so that channel's picture moves left.
    const float du = ChannelOffset(2 * k) / w, dv = ChannelOffset(2 * k + 1) / h;
    spans[k] = {du, dv, 1.0f + du, 1.0f + dv};
  }
  // Linear filtering lets an offset be a fraction of a pixel, and clamping repeats the edge where
  // a shifted channel reads outside the picture.
  for (std::uint32_t s = 0; s < 3; ++s) Sampling(s, true, d3d9::address::kClamp);
  d3d9::Texture* const textures[4] = {m_pSource, m_pSource, m_pSource, nullptr};
  Draw(Program::ChannelSelect, m_pDest, rect, kWhite, textures, spans);
  Swap();
}

// The indices depend only on the size of the grid and are kept until it changes; the vertices are
// only allocated here, and Grain fills them each frame.
void ZPostFilterWintelD3D::UpdateGrainGrid(int columns, int rows) {
  if (columns == m_iGrainColumns && rows == m_iGrainRows) return;
  m_iGrainColumns = columns;
  m_iGrainRows = rows;
  const int cells = columns * rows;
  m_GrainVertices.assign(std::size_t(cells) * 4 * sizeof(Vertex), 0);
  m_GrainIndices.resize(std::size_t(cells) * 6);
  for (int c = 0; c < cells; ++c) {
    // The indices are 16 bits wide, so the grid must stay within 16384 cells. A 1920 × 1080 target
    // needs 30 × 17 = 510 cells and 2040 vertices.
    const std::uint16_t base = std::uint16_t(c * 4);
    // Two triangles, 0-1-2 and 2-1-3, over corners in the order top left, bottom left, top right,
    // bottom right.
    const std::uint16_t quad[6] = {base, std::uint16_t(base + 1), std::uint16_t(base + 2),
                                   std::uint16_t(base + 2), std::uint16_t(base + 1), std::uint16_t(base + 3)};
    std::copy(std::begin(quad), std::end(quad), m_GrainIndices.begin() + std::ptrdiff_t(c) * 6);
  }
}

void ZPostFilterWintelD3D::Grain() {
  if (GrainIntensity() == 0.0f || !m_pGrainNoise) return;
  // 1. Fresh noise.
  std::uint8_t noise[64 * 64];
  m_Generator.FillNoise(noise);
  d3d9::LockedRect locked{};
  if (d3d9::Succeeded(m_pGrainNoise->LockRect(0, &locked, nullptr, 0)) && locked.bits) {
    for (int y = 0; y < 64; ++y)
      std::memcpy(static_cast<std::uint8_t*>(locked.bits) + std::size_t(y) * locked.pitch, noise + y * 64, 64);
    m_pGrainNoise->UnlockRect(0);
  }
  // 2. The grid of 64-pixel cells over the target, jittered into the noise every frame.
  const d3d9::SurfaceDesc full = DescOf(m_pDest);
  if (full.width == 0) return;
  // Rounded up so that a partial cell covers the remainder: 640 × 480 gives 10 columns and 8 rows,
  // the last row only 32 pixels high.
  const int columns = int(full.width + kGrainCell - 1) / kGrainCell, rows = int(full.height + kGrainCell - 1) / kGrainCell;
  UpdateGrainGrid(columns, rows);
  const float w = float(full.width), h = float(full.height);
  const auto random = [&] {
    // A linear congruential step modulo 2^32. The low byte, the least random part, is dropped, and
    // the remaining 24 bits fit a float exactly, giving a value from 0 up to but not including 1.
    m_lGrainRandom = m_lGrainRandom * 1664525u + 1013904223u;
    return float(m_lGrainRandom >> 8) * (1.0f / 16777216.0f);
  };
  const float high = std::clamp(GrainIntensity(), 0.0f, 1.0f) * 255.0f;
  // The variation opens a range below the intensity. Intensity 0.5 with variation 0.2 gives a low
  // of about 76.5 and a high of 127.5, and each cell draws its alpha between them.
  const float low = std::clamp(GrainIntensity() - GrainVariation(), 0.0f, 1.0f) * 255.0f;
  std::uint32_t rgb = 0;
  for (int k = 0; k < 3; ++k) rgb |= std::uint32_t(std::clamp(GrainColour(k), 0.0f, 1.0f) * 255.0f) << (16 - 8 * k);
  auto* vertices = reinterpret_cast<Vertex*>(m_GrainVertices.data());
  const float scale = GrainScale();
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < columns; ++col) {
      Vertex* cell = vertices + (row * columns + col) * 4;
      const float x0 = float(col * kGrainCell), y0 = float(row * kGrainCell);
      // Edge cells are cut at the target's border, and the noise coordinates shrink with them, so
      // the grain there is cropped rather than squeezed.
      const float x1 = std::min(x0 + kGrainCell, w), y1 = std::min(y0 + kGrainCell, h);
      const float ju = random(), jv = random();
      // Drawn once per cell and given to its four corners, so the strength is even within a cell
      // and changes from one to the next.
      const float alpha = low + (high - low) * random();
      const float xs[2] = {x0, x1}, ys[2] = {y0, y1};
      for (int i = 0; i < 4; ++i) {
        // Yields the corner order that UpdateGrainGrid's indices expect: i = 1 is bottom left, i =
        // 2 top right.
        const int cx = i >> 1, cy = i & 1;
        Vertex& v = cell[i];
        v.x = (xs[cx] - 0.5f) * 2.0f / w - 1.0f;
        v.y = 1.0f - (ys[cy] - 0.5f) * 2.0f / h;
        v.z = 0.0f;
        v.colour = std::uint32_t(alpha) << 24 | rgb;
        // The noise: one noise tile per cell, moved by the jitter and scaled by the grain scale.
        v.uv[0][0] = (ju + (xs[cx] - x0) / 64.0f) * scale;
        v.uv[0][1] = (jv + (ys[cy] - y0) / 64.0f) * scale;
        // The second set runs over the whole target from 0 to 1, so the picture comes through in
        // one piece while the noise jumps from cell to cell.
        v.uv[1][0] = xs[cx] / w;
        v.uv[1][1] = ys[cy] / h;
        v.uv[2][0] = v.uv[2][1] = v.uv[3][0] = v.uv[3][1] = 0.0f;
      }
    }
  }
  // 3. Into the destination.
  d3d9::Surface* surface = nullptr;
  if (!m_pDest || d3d9::Failed(m_pDest->GetSurfaceLevel(0, &surface)) || !surface) return;
  // DrawOn builds a single quad, so the target and viewport are set here by hand for the indexed
  // grid, again in that order.
  m_pDevice->SetRenderTarget(0, surface);
  const d3d9::Viewport viewport{0, 0, full.width, full.height, 0.0f, 1.0f};
  m_pDevice->SetViewport(&viewport);
  // The noise wraps because jitter and scale push its coordinates past 1; the picture is read
  // texel for pixel.
  Sampling(0, true, d3d9::address::kWrap);
  Sampling(1, false, d3d9::address::kClamp);
  d3d9::Texture* const textures[4] = {m_pGrainNoise, m_pSource, nullptr, nullptr};
  RunEffect(Program::Grain, textures, m_GrainVertices.data(), columns * rows * 4, m_GrainIndices.data(),
            columns * rows * 6);
  surface->Release();
  Swap();
}

}  // namespace vq
