#include "engine/drawing/_wintel/renderd3d/ZRenderDrawD3D.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "common/basic/ZAssert.h"
#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"
#include "engine/drawing/_wintel/renderd3d/ZEngineConstants.h"
#include "engine/drawing/_wintel/renderd3d/ZMaterialDrawContext.h"
#include "engine/drawing/_wintel/renderd3d/ZMaterialObjectReaderD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderEntryD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderViewD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialInstanceD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialSubClassD3D.h"
#include "engine/drawing/entry/ZRenderEntryBones.h"
#include "engine/drawing/entry/ZRenderEntryLists.h"
#include "engine/drawing/entry/ZRenderPassContext.h"
#include "engine/drawing/entry/ZVisibleItem.h"
#include "engine/drawing/material/ZRenderObject.h"
#include "engine/drawing/module/ZRenderBaseDll.h"
#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/drawing/prim/ZPrimData.h"
#include "engine/drawing/visibility/ZDrawItemFilter.h"
#include "engine/drawing/visibility/ZViewSpace.h"
#include "engine/drawing/water/ZWaterManager.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/drawing/lighting/ZStaticShadowSampling.h"
#include "engine/zstdlib/math/ZCameraView.h"

namespace vq {

namespace {

// The pixel aspect PrepareFrame gives the cameras: the render window's square pixels.
constexpr float kPixelAspect = 1.0f;

}  // namespace

ZRenderDrawD3D::ZRenderDrawD3D() = default;

// The views go while this object's own entry release still runs.
ZRenderDrawD3D::~ZRenderDrawD3D() { Shutdown(); }

IView* ZRenderDrawD3D::CreateViewObject(ZRender* render, int index, int key) {
  return new (ZSourceTag{"engine\\drawing\\_wintel\\renderd3d\\renderdrawd3d", 794})
      ZRenderViewD3D(render, this, index, key);
}

// --- the frame

void ZRenderDrawD3D::PrepareFrame() {
  ZRenderDraw::PrepareFrame();
  // Every camera of every view gets its render entry, so that DrawFrame finds it by its
  // record. The cameras are collected as one group of visible items.
  ZVisibleItem records[kMaxCameraRecords];
  const ZVisibleItem* items[kMaxCameraRecords];
  int count = 0;
  bool refused = false;
  for (int v = 0; v < GetViewCount(); ++v) {
    IView* view = GetView(v);
    const ZViewRect viewport = view->GetViewport();
    for (int c = 0; c < view->GetCameraCount(); ++c) {
      ZCAMERA* camera = view->GetCamera(c);
      if (!camera || !camera->GetBaseGeom()) continue;
      if (count >= kMaxCameraRecords) {
        refused = true;
        continue;
      }
      camera->SetupProjection(camera->m_fFov, camera->m_fNearClip, camera->m_fFarClip,
                              float(viewport.x1 - viewport.x0), float(viewport.y1 - viewport.y0), kPixelAspect);
      ZVisibleItem& item = records[count];
      item = ZVisibleItem{};
      camera->GetWorldTransform(item.m_mRotation, item.m_vPosition);
      item.m_vCenter = item.m_vPosition;
      item.m_pRecord = camera->GetBaseGeom();
      items[count] = &item;
      ++count;
    }
  }
  if (refused) Log("draw: more than %d cameras in the views; the rest are not drawn\n", kMaxCameraRecords);
  if (count == 0) return;
  ZRenderEntryLists lists;
  ZRenderEntry* entries[kMaxCameraRecords];
  CollectEntries(entries, kMaxCameraRecords, items, count, &lists, nullptr);
}

// --- entry parts

void ZRenderDrawD3D::PrepareObjectFromEntry(const ZRenderObjectInstance& object, ZMaterialDrawContext& context) {
  // An object whose vertices are its geom's own (not moved into world space on the CPU) draws
  // where its entry is.
  context.m_ObjectTransform = object.GetEntry() ? object.GetEntry()->GetTransform() : ZMaterialDrawContext::Identity();
  context.m_pBonePalette = nullptr;
  context.m_lBonePaletteFloats = 0;
  context.m_pBoneLights = nullptr;
  context.m_bBoneLightsMarker = false;
  const auto* entry = dynamic_cast<const ZRenderEntryBonesD3D*>(object.GetEntry());
  if (!entry) return;
  ZEntryDrawCall call;
  ZLodRequest request;
  entry->FillDrawCall(call, request);
  context.m_ObjectTransform = call.m_Transform;
  // The character's bone source holds the lights its skeleton update gathered for it: skinned
  // vertices, which the CPU does not light, take them in the shaders.
  context.m_pBoneLights = static_cast<const float*>(call.m_pBoneSource);
  if (!call.m_pBoneMatrices) return;
  context.m_pBonePalette = call.m_pBoneMatrices;
  context.m_lBonePaletteFloats = std::uint32_t(entry->GetBoneCount()) * ZRenderEntryBones::kMatrixFloats;
}

namespace render_draw_d3d {

bool IsLiveRecord(const ZBaseGeom* record) {
  const ZGeomBuffer& buffer = GetGeomBuffer();
  return buffer.RecordAt(buffer.IndexOf(record)) == record;
}

// The frame's objects, each drawn as one part prepared from its entry; an entry drawing an
// instance batch draws one part per record.
class EntryPartSource final : public ZMaterialPartSource {
 public:
  explicit EntryPartSource(ZRenderDrawD3D& draw) : m_Draw(draw) {}
  std::uint32_t GetPartCount(const ZRenderObjectInstance& object) const override {
    const ZInstanceBatch* batch = m_Draw.FindInstanceBatch(object.GetEntry());
    return batch ? batch->count : 1;
  }
  void PreparePart(const ZRenderObjectInstance& object, std::uint32_t part,
                   ZMaterialDrawContext& context) const override {
    ZRenderDrawD3D::PrepareObjectFromEntry(object, context);
    const ZInstanceBatch* batch = m_Draw.FindInstanceBatch(object.GetEntry());
    if (!batch || part >= batch->count) return;
    const ZInstanceRecord& record = batch->first[part];
    context.m_ObjectTransform = ZMatPos{record.rotation, record.position};
    context.m_pBonePalette = m_Draw.SkinningPalette(record.palette);
    context.m_lBonePaletteFloats = context.m_pBonePalette ? kInstancePaletteMatrices * 12 : 0;
    context.m_pBoneLights = reinterpret_cast<const float*>(record.lighting);
  }

