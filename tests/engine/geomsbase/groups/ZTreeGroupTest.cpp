/*
 * Checks tree groups inside a small scene: which groups they list as holding static trees, how the
 * scene root's dynamic index follows its records, and how static trees are read, written and
 * searched. A shared fixture builds a root room for each test and, on teardown, checks that no
 * list blocks are left. The dynamic index and the static box search are driven with random scenes
 * and compared with plain loops that recompute each box from the record's flags and transform.
 * Static tree data is assembled byte by byte, so both the layout and damaged input can be tried.
 */
#include "engine/geomsbase/groups/ZTreeGroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/spatial/ZOctreeBuilder.h"
#include "engine/geomsbase/spatial/ZOctreeCompiled.h"
#include "engine/geomsbase/spatial/ZQuadTree.h"
#include "engine/zstdlib/math/ZGeomQuery.h"
#include "engine/zstdlib/math/ZLineTest.h"
#include "tests/engine/geomsbase/SceneFakes.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/engine/geomsbase/spatial/SpatialTestShapes.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using test::SceneSizes;
using test::TestGeom;

// A jointed geom: its one part (id 7) is the half of its record's box at x < 0, and it answers
// the tree group's part test itself.
class JointedGeom final : public ZSTDOBJ {
  VQ_GEOM_CLASS(JointedGeom)
 public:
  // Returns true on a miss as well; a hit shows only in a lowered fraction and a part of 7. The
  // caller's fraction acts as a limit, so a part met at or beyond it leaves the fraction alone and
  // the part at 0.
  bool TestSegmentParts(float& fraction, const ZVec3& start, const ZVec3& delta, std::uint32_t& part) override {
    ++partTests;
    part = 0;
    float t = 1.0f;
    if (IntersectSegmentBox(ZVec3{-5, -5, -5}, ZVec3{0, 5, 5}, start, delta, &t) && t < fraction) {
      fraction = t;
      part = 7;
    }
    return true;
  }
  int partTests = 0;
};

constexpr std::int32_t kJointedConstant = 0x7E200051;
// The constant appears twice, in the entry and in its class info, and is what MakeGeomOf is later
// given to create the geom. The entry stands after the class because sizeof and the create
// function need the complete type.
ZGeomClassEntry s_JointedClass(kJointedConstant,
                               ZGeomClassInfo("TestJointed", sizeof(JointedGeom), "ZSTDOBJ", kJointedConstant),
                               &CreateGeomOfClass<JointedGeom>);

}  // namespace

// Defined outside the unnamed namespace, as a member may be in any namespace enclosing its class,
// and after the entry it returns.
ZGeomClassEntry& JointedGeom::StaticClassEntry() { return s_JointedClass; }

namespace {

// Room for 2048 records. The random frame test starts with 400 and deletes about 1 in 40 picks,
// some 150 over its 6000 operations, each followed by a new spawn, so it stays well below that
// even if no record were reused.
SceneSizes BigScene() {
  SceneSizes s;
  s.recordBytes = 2048 * kBaseGeomStride;
  s.geomBytes = 1u << 21;
  s.listBytes = 1u << 16;
  return s;
}

// The base class is built first and destroyed last, so the scene exists both when the constructor
// makes the root and when the destructor deletes it.
class ZTreeGroupTest : public test::SceneTest {
 protected:
  ZTreeGroupTest() : SceneTest(BigScene()) {
    root = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, "ROOT"));
    scene->SetRootGeom(root);
  }
  ~ZTreeGroupTest() override {
    // Deleting the root takes the whole hierarchy with it, so the block count that follows must be
    // 0. This makes every test using the fixture a leak check for the group lists as well.
    ZGEOM::DeleteGeom(root);
    EXPECT_EQ(ZTreeGroup::ListBlocksInUse(), 0);
  }

  // The group is attached to its parent before any flag is set, so later flag changes have to
  // reach the lists of groups already above it.
  ZTreeGroup* TreeGroup(ZGROUP* parent, const char* name) {
    auto* g = static_cast<ZTreeGroup*>(MakeGeomOf(geomclass::ZTreeGroup.classConstant, name));
    parent->AddChild(g->GetBaseGeom(), 0);
    return g;
  }
  ZROOM* Room(ZGROUP* parent, const char* name) {
    auto* g = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, name));
    parent->AddChild(g->GetBaseGeom(), 0);
    return g;
  }
  ZGROUP* Group(ZGROUP* parent, const char* name) {
    auto* g = static_cast<ZGROUP*>(MakeGeomOf(test::kTestGroupConstant, name));
    parent->AddChild(g->GetBaseGeom(), 0);
    return g;
  }
  // Copies the entries into a set because their order does not matter to the tests. With no
  // entries the pointer stays null, and a null range of length 0 gives an empty set.
  static std::set<ZTreeGroup*> StaticList(const ZTreeGroup* g) {
    ZTreeGroup* const* entries = nullptr;
    const int n = g->GetStaticTreeGroups(entries);
    return std::set<ZTreeGroup*>(entries, entries + n);
  }

  // Made in the constructor and deleted in the destructor; tests must not delete it themselves.
  ZROOM* root;
};

// --- Sub-group lists

