/*
 * Keeps the geom classes in buckets by class constant and turns their base-class names into ids
 * that make a kind-of test one mask and one compare. Registration must be over before
 * finalisation, which resolves the bases, numbers the classes, then builds the tree and hands out
 * ids; the last step relies on the base pointers set by the first. Classes the tree walk does not
 * reach keep a refused id, are taken out of the buckets and make the result false.
 */
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"

#include <map>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

namespace {

// Given to a refused class: bit 31 lies above every field, and the mask keeps it, so no other
// class's id passes the refused class's test.
constexpr std::uint32_t kRefusedId = 0x80000000u;
constexpr std::uint32_t kRefusedMask = 0xFFFFFFFFu;

void Unlink(ZGeomClassRegistry& registry, ZGeomClassEntry* entry) {
  ZGeomClassEntry** link = &registry.buckets[std::uint32_t(entry->classConstant) & 15u];
  while (*link && *link != entry) link = &(*link)->next;
  if (*link) *link = entry->next;
  entry->next = nullptr;
  entry->registered = false;
}

void SetIds(ZGeomClassEntry* entry, std::uint32_t id, std::uint32_t mask) {
  entry->id = id;
  entry->mask = mask;
  if (entry->info.idGlobal) *entry->info.idGlobal = id;
  if (entry->info.maskGlobal) *entry->info.maskGlobal = mask;
  if (entry->info.header.setId) CallClassSetId(&entry->info.header, id, mask);
}

// 0 gives 0, 1 gives 1, 3 gives 2 and 4 gives 3: the width of a field that must hold the numbers 1
// to n.
int BitLength(std::uint32_t n) {
  int bits = 0;
  while (n) {
    ++bits;
    n >>= 1;
  }
  return bits;
}

// Gives `node` its id and mask and numbers its children in a field starting at `freeBit`.
bool AssignFrom(ZGeomClassEntry* node, std::uint32_t id, std::uint32_t mask, int freeBit) {
  SetIds(node, id, mask);
  std::uint32_t n = 0;
  for (ZGeomClassEntry* c = node->firstChild; c; c = c->nextSibling) ++n;
  if (n == 0) return true;
  const int d = freeBit + BitLength(n);
  // The node itself already has its id here; its descendants keep the refused id set by
  // AssignClassIds and are refused there.
  if (d >= 32) {
    Log("Geom classes: the children of \"%s\" need class-id bits up to %d; only 31 exist", node->Name(), d);
    return false;
  }
  const std::uint32_t childMask = (d == 32) ? 0xFFFFFFFFu : ((1u << d) - 1u);
  std::uint32_t k = 1;
  bool ok = true;
  for (ZGeomClassEntry* c = node->firstChild; c; c = c->nextSibling, ++k) {
    // Numbers start at 1 so that a child's id differs from its parent's. With three children under
    // the root, d is 2, the mask 3 and the ids 1, 2 and 3; a lone child of id 2 then gets 2 + (1
    // << 2) = 6 and mask 7. 6 & 3 is 2, so it passes its parent's test, while 2 & 7 is 2, not 6,
    // so the parent fails the child's. The call stands before `ok` so that a failed branch does
    // not stop the others.
    ok = AssignFrom(c, id + (k << freeBit), childMask, d) && ok;
  }
  return ok;
}

}  // namespace

ZGeomClassInfo::ZGeomClassInfo(const char* name, std::uint32_t objectSize, const char* base,
                               std::int32_t constant, ZClassSetIdFunc setId, std::uint32_t* id,
                               std::uint32_t* mask)
    : classConstant(constant), baseName(base), idGlobal(id), maskGlobal(mask) {
  InitClassEntry(&header, name, kGeomClassKind, objectSize);
  header.setId = setId;
}

ZGeomClassRegistry& GetGeomClassRegistry() {
  // A function-local static is built on the first call, so entries defined as globals can register
  // whatever order their source files initialise in.
  static ZGeomClassRegistry s_registry;
  return s_registry;
}

ZGeomClassEntry::ZGeomClassEntry(std::int32_t constant, const ZGeomClassInfo& descriptor,
                                 ZGeomCreateFunc createFunc, ZGeomClassRegistry* registry)
    : info(descriptor), classConstant(constant), create(createFunc) {
  // The registry stores this address, so the entry must stay alive and in place as long as the
  // registry is used.
  if (registry) RegisterGeomClass(*registry, this);
}

