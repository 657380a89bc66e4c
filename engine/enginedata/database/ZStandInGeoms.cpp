#include "engine/enginedata/database/ZStandInGeoms.h"

#include <algorithm>
#include <array>
#include <utility>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/groups/ZGROUP.h"

namespace vq {

namespace {

constexpr int kStandInSlots = 96;

// The class each stand-in slot answers with.
ZGeomClassEntry* s_standInClasses[kStandInSlots] = {};

class StandInGeom final : public ZGEOM {
 public:
  explicit StandInGeom(const ZGeomClassEntry* cls) : m_pClass(cls) {}
  const ZGeomClassEntry* GetClassInfo() const override { return m_pClass; }
  // A geom without shape of its own keeps the box its record has.
  void UpdateBounds() override {}

 private:
  const ZGeomClassEntry* m_pClass;
};

class StandInGroup final : public ZGROUP {
 public:
  explicit StandInGroup(const ZGeomClassEntry* cls) : m_pClass(cls) {}
  const ZGeomClassEntry* GetClassInfo() const override { return m_pClass; }

 private:
  const ZGeomClassEntry* m_pClass;
};

bool IsGroupClass(const ZGeomClassEntry* cls) {
  for (const ZGeomClassEntry* e = cls; e; e = e->info.baseEntry)
    if (e == &ZGROUP::StaticClassEntry()) return true;
  return false;
}

template <int Slot>
ZGEOM* CreateStandIn() {
  ZGeomClassEntry* cls = s_standInClasses[Slot];
  void* memory = ZGEOM::AllocGeomMemory(*cls);
  if (!memory) return nullptr;
  if (IsGroupClass(cls)) return ::new (memory) StandInGroup(cls);
  return ::new (memory) StandInGeom(cls);
}

template <int... Slots>
constexpr auto MakeCreateTable(std::integer_sequence<int, Slots...>) {
  return std::array<ZGeomCreateFunc, sizeof...(Slots)>{{&CreateStandIn<Slots>...}};
}

}  // namespace

void InstallStandInGeomClasses(ZGeomClassRegistry& registry) {
  static constexpr auto kCreate = MakeCreateTable(std::make_integer_sequence<int, kStandInSlots>());
  constexpr std::uint32_t kSize = std::max(sizeof(StandInGeom), sizeof(StandInGroup));
  int used = 0;
  while (used < kStandInSlots && s_standInClasses[used]) ++used;
  ForEachGeomClass(registry, [&](ZGeomClassEntry* cls) {
    // ZGEOM and ZLIGHT are registered without a create function on purpose: they are the
    // bases of the geom and light kinds, and a stored geom of either class makes no geom; nor
    // does one of an abstract class.
    if (cls->create || cls->abstract || cls == &geomclass::ZGEOM || cls == &geomclass::ZLIGHT) return;
    if (used == kStandInSlots) {
      Log("Scene: no stand-in left for geom class %s; its geoms are not made", cls->Name());
      return;
    }
    s_standInClasses[used] = cls;
    cls->info.header.objectSize = kSize;
    cls->create = kCreate[std::size_t(used)];
    ++used;
  });
}

}  // namespace vq
