/*
 * Fades parameter sets in and out as a reference point moves through box-shaped volumes. The box
 * events share one table of boxes, parsed from a level resource on first use and cleared when its
 * last holder is destroyed. Each event writes its own geometry's size into its record, and the
 * event of box 0 resolves cameras and sets for the whole table at start. On a frame update an
 * event first fades the boxes in its slots, then gives free slots to boxes that hold the point;
 * new weights go to the box's camera as source entries.
 */
#include "engine/eventsbase/postfilter/ZPostFilterBoxEvent.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"
#include "engine/eventsbase/postfilter/ZPostFilterEvent.h"
#include "engine/eventsbase/postfilter/ZPostFilterSetEvent.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/system/modules/ZPostFilter.h"
#include "engine/system/modules/ZRenderCameras.h"
#include "engine/system/modules/ZRenderResourceTable.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZPostFilterBoxEvent, ZGEOM, PostFilterBox, 49999, 0x10,
                             &ZPostFilterBoxEvent::s_SceneValues);

void LinkPostFilterBoxEvent() {}

namespace post_filter_box {

// The geoms, vector and ints rows are handled in SetSceneArray, the strings and the single int in
// SetSceneProperty; a name added here needs a branch in the matching one.
constexpr ZSceneValue kRows[] = {
    {"m_rCamera", ZSceneValueType::kGeoms},  {"m_rReference", ZSceneValueType::kGeoms},
    {"m_vVector", ZSceneValueType::kVec3},   {"m_Name", ZSceneValueType::kString},
    {"m_Priority", ZSceneValueType::kString}, {"m_Flags", ZSceneValueType::kInts},
    {"m_iBoxIndex", ZSceneValueType::kInt},
};

ZVec3 Vec(const std::uint8_t* p) {
  float f[3];
  for (int i = 0; i < 3; ++i) f[i] = LoadLEFloat(p + 4 * i);
  return {f[0], f[1], f[2]};
}

// Box events holding the shared table.
int s_tableUsers = 0;

const char* OwnerName(const ZEventBase* event) {
  const ZGEOM* owner = event->GetOwner();
  return owner && owner->GetName() ? owner->GetName() : "PostFilterBox";
}

}  // namespace post_filter_box

// ---- the table

bool ZPostFilterBoxTable::Load(const std::uint8_t* data, std::size_t size) {
  // The same resource is parsed only once: a second parse would throw away the sizes and geometry
  // refs that other events wrote into their records in OnInit.
  if (data == m_pSource && size == m_nSourceSize && IsLoaded()) return true;
  Clear();
  const std::size_t whole = data ? size / kPostFilterBoxBytes : 0;
  if (whole == 0) {
    Log("post filter: the box table (\"PostFilterBoxes\") holds no whole record");
    return false;
  }
  bool ended = false;
  // The record with byte 57 set is still kept and ends the run. A partial record at the end of the
  // data is not counted in whole and is ignored.
  for (std::size_t i = 0; i < whole && !ended; ++i) {
    const std::uint8_t* r = data + i * kPostFilterBoxBytes;
    ZPostFilterBox box;
    box.camera = LoadLE32(r);
    box.reference = LoadLE32(r + 4);
    box.m_rGeom = LoadLE32(r + 8);
    box.m_vSize = post_filter_box::Vec(r + 12);
    box.m_vInnerSize = post_filter_box::Vec(r + 24);
    box.m_vOuterSize = post_filter_box::Vec(r + 36);
    box.setId = std::int32_t(LoadLE32(r + 48));
    if (r[56] < kPostFilterPriorities) {
      box.priority = EPriority(r[56]);
    } else {
      Log("post filter: box %zu has priority %u; it takes SCENE", i, unsigned(r[56]));
    }
    ended = r[57] != 0;
    box.active = r[58] != 0;
    box.outside = r[59] != 0;
    box.lastPoint = post_filter_box::Vec(r + 60);
    m_Boxes.push_back(box);
  }
  if (!ended) Log("post filter: the box table has no last record; it ends with record %zu", whole - 1);
  m_pSource = data;
  m_nSourceSize = size;
  return true;
}

