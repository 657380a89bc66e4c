#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>

#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// True when `base` is `cls` or one of its ancestors along the resolved base links.
bool DescendsFrom(const ZGeomClassEntry* cls, const ZGeomClassEntry* base) {
  for (const ZGeomClassEntry* e = cls; e; e = e->info.baseEntry) {
    if (e == base) return true;
  }
  return false;
}

TEST(ZGeomClassRegistry, ChildrenOfZGEOMNumberedByDescendingSignedConstant) {
  ASSERT_TRUE(FinaliseSceneClassRegistries());
  EXPECT_EQ(geomclass::ZGEOM.id, 0u);
  EXPECT_EQ(geomclass::ZGEOM.mask, 0u);
  const struct {
    const ZGeomClassEntry* cls;
    std::uint32_t id;
  } cases[] = {
      {&geomclass::ZLIST, 1},   {&geomclass::ZSHAPE, 2}, {&geomclass::ZCAMERA, 3},
      {&geomclass::ZSTDOBJ, 4}, {&geomclass::ZGROUP, 5}, {&geomclass::ZLIGHT, 6},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.cls->id, c.id) << c.cls->Name();
    EXPECT_EQ(c.cls->mask, 7u) << c.cls->Name();
  }
}

// Over the whole registered tree (the scene layer's table and whatever else the program
// registered), the class test answers exactly the ancestry.
TEST(ZGeomClassRegistry, IsKindOfEqualsAncestryOverTheWholeTree) {
  ASSERT_TRUE(FinaliseSceneClassRegistries());
  std::vector<const ZGeomClassEntry*> all;
  ForEachGeomClass(GetGeomClassRegistry(), [&](ZGeomClassEntry* e) { all.push_back(e); });
  ASSERT_GE(all.size(), std::size_t(geomclass::kSceneGeomClassCount));
  for (const ZGeomClassEntry* a : all) {
    for (const ZGeomClassEntry* b : all) {
      EXPECT_EQ(a->IsKindOf(b), DescendsFrom(a, b)) << a->Name() << " / " << b->Name();
    }
    EXPECT_FALSE(a->IsKindOf(nullptr));
  }
  EXPECT_TRUE(geomclass::ZBackdrop.IsKindOf(&geomclass::ZTreeGroup));
  EXPECT_FALSE(geomclass::ZROOM.IsKindOf(&geomclass::ZSTDOBJ));
}

TEST(ZGeomClassRegistry, EverySceneTableRowIsRegisteredUnderItsConstant) {
  ASSERT_TRUE(FinaliseSceneClassRegistries());
  const ZGeomClassEntry* rows[] = {&geomclass::ZGEOM, &geomclass::ZLIGHT, &geomclass::ZSkipSaveGroup,
                                   &geomclass::ZGateLightSpotSquare, &geomclass::ZLightOverlay};
  for (const ZGeomClassEntry* row : rows) {
    EXPECT_EQ(FindGeomClass(GetGeomClassRegistry(), row->classConstant), row) << row->Name();
  }
  int count = 0;
  ForEachGeomClass(GetGeomClassRegistry(),
                   [&](ZGeomClassEntry* e) {
                     // "ZCigs" is the game's pool class, registered by the allocate-many tests.
                     count += std::strncmp(e->Name(), "Test", 4) != 0 && std::strcmp(e->Name(), "ZCigs") != 0;
                   });
  EXPECT_EQ(count, geomclass::kSceneGeomClassCount);
}

// A registry of its own for the refusal cases.
class LocalRegistry {
 public:
  ZGeomClassEntry& Add(const char* name, const char* base, std::int32_t constant) {
    entries.emplace_back(constant, ZGeomClassInfo(name, 16, base, constant), nullptr, &registry);
    return entries.back();
  }
  bool Finalise() { return FinaliseClassRegistries(registry, routines); }
  ZGeomClassRegistry registry;
  ZRoutClassRegistry routines;
  std::deque<ZGeomClassEntry> entries;
};

