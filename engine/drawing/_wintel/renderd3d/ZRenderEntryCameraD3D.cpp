#include "engine/drawing/_wintel/renderd3d/ZRenderEntryCameraD3D.h"

#include <algorithm>
#include <cmath>

#include "common/basic/ZAssert.h"
#include "engine/drawing/_wintel/renderd3d/ZDrawSurfaceD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderCommandList.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderDrawD3D.h"
#include "engine/drawing/_wintel/renderd3d/environment/ZRenderEntryReflectorD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/drawing/_wintel/renderd3d/sprites/ZParticleBoxWeather.h"
#include "engine/drawing/_wintel/renderd3d/sprites/ZScreenSprite.h"
#include "engine/drawing/_wintel/renderd3d/sprites/ZSpriteVertices.h"
#include "engine/drawing/draw/IDraw.h"
#include "engine/drawing/draw/ZDrawBuffer.h"
#include "engine/drawing/entry/ZRenderEntryLists.h"
#include "engine/drawing/entry/ZRenderEntryPrims.h"
#include "engine/drawing/entry/ZRenderEntrySprite.h"
#include "engine/drawing/prim/ZPrimSprites.h"
#include "engine/drawing/entry/ZRenderPassContext.h"
#include "engine/drawing/visibility/ZDrawItemFilter.h"
#include "engine/drawing/visibility/ZViewSpace.h"
#include "engine/drawing/visibility/ZVisibleSet.h"
#include "engine/enginedata/particles/ZParticleBox.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/system/modules/ZDrawBufferSimple.h"
#include "engine/system/modules/ZInstanceBatch.h"
#include "engine/system/modules/ZPostFilter.h"
#include "engine/zstdlib/containers/CSharedCom.h"
#include "engine/zstdlib/math/ZCameraView.h"

namespace vq {

namespace {

// What a geom's custom draw writes into during the camera pass: each batch the Sprites material
// can read becomes the keyed sprite entry of its sprite prim (the batch's material), placed
// where the geom says; the entries join the pass behind the collected ones. A particle batch
// (render kind 7) whose material is a particle sprite prim draws the geom's particles in place;
// a particle box's draw record (kind 9, flags 1 and 0) whose material is a snow or rain sprite
// prim draws through a weather block made from it (ZParticleBoxWeather), kept by the camera
// entry until its next pass. A screen sprite batch (kind 9, flags 0 and 0: a light overlay's
// flare element) whose material is a quad sprite prim draws its one record as a quad
// (ZScreenSprite), placed in the camera's space. A window object's sprite block (flags 1 and 0,
// its draw layer 1..16 in the render-kind slot) whose material is a 2D sprite prim draws its
// screen rectangles in place; a block of a 3D sprite prim (a read-out's digits) its
// four-cornered sprites the same way. Other batches (blood) hand records of other layouts, which the
// sprite records must not be read from.
class SpriteBatches final : public ZDrawBufferSimple {
 public:
  static constexpr int kParticleRenderKind = 7;
  static constexpr int kMaxSpriteLayer = 16;