TEST_F(ZTreeGroupTest, StaticListsFollowFlagsExclusionAndMoves) {
  ZROOM* room = Room(root, "room");
  room->SetHasStaticTrees(true);
  ZTreeGroup* middle = TreeGroup(room, "middle");
  // An ordinary group sits between the two tree groups, so the walk has to look through groups
  // that are not tree groups.
  ZGROUP* plain = Group(middle, "plain");
  ZTreeGroup* lower = TreeGroup(plain, "lower");

  // Only the lowest group is flagged here, and the change must travel up through plain and middle
  // to the room. It stops there because the room has static trees itself and so stands for
  // everything below it.
  lower->SetHasStaticTrees(true);
  EXPECT_EQ(StaticList(room), (std::set<ZTreeGroup*>{lower}));
  EXPECT_EQ(StaticList(middle), (std::set<ZTreeGroup*>{lower}));
  EXPECT_EQ(StaticList(root), (std::set<ZTreeGroup*>{room})) << "the room stops the walk";

  // The middle group stands for the lower one once it has trees of its own.
  middle->SetHasStaticTrees(true);
  EXPECT_EQ(StaticList(room), (std::set<ZTreeGroup*>{middle}));
  middle->SetHasStaticTrees(true);
  EXPECT_EQ(StaticList(room), (std::set<ZTreeGroup*>{middle})) << "setting a flag to its value changes nothing";
  middle->SetHasStaticTrees(false);
  EXPECT_EQ(StaticList(room), (std::set<ZTreeGroup*>{lower}));

  // Excluding takes the group and what it lists out of the lists above; including restores.
  middle->SetExcludedFromIndex(true);
  EXPECT_TRUE(StaticList(room).empty());
  // Exclusion affects only the lists above the excluded group; its own list still names the lower
  // group, which is what lets the later include restore the room's list.
  EXPECT_EQ(StaticList(middle), (std::set<ZTreeGroup*>{lower}));
  middle->SetExcludedFromIndex(false);
  EXPECT_EQ(StaticList(room), (std::set<ZTreeGroup*>{lower}));

  // Moving the subtree (a tree group without trees, listing another) to another room carries
  // the listed group along.
  ZROOM* other = Room(root, "other");
  other->SetHasStaticTrees(true);
  // AddChild on a record that already has a parent moves it, so the old room must lose the entry
  // in the same step as the new one gains it.
  other->AddChild(middle->GetBaseGeom(), 0);
  EXPECT_TRUE(StaticList(room).empty());
  EXPECT_EQ(StaticList(other), (std::set<ZTreeGroup*>{lower}));

  // Deleting the subtree leaves no entry behind.
  ZGEOM::DeleteGeom(middle);
  EXPECT_TRUE(StaticList(other).empty());
  ZTreeGroup* const* entries = nullptr;
  // An emptied list reports a count of 0 and also a null entry pointer, not a pointer to an empty
  // block.
  EXPECT_EQ(other->GetStaticTreeGroups(entries), 0);
  EXPECT_EQ(entries, nullptr);
}

TEST_F(ZTreeGroupTest, OnlyTheSceneRootKeepsADynamicIndex) {
  ZTreeGroup* g = TreeGroup(root, "g");
  // The request on a group below the root is dropped without an error, so callers have to ask
  // HasDynamicIndex to know whether it took effect.
  g->SetHasDynamicIndex(true);
  EXPECT_FALSE(g->HasDynamicIndex());
  root->SetHasDynamicIndex(true);
  EXPECT_TRUE(root->HasDynamicIndex());
  // Setting the flag only permits the index; the tests call this build step before they use
  // GetDynamicIndex.
  root->BuildDynamicIndex();
  ASSERT_NE(root->GetDynamicIndex(), nullptr);
  EXPECT_FLOAT_EQ(root->GetDynamicIndex()->GetScale(), 32000.0f / 5000.0f);
}

// The root's scene-wide queries hand the collision world's answers on.
TEST_F(ZTreeGroupTest, WorldQueriesPassTheCollisionWorldsAnswersOn) {
  ZBaseGeom* wall = MakeGeom("wall")->GetBaseGeom();
  ZBaseGeom* floor = MakeGeom("floor")->GetBaseGeom();
  root->AddChild(wall, 0);
  root->AddChild(floor, 0);
  struct World final : ZCollisionBase {
    ZBaseGeom* wall = nullptr;
    std::vector<ZGEOMREF> inBox;
    bool LineTest(std::uint32_t, const ZVec3& start, const ZVec3& delta, std::uint8_t, int, std::uint32_t,
                  std::uint32_t, ZCollisionHit& hit) override {
      hit.fraction = 0.25f;
      hit.record = wall;
      // For the segment from x = 0 with length 8 this gives 0 + 8 * 0.25 = 2, the hit point
      // expected below.
      hit.point = {start.x + delta.x * 0.25f, start.y, start.z};
      hit.corners[1] = {1, 2, 3};
      return true;
    }
    int CollectGeomsInBox(ZGEOMREF* out, int capacity, std::uint32_t, const ZMat3&, const ZVec3&, const ZVec3&,
                          std::uint32_t, std::uint32_t) override {
      int n = 0;
      for (ZGEOMREF r : inBox) {
        // References beyond the caller's capacity are dropped, so the returned count never exceeds
        // the array.
        if (n < capacity) out[n++] = r;
      }
      return n;
    }
  } world;
  world.wall = wall;
  // The collision world is global and this one lives on the stack, so the previous one is kept and
  // put back at the end of the test.
  ZCollisionBase* previous = SetCollisionWorld(&world);

  ZLineTest test;
  test.start = {0, 0, 0};
  test.segment = {8, 0, 0};
  ASSERT_TRUE(root->LineTestWorld(test, 0, 0, 0, 0));
  EXPECT_EQ(test.hitGeom, wall->GetRef());
  EXPECT_EQ(test.fraction, 0.25f);
  EXPECT_EQ(test.hitPoint.x, 2.0f);
  EXPECT_EQ(test.corners[1].y, 2.0f);
  // Level geometry of a record without geom is hit, but names no geom.
  ZBaseGeom* level = buffer->AllocRecord();
  world.wall = level;
  ZLineTest geomless;
  EXPECT_TRUE(root->LineTestWorld(geomless, 0, 0, 0, 0));
  EXPECT_EQ(geomless.hitGeom, 0u);
  // The record was taken straight from the buffer and has neither geom nor parent, so no
  // DeleteGeom would release it; the test has to.
  buffer->FreeRecord(level);

  // The reference is read before the geom is deleted and so outlives it.
  const ZGEOMREF gone = MakeGeom("gone")->GetBaseGeom()->GetRef();
  ZGEOM::DeleteGeom(GetGeomFromRef(gone));
  // The stale reference stands between two live ones, so the test also shows that the visit goes
  // on after skipping it.
  world.inBox = {wall->GetRef(), gone, floor->GetRef()};
  struct Visitor final : ZGeomVisitor {
    std::vector<ZBaseGeom*> seen;
    bool begun = false;
    void Begin() override { begun = true; }
    int Visit(ZBaseGeom* r) override {
      seen.push_back(r);
      return int(seen.size());
    }
  } visitor;
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  EXPECT_EQ(root->ForEachGeomInBox(0, visitor, identity, ZVec3{}, ZVec3{1, 1, 1}, 0xFF, 0), 2);
  EXPECT_TRUE(visitor.begun);
  EXPECT_EQ(visitor.seen, (std::vector<ZBaseGeom*>{wall, floor})) << "a stale reference is skipped";

  root->GetBaseGeom()->Disable();
  ZLineTest disabled;
  EXPECT_FALSE(root->LineTestWorld(disabled, 0, 0, 0, 0));
  SetCollisionWorld(previous);
}

