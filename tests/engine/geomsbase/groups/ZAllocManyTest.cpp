/*
 * Tests a pool that lends out a ring of elements. Init fills the pool's list from the children of
 * a store group; Clone, its placing variants and Take hand out the element at the cursor; Release
 * on an element or Return on the pool gives it back. Pools and elements share one class, and the
 * fixture sets their roles before init runs. The cursor, the available count and the order of the
 * list can change separately, so the cases check them separately. The last case registers two
 * classes of its own to see what init does to the records below a pool.
 */
#include <gtest/gtest.h>

#include "engine/geomsbase/groups/ZAllocMany.h"
#include "engine/geomsbase/services/ZAutoStartOption.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

constexpr std::uint16_t kTakeMessage = 41;

// A pool of three elements in a store group, both under the root, initialised.
class ZAllocManyTest : public test::SceneTest {
 protected:
  void SetUp() override {
    root = MakeRoot();
    pool = Make("pool", root);
    store = MakeGroup("store", root);
    // Groups join at the front of the child list: e0, e1, e2 in child order.
    for (const char* name : {"e2", "e1", "e0"}) Make(name, store)->SetElement(true);
    // Kept apart from the pool's own list: a hand-out moves the element under the requester and a
    // return can reorder the list, but elements[i] goes on meaning e0, e1, e2.
    for (ZBaseGeom* c = store->GetFirstChild(); c; c = c->GetNextSibling())
      elements.push_back(static_cast<ZAllocMany*>(c->m_pGeom));
    requester = MakeGroup("hand", root);
    // Has to come before the init run, which reads the store's children into the pool. The
    // capacity of 3 matches the number of elements made above.
    pool->SetPoolSettings(3, kTakeMessage, Ref(store));
    scene->SetInitStageCount(5);
    ASSERT_TRUE(root->RunInitStages());
  }
  ZAllocMany* Make(const char* name, ZGROUP* parent) {
    auto* geom = static_cast<ZAllocMany*>(MakeGeomOf(geomclass::ZAllocMany.classConstant, name));
    // EXPECT and not ASSERT, since a fatal gtest assertion can be used only in a function that
    // returns void.
    EXPECT_TRUE(parent->AddChild(geom->m_pBaseGeom, 0));
    return geom;
  }
  static bool Disabled(const ZGEOM* g) { return (g->GetBaseGeom()->GetFlags() & kGeomDisabled) != 0; }
  std::vector<ZGEOMREF> Order() const { return pool->m_Elements; }

  ZGROUP* root = nullptr;
  ZAllocMany* pool = nullptr;
  ZGROUP* store = nullptr;
  ZGROUP* requester = nullptr;
  std::vector<ZAllocMany*> elements;
};

TEST_F(ZAllocManyTest, InitDisablesElementsAndFillsThePoolInChildOrder) {
  EXPECT_EQ(Order(), (std::vector<ZGEOMREF>{Ref(elements[0]), Ref(elements[1]), Ref(elements[2])}));
  EXPECT_EQ(pool->m_nAvailable, 3);
  EXPECT_FALSE(pool->m_bNeedsFill);
  for (ZAllocMany* e : elements) {
    EXPECT_TRUE(Disabled(e));
    EXPECT_EQ(e->GetOwnerPool(), pool);
  }
  EXPECT_FALSE(Disabled(pool));
}

