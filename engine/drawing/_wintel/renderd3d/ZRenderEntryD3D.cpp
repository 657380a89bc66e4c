#include "engine/drawing/_wintel/renderd3d/ZRenderEntryD3D.h"

#include "engine/drawing/_wintel/renderd3d/ZRenderEntryEnvSamplerD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderEntryReflectorD3D.h"

#include <algorithm>
#include <new>

#include "common/basic/ZLog.h"
#include "engine/drawing/entry/IRenderEntryHost.h"
#include "engine/drawing/entry/ZRenderEntryBones.h"
#include "engine/drawing/entry/ZRenderEntryFactory.h"
#include "engine/drawing/entry/ZRenderEntryPrims.h"
#include "engine/drawing/material/ZRenderObject.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/kinds/ZEnvSampler.h"
#include "engine/geomsbase/lights/ZLIGHT.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"

namespace vq {

void ZRenderEntryGeomD3D::Update() {
  ZRenderEntryGeom::Update();
  Relight();
}

void ZRenderEntryGeomD3D::Relight() {
  const void* lights = nullptr;
  int count = 0;
  if ((m_nFlags & entryflag::kItemsChanged) && m_pRecord && m_pHost)
    count = m_pHost->GatherGeomLights(m_pRecord, m_pEnvironment, lights);
  const bool all = (m_nFlags & entryflag::kLightingChanged) != 0;
  for (int i = 0; i < m_nItems; ++i) {
    ZRenderObjectInstance* instance = m_ppItems[i]->m_pInstance;
    if (!instance || !(all || (instance->GetFlags() & ZRenderObjectInstance::kCreated))) continue;
    instance->UpdateColours(lights, count);
    instance->ClearChanged();
  }
}

ZRenderEntryBonesD3D::ZRenderEntryBonesD3D(const ZRenderEntryRequest& request) : ZRenderEntryGeomD3D(request) {
  m_nFlags |= entryflag::kHasBones;
  m_nListMask |= entrylist::kSkinned;
}

void ZRenderEntryBonesD3D::ComputeLod(ZLodRequest& request) const {
  request.m_lViewLayerOverride = 0;
  ComputeDistanceLod(request, m_pHost ? m_pHost->GetCharacterLodTable() : nullptr, false);
}

void ZRenderEntryBonesD3D::PrepareItems(ZLodRequest& request) {
  m_fDistance = std::min(m_fDistance, request.m_fDistance * request.m_fScale * 100.0f);
  ZRenderEntryGeomD3D::PrepareItems(request);
}

void ZRenderEntryBonesD3D::EndFrame() {
  m_fDistance = 1e38f;
  ZRenderEntryGeomD3D::EndFrame();
}

const ZRenderEntryBones* ZRenderEntryBonesD3D::GetSkinnedEntry() const {
  ZGEOM* geom = m_pRecord ? m_pRecord->GetGeom() : nullptr;
  if (!geom || !geom->IsKindOf<ZLNKOBJ>()) return nullptr;
  return dynamic_cast<const ZRenderEntryBones*>(static_cast<ZLNKOBJ*>(geom)->GetRenderEntry());
}

int ZRenderEntryBonesD3D::GetBoneCount() const {
  const ZRenderEntryBones* skinned = GetSkinnedEntry();
  return skinned ? skinned->GetBoneCount() : 0;
}

void ZRenderEntryBonesD3D::FillDrawCall(ZEntryDrawCall& call, const ZLodRequest& request) const {
  ZRenderEntryGeomD3D::FillDrawCall(call, request);
  if (const ZRenderEntryBones* skinned = GetSkinnedEntry()) {
    call.m_pBoneMatrices = skinned->GetBoneMatrices();
    call.m_pBoneSource = skinned->GetBoneMatrixSource();
  }
}

namespace render_entry_d3d {

// The class test of a record, answered by its geom or, without one, by the geom-less test.
template <class T>
bool RecordIs(const ZBaseGeom* record) {
  if (!record) return false;
  return record->GetGeom() ? record->GetGeom()->IsKindOf<T>() : ZBaseGeom::GeomlessIsKindOf(&T::StaticClassEntry());
}

// The model flag byte of a record's render prim (0 without a prim).
std::uint8_t ModelFlagByte(PrimRef prim) {
  const ZEntryPrim view = ViewEntryPrim(prim);
  return view ? view.U8(primdata::model::kFlags) : 0;
}

// Render-into-texture bits of the model flag byte.
constexpr std::uint8_t kRenderToTexture = 0x30;

ZRenderEntry* CreateDeformer(const ZRenderEntryRequest& request) {
  // The cloth geoms a deformer follows are not part of the scene layer yet: nothing is one.
  (void)request;
  return nullptr;
}

ZRenderEntry* CreateReflector(const ZRenderEntryRequest& request) {
  const ZBaseGeom* record = request.m_pRecord;
  if (!RecordIs<ZSTDOBJ>(record) || RecordIs<ZLNKOBJ>(record)) return nullptr;
  if (!ViewEntryPrim(record->m_RenderPrim) || (ModelFlagByte(record->m_RenderPrim) & kRenderToTexture) == 0)
    return nullptr;
  return new (std::nothrow) ZRenderEntryReflectorD3D(request);
}

ZRenderEntry* CreateEnvSampler(const ZRenderEntryRequest& request) {
  if (request.m_pParent && request.m_pParent->GetKind() != kRenderEntryCamera) return nullptr;
  if (!RecordIs<ZEnvSampler>(request.m_pRecord)) return nullptr;
  // A channel or update mode out of range would index past the channels and cube maps.
  ZGEOM* geom = request.m_pRecord->GetGeom();
  if (geom && !ZRenderEntryEnvSamplerD3D::AcceptsSettings(static_cast<ZEnvSampler*>(geom)->m_EnvSamplerData)) {
    const std::uint32_t* data = static_cast<ZEnvSampler*>(geom)->m_EnvSamplerData;
    Log("Environment sampler \"%s\": channel %u or update mode %u is out of range; it draws nothing",
        request.m_pRecord->GetName(), data[0], data[6]);
    return nullptr;
  }
  return new (std::nothrow) ZRenderEntryEnvSamplerD3D(request);
}

ZRenderEntry* CreateSprite(const ZRenderEntryRequest& request) {
  if (request.m_lKey == 0 || ViewEntryPrim(request.m_lKey).Type() != primdata::kTypeSprite) return nullptr;
  return new (std::nothrow) ZRenderEntrySpriteD3D(request);
}

ZRenderEntry* CreateLight(const ZRenderEntryRequest& request) {
  if (!RecordIs<ZLIGHT>(request.m_pRecord)) return nullptr;
  return new (std::nothrow) ZRenderEntryLightD3D(request);
}

ZRenderEntry* CreateCamera(const ZRenderEntryRequest& request) {
  if (!RecordIs<ZCAMERA>(request.m_pRecord)) return nullptr;
  return new (std::nothrow) ZRenderEntryCameraD3D(request);
}

// A linked object whose model has bones (or asks for a skinned entry).
ZRenderEntry* CreateBones(const ZRenderEntryRequest& request) {
  if (!RecordIs<ZLNKOBJ>(request.m_pRecord)) return nullptr;
  const ZEntryPrim view = ViewEntryPrim(request.m_pRecord->m_RenderPrim);
  if (!view || !(view.U32(primdata::model::kFlags) & (primdata::model::kFlagBones | primdata::model::kFlagSkinnedEntry)))
    return nullptr;
  return new (std::nothrow) ZRenderEntryBonesD3D(request);
}

ZRenderEntry* CreateGeom(const ZRenderEntryRequest& request) {
  if (RecordIs<ZROOM>(request.m_pRecord) || RecordIs<ZLNKOBJ>(request.m_pRecord)) return nullptr;
  return new (std::nothrow) ZRenderEntryGeomD3D(request);
}

// In registration order: the walk asks the last one first.
ZRenderEntryFactory g_Factories[] = {
    {"geom", &CreateGeom},     {"bones", &CreateBones},          {"camera", &CreateCamera},
    {"light", &CreateLight},
    {"sprite", &CreateSprite}, {"env sampler", &CreateEnvSampler}, {"reflector", &CreateReflector},
    {"deformer", &CreateDeformer},
};

}  // namespace render_entry_d3d

void RegisterRenderEntriesD3D() {
  for (ZRenderEntryFactory& factory : render_entry_d3d::g_Factories) UnregisterRenderEntryFactory(factory);
  for (ZRenderEntryFactory& factory : render_entry_d3d::g_Factories) RegisterRenderEntryFactory(factory);
  RegisterFrameworkRenderEntries();
}

}  // namespace vq
