#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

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

// The second class registered with a constant is refused: it would keep id 0 and mask 0 and
// every geom would pass its class test.
TEST(ZGeomClassRegistry, SecondRegistrationOfAConstantIsRefusedLoudly) {
  test::ScopedLogCapture log;
  LocalRegistry r;
  ZGeomClassEntry& root = r.Add("ZGEOM", nullptr, 0);
  ZGeomClassEntry& first = r.Add("First", "ZGEOM", 0x21);
  ZGeomClassEntry& second = r.Add("Second", "ZGEOM", 0x21);
  EXPECT_TRUE(first.registered);
  EXPECT_FALSE(second.registered);
  EXPECT_EQ(FindGeomClass(r.registry, 0x21), &first);
  EXPECT_TRUE(log.Contains("\"Second\" is not registered: \"First\" already has the class constant 0x21"));
  EXPECT_FALSE(r.Finalise());
  EXPECT_TRUE(
      log.Contains("\"Second\" is refused: another class was registered first with its constant 0x21"));
  for (ZGeomClassEntry* e : {&root, &first}) EXPECT_FALSE(e->IsKindOf(&second)) << e->Name();
  EXPECT_TRUE(first.IsKindOf(&root));
}

// A class that names itself as its base, or whose base chain loops, never reaches ZGEOM: the
// finalisation ends, refuses it with the classes below it, and no other class passes its test.
TEST(ZGeomClassRegistry, BaseChainsThatLoopAreRefused) {
  const struct {
    const char* what;
    std::vector<std::pair<const char*, const char*>> classes;  // name, base; constants 1, 2, ...
    std::vector<const char*> logged;
  } cases[] = {
      {"names itself", {{"Self", "Self"}}, {"\"Self\" is refused: it names itself as its base class"}},
      {"two in a loop",
       {{"A", "B"}, {"B", "a"}},
       {"\"A\" is refused: its base chain runs in a loop",
        "\"B\" is refused: its base chain runs in a loop"}},
      {"below a loop",
       {{"A", "B"}, {"B", "A"}, {"Below", "A"}},
       {"\"Below\" is refused: its base chain runs in a loop"}},
  };
  for (const auto& c : cases) {
    test::ScopedLogCapture log;
    LocalRegistry r;
    ZGeomClassEntry& root = r.Add("ZGEOM", nullptr, 0);
    ZGeomClassEntry& kept = r.Add("Kept", "ZGEOM", 0x100);
    std::vector<ZGeomClassEntry*> looping;
    std::int32_t constant = 1;
    for (const auto& [name, base] : c.classes) looping.push_back(&r.Add(name, base, constant++));
    EXPECT_FALSE(r.Finalise()) << c.what;
    for (const char* line : c.logged) EXPECT_TRUE(log.Contains(line)) << c.what << ": " << line;
    for (ZGeomClassEntry* e : looping) {
      EXPECT_EQ(FindGeomClass(r.registry, e->classConstant), nullptr) << c.what << ": " << e->Name();
      for (ZGeomClassEntry* other : {&root, &kept})
        EXPECT_FALSE(other->IsKindOf(e)) << c.what << ": " << e->Name();
    }
    EXPECT_EQ(kept.id, 1u) << c.what;
  }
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
