// The drawing services of the Direct3D renderer: scissor, fog, the fog fill, stencil masks,
// the shadow-map targets, the loading bar, the video texture, the scene copy, the buffer-range
// check and the projection builders. Every device call goes through the state manager.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/basic/ZAssert.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DObjects.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DScreenQuads.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/drawing/material/ZStaticBufferAllocator.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/math/ZCameraView.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

namespace {

namespace rs = d3d9::rs;
namespace tss = d3d9::tss;
namespace samp = d3d9::samp;

// SetRenderState takes a 32-bit integer, so the fog distances travel as the raw bits of the float:
// 1.0f becomes 0x3F800000. A plain cast to integer would pass 1 instead.
std::uint32_t FloatBits(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, 4);
  return bits;
}

// A loading bar moves when its fraction changed by this much.
constexpr float kLoadingStep = 0.02f;
// Opaque red as ARGB. DrawLoadingBar uses it in every case, whatever its colour argument says.
constexpr std::uint32_t kLoadingBarColour = 0xFFFF0000u;

}  // namespace

// The order of the edges is left, right, bottom, top, in pixels with y going down, and fractions
// are cut off. With enable false the edges are not read and the device keeps its last rectangle.
void ZRenderWintelD3D::SetScissor(float left, float right, float bottom, float top, bool enable) {
  ZDirect3DDevice* device = D3DState().device;
  if (!device) return;
  if (enable) {
    d3d9::Rect rect;
    rect.left = std::int32_t(left);
    rect.top = std::int32_t(top);
    rect.right = std::int32_t(right);
    rect.bottom = std::int32_t(bottom);
    device->SetScissorRect(&rect);
    device->SetRenderState(rs::kScissorTestEnable, 1);
  } else {
    device->SetRenderState(rs::kScissorTestEnable, 0);
  }
}

// The values are kept in the device state even without a device, and FillWithFogColour later reads
// the colour from there.
void ZRenderWintelD3D::SetFog(std::uint32_t colour, float start, float end) {
  ZD3DDeviceState& state = D3DState();
  // The fill draws this as a vertex colour, so alpha is forced to full: 0x00336699 is kept as
  // 0xFF336699.
  state.fogColour = colour | 0xFF000000u;
  state.fogStart = start;
  state.fogEnd = end;
  ZDirect3DDevice* device = state.device;
  if (!device) return;
  device->SetRenderState(rs::kFogColor, colour);
  device->SetRenderState(rs::kFogTableMode, d3d9::fogmode::kNone);
  device->SetRenderState(rs::kFogStart, FloatBits(start));
  device->SetRenderState(rs::kFogEnd, FloatBits(end));
  device->SetRenderState(rs::kFogVertexMode, d3d9::fogmode::kNone);
}

// Draws one screen-sized quad at depth 1.0, which overwrites colour and, while depth buffering is
// on, depth as well. The render states set here are not put back, so whatever draws next must set
// its own.
bool ZRenderWintelD3D::FillWithFogColour() {
  ZD3DDeviceState& state = D3DState();
  ZDirect3DDevice* device = state.device;
  if (!device) return true;
  struct Vertex {
    float x, y, z, rhw;
    std::uint32_t colour;
  };
  // The vertex must match the FVF below without padding: four floats for XYZRHW and one packed
  // colour, 16 + 4 bytes.
  static_assert(sizeof(Vertex) == 20);
  const float w = float(GetScreenWidth()), h = float(GetScreenHeight());
  // Direct3D 9 has pixel centres at whole coordinates, hence the half-pixel shift: at a width of
  // 800 the quad runs from -0.5 to 799.5 and covers centres 0 to 799. The corners go top left,
  // bottom left, top right, bottom right, as a strip needs.
  const Vertex strip[4] = {{-0.5f, -0.5f, 1.0f, 1.0f, state.fogColour},
                           {-0.5f, h - 0.5f, 1.0f, 1.0f, state.fogColour},
                           {w - 0.5f, -0.5f, 1.0f, 1.0f, state.fogColour},
                           {w - 0.5f, h - 0.5f, 1.0f, 1.0f, state.fogColour}};
  device->SetPixelShader(nullptr);
  // The quad must win against whatever depth is already there, or nearer pixels would keep their
  // old colour and depth.
  device->SetRenderState(rs::kZFunc, d3d9::cmp::kAlways);
  device->SetRenderState(rs::kFogEnable, 0);
  device->SetRenderState(rs::kZWriteEnable, 1);
  device->SetRenderState(rs::kCullMode, d3d9::cull::kNone);
  device->SetRenderState(rs::kAlphaBlendEnable, 0);
  device->SetRenderState(rs::kAlphaTestEnable, 0);
  device->SetFVF(d3d9::fvf::kXyzRhw | d3d9::fvf::kDiffuse);
  device->DrawPrimitiveUP(d3d9::PrimitiveType::TriangleStrip, 2, strip, sizeof(Vertex));
  return true;
}

