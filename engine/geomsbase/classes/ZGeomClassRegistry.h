// The geom class registry. Every geom class has one entry: its name, the name of its base
// class, its class constant (the fixed number by which scene data and saves name the class),
// its object size and its create function. Entries live in 16 buckets keyed by constant & 15;
// the first entry registered with a constant keeps it.
//
// Finalising (once, before the first scene opens) resolves each base by name (case-blind),
// numbers the classes, and gives every class a bit-field id and mask computed from the class
// tree: the children of a class, sorted by descending signed constant, take the numbers 1..n in
// a field just wide enough for n, placed above the fields of their ancestors. A class X is then
// a kind of class B exactly when (X.id & B.mask) == B.id; ZGEOM (constant 0) has id 0, mask 0.
//
// A class whose base is not registered, or which does not descend from ZGEOM (its base chain
// loops, or it names itself as its base), is refused: it is taken out of the registry (never
// created) and gets an id that no other class's test accepts. So is the second class
// registered with a constant already taken. Each refusal fails the finalisation, as does a
// branch needing more than 31 bits of fields.
#pragma once

#include <cstdint>

#include "engine/zstdlib/core/ZClassEntryHelpers.h"

namespace vq {

class ZGEOM;
struct ZGeomClassEntry;
struct ZSceneValues;
struct ZRoutClassRegistry;

// Constructs a geom of the class from the pending name and record (ZGeomBuffer::CreateGeom);
// null when the geom memory has no room.
using ZGeomCreateFunc = ZGEOM* (*)();

constexpr std::uint32_t kGeomClassKind = 0;
constexpr int kClassBuckets = 16;

// The class descriptor. `header` carries the name, kind (0), object size and set-id function
// (which receives the computed id and mask; may be null when the class keeps no globals).
struct ZGeomClassInfo {
  ZClassEntryHeader header;
  std::int32_t instanceCounter = 0;      // geoms of the class made by the current scene load
  ZGeomClassEntry* baseEntry = nullptr;  // resolved from baseName when finalised
  std::int32_t classConstant = 0;
  const char* baseName = nullptr;     // null for ZGEOM
  std::uint32_t* idGlobal = nullptr;  // optional: the class's own copies of id and mask
  std::uint32_t* maskGlobal = nullptr;
  std::uint16_t classIndex = 0;  // numbered when finalised
  // The values the class's reader takes from the scene's property data (its own or its
  // reading base's table; ZSceneValueTable.h); null for a class that reads none.
  const ZSceneValues* sceneValues = nullptr;

  ZGeomClassInfo(const char* name, std::uint32_t objectSize, const char* baseName, std::int32_t classConstant,
                 ZClassSetIdFunc setId = nullptr, std::uint32_t* idGlobal = nullptr,
                 std::uint32_t* maskGlobal = nullptr);
  // The descriptor with its class's value table, for a registration row.
  ZGeomClassInfo& WithSceneValues(const ZSceneValues& values) {
    sceneValues = &values;
    return *this;
  }
};

struct ZGeomClassRegistry {
  ZGeomClassEntry* buckets[kClassBuckets] = {};
  ZGeomClassEntry* refused = nullptr;  // entries refused at registration, chained by `next`
  bool finalised = false;
};

// The process-wide registry (created empty on first use).
ZGeomClassRegistry& GetGeomClassRegistry();

struct ZGeomClassEntry {
  ZGeomClassInfo info;
  std::int32_t classConstant;
  ZGeomCreateFunc create;           // null while the class's code has not landed
  ZGeomClassEntry* next = nullptr;  // bucket chain
  bool registered = false;          // in its registry's buckets
  // Computed class id and mask.
  std::uint32_t id = 0;
  std::uint32_t mask = 0;
  // The class tree, built while ids are assigned.
  ZGeomClassEntry* firstChild = nullptr;
  ZGeomClassEntry* nextSibling = nullptr;
  // A class the class tests know but that no loader creates: it never gets a create
  // function, not even a stand-in's.
  bool abstract = false;

  // Copies the descriptor and inserts the entry into `registry` (when not null).
  ZGeomClassEntry(std::int32_t constant, const ZGeomClassInfo& descriptor, ZGeomCreateFunc createFunc,
                  ZGeomClassRegistry* registry = &GetGeomClassRegistry());
  // The entry of an abstract class, inserted into `registry` (when not null).
  static ZGeomClassEntry RegisterAbstract(std::int32_t constant, const ZGeomClassInfo& descriptor,
                                          ZGeomClassRegistry* registry = &GetGeomClassRegistry());
  ZGeomClassEntry(const ZGeomClassEntry&) = delete;
  ZGeomClassEntry& operator=(const ZGeomClassEntry&) = delete;

  const char* Name() const { return info.header.className; }
  std::uint32_t ObjectSize() const { return info.header.objectSize; }
  // False for null; else whether this class is `other` or derives from it.
  bool IsKindOf(const ZGeomClassEntry* other) const {
    return other != nullptr && (id & other->mask) == other->id;
  }

 private:
  struct AbstractTag {};
  ZGeomClassEntry(AbstractTag, std::int32_t constant, const ZGeomClassInfo& descriptor, ZGeomClassRegistry* registry);
};

// Inserts an entry at the head of its bucket; false (and a log line) when the bucket already
// holds its constant: the entry is then refused (an id no other class's test accepts) and the
// finalisation fails.
bool RegisterGeomClass(ZGeomClassRegistry& registry, ZGeomClassEntry* entry);
// The entry with that constant, or null.
ZGeomClassEntry* FindGeomClass(const ZGeomClassRegistry& registry, std::int32_t classConstant);
ZGeomClassEntry* FindGeomClassByName(const ZGeomClassRegistry& registry, const char* name);

// Finalisation steps, in this order. Each answers false after logging what it refused.
bool ResolveGeomClassBases(ZGeomClassRegistry& registry);
void NumberClasses(ZGeomClassRegistry& geoms, ZRoutClassRegistry& routines);
bool AssignClassIds(ZGeomClassRegistry& registry);
// All three on the given registries; false when any refused a class.
bool FinaliseClassRegistries(ZGeomClassRegistry& geoms, ZRoutClassRegistry& routines);
// All three on the process-wide registries (run when the system interface is constructed).
bool FinaliseSceneClassRegistries();

// Instance counters of every geom and routine class back to 0 (every scene load).
void ClearClassCounters(ZGeomClassRegistry& geoms, ZRoutClassRegistry& routines);

// Calls `visit` for every registered entry, bucket by bucket, each chain from its head.
template <class Visit>
void ForEachGeomClass(const ZGeomClassRegistry& registry, Visit&& visit) {
  for (ZGeomClassEntry* head : registry.buckets) {
    for (ZGeomClassEntry* e = head; e; e = e->next) visit(e);
  }
}

}  // namespace vq