// --- Dynamic index against a brute-force pass

struct Oracle {
  // The record's box in the root's space, as the index must hold it.
  static void Box(const ZBaseGeom* r, ZVec3& lo, ZVec3& hi) {
    ZVec3 c = r->m_vCenter;
    r->LocalToWorldPoint(c);
    ZMat3 rot;
    ZVec3 pos;
    r->GetWorldTransform(rot, pos);
    ZVec3 e;
    // Turns the half sizes of the rotated box into those of the axis-aligned box around it. A half
    // size of (4, 1, 2) turned by 90 degrees about y gives (2, 1, 4).
    ZMat3::RotateExtents(e, rot, r->m_vSize);
    ZVec3::Sub(lo, c, e);
    ZVec3::Add(hi, c, e);
  }
  static bool Indexed(const ZBaseGeom* r) {
    // A record belongs in the index if it is dynamic, has at least one category bit and has none
    // of the bits 10, 11 and 21 that make up 0x200C00; a single one of those keeps it out.
    if (!(r->m_Flags & kGeomDynamic) || !(r->m_Flags & kGeomCategoryBits) || (r->m_Flags & 0x200C00u)) return false;
    // The parent chain decides as well: without an indexing tree group for the parent, as under an
    // excluded group, the record stays out whatever its flags say.
    return ZTreeGroup::IndexingTreeGroupOf(r->m_pParent) != nullptr;
  }
};

