// Group queries: counterparts in another tree, the children's box, hit tests against the child
// box refined by bound children, the walks over a subtree, and the light children's ranges.
// Answers come from hand-worked boxes or from brute-force walks of the same tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/zstdlib/math/ZGeomQuery.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq {
namespace {

// A bound child: a box of the record's half size about its origin, in its own frame.
class BoxBound : public ZGEOM {
  VQ_GEOM_CLASS(BoxBound)

 public:
  // Left empty so the box stays what SetBox wrote into the record: Distance and PrimQuery3 read
  // the half size from there.
  void UpdateBounds() override {}
  bool IsExcludedFromBounds() const override { return excluded; }
  // Touching counts as a hit, because the comparison includes equality. The point must already be
  // in this box's own frame.
  bool IntersectsSphere(const ZVec3& p, float radius) override { return Distance(p) <= radius; }
  float DistanceTo(const ZVec3& p) override { return Distance(p); }
  // The box sits unrotated at the origin of its own frame, hence the identity and the zero centre
  // for the first box. The caller must pass the second box's rotation and centre in that same
  // frame.
  bool PrimQuery3(const ZMat3& rotation, const ZVec3& center, const ZVec3& halfSize) override {
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    return OrientedBoxesOverlap(identity, ZVec3{0.0f, 0.0f, 0.0f}, m_pBaseGeom->m_vSize, rotation, center,
                                halfSize);
  }
  // A switch for the tests, returned by IsExcludedFromBounds. It starts false, so a new bound
  // takes part in its group's box until a test sets it.
  bool excluded = false;

 private:
  // Measures how far p lies beyond the box on each axis, cuts negative excesses to 0 and takes the
  // length. With half size 1, 1, 1 the point 4, 5, 0 is 3 and 4 beyond, so the answer is 5. A
  // point inside gives 0, not a negative depth.
  float Distance(const ZVec3& p) const {
    const ZVec3& s = m_pBaseGeom->m_vSize;
    const float dx = std::max(std::fabs(p.x) - s.x, 0.0f);
    const float dy = std::max(std::fabs(p.y) - s.y, 0.0f);
    const float dz = std::max(std::fabs(p.z) - s.z, 0.0f);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  }
};

class TestLight : public ZGEOM {
  VQ_GEOM_CLASS(TestLight)

 public:
  void UpdateBounds() override {}
};

class TestRoom : public ZROOM {
  VQ_GEOM_CLASS(TestRoom)
};

// Each constant appears twice in its class entry below, as the key and inside the class info, and
// the tests pass it again when they create a geom. All of these have to agree.
constexpr std::int32_t kBoundConstant = 0x7E2002B1;
constexpr std::int32_t kLightConstant = 0x7E2002B2;
constexpr std::int32_t kRoomConstant = 0x7E1002B3;
// The entry ties the constant to the function that builds a BoxBound, which is what lets MakeBound
// cast its new child to that type. The C++ base is ZGEOM, while the class info names "ZBOUND".
ZGeomClassEntry s_BoxBound(kBoundConstant,
                           ZGeomClassInfo("TestBoxBound", sizeof(BoxBound), "ZBOUND", kBoundConstant),
                           &CreateGeomOfClass<BoxBound>);
ZGeomClassEntry s_TestLight(kLightConstant,
                            ZGeomClassInfo("TestLight", sizeof(TestLight), "ZLIGHT", kLightConstant),
                            &CreateGeomOfClass<TestLight>);
ZGeomClassEntry s_TestRoom(kRoomConstant,
                           ZGeomClassInfo("TestRoom", sizeof(TestRoom), "ZROOM", kRoomConstant),
                           &CreateGeomOfClass<TestRoom>);
// Defined down here because of a circle: an entry needs the complete class for its sizeof, and
// this function needs the entry.
ZGeomClassEntry& BoxBound::StaticClassEntry() { return s_BoxBound; }
ZGeomClassEntry& TestLight::StaticClassEntry() { return s_TestLight; }
ZGeomClassEntry& TestRoom::StaticClassEntry() { return s_TestRoom; }

// Compares exactly, without tolerance. That suits values copied unchanged or made from small whole
// numbers; results that went through a turn by an arbitrary angle are checked with EXPECT_NEAR
// instead.
bool Same(const ZVec3& a, const ZVec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

ZMat3 Identity() {
  ZMat3 m;
  ZMat3::SetIdentity(m);
  return m;
}

// A quarter turn about the vertical: forward becomes +x, right becomes -z.
ZMat3 QuarterTurn() { return ZMat3{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}}; }

ZMat3 Turn(float degrees) {
  ZMat3 m;
  ZMat3::SetAxisAngleDeg(m, degrees, ZVec3{0.0f, 1.0f, 0.0f});
  return m;
}

// Places a record in its parent's frame and gives it a box there. The half argument holds half
// extents, and the radius is derived from them with 1 to spare: half 1, 2, 3 has length 3.74, so
// the radius becomes 4.74. The box centre does not enter into the radius.
void SetBox(ZBaseGeom* r, const ZVec3& position, const ZMat3& rotation, const ZVec3& center,
            const ZVec3& half) {
  r->SetMatrixAndPosition(rotation, position);
  r->SetCenter(center);
  r->SetSize(half);
  r->SetRadius(ZVec3::Length(half) + 1.0f);
}

class ZGROUPQueryTest : public test::SceneTest {
 protected:
  void SetUp() override { root = MakeRoot(); }