  SpriteBatches(ZDrawBufferEntries& entries, ZRenderDrawD3D& draw,
                std::vector<std::unique_ptr<ZParticleBoxWeather>>& weather,
                std::vector<std::unique_ptr<ZScreenSprite>>& screen, const ZCameraView& view)
      : m_Entries(entries), m_Draw(draw), m_Weather(weather), m_Screen(screen) {
    m_Camera.rot = view.rotation;
    m_Camera.pos = view.position;
  }
  void AddBatch(std::uint32_t material, const void* batch, const ZMat3& rotation, const ZVec3& position,
                int renderKind, int flag, int secondFlag) override {
    if (material == 0 || !batch) return;
    if (renderKind == kRenderKindInstances) {
      AddInstances(material, *static_cast<const ZInstanceBatch*>(batch));
      return;
    }
    const ZEntryPrim prim = ViewEntryPrim(material);
    if (prim.Type() != primdata::kTypeSprite) return;
    const std::uint32_t kind = prim.U32(primdata::sprite::kKind);
    const void* block = nullptr;
    ZMatPos placement{rotation, position};
    if (renderKind == kParticleRenderKind && kind == spritevertex::kKindParticle) {
      block = batch;
    } else if (renderKind == kParticleBoxRenderKind && flag == 1 && secondFlag == 0 &&
               (kind == spritevertex::kKindSnow || kind == spritevertex::kKindRain)) {
      if (m_nWeather == m_Weather.size()) m_Weather.push_back(std::make_unique<ZParticleBoxWeather>());
      block = m_Weather[m_nWeather]->Build(*static_cast<const ZParticleBoxDraw*>(batch), kind);
      if (block) ++m_nWeather;
    } else if ((kind == spritevertex::kKind2D || kind == spritevertex::kKind3D) && flag == 1 && secondFlag == 0 &&
               renderKind >= 1 && renderKind <= kMaxSpriteLayer) {
      block = batch;
    } else if (renderKind == kParticleBoxRenderKind && flag == 0 && secondFlag == 0 &&
               kind == spritevertex::kKindQuad) {
      if (m_nScreen == m_Screen.size()) m_Screen.push_back(std::make_unique<ZScreenSprite>());
      block = m_Screen[m_nScreen]->Build(*static_cast<const ZSpriteBlock*>(batch));
      if (block) ++m_nScreen;
      placement = ZScreenSprite::WorldPlacement(rotation, position, m_Camera);
    }
    if (!block) return;
    ZRenderEntry* entry = m_Entries.AddKeyedEntryAt(material, 0, placement.rot, placement.pos, 0, 0);
    if (entry && entry->GetKind() == kRenderEntrySprite)
      static_cast<ZRenderEntrySprite*>(entry)->SetSpriteBlock(static_cast<const primsprite::ZSpriteBlock*>(block));
  }

 private:
  // An instance batch: the keyed entry of its mesh (a model or mesh prim), placed at its first
  // record so that its level of detail is the nearest instance's, draws one part per record.
  void AddInstances(std::uint32_t mesh, const ZInstanceBatch& batch) {
    if (batch.count == 0 || !batch.first) return;
    const ZEntryPrim prim = ViewEntryPrim(mesh);
    if (prim.Type() != primdata::kTypeModel && prim.Type() != primdata::kTypeMesh) return;
    // The batch chose its mesh for its level of detail: every level of the mesh is drawn.
    ZRenderEntry* entry = m_Entries.AddKeyedEntry(mesh, kAllLevels);
    if (!entry) return;
    entry->SetTransform(batch.first->rotation, batch.first->position);
    m_Draw.AddInstanceBatch(entry, &batch);
  }

  static constexpr std::uint32_t kAllLevels = 0xFF;