// Each frame applies 150 random changes, ends the frame, and only then compares the index, the
// root's draw lists and the query results with values recomputed from the records. Changes can
// pile up on one record within a frame, and only the final state counts.
TEST_F(ZTreeGroupTest, DynamicIndexMatchesABruteForcePassThroughRandomFrames) {
  test::FrameHooks hooks;
  test::BoxCollision collision;
  root->SetHasDynamicIndex(true);
  root->BuildDynamicIndex();
  // A fixed seed makes a failing frame number repeatable with the same standard library; the
  // distributions may give other values with another one.
  std::mt19937 rng(12345);
  auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
  // Returns 0 to n - 1 and needs n of at least 1, since n - 1 would wrap for 0. Used as a
  // condition, pick(5) is true in 4 of 5 cases and pick(5) == 0 in 1 of 5.
  auto pick = [&](std::size_t n) { return std::size_t(std::uniform_int_distribution<std::size_t>(0, n - 1)(rng)); };
  auto rotation = [&]() {
    ZMat3 m;
    ZVec3 axis{uni(-1, 1), uni(-1, 1), uni(-1, 1)};
    ZVec3::Normalize(axis);
    ZMat3::SetAxisAngle(m, uni(0, 6.28f), axis);
    return m;
  };

  // Parents: the root, two rotated and moved groups, a tree group that gets excluded at times.
  std::vector<ZGROUP*> parents{root};
  for (int i = 0; i < 2; ++i) {
    ZGROUP* g = Group(root, "g");
    // Rotated and shifted parents make a record's box in the root's space differ from its local
    // one, so an index that ignored the parent's transform would fail.
    g->GetBaseGeom()->SetMatrixAndPosition(rotation(), ZVec3{uni(-500, 500), uni(-50, 50), uni(-500, 500)});
    parents.push_back(g);
  }
  ZTreeGroup* excludable = TreeGroup(root, "excludable");
  parents.push_back(excludable);

  // References are kept instead of pointers because records are deleted along the way. A deleted
  // one resolves to null and is skipped, and its reference stays in the list.
  std::vector<ZGEOMREF> records;
  auto spawn = [&]() {
    TestGeom* geom = MakeGeom("r");
    ZBaseGeom* r = geom->GetBaseGeom();
    r->SetCenter(ZVec3{uni(-5, 5), uni(-5, 5), uni(-5, 5)});
    r->SetSize(ZVec3{uni(0.5f, 20), uni(0.5f, 20), uni(0.5f, 20)});
    r->SetMatrixAndPosition(rotation(), ZVec3{uni(-3000, 3000), uni(-100, 100), uni(-3000, 3000)});
    // About 1 record in 5 gets no category bit here and the others get one of 1, 2 or 4, so the
    // run also contains dynamic records that must stay out of the index.
    if (pick(5)) r->ChangeFlags(std::uint32_t(1u << pick(3)), 0);
    if (pick(4)) r->SetDynamic(true);
    parents[pick(parents.size())]->AddChild(r, 0);
    records.push_back(r->GetRef());
  };
  for (int i = 0; i < 400; ++i) spawn();
  hooks.EndFrame();
  int segments = 0, hits = 0;

  for (int frame = 0; frame < 40; ++frame) {
    for (int op = 0; op < 150; ++op) {
      ZBaseGeom* r = GetBaseGeomFromRef(records[pick(records.size())]);
      if (!r) continue;
      switch (pick(10)) {
        case 0:
        case 1:
        case 2:
        case 3:  // moves, often several in a frame
          r->SetPosition(ZVec3{uni(-3000, 3000), uni(-100, 100), uni(-3000, 3000)});
          break;
        case 4:
          r->SetMatrix(rotation());
          break;
        case 5:
          r->SetHidden(!(r->m_Flags & kGeomHidden));
          break;
        case 6:
          (r->m_Flags & kGeomDisabled) ? r->Enable() : r->Disable();
          break;
        case 7:
          parents[pick(parents.size())]->AddChild(r, 0);
          break;
        case 8:
          r->SetDynamic(!(r->m_Flags & kGeomDynamic));
          break;
        case 9:
          // A quarter of these picks replace a record, which keeps the live count at 400. Of the
          // rest, 1 in 6 flips the exclusion of the whole group, about twice a frame, moving all
          // its records in or out at once.
          if (pick(4) == 0) {
            // The pointer r must not be used after this; the replacement gets its own entry in the
            // list.
            ZGEOM::DeleteGeom(r->m_pGeom);
            spawn();
          } else if (pick(6) == 0) {
            excludable->SetExcludedFromIndex(!excludable->IsExcludedFromIndex());
          }
          break;
      }
    }
    hooks.EndFrame();

    // The index holds exactly the records that belong in it, each at its current box.
    std::vector<std::uint32_t> inIndex;
    root->GetDynamicIndex()->ForEachItem([&](std::uint32_t ref) { inIndex.push_back(ref); });
    std::vector<std::uint32_t> expected;
    std::vector<ZBaseGeom*> live;
    for (ZGEOMREF ref : records) {
      ZBaseGeom* r = GetBaseGeomFromRef(ref);
      if (!r) continue;
      live.push_back(r);
      if (Oracle::Indexed(r)) expected.push_back(ref);
      // The record's own idea of being indexed is checked apart from the index's contents, so the
      // two cannot drift apart unnoticed.
      ASSERT_EQ(r->IsInSpatialTree(), Oracle::Indexed(r)) << "frame " << frame;
    }
    // Sorted vectors are compared, not sets, so a record held twice by the index would also fail.
    std::sort(inIndex.begin(), inIndex.end());
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(inIndex, expected) << "frame " << frame;

    // The root room lists its static drawable records and, separately, its dynamic ones.
    std::vector<ZBaseGeom*> staticMembers, dynamicMembers, staticExpected, dynamicExpected;
    for (auto [list, out] : {std::pair{root->m_StaticList, &staticMembers}, {root->m_DynamicList, &dynamicMembers}}) {
      ZBaseGeomRangeIterator it;
      for (it.Begin(list); !it.Done(); it.Next()) {
        // The iterator yields ranges of record indices whose last index is included, hence the <=
        // comparison.
        for (std::uint32_t i = it.FirstIndex(); i <= it.LastIndex(); ++i) out->push_back(buffer->RecordAt(i));
      }
    }
    for (ZBaseGeom* r : live) {
      // The result has a bit set for each list the flags keep a record out of, so a clear bit
      // means that it belongs there.
      const std::uint32_t out = ZBaseGeom::MembershipsOut(r->m_Flags);
      if (!(out & (1u << kMemberStaticDrawLists))) staticExpected.push_back(r);
      // The dynamic list has two conditions: neither the draw list bit nor the ancestry bit may be
      // set.
      if (!(out & (1u << kMemberDynamicDrawLists)) && !(out & (1u << kMemberRoomsByAncestry)))
        dynamicExpected.push_back(r);
    }
    for (auto* v : {&staticMembers, &dynamicMembers, &staticExpected, &dynamicExpected}) std::sort(v->begin(), v->end());
    ASSERT_EQ(staticMembers, staticExpected) << "frame " << frame;
    ASSERT_EQ(dynamicMembers, dynamicExpected) << "frame " << frame;

    for (int q = 0; q < 20; ++q) {
      const ZVec3 c{uni(-3000, 3000), uni(-100, 100), uni(-3000, 3000)};
      const ZVec3 h{uni(10, 600), uni(10, 200), uni(10, 600)};
      ZVec3 qlo, qhi;
      ZVec3::Sub(qlo, c, h);
      ZVec3::Add(qhi, c, h);
      std::vector<std::uint32_t> found, brute;
      root->GetDynamicIndex()->QueryBox(qlo, qhi, [&](std::uint32_t ref) { found.push_back(ref); });
      for (std::uint32_t ref : expected) {
        ZVec3 lo, hi;
        Oracle::Box(GetBaseGeomFromRef(ref), lo, hi);
        if (BoxesOverlap(lo, hi, qlo, qhi)) brute.push_back(ref);
      }
      // The index answers on its grid: every record whose box meets the query, each once,
      // and perhaps others in the grid cells it covers.
      std::sort(found.begin(), found.end());
      std::sort(brute.begin(), brute.end());
      // After sorting, equal references are neighbours, so finding no equal pair proves that each
      // record was reported once. The includes check that follows needs both lists sorted too.
      ASSERT_EQ(std::adjacent_find(found.begin(), found.end()), found.end()) << "frame " << frame;
      ASSERT_TRUE(std::includes(found.begin(), found.end(), brute.begin(), brute.end()))
          << "frame " << frame << " box query " << q;

      // The nearest hit of a segment among the records sharing the mask. Every other segment
      // is aimed through an indexed record's centre, so that most of them hit.
      ZVec3 start{uni(-3000, 3000), uni(-100, 100), uni(-3000, 3000)};
      ZVec3 delta{uni(-1500, 1500), uni(-100, 100), uni(-1500, 1500)};
      std::uint32_t mask = 1u << pick(3);
      if (q % 2 && !expected.empty()) {
        ZBaseGeom* aim = GetBaseGeomFromRef(expected[pick(expected.size())]);
        ZVec3 centre = aim->m_vCenter;
        aim->LocalToWorldPoint(centre);
        // The start is the centre minus a random offset, so delta at first ends exactly at the
        // centre; the scaling then carries the segment on past it.
        ZVec3::Sub(start, centre, ZVec3{uni(-800, 800), uni(-60, 60), uni(-800, 800)});
        ZVec3::Sub(delta, centre, start);
        ZVec3::ScaleTo(delta, delta, uni(1.05f, 2.0f));
        mask = aim->m_Flags & kGeomCategoryBits & 0x7u;
        // Keeps the lowest set bit: for 6 (binary 110), mask - 1 is 5 (101), and 6 & ~5 leaves 2
        // (010).
        mask &= ~(mask - 1);  // one of its category bits
      }
      ++segments;
      ZCollisionHit hit;
      const bool any = root->LineTestDynamic(hit, start, delta, 1, mask, nullptr);
      // The search begins at the segment's end and accepts only smaller values, so a box first met
      // at exactly 1 counts as a miss, and best < 1 is the same as having a hit.
      float best = 1.0f;
      for (std::uint32_t ref : expected) {
        ZBaseGeom* r = GetBaseGeomFromRef(ref);
        if (!(r->m_Flags & mask)) continue;
        // A negative answer stands for a miss, which is why the next line asks for t >= 0.
        const float t = test::BoxEntry(r, start, delta);
        if (t >= 0.0f && t < best) best = t;
      }
      ASSERT_EQ(any, best < 1.0f) << "frame " << frame << " segment " << q;
      // The root's space is the world, so the direct test agrees with the full one.
      ZCollisionHit direct;
      ASSERT_EQ(root->LineTestDynamicDirect(direct, start, delta, 1, mask, nullptr), any) << "frame " << frame;
      if (any) {
        EXPECT_EQ(direct.fraction, hit.fraction);
      }
      if (any) {
        ++hits;
        EXPECT_EQ(hit.fraction, best);
        ASSERT_NE(hit.record, nullptr);
        // Two records may be met at the same fraction, so the reported record is checked by its
        // entry fraction and not against one particular record.
        EXPECT_EQ(test::BoxEntry(hit.record, start, delta), best);
      }
    }
  }
  // 40 frames of 20 queries make 800 segments, so more than 200 of them have to hit.
  EXPECT_GT(hits, segments / 4) << "the segment check must meet records to mean anything";

  // A segment that is not finite hits nothing instead of stopping on the index's box checks.
  for (const test::NonFiniteCase& c : test::NonFiniteQueries()) {
    SCOPED_TRACE(c.name);
    ZCollisionHit hit;
    EXPECT_FALSE(root->LineTestDynamic(hit, c.a, c.b, 1, 0x7, nullptr));
    EXPECT_FALSE(root->LineTestDynamicDirect(hit, c.a, c.b, 1, 0x7, nullptr));
  }
}

