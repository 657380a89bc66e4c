/*
 * Calls the script natives for geoms, boxes and lists through 32-bit refs, as a script would, and
 * checks the answers against a small scene whose positions can be worked out by hand. The fixture
 * builds that scene anew for each test, together with a ref whose geom is already deleted, so
 * failure paths run beside the normal ones. A collision world and a game data object made here are
 * installed through global state while a test needs them, and the earlier ones are put back
 * afterwards. Two table-driven tests then sweep many natives at once, one with refs that don't fit
 * and one with null pointers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "engine/ScriptInterfaces/natives/ZScriptEngineNatives.h"
#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/enginedata/gamedata/ZGameStats.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/groups/ZLIST.h"
#include "engine/geomsbase/kinds/ZBoxPrimitive.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqSoundEngineRig.h"

namespace vq {
namespace {

using namespace scriptnatives;

// A root, a group "Stage" at (100, 0, 0) and two geoms in it: "Crate" at (0, 0, 10) and
// "FloorGround" at (3, 4, 10), so the world positions are (100, 0, 10) and (103, 4, 10).
class ZScriptEngineNativesGeomTest : public test::SceneTest {
 protected:
  // The parent has to exist before its children, and positions are set in the parent's space: the
  // crate's (0, 0, 10) under a stage at (100, 0, 0) gives the world position (100, 0, 10). Most
  // expected numbers below derive from these few values, so moving a geom here changes many tests.
  ZScriptEngineNativesGeomTest() {
    root = MakeRoot();
    stage = MakeGroup("Stage", root);
    stage->SetPosition(ZVec3{100, 0, 0});
    crate = MakeChild("Crate", stage);
    crate->SetPosition(ZVec3{0, 0, 10});
    ground = MakeChild("FloorGround", stage);
    ground->SetPosition(ZVec3{3, 4, 10});
    // A ref that resolved once and names nothing now.
    test::TestGeom* gone = MakeGeom("gone");
    // The ref is taken while the geom still exists, because it can't be asked for after the
    // deletion. That makes it differ from ref 0: it has the form of a real ref but resolves to
    // nothing.
    stale = Ref(gone);
    ZGEOM::DeleteGeom(gone);
  }
  // The box hangs directly under the root and not under the stage, so the position passed in is
  // also its world position. The extents are half sizes: half (2, 3, 4) about (0, 0, 50) covers x
  // -2 to 2, y -3 to 3 and z 46 to 54.
  ZBoxPrimitive* Box(const ZVec3& position, const ZVec3& half) {
    auto* box = static_cast<ZBoxPrimitive*>(MakeGeomOf(geomclass::ZBoxPrimitive.classConstant, "box"));
    EXPECT_TRUE(root->AddChild(box->GetBaseGeom(), 0));
    box->SetPosition(position);
    box->SetHalfSize(half);
    return box;
  }
  // The list gets no parent here, unlike the box, so the test that makes one deletes it itself.
  ZLIST* List() { return static_cast<ZLIST*>(MakeGeomOf(geomclass::ZLIST.classConstant, "list")); }

  ZGROUP* root;
  ZGROUP* stage;
  test::TestGeom* crate;
  test::TestGeom* ground;
  std::uint32_t stale;
};

// Compares each component with a tolerance of 1e-4, since positions that went through a group's
// transform and back need not be bit-equal.
void ExpectVec(const ZVec3& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-4f);
  EXPECT_NEAR(v.y, y, 1e-4f);
  EXPECT_NEAR(v.z, z, 1e-4f);
}

// The steps build on each other: the crate keeps the place the last setter gave it, so a call
// inserted or moved here changes the numbers expected further down.
TEST_F(ZScriptEngineNativesGeomTest, PositionsAreInWorldSpace) {
  ZVec3 v{9, 9, 9};
  GeomGetPosition(&v, Ref(crate));
  ExpectVec(v, 100, 0, 10);
  // The setter takes world coordinates and has to convert them for storage: world (110, 5, 0) less
  // the stage's (100, 0, 0) is the (10, 5, 0) read directly from the base geom below.
  GeomSetPositionXYZ(Ref(crate), 110, 5, 0);
  GeomGetWorldPosition(&v, Ref(crate));
  ExpectVec(v, 110, 5, 0);
  crate->GetBaseGeom()->GetPosition(v);
  ExpectVec(v, 10, 5, 0);  // stored in the group's space
  GeomSetPosition(Ref(crate), 100, 0, 20);
  GeomSetPositionXYZ2(Ref(crate), 100, 0, 30);
  GeomGetPosition(&v, Ref(crate));
  ExpectVec(v, 100, 0, 30);

  // The crate is at (100, 0, 30) and not rotated, so going to local space is a plain subtraction:
  // 101 - 100 gives x = 1. The next call takes the same offset back to (101, 0, 30).
  ZVec3 point{101, 0, 30};
  GeomWorldToLocal(Ref(crate), &point);
  ExpectVec(point, 1, 0, 0);
  GeomLocalToWorld(&v, Ref(crate), 1, 0, 0);
  ExpectVec(v, 101, 0, 30);
  ZVec3 position, forward;
  GeomGetTransform(Ref(crate), &position, &forward);
  ExpectVec(position, 100, 0, 30);
  ExpectVec(forward, 0, 0, 1);

  // Facing +x at a new place: forward is the direction, up stays up.
  const ZVec3 place{120, 1, 2}, east{5, 0, 0};
  // The direction has length 5 on purpose: the forward vector read back must be (1, 0, 0), so the
  // native has to normalize what a script gives it.
  GeomSetFacing(Ref(crate), &place, &east);
  GeomGetTransform(Ref(crate), &position, &forward);
  ExpectVec(position, 120, 1, 2);
  ExpectVec(forward, 1, 0, 0);
  ZMat3 rotation;
  crate->GetWorldTransform(rotation, position);
  ExpectVec(rotation.row1, 0, 1, 0);
  // Nothing is returned to check here; the call has to come back without harm. The copy that
  // follows also shows that the crate stayed at (120, 1, 2).
  GeomSetFacing(stale, &place, &east);

  EXPECT_TRUE(GeomCopyWorldPosition(Ref(ground), Ref(crate)));
  GeomGetPosition(&v, Ref(ground));
  ExpectVec(v, 120, 1, 2);
  // Only the rotation may be taken over: the ground keeps the (120, 1, 2) it has just copied, and
  // gets +z as forward from the unrotated stage.
  EXPECT_TRUE(GeomCopyWorldRotation(Ref(ground), Ref(stage)));
  GeomGetTransform(Ref(ground), &position, &forward);
  ExpectVec(position, 120, 1, 2);
  ExpectVec(forward, 0, 0, 1);
  EXPECT_FALSE(GeomCopyWorldPosition(Ref(ground), stale));

  // Unresolved refs: a zero vector, the default transform, nothing moved.
  GeomGetPosition(&v, stale);
  // The vector still held (120, 1, 2) from the last successful read, so zeros prove that the
  // native writes its output for a stale ref instead of leaving the old value.
  ExpectVec(v, 0, 0, 0);
  GeomGetTransform(stale, &position, &forward);
  ExpectVec(forward, 0, 0, 1);
  GeomSetPositionXYZ(stale, 1, 2, 3);
  GeomGetSize(&v, stale);
  ExpectVec(v, 0, 0, 0);
}

TEST_F(ZScriptEngineNativesGeomTest, DistancesAndTheirFarNeutral) {
  // The two geoms differ by (3, 4, 0), which makes the distance exactly 5.
  EXPECT_FLOAT_EQ(GeomDistance(Ref(crate), Ref(ground)), 5.0f);
  EXPECT_FLOAT_EQ(ActorDistanceToPoint(Ref(crate), 100, 0, 13), 3.0f);
  // From (103, 4, 10) to (100, 50, 14) the difference is 3 in x and 4 in z, hence 5. Counting the
  // 46 in y would give about 46.3.
  EXPECT_FLOAT_EQ(GeomHorizontalDistance(Ref(ground), 100, 50, 14), 5.0f) << "the height is ignored";
  struct Case {
    const char* what;
    float value;
  } unresolved[] = {
      {"GeomDistance", GeomDistance(Ref(crate), stale)},
      {"GeomDistanceToGeom", GeomDistanceToGeom(stale, Ref(crate))},
      {"GeomDistanceToPoint", GeomDistanceToPoint(stale, 0, 0, 0)},
      {"ActorDistanceToPoint", ActorDistanceToPoint(0, 0, 0, 0)},
      {"GeomHorizontalDistance", GeomHorizontalDistance(stale, 0, 0, 0)},
  };
  // A failed lookup answers a huge distance rather than 0, so a script that asks whether something
  // is near gets "no". The comparison is exact because the constant itself is returned, not a
  // computed value.
  for (const Case& c : unresolved) EXPECT_EQ(c.value, 1e38f) << c.what;
}

TEST_F(ZScriptEngineNativesGeomTest, NamesCompareWithoutRegardToCase) {
  EXPECT_TRUE(GeomNameEquals(Ref(crate), "CRATE"));
  EXPECT_FALSE(GeomNameEquals(Ref(crate), "Crat"));
  EXPECT_FALSE(GeomNameEquals(stale, "gone"));
  // The roles are easy to swap: the geom's name must occur inside the text, not the text inside
  // the name. That is why "cra" fails below, although "Crate" begins with it.
  EXPECT_TRUE(GeomNameContains(Ref(crate), "a wooden crate here")) << "the text is searched for the name";
  EXPECT_FALSE(GeomNameContains(Ref(crate), "cra"));
  const struct {
    const char* name;
    bool ground;
  } cases[] = {{"Ground", true}, {"XGROUNDY", true}, {"gRoUnD1", true}, {"Grnd", false}, {"Groun", false},
               {"Floor", false}};
  // The word may stand anywhere in the name and in any case, but has to be whole: "XGROUNDY"
  // counts, "Groun" doesn't.
  for (const auto& c : cases) {
    test::TestGeom* g = MakeGeom(c.name);
    EXPECT_EQ(GeomIsGround(Ref(g)), c.ground) << c.name;
    ZGEOM::DeleteGeom(g);
  }
  test::TestGeom* unnamed = MakeGeom(nullptr);
  EXPECT_FALSE(GeomIsGround(Ref(unnamed)));
  // A geom without a name still compares equal to the text "<noname>", whereas a stale ref matches
  // no name at all, not even that one.
  EXPECT_TRUE(GeomNameEquals(Ref(unnamed), "<noname>"));
  EXPECT_FALSE(GeomIsGround(stale));
}

TEST_F(ZScriptEngineNativesGeomTest, EventsAreFoundByClassName) {
  // The lookup goes by the event's class, TestRecording, and not by the name "e" given here. So
  // "*Recording" finds it, while "Recording" without the star has to match the full class name and
  // fails.
  test::RecordingEvent* event = MakeEvent(crate, "e", 5);
  ASSERT_NE(event, nullptr);
  EXPECT_TRUE(GeomHasEvent(Ref(crate), "*Recording"));
  EXPECT_FALSE(GeomHasEvent(Ref(crate), "Recording")) << "an exact name without wildcard";
  EXPECT_TRUE(GeomHasNamedEvent(Ref(crate), "TestRecording"));
  // Patterns ignore case, and the handle returned is the event's own ref, which makes 0 free to
  // mean that no event was found.
  EXPECT_EQ(GeomGetEventHandle(Ref(crate), "testrec*"), event->GetRef());
  EXPECT_EQ(GeomGetNamedEventHandle(Ref(crate), "*"), event->GetRef());
  EXPECT_FALSE(GeomHasEvent(Ref(ground), "*"));
  EXPECT_EQ(GeomGetEventHandle(Ref(ground), "*"), 0u);
  EXPECT_FALSE(GeomHasEvent(stale, "*"));
  EXPECT_FALSE(GeomHasEvent(Ref(crate), nullptr));
}

TEST_F(ZScriptEngineNativesGeomTest, EnableDisableHideAndGroups) {
  // Reads the flag word from the base geom directly, so the natives are checked against the stored
  // state and not against another native.
  const auto flags = [](const ZGEOM* g) { return g->GetBaseGeom()->GetFlags(); };
  GeomDisable(Ref(crate));
  EXPECT_NE(flags(crate) & kGeomDisabled, 0u);
  GeomEnable(Ref(crate));
  EXPECT_EQ(flags(crate) & kGeomDisabled, 0u);
  GeomDisableChecked(Ref(stage));
  EXPECT_NE(flags(stage) & kGeomDisabled, 0u);
  GeomEnableChecked(Ref(stage));
  EXPECT_EQ(flags(stage) & kGeomDisabled, 0u);
  GeomDisable(stale);  // a stale ref does nothing
  GeomEnable(stale);

  GeomSetHidden(Ref(crate), true);
  EXPECT_NE(flags(crate) & kGeomHidden, 0u);
  GeomSetHidden(Ref(crate), false);
  EXPECT_EQ(flags(crate) & kGeomHidden, 0u);

  EXPECT_EQ(GeomGetParentGroup(Ref(crate)), Ref(stage));
  EXPECT_EQ(GeomGetParentGroup(stale), 0u);
  EXPECT_EQ(GeomGetClassIdBits(Ref(crate)), crate->GetClassIdBits());
  EXPECT_EQ(GeomGetClassIdBits(stale), 0u);

  // Asked three times as the group changes: with no child named "Delete", with a visible one, and
  // with a hidden one. Only the last answers true, so neither the name nor the hiding is enough
  // alone.
  EXPECT_FALSE(GroupIsDeleteHidden(Ref(stage)));
  test::TestGeom* marker = MakeChild("Delete", stage);
  EXPECT_FALSE(GroupIsDeleteHidden(Ref(stage)));
  marker->SetHidden(true);
  EXPECT_TRUE(GroupIsDeleteHidden(Ref(stage)));
  EXPECT_FALSE(GroupIsDeleteHidden(Ref(crate))) << "not a group";
}

TEST_F(ZScriptEngineNativesGeomTest, BoxesContainClampAndSpreadPoints) {
  ZSysInterface sys(nullptr);
  // A fixed seed makes the random draws repeatable, so a point that falls outside the box does so
  // again on the next run.
  sys.SetRandomSeed(3, __FILE__, __LINE__);
  ZBoxPrimitive* box = Box(ZVec3{0, 0, 50}, ZVec3{2, 3, 4});
  EXPECT_TRUE(IsBoxPrimitive(Ref(box)));
  EXPECT_FALSE(IsBoxPrimitive(Ref(crate)));
  // Each coordinate lies within half a unit of a different face (x below 2, y above -3, z below
  // 54), so a mixed-up axis or a full size taken for a half size is likely to show in one of these
  // checks.
  EXPECT_TRUE(BoxContainsPoint(Ref(box), 1.5f, -2.5f, 53.5f));
  EXPECT_FALSE(BoxContainsPoint(Ref(box), 2.5f, 0, 50));
  // The point is the crate's own position, so the refusal comes from the class and not from the
  // distance.
  EXPECT_FALSE(BoxContainsPoint(Ref(crate), 100, 0, 10)) << "not a box";
  EXPECT_TRUE(GeomContainsPoint(Ref(box), 0, 0, 53.5f));

  for (int i = 0; i < 20; ++i) {
    ZVec3 p;
    GeomGetRandomPoint(&p, Ref(box));
    EXPECT_LE(std::fabs(p.x), 2.0f);
    EXPECT_LE(std::fabs(p.y), 3.0f);
    EXPECT_LE(std::fabs(p.z - 50.0f), 4.0f);
  }
  ZVec3 p;
  // A geom that is no box has no volume to draw from, so the answer is its world position, not
  // zero and not an untouched vector.
  GeomGetRandomPoint(&p, Ref(crate));
  ExpectVec(p, 100, 0, 10);  // not a box: its position

  // The numbers are half sizes again: x = 9 was outside the old half width of 2 and is inside the
  // new 10. The bounds kept by the base geom must change along with the box.
  BoxSetSize(Ref(box), 10, 3, 4);
  EXPECT_TRUE(BoxContainsPoint(Ref(box), 9, 0, 50));
  EXPECT_FLOAT_EQ(box->GetBaseGeom()->GetSize().x, 10.0f) << "the bounds follow";

  // The crate at (100, 0, 10) pulled into the box (half size 10, 3, 4 about (0, 0, 50)) shrunk by 1.
  ZVec3 clamped, normal;
  // Shrinking by 1 leaves half sizes 9, 2, 3, so x runs from -9 to 9 and z from 47 to 53. The
  // crate's x of 100 is cut to 9, its z of 10 is raised to 47, and its y of 0 is already inside.
  ASSERT_TRUE(BoxClampPoint(0, Ref(box), Ref(crate), 1.0f, &clamped, &normal));
  ExpectVec(clamped, 9, 0, 47);
  // The normal points from the box towards the side the point came from: the crate lies beyond +x
  // and below -z. Only the signs are checked, not the length.
  EXPECT_GT(normal.x, 0.0f);
  EXPECT_LT(normal.z, 0.0f);
  EXPECT_FALSE(BoxClampPoint(0, Ref(crate), Ref(crate), 1.0f, &clamped, &normal));
  EXPECT_FALSE(BoxClampPoint(0, Ref(box), stale, 1.0f, &clamped, &normal));
}

// A collision world that finds the same three geoms in any box and notes the box asked for.
class CollectingWorld : public ZCollisionBase {
 public:
  // Handed out in this order for whatever box is asked, so the tests control the answer without
  // any real geometry.
  std::vector<ZGEOMREF> found;
  // Lets a test prove that a refused request never reached the world, which a result of 0 alone
  // can't show.
  int calls = 0;
  ZVec3 centre{}, halfSize{};
  std::uint32_t first = 0, mask = 0, last = 0;
  // Returns the number of refs written, not the number found: with three found and a capacity of 2
  // it writes two and returns 2. The rotation isn't recorded, so no test here can check it.
  int CollectGeomsInBox(ZGEOMREF* out, int capacity, std::uint32_t firstWord, const ZMat3&, const ZVec3& boxCentre,
                        const ZVec3& half, std::uint32_t maskWord, std::uint32_t lastWord) override {
    ++calls;
    centre = boxCentre;
    halfSize = half;
    first = firstWord;
    mask = maskWord;
    last = lastWord;
    int count = 0;
    for (const ZGEOMREF ref : found) {
      if (count < capacity) out[count++] = ref;
    }
    return count;
  }
};

TEST_F(ZScriptEngineNativesGeomTest, BoxCollectGeomsAsksTheCollisionWorldForTheBoxesWorldBox) {
  CollectingWorld world;
  // The world lives on the stack, so the previous one has to be put back before the test returns.
  // Keep to EXPECT_ in between: a failing ASSERT_ would leave the function early and skip that.
  ZCollisionBase* previous = SetCollisionWorld(&world);
  ZBoxPrimitive* box = Box(ZVec3{0, 0, 50}, ZVec3{2, 3, 4});
  world.found = {Ref(crate), Ref(ground), Ref(box)};
  scriptnatives::Ref out[4] = {};
  // Of the last two arguments the 6 reaches the world unchanged as the mask, while the 7 arrives
  // as 1; the first word is 255. The three checks below pin down these values for this call.
  EXPECT_EQ(BoxCollectGeoms(Ref(box), out, 4, 6, 7), 3);
  EXPECT_EQ(out[0], Ref(crate));
  EXPECT_EQ(out[2], Ref(box));
  ExpectVec(world.centre, 0, 0, 50);
  ExpectVec(world.halfSize, 2, 3, 4);
  EXPECT_EQ(world.first, 255u);
  EXPECT_EQ(world.mask, 6u);
  EXPECT_EQ(world.last, 1u);
  EXPECT_EQ(BoxCollectGeoms(Ref(box), out, 2, 0, 0), 2) << "at most the capacity";
  // No room, no box, no geom: nothing asked, nothing written.
  const struct {
    const char* what;
    scriptnatives::Ref box;
    std::int32_t capacity;
  } refused[] = {{"capacity 0", Ref(box), 0},
                 {"negative capacity", Ref(box), -5},
                 {"not a box", Ref(crate), 4},
                 {"stale ref", stale, 4}};
  // Taken after the accepted requests, so the comparison after the loop fails if even one refused
  // case asks the world.
  const int calls = world.calls;
  for (const auto& c : refused) {
    // The array is filled with 9 so that a write of any other value, even 0, shows up in the first
    // element.
    scriptnatives::Ref untouched[4] = {9, 9, 9, 9};
    EXPECT_EQ(BoxCollectGeoms(c.box, untouched, c.capacity, 0, 0), 0) << c.what;
    EXPECT_EQ(untouched[0], 9u) << c.what;
  }
  EXPECT_EQ(world.calls, calls);
  SetCollisionWorld(previous);
}

// A game whose script collection list holds what the test puts there; current while it lives.
class CollectListGame final : public ZGameData {
 public:
  // Makes itself the current game and remembers the one before; the destructor puts that one back.
  // Objects of this class must therefore end in the reverse order of their creation, as locals do.
  CollectListGame() : m_pPrevious(g_pGameData) { g_pGameData = this; }
  ~CollectListGame() override { g_pGameData = m_pPrevious; }
  // The pointer leads into this object, so it's good only as long as the game lives.
  REFTAB* GetScriptCollectList() override { return &list; }
  REFTAB list{16, 0};

 private:
  ZGameData* m_pPrevious;
};

TEST_F(ZScriptEngineNativesGeomTest, BoxCollectFromGameListTakesTheListedGeomsInTheBox) {
  // Covers x 98.5 to 101.5, y -5 to 5 and z 5 to 15. The crate sits at its centre, and the ground
  // at (103, 4, 10) misses it in x alone.
  ZBoxPrimitive* box = Box(ZVec3{100, 0, 10}, ZVec3{1.5f, 5, 5});
  test::TestGeom* inside = MakeChild("Inside", stage);
  inside->SetPosition(ZVec3{-1, 2, 11});  // (99, 2, 11)
  scriptnatives::Ref out[4] = {};
  // This has to run before the game below is created, since its constructor sets the global that
  // the native looks at.
  EXPECT_EQ(BoxCollectFromGameList(Ref(box), out, 4), 0) << "no game data";
  CollectListGame game;
  // The two entries that must be skipped come first, so the results show that skipped entries
  // leave no gaps: the crate is third in the list but lands in the first output.
  for (std::uint32_t ref : {stale, Ref(ground), Ref(crate), Ref(inside)}) game.list.Add(ref);
  EXPECT_EQ(BoxCollectFromGameList(Ref(box), out, 4), 2);
  EXPECT_EQ(out[0], Ref(crate)) << "in list order; the stale ref and the ground (outside) left out";
  EXPECT_EQ(out[1], Ref(inside));
  EXPECT_EQ(BoxCollectFromGameList(Ref(box), out, 1), 1) << "at most the capacity";
  const struct {
    const char* what;
    scriptnatives::Ref box;
    std::int32_t capacity;
  } refused[] = {{"capacity 0", Ref(box), 0}, {"negative capacity", Ref(box), -1}, {"not a box", Ref(crate), 4}};
  for (const auto& c : refused) {
    scriptnatives::Ref untouched[4] = {9, 9, 9, 9};
    EXPECT_EQ(BoxCollectFromGameList(c.box, untouched, c.capacity), 0) << c.what;
    EXPECT_EQ(untouched[0], 9u) << c.what;
  }
}

// Every native of geoms, boxes, lists, rooms, sounds, animation and messages that answers
// something, handed a ref that names nothing (stale) and, where it needs a class, a geom of
// another class (the crate, a plain geom): each answers its neutral result. A vector result
// counts by its length; a vector the native may change counts 1 when it changed.
TEST_F(ZScriptEngineNativesGeomTest, EveryNativeAnswersNeutralForAStaleRefOrAWrongClass) {
  // A sound engine, so that a sound native would have made something.
  test::SoundEngineRig sound("sample Wave wave 64 length 1.0\nsound Bell sample Wave category 3\n");
  CollectListGame game;  // the crate is listed and lies in any box that would be asked
  game.list.Add(Ref(crate));
  // Outputs start as (1, 1, 1), of length about 1.73, so a native that leaves its vector untouched
  // fails against the expected 0.
  const auto length = [](const ZVec3& v) { return double(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z)); };
  struct Case {
    const char* name;
    // Brings every answer to one type so that a single table can hold them all. Refs, counts,
    // bools and floats convert to double exactly, which is why the results can be compared without
    // a tolerance.
    std::function<double(std::uint32_t)> call;
    double neutral;
    bool classed;  // needs a box, a group or a list: the crate is of the wrong class
  };
  // The neutral value isn't 0 throughout: distances give 1e38, several lookups give -1, and
  // ListContains gives 1. A new native belongs here with the value a script gets on failure, and
  // is marked as classed only if a plain geom must be refused too.
  const Case cases[] = {
      {"GeomGetSize", [&](std::uint32_t r) { ZVec3 v{1, 1, 1}; GeomGetSize(&v, r); return length(v); }, 0, false},
      {"GeomGetWorldPosition", [&](std::uint32_t r) { ZVec3 v{1, 1, 1}; GeomGetWorldPosition(&v, r); return length(v); }, 0, false},
      {"GeomGetPosition", [&](std::uint32_t r) { ZVec3 v{1, 1, 1}; GeomGetPosition(&v, r); return length(v); }, 0, false},
      {"GeomDistanceToGeom", [&](std::uint32_t r) { return double(GeomDistanceToGeom(r, Ref(crate))); }, 1e38f, false},
      {"GeomHasNamedEvent", [&](std::uint32_t r) { return double(GeomHasNamedEvent(r, "*")); }, 0, false},
      {"GeomGetEventHandle", [&](std::uint32_t r) { return double(GeomGetEventHandle(r, "*")); }, 0, false},
      {"GeomCopyWorldTransform", [&](std::uint32_t r) { return double(GeomCopyWorldTransform(r, Ref(crate))); }, 0, false},
      {"GeomContainsPoint", [&](std::uint32_t r) { return double(GeomContainsPoint(r, 0, 0, 0)); }, 0, false},
      {"GeomGetClassIdBits", [&](std::uint32_t r) { return double(GeomGetClassIdBits(r)); }, 0, false},
      {"GeomGetParentGroup", [&](std::uint32_t r) { return double(GeomGetParentGroup(r)); }, 0, false},
      {"GeomNameEquals", [&](std::uint32_t r) { return double(GeomNameEquals(r, "<NONAME>")); }, 0, false},
      {"GeomIsGround", [&](std::uint32_t r) { return double(GeomIsGround(r)); }, 0, false},
      {"IsBoxPrimitive", [&](std::uint32_t r) { return double(IsBoxPrimitive(r)); }, 0, true},
      {"BoxContainsPoint", [&](std::uint32_t r) { return double(BoxContainsPoint(r, 100, 0, 10)); }, 0, true},
      {"BoxClampPoint",
       [&](std::uint32_t r) { ZVec3 p, n; return double(BoxClampPoint(0, r, Ref(crate), 0, &p, &n)); }, 0, true},
      {"BoxCollectGeoms",
       [&](std::uint32_t r) { scriptnatives::Ref out[2] = {}; return double(BoxCollectGeoms(r, out, 2, 0, 0)); }, 0, true},
      {"BoxCollectFromGameList",
       [&](std::uint32_t r) { scriptnatives::Ref out[2] = {}; return double(BoxCollectFromGameList(r, out, 2)); }, 0, true},
      {"GroupIsDeleteHidden", [&](std::uint32_t r) { return double(GroupIsDeleteHidden(r)); }, 0, true},
      {"ListGetRandom", [&](std::uint32_t r) { return double(ListGetRandom(r)); }, 0, true},
      {"ListGetCount", [&](std::uint32_t r) { return double(ListGetCount(r)); }, 0, true},
      {"ListGetAt", [&](std::uint32_t r) { return double(ListGetAt(r, 0)); }, 0, true},
      {"ListIndexOf", [&](std::uint32_t r) { return double(ListIndexOf(r, Ref(crate))); }, -1, true},
      {"ListContains", [&](std::uint32_t r) { return double(ListContains(r, Ref(crate))); }, 1, true},
      {"AnimFind", [&](std::uint32_t r) { return double(AnimFind(r, "Walk")); }, -1, false},
      {"AnimIsPlaying", [&](std::uint32_t r) { return double(AnimIsPlaying(r, 0)); }, 0, false},
      {"AnimGetLastFrame", [&](std::uint32_t r) { return double(AnimGetLastFrame(r, 0)); }, -1, false},
      {"AnimPlay", [&](std::uint32_t r) { return double(AnimPlay(r, 0, 0, 0, 10, 1)); }, 0, false},
      {"AnimGetNthEvent", [&](std::uint32_t r) { return double(AnimGetNthEvent(r, 0, 1, 0)); }, -1, false},
      {"SendFriskAccessDenied", [&](std::uint32_t r) { return double(SendFriskAccessDenied(r, 3)); }, 0, false},
      {"QueryDoorStatus", [&](std::uint32_t r) { return double(QueryDoorStatus(r)); }, -1, false},
      {"PhysicsRelease", [&](std::uint32_t r) { return double(PhysicsRelease(r, 1, 2, 3, 4)); }, 0, false},
      {"PhysicsSetVelocity", [&](std::uint32_t r) { return double(PhysicsSetVelocity(r, 0, 0, 0, 1, 1, 1)); }, 0, false},
      {"AnimPlayAt", [&](std::uint32_t r) { return double(AnimPlayAt(r, 0, 0, 0, 0, 0, 0, 1, -1, 0, -1, 1, 0)); }, 0, false},
      {"AnimGetGroundDestination",
       [&](std::uint32_t r) { ZVec3 p, v{1, 1, 1}; return double(AnimGetGroundDestination(r, &p, &v)) + (v.x != 1); }, 0, false},
      {"AnimGetRootDestination",
       [&](std::uint32_t r) { ZVec3 v{}; return double(AnimGetRootDestination(r, 0, Ref(crate), &v)); }, 0, false},
      {"GeomDistanceToAttachedBone", [&](std::uint32_t r) { return double(GeomDistanceToAttachedBone(r, r)); }, 1e38f, false},
      {"GeomGetRoom", [&](std::uint32_t r) { return double(GeomGetRoom(r)); }, 0, false},
      {"GeomGetRoomValue", [&](std::uint32_t r) { return double(GeomGetRoomValue(0, r)); }, 0, false},
      {"GeomRoomFlagIs1", [&](std::uint32_t r) { return double(GeomRoomFlagIs1(r)); }, 0, false},
      {"RoomSetValue", [&](std::uint32_t r) { return double(RoomSetValue(r, 1)); }, 0, true},
      {"RoomGetValue", [&](std::uint32_t r) { return double(RoomGetValue(r)); }, -1, true},
      {"GeomPlaySound", [&](std::uint32_t r) { return double(GeomPlaySound(r, sound.SoundId("Bell"))); }, 0, false},
      {"SoundObjectGetInstance", [&](std::uint32_t r) { return double(SoundObjectGetInstance(r)); }, 0, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(stale), c.neutral) << c.name << " with a stale ref";
    EXPECT_EQ(c.call(0), c.neutral) << c.name << " with ref 0";
    if (c.classed) {
      // Left out for the unclassed natives, because the crate is a valid geom for them and may
      // give a real answer.
      EXPECT_EQ(c.call(Ref(crate)), c.neutral) << c.name << " with a plain geom";
    }
  }
  // A return value of 0 could hide a sound started anyway. The sound "Bell" exists in the engine,
  // so the count catches that.
  EXPECT_EQ(sound.CountInstances(), 0) << "no sound was made";
}

// A script may hand any pointer argument as null: the native writes nothing and gives its
// neutral answer, for a geom that resolves as well as for none.
TEST_F(ZScriptEngineNativesGeomTest, NullPointerArgumentsAreLeftAlone) {
  ZSysInterface sys(nullptr);
  ZBoxPrimitive* box = Box(ZVec3{0, 0, 50}, ZVec3{2, 3, 4});
  // Both refs resolve, so a native can't get past these calls merely by giving up on a bad ref; it
  // has to deal with the null pointer itself.
  const std::uint32_t c = Ref(crate), b = Ref(box);
  const ZVec3 v{1, 2, 3};
  ZVec3 out;
  // The lambdas are only stored here and run in the loop below. They capture the locals by
  // reference, which works because both live in the same function.
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"VecMake", [] { VecMake(nullptr, 1, 2, 3); }},
      {"VecScale", [] { VecScale(nullptr, 1, 2, 3, 2); }},
      {"VecAddScaled", [] { VecAddScaled(nullptr, 1, 2, 3, 4, 5, 6, 0.5f); }},
      {"VecSub", [] { VecSub(nullptr, 1, 2, 3, 4, 5, 6); }},
      {"VecAdd", [] { VecAdd(nullptr, 1, 2, 3, 4, 5, 6); }},
      {"VecNegate", [] { VecNegate(nullptr); }},
      {"VecZero", [] { VecZero(nullptr); }},
      {"VecNormalize", [] { EXPECT_EQ(VecNormalize(nullptr), 0.0f); }},
      {"VecLerp", [] { VecLerp(nullptr, 1, 2, 3, 4, 5, 6, 0.5f); }},
      {"VecRotateEulerDegrees", [] { VecRotateEulerDegrees(nullptr, 10, 20, 30); }},
      {"GeomGetSize", [&] { GeomGetSize(nullptr, c); }},
      {"GeomGetWorldPosition", [&] { GeomGetWorldPosition(nullptr, c); }},
      {"GeomGetPosition", [&] { GeomGetPosition(nullptr, c); }},
      {"GeomWorldToLocal", [&] { GeomWorldToLocal(c, nullptr); }},
      {"GeomGetTransform", [&] {
         // Each output is null once while the other is valid, then both are null with a ref that
         // resolves to nothing, so checking one pointer alone isn't enough.
         GeomGetTransform(c, nullptr, &out);
         GeomGetTransform(c, &out, nullptr);
         GeomGetTransform(0, nullptr, nullptr);
       }},
      {"GeomSetFacing", [&] {
         // With either the place or the direction missing, the crate mustn't move at all. The
         // position check at the end of the test would notice it standing at (1, 2, 3).
         GeomSetFacing(c, nullptr, &v);
         GeomSetFacing(c, &v, nullptr);
       }},
      {"BoxClampPoint", [&] {
         EXPECT_FALSE(BoxClampPoint(0, b, c, 0.5f, nullptr, &out));
         EXPECT_FALSE(BoxClampPoint(0, b, c, 0.5f, &out, nullptr));
       }},
      {"GeomLocalToWorld", [&] { GeomLocalToWorld(nullptr, c, 1, 2, 3); }},
      {"GeomGetRandomPoint", [&] {
         // A box and a plain geom take different ways to their point, so null is tried on both.
         GeomGetRandomPoint(nullptr, b);
         GeomGetRandomPoint(nullptr, c);
       }},
      {"NavPointOnCircle", [] {
         NavPointOnCircle(nullptr, 0, 0, 0, 10, 4, 1);
         NavPointOnCircle(nullptr, 0, 0, 0, 10, 0, 1);
       }},
      {"NavRandomPointOnCircle", [] { NavRandomPointOnCircle(nullptr, 0, 0, 0, 10); }},
      {"BoxCollectGeoms", [&] { EXPECT_EQ(BoxCollectGeoms(b, nullptr, 4, 0, 0), 0); }},
      {"GeomNameEquals", [&] { EXPECT_FALSE(GeomNameEquals(c, nullptr)); }},
      {"GeomHasEvent", [&] { EXPECT_FALSE(GeomHasEvent(c, nullptr)); }},
      {"HasResource", [] { EXPECT_FALSE(HasResource(nullptr)); }},
      {"IsEmptyText", [] { EXPECT_TRUE(IsEmptyText(nullptr)); }},
  };
  for (const auto& [name, call] : calls) {
    // Names the native in any failure reported from inside its lambda, where the message alone
    // wouldn't tell which entry it was.
    SCOPED_TRACE(name);
    call();
  }
  // The geom is where it was.
  GeomGetWorldPosition(&out, c);
  ExpectVec(out, 100, 0, 10);
}

TEST_F(ZScriptEngineNativesGeomTest, ListsHoldRefsOnce) {
  ZLIST* list = List();
  const std::uint32_t l = Ref(list);
  ListAdd(l, Ref(crate));
  // The second add of the same ref has no effect, so the count is 2 and the ground sits at index
  // 1, not 2.
  ListAdd(l, Ref(crate));
  ListAdd(l, Ref(ground));
  EXPECT_EQ(ListGetCount(l), 2);
  EXPECT_EQ(ListGetAt(l, 1), Ref(ground));
  // Valid indexes run from 0 to count - 1. Both the count itself and a negative index answer ref
  // 0.
  EXPECT_EQ(ListGetAt(l, 2), 0u);
  EXPECT_EQ(ListGetAt(l, -1), 0u);
  EXPECT_EQ(ListIndexOf(l, Ref(ground)), 1);
  EXPECT_EQ(ListIndexOf(l, Ref(stage)), -1);
  EXPECT_TRUE(ListContains(l, Ref(crate)));
  EXPECT_FALSE(ListContains(l, Ref(stage)));

  ZSysInterface sys(nullptr);
  sys.SetRandomSeed(11, __FILE__, __LINE__);
  // Predicts the native's choice: the first draw after seeding with 11, modulo the two members.
  // The seed is then set again so that the native makes that same first draw; any other draw in
  // between would break the match.
  const int pick = sys.Random15(__FILE__, __LINE__) % 2;
  sys.SetRandomSeed(11, __FILE__, __LINE__);
  EXPECT_EQ(ListGetRandom(l), pick == 0 ? Ref(crate) : Ref(ground));

  test::RecordingEvent* event = MakeEvent(crate, "crate", 5);
  ASSERT_NE(event, nullptr);
  // The log is shared by all recording events and outlives a test, so whatever was written before
  // must go.
  test::RecordingEvent::log.clear();
  ListSendToAll(l, 42);
  // The list has two members but only the crate carries an event, so exactly one line is expected;
  // the ground is passed over.
  EXPECT_EQ(test::RecordingEvent::log, (std::vector<std::string>{"crate:OnMessage42"}));

  ListRemove(l, Ref(crate));
  EXPECT_EQ(ListGetCount(l), 1);
  ListClear(l);
  EXPECT_EQ(ListGetCount(l), 0);
  EXPECT_EQ(ListGetRandom(l), 0u) << "an empty list";

  // Not a list, or an unresolved member: the neutral results.
  EXPECT_EQ(ListGetCount(Ref(crate)), 0);
  EXPECT_EQ(ListIndexOf(Ref(crate), Ref(ground)), -1);
  // When the question can't be answered, the native says true. So true alone doesn't prove
  // membership, and a script must know that both the list and the geom exist. The next line shows
  // the same for a real but empty list.
  EXPECT_TRUE(ListContains(Ref(crate), Ref(ground)));
  EXPECT_TRUE(ListContains(l, stale));
  EXPECT_EQ(ListGetRandom(stale), 0u);
  // Adding to something that is no list must be ignored; the call only has to return.
  ListAdd(Ref(crate), Ref(ground));
  ZGEOM::DeleteGeom(list);
}

TEST_F(ZScriptEngineNativesGeomTest, HeadingsAndStubs) {
  // The crate faces +z; a direction to its right (+x) is a quarter turn, negative to the right.
  EXPECT_NEAR(std::fabs(GeomHeadingToDirection(Ref(crate), 1, 0, 0)), 90.0f, 1e-3f);
  EXPECT_NEAR(GeomHeadingToDirection(Ref(crate), 0, 0, 1), 0.0f, 1e-3f);
  // The neutral angle is 0, the same as for a direction straight ahead, so a caller can't tell a
  // missing geom from a perfect alignment.
  EXPECT_EQ(GeomHeadingToDirection(stale, 1, 0, 0), 0.0f);
  EXPECT_EQ(GeomBearingTo(Ref(crate), stale), 0.0f);
  // Only the index decides: 0 counts as valid, and the stale ref beside it makes no difference.
  EXPECT_TRUE(IndexIsNotMinusOne(0, Ref(crate), stale));
  EXPECT_FALSE(IndexIsNotMinusOne(-1, Ref(crate), stale));
  EXPECT_EQ(GeomPairReturnZero(Ref(crate), Ref(ground)), 0);
  // Applying this format would be disastrous: "%s" would read and "%n" write through pointers,
  // while the only value passed is the number 1. The answer is simply the third argument, 17.
  EXPECT_EQ(DebugTextAtGeom(Ref(crate), 0, 17, "%s %n %d", 1), 17) << "the format is never applied";
}

}  // namespace
}  // namespace vq
