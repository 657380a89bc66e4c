// Projected marks in a loaded scene: each kind publishes itself as a level value, and blood
// pools saved with the scene state come back on the floor in a fresh database.
#include <gtest/gtest.h>

#include <memory>

#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "engine/geomsbase/marks/ZBloodStains.h"
#include "engine/geomsbase/marks/ZBulletMarks.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/containers/CSharedCom.h"
#include "engine/zstdlib/math/ZLineTest.h"
#include "tests/engine/enginedata/SceneDatabaseFixtures.h"
#include "tests/engine/geomsbase/RenderSeamFake.h"

namespace vq {
namespace {

// Every downward segment that crosses y = 0 hits the floor geom.
class FloorWorld final : public ZCollisionBase {
 public:
  // Takes over as the collision world for as long as the object lives and remembers the world it
  // displaced; the destructor puts that one back, so a test leaves no pointer to a dead object
  // behind.
  FloorWorld() { m_pPrevious = SetCollisionWorld(this); }
  ~FloorWorld() override { SetCollisionWorld(m_pPrevious); }
  bool LineTest(std::uint32_t, const ZVec3& start, const ZVec3& delta, std::uint8_t, int, std::uint32_t,
                std::uint32_t, ZCollisionHit& hit) override {
    // No hit while no floor is set, when the start lies below y = 0, when the end stays above it,
    // or when the segment does not go down. The last test also keeps the division below from
    // dividing by zero: a level segment lying in y = 0 passes the first two height tests.
    if (!floor || start.y < 0.0f || start.y + delta.y > 0.0f || delta.y >= 0.0f) return false;
    // The fraction of the segment covered on reaching y = 0: from y = 5 with a delta of -20 it is
    // 5 / 20 = 0.25.
    const float t = start.y / -delta.y;
    hit.fraction = t;
    hit.point = ZVec3{start.x, 0.0f, start.z};
    hit.record = floor;
    // The three corners span a right-angled triangle in the floor plane, with legs of length 1
    // along x and z, so code that derives a plane from the hit gets a horizontal one.
    hit.corners[0] = hit.point;
    hit.corners[1] = ZVec3{start.x + 1, 0, start.z};
    hit.corners[2] = ZVec3{start.x, 0, start.z + 1};
    return true;
  }
  // Null until Load looks up the geom named Floor. The geom belongs to one database, so the
  // pointer has to be set again for each scene loaded.
  ZBaseGeom* floor = nullptr;

 private:
  ZCollisionBase* m_pPrevious;
};

class ZSceneMarksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sys = std::make_unique<ZSysInterface>(nullptr);
    render = std::make_unique<test::FakeRenderModule>();  // after the system interface's own
    ASSERT_TRUE(FinaliseSceneClassRegistries());
  }
  // Undoes SetUp in reverse: the fake render module was made while the system interface existed
  // and has to go before it.
  void TearDown() override {
    render.reset();
    sys.reset();
  }
  // Both pointers are given or neither is: control alone is tested, and then both are
  // dereferenced. The state is handed over before LoadScene, which is the call that applies it.
  std::unique_ptr<ZEngineDataBase> Load(std::vector<std::uint8_t>* control = nullptr,
                                        std::vector<std::uint8_t>* data = nullptr) {
    ZSceneSubsystems parts = recorder.All(false);
    auto db = std::make_unique<ZEngineDataBase>("t", &parts);
    if (control) db->SetStateToLoad(*control, *data);
    ZSceneDesc scene;
    for (auto [name, cls] : {std::pair{"Floor", geomclass::ZSTDOBJ.classConstant},
                             std::pair{"Bullets", geomclass::ZBulletMarks.classConstant},
                             std::pair{"Stains", geomclass::ZBloodStains.classConstant}}) {
      scene.geoms.push_back(test::Geom(name, cls));
    }
    // ASSERT_TRUE cannot be used here, since it returns without a value and this function returns
    // the database.
    EXPECT_TRUE(db->LoadScene("t", test::Files(scene))) << db->LastLoadError();
    world.floor = db->GetRoot()->FindByPath("Floor")->GetBaseGeom();
    return db;
  }
  // Advances the clock by 34 ticks a frame. The counter belongs to the fixture, not to the
  // database, so time keeps rising when a second database is loaded in the same test.
  void Tick(ZEngineDataBase& db, int frames) {
    for (int i = 0; i < frames; ++i) {
      ++m_frame;
      sys->Timer().m_lFrameTime = 34;
      sys->Timer().m_lGameTicks = m_frame * 34;
      db.Tick(1);
    }
  }
  // The cast is unchecked: T has to be the class under which Load created the geom at that path.
  template <class T>
  static T* Find(ZEngineDataBase& db, const char* path) {
    return static_cast<T*>(db.GetRoot()->FindByPath(path));
  }