  // The box centre is fixed at zero because BoxBound measures about its origin and does not read
  // m_vCenter. A shifted centre would move the record's box but not the shape that the hit tests
  // see.
  BoxBound* MakeBound(const char* name, ZGROUP* parent, const ZVec3& position, const ZMat3& rotation,
                      const ZVec3& half) {
    auto* b = static_cast<BoxBound*>(parent->CreateChildGeom(name, kBoundConstant, 0));
    // EXPECT rather than ASSERT, since the ASSERT macros return without a value and so cannot
    // stand in a function that returns a pointer.
    EXPECT_NE(b, nullptr);
    SetBox(b->GetBaseGeom(), position, rotation, ZVec3{0.0f, 0.0f, 0.0f}, half);
    return b;
  }

  static std::string Path(const ZGEOM* g) {
    std::string path;
    g->GetPathName(path, false);
    return path;
  }

  ZGROUP* root = nullptr;
};

// --- Counterparts

TEST_F(ZGROUPQueryTest, FindCounterpartMapsAPlaceOntoAnotherTreeAndFillsWhatIsMissing) {
  // Source: Level\Doors\door1, Level\Doors\Locked (group), Level\lamp, Level\Extra\item.
  ZGROUP* level = MakeGroup("Level", root);
  ZGROUP* doors = MakeGroup("Doors", level);
  test::TestGeom* door1 = MakeChild("door1", doors);
  ZGROUP* locked = MakeGroup("Locked", doors);
  test::TestGeom* lamp = MakeChild("lamp", level);
  lamp->GetBaseGeom()->SetPosition(ZVec3{4.0f, 5.0f, 6.0f});
  ZGROUP* extra = MakeGroup("Extra", level);
  test::TestGeom* item = MakeChild("item", extra);

  // Target: Copy\Level\Doors\door1 and a Locked group hidden from path look-ups.
  ZGROUP* copy = MakeGroup("Copy", root);
  ZGROUP* copyLevel = MakeGroup("Level", copy);
  ZGROUP* copyDoors = MakeGroup("Doors", copyLevel);
  test::TestGeom* copyDoor1 = MakeChild("door1", copyDoors);
  ZGROUP* copyLocked = MakeGroup("Locked", copyDoors);
  // With this flag the group is passed over when the path is searched, so the case for Locked
  // expects a new clone although a group of that name already stands here.
  copyLocked->ChangeGroupFlags(kGroupHiddenFromPath800, 0);

  struct Case {
    ZGEOM* geom;
    ZGEOM* existing;  // the counterpart already there, or null when a clone must be made
    const char* path;
  } cases[] = {
      {root, copy, "Copy"},
      {level, copyLevel, "Copy\\Level"},
      {door1, copyDoor1, "Copy\\Level\\Doors\\door1"},
      {locked, nullptr, "Copy\\Level\\Doors\\Locked"},
      {lamp, nullptr, "Copy\\Level\\lamp"},
      {item, nullptr, "Copy\\Level\\Extra\\item"},
  };
  // The cases run in order on the same two trees, and clones made by one stay for the next. The
  // child counts after the loop hold once all of them have run.
  for (const Case& c : cases) {
    SCOPED_TRACE(Path(c.geom));
    ZGROUP* target = copy;
    ZGEOM* found = root->FindCounterpart(c.geom, target);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(Path(found), c.path);
    EXPECT_EQ(found->GetClassInfo(), c.geom->GetClassInfo());
    if (c.existing) {
      EXPECT_EQ(found, c.existing);
    } else {
      // A clone must be a new geom: neither the source itself nor the hidden group that happens to
      // have the right name.
      EXPECT_NE(found, c.geom);
      EXPECT_NE(found, copyLocked);
    }
    // Asked again, the same counterpart answers: nothing is cloned twice.
    EXPECT_EQ(root->FindCounterpart(c.geom, target), found);
  }
  ZGEOM* lampCopy = copy->FindByPath("Level\\lamp");
  ASSERT_NE(lampCopy, nullptr);
  EXPECT_EQ(lampCopy->GetBaseGeom()->m_vPosition.y, 5.0f) << "a clone takes the source's record";
  // Extra had to be created on the way to item. A count of 1 shows that item was made once; an
  // Extra copied together with its child, plus a separate clone of item, would give 2.
  EXPECT_EQ(copy->FindByPath("Level\\Extra\\item")->GetBaseGeom()->GetParentGroup()->GetChildCount(), 1);
  EXPECT_EQ(copyDoors->GetChildCount(), 3) << "the hidden Locked group stays beside its clone";
}

// --- The children's box

// Brute force: the eight corners of every counted child's box carried into the group's frame.
void CornerBox(const ZGROUP* g, bool visibleOnly, ZVec3& lo, ZVec3& hi, bool& any) {
  // The box starts inside out, so the first corner sets both ends. If no child counts it stays
  // that way, and the caller must look at `any` before using lo and hi.
  lo = ZVec3{1e30f, 1e30f, 1e30f};
  hi = ZVec3{-1e30f, -1e30f, -1e30f};
  any = false;
  for (ZBaseGeom* c = g->GetFirstChild(); c; c = c->GetNextSibling()) {
    if (c->m_pGeom->IsExcludedFromBounds()) continue;
    if (visibleOnly && (c->m_Flags & (kGeomHidden | kGeomDisabled))) continue;
    ZVec3 clo;
    ZVec3 chi;
    // A nested group counts with the box of its own children, not with the box in its record. That
    // box is aligned to the nested group's axes and is then turned as a whole, so the result can
    // be looser than one taken from the grandchildren's corners directly.
    if (ZGROUP::IsGroupRecord(c)) {
      bool childAny = false;
      CornerBox(static_cast<ZGROUP*>(c->m_pGeom), visibleOnly, clo, chi, childAny);
      // With no counted child the nested group falls back to the box in its own record, so an
      // empty group still takes up room in its parent.
      if (!childAny) {
        ZVec3::Sub(clo, c->m_vCenter, c->m_vSize);
        ZVec3::Add(chi, c->m_vCenter, c->m_vSize);
      }
    } else {
      ZVec3::Sub(clo, c->m_vCenter, c->m_vSize);
      ZVec3::Add(chi, c->m_vCenter, c->m_vSize);
    }
    // The three low bits of k pick the low or high end on x, y and z. For example k = 5 has bits 1
    // and 4 set and gives the corner chi.x, clo.y, chi.z.
    for (int k = 0; k < 8; ++k) {
      ZVec3 p{(k & 1) ? chi.x : clo.x, (k & 2) ? chi.y : clo.y, (k & 4) ? chi.z : clo.z};
      // Rotate first, then move: the position is already in the group's frame, and adding it
      // earlier would turn it along with the corner.
      ZMat3::RotateVec(p, p, c->m_mRotation);
      ZVec3::AddTo(p, c->m_vPosition);
      ZVec3::Min(lo, p);
      ZVec3::Max(hi, p);
    }
    any = true;
  }
}

TEST_F(ZGROUPQueryTest, ChildrenBoxIsTheUnionOfTheCountedChildrenInTheGroupFrame) {
  ZGROUP* g = MakeGroup("g", root);
  // The group's own place and turn must not show in the answers, which are in its own frame. Its
  // own box is there to be noticed if it were wrongly used while children are counted.
  SetBox(g->GetBaseGeom(), ZVec3{100.0f, 0.0f, 0.0f}, Turn(30.0f), ZVec3{1.0f, 2.0f, 3.0f},
         ZVec3{7.0f, 8.0f, 9.0f});
  test::TestGeom* a = MakeChild("a", g);
  SetBox(a->GetBaseGeom(), ZVec3{5.0f, 0.0f, 0.0f}, Turn(20.0f), ZVec3{0.5f, 0.0f, 0.0f},
         ZVec3{1.0f, 2.0f, 3.0f});
  test::TestGeom* hidden = MakeChild("hidden", g);
  SetBox(hidden->GetBaseGeom(), ZVec3{-40.0f, 0.0f, 0.0f}, Identity(), ZVec3{0.0f, 0.0f, 0.0f},
         ZVec3{1.0f, 1.0f, 1.0f});
  hidden->GetBaseGeom()->SetHidden(true);
  test::TestGeom* disabled = MakeChild("disabled", g);
  SetBox(disabled->GetBaseGeom(), ZVec3{0.0f, 30.0f, 0.0f}, Identity(), ZVec3{0.0f, 0.0f, 0.0f},
         ZVec3{1.0f, 1.0f, 1.0f});
  disabled->GetBaseGeom()->Disable();
  BoxBound* excluded =
      MakeBound("excluded", g, ZVec3{0.0f, 0.0f, 50.0f}, Identity(), ZVec3{1.0f, 1.0f, 1.0f});
  excluded->excluded = true;
  // A nested group whose own box is not its children's, one of them hidden.
  ZGROUP* sub = MakeGroup("sub", g);
  SetBox(sub->GetBaseGeom(), ZVec3{0.0f, 0.0f, -10.0f}, Turn(45.0f), ZVec3{0.0f, 0.0f, 0.0f},
         ZVec3{0.1f, 0.1f, 0.1f});
  test::TestGeom* inner = MakeChild("inner", sub);
  SetBox(inner->GetBaseGeom(), ZVec3{3.0f, 1.0f, 0.0f}, Turn(-60.0f), ZVec3{0.0f, 0.0f, 0.0f},
         ZVec3{2.0f, 1.0f, 0.5f});
  test::TestGeom* innerHidden = MakeChild("innerHidden", sub);
  SetBox(innerHidden->GetBaseGeom(), ZVec3{-40.0f, 0.0f, 0.0f}, Identity(), ZVec3{0.0f, 0.0f, 0.0f},
         ZVec3{1.0f, 1.0f, 1.0f});
  innerHidden->GetBaseGeom()->SetHidden(true);
  // A group with no children counts with its own box; one with only hidden children too.
  ZGROUP* empty = MakeGroup("empty", g);
  SetBox(empty->GetBaseGeom(), ZVec3{0.0f, -7.0f, 0.0f}, Turn(10.0f), ZVec3{0.0f, 1.0f, 0.0f},
         ZVec3{1.0f, 1.0f, 1.0f});
  // Serves two cases. Counting visible children leaves nothing, so the group's own box is the
  // answer; counting all of them brings in the hidden child, and the own box no longer matters.
  ZGROUP* onlyHidden = MakeGroup("onlyHidden", root);
  SetBox(onlyHidden->GetBaseGeom(), ZVec3{0.0f, 0.0f, 0.0f}, Identity(), ZVec3{3.0f, 4.0f, 5.0f},
         ZVec3{6.0f, 7.0f, 8.0f});
  test::TestGeom* only = MakeChild("only", onlyHidden);
  only->GetBaseGeom()->SetHidden(true);

  struct Case {
    ZGROUP* group;
    bool visibleOnly;
  } cases[] = {{g, false}, {g, true}, {sub, true}, {empty, false}, {onlyHidden, true}, {onlyHidden, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.group->GetName()) + (c.visibleOnly ? " visible only" : " all"));
    ZVec3 centre;
    ZVec3 half;
    c.group->GetChildrenBox(centre, half, c.visibleOnly);
    ZVec3 lo;
    ZVec3 hi;
    bool any = false;
    CornerBox(c.group, c.visibleOnly, lo, hi, any);
    if (!any) {
      // Exact equality is right here, because the record's own centre and half size are expected
      // back unchanged.
      EXPECT_TRUE(Same(centre, c.group->GetBaseGeom()->m_vCenter));
      EXPECT_TRUE(Same(half, c.group->GetBaseGeom()->m_vSize));
      continue;
    }
    EXPECT_NEAR(centre.x, (lo.x + hi.x) * 0.5f, 1e-3f);
    EXPECT_NEAR(centre.y, (lo.y + hi.y) * 0.5f, 1e-3f);
    EXPECT_NEAR(centre.z, (lo.z + hi.z) * 0.5f, 1e-3f);
    EXPECT_NEAR(half.x, (hi.x - lo.x) * 0.5f, 1e-3f);
    EXPECT_NEAR(half.y, (hi.y - lo.y) * 0.5f, 1e-3f);
    EXPECT_NEAR(half.z, (hi.z - lo.z) * 0.5f, 1e-3f);
  }
  // The hidden and disabled children decide the difference between the two modes.
  ZVec3 c1, h1, c2, h2;
  // Worked for y: the visible children reach from -7 (empty: -7 + 1 - 1) to 2 (a), a half size of
  // 4.5. The disabled cube raises the top to 31, which makes the half size 19. In x the hidden
  // cube does the same from -41.
  g->GetChildrenBox(c1, h1, false);
  g->GetChildrenBox(c2, h2, true);
  EXPECT_GT(h1.x, h2.x + 10.0f);
  EXPECT_GT(h1.y, h2.y + 10.0f);
}