  ZDrawBufferEntries& m_Entries;
  ZRenderDrawD3D& m_Draw;
  std::vector<std::unique_ptr<ZParticleBoxWeather>>& m_Weather;  // the camera entry's, reused each pass
  std::size_t m_nWeather = 0;
  std::vector<std::unique_ptr<ZScreenSprite>>& m_Screen;  // the camera entry's, reused each pass
  std::size_t m_nScreen = 0;
  ZMatPos m_Camera;  // the camera's world rotation and position
};

}  // namespace

namespace camerapass {

ZPassViewport CameraViewport(const ZViewRect& view, const float fractions[4]) {
  const float x0 = float(view.x0), y0 = float(view.y0);
  const float w = float(view.x1) - x0, h = float(view.y1) - y0;
  // Each edge on its own, so that cameras sharing an edge share its pixel.
  const auto edge = [](float v) { return v > 0.0f ? std::uint32_t(v) : 0u; };
  const std::uint32_t left = edge(x0 + w * fractions[0]);
  const std::uint32_t top = edge(y0 + h * fractions[1]);
  const std::uint32_t right = edge(x0 + w * (fractions[0] + fractions[2]));
  const std::uint32_t bottom = edge(y0 + h * (fractions[1] + fractions[3]));
  return ZPassViewport{left, top, right > left ? right - left : 0u, bottom > top ? bottom - top : 0u};
}

ZMatPos ViewTransform(const ZMatPos& world) {
  ZMatPos out;
  ZMat3::Transpose(out.rot, world.rot);
  ZVec3 local;
  ZMat3::InvRotateVec(local, world.pos, world.rot);
  out.pos = ZVec3{-local.x, -local.y, -local.z};
  return out;
}

void CameraPlane(float out[4], const ZMatPos& world) {
  const ZVec3& forward = world.rot.row0;
  out[0] = -forward.x;
  out[1] = -forward.y;
  out[2] = -forward.z;
  out[3] = ZVec3::Dot(forward, world.pos);
}

float CameraLodScale(float fov) { return std::tan(fov * 0.5f) / std::tan(kReferenceHalfFov) * 0.01f; }

std::uint32_t CameraRenderFlags(std::uint32_t debugFlags, std::uint32_t cameraFlags) {
  std::uint32_t flags = debugFlags;
  if (cameraFlags & kFlagRenderBit1) flags += 2;
  if (cameraFlags & kFlagRenderBit0) flags += 1;
  return flags;
}

int PassClearMode(int mode, std::uint32_t cameraFlags, bool noLetterbox) {
  if (cameraFlags & kFlagClearModeZero) return kClearColour;
  if (mode == kClearLetterbox && noLetterbox) return kClearColour;
  return mode;
}

void CallCustomDraws(ZRenderEntry* const* entries, int count, const ZCameraView& view, ZDrawBufferSimple& batches) {
  for (int i = 0; i < count; ++i) {
    ZRenderEntry* custom = entries[i];
    if (!(custom->GetListMask() & entrylist::kCustomDraw)) continue;
    VQ_ASSERT_MSG(custom->GetKind() == kRenderEntryGeom || custom->GetKind() == kRenderEntryDeformer,
                  "a custom draw that is not a geom");
    ZGEOM* drawer = custom->GetBaseGeom() ? custom->GetBaseGeom()->GetGeom() : nullptr;
    if (!drawer) continue;
    drawer->CustomDraw(&batches, &view);
  }
}

void ApplyRoomWalkSwitch(ZViewSpace& space, bool roomWalk) {
  if (!roomWalk || !space.GetRoomMode()) return;
  ZSceneServices* scene = FindSceneServices();
  ZGEOM* root = scene ? scene->GetRootGeom() : nullptr;
  if (!root || !root->GetBaseGeom()->IsKindOf(&geomclass::ZROOM)) return;
  space.SetRoomMode(false);
  space.SetRoot(root);
}

}  // namespace camerapass

namespace camera_entry_d3d {

// Process-wide: every camera entry reads the same scene value when it is made.
bool g_bDotFade = false;

}  // namespace camera_entry_d3d

ZRenderEntryCameraD3D::ZRenderEntryCameraD3D(const ZRenderEntryRequest& request) : ZRenderEntryCamera(request) {
  std::int32_t value = 0;
  ZSceneServices* scene = FindSceneServices();
  if (CSharedCom* values = scene ? scene->GetLevelValues() : nullptr)
    values->GetIntKind("PC_XBOX_EnableDotFadeDropShadows", &value);
  camera_entry_d3d::g_bDotFade = value != 0;
}

bool ZRenderEntryCameraD3D::IsDotFadeOn() { return camera_entry_d3d::g_bDotFade; }

namespace camera_entry_d3d {

// Working sizes of one pass (the stack holds them).
constexpr int kMaxEntries = 2048;
constexpr std::uint32_t kAlphaOpaque = 0xFF000000u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// One camera pass: what every step reads, and the commands steps share.
struct Pass {
  ZRenderCommandList& list;
  ZRenderEntryCameraD3D& entry;
  ZCAMERA& camera;
  ZRenderWintelD3D& render;
  IView* view;
  ZCameraView cameraView{};
  camerapass::ZPassViewport viewport{};
  int clearMode = 0;
  std::uint32_t clearColour = 0;   // 0x00RRGGBB
  std::uint32_t borderColour = 0;  // 0x00RRGGBB