// The four mask calls go in order: Begin, WriteStencilMask, draw the mask's shape,
// TestStencilMask, draw what it limits, EndStencilMask. False means that no stencil state was
// touched, because there is no stencil buffer or no device.
bool ZRenderWintelD3D::BeginStencilMask() {
  ZDirect3DDevice* device = D3DState().device;
  if (!m_bStencil || !device) return false;
  // Only the stencil is cleared, to 0, so colour and depth stay. The reference value set below is
  // 1, which tells marked pixels from unmarked ones.
  device->Clear(0, nullptr, d3d9::clear::kStencil, 0, 1.0f, 0);
  device->SetRenderState(rs::kStencilEnable, 1);
  device->SetRenderState(rs::kStencilMask, 0xFFFFFFFFu);
  device->SetRenderState(rs::kStencilWriteMask, 0xFFFFFFFFu);
  device->SetRenderState(rs::kStencilRef, 1);
  return true;
}

// Every pixel drawn from here on that passes the depth test gets the reference value 1 in the
// stencil, while colour writes are off so the shape itself stays invisible.
void ZRenderWintelD3D::WriteStencilMask() {
  ZDirect3DDevice* device = D3DState().device;
  if (!device) return;
  device->SetRenderState(rs::kStencilFunc, d3d9::cmp::kAlways);
  device->SetRenderState(rs::kStencilPass, d3d9::stencilop::kReplace);
  device->SetRenderState(rs::kColorWriteEnable, 0);
}

void ZRenderWintelD3D::TestStencilMask() {
  ZDirect3DDevice* device = D3DState().device;
  if (!device) return;
  // 7 is red, green and blue (1 + 2 + 4); alpha is not written.
  device->SetRenderState(rs::kColorWriteEnable, 7);
  device->SetRenderState(rs::kStencilFunc, d3d9::cmp::kEqual);
  // The pass operation is still kReplace from WriteStencilMask; a write mask of 0 keeps the
  // stencil unchanged while the limited drawing goes on.
  device->SetRenderState(rs::kStencilWriteMask, 0);
}

void ZRenderWintelD3D::EndStencilMask() {
  ZDirect3DDevice* device = D3DState().device;
  if (!device) return;
  // Colour writes are turned on here too, so ending right after WriteStencilMask does not leave
  // them off.
  device->SetRenderState(rs::kColorWriteEnable, 7);
  device->SetRenderState(rs::kStencilEnable, 0);
}

// Points the device at one shadow map until EndShadowMap. The index comes back unchanged on every
// path, so the result does not tell whether the target was switched.
int ZRenderWintelD3D::BeginShadowMap(int ignored, int index, bool scissor) {
  (void)ignored;
  ZD3DDeviceState& state = D3DState();
  ZDirect3DDevice* device = state.device;
  ZD3DSharedResources* shared = ZD3DSharedResources::Get();
  if (!device || !shared) return index;
  device->SetRenderState(rs::kAlphaBlendEnable, 0);
  const std::uint32_t stages =
      std::min<std::uint32_t>(m_Caps.maxSimultaneousTextures, ZDirect3DDevice::kStages);
  // The map may still be bound as a texture from earlier drawing, and Direct3D 9 does not allow a
  // surface to be read and rendered to at once.
  for (std::uint32_t stage = 0; stage < stages; ++stage) device->SetTexture(stage, nullptr);
  // A shadow map that was not made (shadows off, or the device refused it) draws nowhere.
  d3d9::Texture* map =
      index >= 0 && index < shared->ShadowMapCount() ? shared->Textures().shadowMaps[index] : nullptr;
  d3d9::Surface* surface = nullptr;
  if (!map || d3d9::Failed(map->GetSurfaceLevel(0, &surface)) || !surface) return index;
  // SetRenderTarget resets the viewport to the new target's size, so it is saved first. The flag
  // keeps the first save when several maps are begun before one EndShadowMap; otherwise the
  // previous map's viewport would replace the screen's.
  if (!state.viewportSaved) {
    device->GetViewport(&state.savedViewport);
    state.viewportSaved = true;
  }
  device->SetRenderTarget(0, surface);
  // GetSurfaceLevel added a reference. The device holds its own once the target is set, so this
  // one is given back.
  surface->Release();
  device->SetDepthStencilSurface(shared->ShadowDepthSurface());
  device->Clear(0, nullptr, d3d9::clear::kTarget | d3d9::clear::kZBuffer, 0xFFFFFFFFu, 1.0f, 0);
  if (scissor) {
    const float r = float(shared->m_lShadowResolution);
    // Set after the clear, so the map's border keeps the clear value. At a resolution of 1024 the
    // rectangle is 1 to 1022 with the far edges excluded: pixels 1 to 1021 can be drawn, leaving
    // one pixel free at the left and top and two at the right and bottom.
    SetScissor(1.0f, r - 2.0f, r - 2.0f, 1.0f, true);
  }
  return index;
}

