// The level's camera start angles: taken from scene data as the content tool writes them,
// looked up by mission name without regard to case, and refused where the data is unusable.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/eventsbase/services/ZStandardEvents.h"
#include "tests/engine/enginedata/SceneDatabaseFixtures.h"
#include "tests/support/VqTestSupport.h"
#include "tools/vqtool/scene/VqSceneDescription.h"
#include "velmor3/camera/ZGameCameraClasses.h"
#include "velmor3/camera/ZWQ3LevelCamAngles.h"

namespace vq {
namespace {

ZSceneProperty BoolProp(const char* name, bool value) {
  ZSceneProperty p = test::Prop(name, ZSceneProperty::kBool);
  p.boolean = value;
  return p;
}

class LevelCamAnglesTest : public test::SceneLoadTest {
 protected:
  LevelCamAnglesTest() : SceneLoadTest("camangles") {
    LinkStandardEvents();
    LinkGameCamera();
  }
  // A camera geom carrying the angles event with `values`.
  static ZSceneDesc Scene(std::vector<ZSceneProperty> values) {
    ZSceneGeomDesc camera = test::Geom("Camera", 0x400003);
    ZSceneControllerDesc angles;
    angles.className = "ZWQ3LevelCamAngles";
    angles.properties = std::move(values);
    camera.controllers = {angles};
    ZSceneDesc scene;
    scene.geoms = {camera};
    return scene;
  }
  ZWQ3LevelCamAngles* Angles() {
    ZGEOM* camera = Find<ZGEOM>("Camera");
    ZEventBase* event = camera ? camera->GetEventByName("ZWQ3LevelCamAngles") : nullptr;
    return dynamic_cast<ZWQ3LevelCamAngles*>(event);
  }
};

TEST_F(LevelCamAnglesTest, EntriesLoadAndAreFoundByMissionNameWithoutRegardToCase) {
  ASSERT_TRUE(Load(Scene({BoolProp("M03_Enabled", true), test::FloatProp("M03_Pitch", 20.0f),
                          test::FloatProp("M03_Yaw", 135.0f), test::FloatProp("M13_Yaw", -90.0f)})))
      << db->LastLoadError();
  ZWQ3LevelCamAngles* angles = Angles();
  ASSERT_NE(angles, nullptr);
  // Kept after the level starts: the follow camera reads it when it is first entered.
  for (int i = 0; i < 3; ++i) test::TickFrame(*sys, *db, i);
  ASSERT_EQ(Angles(), angles);

  const ZWQ3LevelCamAngles::Entry* m03 = angles->FindEntry("m03");
  ASSERT_NE(m03, nullptr);
  EXPECT_EQ(m03, angles->FindEntry("M03"));
  EXPECT_TRUE(m03->bEnabled);
  EXPECT_EQ(m03->fPitch, 20.0f);
  EXPECT_EQ(m03->fYaw, 135.0f);
  // Entry 12 is M13: the table has no M07, so the names after it sit one place earlier.
  const ZWQ3LevelCamAngles::Entry* m13 = angles->FindEntry("M13");
  ASSERT_EQ(m13, &angles->m_aEntries[12]);
  EXPECT_FALSE(m13->bEnabled);
  EXPECT_EQ(m13->fYaw, -90.0f);
  EXPECT_FALSE(angles->FindEntry("M00")->bEnabled);
}

TEST_F(LevelCamAnglesTest, NamesWithoutAnEntryAreRefusedWithAMessage) {
  ASSERT_TRUE(Load(Scene({})));
  ZWQ3LevelCamAngles* angles = Angles();
  ASSERT_NE(angles, nullptr);
  for (const char* name : {"M07", "m07", "M14", "M3", "M033", "", "Lobby"}) {
    test::ScopedLogCapture log;
    EXPECT_EQ(angles->FindEntry(name), nullptr) << name;
    EXPECT_TRUE(log.Contains("no start angles for mission")) << name;
  }
  EXPECT_EQ(angles->FindEntry(nullptr), nullptr);
  EXPECT_EQ(ZWQ3LevelCamAngles::FindEntryIndex("M08"), 7);
  EXPECT_EQ(ZWQ3LevelCamAngles::FindEntryIndex("m06"), 6);
}

TEST_F(LevelCamAnglesTest, AnglesThatAreNoNumberAreRefusedAndTheRestLoads) {
  test::ScopedLogCapture log;
  ASSERT_TRUE(Load(Scene({test::FloatProp("M05_Pitch", 12.0f), test::FloatProp("M05_Yaw", 30.0f),
                          test::FloatProp("M05_Pitch", std::numeric_limits<float>::quiet_NaN()),
                          test::FloatProp("M05_Yaw", std::numeric_limits<float>::infinity()),
                          BoolProp("M05_Enabled", true)})))
      << db->LastLoadError();
  const ZWQ3LevelCamAngles::Entry* m05 = Angles()->FindEntry("M05");
  EXPECT_TRUE(log.Contains("M05_Pitch is not a finite angle"));
  EXPECT_TRUE(log.Contains("M05_Yaw is not a finite angle"));
  EXPECT_EQ(m05->fPitch, 12.0f);
  EXPECT_EQ(m05->fYaw, 30.0f);
  EXPECT_TRUE(m05->bEnabled);
}

// The content tool takes the entries' values under their names and types and refuses others
// where the scene is described.
TEST(LevelCamAnglesDescriptionTest, TheToolTakesTheEntriesAndRefusesOtherValues) {
  const char* good =
      "geom ZCAMERA Cam {\n  controller ZWQ3LevelCamAngles {\n    bool M12_Enabled true\n"
      "    float M12_Pitch 10\n    float M12_Yaw 45\n  }\n}\n";
  ZSceneDesc scene;
  std::string error;
  ASSERT_TRUE(tool::ParseSceneDescription(good, "t.scene", scene, error)) << error;
  ASSERT_EQ(scene.geoms.size(), 1u);
  ASSERT_EQ(scene.geoms[0].controllers.size(), 1u);
  EXPECT_EQ(scene.geoms[0].controllers[0].properties.size(), 3u);

  for (const char* bad : {"bool M07_Enabled true", "float M03_Pitch true", "int M03_Yaw 4", "float M03_Roll 1"}) {
    const std::string text =
        std::string("geom ZCAMERA Cam {\n  controller ZWQ3LevelCamAngles {\n    ") + bad + "\n  }\n}\n";
    ZSceneDesc refused;
    EXPECT_FALSE(tool::ParseSceneDescription(text, "bad.scene", refused, error)) << bad;
  }
}

}  // namespace
}  // namespace vq
