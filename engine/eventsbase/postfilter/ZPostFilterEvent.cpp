/*
 * Collects the handles that sources send by message and, each frame, mixes the entries behind them
 * with a default set into the owning camera's post filter. OnInit has to run first, because it
 * hands the palette bank to the shared cache and resolves the default set, and Blend writes
 * nothing without both. The list keeps handles, not pointers: each use looks the entry up again,
 * so a source may disappear without signing off. Blend is the one place that writes the filter,
 * whether it is reached by the frame update or by a forced message.
 */
#include "engine/eventsbase/postfilter/ZPostFilterEvent.h"

#include <iterator>
#include <memory>

#include "common/basic/ZLog.h"
#include "engine/eventsbase/postfilter/ZPostFilterBlend.h"
#include "engine/eventsbase/postfilter/ZPostFilterPalettes.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/system/modules/ZPostFilter.h"
#include "engine/system/modules/ZRenderResourceTable.h"
#include "engine/zstdlib/text/ZMessageId.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZPostFilterEvent, ZCAMERA, PostFilter, 50000, 0x220, &ZPostFilterEvent::s_SceneValues);

void LinkPostFilterEvent() {}

namespace post_filter_event {

ZMessageId s_msgUpdatePostFilter("UpdatePostFilter");
ZMessageId s_msgForceUpdatePostFilter("ForceUpdatePostFilter");

constexpr ZSceneValue kRows[] = {{"m_DefaultSet", ZSceneValueType::kInt}};

}  // namespace post_filter_event

const ZSceneValues ZPostFilterEvent::s_SceneValues{post_filter_event::kRows, std::size(post_filter_event::kRows)};

bool IsPostFilterGateOpen() {
  const ZPostFilterDraw* draw = FindPostFilterDraw();
  return draw && draw->GetPostFilterLOD() != 0;
}

bool ZPostFilterEvent::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  std::int32_t id = 0;
  if (!sceneprop::Is(stream, value.key, "m_DefaultSet") || !sceneprop::AsInt(value, id)) return false;
  // Only the id is stored here. The set is resolved in OnInit, so an id written after that does
  // not reach the blend until SetParameterSet runs.
  m_DefaultSetId = id;
  return true;
}

const RTP::cDescriptor* ZPostFilterEvent::GetPropertyDescriptor() const {
  static const RTP::cProperty kSaved[] = {eventsave::Field("m_DefaultSet", &ZPostFilterEvent::m_DefaultSetId)};
  static const RTP::cDescriptor kDescriptor{ZEventBase::GetPropertyDescriptor(), kSaved, int(std::size(kSaved))};
  return &kDescriptor;
}

void ZPostFilterEvent::Load(ISerializerStream* stream) {
  RTP::cBase::Load(stream);
  // A saved game brings back the id but not the pointer, so the set is looked up again from it.
  if (eventsave::IsSaveGame(stream)) SetParameterSet(m_DefaultSetId);
}

void ZPostFilterEvent::SetParameterSet(std::int32_t id) {
  m_DefaultSetId = id;
  // A null set makes Blend return early, so id 0 switches this camera's blending off, whatever
  // entries are registered.
  m_pDefaultSet = id != 0 ? ResolvePostFilterSet(id) : nullptr;
}

void ZPostFilterEvent::OnInit() {
  ZPostFilterPaletteCache& cache = GetPostFilterPaletteCache();
  std::int32_t bankId = 0;
  const ZSceneServices* scene = FindSceneServices();
  const std::uint8_t* bank = nullptr;
  std::size_t size = 0;
  if (!scene || !scene->FindLevelInt("PostFilterPalettes", bankId)) {
    Log("post filter: the level defines no \"PostFilterPalettes\"; its cameras show no post filter");
  } else if (!(bank = GetRenderResourceTable().GetResource(std::uint32_t(bankId), size))) {
    Log("post filter: the palette bank %d (\"PostFilterPalettes\") is not among the renderer's resources", bankId);
  }
  // Runs even when the bank is null, so that a bank from an earlier level is forgotten. It also
  // empties the cache for the other cameras, whose palettes are unpacked again when next asked
  // for.
  cache.SetBank(bank, size);
  SetParameterSet(m_DefaultSetId);
  // Blend fetches the filter again on its first run that gets that far.
  m_pPostFilter = nullptr;
}