  void Viewport(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) { list.SetViewport(x, y, w, h); }
  void CameraViewport() { Viewport(viewport.x, viewport.y, viewport.width, viewport.height); }
  // The projection of the camera view for the camera's viewport (far plane at infinity).
  void BuildProjection(d3d9::Matrix& out, bool foreground) const {
    const float rect[4] = {float(viewport.x), float(viewport.y), float(viewport.width), float(viewport.height)};
    render.BuildProjection(out, cameraView, rect, true, foreground);
  }
  // The two letterbox bands above and below the picture, cleared with the border colour.
  void ClearBands() {
    const std::uint32_t sw = std::uint32_t(render.GetScreenWidth()), sh = std::uint32_t(render.GetScreenHeight());
    const std::uint32_t below = viewport.y + viewport.height < sh ? sh - viewport.y - viewport.height : 0u;
    Viewport(0, 0, sw, viewport.y);
    list.Clear(kClearTargetAndDepth, borderColour);
    Viewport(0, sh - below, sw, below);
    list.Clear(kClearTargetAndDepth, borderColour);
  }
  // The scene's clear (the mode already replaced as the pass does).
  void ClearScene() {
    if (clearMode == camerapass::kClearLetterbox) {
      if (clearColour == 0 && borderColour == 0) {
        Viewport(0, 0, std::uint32_t(render.GetScreenWidth()), std::uint32_t(render.GetScreenHeight()));
        list.Clear(kClearTargetAndDepth, 0);
        CameraViewport();
      } else {
        ClearBands();
        CameraViewport();
        list.Clear(kClearTargetAndDepth, clearColour);
      }
    } else if (clearMode == camerapass::kClearDepth) {
      list.Clear(kClearDepthOnly, 0);
    } else if (clearMode == camerapass::kClearColour) {
      list.Clear(kClearTargetAndDepth, clearColour);
    } else {
      list.Clear(kClearTargetAndDepth, clearColour | kAlphaOpaque);
    }
  }
  void SetView(float fogStart, float fogEnd, std::uint32_t fogColour) {
    ZSetViewPayload payload{};
    const ZMatPos& world = entry.GetTransform();
    payload.view = camerapass::ViewTransform(world);
    payload.projection = entry.GetProjection();
    payload.fogStart = fogStart;
    payload.fogEnd = fogEnd;
    payload.fogColour = fogColour;
    payload.renderFlags = entry.GetRenderFlags();
    camerapass::CameraPlane(payload.cameraPlane, world);
    list.SetView(view, payload, &entry);
  }
  void CameraView() { SetView(cameraView.distances[0], cameraView.distances[1], FogColour()); }
  std::uint32_t FogColour() const { return cameraView.clearColor; }
  // The foreground projection around `body`; the projection stack keeps the scene's.
  template <typename Body>
  void WithForegroundProjection(Body body) {
    d3d9::Matrix foreground;
    BuildProjection(foreground, true);
    list.Begin(ZRenderOp::PushProjection);
    list.SetProjection(foreground);
    body();
    list.Begin(ZRenderOp::PopProjection);
  }
  // Foreground items after a depth-only clear, with the foreground projection.
  int ForegroundPass(ZRenderItem* const* items, int count) {
    int written = 0;
    list.SetForegroundMode(true);
    list.Clear(kClearDepthOnly, 0);
    WithForegroundProjection([&] {
      written += ZRenderDrawD3D::WriteLayerDrawList(list, items, count, 1, viewlayer::kForeground, blendmask::kAll);
      written += ZRenderDrawD3D::WriteLayerDrawList(list, items, count, 7, viewlayer::kForeground, blendmask::kAll);
    });
    list.SetForegroundMode(false);
    return written;
  }