void ZPostFilterBoxTable::Clear() {
  m_Boxes.clear();
  m_pSource = nullptr;
  m_nSourceSize = 0;
}

ZPostFilterBoxTable& GetPostFilterBoxTable() {
  static ZPostFilterBoxTable table;
  return table;
}

// ---- scene values and saved state

const ZSceneValues ZPostFilterBoxEvent::s_SceneValues{post_filter_box::kRows, std::size(post_filter_box::kRows)};

bool ZPostFilterBoxEvent::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  using sceneprop::Is;
  if (Is(stream, value.key, "m_iBoxIndex")) return sceneprop::AsInt(value, m_iBoxIndex);
  if (Is(stream, value.key, "m_Name") && value.kind == ZPackedItem::kString) {
    m_Name = value.text;
    return true;
  }
  if (Is(stream, value.key, "m_Priority") && value.kind == ZPackedItem::kString) {
    if (!PostFilterPriorityFromName(value.text.c_str(), m_Priority)) {
      Log("\"%s\": post-filter priority \"%s\" is unknown; SCENE is kept", post_filter_box::OwnerName(this),
          value.text.c_str());
    }
    return true;
  }
  return false;
}

bool ZPostFilterBoxEvent::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                        const std::vector<ZPackedItem>& elements) {
  using sceneprop::Is;
  const char* owner = post_filter_box::OwnerName(this);
  if (Is(stream, key, "m_rCamera")) return eventvalues::AsGeomRef(elements, m_rCamera, owner);
  if (Is(stream, key, "m_rReference")) return eventvalues::AsGeomRef(elements, m_rReference, owner);
  if (Is(stream, key, "m_vVector")) {
    // Missing components stay 0 and the vector is set anyway, but a count other than 3 returns
    // false.
    float f[3] = {};
    for (std::size_t i = 0; i < 3 && i < elements.size(); ++i) sceneprop::AsFloat(elements[i], f[i]);
    m_vVector = {f[0], f[1], f[2]};
    return elements.size() == 3;
  }
  if (Is(stream, key, "m_Flags")) {
    // Extra elements are ignored and missing ones keep their old flag. Each value is cut to its
    // low byte, so 300 becomes 44.
    for (std::size_t i = 0; i < m_Flags.size() && i < elements.size(); ++i) {
      std::int32_t v = 0;
      sceneprop::AsInt(elements[i], v);
      m_Flags[i] = std::uint8_t(v);
    }
    return true;
  }
  return false;
}

// An event that holds the table writes all its boxes, one that does not writes a count of 0. Load
// reads the same fields in the same order, so change both together.
void ZPostFilterBoxEvent::Save(ISerializerStream* stream) {
  RTP::cBase::Save(stream);
  if (!eventsave::IsSaveGame(stream)) return;
  std::vector<ZPostFilterBox>& boxes = GetPostFilterBoxTable().Boxes();
  std::int32_t count = m_bHasTable ? std::int32_t(boxes.size()) : 0;
  if (stream->BeginField(stream->GetKeyId("m_nBoxes"), kFieldInt)) stream->SerializeInt(count);
  stream->EndField(kFieldInt);
  for (std::int32_t i = 0; i < count; ++i) {
    ZPostFilterBox& box = boxes[std::size_t(i)];
    std::int32_t geom = std::int32_t(box.m_rGeom);
    if (stream->BeginField(stream->GetKeyId("m_rGeom"), kFieldInt)) stream->SerializeInt(geom);
    stream->EndField(kFieldInt);
    stream->SerializeFloatArray(stream->GetKeyId("m_vSize"), &box.m_vSize.x, 3);
    stream->SerializeFloatArray(stream->GetKeyId("m_vInnerSize"), &box.m_vInnerSize.x, 3);
    stream->SerializeFloatArray(stream->GetKeyId("m_vOuterSize"), &box.m_vOuterSize.x, 3);
  }
}