void ZRenderWintelD3D::EndShadowMap() {
  ZD3DDeviceState& state = D3DState();
  ZDirect3DDevice* device = state.device;
  if (!device) return;
  // The targets go back before the viewport, because setting render target 0 resets the viewport
  // and would undo the restored one.
  device->SetRenderTarget(0, m_pBackBuffer);
  device->SetDepthStencilSurface(m_pDepth);
  if (state.viewportSaved) {
    state.viewportSaved = false;
    device->SetViewport(&state.savedViewport);
    SetScissor(0.0f, 0.0f, 0.0f, 0.0f, false);
  }
}

// Draws and presents a whole frame of its own, so it does nothing while a scene is open.
void ZRenderWintelD3D::DrawLoadingBar(float fraction, std::uint32_t colour, int style) {
  (void)colour, (void)style;
  ZD3DDeviceState& state = D3DState();
  fraction = std::clamp(fraction, 0.0f, 1.0f);
  // Small steps are skipped to save presents: after 0.50, a call with 0.51 returns and one with
  // 0.53 draws. The difference is absolute, so a new load that starts again from 0 is drawn too.
  if (std::fabs(fraction - state.lastLoadingFraction) < kLoadingStep) return;
  state.lastLoadingFraction = fraction;
  if (state.inScene || !BeginFrame()) return;
  ZDirect3DDevice* device = state.device;
  ZD3DSharedResources* shared = ZD3DSharedResources::Get();
  const float w = float(GetScreenWidth()), h = float(GetScreenHeight());
  // x, y (from the bottom), width and height as fractions of the screen.
  static constexpr float kDefaultBar[4] = {0.125f, 0.48f, 0.75f, 0.04f};
  const float* bar = g_pSys ? g_pSys->m_fLoadingBar : kDefaultBar;
  const float left = bar[0] * w;
  const float right = (fraction * bar[2] + bar[0]) * w;
  // The bar's y counts from the bottom of the screen, the quad's from the top. The default bar at
  // 800 x 600 and fraction 0.5 has left 100, right (0.375 + 0.125) * 800 = 400, top 600 - 312 =
  // 288 and bottom 600 - 288 = 312.
  const float top = h - h * (bar[3] + bar[1]);
  const float bottom = h - h * bar[1];
  // Colour and alpha both select the vertex colour alone, so a texture left on stage 0 cannot show
  // in the bar.
  device->SetTextureStageState(0, tss::kColorOp, d3d9::top::kSelectArg1);
  device->SetTextureStageState(0, tss::kColorArg1, d3d9::ta::kDiffuse);
  device->SetTextureStageState(0, tss::kColorArg2, d3d9::ta::kTexture);
  device->SetTextureStageState(0, tss::kAlphaOp, d3d9::top::kSelectArg1);
  device->SetTextureStageState(0, tss::kAlphaArg1, d3d9::ta::kDiffuse);
  device->SetTextureStageState(0, tss::kAlphaArg2, d3d9::ta::kTexture);
  device->SetPixelShader(nullptr);
  if (shared)
    shared->Quads().DrawScreenQuad(*device, left, top, right - left, bottom - top, kLoadingBarColour, 0.0f,
                                   1.0f, 1.0f);
  EndFrame();
  Present();
}

