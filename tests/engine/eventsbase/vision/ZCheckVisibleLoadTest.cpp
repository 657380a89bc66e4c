// The vision event placed in scene data: its values at their limits load (clamped, with a log
// line) or are refused with one; the seers and characters it lists are registered and seen.
#include <gtest/gtest.h>

#include "engine/eventsbase/services/ZStandardEvents.h"
#include "engine/eventsbase/vision/ZCheckVisible.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "tests/engine/enginedata/SceneDatabaseFixtures.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

ZSceneProperty Paths(const char* name, std::vector<std::string> paths) {
  ZSceneProperty p = test::Prop(name, ZSceneProperty::kGeomPaths);
  p.paths = std::move(paths);
  return p;
}

class VisionLoadTest : public test::SceneLoadTest {
 protected:
  VisionLoadTest() : SceneLoadTest("vision") {
    LinkStandardEvents();
    LinkCharacterRegistrations();
    LinkCheckVisible();
  }
  // A list geom carrying the vision event with `values`, a seer looking along -z from (0, 100,
  // 0), a guard ahead of it and a crate; no rooms. (A linked object needs a skinned prim; the
  // demo scene has the IK characters.)
  ZSceneDesc Scene(std::vector<ZSceneProperty> values) {
    ZSceneGeomDesc list = test::Geom("Vision", 0x800001a);
    ZSceneControllerDesc vision;
    vision.className = "CheckVisible";
    vision.properties = std::move(values);
    list.controllers = {vision};
    ZSceneDesc scene;
    scene.geoms = {list, test::Geom("Camera", 0x200002), test::Geom("Guard", 0x200002),
                   test::Geom("Crate", 0x200002)};
    scene.geoms[1].properties = {test::VecProp("Position", 0.0f, 100.0f, 0.0f)};
    scene.geoms[2].properties = {test::VecProp("Position", 0.0f, 0.0f, -500.0f)};
    scene.geoms[3].properties = {test::VecProp("Position", 300.0f, 300.0f, -900.0f)};
    return scene;
  }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      sys->Timer().m_lGameTicks += 17;
      sys->Timer().m_lFrameTime += 17;
      db->Tick(1);
    }
  }
};

TEST_F(VisionLoadTest, ValuesAtTheirLimitsLoadClampedOrAreRefusedWithAMessage) {
  test::ScopedLogCapture log;
  ASSERT_TRUE(Load(Scene({test::FloatProp("m_fRangeMultiplier", -2.0f), Paths("m_rSeers", {"Camera", "Guard"}),
                          test::IntProp("m_lVisibleTypes", kSeeableBody), test::FloatProp("m_fVisionRange", -50.0f),
                          test::FloatProp("m_fVisionCone", 400.0f), test::FloatProp("m_fSixthSenseRange", -5.0f),
                          Paths("m_rCharacters", {"Guard", "Crate"})})))
      << db->LastLoadError();
  ZCheckVisible* vision = g_CheckVisible;
  ASSERT_NE(vision, nullptr);
  EXPECT_TRUE(log.Contains("negative range multiplier"));
  EXPECT_TRUE(log.Contains("vision range of -50 is taken as 10"));
  EXPECT_TRUE(log.Contains("vision cone of 400 degrees is taken as 360"));
  EXPECT_FLOAT_EQ(vision->m_fRangeMultiplier, 1.0f);
  ASSERT_EQ(vision->GetSeerCount(), 2);
  const ZVisionSeer& camera = vision->GetSeerEntry(0);
  EXPECT_FLOAT_EQ(camera.fVisionRange, 10.0f);
  EXPECT_FLOAT_EQ(camera.fVisionCone, -1.0f);
  EXPECT_FLOAT_EQ(camera.fSixthSenseRange, 0.0f);
  EXPECT_EQ(camera.lVisibleTypes, std::uint32_t(kSeeableBody));
  EXPECT_EQ(camera.lFlag, 0u);
  // Geoms that are no IK objects are registered at the centres of their boxes.
  EXPECT_NE(vision->FindSeeable(Find<ZGEOM>("Guard")), ZCheckVisible::kNone);
  EXPECT_NE(vision->FindSeeable(Find<ZGEOM>("Crate")), ZCheckVisible::kNone);
}

TEST_F(VisionLoadTest, ListedSeersSeeListedCharactersAndFollowThemAsTheyMove) {
  ASSERT_TRUE(Load(Scene({Paths("m_rSeers", {"Camera"}), test::IntProp("m_lVisibleTypes", kSeeableBody),
                          test::FloatProp("m_fVisionRange", 2000.0f), Paths("m_rCharacters", {"Guard", "Crate"})})))
      << db->LastLoadError();
  ZCheckVisible* vision = g_CheckVisible;
  ASSERT_NE(vision, nullptr);
  ASSERT_TRUE(vision->HasGrid());
  ZGEOM* camera = Find<ZGEOM>("Camera");
  ZGEOM* guard = Find<ZGEOM>("Guard");
  ZGEOM* crate = Find<ZGEOM>("Crate");
  Frames(10);
  EXPECT_TRUE(vision->CanSee(camera, guard));
  EXPECT_TRUE(vision->CanSee(camera, crate));
  ZGEOM* seers[2] = {};
  EXPECT_EQ(vision->GetSeersOf(guard, seers, 2), 1);
  EXPECT_EQ(seers[0], camera);
  ZGEOM* seen[4] = {};
  EXPECT_EQ(vision->GetVisibleSeeables(camera, seen, 4, kSeeableBody), 2);
  // The crate goes behind the camera: it is followed there and no longer seen.
  crate->GetBaseGeom()->SetPosition(ZVec3{300.0f, 300.0f, 400.0f});
  Frames(80);
  EXPECT_FALSE(vision->CanSee(camera, crate));
  EXPECT_TRUE(vision->CanSee(camera, guard));
}

}  // namespace
}  // namespace vq