// --- Hit tests against the child box

TEST_F(ZGROUPQueryTest, SphereAndDistanceAgainstTheChildBoxWithoutBounds) {
  ZGROUP* g = MakeGroup("g", root);
  test::TestGeom* a = MakeChild("a", g);
  SetBox(a->GetBaseGeom(), ZVec3{10.0f, 0.0f, 0.0f}, Identity(), ZVec3{0.0f, 0.0f, 0.0f},
         ZVec3{5.0f, 3.0f, 2.0f});
  // Must come before the queries, as it works out the child box they test against. The ASSERT
  // below stops the test if that box is wrong, since the tables would then mean nothing.
  g->UpdateBounds();
  ASSERT_TRUE(Same(g->m_vChildBoxCenter, ZVec3{10.0f, 0.0f, 0.0f}));

  // Without bound children the sphere has to fit wholly inside the child box, here x 5 to 15, y -3
  // to 3, z -2 to 2. At x 14 a radius of 1 just reaches the face at 15 and passes, while 1.5
  // reaches 15.5 and fails.
  struct SphereCase {
    ZVec3 p;
    float r;
    bool inside;
  } spheres[] = {
      {{10.0f, 0.0f, 0.0f}, 1.0f, true},
      {{10.0f, 0.0f, 0.0f}, 2.0f, true},  // touches the z faces from inside
      {{10.0f, 0.0f, 0.0f}, 2.5f, false},
      {{14.0f, 0.0f, 0.0f}, 1.0f, true},
      {{14.0f, 0.0f, 0.0f}, 1.5f, false},
      {{6.0f, 1.0f, -1.0f}, 1.0f, true},
      {{6.0f, 1.0f, -1.0f}, 1.1f, false},
      {{20.0f, 0.0f, 0.0f}, 0.0f, false},
  };
  for (const SphereCase& c : spheres) {
    EXPECT_EQ(g->IntersectsSphere(c.p, c.r), c.inside)
        << c.p.x << "," << c.p.y << "," << c.p.z << " r " << c.r;
  }

  // Beyond the faces at x 15, y 3 and z 2 the point 18, 7, 6 has excesses 3, 4 and 4, whose
  // squares add up to 41. At the centre the excesses are -5, -3 and -2, and the expected answer is
  // the y one, not the largest.
  struct DistanceCase {
    ZVec3 p;
    float expected;
  } distances[] = {
      {{18.0f, 0.0f, 0.0f}, 3.0f},              // one axis beyond: that excess
      {{18.0f, 7.0f, 0.0f}, 5.0f},              // two: the length of both
      {{18.0f, 7.0f, 6.0f}, std::sqrt(41.0f)},  // three
      {{10.0f, 0.0f, 0.0f}, -3.0f},             // inside: the y excess
      {{14.0f, 2.0f, 0.0f}, -1.0f},             // inside, nearer an x face: still y
      {{10.0f, 3.0f, 0.0f}, 0.0f},              // on a y face
      {{10.0f, -1.0f, 2.5f}, 0.5f},             // beyond z only
  };
  for (const DistanceCase& c : distances) {
    EXPECT_NEAR(g->DistanceTo(c.p), c.expected, 1e-5f) << c.p.x << "," << c.p.y << "," << c.p.z;
  }
}

