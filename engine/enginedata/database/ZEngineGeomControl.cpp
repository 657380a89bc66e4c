/*
 * Batches transform changes: NotifyMoved stores a reference to a moved record, and Update later
 * calls OnMoved for the stored records before CollectLights looks for the lights concerned. The
 * kGeomQueued flag goes with a slot in m_Queue and keeps a record from taking two. CollectLights
 * reads the same queue, so it must run before Update empties it. Without a geom buffer nothing is
 * queued, and Update discards what was waiting.
 */
#include "engine/enginedata/database/ZEngineGeomControl.h"

#include "common/basic/ZAssert.h"
#include "engine/enginedata/database/ZSceneSubsystems.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/lights/ZLightListLink.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"

namespace vq {

namespace {

constexpr std::uint32_t kQueuedFlags = kGeomQueued | kGeomLightListChanged | kGeomLightListToUpdate;
constexpr std::uint32_t kLightMarks = kGeomLightListChanged | kGeomLightListToUpdate;

bool IsLight(const ZBaseGeom* record) { return record->IsKindOf(&geomclass::ZLIGHT); }

class SceneLightUpdater final : public ILightListUpdater {
 public:
  void UpdateLightList(ZBaseGeom* light) override {
    if (FindLightListLink()) light->UpdateAffectedLightLists();
  }
};

SceneLightUpdater s_SceneLightUpdater;  // stateless

}  // namespace

ZEngineGeomControl::ZEngineGeomControl() : m_pLightUpdater(&s_SceneLightUpdater) {
  // The do-nothing hooks are not kept: passing calls to them is the same as answering here.
  SetNextHooks(SetSceneHooks(this));
}

ZEngineGeomControl::~ZEngineGeomControl() {
  if (&GetSceneHooks() == this) SetSceneHooks(GetNextHooks());
}

bool ZEngineGeomControl::NotifyMoved(ZBaseGeom* record) {
  if (!m_bEnabled) return false;
  if (record->m_Flags & kGeomQueued) return true;
  ZGeomBuffer* buffer = FindGeomBuffer();
  if (!buffer) return true;
  const ZGEOMREF ref = buffer->GetRefFromBaseGeom(record);
  // Without a reference there is nothing to queue, yet the answer stays true: it says that the
  // control is enabled, not that a slot was taken.
  if (!ref) return true;
  // With 128 waiting, the flush empties the queue first, and this record then takes slot 0 of the
  // next batch.
  if (m_nCount == kQueueSize) Update();
  record->m_Flags |= kQueuedFlags;
  m_Queue[m_nCount++] = ref;
  return true;
}

void ZEngineGeomControl::OnRecordDeleted(ZBaseGeom* record) {
  if (ISceneRender* render = m_SceneRender ? m_SceneRender() : nullptr) render->RemoveEntryOfGeom(record);
  ZSceneHooksRelay::OnRecordDeleted(record);
}

void ZEngineGeomControl::Update() {
  ZGeomBuffer* buffer = FindGeomBuffer();
  // Stale references drop out; the live records lose their queued flag first, so a record
  // that moves again while being re-placed is queued afresh.
  int live = 0;
  for (int i = 0; i < m_nCount; ++i) {
    ZBaseGeom* record = buffer ? buffer->GetBaseGeom(m_Queue[i]) : nullptr;
    if (!record) continue;
    VQ_ASSERT_MSG(record->m_Flags & kGeomQueued, "a queued record without the queued flag");
    record->m_Flags &= ~kGeomQueued;
    // Packs the queue in place: live never passes i, so no unread slot is overwritten. A, stale, C
    // becomes A, C with live 2.
    m_Queue[live++] = m_Queue[i];
  }
  m_nCount = live;
  // While disabled, waiting moves are dropped, not kept; the queued flags are already off, so the
  // records can queue again once enabled.
  if (!m_bEnabled) {
    m_nCount = 0;
    return;
  }
  for (int i = 0; i < m_nCount; ++i) {
    if (ZBaseGeom* record = buffer->GetBaseGeom(m_Queue[i])) record->OnMoved();
  }
  CollectLights();
  m_nCount = 0;
}

void ZEngineGeomControl::CollectLights() {
  ZGeomBuffer* buffer = FindGeomBuffer();
  if (!buffer) return;
  ZBaseGeom* lights[kMaxLights];
  int count = 0;
  // More lights than one batch holds (a moved group full of lights) go in several batches.
  auto take = [&](ZBaseGeom* light) {
    if (count == kMaxLights) {
      UpdateLights(lights, count);
      count = 0;
    }
    lights[count++] = light;
  };
  constexpr std::uint32_t kOff = kGeomHidden | kGeomDisabled;
  for (int i = 0; i < m_nCount; ++i) {
    ZBaseGeom* record = buffer->GetBaseGeom(m_Queue[i]);
    // For a hidden or disabled group this also skips the walk below it.
    if (!record || (record->m_Flags & kOff)) continue;
    if (IsLight(record)) {
      if (record->m_LightWord & kLightListIdMask) take(record);
      continue;
    }
    ZGEOM* geom = record->GetGeom();
    if (!geom || !geom->IsKindOf(&geomclass::ZGROUP)) continue;
    const ZGROUP* group = static_cast<const ZGROUP*>(geom);
    ZBaseGeom* below = record;
    for (group->NextSkippingChildren(below); below; group->NextSkippingChildren(below)) {
      if (!(below->m_LightWord & kLightListIdMask) || (below->m_Flags & kOff)) continue;
      // Records below a moved group need not have been queued themselves, so they get the light
      // marks here, lights or not.
      if ((below->m_Flags & kLightMarks) != kLightMarks) below->m_Flags |= kLightMarks;
      if (IsLight(below)) take(below);
    }
  }
  // Hands over the last batch: of 150 lights, take has already passed on 128 and 22 go here. With
  // none, the call does nothing.
  UpdateLights(lights, count);
}

void ZEngineGeomControl::SetLightListUpdater(ILightListUpdater* updater) {
  // Keeps the pointer from being null, as UpdateLights calls through it unchecked.
  m_pLightUpdater = updater ? updater : &s_SceneLightUpdater;
}

void ZEngineGeomControl::UpdateLights(ZBaseGeom* const* lights, int count) {
  for (int i = 0; i < count; ++i) {
    VQ_ASSERT_MSG(IsLight(lights[i]), "a record that is not a light among the lights to update");
    m_pLightUpdater->UpdateLightList(lights[i]);
  }
}

}  // namespace vq
