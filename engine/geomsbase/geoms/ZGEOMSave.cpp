// A geom's scene state in a saved game (channel 1): the record's own fields, the flag word,
// the dynamic owner, the extra init data offset, and the attached events with their handles.
// Scene files (other channels) carry the run-time properties only. A damaged saved state
// (an offset or event handle that does not fit the scene) is logged and left out instead of
// being trusted.
#include <cstdio>
#include <vector>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/services/ZSceneHooks.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/serializerlib/ISerializerStream.h"

namespace vq {

namespace {

// The light-list-changed mark tells the renderer to fetch a record's light list again: a drawn
// frame clears it and a load sets it, so it is no part of a saved state (a state loaded back
// would otherwise save other bytes by whether a frame was drawn since). A load keeps the
// record's own.
constexpr std::uint32_t kGeomUnsavedMarks = kGeomLightListChanged;

ZSerializerKey s_Matrix("Matrix");
ZSerializerKey s_Position("Position");
ZSerializerKey s_Center("Center");
ZSerializerKey s_Size("Size");
ZSerializerKey s_Radius("Radius");
ZSerializerKey s_ListID("ListID");
ZSerializerKey s_PotentialChange("PotentialLightListChange");
ZSerializerKey s_FreezeLightList("FreezeLightList");
ZSerializerKey s_Control("Control");
ZSerializerKey s_DynamicParentNr("DynamicParentNr");
ZSerializerKey s_ExtraInitData("ExtraInitData");
ZSerializerKey s_Events("Events");
ZSerializerKey s_EventREFs("EventREFs");
ZSerializerKey s_GeomControl("GeomControl");

void U32Field(ISerializerStream* stream, ZSerializerKey& key, std::uint32_t& value) {
  std::int32_t v = std::int32_t(value);
  stream->BeginField(key.Id(stream), kFieldInt);
  stream->SerializeInt(v);
  stream->EndField(kFieldInt);
  value = std::uint32_t(v);
}

void U16Field(ISerializerStream* stream, ZSerializerKey& key, std::uint16_t& value) {
  std::int16_t v = std::int16_t(value);
  stream->BeginField(key.Id(stream), kFieldShort);
  stream->SerializeShort(v);
  stream->EndField(kFieldShort);
  value = std::uint16_t(v);
}

const std::uint8_t* SceneData(std::uint32_t& size) {
  size = 0;
  ZSceneServices* scene = FindSceneServices();
  return scene ? scene->GetSceneDataBlock(size) : nullptr;
}

}  // namespace

void SerializeU32Field(ISerializerStream* stream, ZSerializerKey& key, std::uint32_t* value) {
  U32Field(stream, key, *value);
}

void ZBaseGeom::Exchange(ISerializerStream* stream, bool writing) {
  stream->SerializeFloatArray(s_Matrix.Id(stream), m_mRotation.Floats(), 9);
  stream->SerializeFloatArray(s_Position.Id(stream), &m_vPosition.x, 3);
  stream->SerializeFloatArray(s_Center.Id(stream), &m_vCenter.x, 3);
  stream->SerializeFloatArray(s_Size.Id(stream), &m_vSize.x, 3);
  stream->BeginField(s_Radius.Id(stream), kFieldFloat);
  stream->SerializeFloat(m_fRadius);
  stream->EndField(kFieldFloat);
  std::uint32_t id = m_LightWord & kLightListIdMask;
  std::uint32_t potential = (m_LightWord >> kLightPotentialShift) & kLightPotentialMask;
  std::uint32_t frozen = (m_LightWord & kLightListFrozen) ? 1u : 0u;
  // An id the manager's table has no slot for would not be found again on loading.
  ZSceneHooks& hooks = GetSceneHooks();
  if (writing && hooks.HasLightListManager() && id >= hooks.GetLightListIdCapacity()) id = 0xFFFFFFFFu;
  U32Field(stream, s_ListID, id);
  U32Field(stream, s_PotentialChange, potential);
  U32Field(stream, s_FreezeLightList, frozen);
  if (writing) return;
  const std::uint32_t own = m_LightWord & kLightListIdMask;
  // -1 stands for an id the writer could not place: the record keeps its own.
  if (id == 0xFFFFFFFFu) id = own;
  if (id != own && hooks.HasLightListManager()) {
    if (id != 0) {
      // Each list of the scene data belongs to one record in every load, and a list made at
      // run time is saved as -1: a record comes back with its own list or none. Any other id
      // would leave the manager's links pointing one way.
      Log("Scene state: %s is saved with light list %u where its own is %u; the load fails", GetDisplayName(),
          id, own);
      GetGeomBuffer().MarkLoadDamaged();
      id = own;
    } else {
      // The record gave its list up after the scene loaded: it leaves its members' lists too.
      hooks.FreeLightListId(this, own);
    }
  }
  m_LightWord = (id & kLightListIdMask) | ((potential & kLightPotentialMask) << kLightPotentialShift) |
                (frozen ? kLightListFrozen : 0u);
  m_Flags |= kGeomTransformDirty;
}

void ZGEOM::Exchange(ISerializerStream* stream, bool writing) {
  if (writing) RunInitStages();
  U16Field(stream, s_GeomControl, m_GeomControl);
}

void ZGEOM::Save(ISerializerStream* stream) {
  RTP::cBase::Save(stream);
  if (stream->Channel() != 1) return;
  ZBaseGeom* record = m_pBaseGeom;
  record->Exchange(stream, true);
  std::uint32_t flags = record->m_Flags & ~kGeomUnsavedMarks;
  U32Field(stream, s_Control, flags);
  if (record->m_Flags & kGeomDynamicOwned) U16Field(stream, s_DynamicParentNr, record->m_RoomListOrOwner);

  std::uint32_t blockSize = 0;
  const std::uint8_t* block = SceneData(blockSize);
  std::uint32_t extra = 0;
  if (m_pEventList && m_pEventList->m_pExtraInitData) {
    const std::uint8_t* p = m_pEventList->m_pExtraInitData;
    VQ_ASSERT_MSG(block && p >= block && p < block + blockSize,
                  "extra init data outside the scene data block");
    extra = std::uint32_t(p - block) + 1;
  }
  U32Field(stream, s_ExtraInitData, extra);

  std::vector<std::uint32_t> refs;
  std::vector<ZEventBase*> events;
  if (m_pEventList) {
    ZGeomEventList& list = m_pEventList->m_List;
    ZGeomEventListIterator it;
    for (list.Begin(it); ZEVENTREF h = list.GetEvent(it); list.Next(it)) {
      if (ZEventBase* event = GetEventFromRef(h)) {
        VQ_ASSERT_MSG(event->m_pOwner == this, "saving an event that the geom does not own");
        refs.push_back(h);
        events.push_back(event);
      }
    }
  }
  std::int32_t count = std::int32_t(refs.size());
  stream->SerializeCount(s_Events.Id(stream), count);
  if (count == 0) return;
  SerializeU32Array(stream, s_EventREFs.Id(stream), refs.data(), count);
  for (ZEventBase* event : events) {
    stream->BeginField(kNoKey, kFieldObject);
    stream->SerializeObject(*event);
    stream->EndField(kFieldObject);
  }
}

void ZGEOM::Load(ISerializerStream* stream) {
  RTP::cBase::Load(stream);
  if (stream->Channel() != 1) return;
  ZBaseGeom* record = m_pBaseGeom;
  const ZGEOMREF self = GetRefFromGeom(this);
  record->Exchange(stream, false);
  std::uint32_t v = 0;
  U32Field(stream, s_Control, v);
  std::uint16_t ownerNr = 0;
  if (v & kGeomDynamicOwned) U16Field(stream, s_DynamicParentNr, ownerNr);
  // One 16-bit field holds a dynamic record's room list or an owned record's owner; a record
  // saved as both never came from a save, and taking it would hand the rooms an owner number
  // as a room list.
  if ((v & kGeomDynamic) && (v & kGeomDynamicOwned)) {
    Log("Scene state: %s is saved both dynamic and owned by a dynamic geom; the load fails",
        record->GetDisplayName());
    GetGeomBuffer().MarkLoadDamaged();
    return;
  }
  // The deleting mark belongs to a deletion under way, never to a saved state.
  v &= ~(kGeomQueued | kGeomTransient | kGeomDeleting);
  // Leaving the owned state first lets the record become dynamic itself (an owned record may
  // not) and drops the owner number before the field can serve as a room list.
  if ((record->m_Flags & kGeomDynamicOwned) && !(v & kGeomDynamicOwned)) {
    record->m_Flags &= ~kGeomDynamicOwned;
    record->m_RoomListOrOwner = 0;
  }
  const std::uint32_t old = record->m_Flags;
  v = (v & ~kGeomUnsavedMarks) | (old & kGeomUnsavedMarks);
  record->ChangeFlags(v & ~old, old & ~v & ~(kGeomQueued | kGeomTransient | kGeomDeleting));
  // Neither mark survives a load, whatever the record carried.
  if (GetGeomFromRef(self) != this) return;
  record->m_Flags &= ~(kGeomQueued | kGeomTransient);
  if (record->m_Flags & kGeomDynamicOwned) record->m_RoomListOrOwner = ownerNr;
  GetGeomBuffer().NoteSavedTransformMark(self, (v & kGeomTransformDirty) != 0);
  m_bStateLoaded = true;

  std::uint32_t extra = 0;
  U32Field(stream, s_ExtraInitData, extra);
  std::uint32_t blockSize = 0;
  const std::uint8_t* block = SceneData(blockSize);
  if (extra != 0 && block && extra - 1 < blockSize) {
    GetEventList()->m_pExtraInitData = block + (extra - 1);
  } else {
    if (extra != 0) Log("Scene state: extra init data of %s lies outside the scene data; ignored", GetName());
    if (m_pEventList) m_pEventList->m_pExtraInitData = nullptr;
  }

  std::int32_t count = 0;
  stream->SerializeCount(s_Events.Id(stream), count);
  if (count < 0 || count > std::int32_t(kEventSlots) || stream->HasError()) {
    Log("Scene state: the event count of %s is damaged (%d); the load fails", record->GetDisplayName(),
        count);
    GetGeomBuffer().MarkLoadDamaged();
    return;
  }
  if (m_pEventList) {
    // The saved events take over; the present ones are let go without being deleted (the
    // event buffer, loaded first, has deleted every event the save does not hold, and one it
    // holds may be listed by another geom, which takes it).
    ZGeomEventList& list = m_pEventList->m_List;
    ZGeomEventListIterator it;
    for (list.Begin(it); ZEVENTREF h = list.GetEvent(it); list.Next(it)) {
      if (ZEventBase* event = GetEventFromRef(h); event && event->m_pOwner == this) event->m_pOwner = nullptr;
    }
    list.Clear();
  }
  if (count > 0) LoadEvents(stream, count);
  if (GetGeomFromRef(self) != this) return;
  if ((record->m_Flags & (kGeomDynamic | kGeomDynamicOwned)) && (record->m_LightWord & kLightListIdMask)) {
    GetGeomBuffer().NoteLightListToUpdate(self, (v & kGeomLightListToUpdate) != 0);
    record->m_Flags |= kGeomLightListToUpdate;
  }
}

void ZGEOM::LoadEvents(ISerializerStream* stream, std::int32_t count) {
  ZBaseGeom* record = m_pBaseGeom;
  const ZGEOMREF self = GetRefFromGeom(this);
  GetEventList();
  std::vector<std::uint32_t> refs(std::size_t(count), 0);
  SerializeU32Array(stream, s_EventREFs.Id(stream), refs.data(), count);
  for (std::int32_t i = 0; i < count; ++i) {
    // Once the load is known to fail, no further event is attached and started: the events
    // left unclaimed are deleted with the failed restore.
    if (!GetGeomBuffer().LastLoadSucceeded()) {
      stream->SkipItem();
      continue;
    }
    ZEventBase* event =
        refs[std::size_t(i)] <= kMaxEventRef ? GetEventFromRef(refs[std::size_t(i)]) : nullptr;
    // An event listed twice by this geom is damage; one that another geom holds moves here,
    // so that every event stays in exactly one list, the one the save gives it.
    if (event && event->m_pOwner == this) event = nullptr;
    if (event && event->m_pOwner) event->m_pOwner->DetachEvent(event);
    if (!event) {
      Log("*** Something wrong with event loading on %s (%d events, index: %d) ***", record->GetDisplayName(),
          count, i);
      GetGeomBuffer().MarkLoadDamaged();
      stream->SkipItem();
      continue;
    }
    const char* type = event->GetClassName();
    if (!AttachEvent(event) || !(event = StartEvent(event))) {
      if (type) {
        Log("%s event initialization has failed on geom %s", type, record->GetDisplayName());
      } else {
        Log("Class call event initialization has failed on geom %s", record->GetDisplayName());
      }
      if (GetGeomFromRef(self) != this) return;
      stream->SkipItem();
      continue;
    }
    if (GetGeomFromRef(self) != this) return;
    stream->BeginField(kNoKey, kFieldObject);
    stream->SerializeObject(*event);
    stream->EndField(kFieldObject);
  }
  SyncEventLists();
}

}  // namespace vq
