// Sound geoms and their events from a scene package, through the scene database and the sound
// engine as the game loads them: the geoms take their sounds and values from the scene data
// and play, the events attach with their values, damaged event data is refused with a
// message, and a saved scene saves again to the same bytes after it is loaded.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/soundengine/ZAudioControllerManager.h"
#include "engine/audio/soundengine/ZDllSoundScene.h"
#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/package/ZScenePackage.h"
#include "engine/eventsbase/audio/ZSoundGeomEvents.h"
#include "tests/engine/audio/soundengine/SoundSceneFixture.h"
#include "tests/engine/enginedata/SceneDatabaseFixtures.h"
#include "tests/support/VqTestSupport.h"
#include "tools/vqtool/sound/VqSoundDefinitions.h"

namespace vq {
namespace {

constexpr std::int32_t kRoom = 0x100021;
constexpr std::int32_t kObject = 0x200002;

const char* SceneSounds() {
  return R"(
sample Wave wave 64 length 1.0
sound Fan sample Wave distance 100 category 0 loop
sound Drip sample Wave distance 100 category 0
)";
}

ZSceneProperty Geoms(const char* name, std::vector<std::string> paths) {
  ZSceneProperty p = test::Prop(name, ZSceneProperty::kGeomPaths);
  p.paths = std::move(paths);
  return p;
}

ZSceneProperty Bool(const char* name, bool v) {
  ZSceneProperty p = test::Prop(name, ZSceneProperty::kBool);
  p.boolean = v;
  return p;
}

class SoundGeomSceneTest : public test::SoundSceneFixture {
 protected:
  const char* SoundDescription() const override { return SceneSounds(); }
  void SetUp() override {
    LinkSoundGeomEvents();
    test::SoundSceneFixture::SetUp();
  }

  ZSceneDesc Scene() const {
    ZSceneGeomDesc fan = test::Geom("Fan", ZSNDOBJ::kClassConstant,
                                    {test::VecProp("Position", 100, 0, 0),
                                     test::IntProp("m_SoundId", std::int32_t(definitions.ids.at("Fan")))},
                                    {});
    fan.controllers.push_back({"SoundMoveAround", {test::FloatProp("m_fSpeed", 2.0f), Geoms("m_Path", {"Hall/A", "Hall/B"})}});
    fan.controllers.push_back({"SoundNotify", {Geoms("m_rTarget", {"Hall/NoSuchGeom"}),
                                               test::TextProp("m_Message", "MSG_FanRuns")}});
    ZSceneGeomDesc drip = test::Geom("Drip", ZSNDOBJ::kClassConstant,
                                     {test::IntProp("m_SoundId", std::int32_t(definitions.ids.at("Drip"))),
                                      Bool("m_bEnabled", false)},
                                     {});
    drip.controllers.push_back({"SoundReposition", {test::FloatProp("m_fMinInterval", 1.0f)}});  // no points
    drip.controllers.push_back({"SoundVolumetricRandom", {test::FloatProp("m_fExtentX", 50.0f)}});
    ZSceneDesc s;
    s.geoms = {test::Geom("Hall", kRoom,
                          {fan, drip, test::Geom("A", kObject, {test::VecProp("Position", 0, 0, 0)}, {}),
                           test::Geom("B", kObject, {test::VecProp("Position", 0, 0, 400)}, {})})};
    return s;
  }
  ZScenePackageFiles Package() const {
    ZScenePackageFiles files = test::Files(Scene());
    files.Set(ZSceneDataKind::kSnd, definitions.bytes);
    return files;
  }
  ZSNDOBJ* SoundGeom(const char* path) {
    ZGEOM* geom = db->GetRoot()->FindByPath(path);
    return geom && geom->IsKindOf<ZSNDOBJ>() ? static_cast<ZSNDOBJ*>(geom) : nullptr;
  }
};

TEST_F(SoundGeomSceneTest, SoundGeomsAndTheirEventsComeFromTheSceneData) {
  test::ScopedLogCapture log;
  ASSERT_TRUE(Load(Package())) << db->LastLoadError();
  ZSNDOBJ* fan = SoundGeom("Hall\\Fan");
  ZSNDOBJ* drip = SoundGeom("Hall\\Drip");
  ASSERT_NE(fan, nullptr);
  ASSERT_NE(drip, nullptr);
  const ZSoundInstance* fanSound = fan->GetSoundInstance();
  ASSERT_NE(fanSound, nullptr);
  EXPECT_EQ(fanSound->m_uRequestedSound, definitions.ids.at("Fan"));
  EXPECT_TRUE(fanSound->m_uFlags & ZSoundInstance::kStarted);
  ASSERT_NE(drip->GetSoundInstance(), nullptr);
  EXPECT_EQ(drip->m_bEnabled, 0);
  EXPECT_FALSE(drip->GetSoundInstance()->m_uFlags & ZSoundInstance::kStarted) << "not enabled in the data";

  auto* move = static_cast<ZSoundMove*>(fan->GetEventByName("SoundMoveAround"));
  ASSERT_NE(move, nullptr);
  EXPECT_FLOAT_EQ(move->m_fSpeed, 2.0f);
  EXPECT_EQ(move->m_Path.size(), 2u);
  auto* notify = static_cast<ZSoundNotify*>(fan->GetEventByName("SoundNotify"));
  ASSERT_NE(notify, nullptr);
  EXPECT_EQ(notify->m_rTarget, 0u) << "a path that names no geom";
  EXPECT_NE(notify->m_Message, 0u);
  ASSERT_NE(drip->GetEventByName("SoundVolumetricRandom"), nullptr);
  EXPECT_FLOAT_EQ(static_cast<ZSoundVolumetricRandom*>(drip->GetEventByName("SoundVolumetricRandom"))->m_fExtentX,
                  50.0f);
  // The point list is empty: refused, with a message that names the geom.
  EXPECT_EQ(drip->GetEventByName("SoundReposition"), nullptr);
  EXPECT_TRUE(log.Contains("SoundReposition on \"Hall\\Drip\": its point list holds no geom"));

  // The fan travels from A towards B.
  for (int frame = 1; frame <= 10; ++frame) test::TickFrame(*sys, *db, frame);
  ZVec3 p;
  fan->GetWorldPosition(p);
  EXPECT_GT(p.z, 0.0f);
  EXPECT_LT(p.z, 400.0f);
}

TEST_F(SoundGeomSceneTest, ALoadedSaveSavesTheSameBytes) {
  ASSERT_TRUE(Load(Package())) << db->LastLoadError();
  for (int frame = 1; frame <= 5; ++frame) test::TickFrame(*sys, *db, frame);
  PinHostClocks();
  std::vector<std::uint8_t> control, data;
  ASSERT_TRUE(db->SaveSceneState(control, data));
  const std::uint32_t fanHandle = SoundGeom("Hall\\Fan")->m_hInstance;

  ASSERT_TRUE(Load(Package(), &control, &data)) << db->LastLoadError();
  ZSNDOBJ* fan = SoundGeom("Hall\\Fan");
  ASSERT_NE(fan, nullptr);
  EXPECT_EQ(fan->m_hInstance, fanHandle);
  ASSERT_NE(fan->GetSoundInstance(), nullptr);
  EXPECT_EQ(fan->GetSoundInstance()->m_Owner, GetRefFromGeom(fan));
  PinHostClocks();
  std::vector<std::uint8_t> control2, data2;
  ASSERT_TRUE(db->SaveSceneState(control2, data2));
  EXPECT_EQ(control2, control);
  EXPECT_EQ(data2, data);
}

}  // namespace
}  // namespace vq