TEST(ZGeomClassRegistry, SecondRegistrationOfAConstantIsDroppedLoudly) {
  test::ScopedLogCapture log;
  LocalRegistry r;
  ZGeomClassEntry& first = r.Add("First", nullptr, 0x21);
  ZGeomClassEntry& second = r.Add("Second", nullptr, 0x21);
  EXPECT_TRUE(first.registered);
  EXPECT_FALSE(second.registered);
  EXPECT_EQ(FindGeomClass(r.registry, 0x21), &first);
  EXPECT_TRUE(log.Contains("\"Second\" is not registered: \"First\" already has the class constant 0x21"));
}

// A class whose base is not registered would keep id 0 and mask 0, so every geom would pass its
// test: it is refused, with its descendants, and matches nothing but itself.
TEST(ZGeomClassRegistry, ClassWithUnregisteredBaseIsRefused) {
  test::ScopedLogCapture log;
  LocalRegistry r;
  ZGeomClassEntry& root = r.Add("ZGEOM", nullptr, 0);
  ZGeomClassEntry& stdobj = r.Add("ZSTDOBJ", "ZGEOM", 0x200002);
  ZGeomClassEntry& orphan = r.Add("ZOrphan", "ZMissing", 0x200003);
  ZGeomClassEntry& child = r.Add("ZOrphanChild", "ZOrphan", 0x200004);
  EXPECT_FALSE(r.Finalise());
  EXPECT_TRUE(log.Contains("\"ZOrphan\" names the base class \"ZMissing\", which is not registered"));
  EXPECT_TRUE(log.Contains("\"ZOrphanChild\" is refused"));
  for (ZGeomClassEntry* e : {&root, &stdobj}) {
    EXPECT_FALSE(e->IsKindOf(&orphan)) << e->Name();
    EXPECT_FALSE(e->IsKindOf(&child)) << e->Name();
  }
  EXPECT_TRUE(orphan.IsKindOf(&orphan));
  EXPECT_EQ(FindGeomClass(r.registry, 0x200003), nullptr) << "a refused class is never created";
  EXPECT_EQ(FindGeomClass(r.registry, 0x200004), nullptr);
  EXPECT_EQ(stdobj.id, 1u);
}

TEST(ZGeomClassRegistry, BranchBeyond31BitsFailsTheFinalisation) {
  test::ScopedLogCapture log;
  for (int depth : {31, 32}) {
    LocalRegistry r;
    std::deque<std::string> names;
    r.Add("ZGEOM", nullptr, 0);
    names.push_back("ZGEOM");
    // One child per level: one bit per level.
    for (int i = 1; i <= depth; ++i) {
      names.push_back("C" + std::to_string(i));
      r.Add(names.back().c_str(), names[names.size() - 2].c_str(), i);
    }
    EXPECT_EQ(r.Finalise(), depth == 31) << depth;
  }
  EXPECT_TRUE(log.Contains("only 31 exist"));
}

TEST(ZGeomClassRegistry, ClassIndicesRunOverGeomThenRoutineClasses) {
  LocalRegistry r;
  ZGeomClassEntry& a = r.Add("ZGEOM", nullptr, 0);
  ZGeomClassEntry& b = r.Add("B", "ZGEOM", 0x11);  // bucket 1
  ZROUTCLASSINFO record("ZGEOM_R", 64, 0, "R", "ZGEOM", 0, 0, 0);
  ZRoutClassRegistration routine(
      record, [](const ZRoutClassEntry*) -> ZEventBase* { return nullptr; }, r.routines);
  ASSERT_TRUE(r.Finalise());
  EXPECT_EQ(a.info.classIndex, 0);
  EXPECT_EQ(b.info.classIndex, 1);
  EXPECT_GE(std::min(routine.FullEntry().info.classIndex, routine.ShortEntry().info.classIndex), 2);
}

}  // namespace
}  // namespace vq