// A jointed object is hit where its parts are, never through a collision mesh; the hit names
// the part and its point lies on the segment at the part's fraction.
TEST_F(ZTreeGroupTest, AJointedObjectIsTestedAgainstItsOwnParts) {
  test::BoxCollision collision;
  root->SetHasDynamicIndex(true);
  root->BuildDynamicIndex();
  auto* jointed = static_cast<JointedGeom*>(MakeGeomOf(kJointedConstant, "jointed"));
  ZBaseGeom* r = jointed->GetBaseGeom();
  r->SetCenter(ZVec3{0, 0, 0});
  r->SetSize(ZVec3{5, 5, 5});
  // With a half size of 5 the record's box spans x = 95 to 105 in the world, and its part the half
  // from 95 to 100.
  r->SetPosition(ZVec3{100, 0, 0});
  r->ChangeFlags(0x1, 0);
  r->SetDynamic(true);
  root->AddChild(r, 0);
  ASSERT_TRUE(r->IsInSpatialTree());

  // From -x the segment meets the part at once (x = 95 of 0..200).
  ZCollisionHit hit;
  // A value that no part has, so the 7 expected below must have been written by the test.
  hit.bone = 99;
  ASSERT_TRUE(root->LineTestDynamic(hit, ZVec3{0, 0, 0}, ZVec3{200, 0, 0}, 1, 0x1, nullptr));
  EXPECT_EQ(hit.record, r);
  EXPECT_EQ(hit.bone, 7u);
  EXPECT_FLOAT_EQ(hit.fraction, 95.0f / 200.0f);
  EXPECT_FLOAT_EQ(hit.point.x, 95.0f);
  EXPECT_EQ(collision.recordTests, 0) << "a jointed object has no collision mesh to test";

  // From +x the segment enters the record's box (at x = 105) but meets the part only at
  // x = 100; a segment that crosses the box beside the part misses.
  ZCollisionHit back;
  ASSERT_TRUE(root->LineTestDynamic(back, ZVec3{200, 0, 0}, ZVec3{-200, 0, 0}, 1, 0x1, nullptr));
  EXPECT_FLOAT_EQ(back.fraction, 100.0f / 200.0f);
  EXPECT_FLOAT_EQ(back.point.x, 100.0f);
  ZCollisionHit beside;
  // At x = 103 the segment passes through the record's box but 3 units beyond the part's face at x
  // = 100. The hit keeps its initial fraction and bone.
  EXPECT_FALSE(root->LineTestDynamic(beside, ZVec3{103, -50, 0}, ZVec3{0, 100, 0}, 1, 0x1, nullptr));
  EXPECT_EQ(beside.fraction, 1.0f);
  EXPECT_EQ(beside.bone, 0u);

  // A nearer hit found before keeps its place.
  ZCollisionHit nearer;
  // The fraction passed in is the limit to beat. The part would be met at 95 / 200 = 0.475, behind
  // 0.25, so the call returns false and leaves the fraction as it was.
  nearer.fraction = 0.25f;
  EXPECT_FALSE(root->LineTestDynamic(nearer, ZVec3{0, 0, 0}, ZVec3{200, 0, 0}, 1, 0x1, nullptr));
  EXPECT_EQ(nearer.fraction, 0.25f);
  // Shows that the answers came from the geom's own part test.
  EXPECT_GT(jointed->partTests, 0);
  EXPECT_EQ(collision.recordTests, 0);
}