 private:
  ZRenderDrawD3D& m_Draw;
};

}  // namespace render_draw_d3d

void ZRenderDrawD3D::DrawFrame(ZRender* render) {
  auto* renderer = dynamic_cast<ZRenderWintelD3D*>(render);
  if (!renderer) return;
  // 1. The pairs of the last frame go. (Entries let go of deleted records as the scene
  // deletes them: the scene's geom control reports each deletion to the render module.)
  m_nPairs = 0;
  m_InstanceBatches.clear();
  m_SkinnedPalettes.clear();
  // The decals let go of deleted geoms too, then make the meshes of the new ones.
  GetDecals().ForgetDeadRecords(&render_draw_d3d::IsLiveRecord);
  GetDecals().ProcessFrame();
  // 2. The views of this renderer, in drawing order (never more than the draw object holds).
  IView* views[kMaxFrameViews];
  int viewCount = 0;
  for (int v = 0; v < GetViewCount() && viewCount < kMaxFrameViews; ++v)
    if (GetView(v)->GetRenderer() == render) views[viewCount++] = GetView(v);
  // 3. The draw context draws for this renderer.
  ZMaterialDrawContext& context = renderer->GetDrawContext();
  context.m_pRenderer = renderer;
  if (const ZRenderBaseDll* module = ZRenderBaseDll::Current())
    context.m_pPrims = dynamic_cast<ZPrimControlWintel*>(const_cast<ZRenderBaseDll*>(module)->GetPrimControl());
  if (!m_pObjectReader || m_pReaderPrims != context.m_pPrims || m_ReaderFinder != GetStaticShadowFinder()) {
    m_ReaderFinder = GetStaticShadowFinder();
    m_pObjectReader = std::make_unique<ZMaterialObjectReaderD3D>(m_ReaderFinder);
    m_pReaderPrims = context.m_pPrims;
  }
  context.m_pObjects = m_pObjectReader.get();
  // 4. The keyed entries of this frame are fetched from the hash while the passes record.
  if (!m_pFrameHash) m_pFrameHash = std::make_unique<ZKeyedEntryHash>();
  BuildKeyedEntryHash(*m_pFrameHash);
  SetKeyedEntryHash(m_pFrameHash.get());
  // 5. The frame's entry lists and view space.
  ZRenderEntryLists frameLists;
  if (!m_pViewSpace) m_pViewSpace = std::make_unique<ZViewSpace>();
  m_pViewSpace->SetEntryTable(&GetEntryTable());
  m_pViewSpace->BeginFrame();
  ZRenderPassContext pass;
  pass.m_pFrameLists = &frameLists;
  // 6. An empty list.
  m_Commands.Reset();
  // 7. Every active camera of every view records its passes.
  for (int v = 0; v < viewCount; ++v) {
    IView* view = views[v];
    for (int c = 0; c < view->GetCameraCount(); ++c) {
      ZCAMERA* camera = view->GetCamera(c);
      if (!camera || !camera->IsActive()) continue;
      ZRenderEntry* entry = camera->GetBaseGeom() ? GetEntryOf(camera->GetBaseGeom()) : nullptr;
      if (!entry) continue;
      entry->Render(&m_Commands, nullptr, m_pViewSpace.get(), view, &pass);
      m_pViewSpace->ResetWalk();
    }
  }
  // 9. Every entry is updated.
  ZRenderEntryTable& table = GetEntryTable();
  for (std::uint32_t i = 0; i < table.GetEntryCount(); ++i) table.GetListedEntry(i)->Update();
  // 10. The hash is this frame's only.
  SetKeyedEntryHash(nullptr);
  // 11. Entries whose geoms' lighting changed are relit.
  MarkRelitEntries();
  // 12. The custom-draw geoms move their particles.
  const ZRenderEntryLists::List& customDraws = frameLists.GetList(2);
  for (std::uint32_t i = 0; i < customDraws.m_nCount; ++i) {
    ZRenderEntry* entry = customDraws.m_pEntries[i];
    VQ_ASSERT_MSG(entry->GetKind() == kRenderEntryGeom || entry->GetKind() == kRenderEntryDeformer,
                  "a custom draw that is not a geom");
    ZBaseGeom* record = entry->GetBaseGeom();
    if (ZGEOM* geom = record ? record->GetGeom() : nullptr) geom->UpdateParticles();
  }
  // 13. The characters' lights: the skeleton update before the frame gathered them before any
  // pass knew the room each character stands in, and so its environment.
  RelightCollectedCharacters(frameLists);
  // The ripples age and each water patch gathers its own.
  if (ZWaterManager* water = GetWaterManager()) water->Update(ZEngineConstants::EngineSeconds());
  // 14. The list runs once, in recording order, its objects prepared from their entries.
  const render_draw_d3d::EntryPartSource parts(*this);
  const ZMaterialPartSource* previousParts = SetMaterialPartSource(&parts);
  m_LastExecution = m_Interpreter.Execute(m_Commands, *renderer, context);
  SetMaterialPartSource(previousParts);
  // 15. What no pass collected goes.
  PurgeUncollectedEntries();
  // 16. The view space forgets the rooms it cached: they may be gone by the next frame.
  m_pViewSpace->ReleaseCache();
}

void ZRenderDrawD3D::RelightCollectedCharacters(const ZRenderEntryLists& lists) {
  const ZRenderEntryLists::List& skinned = lists.GetList(0);
  for (std::uint32_t i = 0; i < skinned.m_nCount; ++i) {
    auto* entry = dynamic_cast<ZRenderEntryBonesD3D*>(skinned.m_pEntries[i]);
    // A crowd's instances carry the lighting of their own records.
    if (!entry || entry->GetInstanceBlock()) continue;
    ZRenderEntryBones* bones = entry->GetSkinnedEntry();
    if (!bones) continue;
    bones->SetEnvironment(entry->GetEnvironment());
    GatherEntryLights(bones, bones->GetBoneMatrixSource());
  }
}

// --- instance batches

bool ZRenderDrawD3D::AddInstanceBatch(const ZRenderEntry* entry, const ZInstanceBatch* batch) {
  if (!entry || !batch || batch->count == 0) return false;
  if (int(m_InstanceBatches.size()) >= kMaxInstanceBatches) {
    Log("draw: more than %d instance batches in a frame; the rest are not drawn\n", kMaxInstanceBatches);
    return false;
  }
  if (m_InstanceBatches.capacity() == 0) m_InstanceBatches.reserve(kMaxInstanceBatches);
  m_InstanceBatches.push_back(InstanceBatch{entry, batch});
  return true;
}

const ZInstanceBatch* ZRenderDrawD3D::FindInstanceBatch(const ZRenderEntry* entry) const {
  if (!entry) return nullptr;
  for (const InstanceBatch& b : m_InstanceBatches)
    if (b.entry == entry) return b.batch;
  return nullptr;
}

void ZRenderDrawD3D::ToSkinningMatrix(float out[12], const ZMatPos& m) {
  // v' = v.x * row2 + v.y * row1 + v.z * row0 + pos: the x row is the x components.
  const ZMat3& r = m.rot;
  out[0] = r.row2.x, out[1] = r.row1.x, out[2] = r.row0.x, out[3] = m.pos.x;
  out[4] = r.row2.y, out[5] = r.row1.y, out[6] = r.row0.y, out[7] = m.pos.y;
  out[8] = r.row2.z, out[9] = r.row1.z, out[10] = r.row0.z, out[11] = m.pos.z;
}

const float* ZRenderDrawD3D::SkinningPalette(const ZMatPos* palette) {
  if (!palette) return nullptr;
  for (const SkinnedPalette& p : m_SkinnedPalettes)
    if (p.source == palette) return p.matrices;
  // The palettes of a frame are few (a crowd's cache holds 64): converted once each. Their
  // addresses must stay put while the frame draws, so the store grows only between frames.
  if (m_SkinnedPalettes.capacity() == 0) m_SkinnedPalettes.reserve(256);
  if (m_SkinnedPalettes.size() == m_SkinnedPalettes.capacity()) return nullptr;
  SkinnedPalette& p = m_SkinnedPalettes.emplace_back();
  p.source = palette;
  for (int i = 0; i < kInstancePaletteMatrices; ++i) ToSkinningMatrix(&p.matrices[i * 12], palette[i]);
  return p.matrices;
}

// --- light-receiver pairs

void ZRenderDrawD3D::AddLightReceiverPair(std::uint32_t lightKey, std::uint32_t receiverKey) {
  if (m_nPairs >= kMaxPairs) return;
  m_Pairs[m_nPairs++] = {lightKey, receiverKey};
}

bool ZRenderDrawD3D::HasLightReceiverPair(std::uint32_t lightKey, std::uint32_t receiverKey) const {
  for (int i = 0; i < m_nPairs; ++i)
    if (m_Pairs[i].light == lightKey && m_Pairs[i].receiver == receiverKey) return true;
  return false;
}

// --- draw lists

int ZRenderDrawD3D::WriteLayerDrawList(ZRenderCommandList& list, ZRenderItem* const* items, int count, int layer,
                                       std::uint8_t viewLayers, std::uint8_t blend) {
  if (!list.BeginDrawList(std::uint32_t(layer))) return 0;
  std::uint32_t capacity = 0;
  ZRenderObjectInstance** out = list.ReserveDrawItems(capacity);
  const ZDrawItemFilter filter{layer, viewLayers, blend};
  std::uint32_t written = 0;
  for (int i = 0; i < count; ++i) {
    const ZRenderItem* item = items[i];
    if (!filter.Accepts(item->m_lFlags, item->m_nLayerMask, item->m_nDetail)) continue;
    if (written >= capacity) {
      list.RefuseLast();
      return 0;
    }
    out[written++] = item->m_pInstance;
  }
  return list.CommitDrawItems(written) ? int(written) : 0;
}

int ZRenderDrawD3D::WriteEntryDrawList(ZRenderCommandList& list, IView* view, ZRenderEntry* const* entries, int count,
                                       const ZLodRequest& sortData, int layer, std::uint8_t viewLayers,
                                       std::uint8_t blend) {
  if (!list.BeginDrawList(std::uint32_t(layer), view)) return 0;
  std::uint32_t capacity = 0;
  ZDrawItemList out;
  out.m_pItems = list.ReserveDrawItems(capacity);
  out.m_nCapacity = capacity;
  for (int i = 0; i < count; ++i) {
    ZLodRequest request = sortData;
    entries[i]->ComputeLod(request);
    entries[i]->PrepareItems(request);
    entries[i]->AppendMatchingItems(out, request.m_lLevelMask, 1u << layer, viewLayers, blend,
                                    request.m_nQueryArgument);
  }
  if (out.m_nRefused > 0) {
    list.RefuseLast();
    return 0;
  }
  m_Sorter.Sort(out.m_pItems, int(out.m_nCount));
  return list.CommitDrawItems(out.m_nCount) ? int(out.m_nCount) : 0;
}

int ZRenderDrawD3D::BuildSortedDrawItems(ZRenderItem** out, int already, ZRenderEntry* const* entries, int count,
                                         const ZLodRequest& sortData) {
  int total = std::clamp(already, 0, int(kMaxSortedItems));
  for (int i = 0; i < count; ++i) {
    if (total >= kMaxSortedItems) {
      Log("draw: more than %d draw items in a pass; the rest are not drawn\n", kMaxSortedItems);
      break;
    }
    ZLodRequest request = sortData;
    total += entries[i]->CollectItems(out + total, kMaxSortedItems - total, request);
  }
  // Equal keys in the order their instances were made (as ZDrawItemSorter orders them), which
  // is the same in every run; the handles' addresses are not.
  std::sort(out, out + total, [](const ZRenderItem* a, const ZRenderItem* b) {
    const std::uint32_t ka = a->m_pInstance ? a->m_pInstance->GetRank() : 0;
    const std::uint32_t kb = b->m_pInstance ? b->m_pInstance->GetRank() : 0;
    if (ka != kb) return ka < kb;
    const std::uint32_t sa = a->m_pInstance ? a->m_pInstance->GetSerial() : 0;
    const std::uint32_t sb = b->m_pInstance ? b->m_pInstance->GetSerial() : 0;
    if (sa != sb) return sa < sb;
    return std::less<const ZRenderItem*>()(a, b);
  });
  OrderNearestFirst(out, total, sortData.m_vViewPosition);
  return total;
}

namespace {

// What decides whether two neighbouring items may swap places; `movable` false pins the item.
struct DrawOrderClass {
  bool movable = false;
  std::uint32_t group = 0;
  std::uint32_t sortKey = 0;
  std::uint32_t classIndex = 0;
  const ZRenderMaterialSubClass* subClass = nullptr;

