/*
 * Keeps material class records in a small hash table, chained through the records' own next
 * fields. Registrars fill it through GetMaterialFactoryRegistry, and Register and Find choose the
 * chain with the same Bucket function.
 */
#include "engine/drawing/_wintel/renderd3d/material/ZFactoryRegistry.h"

#include <cstring>

#include "common/basic/ZAssert.h"

namespace vq {

int ZFactoryRegistry::Bucket(const char* name) {
  // Unsigned arithmetic: the same low bits as the signed sum, without its overflow.
  std::uint32_t h = 0;
  for (const char* c = name; *c; ++c) h = h * 5 + std::uint32_t(std::int32_t(static_cast<signed char>(*c)));
  // The mask works because kBuckets is a power of two: "AB" gives 65 * 5 + 66 = 391, whose low
  // four bits are 7.
  return int(h & (kBuckets - 1));
}

bool ZFactoryRegistry::Register(ZMaterialClassRegistration& record) {
  VQ_ASSERT(record.name && record.create);
  // This also refuses a record that is already linked, whose next would otherwise be overwritten.
  if (Find(record.name)) return false;
  ZMaterialClassRegistration*& head = m_pBuckets[Bucket(record.name)];
  record.next = head;
  head = &record;
  return true;
}

const ZMaterialClassRegistration* ZFactoryRegistry::Find(const char* name) const {
  if (!name) return nullptr;
  for (const ZMaterialClassRegistration* r = m_pBuckets[Bucket(name)]; r; r = r->next)
    if (std::strcmp(r->name, name) == 0) return r;
  return nullptr;
}

std::vector<const char*> ZFactoryRegistry::Names() const {
  std::vector<const char*> names;
  for (const ZMaterialClassRegistration* head : m_pBuckets)
    for (const ZMaterialClassRegistration* r = head; r; r = r->next) names.push_back(r->name);
  return names;
}

ZFactoryRegistry& GetMaterialFactoryRegistry() {
  // Built on the first call, so registrars in different source files may run in any order.
  static ZFactoryRegistry s_Registry;
  return s_Registry;
}

ZMaterialClassRegistrar::ZMaterialClassRegistrar(ZMaterialClassRegistration& record) {
  const bool registered = GetMaterialFactoryRegistry().Register(record);
  VQ_ASSERT_MSG(registered, "two material classes registered under one name");
  (void)registered;
}

}  // namespace vq
