/*
 * Runs a camera fog event on a picture object and watches the two fog values it writes into the
 * scene's level values. The values start at 0.5 and the picture yields 0, so a read shows whether
 * the event has written.
 */
#include <gtest/gtest.h>

#include "engine/enginedata/package/ZSceneDefines.h"
#include "engine/eventsbase/routines/CCameraFog.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/zstdlib/containers/CCom.h"
#include "tests/engine/eventsbase/EventTestSupport.h"

namespace vq {
namespace {

class CCameraFogTest : public test::EventSceneTest {
 protected:
  void SetUp() override {
    LinkCameraFog();
    scene->SetLevelValues(&levelValues);
    const float half = 0.5f;
    levelValues.SetFloatArrayTyped("CameraFogBegin", &half, 1, kDefineFloats);
    levelValues.SetFloatArrayTyped("CameraFogFull", &half, 1, kDefineFloats);
    picture = static_cast<ZPICOBJ*>(MakeGeomOf(geomclass::ZPICOBJ.classConstant, "fogmap"));
    ASSERT_TRUE(root->AddChild(picture->GetBaseGeom(), 0));
  }
  float Level(const char* name) {
    float v = -1.0f;
    // The call returns the size in bytes of what it stored, so a missing or differently sized
    // value fails here and leaves the -1.
    EXPECT_EQ(levelValues.GetFloatKind(name, &v), sizeof v) << name;
    return v;
  }
  CCom levelValues;
  ZPICOBJ* picture = nullptr;
};

// The plain picture object answers every colour with 0, so a tracked camera writes fog 0.
TEST_F(CCameraFogTest, WritesTheFogOfTheTrackedGeomsPlaceOnlyWhileItResolves) {
  test::TestGeom* camera = MakeChild("camera", root);
  auto* fog = Create<CCameraFog>("CameraFog");
  fog->m_rTracked = Ref(camera) + 1;  // a stale reference
  ASSERT_NE(Start(picture, fog), nullptr);
  // The event asks for frame updates although its reference does not resolve, so it can pick up a
  // valid one later without being started again.
  EXPECT_NE(fog->m_ListFlags & kEventFrameUpdate, 0u);
  Frame(32);
  EXPECT_EQ(Level("CameraFogBegin"), 0.5f) << "nothing tracked: untouched";
  fog->m_rTracked = Ref(camera);
  Frame(32);
  EXPECT_EQ(Level("CameraFogBegin"), 0.0f);
  EXPECT_EQ(Level("CameraFogFull"), 0.0f);
}

}  // namespace
}  // namespace vq
