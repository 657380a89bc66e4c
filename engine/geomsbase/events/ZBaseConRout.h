// ZBaseConRout: the base of the routine classes, events made by name through the routine class
// registry. It keeps the class's registry entry, answers the class's short name, and routes
// the system message kinds to their operations. CBaseEvent<Owner> is the base the event classes
// derive from, typed for the owner geom family they are written for.
#pragma once

#include <new>

#include "common/basic/ZAssert.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"

namespace vq {

class ZBaseConRout : public ZEventBase {
 public:
  const char* GetClassName() const override;
  // Dispatch is the event base's: 8 → OnTimedUpdate, 16 → OnFrameUpdate, 32 → OnMessage,
  // 4096 → OnScheduledTrigger; 0.
  // Stores the class entry and starts the request flags from its initial flags.
  virtual void SetRoutineInfo(const ZRoutClassEntry* entry);
  virtual int RoutineQuery35(std::uint32_t, std::uint32_t) { return 0; }
  const ZRoutClassEntry* GetRoutineInfo() const { return m_pClassInfo; }

  const ZRoutClassEntry* m_pClassInfo = nullptr;
};

template <class Owner>
class CBaseEvent : public ZBaseConRout {
 public:
  Owner* GetOwnerGeom() const { return static_cast<Owner*>(m_pOwner); }
};

template <class T>
ZEventBase* CreateRoutine(const ZRoutClassEntry* entry) {
  VQ_ASSERT_MSG(entry->info.header.objectSize >= sizeof(T), "a routine class record smaller than its class");
  void* memory = ZEventBase::operator new (entry->info.header.objectSize, ZSourceTag{__FILE__, __LINE__});
  if (!memory) return nullptr;
  T* event = ::new (memory) T();
  if (!KeepNewEvent(event)) return nullptr;
  event->SetRoutineInfo(entry);
  return event;
}

}  // namespace vq