void ZPostFilterBoxEvent::Load(ISerializerStream* stream) {
  RTP::cBase::Load(stream);
  if (!eventsave::IsSaveGame(stream)) return;
  // The set pointers are not saved, so they are looked up again from setId here.
  if (m_bHasTable) ResolveBoxes();
  std::vector<ZPostFilterBox>& boxes = GetPostFilterBoxTable().Boxes();
  std::int32_t count = 0;
  if (stream->BeginField(stream->GetKeyId("m_nBoxes"), kFieldInt)) stream->SerializeInt(count);
  stream->EndField(kFieldInt);
  if (count < 0 || count > 65536) {
    Log("post filter: a saved box table of %d records is damaged; the boxes keep their scene values", count);
    return;
  }
  if (std::size_t(count) != boxes.size()) {
    Log("post filter: the saved game holds %d boxes, the level %zu; the extra ones are skipped", count, boxes.size());
  }
  for (std::int32_t i = 0; i < count; ++i) {
    // Saved records past the end of the table are read into scratch, so the stream stays in step
    // with what follows.
    ZPostFilterBox scratch;
    ZPostFilterBox& box = std::size_t(i) < boxes.size() ? boxes[std::size_t(i)] : scratch;
    std::int32_t geom = std::int32_t(box.m_rGeom);
    if (stream->BeginField(stream->GetKeyId("m_rGeom"), kFieldInt)) stream->SerializeInt(geom);
    stream->EndField(kFieldInt);
    box.m_rGeom = ZGEOMREF(geom);
    stream->SerializeFloatArray(stream->GetKeyId("m_vSize"), &box.m_vSize.x, 3);
    stream->SerializeFloatArray(stream->GetKeyId("m_vInnerSize"), &box.m_vInnerSize.x, 3);
    stream->SerializeFloatArray(stream->GetKeyId("m_vOuterSize"), &box.m_vOuterSize.x, 3);
  }
}

// ---- set-up

ZPostFilterBoxEvent::~ZPostFilterBoxEvent() {
  // m_bHasTable is true only for events counted in OnInit, so each gives back just its own share
  // and the last one clears the table.
  if (m_bHasTable && --post_filter_box::s_tableUsers == 0) GetPostFilterBoxTable().Clear();
}

void ZPostFilterBoxEvent::ClearSlots() {
  m_Slots.fill(-1);
  for (ZPostFilterSource& entry : m_Entries) std::fill(std::begin(entry.fBlend), std::end(entry.fBlend), 1.0f);
}

// Fills gaps only: refs already in a record are kept, and a missing reference falls back to the
// camera when the level names none. A box with an unknown setId gets a null set, which keeps it
// out of the search in OnFrameUpdate.
void ZPostFilterBoxEvent::ResolveBoxes() {
  const ZGEOMREF camera = postfilter::LevelGeomRef("DefaultPostFilterCamera");
  const ZGEOMREF reference = postfilter::LevelGeomRef("DefaultPostFilterReference");
  std::vector<ZPostFilterBox>& boxes = GetPostFilterBoxTable().Boxes();
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    ZPostFilterBox& box = boxes[i];
    if (box.camera == 0) box.camera = camera;
    if (box.reference == 0) box.reference = reference != 0 ? reference : camera;
    box.set = ResolvePostFilterSet(box.setId);
    if (!box.set) Log("post filter: box %zu names parameter set %d, which is unknown; the box stays out", i, box.setId);
  }
}