TEST_F(ZTreeGroupTest, RecordsLeaveTheIndexWhenTheyOrTheirGroupsChange) {
  root->SetHasDynamicIndex(true);
  root->BuildDynamicIndex();
  ZQuadTree* index = root->GetDynamicIndex();
  ZTreeGroup* sub = TreeGroup(root, "sub");

  TestGeom* noCategory = MakeGeom("plain");
  // The record is dynamic and under an indexing group, so the missing category bit is the only
  // thing keeping it out.
  noCategory->GetBaseGeom()->SetDynamic(true);
  sub->AddChild(noCategory->GetBaseGeom(), 0);
  EXPECT_EQ(index->Count(), 0u) << "a record without a category bit is never indexed";

  TestGeom* geom = MakeGeom("mover");
  ZBaseGeom* r = geom->GetBaseGeom();
  r->ChangeFlags(0x1, 0);
  r->SetDynamic(true);
  sub->AddChild(r, 0);
  EXPECT_EQ(index->Count(), 1u);
  // No frame end lies between these calls and the counts: hiding, showing, excluding and deleting
  // must take effect in the index at once.
  r->SetHidden(true);
  EXPECT_EQ(index->Count(), 0u);
  r->SetHidden(false);
  EXPECT_EQ(index->Count(), 1u);

  sub->SetExcludedFromIndex(true);
  EXPECT_EQ(index->Count(), 0u);
  EXPECT_FALSE(r->IsInSpatialTree());
  sub->SetExcludedFromIndex(false);
  EXPECT_EQ(index->Count(), 1u);

  // Re-inserting every item at init stage 0 keeps one item per record.
  root->OnInitStage0();
  EXPECT_EQ(index->Count(), 1u);

  // Only the group is deleted; the record below it goes along and has to take its index item with
  // it.
  ZGEOM::DeleteGeom(sub);
  EXPECT_EQ(index->Count(), 0u);
}

// --- Static trees

std::vector<std::uint8_t> Entry(const std::vector<std::uint8_t>& tree, float scale, ZVec3 origin) {
  std::vector<std::uint8_t> out;
  // Writes the lowest byte first whatever the machine's byte order, so 0x01020304 becomes 04 03 02
  // 01.
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
  };
  auto f32 = [&](float f) {
    std::uint32_t b;
    // Copies the float's bits unchanged; a cast would convert the value to an integer.
    std::memcpy(&b, &f, 4);
    u32(b);
  };
  // The size is that of the tree alone, without the entry's head or the padding at its end.
  u32(std::uint32_t(tree.size()));
  f32(scale);
  f32(origin.x);
  f32(origin.y);
  f32(origin.z);
  // Size, scale and origin take 4 + 4 + 12 = 20 bytes; these 12 zeros complete a 32-byte head.
  out.insert(out.end(), 12, 0);
  // The entry is then padded to a multiple of 16: a tree of 100 bytes gives 132, padded to 144.
  // The next entry therefore starts on a 16-byte step.
  out.insert(out.end(), tree.begin(), tree.end());
  while (out.size() % 16) out.push_back(0);
  return out;
}

// A size of 0 marks the entry as absent, and it then takes 16 bytes in place of a full 32-byte
// head.
std::vector<std::uint8_t> Absent() { return std::vector<std::uint8_t>(16, 0); }

class ZTreeGroupStaticTest : public ZTreeGroupTest {
 protected:
  // Static records under the root and a compiled tree over their boxes.
  void MakeStaticScene(int count) {
    // The seed is fixed, so equal counts give the same scene on each run.
    std::mt19937 rng(7);
    auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    ZOctreeBuilder builder;
    for (int i = 0; i < count; ++i) {
      ZBaseGeom* r = MakeGeom("s")->GetBaseGeom();
      r->SetCenter(ZVec3{0, 0, 0});
      r->SetSize(ZVec3{uni(1, 30), uni(1, 30), uni(1, 30)});
      ZMat3 m;
      ZVec3 axis{0, 1, 0};
      ZMat3::SetAxisAngle(m, uni(0, 6.28f), axis);
      r->SetMatrixAndPosition(m, ZVec3{uni(-1000, 1000), uni(-50, 50), uni(-1000, 1000)});
      // Every third record gets category 2 and the others 1, so a mask of 1 must leave some of the
      // tree's items out.
      r->ChangeFlags(i % 3 == 0 ? 0x2u : 0x1u, 0);
      // Hidden records are still added to the tree below, so a search has to check the flags of
      // each item it finds.
      if (i % 7 == 0) r->SetHidden(true);
      root->AddChild(r, 0);
      ZVec3 lo, hi;
      Oracle::Box(r, lo, hi);
      // The box is the one in the root's space, and the item's value is the record's reference,
      // which a search has to resolve back to the record.
      builder.Add(lo, hi, r->GetRef());
      statics.push_back(r);
    }
    tree = builder.Build();
  }