// A group with two bounds that leave a gap between them. The turned one ends at z 1 and the square
// one begins at z 3, so a point can lie inside the child box and still miss both.
class BoundGroupTest : public ZGROUPQueryTest {
 protected:
  void SetUp() override {
    ZGROUPQueryTest::SetUp();
    g = MakeGroup("g", root);
    // Turned a quarter: its long axis (local forward, 4) lies along the group's x.
    turned = MakeBound("turned", g, ZVec3{10.0f, 0.0f, 0.0f}, QuarterTurn(), ZVec3{1.0f, 1.0f, 4.0f});
    square = MakeBound("square", g, ZVec3{10.0f, 0.0f, 4.0f}, Identity(), ZVec3{1.0f, 1.0f, 1.0f});
    g->UpdateBounds();
  }
  ZGROUP* g = nullptr;
  BoxBound* turned = nullptr;
  BoxBound* square = nullptr;
};

TEST_F(BoundGroupTest, BoundChildrenRefineTheHitTestsInTheirOwnFrames) {
  ASSERT_EQ(g->GetBoundCount(), 2);
  // The child box: x 6 to 14, y -1 to 1, z -1 to 5.
  EXPECT_TRUE(Same(g->m_vChildBoxCenter, ZVec3{10.0f, 0.0f, 2.0f}));
  EXPECT_TRUE(Same(g->m_vChildBoxSize, ZVec3{4.0f, 1.0f, 3.0f}));

  // With bounds present, being inside the child box is not enough. The point at z 2.5 is 0.5 short
  // of the square bound and 1.5 past the turned one, both more than the radius of 0.2.
  struct SphereCase {
    ZVec3 p;
    bool hit;
  } spheres[] = {
      {{13.5f, 0.0f, 0.0f}, true},   // inside the turned box's long axis
      {{10.0f, 0.0f, 2.5f}, false},  // in the child box, between the two bounds
      {{10.0f, 0.0f, 4.5f}, true},   // inside the square one
      {{13.5f, 0.0f, 4.0f}, false},  // in the child box, beside both
  };
  for (const SphereCase& c : spheres) {
    EXPECT_EQ(g->IntersectsSphere(c.p, 0.2f), c.hit) << c.p.x << "," << c.p.z;
  }

  // The answer is the smallest distance to a bound. At z 7 the square one is 3 - 1 = 2 away and
  // the turned one 7 - 1 = 6. Inside a bound the result is 0, because BoxBound does not go
  // negative, unlike the group's own child box.
  struct DistanceCase {
    ZVec3 p;
    float expected;
  } distances[] = {
      {{20.0f, 0.0f, 0.0f}, 6.0f},   // 10 along the turned box's forward, less its 4
      {{10.0f, 0.0f, -5.0f}, 4.0f},  // 5 to its right, less its 1
      {{10.0f, 0.0f, 7.0f}, 2.0f},   // the square box is nearer
      {{10.0f, 0.0f, 0.0f}, 0.0f},   // inside the turned box
  };
  for (const DistanceCase& c : distances) {
    EXPECT_NEAR(g->DistanceTo(c.p), c.expected, 1e-5f) << c.p.x << "," << c.p.z;
  }
}

