// The spread sound sources from a scene package, loaded by the scene database over the sound
// engine: a sound spread along a spline and one filling a box take their values from the scene
// data and sample or measure themselves, and a saved scene (with a sound walking the same
// spline) saves again to the same bytes after it is loaded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/package/ZScenePackage.h"
#include "engine/eventsbase/audio/ZSoundGeomEvents.h"
#include "engine/eventsbase/audio/ZSoundVolumetricSource.h"
#include "engine/eventsbase/audio/soundspline/ZSoundSpline.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "tests/engine/enginedata/SceneDatabaseFixtures.h"
#include "tests/engine/eventsbase/audio/SoundGeomScene.h"
#include "tests/engine/geomsbase/splines/EditorSplineBlock.h"

namespace vq {
namespace {

// Class constant passed to test::Geom for Hall, the single top-level geom; the spline bed, both
// spread sources and the walker are its children.
constexpr std::int32_t kSpreadRoom = 0x100021;

// Scene() looks up "River" and "Wind" in definitions.ids by these exact names, so a sound renamed
// here has to be renamed there too. Both loop.
const char* SpreadSounds() {
  return R"(
sample Wave wave 64 length 1.0
sound River sample Wave distance 100 category 0 loop
sound Wind sample Wave distance 100 category 2 loop
)";
}

class SoundSpreadSceneTest : public test::SoundGeomScene {
 protected:
  const char* SoundDescription() const override { return SpreadSounds(); }