  std::unique_ptr<ZSysInterface> sys;
  ZRecordingSubsystems recorder;
  std::unique_ptr<test::FakeRenderModule> render;
  FloorWorld world;
  int m_frame = 0;
};

TEST_F(ZSceneMarksTest, EachKindPublishesItsOwnReferenceAsALevelValue) {
  auto db = Load();
  for (const char* path : {"Bullets", "Stains"}) {
    const char* value = std::string(path) == "Bullets" ? "rBulletMarks" : "rBloodStains";
    const std::optional<ZLevelValue> v = db->FindLevelValue(value);
    ASSERT_TRUE(v) << value;
    ASSERT_EQ(v->refs.size(), 1u);
    EXPECT_EQ(GetGeomFromRef(v->refs[0]), db->GetRoot()->FindByPath(path)) << value;
    const ZComValueRef stored{&db->GetCom(), value};
    EXPECT_EQ(ZGEOMREF(stored.Get()), v->refs[0]) << "an integer lookup reads it too";
  }
}

TEST_F(ZSceneMarksTest, SavedPoolsComeBackOnTheFloorAfterAStateLoad) {
  auto db = Load();
  Tick(*db, 2);
  ZLineTest hit;
  ASSERT_TRUE(ZProjectMarks::LineTestDown(hit, ZVec3{3, 5, 4}));
  ASSERT_EQ(Find<ZBloodStains>(*db, "Stains")->AddStain(hit, 2, 12.0f, false), 0);
  ASSERT_GE(Find<ZBulletMarks>(*db, "Bullets")->AddBulletMark(hit, 2, 1.0f, 0), 0);
  Tick(*db, 60);  // two seconds of spreading
  std::vector<std::uint8_t> control, data;
  ASSERT_TRUE(db->SaveSceneState(control, data));
  db.reset();
  // The fake render module outlives both databases and keeps its list of decals, so the restored
  // pool is recognised as exactly one more than this count.
  const std::size_t before = render->decals.decals.size();

  auto restored = Load(&control, &data);
  Tick(*restored, 1);
  auto* stains = Find<ZBloodStains>(*restored, "Stains");
  ASSERT_EQ(stains->LiveCount(), 1);
  EXPECT_EQ(Find<ZBulletMarks>(*restored, "Bullets")->LiveCount(), 0) << "bullet holes are not saved";
  ASSERT_EQ(render->decals.decals.size(), before + 1);
  const ZDecalProjection& p = render->decals.decals.back().projection;
  EXPECT_EQ(p.point.x, 3.0f);
  EXPECT_EQ(p.point.z, 4.0f);
  EXPECT_EQ(p.material, 2);
  EXPECT_EQ(p.width, 12.0f);
  // 60 frames of 34 ticks at 1024 ticks a second are 1.99 s, so a value that began at 15 stands
  // near 13.01. The frame run after the load moves it by a further 34 / 1024 = 0.033, which the
  // tolerance of 0.05 takes in.
  EXPECT_NEAR(stains->m_SlotValues[0], 15.0f - 60 * 34 / 1024.0f, 0.05f) << "it spreads on from where it was";
}

}  // namespace
}  // namespace vq