  std::vector<ZBaseGeom*> statics;
  std::vector<std::uint8_t> tree;
};

TEST_F(ZTreeGroupStaticTest, EntriesRoundTripAndServeEveryGroupInOrder) {
  MakeStaticScene(50);
  ZTreeGroup* second = TreeGroup(root, "second");
  second->SetHasStaticTrees(true);
  // The data opens with a 16-byte head, followed by five entries for each group with static trees,
  // the root first and then the groups below it.
  std::vector<std::uint8_t> data(16, 0);
  data[0] = 1;  // the root has static trees
  for (int i = 0; i < 5; ++i) {
    // The two trees sit in different slots with different scales, so entries given to the wrong
    // group or slot would show.
    const auto e = i == 2 ? Entry(tree, 0.5f, ZVec3{1, 2, 3}) : Absent();
    data.insert(data.end(), e.begin(), e.end());
  }
  for (int i = 0; i < 5; ++i) {
    const auto e = i == 4 ? Entry(tree, 2.0f, ZVec3{0, 0, 0}) : Absent();
    data.insert(data.end(), e.begin(), e.end());
  }
  const std::uint8_t* cursor = nullptr;
  ASSERT_TRUE(ZTreeGroup::ApplyStaticTrees(root, data.data(), std::uint32_t(data.size()), "scene", &cursor));
  EXPECT_EQ(cursor, data.data() + data.size());
  ASSERT_NE(root->GetStaticTree(2), nullptr);
  // 16 bytes of head, two absent entries of 16 and the entry's own head of 32 put the tree at
  // offset 80. Since the block is not copied, it has to stay alive as long as the trees are used.
  EXPECT_EQ(root->GetStaticTree(2)->Data(), data.data() + 16 + 2 * 16 + 32) << "used in place";
  EXPECT_EQ(root->GetStaticTree(2)->GetScale(), 0.5f);
  EXPECT_EQ(root->GetStaticTree(0), nullptr);
  ASSERT_NE(second->GetStaticTree(4), nullptr);
  EXPECT_EQ(second->GetStaticTree(4)->GetScale(), 2.0f);

  std::vector<std::uint8_t> written;
  const std::uint32_t bytes = root->WriteStaticTrees(written);
  EXPECT_EQ(bytes, std::uint32_t(written.size()));
  // Writing appends, so after the second group the vector holds both runs of entries in file
  // order, and only the 16-byte head is missing from it.
  second->WriteStaticTrees(written);
  EXPECT_EQ(written, std::vector<std::uint8_t>(data.begin() + 16, data.end()));

  // Five absent entries take 80 bytes.
  std::vector<std::uint8_t> none(80, 0);
  const std::uint8_t* p = none.data();
  // Reading replaces what the group held before: the tree loaded into slot 4 above must be gone
  // afterwards. The cursor is advanced past the entries read.
  ASSERT_TRUE(second->ReadStaticTrees(p, none.data() + none.size(), "scene"));
  EXPECT_EQ(p, none.data() + 80);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(second->GetStaticTree(i), nullptr);
}

TEST_F(ZTreeGroupStaticTest, DamagedOctreeDataFailsNamingTheScene) {
  MakeStaticScene(20);
  ZTreeGroup* second = TreeGroup(root, "second");
  second->SetHasStaticTrees(true);
  // Puts the given entry into the root's first slot and leaves all others absent. The scene has
  // two groups with static trees, so 2 gives complete data and 1 leaves the second group without
  // entries.
  auto build = [&](const std::vector<std::uint8_t>& firstEntry, int groups) {
    std::vector<std::uint8_t> data(16, 0);
    data[0] = 1;
    for (int g = 0; g < groups; ++g) {
      for (int i = 0; i < 5; ++i) {
        const auto e = (g == 0 && i == 0) ? firstEntry : Absent();
        data.insert(data.end(), e.begin(), e.end());
      }
    }
    return data;
  };
  const auto good = Entry(tree, 1.0f, ZVec3{0, 0, 0});
  auto broken = good;
  // The first 32 bytes are the entry's head, so this changes only the tree; size, scale and origin
  // remain valid and the failure has to come from the tree's own check.
  broken[32 + 3] ^= 0x7F;  // the compiled tree's item offset, far past its end
  const struct {
    const char* what;
    std::vector<std::uint8_t> data;
    const char* message;
  } cases[] = {
      {"one group's entries missing", build(good, 1), "ends inside its entry"},
      {"a size past the end", [&] {
         auto d = build(good, 2);
         // Cuts 16 bytes off the first entry. Its padding is at most 15 bytes, so at least one
         // byte of the tree itself is lost and the stated size no longer fits.
         d.resize(16 + good.size() - 16);
         return d;
       }(), "runs past the end"},
      {"an absent entry cut short", [&] {
         auto d = build(good, 2);
         // The last absent entry keeps 8 of its 16 bytes: enough to read a size of 0, but not the
         // whole entry.
         d.resize(d.size() - 8);
         return d;
       }(), "ends inside its entry"},
      {"a scale of 0", build(Entry(tree, 0.0f, ZVec3{0, 0, 0}), 2), "scale or origin"},
      {"a damaged compiled tree", build(broken, 2), "compiled tree is damaged"},
      {"a head cut short", std::vector<std::uint8_t>{1, 0, 0}, "shorter than its head"},
      // 16 bytes left, as for an absent entry, but a size: the scale and origin lie past the
      // end (a read past the buffer under the sanitizer when checked in the wrong order).
      {"a present entry cut to 16 bytes", [&] {
         auto d = build(good, 1);
         d.resize(16 + 16);
         return d;
       }(), "runs past the end"},
  };
  for (const auto& c : cases) {
    // A new capture for each case, so a message logged by an earlier case cannot satisfy a later
    // check.
    test::ScopedLogCapture log;
    // A block of exactly the data's size, so that the sanitizer sees any read past its end.
    const auto exact = std::make_unique<std::uint8_t[]>(c.data.size());
    std::memcpy(exact.get(), c.data.data(), c.data.size());
    EXPECT_FALSE(ZTreeGroup::ApplyStaticTrees(root, exact.get(), std::uint32_t(c.data.size()), "levelX"))
        << c.what;
    EXPECT_TRUE(log.Contains("levelX")) << c.what;
    EXPECT_TRUE(log.Contains(c.message)) << c.what;
  }
}

