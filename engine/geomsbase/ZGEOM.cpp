/*
 * Ties a geom's life to its record and its events. The constructor takes the record put aside for
 * it and links both ways; the destructor deletes the events and cuts the link, and DeleteGeom then
 * returns memory and record. The event list stores handles, not pointers, so each one is resolved
 * before use and may turn out stale.
 */
#include "engine/geomsbase/ZGEOM.h"

#include "common/basic/ZAssert.h"
#include "engine/geomsbase/ZBaseGeom.h"
#include "engine/geomsbase/ZEventBase.h"
#include "engine/geomsbase/ZEventBuffer.h"
#include "engine/geomsbase/ZGeomBuffer.h"
#include "engine/geomsbase/ZSceneGeomClasses.h"

namespace vq {

namespace {

// No base and no properties: descriptors of derived classes chain down to this one.
const RTP::cDescriptor s_GeomProperties{nullptr, nullptr, 0};

}  // namespace

ZGeomClassEntry& ZGEOM::StaticClassEntry() { return geomclass::ZGEOM; }

ZGEOM::ZGEOM() {
  const char* name = nullptr;
  // Also sets `name`, which SetName needs below.
  m_pBaseGeom = GetGeomBuffer().TakePendingRecord(name);
  m_pBaseGeom->m_pGeom = this;
  m_pBaseGeom->SetName(name);
}

ZGEOM::~ZGEOM() {
  // The derived parts are already destroyed here, so the virtual call reaches ZGEOM's own version
  // and not an override.
  FreeEventList();
  if (m_pBaseGeom) m_pBaseGeom->m_pGeom = nullptr;
}

const RTP::cDescriptor* ZGEOM::GetPropertyDescriptor() const { return &s_GeomProperties; }

void ZGEOM::GetClassIdMask(std::uint32_t& id, std::uint32_t& mask) const {
  const ZGeomClassEntry* cls = GetClassInfo();
  id = cls->id;
  mask = cls->mask;
}

ZGeomEventHeader* ZGEOM::GetEventList() {
  if (!m_pEventList) m_pEventList = ZNEW ZGeomEventHeader();
  return m_pEventList;
}

void ZGEOM::FreeEventList() {
  if (!m_pEventList) return;
  RemoveAllEvents();
  ZDelete(m_pEventList);
  m_pEventList = nullptr;
}

bool ZGEOM::AttachEvent(ZEventBase* event) {
  // Adding comes first because it can fail; the event's owner is changed only once the handle is
  // in the list.
  if (!GetEventList()->m_List.Add(event->m_Ref)) return false;
  event->m_pOwner = this;
  event->SyncUpdateLists();
  return true;
}

void ZGEOM::DetachEvent(ZEventBase* event) {
  if (m_pEventList) m_pEventList->m_List.Remove(event->m_Ref);
}

void ZGEOM::RemoveAllEvents() {
  if (!m_pEventList) return;
  ZGeomEventList& list = m_pEventList->m_List;
  // Takes the front handle anew each turn, since deleting an event may itself change the list. The
  // Remove at the end guarantees progress; without it a stale handle would keep the loop running
  // forever.
  while (list.IsNotEmpty()) {
    const ZEVENTREF ref = list.GetAt(0);
    ZEventBase* event = GetEventFromRef(ref);
    if (event) {
      VQ_ASSERT_MSG(event->m_pOwner == this, "an event in a geom's list that the geom does not own");
      DeleteEvent(event);
    }
    list.Remove(ref);  // a handle that did not resolve, or one the event left behind
  }
}

void* ZGEOM::AllocGeomMemory(const ZGeomClassEntry& cls) {
  VQ_ASSERT_MSG(cls.ObjectSize() != 0, "a geom class without object size");
  // Rounds up to a multiple of 4: 45 becomes 48, while 48 stays 48.
  return GetGeomBuffer().GeomMemory().Add((cls.ObjectSize() + 3u) & ~3u);
}

void ZGEOM::DeleteGeom(ZGEOM* geom) {
  if (!geom) return;
  ZGeomBuffer& buffer = GetGeomBuffer();
  // Record, size and start address are read now, because the object cannot be asked once its
  // destructor has run.
  ZBaseGeom* record = geom->m_pBaseGeom;
  const std::uint32_t size = geom->GetClassInfo()->ObjectSize();
  // Gives the start of the complete object, which can differ from `geom` when ZGEOM is not at
  // offset 0 in the derived class.
  void* memory = dynamic_cast<void*>(geom);
  geom->~ZGEOM();
  buffer.GeomMemory().Free(memory, size);
  // Comes after the destructor, which still writes to the record.
  buffer.FreeRecord(record);
}

void ZGEOM::operator delete(void*) { VQ_FATAL("a geom freed with delete; geoms go through DeleteGeom"); }

ZGEOMREF GetRefFromGeom(const ZGEOM* geom) { return geom ? GetGeomBuffer().GetRefFromGeom(geom) : 0; }

ZGEOM* GetGeomFromRef(ZGEOMREF ref) { return GetGeomBuffer().GetGeom(ref); }

}  // namespace vq