void ZPostFilterBoxEvent::OnInit() {
  const char* name = post_filter_box::OwnerName(this);
  if (m_iBoxIndex < 0) {
    Stop();
    return;
  }
  ClearSlots();
  std::int32_t tableId = 0;
  std::size_t size = 0;
  const std::uint8_t* data = nullptr;
  const ZSceneServices* scene = FindSceneServices();
  if (scene && scene->FindLevelInt("PostFilterBoxes", tableId)) {
    data = GetRenderResourceTable().GetResource(std::uint32_t(tableId), size);
  }
  ZPostFilterBoxTable& table = GetPostFilterBoxTable();
  if (!data || !table.Load(data, size)) {
    Log("\"%s\": the level has no post-filter box table (\"PostFilterBoxes\"); the box event stops", name);
    Stop();
    return;
  }
  if (std::size_t(m_iBoxIndex) >= table.Boxes().size()) {
    Log("\"%s\": box %d is past the table's %zu boxes; the box event stops", name, m_iBoxIndex, table.Boxes().size());
    Stop();
    return;
  }
  // Counted once even if OnInit runs again, and only after the checks above, so an event that
  // stopped there takes no share in the table.
  if (!m_bHasTable) ++post_filter_box::s_tableUsers;
  m_bHasTable = true;
  m_rCameraDefine = postfilter::LevelGeomRef("DefaultPostFilterCamera");
  m_rReferenceDefine = postfilter::LevelGeomRef("DefaultPostFilterReference");
  m_rCutSeqReference = postfilter::LevelGeomRef("DefaultPostFilterCutSeqReference");
  m_rCamera = m_rCameraDefine;
  m_rReference = m_rReferenceDefine;
  ZGEOM* owner = GetOwnerGeom();
  owner->UpdateBounds();
  ZPostFilterBox& box = table.Boxes()[std::size_t(m_iBoxIndex)];
  // The owner's geometry, not the resource, gives the size. The inner size is what the fade band
  // leaves: a size of 10 with a band of 4 has a core of 6 on that axis.
  box.m_vSize = owner->GetBaseGeom()->GetSize();
  ZVec3::Sub(box.m_vInnerSize, box.m_vSize, box.m_vOuterSize);
  box.m_rGeom = GetRefFromGeom(owner);
  box.camera = m_rCameraDefine;
  box.reference = m_rReferenceDefine;
  EnableFrameUpdate(false);
}

void ZPostFilterBoxEvent::OnStart() {
  if (m_iBoxIndex == 0 && m_bHasTable && IsPostFilterGateOpen()) ResolveBoxes();
}

void ZPostFilterBoxEvent::OnStop() {
  std::vector<ZPostFilterBox>& boxes = GetPostFilterBoxTable().Boxes();
  for (int i = 0; i < kSlots; ++i) {
    ZPostFilterSource& entry = m_Entries[std::size_t(i)];
    const int b = m_Slots[std::size_t(i)];
    if (b >= 0 && std::size_t(b) < boxes.size()) {
      // Weight 0 is sent while the slot still names its box, because the camera to tell comes from
      // that record. Clearing active lets another slot take the box.
      entry.fValue = 0.0f;
      postfilter::SendUpdate(GetOwnerGeom(), boxes[std::size_t(b)].camera, entry);
      boxes[std::size_t(b)].active = false;
    }
  }
  m_Slots.fill(-1);
}

// ---- per frame

bool ZPostFilterBoxEvent::BoxPoint(const ZPostFilterBox& box, ZGEOMREF reference, ZVec3& out) const {
  const ZGEOM* ref = GetGeomFromRef(reference);
  const ZGEOM* geom = GetGeomFromRef(box.m_rGeom);
  if (!ref || !geom) return false;
  ZVec3 world;
  ref->GetWorldPosition(world);
  ZMat3 m;
  ZVec3 origin;
  geom->GetWorldTransform(m, origin);
  ZVec3 offset;
  ZVec3::Sub(offset, world, origin);
  ZMat3::InvRotateVec(out, offset, m);
  out = {std::fabs(out.x), std::fabs(out.y), std::fabs(out.z)};
  return true;
}

