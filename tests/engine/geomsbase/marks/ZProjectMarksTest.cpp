/*
 * Covers the life of projected marks (bullet holes, blood splatters, pools and trails) from the
 * hit that makes them to fading, freeing, saving and loading. The fixture supplies a room with a
 * floor record, level values where the marks publish themselves, a collision world that knows only
 * the floor, and fake decals that remember their projection and current coordinates. Marks creates
 * an initialised mark object, Hit makes the line test handed to it, and RunFor moves game time on
 * frame by frame. RecordingLinks catches announcements and freed trail marks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/geomsbase/marks/ZBloodSplatters.h"
#include "engine/geomsbase/marks/ZBloodStains.h"
#include "engine/geomsbase/marks/ZBloodTrails.h"
#include "engine/geomsbase/marks/ZBulletMarks.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/marks/ZMarksLinks.h"
#include "engine/geomsbase/marks/ZProjectMarks.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/serializerlib/ZPackedInput.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/containers/CCom.h"
#include "engine/zstdlib/math/ZLineTest.h"
#include "tests/engine/geomsbase/RenderSeamFake.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/engine/zstdlib/streams/StreamTestUtil.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Records what the marks announce; trail materials by surface material.
class RecordingLinks final : public ZMarksLinks {
 public:
  RecordingLinks() { m_pPrevious = SetMarksLinks(this); }
  ~RecordingLinks() override { SetMarksLinks(m_pPrevious); }
  ZGEOMREF FindBloodTrailMaterial(std::int32_t material) override {
    // An unknown surface gives 0, which the trail marks take as having no material.
    auto it = trailMaterials.find(material);
    return it == trailMaterials.end() ? 0 : it->second;
  }
  void OnTrailMarkFreed(int slot) override { freedTrails.push_back(slot); }
  void Announce(const ZLineTest&, float seconds, ZMarkAnnounceKind kind, float) override {
    announced.push_back(int(kind));
    announceSeconds = seconds;
  }
  std::map<std::int32_t, ZGEOMREF> trailMaterials;
  std::vector<int> freedTrails;
  std::vector<int> announced;
  float announceSeconds = 0.0f;

 private:
  ZMarksLinks* m_pPrevious;
};

// The floor y = 0 across the whole scene, held by one record; its surface material is 3.
class FloorCollision final : public ZCollisionBase {
 public:
  FloorCollision() { m_pPrevious = SetCollisionWorld(this); }
  ~FloorCollision() override { SetCollisionWorld(m_pPrevious); }
  bool LineTest(std::uint32_t, const ZVec3& start, const ZVec3& delta, std::uint8_t, int, std::uint32_t,
                std::uint32_t, ZCollisionHit& hit) override {
    // Only a segment that starts on or above the floor and ends on or below it counts. The test
    // for a zero delta.y keeps a segment lying in the floor from dividing 0 by 0.
    if (!floor || start.y < 0.0f || start.y + delta.y > 0.0f || delta.y == 0.0f) return false;
    // The fraction of the segment at which y reaches 0: from y = 10 with delta −20, t = 10 / 20 =
    // 0.5.
    const float t = start.y / -delta.y;
    hit.fraction = t;
    hit.point = ZVec3{start.x + delta.x * t, 0.0f, start.z + delta.z * t};
    hit.record = floor;
    hit.surface = 3;
    hit.prim = 9;
    FlatTriangle(hit.corners, hit.point);
    return true;
  }
  // The corners are wound so that (c2 − c0) × (c1 − c0) points up, the same convention that Hit
  // uses for its triangles.
  static void FlatTriangle(ZVec3 corners[3], const ZVec3& p) {
    corners[0] = ZVec3{p.x - 1, p.y, p.z - 1};
    corners[1] = ZVec3{p.x + 1, p.y, p.z - 1};
    corners[2] = ZVec3{p.x - 1, p.y, p.z + 1};
  }
  ZBaseGeom* floor = nullptr;

 private:
  ZCollisionBase* m_pPrevious;
};

class ZProjectMarksTest : public test::SceneTest {
 protected:
  void SetUp() override {
    // Has to be in place before a mark object is made, because each one stores its reference here.
    scene->SetLevelValues(&levelValues);
    auto* room = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, "ROOT"));
    scene->SetRootGeom(room);
    root = room;
    floorGeom = MakeChild("floor", root);
    collision.floor = floorGeom->GetBaseGeom();
    scene->SetInitStageCount(5);
    ASSERT_TRUE(root->RunInitStages());
  }
  // The root has been through its init stages by the time a test runs, so each mark object is
  // attached and then initialised on its own.
  template <class T>
  T* Marks(const char* name) {
    auto* marks = static_cast<T*>(MakeGeomOf(T::StaticClassEntry().classConstant, name));
    EXPECT_TRUE(root->AddChild(marks->GetBaseGeom(), 0));
    EXPECT_TRUE(marks->RunInitStages());
    return marks;
  }
  // A hit on the floor (or a wall when `normal` says so) at x.
  ZLineTest Hit(float x, ZVec3 normal = {0, 1, 0}) {
    ZLineTest test;
    test.start = ZVec3{x, 10, 0};
    test.segment = ZVec3{0, -20, 0};
    // Start y 10 plus half of −20 is 0, the hit point. The segment stays vertical even when the
    // normal describes a wall, which matters when a mark is later projected again along it.
    test.fraction = 0.5f;
    test.hitPoint = ZVec3{x, 0, 0};
    test.hitGeom = Ref(floorGeom);
    test.result[0] = 3;
    // A triangle whose front normal is `normal`: (c2 - c0) x (c1 - c0) = normal.
    ZVec3 a{1, 0, 0};
    // The helper vector must not be parallel to the normal, or the cross product below would be
    // zero and could not be normalised.
    if (std::fabs(normal.x) > 0.9f) a = ZVec3{0, 0, 1};
    ZVec3 b;
    // For the normal (0, 1, 0), b becomes (0, 0, −1) and a stays (1, 0, 0), and a × b is (0, 1, 0)
    // again.
    ZVec3::Cross(b, normal, a);  // b = n x a, so a x b = n
    ZVec3::Normalize(b);
    ZVec3::Cross(a, b, normal);  // a perpendicular to n
    test.corners[0] = test.hitPoint;
    ZVec3::Add(test.corners[1], test.hitPoint, b);
    ZVec3::Add(test.corners[2], test.hitPoint, a);
    return test;
  }
  // Frames of 1/16 s until `seconds` of game time have passed.
  void RunFor(float seconds) {
    const EngineTicks end = scene->now + EngineTicks(seconds * 1024.0f);
    while (scene->now < end) {
      // The clock moves before the events run, so they see the new time. A second is 1024 ticks,
      // or 16 of these frames, and a span that is no multiple of 1/16 s is rounded up.
      scene->now += 64;
      scene->EventLists().Walk(64, false, nullptr);
    }
  }
  test::FakeDecalControl& Decals() { return render.decals; }

  test::FakeRenderModule render;
  RecordingLinks links;
  CCom levelValues;  // where the marks publish themselves
  FloorCollision collision;
  ZGROUP* root = nullptr;
  test::TestGeom* floorGeom = nullptr;
};

TEST_F(ZProjectMarksTest, EachKindPublishesItselfAndProjectsWithItsFlags) {
  auto* bullets = Marks<ZBulletMarks>("bullets");
  auto* splatters = Marks<ZBloodSplatters>("splatters");
  EXPECT_EQ(ZGEOMREF(levelValues.MakeValueRef("rBulletMarks").Get()), Ref(bullets));
  EXPECT_EQ(ZGEOMREF(levelValues.MakeValueRef("rBloodSplatters").Get()), Ref(splatters));
  ASSERT_EQ(bullets->AddBulletMark(Hit(1), 5, 4.0f, 7), 0);
  const ZDecalProjection& p = Decals().Of(bullets->GetDecal(0)).projection;
  EXPECT_EQ(p.width, 4.0f);
  EXPECT_EQ(p.height, 4.0f);
  EXPECT_EQ(p.material, 5);
  EXPECT_EQ(p.classMaterial, -1);
  EXPECT_EQ(p.drawFlag, 0);
  EXPECT_EQ(p.flag, 7u);
  EXPECT_EQ(p.hitGeom, Ref(floorGeom));
  ASSERT_GE(splatters->AddSplatter(Hit(2), 5, 20.0f, false, false, true), 0);
  EXPECT_EQ(Decals().decals.back().projection.drawFlag, 1);
}

// 63 of 64 slots alive at most: the 64th mark replaces the oldest at once, whatever its age.
TEST_F(ZProjectMarksTest, AFullRingReplacesTheOldestMarkAtOnce) {
  auto* bullets = Marks<ZBulletMarks>("bullets");
  for (int i = 0; i < 63; ++i) ASSERT_GE(bullets->AddBulletMark(Hit(float(i)), 0, 1.0f, 0), 0) << i;
  EXPECT_EQ(bullets->LiveCount(), 63);
  EXPECT_EQ(Decals().Alive(), 63);
  const int slot = bullets->AddBulletMark(Hit(99), 0, 1.0f, 0);
  EXPECT_EQ(slot, 0) << "the oldest mark's slot";
  EXPECT_EQ(bullets->LiveCount(), 63);
  // Decals are numbered from 1 in order of creation, so number 1 is the mark that was in slot 0.
  EXPECT_TRUE(Decals().Of(1).released);
  EXPECT_EQ(Decals().Alive(), 63);
  int slots[kMaxMarkSlots];
  ASSERT_EQ(bullets->RingSlots(slots), 63);
  // The list runs from oldest to newest, not by slot number: slot 1 is now the oldest, and the
  // reused slot 0 comes last.
  EXPECT_EQ(slots[0], 1);
  EXPECT_EQ(slots[62], 0) << "the newest mark";
}

TEST_F(ZProjectMarksTest, TheKeptMarksNeverFadeOrExpire) {
  auto* bullets = Marks<ZBulletMarks>("bullets");
  for (int i = 0; i < 32; ++i) bullets->AddBulletMark(Hit(float(i)), 0, 1.0f, 0);
  // Three times the 10 s after which a mark outside the kept set disappears.
  RunFor(30.0f);
  EXPECT_EQ(bullets->LiveCount(), 32);
  for (const auto& d : Decals().decals) {
    EXPECT_FALSE(d.released);
    EXPECT_EQ(d.fades, 0);
  }
}

// A mark pushed out of the kept set fades from 8 s later and is gone at 10 s.
TEST_F(ZProjectMarksTest, AMarkOutsideTheKeptSetFadesAndExpiresOnTime) {
  auto* stains = Marks<ZBloodStains>("stains");  // 24 kept
  // One more than the 24 that are kept, so only the first stain falls outside.
  for (int i = 0; i < 25; ++i) ASSERT_GE(stains->AddStain(Hit(float(i)), 0, 10.0f, true), 0);
  test::FakeDecalControl::Decal& oldest = Decals().Of(1);
  RunFor(0.0625f);  // the first frame finds it outside the kept set
  RunFor(7.875f);
  EXPECT_EQ(oldest.fades, 0);
  RunFor(1.0f);  // 8.875 s after it left the kept set
  EXPECT_FALSE(oldest.released);
  // The fade runs from 8 s to 10 s, so at 8.875 s it has covered 0.875 / 2 = 0.4375. At 9.9375 s,
  // below, it is 1.9375 / 2, about 0.97.
  EXPECT_NEAR(oldest.fade, 0.4375f, 0.02f);
  RunFor(1.0625f);
  EXPECT_FALSE(oldest.released);
  EXPECT_NEAR(oldest.fade, 0.97f, 0.02f);
  RunFor(0.0625f);  // 10 s
  EXPECT_TRUE(oldest.released);
  EXPECT_EQ(stains->LiveCount(), 24);
  // The second stain is the oldest of the kept 24, and a freed neighbour must not start its fade.
  EXPECT_FALSE(Decals().Of(2).released);
  EXPECT_EQ(Decals().Of(2).fades, 0);
  // The freed slot is reused first.
  const int slot = stains->AddStain(Hit(50), 0, 10.0f, true);
  EXPECT_EQ(slot, 0);
}

// Nearly ten hours of game time, across 2^31 / 60 ticks: the 60 Hz frame count must not wrap.
TEST_F(ZProjectMarksTest, MarksAgeOnTimeAfterTenHoursOfGameTime) {
  scene->now = 35790900;  // ticks × 60 passes 2^31 half a second in
  auto* stains = Marks<ZBloodStains>("stains");
  for (int i = 0; i < 25; ++i) ASSERT_GE(stains->AddStain(Hit(float(i)), 0, 10.0f, true), 0);
  test::FakeDecalControl::Decal& oldest = Decals().Of(1);
  RunFor(0.0625f);
  RunFor(7.875f);
  EXPECT_EQ(oldest.fades, 0);
  RunFor(1.0f);
  EXPECT_FALSE(oldest.released);
  EXPECT_NEAR(oldest.fade, 0.4375f, 0.02f);
  // 7.875 + 1 + 1.125 makes the full 10 s, counted from the first frame and not from the time of
  // AddStain.
  RunFor(1.125f);
  EXPECT_TRUE(oldest.released);
  EXPECT_EQ(stains->LiveCount(), 24);
}

TEST_F(ZProjectMarksTest, SplatterSizeAndShapeFollowTheSurface) {
  auto* splatters = Marks<ZBloodSplatters>("splatters");
  const struct {
    float size;
    ZVec3 normal;
    float width, height, offset1;
  } cases[] = {
      {10.0f, {0, 1, 0}, 11.25f, 11.25f, 0.0f},            // raised to 15, flat: 0.75 × 15 square
      {40.0f, {0, 1, 0}, 30.0f, 30.0f, 0.0f},              // flat
      {40.0f, {0.9539392f, 0.3f, 0}, 30.0f, 30.0f, 0.0f},  // |y| of exactly 0.3 counts as flat
      {40.0f, {1, 0, 0}, 24.0f, 60.0f, 0.5f},              // steep: 0.6 × 1.5
  };
  for (const auto& c : cases) {
    ZVec3 n = c.normal;
    const int slot = splatters->AddSplatter(Hit(0, n), 0, c.size, false, true, true);
    ASSERT_GE(slot, 0);
    const ZDecalProjection& p = Decals().decals.back().projection;
    EXPECT_NEAR(p.width, c.width, 1e-3f) << c.size << " " << c.normal.y;
    EXPECT_NEAR(p.height, c.height, 1e-3f);
    EXPECT_EQ(p.offsets[1], c.offset1);
    // The record keeps the size after it is raised to 15 but before the shape factors: 10 becomes
    // 15, and 40 stays 40 although the decal is 30 wide.
    EXPECT_EQ(splatters->m_Records[slot].m_fSize, std::max(c.size, 15.0f));
    EXPECT_EQ(splatters->m_SlotValues[slot], c.offset1 > 0 ? 0.5f : 0.0f) << "only steep splatters slide";
  }
}

TEST_F(ZProjectMarksTest, ASlidingSplatterStretchesWhileItsCountDiesAway) {
  auto* splatters = Marks<ZBloodSplatters>("splatters");
  const int slot = splatters->AddSplatter(Hit(0, ZVec3{1, 0, 0}), 0, 20.0f, false, true, true);
  ASSERT_GE(slot, 0);
  RunFor(0.0625f);  // starts the frame clock
  RunFor(1.0f);
  // Each frame scales v by (new + 1) / (old + 1): the product telescopes.
  const float count = splatters->m_SlotValues[slot];
  // The count shrinks by 1% per step of a 60 Hz clock, so 16 engine frames in one second still
  // make 60 steps: 0.5 × 0.99^60 is about 0.274.
  EXPECT_NEAR(count, 0.5f * std::pow(0.99f, 60.0f), 1e-3f);
  // The starting count 0.5 gives 1.5 / 1.5 = 1. After a second v is about 1.274 / 1.5 = 0.849, and
  // a smaller v range means a longer picture on the wall.
  EXPECT_NEAR(Decals().decals.back().current[5], (count + 1.0f) / 1.5f, 1e-3f);
  EXPECT_EQ(Decals().decals.back().current[4], 1.0f) << "u is left alone";
}

TEST_F(ZProjectMarksTest, ANewPoolSpreadsFromAnEleventhToFullSizeIn15Seconds) {
  auto* stains = Marks<ZBloodStains>("stains");
  ASSERT_GE(stains->AddStain(Hit(0), 0, 10.0f, true), 0);
  const float* uv = Decals().Of(1).current;
  // The coordinates span 11 units around the centre 0.5, from −5 to 6, so the picture itself
  // covers an eleventh of the decal. Spreading narrows this span down to 0 to 1.
  EXPECT_FLOAT_EQ(uv[0], 0.5f - 0.5f * 11.0f);
  EXPECT_FLOAT_EQ(uv[4], 0.5f + 0.5f * 11.0f);
  // The first frame only starts the pool's clock, so the two spans of 7.5 s that follow add up to
  // exactly 15 s.
  RunFor(0.0625f);
  RunFor(7.5f);  // half-way: 1 + 10 × 0.5^4
  EXPECT_FLOAT_EQ(uv[0], 0.5f - 0.5f * 1.625f);
  RunFor(7.5f);
  EXPECT_FLOAT_EQ(uv[0], 0.0f);
  EXPECT_FLOAT_EQ(uv[4], 1.0f);
  EXPECT_EQ(stains->m_Records[0].m_fRunFrameTime, 0.0f);
}

TEST_F(ZProjectMarksTest, AnnouncementsWithinOneIntervalAfterTheFirstAreDropped) {
  auto* bullets = Marks<ZBulletMarks>("bullets");
  auto* stains = Marks<ZBloodStains>("stains");
  bullets->m_bAnnounce = true;
  bullets->m_fAnnounceInterval = 1.0f;
  stains->m_bAnnounce = true;
  bullets->AddBulletMark(Hit(0), 0, 1, 0);
  bullets->AddBulletMark(Hit(1), 0, 1, 0);
  stains->AddStain(Hit(2), 0, 5, true);  // quiet: never announced
  stains->AddStain(Hit(3), 0, 5, false);
  // The second bullet mark falls within the interval of the first. The loud stain is still
  // announced at the same tick, because each mark object keeps its own interval.
  EXPECT_EQ(links.announced, (std::vector<int>{4, 1}));
  EXPECT_EQ(links.announceSeconds, 8.0f) << "the fade start";
  // 1023 ticks after the last announcement the 1 s interval still holds; one tick later it has run
  // out, and only that mark is announced.
  scene->now += 1023;
  bullets->AddBulletMark(Hit(0), 0, 1, 0);
  scene->now += 1;
  bullets->AddBulletMark(Hit(0), 0, 1, 0);
  EXPECT_EQ(links.announced, (std::vector<int>{4, 1, 4}));
  // Intervals from scene data past any tick count, or not a number: a huge one holds every
  // later announcement back, NaN none.
  const struct {
    float interval;
    bool announced;
  } intervals[] = {{3e38f, false}, {-3e38f, true}, {NAN, true}, {INFINITY, false}};
  // Rows are one tick apart, yet −3e38 lets a mark through straight after 3e38 held one back. The
  // interval is therefore applied when a mark is added, not fixed at the last announcement.
  for (const auto& c : intervals) {
    bullets->m_fAnnounceInterval = c.interval;
    const std::size_t before = links.announced.size();
    scene->now += 1;
    bullets->AddBulletMark(Hit(0), 0, 1, 0);
    EXPECT_EQ(links.announced.size() > before, c.announced) << c.interval;
  }
}

TEST_F(ZProjectMarksTest, AMarkProjectedOntoNothingIsDroppedWithAMessage) {
  test::ScopedLogCapture log;
  auto* bullets = Marks<ZBulletMarks>("bullets");
  ZLineTest miss;  // nothing hit
  EXPECT_EQ(bullets->AddBulletMark(miss, 0, 1, 0), -1);
  EXPECT_TRUE(log.Contains("ZBulletMarks \"bullets\": a mark projected onto nothing is dropped"));
  // Here the hit is valid but the decal control turns the projection down. The slot must not stay
  // taken in that case either.
  Decals().refuse = true;
  EXPECT_EQ(bullets->AddBulletMark(Hit(0), 0, 1, 0), -1);
  EXPECT_EQ(bullets->LiveCount(), 0) << "the ring is unchanged";
  EXPECT_TRUE(Decals().decals.empty());
}

TEST_F(ZProjectMarksTest, TrailMarksTakeTheirMaterialFromTheTableAndTellTheGameDataWhenFreed) {
  auto* trails = Marks<ZBloodTrails>("trails");
  EXPECT_EQ(trails->AddTrailMark(Hit(0), 4, 0.5f, 2), -1) << "no trail material for surface 3";
  test::TestGeom* material = MakeChild("bloodmat", root);
  // The trail's table names a material geom, and what reaches the decal is that geom's render
  // prim, 77.
  material->GetBaseGeom()->m_RenderPrim = 77;
  links.trailMaterials[3] = Ref(material);
  const int slot = trails->AddTrailMark(Hit(0), 4, 0.5f, 2);
  ASSERT_EQ(slot, 0);
  const ZDecalProjection& p = Decals().Of(1).projection;
  EXPECT_EQ(p.material, 77);
  EXPECT_EQ(p.offsets[1], -0.5f);
  EXPECT_EQ(p.offsets[2], -0.5f);
  EXPECT_EQ(trails->m_fSizes[0], 4.0f);
  for (int i = 0; i < 25; ++i) trails->AddTrailMark(Hit(float(i)), 4, 0.5f, 2);
  RunFor(10.5f);
  // 26 marks were added in all. 24 are kept, so the first two expire after 10 s, and each is
  // reported once, oldest first.
  EXPECT_EQ(links.freedTrails, (std::vector<int>{0, 1}));
  EXPECT_EQ(trails->m_fSizes[0], 0.0f) << "a freed mark is cleared";
  // Makes a failed assertion throw for the rest of the test, so that the zero size below can be
  // caught.
  test::ScopedAssertThrow asserts;
  EXPECT_THROW(trails->AddTrailMark(Hit(0), 0.0f, 0, 0), test::AssertionFailure);
}

// "NoBlood" keeps splatters and pools away; bullet holes and trail marks are not affected.
TEST_F(ZProjectMarksTest, NoBloodAddsNoSplattersOrPools) {
  struct NoBloodSystem final : ZSysInterface {
    NoBloodSystem() : ZSysInterface(nullptr) { m_Options.bloodEnabled = false; }
  } sys;
  test::FakeRenderModule decalsAfterSys;  // the system interface installs a module of its own
  auto* splatters = Marks<ZBloodSplatters>("splatters");
  auto* stains = Marks<ZBloodStains>("stains");
  auto* bullets = Marks<ZBulletMarks>("bullets");
  auto* trails = Marks<ZBloodTrails>("trails");
  test::TestGeom* material = MakeChild("bloodmat", root);
  links.trailMaterials[3] = Ref(material);
  EXPECT_EQ(splatters->AddSplatter(Hit(0), 0, 20, false, false, false), 0);
  EXPECT_EQ(stains->AddStain(Hit(0), 0, 20, false), 0);
  // With blood off the calls above return 0, the same value as a first slot, so only the live
  // count shows that nothing was added.
  EXPECT_EQ(splatters->LiveCount() + stains->LiveCount(), 0);
  EXPECT_EQ(bullets->AddBulletMark(Hit(0), 0, 1, 0), 0);
  EXPECT_EQ(trails->AddTrailMark(Hit(0), 4, 0, 0), 0);
  EXPECT_EQ(decalsAfterSys.decals.decals.size(), 2u);
}

// The blood kinds save their marks and, the first frame after a load, project them again
// quietly: splatters along their stored segment, pools and trail marks straight down.
TEST_F(ZProjectMarksTest, SavedBloodIsProjectedAgainQuietlyAfterALoad) {
  auto* splatters = Marks<ZBloodSplatters>("splatters");
  auto* stains = Marks<ZBloodStains>("stains");
  // Made as a steep hit, which would stretch the picture to 1.5 × 30 = 45. This is what tells the
  // restored splatter from the original further down.
  ASSERT_GE(splatters->AddSplatter(Hit(4, ZVec3{1, 0, 0}), 0, 30.0f, true, true, false), 0);
  ASSERT_GE(stains->AddStain(Hit(6), 2, 12.0f, false), 0);
  RunFor(5.0f);
  const float runLeft = stains->m_SlotValues[0];
  // For pools the slot value is the spreading time left in seconds: 15 − 5 = 10.
  EXPECT_NEAR(runLeft, 10.0f, 0.1f);

  // The saved state of these two loads into two fresh objects (standing in for the same
  // objects of a freshly loaded scene); without events of their own to carry over.
  splatters->DisableGeomUpdate(0x10u);
  stains->DisableGeomUpdate(0x10u);
  std::vector<std::uint8_t> bytes;
  {
    test::VectorSink sink;
    ZPackedOutput out(&sink, nullptr, 1 | 2 | 8, 1, 0);
    out.BeginField(out.GetKeyId("s"), kFieldObject);
    out.SerializeObject(*splatters);
    out.EndField(kFieldObject);
    out.BeginField(out.GetKeyId("t"), kFieldObject);
    out.SerializeObject(*stains);
    out.EndField(kFieldObject);
    ASSERT_TRUE(out.Finish());
    bytes = sink.bytes;
  }
  auto* splatters2 = Marks<ZBloodSplatters>("splatters2");
  auto* stains2 = Marks<ZBloodStains>("stains2");
  {
    test::VectorSource source(bytes);
    ZPackedInput in(&source, nullptr);
    // The fields are read with the same keys and in the same order as they were written above.
    in.BeginField(in.GetKeyId("s"), kFieldObject);
    in.SerializeObject(*splatters2);
    in.EndField(kFieldObject);
    in.BeginField(in.GetKeyId("t"), kFieldObject);
    in.SerializeObject(*stains2);
    in.EndField(kFieldObject);
    ASSERT_TRUE(in.Finish());
  }
  // Announcements from making the originals are dropped, so the list can only fill with those of
  // the restored marks.
  links.announced.clear();
  const std::size_t before = Decals().decals.size();
  RunFor(0.0625f);
  // The restored marks get their decals in the first frame and not while loading: one splatter and
  // one pool on top of those already there.
  ASSERT_EQ(Decals().decals.size(), before + 2);
  EXPECT_TRUE(links.announced.empty()) << "restored marks are quiet";
  EXPECT_EQ(splatters2->LiveCount(), 1);
  EXPECT_EQ(splatters2->m_Records[0].m_fSize, 30.0f);
  EXPECT_TRUE(splatters2->m_Records[0].m_bFadeDown);
  EXPECT_FALSE(splatters2->m_Records[0].m_bOverrideVisibility) << "its own flag comes back";
  EXPECT_EQ(stains2->LiveCount(), 1);
  // The tolerance leaves room for the one frame of 0.0625 s that has passed since loading.
  EXPECT_NEAR(stains2->m_SlotValues[0], runLeft, 0.07f) << "keeps spreading where it was";
  const ZDecalProjection& splatter = Decals().Of(splatters2->GetDecal(0)).projection;
  const ZDecalProjection& pool = Decals().Of(stains2->GetDecal(0)).projection;
  EXPECT_NEAR(splatter.point.x, 4.0f, 1e-4f);
  // The floor's flat triangle replaces the wall, so the flat factor applies: 0.75 × 30 = 22.5
  // instead of 45.
  EXPECT_NEAR(splatter.height, 22.5f, 1e-3f) << "projected again onto what its segment meets: the floor";
  EXPECT_EQ(pool.material, 2);
  EXPECT_NEAR(pool.point.x, 6.0f, 1e-4f);
}

}  // namespace
}  // namespace vq