TEST_F(BoundGroupTest, OrientedBoxTestsTheChildBoxThenTheBoundsInTheirFrames) {
  // Named locals rather than temporaries, because the cases store pointers to these matrices.
  const ZMat3 id = Identity();
  const ZMat3 quarter = QuarterTurn();
  const ZMat3 eighth = Turn(45.0f);
  // Overlap is enough here, whereas the sphere test asks for containment. The long box along x
  // runs from 13.5 to 19.5 and counts, as the child box and the turned bound both end at x 14. The
  // straight cube starts at 14.1 and misses; turned, it starts at about 13.89.
  struct Case {
    const char* what;
    const ZMat3* rotation;
    ZVec3 center;
    ZVec3 half;
    bool hit;
  } cases[] = {
      {"in the turned bound", &id, {13.5f, 0.0f, 0.0f}, {0.2f, 0.2f, 0.2f}, true},
      {"in the child box, between the bounds", &id, {10.0f, 0.0f, 2.5f}, {0.2f, 0.2f, 0.2f}, false},
      {"in the square bound", &id, {10.0f, 0.0f, 4.5f}, {0.2f, 0.2f, 0.2f}, true},
      {"outside the child box", &id, {16.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f}, false},
      // A long box lying along x reaches back into the turned bound; turned along z it does not.
      {"long box along x", &quarter, {16.5f, 0.0f, 0.0f}, {0.2f, 0.2f, 3.0f}, true},
      {"long box along z", &id, {16.5f, 0.0f, 0.0f}, {0.2f, 0.2f, 3.0f}, false},
      // Turned by 45 degrees a small cube reaches 0.707 towards the child box instead of 0.5.
      {"cube square to the axes", &id, {14.6f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f}, false},
      {"cube turned 45 degrees", &eighth, {14.6f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(g->IntersectsOrientedBox(*c.rotation, c.center, c.half), c.hit) << c.what;

  // Without bound children only the child box counts.
  ZGROUP* plain = MakeGroup("plain", root);
  test::TestGeom* a = MakeChild("a", plain);
  SetBox(a->GetBaseGeom(), ZVec3{0.0f, 0.0f, 0.0f}, Identity(), ZVec3{0.0f, 0.0f, 0.0f},
         ZVec3{2.0f, 2.0f, 2.0f});
  plain->UpdateBounds();
  // The box ends at x 2. The cube at 2.4 starts at 1.9 and overlaps, the one at 2.6 starts at 2.1
  // and does not, and the same cube turned by 45 degrees starts at about 1.89.
  EXPECT_TRUE(plain->IntersectsOrientedBox(id, ZVec3{2.4f, 0.0f, 0.0f}, ZVec3{0.5f, 0.5f, 0.5f}));
  EXPECT_FALSE(plain->IntersectsOrientedBox(id, ZVec3{2.6f, 0.0f, 0.0f}, ZVec3{0.5f, 0.5f, 0.5f}));
  EXPECT_TRUE(plain->IntersectsOrientedBox(eighth, ZVec3{2.6f, 0.0f, 0.0f}, ZVec3{0.5f, 0.5f, 0.5f}));
}

// The queries aim at 10, 0, 2, which lies in the child box but 1 away from both live bounds. The
// child box therefore does not settle the answer, and no hit on a live bound can end the search
// before the stale entry is reached.
TEST_F(BoundGroupTest, StaleBoundReferencesAreDroppedByEveryHitTest) {
  struct Case {
    const char* what;
    std::function<void()> query;
  } cases[] = {
      {"sphere",
       [&] {
         g->IntersectsSphere(ZVec3{10.0f, 0.0f, 2.0f}, 0.1f);
       }},
      {"distance",
       [&] {
         g->DistanceTo(ZVec3{10.0f, 0.0f, 2.0f});
       }},
      {"oriented box",
       [&] {
         g->IntersectsOrientedBox(Identity(), ZVec3{10.0f, 0.0f, 2.0f}, ZVec3{0.1f, 0.1f, 0.1f});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A bound that is not a child: its reference goes stale without the group hearing of it.
    ZGEOM* loose = MakeGeomOf(kBoundConstant, "loose");
    g->AddBound(Ref(loose));
    // Three entries: turned, square and the loose one. Deleting the loose geom leaves its entry
    // behind, and the query that follows has to bring the count back to 2, ready for the next
    // case.
    ASSERT_EQ(g->GetBoundCount(), 3);
    ZGEOM::DeleteGeom(loose);
    c.query();
    EXPECT_EQ(g->GetBoundCount(), 2);
  }
}

// --- Walks

// Brute force: the subtree below `group` in pre-order, not entering rooms below it when
// `skipRooms`, groups only when `groupsOnly`.
void PreOrder(const ZGROUP* group, bool skipRooms, bool groupsOnly, std::vector<ZBaseGeom*>& out) {
  for (ZBaseGeom* c = group->GetFirstChild(); c; c = c->GetNextSibling()) {
    const bool isGroup = ZGROUP::IsGroupRecord(c);
    if (groupsOnly && !isGroup) continue;
    // Recorded before going down, which makes the order pre-order. It also means that a skipped
    // room is itself listed and just its contents are left out.
    out.push_back(c);
    if (!isGroup) continue;
    // Tested on children and not on the group the walk starts from, so a walk that starts at a
    // room still visits what is in it.
    if (skipRooms && c->IsKindOf(&TestRoom::StaticClassEntry())) continue;
    PreOrder(static_cast<ZGROUP*>(c->m_pGeom), skipRooms, groupsOnly, out);
  }
}

TEST_F(ZGROUPQueryTest, WalksVisitTheSubtreeInPreOrder) {
  // root: G1 (G11 (a, G111 ()), R room (RG (e), b), c), G2 (), d
  ZGROUP* g1 = MakeGroup("G1", root);
  // New groups go to the front of their parent's children, so G2 really stands before G1. The
  // expected lists are read from the same links and follow that order without being written out.
  ZGROUP* g2 = MakeGroup("G2", root);
  MakeChild("d", root);
  ZGROUP* g11 = MakeGroup("G11", g1);
  MakeChild("a", g11);
  ZGROUP* g111 = MakeGroup("G111", g11);
  ZGROUP* room = MakeGroup("R", g1, kRoomConstant);
  ZGROUP* rg = MakeGroup("RG", room);
  MakeChild("e", rg);
  MakeChild("b", room);
  MakeChild("c", g1);

  enum Walk { kNext, kSkipping, kGroups };
  // Indexed by Walk, so the names must stay in the order of the enumerators.
  const char* const walkNames[] = {"NextDescendant", "NextSkippingChildren", "FirstDescendant"};
  struct Case {
    Walk walk;
    ZGROUP* start;
  } cases[] = {
      {kNext, root},   {kNext, g1},       {kNext, room},   {kNext, g2},     {kSkipping, root},
      {kSkipping, g1}, {kSkipping, room}, {kSkipping, g2}, {kGroups, root}, {kGroups, g1},
      {kGroups, g11},  {kGroups, room},   {kGroups, g111},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(walkNames[c.walk]) + " from " + c.start->GetName());
    std::vector<ZBaseGeom*> expected;
    PreOrder(c.start, c.walk == kSkipping, c.walk == kGroups, expected);
    std::vector<ZBaseGeom*> walked;
    // Each walk keeps its place in this one pointer: it starts at the group's own record, every
    // call moves it on, and null marks the end.
    ZBaseGeom* r = c.start->GetBaseGeom();
    // The tree below root has 11 records, so 64 steps are ample. A walk that went round in circles
    // would stop here and fail on the comparison instead of hanging.
    for (std::size_t guard = 0; guard < 64; ++guard) {
      if (c.walk == kNext) c.start->NextDescendant(r);
      if (c.walk == kSkipping) c.start->NextSkippingChildren(r);
      if (c.walk == kGroups) c.start->FirstDescendant(r);
      if (!r) break;
      walked.push_back(r);
    }
    // Compared by name so that a failure prints readable lists. This works because no two geoms in
    // this tree share a name.
    std::vector<std::string> expectedNames;
    std::vector<std::string> walkedNames;
    for (ZBaseGeom* e : expected) expectedNames.push_back(e->GetDisplayName());
    for (ZBaseGeom* w : walked) walkedNames.push_back(w->GetDisplayName());
    EXPECT_EQ(walkedNames, expectedNames);
  }
}

// --- Light children

TEST_F(ZGROUPQueryTest, CollectLightRefsHandsOutTheLightChildrenAsRanges) {
  ZGROUP* g = MakeGroup("g", root);
  std::vector<ZGEOM*> lights;
  lights.push_back(g->CreateChildGeom("l1", kLightConstant, 0));
  lights.push_back(g->CreateChildGeom("l2", kLightConstant, 0));
  MakeChild("plain", g);
  lights.push_back(g->CreateChildGeom("l3", kLightConstant, 0));
  ZGROUP* sub = MakeGroup("sub", g);
  sub->CreateChildGeom("nested", kLightConstant, 0);  // a grandchild is the sub-group's
  // Created as a light of g and then moved to root, so it must no longer appear among g's lights.
  ZGEOM* gone = g->CreateChildGeom("gone", kLightConstant, 0);
  ASSERT_TRUE(root->AddChild(gone->GetBaseGeom(), 0));

  // Lights are compared by their record's index in the buffer, since a range stands for a run of
  // neighbouring records.
  std::set<std::uint32_t> expected;
  for (ZGEOM* l : lights) expected.insert(buffer->IndexOf(l->GetBaseGeom()));

  ZRecordRange ranges[8] = {};
  ZRecordRange* end = g->CollectLightRefs(ranges, ranges + 8);
  std::set<std::uint32_t> collected;
  for (ZRecordRange* r = ranges; r < end; ++r) {
    ASSERT_NE(r->first, nullptr);
    ASSERT_NE(r->last, nullptr);
    // Both ends of a range are included. The insert reports a record that was already there, which
    // catches overlapping ranges that the set alone would hide.
    for (std::uint32_t i = buffer->IndexOf(r->first); i <= buffer->IndexOf(r->last); ++i) {
      EXPECT_TRUE(collected.insert(i).second) << "record " << i << " twice";
    }
  }
  EXPECT_EQ(collected, expected);
  EXPECT_EQ(end - ranges, 2) << "l1 and l2 share a range; plain stands between l2 and l3";

  // Appending stops at the end of the array; a group without lights adds nothing.
  ZRecordRange one[1] = {};
  // The group needs two ranges but has room for one: the first is written and the end of the array
  // comes back. With no room at all, as with the empty array below, the start comes back
  // unchanged.
  EXPECT_EQ(g->CollectLightRefs(one, one + 1), one + 1);
  EXPECT_EQ(one[0].first, lights[0]->GetBaseGeom());
  ZRecordRange* afterSub = sub->CollectLightRefs(ranges, ranges + 8);
  EXPECT_EQ(g->CollectLightRefs(ranges, ranges), ranges);
  EXPECT_EQ(afterSub - ranges, 1);
  ZGROUP* none = MakeGroup("none", root);
  EXPECT_EQ(none->CollectLightRefs(ranges, ranges + 8), ranges);
}

TEST_F(ZGROUPQueryTest, ConstructionFlagsAreBooleanProperties) {
  ZGROUP* g = MakeGroup("g", root);
  EXPECT_TRUE(g->GetLightReach());
  EXPECT_TRUE(g->GetGroupFlag2000000());
  g->SetLightReach(false);
  // Compared with the whole flag word, not one bit, so this also shows that a new group carries no
  // flags beyond these two and that clearing one leaves the other alone.
  EXPECT_EQ(g->GetGroupFlags(), kGroupFlag2000000);
  g->SetGroupFlag2000000(false);
  EXPECT_EQ(g->GetGroupFlags(), 0u);
  g->SetGroupFlag2000000(true);
  EXPECT_EQ(g->GetGroupFlags(), kGroupFlag2000000);
  EXPECT_FALSE(g->GetLightReach());
  g->SetLightReach(true);
  EXPECT_EQ(g->GetGroupFlags(), kGroupLightReach | kGroupFlag2000000);
}

}  // namespace
}  // namespace vq