  // Reads definitions.ids, so the sound description must already be built when this runs; the
  // tests reach it through Package() after SetUp().
  ZSceneDesc Scene() const override {
    // A straight spline 1000 long along z in the bed's own frame. The bed stands at x = 300, so
    // the points sampled in the world are expected at x = 300.
    const std::vector<std::uint8_t> block = test::EditorSplineBlockThrough({{0, 0, 0}, {0, 0, 1000}});
    ZSceneProperty points = test::Prop(ZEditorSpline::kPointsProperty, ZSceneProperty::kBlob);
    // The blob travels in the property's text string. Assigning by iterators keeps zero bytes
    // inside it, where a C-string copy would stop at the first.
    points.text.assign(block.begin(), block.end());
    ZSceneGeomDesc bed = test::Geom("RiverBed", geomclass::ZEditorSpline.classConstant,
                                    {test::VecProp("Position", 300, 0, 0), points}, {});
    ZSceneProperty splines = test::Prop("m_Splines", ZSceneProperty::kGeomPaths);
    splines.paths = {"Hall/RiverBed"};
    ZSceneGeomDesc river = test::Geom(
        "River", ZSNDOBJ::kClassConstant, {test::IntProp("m_SoundId", std::int32_t(definitions.ids.at("River")))}, {});
    // The negative pan factor is deliberate: the first test expects it to arrive as 0, while width
    // and distance arrive unchanged.
    river.controllers.push_back({"SoundSpline",
                                 {splines, test::FloatProp("m_fWidth", 2.0f), test::FloatProp("m_fPanFactor", -3.0f),
                                  test::FloatProp("m_fMaxDistance", 30.0f)}});
    ZSceneGeomDesc wind = test::Geom("Wind", ZSNDOBJ::kClassConstant,
                                     {test::VecProp("Position", -500, 0, 0),
                                      test::IntProp("m_SoundId", std::int32_t(definitions.ids.at("Wind")))},
                                     {});
    // Y is given below the minimum size and Z is left out, so both should end at kMinSize, which
    // leaves X = 300 as the largest side. The non-zero smoothing time is what the m_bSmoothing
    // check relies on.
    wind.controllers.push_back({"SoundVolumetricSource",
                                {test::FloatProp("m_fSizeX", 300.0f), test::FloatProp("m_fSizeY", 2.0f),
                                 test::FloatProp("m_fInsideAttenuation", 6.0f),
                                 test::FloatProp("m_fSmoothingTime", 0.5f)}});
    // Shares the River sound and the bed with the spread source, so a save covers both kinds of
    // spline event on one spline.
    ZSceneGeomDesc walker = test::Geom(
        "Walker", ZSNDOBJ::kClassConstant, {test::IntProp("m_SoundId", std::int32_t(definitions.ids.at("River")))}, {});
    ZSceneProperty one = test::Prop("m_rSpline", ZSceneProperty::kGeomPaths);
    one.paths = {"Hall/RiverBed"};
    walker.controllers.push_back({"SoundSplineFollow", {one, test::FloatProp("m_fSpeed", 20.0f)}});
    ZSceneDesc s;
    s.geoms = {test::Geom("Hall", kSpreadRoom, {bed, river, wind, walker})};
    return s;
  }
};

// No frame runs between Load() and the checks, so the sampled points and the box's measures must
// be ready when loading returns.
TEST_F(SoundSpreadSceneTest, TheSourcesTakeTheirValuesFromTheSceneData) {
  ASSERT_TRUE(Load(Package())) << db->LastLoadError();
  ZSNDOBJ* river = SoundGeom("Hall\\River");
  ZSNDOBJ* wind = SoundGeom("Hall\\Wind");
  ASSERT_NE(river, nullptr);
  ASSERT_NE(wind, nullptr);
  auto* spread = static_cast<ZSoundSpline*>(river->GetEventByName("SoundSpline"));
  ASSERT_NE(spread, nullptr);
  EXPECT_FLOAT_EQ(spread->m_fWidth, 2.0f);
  EXPECT_FLOAT_EQ(spread->m_fPanFactor, 0.0f) << "made non-negative";
  EXPECT_FLOAT_EQ(spread->m_fMaxDistance, 30.0f);
  // 1000 long, 200 a point from 300: 300, 500, 700, 900 and the end.
  ASSERT_EQ(spread->m_Points.size(), 5u);
  // The spline runs along z, so x comes from the bed's position alone and gets the tighter
  // tolerance.
  EXPECT_NEAR(spread->m_Points[0].x, 300.0f, 0.01f);
  EXPECT_NEAR(spread->m_Points[0].z, 300.0f, 0.5f);
  EXPECT_EQ(river->GetSoundInstance()->m_iCategory, ZSoundSpline::kSpreadCategory);

  auto* box = static_cast<ZSoundVolumetricSource*>(wind->GetEventByName("SoundVolumetricSource"));
  ASSERT_NE(box, nullptr);
  EXPECT_FLOAT_EQ(box->GetSize(0), 300.0f);
  EXPECT_FLOAT_EQ(box->GetSize(1), ZSoundVolumetricSource::kMinSize) << "at least 10";
  EXPECT_FLOAT_EQ(box->GetSize(2), ZSoundVolumetricSource::kMinSize);
  EXPECT_FLOAT_EQ(box->m_fInsideAttenuation, 6.0f);
  EXPECT_FLOAT_EQ(box->m_fLargest, 300.0f);
  EXPECT_TRUE(box->m_bSmoothing);
  EXPECT_FLOAT_EQ(box->m_vPosition.x, -500.0f);
}

TEST_F(SoundSpreadSceneTest, ALoadedSaveSavesTheSameBytes) {
  ASSERT_TRUE(Load(Package())) << db->LastLoadError();
  // Moves the walker off the spline's start, so that the save holds state a fresh load would not
  // have.
  for (int frame = 1; frame <= 5; ++frame) test::TickFrame(*sys, *db, frame);
  PinHostClocks();
  std::vector<std::uint8_t> control, data;
  ASSERT_TRUE(db->SaveSceneState(control, data));
  ZVec3 walked;
  SoundGeom("Hall\\Walker")->GetWorldPosition(walked);
  // Guards the comparison after the load: with a walker still near z = 0, a load that ignored the
  // saved state could pass too.
  ASSERT_GT(walked.z, 10.0f);

  ASSERT_TRUE(Load(Package(), &control, &data)) << db->LastLoadError();
  ZVec3 restored;
  SoundGeom("Hall\\Walker")->GetWorldPosition(restored);
  EXPECT_FLOAT_EQ(restored.z, walked.z) << "the walk goes on from where it was saved";
  // Looked up again by path, since the second Load() builds the scene anew and geom pointers from
  // before it must not be used.
  ZSNDOBJ* river = SoundGeom("Hall\\River");
  ASSERT_NE(river, nullptr);
  auto* spread = static_cast<ZSoundSpline*>(river->GetEventByName("SoundSpline"));
  ASSERT_NE(spread, nullptr);
  EXPECT_EQ(spread->m_Points.size(), 5u) << "the points come back with the saved state";
  PinHostClocks();
  std::vector<std::uint8_t> control2, data2;
  // Saved without running a frame since the load; a frame would move the walker on and the bytes
  // would no longer match.
  ASSERT_TRUE(db->SaveSceneState(control2, data2));
  EXPECT_EQ(control2, control);
  EXPECT_EQ(data2, data);
}

}  // namespace
}  // namespace vq