// The texture is dynamic because LockVideoTexture writes to it from the CPU. Any earlier texture
// is released before the checks, so after a false return the old one is gone as well.
bool ZRenderWintelD3D::CreateVideoTexture(int width, int height) {
  m_iVideoWidth = width;
  m_iVideoHeight = height;
  ZDirect3DDevice* device = D3DState().device;
  ReleaseD3DObject(m_pVideoTexture);
  if (!device || width <= 0 || height <= 0) return false;
  // A texture the device refuses is told as such: the player then has nothing to draw into.
  return d3d9::Succeeded(device->CreateTexture(std::uint32_t(width), std::uint32_t(height), 1,
                                               d3d9::usage::kDynamic, d3d9::Format::X8R8G8B8,
                                               d3d9::Pool::Default, &m_pVideoTexture)) &&
         m_pVideoTexture;
}

void ZRenderWintelD3D::ReleaseVideoTexture() {
  ReleaseD3DObject(m_pVideoTexture);
  m_bVideoTexturePending = false;
}

// A non-null result must be followed by UnlockVideoTexture before the texture is drawn. Rows are
// pitch bytes apart, which may be more than width * 4. On null the three outputs are not written.
void* ZRenderWintelD3D::LockVideoTexture(int& pitch, int& width, int& height) {
  if (!m_pVideoTexture) return nullptr;
  d3d9::SurfaceDesc desc{};
  d3d9::LockedRect locked{};
  // The description is read before the lock, so a failure there leaves nothing locked.
  if (d3d9::Failed(m_pVideoTexture->GetLevelDesc(0, &desc)) ||
      d3d9::Failed(m_pVideoTexture->LockRect(0, &locked, nullptr, 0)))
    return nullptr;
  pitch = locked.pitch;
  width = int(desc.width);
  height = int(desc.height);
  return locked.bits;
}

void ZRenderWintelD3D::UnlockVideoTexture() {
  if (m_pVideoTexture) m_pVideoTexture->UnlockRect(0);
}

// Fits the video to the screen's width and centres it vertically. On a 1920 x 1080 screen a 1920 x
// 800 video is drawn at y = 140, and the strips above and below are not painted here; a 640 x 480
// one becomes 1440 high at y = -180 and loses its top and bottom.
void ZRenderWintelD3D::DrawVideoTexture() {
  ZDirect3DDevice* device = D3DState().device;
  ZD3DSharedResources* shared = ZD3DSharedResources::Get();
  d3d9::SurfaceDesc desc{};
  if (!device || !shared || !m_pVideoTexture || d3d9::Failed(m_pVideoTexture->GetLevelDesc(0, &desc)) ||
      !desc.width)
    return;
  const float screenW = float(GetScreenWidth()), screenH = float(GetScreenHeight());
  const float drawnH = screenW * float(desc.height) / float(desc.width);
  const float y = (screenH - drawnH) / 2.0f;
  device->SetPixelShader(nullptr);
  device->SetRenderState(rs::kZEnable, 0);
  device->SetTexture(0, m_pVideoTexture);
  for (std::uint32_t stage = 1; stage < 4; ++stage) device->SetTexture(stage, nullptr);
  device->SetRenderState(rs::kAlphaTestEnable, 0);
  device->SetRenderState(rs::kAlphaBlendEnable, 0);
  device->SetTextureStageState(0, tss::kColorOp, d3d9::top::kSelectArg1);
  device->SetTextureStageState(0, tss::kColorArg1, d3d9::ta::kTexture);
  // With linear filtering, wrapped addresses would blend the opposite edge of the picture into its
  // border.
  device->SetSamplerState(0, samp::kAddressU, d3d9::address::kClamp);
  device->SetSamplerState(0, samp::kAddressV, d3d9::address::kClamp);
  device->SetSamplerState(0, samp::kAddressW, d3d9::address::kClamp);
  device->SetSamplerState(0, samp::kMinFilter, std::uint32_t(d3d9::TextureFilter::Linear));
  device->SetSamplerState(0, samp::kMagFilter, std::uint32_t(d3d9::TextureFilter::Linear));
  // The texture is created with a single level, so there are no mip levels to filter between.
  device->SetSamplerState(0, samp::kMipFilter, std::uint32_t(d3d9::TextureFilter::None));
  device->SetSamplerState(0, samp::kMaxMipLevel, 0);
  device->SetSamplerState(0, samp::kMipMapLodBias, 0);
  shared->Quads().DrawScreenQuad(*device, 0.0f, y, screenW, drawnH, 0xFFFFFFFFu, 0.0f, 1.0f, 1.0f);
  device->SetRenderState(rs::kZEnable, 1);
}