  bool operator==(const DrawOrderClass& o) const {
    return movable && o.movable && group == o.group && sortKey == o.sortKey && classIndex == o.classIndex &&
           subClass == o.subClass;
  }
};

DrawOrderClass DrawOrderClassOf(const ZRenderItem& item) {
  DrawOrderClass c;
  const ZRenderObjectInstance* instance = item.m_pInstance;
  const ZRenderObject* object = instance ? instance->GetObject() : nullptr;
  const auto* material = object ? dynamic_cast<const ZRenderMaterialInstanceD3D*>(object->GetMaterial()) : nullptr;
  const ZRenderMaterialSubClassD3D* subClass = material ? material->GetSubClassD3D() : nullptr;
  if (!subClass || !instance->GetEntry() || item.m_nDetail != 1 || item.m_nDynamic != 0 || subClass->Blends())
    return c;
  c.movable = true;
  c.group = instance->GetRank() >> 16;
  c.sortKey = material->GetMaterialRecord().sortKey;
  c.classIndex = material->GetMaterialRecord().classIndex;
  c.subClass = subClass;
  return c;
}

}  // namespace

void ZRenderDrawD3D::OrderNearestFirst(ZRenderItem** items, int count, const ZVec3& eye) {
  if (count <= 0) return;
  // Each item's class is worked out once: the one that ends a run starts the next.
  DrawOrderClass first = DrawOrderClassOf(*items[0]);
  int start = 0;
  while (start < count) {
    DrawOrderClass next;
    int end = start + 1;
    for (; end < count; ++end) {
      next = DrawOrderClassOf(*items[end]);
      if (!(next == first)) break;
    }
    const int length = end - start;
    if (length > 1) {
      if (m_NearestRun.size() < std::size_t(length)) m_NearestRun.resize(std::size_t(length));
      NearestKeyed* run = m_NearestRun.data();
      for (int i = start; i < end; ++i) {
        const ZVec3& p = items[i]->m_pInstance->GetEntry()->GetTransform().pos;
        const ZVec3 d{p.x - eye.x, p.y - eye.y, p.z - eye.z};
        float distance = ZVec3::Dot(d, d);
        if (!std::isfinite(distance)) distance = std::numeric_limits<float>::infinity();
        run[i - start] = NearestKeyed{distance, items[i]->m_pInstance->GetSerial(), i, items[i]};
      }
      // Equal distances (items of one entry) in the order their instances were made, as equal
      // sort keys are; the index only keeps two items of one instance as they came.
      std::sort(run, run + length, [](const NearestKeyed& a, const NearestKeyed& b) {
        if (a.distance != b.distance) return a.distance < b.distance;
        if (a.serial != b.serial) return a.serial < b.serial;
        return a.index < b.index;
      });
      for (int i = start; i < end; ++i) items[i] = run[i - start].item;
    }
    start = end;
    first = next;
  }
}

// --- screen rectangles and light projections

bool ZRenderDrawD3D::ComputeScreenRect(float out[4], const ZVec3* points, int count, const ZCAMERA& camera,
                                       const IView& view, const ZRenderWintelD3D& renderer) {
  const ZViewRect viewport = view.GetViewport();
  const float x0 = float(viewport.x0), y0 = float(viewport.y0);
  const float w = float(viewport.x1 - viewport.x0), h = float(viewport.y1 - viewport.y0);
  ZCameraSource source;
  camera.FillCameraSource(source);
  ZCameraView cameraView;
  cameraView.SetFromCamera(source);
  const float rect[4] = {x0, y0, w, h};
  d3d9::Matrix projection;
  renderer.BuildProjection(projection, cameraView, rect, true, false);
  float minX = 1e38f, maxX = -1e38f, minY = 1e38f, maxY = -1e38f;
  for (int i = 0; i < count; ++i) {
    const ZVec3& p = points[i];
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
    float nx, ny;
    if (p.z > 0.0f) {
      const float (&m)[4][4] = projection.m;
      float cx = p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0];
      float cy = p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1];
      const float cw = p.x * m[0][3] + p.y * m[1][3] + p.z * m[2][3] + m[3][3];
      if (cw != 0.0f) {
        cx /= cw;
        cy /= cw;
      }
      nx = std::clamp(cx, -1.0f, 1.0f);
      ny = std::clamp(cy, -1.0f, 1.0f);
      if (!std::isfinite(nx) || !std::isfinite(ny)) continue;
    } else {
      nx = p.x < 0.0f ? -1.0f : 1.0f;
      ny = p.y < 0.0f ? -1.0f : 1.0f;
    }
    const float px = nx * w * 0.5f + x0 + w * 0.5f;
    const float py = ny * h * 0.5f + y0 + h * 0.5f;
    minX = std::min(minX, px);
    maxX = std::max(maxX, px);
    minY = std::min(minY, py);
    maxY = std::max(maxY, py);
  }
  const float height = float(renderer.GetScreenHeight());
  out[0] = minX;
  out[1] = maxX;
  out[2] = height - minY;
  out[3] = height - maxY;
  return minX < maxX && minY < maxY;
}

