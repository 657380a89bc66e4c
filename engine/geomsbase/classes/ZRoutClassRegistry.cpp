/*
 * Finds routine classes by case-sensitive name. A registration object enters its class twice,
 * under the full and the short name, as two entries that each hold a copy of the descriptor. The
 * registry links to those entries without copying them, so the object must outlive the registry's
 * use.
 */
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"

#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"

namespace vq {

ZROUTCLASSINFO::ZROUTCLASSINFO(const char* fullName, std::uint32_t objectSize, std::uint32_t,
                               const char* shortNameIn, const char* ownerNameIn, std::int32_t classNumberIn,
                               std::uint32_t initialFlagsIn, std::uint32_t,
                               const ZSceneValues* sceneValuesIn)
    : shortName(shortNameIn),
      ownerName(ownerNameIn),
      classNumber(classNumberIn),
      initialFlags(initialFlagsIn),
      sceneValues(sceneValuesIn) {
  InitClassEntry(&header, fullName, kRoutineClassKind, objectSize);
}

void ZRoutClassEntry::Init(const char* name, ZRoutCreateFunc createFunc, const ZROUTCLASSINFO& record) {
  // Class index and instance counter are fields of this copy, so the two entries of one class
  // carry their own.
  info = record;
  lookupName = name;
  create = createFunc;
  next = nullptr;
}

ZRoutClassRegistry& GetRoutClassRegistry() {
  static ZRoutClassRegistry s_registry;
  return s_registry;
}

std::uint32_t RoutClassBucket(const char* name) {
  std::uint32_t h = 0;
  // For "ab": 97, then 5 * 97 + 98 = 583, and 583 & 15 gives bucket 7. Wrap-around does no harm,
  // as just the low four bits count.
  for (const char* p = name; *p; ++p) h = 5u * h + std::uint32_t(std::int32_t(static_cast<signed char>(*p)));
  return h & 15u;
}

bool AddRoutClassEntry(ZRoutClassRegistry& registry, ZRoutClassEntry* entry) {
  VQ_ASSERT_MSG(entry->lookupName && entry->create, "a routine class entry without name or create function");
  // Checked before linking, so a name leads to one entry at most and the first to take it keeps
  // it.
  if (ZRoutClassEntry* existing = FindRoutClass(registry, entry->lookupName)) {
    Log("Routine classes: \"%s\" of \"%s\" is not registered: \"%s\" already has that name",
        entry->lookupName, entry->info.header.className, existing->info.header.className);
    return false;
  }
  ZRoutClassEntry*& head = registry.buckets[RoutClassBucket(entry->lookupName)];
  entry->next = head;
  head = entry;
  return true;
}

ZRoutClassEntry* FindRoutClass(const ZRoutClassRegistry& registry, const char* name) {
  if (!name) return nullptr;
  for (ZRoutClassEntry* e = registry.buckets[RoutClassBucket(name)]; e; e = e->next) {
    if (std::strcmp(e->lookupName, name) == 0) return e;
  }
  return nullptr;
}

ZRoutClassRegistration::ZRoutClassRegistration(const ZROUTCLASSINFO& record, ZRoutCreateFunc create,
                                               ZRoutClassRegistry& registry) {
  m_full.Init(record.header.className, create, record);
  AddRoutClassEntry(registry, &m_full);
  // When both names are equal this second entry is turned away with a log line, and the first
  // still serves the lookup.
  m_short.Init(record.shortName, create, record);
  AddRoutClassEntry(registry, &m_short);
}

}  // namespace vq
