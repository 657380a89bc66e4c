// The routine class registry: the event classes that can be attached to a geom by name or
// re-created by name when a saved scene state is loaded. Each routine class has one record
// (`ZROUTCLASSINFO`, named <Owner>_<Short>_ClassInfo) and two entries in a 16-bucket registry,
// one under its full name ("ZGEOM_TimeOutDelete") and one under its short name
// ("TimeOutDelete"). Lookup is exact (case matters); the first entry registered under a name
// keeps it. A name's bucket: h = 0; h = 5h + c for each character (as a signed byte); h & 15.
//
// The create function builds the event inside the event buffer in state 0, not attached to any
// geom, with the class's initial request flags; it answers null when the event buffer is full.
//
//   VQ_ROUTINE_CLASS(ZActivateOnSpaceDebug, ZGEOM, ActivateOnSpaceDebug, 0, 0x10);
//
// at namespace scope in the event class's .cpp registers a class at static initialisation;
// VQ_ROUTINE_CLASS_WITH_VALUES adds the table of the values the class reads from the scene.
#pragma once

#include <cstdint>

#include "engine/zstdlib/core/ZClassEntryHelpers.h"

namespace vq {

class ZEventBase;
struct ZRoutClassEntry;
struct ZSceneValues;

using ZRoutCreateFunc = ZEventBase* (*)(const ZRoutClassEntry* entry);

constexpr std::uint32_t kRoutineClassKind = 1;

// header: the full name, kind 1 and the object size.
struct ZROUTCLASSINFO {
  ZClassEntryHeader header;
  std::int32_t instanceCounter = 0;  // events of the class read with the current scene
  const char* shortName = nullptr;
  const char* ownerName = nullptr;  // the owner geom class as written in the record
  std::int32_t classNumber = 0;     // stored unchanged for the code that reads it
  std::uint32_t initialFlags = 0;   // request flags every new event of the class starts with
  std::uint16_t classIndex = 0;     // numbered after the geom classes when finalised
  // The values the class's reader takes from the scene's property data (ZSceneValueTable.h);
  // null for a class that reads none.
  const ZSceneValues* sceneValues = nullptr;

  // The two ignored words of the registration signature are not kept.
  ZROUTCLASSINFO(const char* fullName, std::uint32_t objectSize, std::uint32_t, const char* shortName,
                 const char* ownerName, std::int32_t classNumber, std::uint32_t initialFlags, std::uint32_t,
                 const ZSceneValues* sceneValues = nullptr);
};

struct ZRoutClassEntry {
  ZROUTCLASSINFO info{nullptr, 0, 0, nullptr, nullptr, 0, 0, 0};
  const char* lookupName = nullptr;
  ZRoutCreateFunc create = nullptr;
  ZRoutClassEntry* next = nullptr;

  // Copies the record and stores the lookup name and create function.
  void Init(const char* name, ZRoutCreateFunc createFunc, const ZROUTCLASSINFO& record);
  // A new event of the class in state 0, or null (event buffer full).
  ZEventBase* Create() const { return create(this); }
};

struct ZRoutClassRegistry {
  ZRoutClassEntry* buckets[16] = {};
};

// The process-wide registry (created empty on first use).
ZRoutClassRegistry& GetRoutClassRegistry();

std::uint32_t RoutClassBucket(const char* name);
// False, and nothing inserted, when an entry with the same lookup name is registered.
bool AddRoutClassEntry(ZRoutClassRegistry& registry, ZRoutClassEntry* entry);
// The first entry with exactly that lookup name, or null.
ZRoutClassEntry* FindRoutClass(const ZRoutClassRegistry& registry, const char* name);

template <class Visit>
void ForEachRoutClass(const ZRoutClassRegistry& registry, Visit&& visit) {
  for (ZRoutClassEntry* head : registry.buckets) {
    for (ZRoutClassEntry* e = head; e; e = e->next) visit(e);
  }
}

// The statics of one routine class: its record and its two entries.
class ZRoutClassRegistration {
 public:
  ZRoutClassRegistration(const ZROUTCLASSINFO& record, ZRoutCreateFunc create,
                         ZRoutClassRegistry& registry = GetRoutClassRegistry());
  const ZRoutClassEntry& FullEntry() const { return m_full; }
  const ZRoutClassEntry& ShortEntry() const { return m_short; }

 private:
  ZRoutClassEntry m_full;
  ZRoutClassEntry m_short;
};

// The create function of routine class T: the event in the event buffer, in state 0, with the
// entry as its routine info. Defined in ZBaseConRout.h.
template <class T>
ZEventBase* CreateRoutine(const ZRoutClassEntry* entry);

}  // namespace vq

#define VQ_ROUTINE_CLASS(Class, Owner, Short, classNumber, initialFlags) \
  VQ_ROUTINE_CLASS_WITH_VALUES(Class, Owner, Short, classNumber, initialFlags, nullptr)

#define VQ_ROUTINE_CLASS_WITH_VALUES(Class, Owner, Short, classNumber, initialFlags, sceneValues)           \
  const ::vq::ZROUTCLASSINFO Owner##_##Short##_ClassInfo(#Owner "_" #Short, sizeof(Class), 0, #Short,       \
                                                         #Owner, (classNumber), (initialFlags), 0,          \
                                                         (sceneValues));                                    \
  static const ::vq::ZRoutClassRegistration s_##Owner##_##Short##_Registration(Owner##_##Short##_ClassInfo, \
                                                                               &::vq::CreateRoutine<Class>)