// With multisampling the scene is drawn to a surface that cannot be sampled, so `resolve` first
// copies it into the texture. Without `resolve` the texture holds what the last copy left. No
// reference is added for the caller.
d3d9::Texture* ZRenderWintelD3D::GetSceneTexture(bool resolve) {
  ZDirect3DDevice* device = D3DState().device;
  if (resolve && device && m_pMultisampledScene && m_pSceneSurface &&
      m_Present.multiSampleType != d3d9::MultiSampleType::None)
    device->StretchRect(m_pMultisampledScene, nullptr, m_pSceneSurface, nullptr, d3d9::TextureFilter::None);
  return m_pSceneTexture;
}

d3d9::Surface* ZRenderWintelD3D::GetPostFilterSurface(bool second) const {
  if (second && m_pMultisampledScene && m_Present.multiSampleType != d3d9::MultiSampleType::None)
    return m_pMultisampledScene;
  return m_pSceneSurface;
}

bool ZRenderWintelD3D::CheckBufferRanges(int x, int y, const char* name,
                                         const ZStaticBufferAllocator& allocator, std::uint32_t size) {
  (void)x, (void)y, (void)name;
  // The used ranges are the gaps between the free ones inside the allocator's span.
  if (allocator.Size() > size) return false;
  const ZOffsetAlloc& ranges = allocator.Ranges();
  for (int i = 0; i < ranges.GetRangeCount(); ++i) {
    const ZOffsetAlloc::Range& range = ranges.GetRange(i);
    // The sum is made in 64 bits so that a large offset plus size cannot wrap round and pass. With
    // a span of 100, a range at 90 of size 20 ends at 110 and fails.
    if (range.offset < 0 || std::uint64_t(range.offset) + std::uint64_t(range.size) > allocator.Size())
      return false;
  }
  return true;
}

// Matrices here are for row vectors, with the translation in row 3. Depth maps zn to 0 and zf to
// 1: for 5 and 105, m[2][2] is 0.01 and m[3][2] is -0.05. Each pair of bounds must differ, or a
// division by zero follows.
d3d9::Matrix& ZRenderWintelD3D::BuildOrthoProjection(d3d9::Matrix& out, float l, float r, float b, float t,
                                                     float zn, float zf) {
  out = d3d9::Matrix{};
  out.m[0][0] = 2.0f / (r - l);
  out.m[1][1] = 2.0f / (t - b);
  out.m[2][2] = 1.0f / (zf - zn);
  out.m[3][0] = -(r + l) / (r - l);
  out.m[3][1] = -(t + b) / (t - b);
  out.m[3][2] = -zn / (zf - zn);
  out.m[3][3] = 1.0f;
  return out;
}

// Takes top before bottom, the reverse of BuildOrthoProjection. m[2][3] copies view z into w for
// the perspective divide. With zn 5 and zf 105, m[2][2] is 1.05 and m[3][2] is -5.25, so z = 5
// gives 0 and z = 105 gives 105 / 105 = 1.
d3d9::Matrix& ZRenderWintelD3D::BuildOffCenterProjection(d3d9::Matrix& out, float l, float r, float t,
                                                         float b, float zn, float zf) {
  out = d3d9::Matrix{};
  out.m[0][0] = 2.0f * zn / (r - l);
  out.m[1][1] = 2.0f * zn / (t - b);
  out.m[2][0] = -(r + l) / (r - l);
  out.m[2][1] = -(t + b) / (t - b);
  out.m[2][2] = zf / (zf - zn);
  out.m[2][3] = 1.0f;
  out.m[3][2] = -zn * zf / (zf - zn);
  return out;
}

// The field of view is vertical; h and w are half the window's size at the near plane. dx and dy
// are in pixels: the window moves against them, so the picture moves right by dx and up by dy.
d3d9::Matrix& ZRenderWintelD3D::BuildFovProjection(d3d9::Matrix& out, float fov, float aspect, float zn,
                                                   float zf, float dx, float dy, float width, float height) {
  VQ_ASSERT_MSG(std::fabs(zf - zn) > 0.01f && std::fabs(std::sin(fov / 2.0f)) > 0.00001f,
                "a projection needs depth and a field of view");
  const float h = zn * std::tan(fov / 2.0f);
  const float w = h * aspect;
  const float ox = -(2.0f * w / width) * dx;
  const float oy = -(2.0f * h / height) * dy;
  return BuildOffCenterProjection(out, -w + ox, w + ox, h + oy, -h + oy, zn, zf);
}