TEST_F(ZTreeGroupStaticTest, BoxCollectionMatchesABruteForcePass) {
  MakeStaticScene(300);
  std::vector<std::uint8_t> data = Entry(tree, 0, ZVec3{});
  // The builder's own grid: take scale and origin from the compiled block.
  ZOctreeCompiled probe;
  // The entry's scale and origin must match the grid the tree was built on, so they are read from
  // the tree itself instead of being repeated here.
  ASSERT_TRUE(probe.Attach(tree.data(), std::uint32_t(tree.size()), "probe"));
  data = Entry(tree, probe.GetScale(), probe.GetOrigin());
  std::vector<std::uint8_t> all;
  for (int i = 0; i < 5; ++i) {
    // The tree goes into slot 1, the index passed to the searches below; slot 3 stays absent for
    // the check after the loop.
    const auto e = i == 1 ? data : Absent();
    all.insert(all.end(), e.begin(), e.end());
  }
  const std::uint8_t* p = all.data();
  ASSERT_TRUE(root->ReadStaticTrees(p, all.data() + all.size(), "scene"));

  std::mt19937 rng(99);
  auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
  // Larger than the 300 records of the scene, so a full array never cuts a result short.
  ZBaseGeom* out[2048];
  for (int q = 0; q < 200; ++q) {
    ZMat3 m;
    ZVec3 axis{uni(-1, 1), uni(-1, 1), uni(-1, 1)};
    ZVec3::Normalize(axis);
    ZMat3::SetAxisAngle(m, uni(0, 6.28f), axis);
    const ZVec3 c{uni(-1000, 1000), uni(-50, 50), uni(-1000, 1000)};
    const ZVec3 h{uni(5, 200), uni(5, 100), uni(5, 200)};
    // Odd queries accept category 1 only, even ones both categories.
    const std::uint32_t mask = q % 2 ? 0x1u : 0x3u;
    for (bool exact : {false, true}) {
      const int n = root->CollectStaticInBox(out, 2048, 1, m, c, h, mask, exact);
      std::set<ZBaseGeom*> got(out, out + n);
      std::set<ZBaseGeom*> brute;
      ZVec3 e;
      // Without the exact flag, the rotated query box is replaced by the axis-aligned box around
      // it, so the result may contain records that the rotated box itself does not touch.
      ZMat3::RotateExtents(e, m, h);
      ZVec3 qlo, qhi;
      ZVec3::Sub(qlo, c, e);
      ZVec3::Add(qhi, c, e);
      for (ZBaseGeom* r : statics) {
        if (!(r->m_Flags & mask) || (r->m_Flags & kGeomHidden)) continue;
        ZVec3 lo, hi;
        Oracle::Box(r, lo, hi);
        if (!BoxesOverlap(lo, hi, qlo, qhi)) continue;
        // The exact mode narrows that result. A query box of half size 10 turned 45 degrees about
        // y has an outer box reaching 14.1 in x and z; a tiny record at (13, 0, 13) lies in it,
        // but is 18.4 from the centre along the box's own axis and drops out.
        if (exact) {
          ZMat3 rot;
          ZVec3 pos, wc = r->m_vCenter;
          r->GetWorldTransform(rot, pos);
          r->LocalToWorldPoint(wc);
          if (!OrientedBoxesOverlap(m, c, h, rot, wc, r->m_vSize)) continue;
        }
        brute.insert(r);
      }
      ASSERT_EQ(got, brute) << "query " << q << (exact ? " exact" : "");
    }
  }
  EXPECT_EQ(root->CollectStaticInBox(out, 2048, 3, ZMat3{}, ZVec3{}, ZVec3{1, 1, 1}, 1, false), 0)
      << "an absent tree collects nothing";
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  for (const test::NonFiniteCase& c : test::NonFiniteQueries()) {
    SCOPED_TRACE(c.name);
    // Each non-finite vector once as the centre and once as the half size of a box that
    // would otherwise meet records.
    for (const ZVec3& v : {c.a, c.b}) {
      // Adding the components tests all three at once: an infinity or NaN in any of them makes the
      // sum non-finite, even for opposite infinities, whose sum is NaN. The finite vector of a
      // pair is passed over.
      if (std::isfinite(v.x + v.y + v.z)) continue;
      for (bool exact : {false, true}) {
        EXPECT_EQ(root->CollectStaticInBox(out, 2048, 1, identity, v, ZVec3{1000, 100, 1000}, 0x3, exact), 0);
        EXPECT_EQ(root->CollectStaticInBox(out, 2048, 1, identity, ZVec3{}, v, 0x3, exact), 0);
      }
    }
    // The same centre and half size without the bad values must find something; otherwise the
    // zeros above would prove nothing.
    EXPECT_GT(root->CollectStaticInBox(out, 2048, 1, identity, ZVec3{}, ZVec3{1000, 100, 1000}, 0x3, false), 0)
        << "the finite box meets records";
  }
}

}  // namespace
}  // namespace vq
