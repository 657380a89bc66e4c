/*
 * Plays a recorded command list into the Direct3D device, the renderer and the draw context.
 * Execute walks the list and hands each command to Run, whose setters store views, lights and
 * projections in the context for the draw lists that follow. Input that is not finite sets a bit
 * in m_lInvalid instead of reaching the context, and draw lists are skipped while a bit is set.
 * Render targets and projections have stacks of their own. The renderer and context pointers are
 * set just while Execute runs, and the other methods rely on them.
 */
#include "engine/drawing/_wintel/renderd3d/ZRenderCommandInterpreter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DObjects.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/ZMaterialDrawContext.h"
#include "engine/drawing/_wintel/renderd3d/postfilter/ZPostFilterWintelD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderCommandList.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/drawing/draw/IDraw.h"
#include "engine/drawing/draw/ZRenderDraw.h"
#include "engine/drawing/entry/ZRenderEntry.h"
#include "engine/drawing/prim/ZPrimData.h"
#include "engine/drawing/prim/ZPrimRefs.h"

namespace vq {

namespace {

namespace rs = d3d9::rs;
namespace tss = d3d9::tss;

// Direct3D's write bits for red 1, green 2 and blue 4; alpha, 8, stays unwritten.
constexpr std::uint32_t kColourWriteRgb = 7;

// Reads the whole record as floats, so T must hold nothing else: an integer field of 0xFFFFFFFF
// would read as NaN and fail the record. Used on transforms and matrices.
template <typename T>
bool AllFinite(const T& record) {
  static_assert(sizeof(T) % 4 == 0);
  float values[sizeof(T) / 4];
  std::memcpy(values, static_cast<const void*>(&record), sizeof(T));
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

// For arrays inside a payload, which arrive as pointers and so need their count passed.
bool FiniteFloats(const float* values, int count) {
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}

// Takes the word's bits as a float, not its number: 0x3F800000 gives 1.0, where a conversion would
// give 1065353216.
float WordFloat(const std::uint32_t* words, int i) {
  float value;
  std::memcpy(&value, words + i, 4);
  return value;
}

// The light kind byte of a light prim; 0 when the reference does not resolve.
int LightKindOf(PrimRef prim) {
  const std::uint8_t* header = prim ? ResolvePrimRef(prim) : nullptr;
  return header ? header[primdata::light::kKind] : 0;
}

// BeginShadowMap's result gives the shaders' shadow sampling mode.
constexpr std::uint32_t kSamplingModes[6] = {4, 5, 2, 3, 0, 1};

}  // namespace

// Per-run state starts afresh, but the context is not reset: its matrices keep the values of the
// previous list until this one sets them. An overflowed list is still run as far as it was
// recorded, and the result says so.
ZRenderExecution ZRenderCommandInterpreter::Execute(const ZRenderCommandList& list, ZRenderWintelD3D& renderer,
                                                    ZMaterialDrawContext& context) {
  m_pRenderer = &renderer;
  m_pContext = &context;
  m_Result = {};
  m_Result.truncated = list.HasOverflowed();
  m_ViewTransform = ZMaterialDrawContext::Identity();
  m_lInvalid = 0;
  m_nTargets = 0;
  m_nProjections = 0;
  for (const ZRenderCommandHeader* command = list.First(); command; command = list.Next(command)) {
    Run(*command);
    // Counts commands walked, including those Run skipped for a short payload or an unknown
    // opcode.
    ++m_Result.executed;
  }
  // A list cut short may leave targets pushed: the frame ends on the device's own targets.
  while (m_nTargets > 0) {
    // PopTarget reaches the renderer through UnbindTextureStages, so this loop must come before
    // the pointers are cleared below.
    PopTarget();
    ++m_Result.closedTargets;
  }
  if (m_Result.skippedDrawLists > 0)
    Log("render commands: %u draw lists not drawn: a view, light or projection was not finite\n",
        m_Result.skippedDrawLists);
  m_pRenderer = nullptr;
  m_pContext = nullptr;
  return m_Result;
}

// Saves colour target, depth surface and viewport. Direct3D adds a reference to each surface it
// returns, and the record holds it until PopTarget releases it.
void ZRenderCommandInterpreter::PushTarget() {
  VQ_ASSERT_MSG(m_nTargets < kStackDepth, "a ninth render target pushed");
  ZDirect3DDevice* device = D3DState().device;
  TargetRecord& record = m_Targets[m_nTargets++];
  // The slot may have been used before; emptying it keeps old surfaces out of this push. Without a
  // device the empty record still counts, so pushes and pops stay paired.
  record = {};
  if (!device) return;
  device->GetRenderTarget(0, &record.colour);
  device->GetDepthStencilSurface(&record.depth);
  device->GetViewport(&record.viewport);
}

void ZRenderCommandInterpreter::PopTarget() {
  VQ_ASSERT_MSG(m_nTargets > 0, "a render target popped from an empty stack");
  TargetRecord& record = m_Targets[--m_nTargets];
  ZDirect3DDevice* device = D3DState().device;
  if (device) {
    // Direct3D 9 does not take a null colour target at index 0, so an empty one is passed over. A
    // null depth surface is valid and means drawing without depth.
    if (record.colour) device->SetRenderTarget(0, record.colour);
    device->SetDepthStencilSurface(record.depth);
    // Must follow SetRenderTarget, which resets the viewport to the whole target.
    device->SetViewport(&record.viewport);
  }
  ReleaseD3DObject(record.colour);
  ReleaseD3DObject(record.depth);
  // A restored target may still be bound as a texture from the pass just ended, and Direct3D 9
  // does not support reading a surface while drawing to it.
  UnbindTextureStages();
}

void ZRenderCommandInterpreter::UnbindTextureStages() {
  ZDirect3DDevice* device = D3DState().device;
  if (!device) return;
  // The smaller limit wins: a device with 8 textures and a wrapper with 16 stages would give 8.
  const std::uint32_t stages =
      std::min<std::uint32_t>(m_pRenderer->GetDeviceCaps().maxSimultaneousTextures, ZDirect3DDevice::kStages);
  for (std::uint32_t stage = 0; stage < stages; ++stage) device->SetTexture(stage, nullptr);
}

// Carries out one command. `p` is its payload and `n` the payload's length in 32-bit words; each
// case checks the length it needs before reading. A missing device makes the device work fall away
// while the context is still updated.
void ZRenderCommandInterpreter::Run(const ZRenderCommandHeader& command) {
  ZRenderWintelD3D& renderer = *m_pRenderer;
  ZMaterialDrawContext& state = *m_pContext;
  ZDirect3DDevice* device = D3DState().device;
  const std::uint32_t* p = ZRenderCommandList::Words(&command);
  const std::uint32_t n = command.length;
  // A payload shorter than its command's is a recording fault: the command is skipped.
  auto needs = [n](std::uint32_t words) { return n >= words; };

  switch (ZRenderOp(command.opcode)) {
    case ZRenderOp::SetView: {
      // 12 words of view transform, 16 of projection, 4 of camera plane and 4 of fog and flags
      // make 36.
      if (!needs(36)) return;
      const auto view = ZRenderCommandList::ReadPayload<ZSetViewPayload>(&command);
      // The three are judged together, so a refused view leaves the former transform, projection
      // and plane in place as a matching set.
      if (!AllFinite(view.view) || !AllFinite(view.projection) || !FiniteFloats(view.cameraPlane, 4)) {
        // Both bits are needed: a good SetProjection afterwards clears its own bit, but the view
        // bit holds back draw lists until a good SetView.
        m_lInvalid |= kInvalidView | kInvalidProjection;
      } else {
        m_lInvalid &= ~(kInvalidView | kInvalidProjection);
        state.m_Projection = view.projection;
        state.m_ViewTransform = view.view;
        m_ViewTransform = view.view;
        std::memcpy(state.m_vCameraPlane, view.cameraPlane, sizeof(state.m_vCameraPlane));
      }
      // Fog values are device states of their own, finite or not they change no transform;
      // a non-finite fog distance is replaced by no fog.
      const bool fogFinite = std::isfinite(view.fogStart) && std::isfinite(view.fogEnd);
      renderer.SetFog(view.fogColour, fogFinite ? view.fogStart : 0.0f, fogFinite ? view.fogEnd : 1e30f);
      // The view, flags and fill mode are taken even when the matrices were refused.
      state.m_pView = command.view;
      renderer.m_lFillFlags = view.renderFlags;
      // Flags 0 give mode 3, flag 1 gives 2, flag 2 gives 1, and both together give 0. Mode 0
      // alone draws wireframe, and it also makes the shadow receiver and shadow buffer commands
      // below do nothing.
      std::uint32_t mode = 3;
      if (view.renderFlags & 1u) mode = 2;
      if (view.renderFlags & 2u) mode &= ~2u;
      renderer.m_lFillMode = mode;
      if (device) device->SetRenderState(rs::kFillMode, mode != 0 ? d3d9::fill::kSolid : d3d9::fill::kWireframe);
      return;
    }
    case ZRenderOp::SetViewport:
      if (needs(4)) renderer.SetViewport(float(p[0]), float(p[1]), float(p[2]), float(p[3]));
      return;
    case ZRenderOp::Clear:
      if (needs(2)) renderer.Clear(p[0], p[1]);
      return;
    case ZRenderOp::SetLight:
    // Both opcodes write the same enable byte, light prim and vectors, so the later one decides
    // those. They differ just in the slot, A or B, that takes the transform and projection.
    case ZRenderOp::SetLight2: {
      if (!needs(36)) return;
      const auto light = ZRenderCommandList::ReadPayload<ZSetLightPayload>(&command);
      if (!FiniteFloats(light.first, 3) || !FiniteFloats(light.second, 3) || !AllFinite(light.light) ||
          !AllFinite(light.projection)) {
        // Nothing of a refused light is stored; the context keeps the previous one whole.
        m_lInvalid |= kInvalidLight;
        return;
      }
      m_lInvalid &= ~kInvalidLight;
      state.m_bLightEnable = light.enable != 0 ? 1 : 0;
      state.m_lLight = light.prim;
      std::memcpy(state.m_vLightFirst, light.first, sizeof(light.first));
      std::memcpy(state.m_vLightSecond, light.second, sizeof(light.second));
      if (ZRenderOp(command.opcode) == ZRenderOp::SetLight) {
        state.m_LightA = light.light;
        state.m_LightAProjection = light.projection;
      } else {
        state.m_LightB = light.light;
        state.m_LightBProjection = light.projection;
      }
      return;
    }
    case ZRenderOp::SetShadowMatrix: {
      if (!needs(29)) return;
      const auto shadow = ZRenderCommandList::ReadPayload<ZSetShadowMatrixPayload>(&command);
      if (!AllFinite(shadow.view) || !AllFinite(shadow.projection)) {
        m_lInvalid |= kInvalidShadow;
        return;
      }
      m_lInvalid &= ~kInvalidShadow;
      state.m_Shadow = shadow.view;
      state.m_ShadowProjection = shadow.projection;
      // BeginShadowMap reads this channel from the context, so the shadow matrix must be set
      // before the map is begun.
      state.m_lShadowChannel = shadow.channel;
      return;
    }
    case ZRenderOp::SetShadowColour: {
      if (!needs(13)) return;
      const auto colour = ZRenderCommandList::ReadPayload<ZSetShadowColourPayload>(&command);
      // Only the transform is tested. The colour is a packed word, for which any bits are valid.
      if (!AllFinite(colour.receiver)) {
        m_lInvalid |= kInvalidShadowColour;
        return;
      }
      m_lInvalid &= ~kInvalidShadowColour;
      state.m_ShadowColour = colour.receiver;
      state.m_lShadowColour = colour.colour;
      return;
    }
    case ZRenderOp::BeginShadowMap: {
      if (!needs(2)) return;
      // Just the low byte of the second word is the flag: 0x100 counts as false.
      const int result = renderer.BeginShadowMap(LightKindOf(PrimRef(p[0])), int(state.m_lShadowChannel),
                                                 (p[1] & 0xFFu) != 0);
      // Result 0 gives mode 4 and result 5 gives mode 1. A result outside 0 to 5 keeps the mode
      // set before, which also guards the table's bounds.
      if (result >= 0 && result < 6) state.m_lShadowSamplingMode = kSamplingModes[result];
      return;
    }
    case ZRenderOp::BeginOwnerShadowMap:
      // Uses channel 1 whatever the context holds, and light kind 0 without an owner. The result
      // is dropped, so the sampling mode does not change.
      renderer.BeginShadowMap(command.owner ? LightKindOf(command.owner->GetPrim()) : 0, 1, false);
      return;
    case ZRenderOp::UseShadowMap:
      state.m_lShadowSamplingMode = 4;
      renderer.EndShadowMap();
      return;
    case ZRenderOp::EndLight:
      renderer.EndShadowCasters();
      return;
    case ZRenderOp::BeginShadowReceivers: {
      if (renderer.m_lFillMode == 0 || !device) return;
      // Saved because SetRenderTarget resets the viewport; it is put back below and used again by
      // EndShadowReceivers.
      device->GetViewport(&m_ReceiverViewport);
      if (d3d9::Surface* target = renderer.GetPostFilterSurface(true)) device->SetRenderTarget(0, target);
      device->SetRenderState(rs::kSrcBlend, d3d9::blend::kOne);
      device->SetRenderState(rs::kDestBlend, d3d9::blend::kOne);
      // Maximum blending keeps the stronger of two overlapping values: 0.3 over 0.5 stays 0.5,
      // where adding would give 0.8.
      device->SetRenderState(rs::kBlendOp, d3d9::blendop::kMax);
      device->SetViewport(&m_ReceiverViewport);
      return;
    }
    // Must follow BeginShadowReceivers, whose saved viewport it applies. Drawing goes to the
    // renderer's back buffer, which need not be the target that was set before the pair.
    case ZRenderOp::EndShadowReceivers:
      if (renderer.m_lFillMode == 0 || !device) return;
      device->SetRenderState(rs::kBlendOp, d3d9::blendop::kAdd);
      if (d3d9::Surface* back = renderer.GetBackBufferSurface()) device->SetRenderTarget(0, back);
      device->SetViewport(&m_ReceiverViewport);
      return;
    case ZRenderOp::ApplyShadowBuffer: {
      if (!needs(4) || renderer.m_lFillMode == 0 || !device) return;
      ZD3DSharedResources* shared = ZD3DSharedResources::Get();
      device->SetPixelShader(nullptr);
      device->SetRenderState(rs::kAlphaBlendEnable, 1);
      device->SetRenderState(rs::kAlphaTestEnable, 0);
      // The result is target × (1 − texture) per channel: a target of 0.8 under a texture value of
      // 0.25 becomes 0.6, and black in the texture changes nothing.
      device->SetRenderState(rs::kSrcBlend, d3d9::blend::kZero);
      device->SetRenderState(rs::kDestBlend, d3d9::blend::kInvSrcColor);
      device->SetRenderState(rs::kBlendOp, d3d9::blendop::kAdd);
      device->SetRenderState(rs::kZWriteEnable, 0);
      device->SetRenderState(rs::kFogEnable, 0);
      device->SetTexture(0, renderer.GetSceneTexture(true));
      // Stage 0 passes the texture through unchanged and stage 1 ends the chain, so the quad's
      // vertex colour plays no part.
      device->SetTextureStageState(0, tss::kColorOp, d3d9::top::kSelectArg2);
      device->SetTextureStageState(0, tss::kColorArg1, d3d9::ta::kCurrent);
      device->SetTextureStageState(0, tss::kColorArg2, d3d9::ta::kTexture);
      device->SetTextureStageState(0, tss::kAlphaOp, d3d9::top::kSelectArg2);
      device->SetTextureStageState(0, tss::kAlphaArg1, d3d9::ta::kCurrent);
      device->SetTextureStageState(0, tss::kAlphaArg2, d3d9::ta::kTexture);
      device->SetTextureStageState(1, tss::kColorOp, d3d9::top::kDisable);
      device->SetTextureStageState(1, tss::kAlphaOp, d3d9::top::kDisable);
      device->SetRenderState(rs::kZFunc, d3d9::cmp::kAlways);
      d3d9::SurfaceDesc desc{};
      d3d9::Surface* target = nullptr;
      device->GetRenderTarget(0, &target);
      if (target) target->GetDesc(&desc);
      // GetRenderTarget added a reference; the size has been copied, so it can go at once.
      ReleaseD3DObject(target);
      // The description stays zero without a target, and the divisions below need a real size.
      if (shared && desc.width > 0 && desc.height > 0) {
        const float w = float(desc.width), h = float(desc.height);
        const float x = float(p[0]), y = float(p[1]), width = float(p[2]), height = float(p[3]);
        // Each pixel takes the texel at the same relative place: on an 800 by 600 target, a 400 by
        // 300 rectangle at 200, 150 uses 0.25 to 0.75 both ways.
        shared->Quads().DrawScreenQuadUV(*device, x, y, width, height, 0, x / w, y / h, (x + width) / w,
                                         (y + height) / h);
      }
      // Blending and the depth comparison are put back; depth writes, fog and the stage 0 setup
      // keep the values set above.
      device->SetRenderState(rs::kAlphaBlendEnable, 0);
      device->SetRenderState(rs::kZFunc, d3d9::cmp::kLessEqual);
      return;
    }
    case ZRenderOp::SetScissor: {
      if (!needs(5)) return;
      const float left = WordFloat(p, 0), right = WordFloat(p, 1), bottom = WordFloat(p, 2), top = WordFloat(p, 3);
      // The renderer takes whole pixels of the rectangle: values that are not finite or lie
      // beyond any target would not convert, so such a rectangle turns the scissor off.
      const float limit = 65536.0f;
      // Comparisons with NaN are false, so these tests catch NaN and infinities without a separate
      // check. -10 is usable, 70000 is not.
      const bool usable = std::fabs(left) < limit && std::fabs(right) < limit && std::fabs(bottom) < limit &&
                          std::fabs(top) < limit;
      renderer.SetScissor(usable ? left : 0, usable ? right : 0, usable ? bottom : 0, usable ? top : 0,
                          usable && (p[4] & 0xFFu) != 0);
      return;
    }
    case ZRenderOp::DrawList: {
      // The payload is an array of object pointers: 6 words hold 3 of them in a 64-bit build and 6
      // in a 32-bit one.
      const std::uint32_t items = n / std::uint32_t(sizeof(void*) / 4);
      if (items == 0) return;
      // Any bit stops the list, whichever input it stands for, until a good command of that kind
      // clears it.
      if (m_lInvalid != 0) {
        ++m_Result.skippedDrawLists;
        return;
      }
      ++m_Result.drawLists;
      // The pointers are used in place, so the payload must be aligned for them and the objects
      // must live until the list has run.
      ZRenderDraw::DrawBatches(reinterpret_cast<ZRenderObjectInstance* const*>(p), int(items), int(command.layer), 0,
                               state);
      return;
    }
    case ZRenderOp::RunPostFilter:
      if (!needs(1)) return;
      // A view without a post filter, or with one of another type, casts to null and is passed
      // over.
      if (command.view && device)
        if (auto* filter = dynamic_cast<ZPostFilterWintelD3D*>(command.view->GetPostFilter())) filter->Run(p[0] != 0);
      return;
    case ZRenderOp::BeginStencilMask:
      renderer.BeginStencilMask();
      return;
    case ZRenderOp::MarkStencil:
      renderer.WriteStencilMask();
      return;
    case ZRenderOp::TestStencil:
      renderer.TestStencilMask();
      return;
    case ZRenderOp::FillStencilArea:
      renderer.FillWithFogColour();
      return;
    case ZRenderOp::EndStencilMask:
      renderer.EndStencilMask();
      return;
    case ZRenderOp::ClearDepth:
      if (!renderer.HasStencil() || !device) return;
      device->Clear(0, nullptr, d3d9::clear::kZBuffer, 0, 1.0f, 0);
      // Turns colour writes on again, which SetStencilMark and TestStencilRef switch off.
      device->SetRenderState(rs::kColorWriteEnable, kColourWriteRgb);
      return;
    case ZRenderOp::SetStencilMark:
      if (!renderer.HasStencil() || !device) return;
      device->SetRenderState(rs::kZEnable, 1);
      device->SetRenderState(rs::kZFunc, d3d9::cmp::kLessEqual);
      device->SetRenderState(rs::kStencilEnable, 1);
      device->SetRenderState(rs::kStencilMask, 0xFFFFFFFFu);
      device->SetRenderState(rs::kStencilWriteMask, 0xFFFFFFFFu);
      // The stencil test passes everywhere, so each pixel that also passes the depth test has its
      // stencil replaced by the reference. That is 0 until SetStencilRef changes it. Colour writes
      // are off, so marking shows nothing on screen.
      device->SetRenderState(rs::kStencilFunc, d3d9::cmp::kAlways);
      device->SetRenderState(rs::kStencilPass, d3d9::stencilop::kReplace);
      device->SetRenderState(rs::kStencilRef, 0);
      device->SetRenderState(rs::kColorWriteEnable, 0);
      return;
    case ZRenderOp::SetStencilRef:
      if (needs(1) && renderer.HasStencil() && device) device->SetRenderState(rs::kStencilRef, p[0]);
      return;
    // Sets the stencil test to let through just the pixels whose stencil equals p[0], then draws a
    // quad over the whole target. Colour and depth writes are off and the stencil operations all
    // keep, so under these states the quad alters no pixel. The equality test stays on for later
    // draws until EndStencil.
    case ZRenderOp::TestStencilRef: {
      if (!needs(1) || !renderer.HasStencil() || !device) return;
      device->SetRenderState(rs::kColorWriteEnable, 0);
      device->SetRenderState(rs::kZWriteEnable, 0);
      device->SetRenderState(rs::kZFunc, d3d9::cmp::kAlways);
      device->SetRenderState(rs::kStencilEnable, 1);
      device->SetRenderState(rs::kStencilRef, p[0]);
      device->SetRenderState(rs::kStencilFail, d3d9::stencilop::kKeep);
      device->SetRenderState(rs::kStencilZFail, d3d9::stencilop::kKeep);
      device->SetRenderState(rs::kStencilPass, d3d9::stencilop::kKeep);
      device->SetRenderState(rs::kStencilMask, 0xFFFFFFFFu);
      device->SetRenderState(rs::kStencilWriteMask, 0xFFFFFFFFu);
      device->SetRenderState(rs::kStencilFunc, d3d9::cmp::kEqual);
      for (std::uint32_t stage = 0; stage < 4; ++stage) device->SetTexture(stage, nullptr);
      device->SetStreamSource(0, nullptr, 0, 0);
      device->SetIndices(nullptr);
      device->SetPixelShader(nullptr);
      device->SetVertexShader(nullptr);
      d3d9::SurfaceDesc desc{};
      d3d9::Surface* target = nullptr;
      device->GetRenderTarget(0, &target);
      if (target) target->GetDesc(&desc);
      ReleaseD3DObject(target);
      if (ZD3DSharedResources* shared = ZD3DSharedResources::Get())
        shared->Quads().DrawScreenQuad(*device, 0, 0, float(desc.width), float(desc.height), 0, 0.0f, 1.0f, 1.0f);
      device->SetRenderState(rs::kColorWriteEnable, kColourWriteRgb);
      // The depth comparison returns to normal, but depth writes stay off.
      device->SetRenderState(rs::kZFunc, d3d9::cmp::kLessEqual);
      return;
    }
    case ZRenderOp::EndStencil:
      if (device) device->SetRenderState(rs::kStencilEnable, 0);
      return;
    case ZRenderOp::InvertCullingOff:
      D3DState().invertedCulling = false;
      return;
    case ZRenderOp::InvertCullingOn:
      D3DState().invertedCulling = true;
      return;
    case ZRenderOp::PushRenderTarget:
      PushTarget();
      return;
    case ZRenderOp::PopRenderTarget:
      PopTarget();
      return;
    case ZRenderOp::SetRenderTarget: {
      // Two pointers of two words each, at words 0 and 2. A null one leaves the current surface
      // bound, so this command cannot detach the depth buffer. Nothing is saved here;
      // PushRenderTarget has to come first if the old targets are wanted back.
      if (!needs(4) || !device) return;
      auto* colour = static_cast<d3d9::Surface*>(ZRenderCommandList::PayloadPointer(&command, 0));
      auto* depth = static_cast<d3d9::Surface*>(ZRenderCommandList::PayloadPointer(&command, 2));
      if (colour) device->SetRenderTarget(0, colour);
      if (depth) device->SetDepthStencilSurface(depth);
      // The new target's texture may still be bound for reading from an earlier pass.
      UnbindTextureStages();
      return;
    }
    case ZRenderOp::StretchRect: {
      if (!needs(4) || !device) return;
      auto* source = static_cast<d3d9::Surface*>(ZRenderCommandList::PayloadPointer(&command, 0));
      auto* destination = static_cast<d3d9::Surface*>(ZRenderCommandList::PayloadPointer(&command, 2));
      if (source && destination) device->StretchRect(source, nullptr, destination, nullptr, d3d9::TextureFilter::None);
      return;
    }
    case ZRenderOp::ColorFill: {
      if (!needs(3) || !device) return;
      // The pointer fills words 0 and 1, which puts the colour at word 2.
      auto* surface = static_cast<d3d9::Surface*>(ZRenderCommandList::PayloadPointer(&command, 0));
      if (surface) device->ColorFill(surface, nullptr, p[2]);
      return;
    }
    case ZRenderOp::SetColorWriteEnable:
      if (needs(1) && device) device->SetRenderState(rs::kColorWriteEnable, p[0]);
      return;
    case ZRenderOp::BlurShadowChannel: {
      // The blur reads the shadow map; the shaders take the blurred result in its place.
      ZD3DSharedResources* shared = ZD3DSharedResources::Get();
      // The map pointer takes words 0 and 1 and the flag is the low byte of word 3; word 2 is not
      // read here.
      if (!needs(4) || !shared) return;
      auto* map = static_cast<d3d9::BaseTexture*>(ZRenderCommandList::PayloadPointer(&command, 0));
      shared->m_pBlurSource = map;
      ZBlurTextureWintelD3D& blur = shared->BlurTexture();
      blur.Begin();
      shared->m_pBlurResult = blur.Blur(dynamic_cast<d3d9::Texture*>(map), 2.0f, 0,
                                        ZBlurTextureWintelD3D::kFlagFourTapFirst, (p[3] & 0xFFu) != 0);
      blur.End();
      return;
    }
    case ZRenderOp::SetProjectorIndex:
      // Stored without a range check; ZMaterialObjectReaderD3D::GetProjector answers false for an
      // index past the entry's links.
      if (needs(1)) state.m_lProjectorIndex = p[0];
      return;
    case ZRenderOp::FullScreenFill: {
      if (!needs(5) || !device) return;
      const auto fill = ZRenderCommandList::ReadPayload<ZFullScreenFillPayload>(&command);
      // The three states are read before anything is changed, from the wrapper's own record of
      // them, so that they can be put back after the quad.
      const std::uint32_t zEnable = ZDirect3DDevice::RenderState(rs::kZEnable).current;
      const std::uint32_t zWrite = ZDirect3DDevice::RenderState(rs::kZWriteEnable).current;
      const std::uint32_t colourWrite = ZDirect3DDevice::RenderState(rs::kColorWriteEnable).current;
      device->SetRenderState(rs::kAlphaBlendEnable, 0);
      device->SetRenderState(rs::kAlphaTestEnable, 0);
      if (zEnable != fill.depthTest) device->SetRenderState(rs::kZEnable, fill.depthTest);
      if (zWrite != fill.depthWrite) device->SetRenderState(rs::kZWriteEnable, fill.depthWrite);
      if (colourWrite != fill.colourWriteMask) device->SetRenderState(rs::kColorWriteEnable, fill.colourWriteMask);
      device->SetRenderState(rs::kFogEnable, 0);
      device->SetTexture(0, nullptr);
      device->SetPixelShader(nullptr);
      d3d9::SurfaceDesc desc{};
      d3d9::Surface* target = nullptr;
      device->GetRenderTarget(0, &target);
      if (target) target->GetDesc(&desc);
      ReleaseD3DObject(target);
      // A depth that is not finite falls back to 1.0, the far end of the depth range.
      const float depth = std::isfinite(fill.depth) ? fill.depth : 1.0f;
      if (ZD3DSharedResources* shared = ZD3DSharedResources::Get())
        shared->Quads().DrawScreenQuad(*device, 0, 0, float(desc.width), float(desc.height), fill.colour, depth, 1.0f,
                                       1.0f);
      // The same comparisons as above, so exactly the states that were changed are restored.
      // Blending, alpha test and fog stay off.
      if (zEnable != fill.depthTest) device->SetRenderState(rs::kZEnable, zEnable);
      if (zWrite != fill.depthWrite) device->SetRenderState(rs::kZWriteEnable, zWrite);
      if (colourWrite != fill.colourWriteMask) device->SetRenderState(rs::kColorWriteEnable, colourWrite);
      return;
    }
    case ZRenderOp::SetProjection: {
      if (!needs(16)) return;
      const auto projection = ZRenderCommandList::ReadPayload<d3d9::Matrix>(&command);
      if (!AllFinite(projection)) {
        m_lInvalid |= kInvalidProjection;
        return;
      }
      // Clears the projection bit alone; a view refused earlier still holds back draw lists.
      m_lInvalid &= ~kInvalidProjection;
      state.m_Projection = projection;
      return;
    }
    case ZRenderOp::PushProjection:
      VQ_ASSERT_MSG(m_nProjections < kStackDepth, "a ninth projection pushed");
      // The matrix is saved with its validity, because after a refused projection the context
      // still holds an older matrix. Entries left on this stack are dropped when the next Execute
      // starts, not popped like render targets.
      m_Projections[m_nProjections++] = {state.m_Projection, (m_lInvalid & kInvalidProjection) != 0};
      return;
    case ZRenderOp::PopProjection: {
      VQ_ASSERT_MSG(m_nProjections > 0, "a projection popped from an empty stack");
      const ProjectionRecord& record = m_Projections[--m_nProjections];
      state.m_Projection = record.matrix;
      // Restores the projection bit and leaves the others: push a good projection, have a NaN one
      // refused, and the pop makes draw lists run again.
      m_lInvalid = record.invalid ? (m_lInvalid | kInvalidProjection) : (m_lInvalid & ~kInvalidProjection);
      return;
    }
    case ZRenderOp::SetForegroundMode:
      if (needs(1)) renderer.m_bForegroundMode = p[0] != 0;
      return;
    case ZRenderOp::DefaultStates:
      if (device) device->ApplyDefaultStates();
      return;
  }
  // Opcodes 5, 12, 34, 38 and those past 46 are not commands: skipped.
}

}  // namespace vq