ZGeomClassEntry::ZGeomClassEntry(AbstractTag, std::int32_t constant, const ZGeomClassInfo& descriptor,
                                 ZGeomClassRegistry* registry)
    : info(descriptor), classConstant(constant), create(nullptr), abstract(true) {
  if (registry) RegisterGeomClass(*registry, this);
}

ZGeomClassEntry ZGeomClassEntry::RegisterAbstract(std::int32_t constant, const ZGeomClassInfo& descriptor,
                                                  ZGeomClassRegistry* registry) {
  // Returned in place: the entry the registry links to is the caller's object.
  return ZGeomClassEntry(AbstractTag{}, constant, descriptor, registry);
}

bool RegisterGeomClass(ZGeomClassRegistry& registry, ZGeomClassEntry* entry) {
  VQ_ASSERT_MSG(!registry.finalised, "a geom class registered after the registry was finalised");
  VQ_ASSERT_MSG(!entry->registered, "a geom class entry registered twice");
  ZGeomClassEntry*& head = registry.buckets[std::uint32_t(entry->classConstant) & 15u];
  for (ZGeomClassEntry* e = head; e; e = e->next) {
    if (e->classConstant == entry->classConstant) {
      Log("Geom classes: \"%s\" is not registered: \"%s\" already has the class constant 0x%x", entry->Name(),
          e->Name(), unsigned(entry->classConstant));
      // Left at id 0 and mask 0 it would pass every class test; its globals follow when the
      // registry is finalised.
      entry->id = kRefusedId;
      entry->mask = kRefusedMask;
      entry->next = registry.refused;
      registry.refused = entry;
      return false;
    }
  }
  entry->next = head;
  head = entry;
  entry->registered = true;
  return true;
}

ZGeomClassEntry* FindGeomClass(const ZGeomClassRegistry& registry, std::int32_t classConstant) {
  for (ZGeomClassEntry* e = registry.buckets[std::uint32_t(classConstant) & 15u]; e; e = e->next) {
    if (e->classConstant == classConstant) return e;
  }
  return nullptr;
}

ZGeomClassEntry* FindGeomClassByName(const ZGeomClassRegistry& registry, const char* name) {
  ZGeomClassEntry* found = nullptr;
  ForEachGeomClass(registry, [&](ZGeomClassEntry* e) {
    // The visit cannot stop early, so later matches are ignored. Among equal names the lowest
    // bucket wins and, within it, the latest registered, since entries go in at the head.
    if (!found && CompareNoCase(e->Name(), name) == 0) found = e;
  });
  return found;
}

bool ResolveGeomClassBases(ZGeomClassRegistry& registry) {
  bool ok = true;
  ForEachGeomClass(registry, [&](ZGeomClassEntry* e) {
    VQ_ASSERT_MSG(e->info.header.kind == kGeomClassKind,
                  "a geom class entry with the kind of a routine class");
    e->info.instanceCounter = 0;
    e->info.baseEntry = nullptr;
    // A class without a base name passes here; AssignClassIds refuses it unless its constant is 0.
    if (!e->info.baseName) return;
    e->info.baseEntry = FindGeomClassByName(registry, e->info.baseName);
    if (!e->info.baseEntry) {
      Log("Geom classes: \"%s\" names the base class \"%s\", which is not registered; \"%s\" is refused",
          e->Name(), e->info.baseName, e->Name());
      ok = false;
    }
  });
  return ok;
}

void NumberClasses(ZGeomClassRegistry& geoms, ZRoutClassRegistry& routines) {
  std::uint16_t index = 0;
  // One index runs on through both registries: with 40 geom entries, the routine entries start at
  // 40. Classes that AssignClassIds refuses later are still in the buckets here and use up an
  // index.
  ForEachGeomClass(geoms, [&](ZGeomClassEntry* e) { e->info.classIndex = index++; });
  ForEachRoutClass(routines, [&](ZRoutClassEntry* e) { e->info.classIndex = index++; });
}

