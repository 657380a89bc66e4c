/*
 * Keeps the entry factories in a linked list threaded through the factory records themselves, so
 * registering allocates nothing and a record must outlive its stay in the list. A request walks
 * from the head, and the first non-null result ends the walk.
 */
#include "engine/drawing/entry/ZRenderEntryFactory.h"

#include <new>

#include "common/basic/ZLog.h"
#include "engine/drawing/entry/ZRenderEntryRoom.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZROOM.h"

namespace vq {

namespace render_entry_factory {

ZRenderEntryFactory* g_pFactories = nullptr;

ZRenderEntry* CreateRoomEntry(const ZRenderEntryRequest& request) {
  // Returning null passes the request on to the next factory in the list.
  if (!request.m_pRecord || !request.m_pRecord->GetGeom() || !request.m_pRecord->GetGeom()->IsKindOf<ZROOM>())
    return nullptr;
  return new (std::nothrow) ZRenderEntryRoom(request);
}

ZRenderEntryFactory g_RoomFactory{"room", &CreateRoomEntry};

}  // namespace render_entry_factory

bool RegisterRenderEntryFactory(ZRenderEntryFactory& factory) {
  // Pushing a listed record again would overwrite its m_pNext and could close the list into a
  // loop.
  for (ZRenderEntryFactory* f = render_entry_factory::g_pFactories; f; f = f->m_pNext) {
    if (f == &factory) {
      Log("Render entry factory \"%s\" is registered already\n", factory.m_pName);
      return false;
    }
  }
  factory.m_pNext = render_entry_factory::g_pFactories;
  render_entry_factory::g_pFactories = &factory;
  return true;
}

bool UnregisterRenderEntryFactory(ZRenderEntryFactory& factory) {
  // The walk holds the address of the pointer leading to each record, so removing the head needs
  // no special case.
  for (ZRenderEntryFactory** link = &render_entry_factory::g_pFactories; *link; link = &(*link)->m_pNext) {
    if (*link == &factory) {
      *link = factory.m_pNext;
      factory.m_pNext = nullptr;
      return true;
    }
  }
  return false;
}

ZRenderEntryFactory* GetRenderEntryFactories() { return render_entry_factory::g_pFactories; }

ZRenderEntry* CreateRenderEntry(const ZRenderEntryRequest& request) {
  for (ZRenderEntryFactory* f = render_entry_factory::g_pFactories; f; f = f->m_pNext)
    if (ZRenderEntry* entry = f->m_pCreate(request)) return entry;
  return nullptr;
}

void RegisterFrameworkRenderEntries() {
  if (render_entry_factory::g_pFactories == &render_entry_factory::g_RoomFactory) return;
  // Registering refuses a listed record, so it is unlinked first; on the first call it is absent
  // and the false result does not matter.
  UnregisterRenderEntryFactory(render_entry_factory::g_RoomFactory);
  RegisterRenderEntryFactory(render_entry_factory::g_RoomFactory);
}

}  // namespace vq