// Four hand-outs from three elements: the fourth reuses the first, and the count goes to -1.
TEST_F(ZAllocManyTest, HandOutsGoInRingOrderWithoutCheckingTheCount) {
  test::RecordingEvent* heard = MakeEvent(elements[0], "e0", 5);
  ASSERT_NE(heard, nullptr);
  // The log is static and shared between events, so whatever was recorded before the hand-outs is
  // dropped here.
  test::RecordingEvent::log.clear();
  const ZGEOM* expected[] = {elements[0], elements[1], elements[2], elements[0]};
  const int available[] = {2, 1, 0, -1};
  for (int i = 0; i < 4; ++i) {
    ZGEOM* got = pool->Clone(requester, nullptr, 0);
    EXPECT_EQ(got, expected[i]) << i;
    EXPECT_EQ(pool->m_nAvailable, available[i]) << i;
    EXPECT_FALSE(Disabled(got)) << "handed out enabled";
    EXPECT_EQ(got->GetBaseGeom()->GetParent(), requester->GetBaseGeom()) << "adopted by the requester";
  }
  // Just e0 has a listener. It is handed out first and fourth, so the take message arrives twice,
  // the second time with no return in between.
  EXPECT_EQ(test::RecordingEvent::log, (std::vector<std::string>{"e0:OnMessage41", "e0:OnMessage41"}));
}

TEST_F(ZAllocManyTest, CloneAtAdoptsThenPlacesTheElement) {
  ZMat3 m;
  ZMat3::SetIdentity(m);
  const ZVec3 p{1, 2, 3};
  ZGEOM* got = pool->CloneAt(requester, &m, &p, nullptr, 0);
  ASSERT_EQ(got, elements[0]);
  ZVec3 pos;
  got->GetBaseGeom()->GetPosition(pos);
  EXPECT_EQ(pos.x, 1.0f);
  EXPECT_EQ(pos.z, 3.0f);
  EXPECT_EQ(got->GetBaseGeom()->GetParent(), requester->GetBaseGeom());
}

// The pool's own parts carry the pose: each part's local transform goes onto the element's part
// in the same place of a depth-first walk; parts the pool does not have are left as they are.
TEST_F(ZAllocManyTest, CloneAtWithPoseCopiesThePoolsPartsOntoTheElementsParts) {
  // The parts are added after SetUp has run init, so the pose has to be read from the pool when
  // the call is made. The walk pairs arm with arm and hand with hand; the element's third part has
  // no partner.
  ZMat3 tilted;
  ZMat3::SetAxisAngle(tilted, 0.5f, ZVec3{0, 0, 1});
  ZGROUP* arm = MakeGroup("arm", pool);
  arm->SetMatrixAndPosition(tilted, ZVec3{1, 2, 3});
  MakeChild("hand", arm)->SetPosition(ZVec3{4, 5, 6});
  ZGROUP* elementArm = MakeGroup("arm", elements[0]);
  test::TestGeom* elementHand = MakeChild("hand", elementArm);
  test::TestGeom* extra = MakeChild("extra", elements[0]);  // the walk reaches it last
  extra->SetPosition(ZVec3{7, 7, 7});
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  const ZVec3 at{10, 0, -10};
  ZGEOM* got = pool->CloneAtWithPose(requester, &identity, &at);
  ASSERT_EQ(got, elements[0]);
  ZVec3 p;
  got->GetBaseGeom()->GetPosition(p);
  EXPECT_TRUE(ZVec3::Equals(p, at)) << "the element itself is placed as asked";
  ZMat3 m;
  elementArm->GetBaseGeom()->GetTransform(m, p);
  EXPECT_TRUE(ZVec3::Equals(p, ZVec3{1, 2, 3}));
  EXPECT_LT(ZVec3::Distance(m.row1, tilted.row1), 1e-6f) << "the part's turn comes along";
  EXPECT_LT(ZVec3::Distance(m.row2, tilted.row2), 1e-6f);
  elementHand->GetBaseGeom()->GetPosition(p);
  EXPECT_TRUE(ZVec3::Equals(p, ZVec3{4, 5, 6}));
  extra->GetBaseGeom()->GetPosition(p);
  EXPECT_TRUE(ZVec3::Equals(p, ZVec3{7, 7, 7})) << "no matching part in the pool";
  // An element with no parts of its own takes only its placement.
  EXPECT_EQ(pool->CloneAtWithPose(requester, &identity, &at), elements[1]);
}