void ZRenderDrawD3D::BuildLightProjection(d3d9::Matrix& out, const std::uint8_t* lightPrim, float farDistance) {
  constexpr float kNear = 5.0f;
  constexpr float kRightAngle = 1.5707964f;
  float fov = kRightAngle, aspect = 1.0f, range = farDistance;
  if (lightPrim) {
    const float cone = LoadLEFloat(lightPrim + primdata::light::kOuter);
    const float lightRange = LoadLEFloat(lightPrim + primdata::light::kRange);
    switch (lightPrim[primdata::light::kKind]) {
      case primdata::light::kKindCone:
        fov = 2.0f * cone;
        range = lightRange;
        break;
      case primdata::light::kKindPoint:
        range = lightRange;
        break;
      case primdata::light::kKindProjector: {
        // A projector's pyramid: its cone angle spans the diagonal of its aspect, which the
        // projector parameter holds as a float (1 when it holds none).
        aspect = LoadLEFloat(lightPrim + primdata::light::kProjector);
        if (!(aspect > 0.0f) || !std::isfinite(aspect)) aspect = 1.0f;
        fov = 2.0f * std::atan2(std::tan(cone) / std::sqrt(aspect), 1.0f);
        range = lightRange;
        break;
      }
      default:
        break;
    }
  }
  ZRenderWintelD3D::BuildFovProjection(out, fov, aspect, kNear, range, 0.0f, 0.0f, 1.0f, 1.0f);
}

}  // namespace vq