d3d9::Matrix& ZRenderWintelD3D::BuildShiftedProjection(d3d9::Matrix& out, float l, float r, float b, float t,
                                                       float zn, float zf, float dx, float dy, float width,
                                                       float height) {
  // One pixel's width at the near plane times dx: for a window 4 wide over 800 pixels, dx = 2
  // gives 0.01. The sign agrees with BuildFovProjection.
  const float ox = (r - l) / width * dx;
  const float oy = (t - b) / height * dy;
  return BuildOffCenterProjection(out, l - ox, r - ox, t - oy, b - oy, zn, zf);
}

// Here the field of view is horizontal, and the vertical scale follows from the rectangle's shape.
// Only the rectangle's width and height are read, not its position.
d3d9::Matrix& ZRenderWintelD3D::BuildProjection(d3d9::Matrix& out, const ZCameraView& view, const float rect[4],
                                                bool infinite, bool foreground) const {
  const float screenW = float(GetScreenWidth()), screenH = float(GetScreenHeight());
  const float rw = rect[2], rh = rect[3];
  const float k = view.viewportAspect;
  // A near plane close to 0 would use up most of the depth range right in front of the camera; a
  // view that asks for 1 gets 5.
  const float nearClip = std::max(view.nearClip, 5.0f);
  const float farClip = view.farClip;
  if (view.IsOrthographic()) {
    // The half-width is the inverse of twice the view's value, so the matrix's x scale comes out
    // as twice that value: 0.01 gives g = 50 and a scale of 0.02.
    const float g = 1.0f / (2.0f * view.GetOrthoWidthValue());
    const float e = (screenW / screenH) / (rw / rh) * k / (2.0f * view.GetOrthoHeightValue());
    return BuildOrthoProjection(out, -g, g, -e, e, nearClip, 2.0f * farClip);
  }
  const float t = std::tan((foreground ? view.GetForegroundFov() : view.fov) / 2.0f);
  out = d3d9::Matrix{};
  out.m[0][0] = 1.0f / t;
  out.m[1][1] = rw / (rh * k * t * GetUnitScale());
  out.m[2][3] = 1.0f;
  if (infinite) {
    // The limit of the finite form as the far plane goes to infinity. Depth is 1 - near / z: with
    // near 5, z = 10 gives 0.5 and z = 1000 gives 0.995, so nothing is cut off by distance.
    out.m[2][2] = 1.0f;
    out.m[3][2] = -nearClip;
  } else {
    out.m[2][2] = farClip / (farClip - nearClip);
    out.m[3][2] = -farClip * nearClip / (farClip - nearClip);
  }
  return out;
}

d3d9::Matrix& ZRenderWintelD3D::PackTransform(d3d9::Matrix& out, const ZMat3& rotation,
                                              const ZVec3& position) {
  // ZMat3 keeps its axes in reverse order, so row2 becomes the device matrix's first row.
  // UnpackTransform uses the same table, and the two must change together.
  const ZVec3* rows[3] = {&rotation.row2, &rotation.row1, &rotation.row0};  // X, Y, Z
  for (int i = 0; i < 3; ++i) {
    out.m[i][0] = rows[i]->x;
    out.m[i][1] = rows[i]->y;
    out.m[i][2] = rows[i]->z;
    out.m[i][3] = 0.0f;
  }
  out.m[3][0] = position.x;
  out.m[3][1] = position.y;
  out.m[3][2] = position.z;
  out.m[3][3] = 1.0f;
  return out;
}

// The inverse of PackTransform. The fourth column is not read, so a projection does not survive
// the trip; scale in the rows is kept as it is.
void ZRenderWintelD3D::UnpackTransform(const d3d9::Matrix& in, ZMat3& rotation, ZVec3& position) {
  ZVec3* rows[3] = {&rotation.row2, &rotation.row1, &rotation.row0};
  for (int i = 0; i < 3; ++i) *rows[i] = ZVec3{in.m[i][0], in.m[i][1], in.m[i][2]};
  position = ZVec3{in.m[3][0], in.m[3][1], in.m[3][2]};
}

}  // namespace vq