TEST_F(ZAllocManyTest, TakeWithoutWrapStopsWhenNothingIsAvailable) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pool->Take(requester, false), elements[std::size_t(i)]);
  EXPECT_EQ(pool->Take(requester, false), nullptr);
  EXPECT_EQ(pool->m_nAvailable, 0);
  // A return without reorder raises the count to 1 but leaves the cursor at 3, so the next take
  // without wrap still gets null. Both the count and the cursor limit such a take.
  pool->Return(elements[1], false);
  EXPECT_EQ(pool->Take(requester, false), nullptr)
      << "the cursor stands at the capacity: nothing to hand out";
  EXPECT_EQ(pool->m_nAvailable, 1);
  // A take with wrap always hands out: the cursor that takes without wrap left at the capacity
  // goes back to the first element.
  EXPECT_EQ(pool->Take(requester, true), elements[0]);
  EXPECT_EQ(pool->Take(requester, true), elements[1]);
  // The count was 1 after the return, and the two wrapped takes bring it to 0 and then -1.
  EXPECT_EQ(pool->m_nAvailable, -1);
}

TEST_F(ZAllocManyTest, TakeWithWrapAlwaysHandsOut) {
  for (int i = 0; i < 5; ++i) EXPECT_EQ(pool->Take(requester, true), elements[std::size_t(i % 3)]) << i;
  // Five takes from three elements: 3 - 5 = -2. A negative count tells how many hand-outs went
  // beyond the capacity.
  EXPECT_EQ(pool->m_nAvailable, -2);
}

TEST_F(ZAllocManyTest, ReturnWithReorderMovesTheElementLastAndTheCursorBack) {
  pool->Clone(requester, nullptr, 0);
  pool->Clone(requester, nullptr, 0);
  ASSERT_EQ(pool->m_nCursor, 2);
  elements[0]->Release(true);
  // Taking e0 out of slot 0 shifts e2 from slot 2 to slot 1. The cursor steps back with it, so e2
  // is still the next one out, and the returned e0 waits behind it in the last slot.
  EXPECT_EQ(pool->m_nCursor, 1);
  EXPECT_EQ(pool->m_nAvailable, 2);
  EXPECT_EQ(Order(), (std::vector<ZGEOMREF>{Ref(elements[1]), Ref(elements[2]), Ref(elements[0])}));
  elements[1]->Release(false);
  EXPECT_EQ(pool->m_nAvailable, 3);
  EXPECT_EQ(pool->m_nCursor, 1) << "without reorder only the count changes";
}

TEST_F(ZAllocManyTest, ADeletedElementLeavesAnEmptySlot) {
  ZGEOM::DeleteGeom(elements[0]);
  // The hand-out gives null but still uses up the slot: the cursor moves to 1 and the count falls
  // from 3 to 2. A caller must expect null even while the count is positive, and the next call
  // goes on with e1.
  EXPECT_EQ(pool->Clone(requester, nullptr, 0), nullptr);
  EXPECT_EQ(pool->m_nCursor, 1);
  EXPECT_EQ(pool->m_nAvailable, 2);
  EXPECT_EQ(pool->Clone(requester, nullptr, 0), elements[1]);
}

TEST_F(ZAllocManyTest, ElementsFollowThePoolsEnabledState) {
  pool->Clone(requester, nullptr, 0);
  ASSERT_FALSE(Disabled(elements[0]));
  pool->Disable();
  // No element is a child of the pool: e0 is under the requester and the others are in the store.
  // The pool's state reaches them all the same, whether handed out or not.
  for (ZAllocMany* e : elements) EXPECT_TRUE(Disabled(e));
  pool->Enable();
  // Enabling the pool also enables e1 and e2, which init had disabled and which were never handed
  // out.
  for (ZAllocMany* e : elements) EXPECT_FALSE(Disabled(e));
}