void ZPostFilterEvent::OnStart() {
  // The gate is read once here: if it is closed now, frame updates stay off even if it opens
  // later, though a forced update still reaches Blend.
  if (IsPostFilterGateOpen()) EnableFrameUpdate(true);
}

// This drops the bank along with the row map, so Blend returns false until the next SetBank.
void ZPostFilterEvent::OnStop() { GetPostFilterPaletteCache().ReleaseRowMap(); }

void ZPostFilterEvent::UpdateEntry(std::uint32_t handle) {
  ZPostFilterSource* entry = FindPostFilterSource(handle);
  if (!entry) return;
  for (int i = 0; i < m_nEntries; ++i) {
    if (m_Entries[i] != handle) continue;
    // The last handle fills the gap, so order is not kept: removing a from [a, b, c] leaves [c,
    // b].
    if (entry->fValue == 0.0f) m_Entries[i] = m_Entries[--m_nEntries];
    return;
  }
  // Tested before the set, so a source that reports weight 0 without being registered is ignored
  // without a log line.
  if (entry->fValue == 0.0f) return;
  if (!entry->pSet) {
    Log("post filter: an entry without a parameter set was refused");
    return;
  }
  if (m_nEntries == kMaxEntries) {
    Log("post filter: a camera takes at most %d entries; one more was refused", kMaxEntries);
    return;
  }
  m_Entries[m_nEntries++] = handle;
}

int ZPostFilterEvent::OnMessage(std::uint16_t message, std::uint32_t data) {
  if (message == 0) return 0;
  if (message == post_filter_event::s_msgUpdatePostFilter.Id()) {
    UpdateEntry(data);
  } else if (message == post_filter_event::s_msgForceUpdatePostFilter.Id()) {
    // Goes through the same conditions as a normal frame, so forcing an update cannot get past a
    // closed gate or an inactive camera.
    OnFrameUpdate();
  }
  return 0;
}

bool ZPostFilterEvent::Blend() {
  if (!IsPostFilterGateOpen()) return false;
  // Needs no null test, as the open gate has just shown that the renderer is there.
  ZPostFilterDraw* draw = FindPostFilterDraw();
  ZCAMERA* camera = GetOwnerGeom();
  if (!draw->IsPostFilterEnabled() || !camera->IsActive()) return false;
  // A null result is not final: the fetch is tried again on the next call.
  if (!m_pPostFilter) m_pPostFilter = draw->GetPostFilter(GetRefFromGeom(camera));
  ZPostFilterPaletteCache& cache = GetPostFilterPaletteCache();
  if (!m_pPostFilter || m_pPostFilter->IsSuspended() || !m_pDefaultSet || !cache.HasBank()) return false;

  // Entries whose source is gone, or that lost their set, leave the list.
  const ZPostFilterSource* entries[kMaxEntries];
  int count = 0;
  // The index moves on only when an entry is kept. After a removal the former last handle sits at
  // i and must be checked too: with three handles and the first one gone, the third moves to 0 and
  // is looked at next.
  for (int i = 0; i < m_nEntries;) {
    const ZPostFilterSource* entry = FindPostFilterSource(m_Entries[i]);
    if (!entry || !entry->pSet) {
      m_Entries[i] = m_Entries[--m_nEntries];
      continue;
    }
    // These pointers serve this call only; the next frame looks the handles up again.
    entries[count++] = entry;
    ++i;
  }
  auto blend = std::make_unique<ZPostFilterBlendResult>();
  // An empty entry list is passed on as well, so the filter is still written when only the default
  // set is left.
  BlendPostFilter({entries, std::size_t(count)}, *m_pDefaultSet, cache, *blend);
  WritePostFilter(*blend, *m_pPostFilter);
  return true;
}

void ZPostFilterEvent::OnFrameUpdate() { Blend(); }

}  // namespace vq