// Moves the slot's weight one step towards the target for point p and sends it. False tells the
// caller to release the slot: the point is outside and the weight has reached 0. The slot must
// hold a valid box index, which is not checked here.
bool ZPostFilterBoxEvent::FadeStep(int slot, const ZVec3& p) {
  ZPostFilterBox& box = GetPostFilterBoxTable().Boxes()[std::size_t(m_Slots[std::size_t(slot)])];
  ZPostFilterSource& entry = m_Entries[std::size_t(slot)];
  ZVec3 moved;
  ZVec3::Sub(moved, p, box.lastPoint);
  // A point that has barely moved leaves the weight as it is and sends nothing, so the fade
  // advances only with movement.
  if (ZVec3::Dot(moved, moved) < kPostFilterCut) return true;
  box.lastPoint = p;
  const float d[3] = {std::max(0.0f, p.x - box.m_vInnerSize.x), std::max(0.0f, p.y - box.m_vInnerSize.y),
                      std::max(0.0f, p.z - box.m_vInnerSize.z)};
  const float band[3] = {box.m_vOuterSize.x, box.m_vOuterSize.y, box.m_vOuterSize.z};
  float c[3];
  // In the core each c is 0 and h is 1. With a core of 6 and a band of 4, x = 8 gives d = 2 and c
  // = 0.5, so h = 0.5 if the other axes are in the core. A band of 0 is not divided by.
  for (int i = 0; i < 3; ++i) c[i] = band[i] == 0.0f ? d[i] : d[i] / band[i];
  float h = (1.0f - c[2]) * (1.0f - c[1]) * (1.0f - c[0]);
  h = h == h ? std::clamp(h, 0.0f, 1.0f) : 0.0f;
  // One step adds at most 0.11 or takes at most 0.1, so a jump in the target is spread out: from 0
  // towards 0.5 the weight runs 0.11, 0.22, 0.33, 0.44, 0.5.
  const float next = std::clamp(entry.fValue + std::clamp(h - entry.fValue, -0.1f, 0.11f), 0.0f, 1.0f);
  entry.fValue = next;
  std::fill(std::begin(entry.fBlend), std::end(entry.fBlend), next);
  entry.priority = box.priority;
  postfilter::SendUpdate(GetOwnerGeom(), box.camera, entry);
  return !(box.outside && next == 0.0f);
}

void ZPostFilterBoxEvent::OnFrameUpdate() {
  if (!m_bHasTable || !IsPostFilterGateOpen()) return;
  std::vector<ZPostFilterBox>& boxes = GetPostFilterBoxTable().Boxes();
  const bool cutScene = GetRenderCameras().GetCutSceneCameraCount() != 0;
  int freeSlots[kSlots];
  int freeCount = 0;
  for (int i = 0; i < kSlots; ++i) {
    const int b = m_Slots[std::size_t(i)];
    if (b >= 0 && std::size_t(b) < boxes.size()) {
      ZPostFilterBox& box = boxes[std::size_t(b)];
      // During a cut scene the point followed is the cut-sequence reference or, if that geometry
      // does not exist, the box's own camera.
      const ZGEOMREF reference =
          cutScene ? (GetGeomFromRef(m_rCutSeqReference) ? m_rCutSeqReference : box.camera) : box.reference;
      ZVec3 p;
      if (GetGeomFromRef(box.camera) && BoxPoint(box, reference, p)) {
        // Set before FadeStep, which reads it to decide whether the slot can go. A box the point
        // has just left keeps its slot until its weight is down to 0.
        box.outside = p.x > box.m_vSize.x || p.y > box.m_vSize.y || p.z > box.m_vSize.z;
        if (FadeStep(i, p)) continue;
      }
      // Reached when the fade-out is done or a geometry is gone. Box and slot become free at once,
      // so the search below may use both in the same frame.
      box.active = false;
      m_Slots[std::size_t(i)] = -1;
    }
    freeSlots[freeCount++] = i;
  }
  // Boxes are taken in table order while free slots last, so later records wait when there are too
  // many. The active flag lives in the shared table and keeps two slots, even of different events,
  // from taking the same box.
  for (std::size_t b = 0; b < boxes.size() && freeCount > 0; ++b) {
    ZPostFilterBox& box = boxes[b];
    ZVec3 p;
    if (box.active || !box.set || !GetGeomFromRef(box.camera) || !BoxPoint(box, box.reference, p)) continue;
    if (p.x > box.m_vSize.x || p.y > box.m_vSize.y || p.z > box.m_vSize.z) continue;
    const int slot = freeSlots[--freeCount];
    box.active = true;
    box.outside = false;
    m_Slots[std::size_t(slot)] = int(b);
    m_Entries[std::size_t(slot)].pSet = box.set;
    // The mirrored point makes the first step see a move of 2p, so (3, 1, 2) gives (6, 2, 4).
    // Storing p itself would look like no movement, and FadeStep would send nothing.
    box.lastPoint = ZVec3{-p.x, -p.y, -p.z};
    FadeStep(slot, p);
  }
}

}  // namespace vq