  static constexpr std::uint32_t kClearTargetAndDepth = 3;
  static constexpr std::uint32_t kClearDepthOnly = 2;
  static constexpr std::uint32_t kClearTargetOnly = 1;
};

}  // namespace camera_entry_d3d

void ZRenderEntryCameraD3D::Render(ZRenderCommandList* commands, ZRenderEntry* requesting, ZViewSpace* viewSpace,
                                   IView* view, ZRenderPassContext* context) {
  using camera_entry_d3d::Pass;
  (void)requesting;
  ZGEOM* geom = m_pRecord ? m_pRecord->GetGeom() : nullptr;
  ZCAMERA* camera = geom && geom->IsKindOf<ZCAMERA>() ? static_cast<ZCAMERA*>(geom) : nullptr;
  auto* render = view ? dynamic_cast<ZRenderWintelD3D*>(view->GetRenderer()) : nullptr;
  auto* draw = render ? dynamic_cast<ZRenderDrawD3D*>(render->GetDraw()) : nullptr;
  if (!camera || !commands || !viewSpace || !render || !draw) return;
  ZRenderCommandList& list = *commands;
  Pass pass{list, *this, *camera, *render, view};
  const std::uint32_t flags = camera->m_lCameraFlags;

  // The states the camera drawn before left (the blending of its light passes, their depth
  // bias) go: its ambient pass draws opaque, whatever was drawn before it.
  list.Begin(ZRenderOp::DefaultStates);
  // 1, 2. Colour writes; the camera's view and the view space; the sort origin.
  list.SetColorWriteEnable(7);
  ZCameraSource source;
  camera->FillCameraSource(source);
  pass.cameraView.SetFromCamera(source);
  viewSpace->Setup(pass.cameraView);
  m_fLodScale = camerapass::CameraLodScale(pass.cameraView.fov);
  ZLodRequest sortData;
  sortData.m_fScale = m_fLodScale;
  sortData.m_vViewPosition = m_Transform.pos;
  // 3, 4. Viewport and projection.
  const float fractions[4] = {camera->m_fViewX, camera->m_fViewY, camera->m_fViewW, camera->m_fViewH};
  pass.viewport = camerapass::CameraViewport(view->GetViewport(), fractions);
  pass.BuildProjection(m_Projection, false);
  // 6, 7. Render flags; the walk sees lights unless the light passes are off.
  SetRenderFlags(camerapass::CameraRenderFlags(render->m_lDebugFlags, flags));
  ZVisibleSet visible;
  visible.Clear();
  const bool walkLights = (GetRenderFlags() & 2u) == 0;
  viewSpace->RunCameraVisibility(visible, this, walkLights);
  // The geoms the camera keeps drawn join whatever the walk found (a character whose
  // animation carries the camera, a display over the view, a shown window's subject).
  ZBaseGeom* alwaysDrawn[ZCAMERA::kMaxAlwaysDrawGeoms];
  int alwaysDrawnCount = 0;
  for (int i = 0; i < camera->GetAlwaysDrawCount(); ++i) {
    if (ZBaseGeom* record = GetBaseGeomFromRef(camera->GetAlwaysDrawGeom(i))) alwaysDrawn[alwaysDrawnCount++] = record;
  }
  viewSpace->AddAlwaysDrawnGeoms(visible, alwaysDrawn, alwaysDrawnCount, walkLights);
  // 8. The pass's entry lists hang on the frame's while the pass runs.
  ZRenderEntryLists lists;
  ZRenderEntryLists* outerLists = context ? context->m_pLists : nullptr;
  if (context) {
    lists.SetParent(context->m_pFrameLists);
    context->m_pLists = &lists;
  }
  ZRenderEntry* entries[camera_entry_d3d::kMaxEntries];
  int count = draw->CollectEntries(entries, camera_entry_d3d::kMaxEntries, visible.GetItems(), visible.GetTotal(),
                                   &lists, this);
  // 9. Custom draws: geoms hand their sprite batches to the pass, which appends their keyed
  // entries behind the collected ones.
  const ZViewRect viewRect = view->GetViewport();
  ZDrawBufferEntries appended(*draw, entries + count, camera_entry_d3d::kMaxEntries - count,
                              int(viewRect.x1 - viewRect.x0), int(viewRect.y1 - viewRect.y0),
                              std::max(render->GetScreenWidth(), 1), std::max(render->GetScreenHeight(), 1));
  SpriteBatches batches(appended, *draw, m_BoxWeather, m_ScreenSprites, pass.cameraView);
  const ZRenderEntryLists::List& customDraws = lists.GetList(2);
  camerapass::CallCustomDraws(customDraws.m_pEntries, int(customDraws.m_nCount), pass.cameraView, batches);
  count += appended.GetCount();
  // 10. The sorted items; foreground items join the main passes unless drawn apart.
  const bool separateForeground = (flags & camerapass::kFlagSeparateForeground) != 0;
  sortData.m_nQuerySelector = 0;
  sortData.m_nQueryArgument = separateForeground ? 1 : 0;
  ZRenderItem* items[ZRenderDrawD3D::kMaxSortedItems];
  const int itemCount = draw->BuildSortedDrawItems(items, 0, entries, count, sortData);
  const std::uint8_t mainLayers = ZDrawItemFilter::MainViewLayers(separateForeground);
  const auto layer = [&](int index, std::uint8_t viewLayers, std::uint8_t blend) {
    return ZRenderDrawD3D::WriteLayerDrawList(list, items, itemCount, index, viewLayers, blend);
  };
  // 11. The environment stage: cube faces and reflections before the scene's own target.
  RenderEnvironment(list, lists, viewSpace, view, context);
  // 12. The target: the device's, or the view's own surface.
  auto* surface = view->HasOwnSurface() ? dynamic_cast<ZDrawSurfaceD3D*>(view->GetDrawSurface()) : nullptr;
  if (surface && surface->IsReady())
    list.SetRenderTarget(surface->GetColourSurface(), surface->GetDepthSurface());
  else
    list.SetRenderTarget(render->GetBackBufferSurface(), render->GetDepthSurface());
  pass.CameraViewport();
  // 13. The clear.
  pass.clearMode = camerapass::PassClearMode(camera->m_lViewMode, flags, render->m_bNoLetterbox);
  pass.clearColour = camera->m_lClearColor & 0xFFFFFFu;
  if (!(flags & camerapass::kFlagNoClear)) pass.ClearScene();
  // 14, 15. The view, then the ambient layer.
  pass.CameraView();
  layer(1, mainLayers, blendmask::kOpaque);
  // 16. The dynamic character shadows.
  int projectorPasses = 0;
  RenderDynamicShadows(list, view, lists, projectorPasses);
  // 17. The light passes.
  const ZRenderEntryLists::List& lights = lists.GetList(1);
  for (std::uint32_t i = 0; i < lights.m_nCount; ++i) lights.m_pEntries[i]->Render(commands, this, viewSpace, view, context);
  // 18. The refraction mask of the entries that render into textures, and the scene copy
  // refractive materials read.
  const ZRenderEntryLists::List& environment = lists.GetList(3);
  if (environment.m_nCount > 0) {
    list.FullScreenFill(ZFullScreenFillPayload{0, 8, 0, 0, 1.0f});
    list.SetColorWriteEnable(8);
    ZLodRequest maskData;
    maskData.m_fScale = m_fLodScale;
    maskData.m_vViewPosition = m_Transform.pos;
    draw->WriteEntryDrawList(list, view, environment.m_pEntries, int(environment.m_nCount), maskData, 13,
                             viewlayer::kMain, blendmask::kOpaque);
    list.SetColorWriteEnable(15);
    list.StretchRect(render->GetBackBufferSurface(), render->GetPostFilterTargetSurface(1));
  }
  // 19. The opaque remainder, then the transparent layers.
  for (int index : {6, 7, 8}) layer(index, mainLayers, blendmask::kOpaque);
  for (int index : {1, 7, 8}) layer(index, mainLayers, blendmask::kTransparent);
  // 20. The additive texture projections.
  RenderTextureProjections(list, projectorPasses, lists.GetList(0), view, m_Transform.pos, m_fLodScale, true, 16);
  // 21. The post filter's pre-passes and the filter itself.
  bool foregroundPending = separateForeground;
  ZPostFilter* filter = view->GetPostFilter();
  if ((flags & camerapass::kFlagPostFilter) && filter) {
    if (filter->GetGlowBrightness() > 0.0f && filter->GetGlowBlur() > 0.0f) {
      list.Begin(ZRenderOp::PushRenderTarget);
      list.SetRenderTarget(render->IsAntiAliased() ? render->GetMultisampledSceneSurface() : filter->GetGlowSurface(),
                           nullptr);
      list.SetColorWriteEnable(7);
      list.Clear(Pass::kClearTargetOnly, camera_entry_d3d::kAlphaOpaque);
      pass.CameraViewport();
      pass.CameraView();
      if (foregroundPending) {
        list.SetForegroundMode(true);
        pass.WithForegroundProjection([&] {
          list.SetColorWriteEnable(0);
          layer(1, viewlayer::kForeground, blendmask::kAll);
          list.SetColorWriteEnable(7);
        });
        list.SetForegroundMode(false);
      }
      layer(1, viewlayer::kGlow, blendmask::kAll);
      ZRenderEntry* meshes[ZRenderEntryLists::kMaxEntries];
      int meshCount = 0;
      const ZRenderEntryLists::List& shadowMeshes = lists.GetList(4);
      for (std::uint32_t i = 0; i < shadowMeshes.m_nCount; ++i)
        if (!(shadowMeshes.m_pEntries[i]->GetState() & entrystate::kLatePass)) meshes[meshCount++] = shadowMeshes.m_pEntries[i];
      draw->WriteEntryDrawList(list, view, meshes, meshCount, sortData, 4, viewlayer::kGlow | viewlayer::kForeground,
                               blendmask::kAll);
      if (render->IsAntiAliased())
        list.StretchRect(render->GetMultisampledSceneSurface(), filter->GetGlowSurface());
      list.Begin(ZRenderOp::PopRenderTarget);
    }
    // The depth pre-pass, taken back when it draws nothing.
    const ZRenderCommandMark mark = list.GetMark();
    list.Begin(ZRenderOp::PushRenderTarget);
    list.SetRenderTarget(render->GetPostFilterSurface(true), nullptr);
    const int depthMode = pass.clearMode;
    if (depthMode == camerapass::kClearLetterbox) pass.ClearBands();
    pass.CameraViewport();
    list.Clear(depthMode == camerapass::kClearDepth ? Pass::kClearDepthOnly : Pass::kClearTargetOnly,
               camera_entry_d3d::kWhite);
    pass.SetView(0.0f, pass.cameraView.farClip * 0.5f, camera_entry_d3d::kWhite);
    int written = 0;
    const bool opaqueDepth = filter->WantsOpaqueDepthPass();
    if (opaqueDepth) written += layer(9, viewlayer::kMain, blendmask::kAll);
    written += layer(10, viewlayer::kDepth, blendmask::kAll);
    if (foregroundPending && opaqueDepth) {
      list.SetForegroundMode(true);
      list.Clear(Pass::kClearDepthOnly, 0);
      pass.WithForegroundProjection([&] { written += layer(9, viewlayer::kForeground, blendmask::kAll); });
      list.SetForegroundMode(false);
    }
    list.Begin(ZRenderOp::PopRenderTarget);
    if (written == 0) list.Rollback(mark);
    // 21, 22. The foreground pass, then the filter.
    if (foregroundPending) {
      pass.ForegroundPass(items, itemCount);
      foregroundPending = false;
    }
    list.RunPostFilter(view, written != 0);
  }
  if (foregroundPending) pass.ForegroundPass(items, itemCount);
  // 23. The pass's lists go.
  if (context) context->m_pLists = outerLists;
}

void ZRenderEntryCameraD3D::RenderEnvironment(ZRenderCommandList& list, const ZRenderEntryLists& lists,
                                              ZViewSpace* viewSpace, IView* view, ZRenderPassContext* context) {
  ZGEOM* geom = m_pRecord ? m_pRecord->GetGeom() : nullptr;
  ZCAMERA* camera = geom && geom->IsKindOf<ZCAMERA>() ? static_cast<ZCAMERA*>(geom) : nullptr;
  auto* render = view ? dynamic_cast<ZRenderWintelD3D*>(view->GetRenderer()) : nullptr;
  auto* draw = render ? dynamic_cast<ZRenderDrawD3D*>(render->GetDraw()) : nullptr;
  if (!camera || !render || !draw) return;
  ZCameraSource source;
  camera->FillCameraSource(source);
  ZCameraView cameraView;
  cameraView.SetFromCamera(source);
  // Samplers render at once; every other entry of the list is a reflector, numbered in order.
  const ZRenderEntryLists::List& environment = lists.GetList(3);
  ZRenderEntry* reflectors[ZRenderEntryLists::kMaxEntries];
  int reflectorCount = 0;
  for (std::uint32_t i = 0; i < environment.m_nCount; ++i) {
    ZRenderEntry* entry = environment.m_pEntries[i];
    if (entry->GetKind() == kRenderEntryEnvSampler)
      entry->Render(&list, this, viewSpace, view, context);
    else
      reflectors[reflectorCount++] = entry;
  }
  if (reflectorCount == 0) return;
  // The reflection target, cleared, with the camera's viewport and view.
  const float fractions[4] = {camera->m_fViewX, camera->m_fViewY, camera->m_fViewW, camera->m_fViewH};
  const camerapass::ZPassViewport viewport = camerapass::CameraViewport(view->GetViewport(), fractions);
  list.Begin(ZRenderOp::PushRenderTarget);
  list.SetRenderTarget(render->GetPostFilterTargetSurface(0), render->GetPostFilterDepthSurface());
  list.Clear(camera_entry_d3d::Pass::kClearTargetAndDepth, (camera->m_lClearColor & 0xFFFFFFu) | 0xFF000000u);
  list.SetViewport(viewport.x, viewport.y, viewport.width, viewport.height);
  ZSetViewPayload payload{};
  payload.view = camerapass::ViewTransform(m_Transform);
  payload.projection = m_Projection;
  payload.fogStart = cameraView.distances[0];
  payload.fogEnd = cameraView.distances[1];
  payload.fogColour = 0;
  payload.renderFlags = GetRenderFlags();
  list.SetView(view, payload, this);
  // Each reflector's area marked with its number.
  ZLodRequest markData;
  markData.m_fScale = m_fLodScale;
  markData.m_vViewPosition = m_Transform.pos;
  list.Begin(ZRenderOp::SetStencilMark);
  for (int n = 0; n < reflectorCount; ++n) {
    list.SetStencilRef(std::uint32_t(n + 1));
    draw->WriteEntryDrawList(list, view, &reflectors[n], 1, markData, 0, viewlayer::kMain, blendmask::kAll);
  }
  list.Begin(ZRenderOp::ClearDepth);
  // The mirrored views turn the winding over.
  list.Begin(ZRenderOp::InvertCullingOn);
  for (int n = 0; n < reflectorCount; ++n)
    if (reflectors[n]->GetKind() == kRenderEntryReflector)
      static_cast<ZRenderEntryReflectorD3D*>(reflectors[n])
          ->RenderReflection(list, this, cameraView, view, context, std::uint32_t(n + 1));
  list.Begin(ZRenderOp::InvertCullingOff);
  list.Begin(ZRenderOp::EndStencil);
  list.Begin(ZRenderOp::PopRenderTarget);
}

}  // namespace vq
