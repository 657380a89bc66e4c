// Sound geoms and their events from a scene package, through the scene database and the sound
// engine as the game loads them: the geoms take their sounds and values from the scene data
// and play, the events attach with their values, damaged event data is refused with a
// message, and a saved scene saves again to the same bytes after it is loaded.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/soundengine/IAudioControllerType.h"
#include "engine/audio/soundengine/ZAudioControllerManager.h"
#include "engine/audio/soundengine/ZDllSoundScene.h"
#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/package/ZScenePackage.h"
#include "engine/eventsbase/audio/ZSoundGeomEvents.h"
#include "tests/engine/enginedata/SceneDatabaseFixtures.h"
#include "tests/engine/eventsbase/audio/SoundGeomScene.h"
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
controller Wobble 9 -3 0
sound Radio sample Wave category 3 loop controllers Wobble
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

// A controller type whose updaters only run (type 9, the number the radio's record names).
class StayingType final : public TAudioControllerType<9> {
 public:
  std::unique_ptr<ZUpdater> CreateUpdater() override { return std::make_unique<ZUpdater>(*this, 9); }
};

class SoundGeomSceneTest : public test::SoundGeomScene {
 protected:
  const char* SoundDescription() const override { return SceneSounds(); }

  ZSceneDesc Scene() const override {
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

// A radio that only the hall hears, travelling between two points of the hall: while the
// listener stands in the cellar the sound is culled, its controller is off and the radio stays
// where it is, through a save and a load too; back in the hall it travels on.
TEST_F(SoundGeomSceneTest, ACulledSoundStopsMovingUntilItIsHeard) {
  ZSceneGeomDesc radio = test::Geom("Radio", ZSNDOBJ::kClassConstant,
                                    {test::IntProp("m_SoundId", std::int32_t(definitions.ids.at("Radio")))}, {});
  radio.controllers.push_back(
      {"SoundMoveAround", {test::FloatProp("m_fSpeed", 2.0f), Geoms("m_Path", {"Hall/A", "Hall/B"})}});
  ZSceneDesc scene;
  scene.geoms = {test::Geom("Hall", kRoom,
                            {radio, test::Geom("A", kObject, {test::VecProp("Position", 0, 0, 0)}, {}),
                             test::Geom("B", kObject, {test::VecProp("Position", 0, 0, 4000)}, {}),
                             test::Geom("Seat", kObject, {}, {})}),
                 test::Geom("Cellar", kRoom, {test::Geom("Ear", kObject, {}, {})})};
  const ZScenePackageFiles files = PackageOf(scene);
  if (!controllerTypes.GetType(9)) {
    ASSERT_TRUE(controllerTypes.Register(std::make_unique<StayingType>()));
  }
  ASSERT_TRUE(Load(files)) << db->LastLoadError();
  ZGEOM* seat = db->GetRoot()->FindByPath("Hall\\Seat");
  ZGEOM* ear = db->GetRoot()->FindByPath("Cellar\\Ear");
  ASSERT_NE(seat, nullptr);
  ASSERT_NE(ear, nullptr);
  ZSNDOBJ* geom = SoundGeom("Hall\\Radio");
  ASSERT_NE(geom, nullptr);
  ASSERT_NE(geom->GetSoundInstance(), nullptr);
  geom->GetSoundInstance()->AddRoomInclude(GetRefFromGeom(db->GetRoot()->FindByPath("Hall")));
  if (!engine->GetCamera2()) engine->SetCamera2(seat);
  ASSERT_NE(ZAudioControllerManager::Get(), nullptr);
  engine->SetCamera1(seat);

  int frame = 0;
  auto z = [&] {
    ZVec3 p;
    SoundGeom("Hall\\Radio")->GetWorldPosition(p);
    return p.z;
  };
  auto culled = [&] {
    return (SoundGeom("Hall\\Radio")->GetSoundInstance()->m_uFlags & ZSoundInstance::kEventsOff) != 0;
  };
  // The sound's controller updaters that run: its one controller, or none while culled.
  auto activeControllers = [&] {
    int n = 0;
    SoundGeom("Hall\\Radio")->GetSoundInstance()->Controllers().ForEachActive([&](auto&) { ++n; });
    return n;
  };
  // Frames until `count` more have run; the radio's z after each.
  auto run = [&](int count) {
    std::vector<float> at;
    for (int i = 0; i < count; ++i) {
      test::TickFrame(*sys, *db, ++frame);
      at.push_back(z());
    }
    return at;
  };

  std::vector<float> heard = run(3);
  EXPECT_FALSE(culled());
  EXPECT_EQ(activeControllers(), 1);
  EXPECT_LT(heard[0], heard[1]);
  EXPECT_LT(heard[1], heard[2]);

  engine->SetCamera1(ear);
  run(1);  // the events run before the sound engine culls
  ASSERT_TRUE(culled());
  EXPECT_EQ(activeControllers(), 0);
  std::vector<float> still = run(3);
  EXPECT_EQ(still[0], still[1]);
  EXPECT_EQ(still[1], still[2]);

  PinHostClocks();
  std::vector<std::uint8_t> control, data;
  ASSERT_TRUE(db->SaveSceneState(control, data));
  ASSERT_TRUE(Load(files, &control, &data)) << db->LastLoadError();
  ASSERT_NE(SoundGeom("Hall\\Radio"), nullptr);
  ASSERT_TRUE(culled()) << "the flag is saved";
  EXPECT_EQ(activeControllers(), 0) << "loaded controllers of a culled sound stay off";
  PinHostClocks();
  std::vector<std::uint8_t> control2, data2;
  ASSERT_TRUE(db->SaveSceneState(control2, data2));
  EXPECT_EQ(data2, data) << "held events save as they were saved";
  EXPECT_EQ(z(), still[2]);
  std::vector<float> loaded = run(3);
  EXPECT_EQ(loaded[0], still[2]);
  EXPECT_EQ(loaded[2], still[2]) << "the loaded events are held again";

  engine->SetCamera1(db->GetRoot()->FindByPath("Hall\\Seat"));
  run(1);  // heard again in the sound engine's part of the frame
  EXPECT_FALSE(culled());
  EXPECT_EQ(activeControllers(), 1);
  std::vector<float> again = run(2);
  EXPECT_LT(still[2], again[0]);
  EXPECT_LT(again[0], again[1]);
}

}  // namespace
}  // namespace vq