TEST_F(ZAllocManyTest, MisuseIsAProgrammingError) {
  // Turns engine assertions into exceptions while it is in scope. As one class plays both roles,
  // the compiler cannot catch a mix-up: here an element is asked to clone, an element is the
  // requester, and a pool is released as if it were an element.
  test::ScopedAssertThrow asserts;
  EXPECT_THROW(elements[0]->Clone(requester, nullptr, 0), test::AssertionFailure);
  EXPECT_THROW(pool->Clone(elements[1], nullptr, 0), test::AssertionFailure);
  EXPECT_THROW(pool->Release(false), test::AssertionFailure);
}

// A game pool class registered as "ZCigs", and an emitter that records its option.
class Cigs : public ZAllocMany {
  VQ_GEOM_CLASS(Cigs)
};
class Emitter : public ZSTDOBJ, public IAutoStartOption {
  VQ_GEOM_CLASS(Emitter)
 public:
  void SetStartAutomatically(bool on) override { startsAutomatically = on; }
  // Starts as true so that the test can tell that init really called the setter with false.
  bool startsAutomatically = true;
};
constexpr std::int32_t kCigs = 0x7E1000C1;
constexpr std::int32_t kEmitter = 0x7E2000C2;
ZGeomClassEntry s_Cigs(kCigs, ZGeomClassInfo("ZCigs", sizeof(Cigs), "ZAllocMany", kCigs),
                       &CreateGeomOfClass<Cigs>);
// The parent is given by name and need not match the C++ base: Emitter derives from ZSTDOBJ but is
// registered under ZParticleEmitter, which is what marks it as an emitter by class.
ZGeomClassEntry s_Emitter(kEmitter,
                          ZGeomClassInfo("TestEmitter", sizeof(Emitter), "ZParticleEmitter", kEmitter),
                          &CreateGeomOfClass<Emitter>);
ZGeomClassEntry& Cigs::StaticClassEntry() { return s_Cigs; }
ZGeomClassEntry& Emitter::StaticClassEntry() { return s_Emitter; }

TEST_F(ZAllocManyTest, ACigsPoolHidesItsOtherRecordsAndHoldsItsEmittersAtInit) {
  auto* cigs = static_cast<ZAllocMany*>(MakeGeomOf(kCigs, "cigs"));
  ASSERT_TRUE(root->AddChild(cigs->GetBaseGeom(), 0));
  auto* inner = static_cast<ZAllocMany*>(MakeGeomOf(kCigs, "cig"));
  ASSERT_TRUE(cigs->AddChild(inner->GetBaseGeom(), 0));
  auto* smoke = static_cast<Emitter*>(MakeGeomOf(kEmitter, "smoke"));
  ASSERT_TRUE(inner->AddChild(smoke->GetBaseGeom(), 0));
  test::TestGeom* butt = MakeChild("butt", inner);
  // A pool of another name hides nothing below it.
  auto* other = static_cast<ZAllocMany*>(MakeGeomOf(geomclass::ZAllocMany.classConstant, "other"));
  ASSERT_TRUE(root->AddChild(other->GetBaseGeom(), 0));
  test::TestGeom* clip = MakeChild("clip", other);
  // SetUp has already run init on this root; the second run has to reach the records added since
  // then.
  ASSERT_TRUE(root->RunInitStages());
  auto hidden = [](const ZGEOM* g) { return (g->GetBaseGeom()->GetFlags() & kGeomHidden) != 0; };
  EXPECT_FALSE(hidden(cigs));
  EXPECT_FALSE(hidden(inner)) << "a ZCigs record";
  EXPECT_FALSE(hidden(smoke)) << "an emitter";
  EXPECT_FALSE(smoke->startsAutomatically);
  // The butt is neither a ZCigs record nor an emitter, so it is hidden, although it sits two
  // levels below the outer pool. The clip is the same kind of geom, but its pool is registered as
  // ZAllocMany, so it stays visible.
  EXPECT_TRUE(hidden(butt));
  EXPECT_FALSE(hidden(clip));
}

}  // namespace
}  // namespace vq