bool AssignClassIds(ZGeomClassRegistry& registry) {
  // Signed order of the constants; the first entry with a constant wins.
  std::map<std::int32_t, ZGeomClassEntry*> byConstant;
  ForEachGeomClass(registry, [&](ZGeomClassEntry* e) {
    e->firstChild = e->nextSibling = nullptr;
    // The refused pair doubles as a "not reached" mark: AssignFrom overwrites it for the classes
    // it numbers, and the sweep below picks out the rest.
    e->id = kRefusedId;
    e->mask = kRefusedMask;
    byConstant.emplace(e->classConstant, e);
  });
  // Linking at the front in ascending order leaves every child list in descending order.
  for (auto& [constant, e] : byConstant) {
    if (ZGeomClassEntry* base = e->info.baseEntry) {
      e->nextSibling = base->firstChild;
      base->firstChild = e;
    }
  }
  bool ok = true;
  auto root = byConstant.find(0);
  if (root == byConstant.end()) {
    Log("Geom classes: no class has the constant 0 (ZGEOM); no class ids are given");
    ok = false;
  } else {
    ok = AssignFrom(root->second, 0, 0, 0);
  }
  // Classes outside the tree under ZGEOM would keep id 0 and mask 0 and pass every test: refuse.
  std::map<std::int32_t, ZGeomClassEntry*> refused;
  for (auto& [constant, e] : byConstant) {
    if (e->id != kRefusedId || e->mask != kRefusedMask) continue;
    // A chain longer than the registry has classes runs in a loop.
    ZGeomClassEntry* top = e;
    for (std::size_t steps = 0; top->info.baseEntry && steps <= byConstant.size(); ++steps) {
      top = top->info.baseEntry;
    }
    // A class whose named base is missing matches none of these cases, as ResolveGeomClassBases
    // has already logged it.
    if (e->info.baseEntry == e) {
      Log("Geom classes: \"%s\" is refused: it names itself as its base class", e->Name());
    } else if (top->info.baseEntry) {
      Log("Geom classes: \"%s\" is refused: its base chain runs in a loop and never reaches ZGEOM",
          e->Name());
    } else if (top != e) {
      Log("Geom classes: \"%s\" is refused: its base chain ends at \"%s\", which does not descend from ZGEOM",
          e->Name(), top->Name());
    } else if (!e->info.baseName && e->classConstant != 0) {
      Log("Geom classes: \"%s\" is refused: it names no base class", e->Name());
    }
    refused.emplace(constant, e);
  }
  for (auto& [constant, e] : refused) {
    // The entry already holds this pair; the call carries it to the class's globals and set-id
    // function.
    SetIds(e, kRefusedId, kRefusedMask);
    Unlink(registry, e);
    ok = false;
  }
  for (ZGeomClassEntry* e = registry.refused; e; e = e->next) {
    Log("Geom classes: \"%s\" is refused: another class was registered first with its constant 0x%x",
        e->Name(), unsigned(e->classConstant));
    SetIds(e, kRefusedId, kRefusedMask);
    ok = false;
  }
  return ok;
}

bool FinaliseClassRegistries(ZGeomClassRegistry& geoms, ZRoutClassRegistry& routines) {
  // Both results are kept and joined at the end, so a missing base does not stop the other classes
  // from getting their ids.
  const bool bases = ResolveGeomClassBases(geoms);
  NumberClasses(geoms, routines);
  const bool ids = AssignClassIds(geoms);
  // Set even when classes were refused: the tree is numbered by now, and a class added later would
  // have no place in it.
  geoms.finalised = true;
  return bases && ids;
}

bool FinaliseSceneClassRegistries() {
  ZGeomClassRegistry& geoms = GetGeomClassRegistry();
  // Naming a row links the scene layer's table into every program that finalises.
  VQ_ASSERT_MSG(geomclass::ZGEOM.registered, "the scene layer's geom class table is not registered");
  if (geoms.finalised) return true;
  return FinaliseClassRegistries(geoms, GetRoutClassRegistry());
}

void ClearClassCounters(ZGeomClassRegistry& geoms, ZRoutClassRegistry& routines) {
  ForEachGeomClass(geoms, [](ZGeomClassEntry* e) { e->info.instanceCounter = 0; });
  ForEachRoutClass(routines, [](ZRoutClassEntry* e) { e->info.instanceCounter = 0; });
}

}  // namespace vq
