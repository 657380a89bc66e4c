// The sound natives over the headless sound engine, and the resource natives over the scene
// database's resource collection.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/basic/ZMemory.h"
#include "engine/ScriptInterfaces/natives/ZScriptEngineNatives.h"
#include "engine/audio/ZSoundEngineStandIn.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/resources/ZMessageNameRegistry.h"
#include "engine/enginedata/resources/ZResourceTreeWriter.h"
#include "engine/system/interface/ZSysInterface.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq {
namespace {

using namespace scriptnatives;

// A root, a group "Stage" at (100, 0, 0) holding "Speaker" at (0, 0, 10) with an event that
// records its messages, and a stale ref; the headless sound engine installed.
class ZScriptEngineNativesSoundTest : public test::SceneTest {
 protected:
  ZScriptEngineNativesSoundTest() {
    scene->SetMessageRegistry(&messages);
    root = MakeRoot();
    stage = MakeGroup("Stage", root);
    stage->SetPosition(ZVec3{100, 0, 0});
    speaker = MakeChild("Speaker", stage);
    speaker->SetPosition(ZVec3{0, 0, 10});
    ear = MakeEvent(speaker, "ear", 2);
    test::TestGeom* gone = MakeGeom("gone");
    stale = Ref(gone);
    ZGEOM::DeleteGeom(gone);
    sound.Install();
    test::RecordingEvent::log.clear();
  }
  ~ZScriptEngineNativesSoundTest() override { scene->SetMessageRegistry(nullptr); }
  std::string Msg(const char* name) { return "ear:OnMessage" + std::to_string(scene->RegisterMessageName(name)); }

  ZMessageNameRegistry messages;
  ZGROUP* root;
  ZGROUP* stage;
  test::TestGeom* speaker;
  test::RecordingEvent* ear;
  std::uint32_t stale;
  ZSoundEngineStandIn sound;
};

TEST_F(ZScriptEngineNativesSoundTest, ASoundIsMadePlayedTimedReadAndReleased) {
  sound.SetSoundLength(7, 2.0f);
  sound.SetSoundValue(7, 0.8f);
  const std::uint32_t made = SoundCreate(7);
  ASSERT_NE(made, 0u);
  EXPECT_EQ(sound.FindInstance(made)->soundId, 7);
  EXPECT_EQ(sound.FindInstance(made)->geom, 0u) << "a default instance belongs to no geom";
  EXPECT_EQ(SoundCreate(0), 0u);

  // The speaker's parent group plays it, at the speaker's place in the group.
  const std::uint32_t played = GeomPlaySound(Ref(speaker), 9);
  ASSERT_NE(played, 0u);
  EXPECT_EQ(sound.FindInstance(played)->geom, Ref(stage));
  EXPECT_EQ(sound.FindInstance(played)->soundId, 9);
  EXPECT_EQ(GeomPlaySound(Ref(root), 9) != 0, true) << "a geom without a parent plays it itself";

  // The play position wraps at the sound's length; a sound without a value of its own reads 0.3.
  sound.Advance(1.5f);
  EXPECT_FLOAT_EQ(SoundGetPlayTime(made), 1.5f);
  sound.Advance(1.0f);
  EXPECT_FLOAT_EQ(SoundGetPlayTime(made), 0.5f);
  EXPECT_FLOAT_EQ(SoundGetPlayTime(played), 2.5f) << "a sound of unknown length never wraps";
  EXPECT_FLOAT_EQ(SoundGetValue(made), 0.8f);
  EXPECT_FLOAT_EQ(SoundGetValue(played), 0.3f);

  SoundSetFlag2(made, true);
  EXPECT_EQ(sound.FindInstance(made)->flags, ZSoundEngineStandIn::kFlagPlaying | 0x2u);
  SoundSetFlag2(made, false);
  EXPECT_EQ(sound.FindInstance(made)->flags, ZSoundEngineStandIn::kFlagPlaying);

  // A stop notification reaches the geom when the script releases the instance.
  SoundAddStopNotify(Ref(speaker), made);
  SoundAddStopNotify(stale, made);  // a geom that is gone is not listed
  EXPECT_EQ(sound.FindInstance(made)->stopNotify, std::vector<ZGEOMREF>{Ref(speaker)});
  EXPECT_EQ(SoundRelease(made), 1);
  EXPECT_EQ(sound.FindInstance(made), nullptr);
  EXPECT_EQ(test::RecordingEvent::log, std::vector<std::string>{Msg("MSG_SOUNDNOTIFYSTOPPED")});
  EXPECT_EQ(SoundRelease(made), 0) << "released already";
}

TEST_F(ZScriptEngineNativesSoundTest, PercentIsTheWholePartClampedToAHundred) {
  const std::uint32_t instance = SoundCreate(7);
  const struct {
    float value;
    int stored;
  } cases[] = {{150.0f, 100}, {100.0f, 100}, {37.9f, 37}, {0.9f, 0}, {-5.0f, 0},
               {std::numeric_limits<float>::quiet_NaN(), 0}, {std::numeric_limits<float>::infinity(), 100}};
  for (const auto& c : cases) {
    SoundSetPercent(instance, 50.0f);
    SoundSetPercent(instance, c.value);
    EXPECT_EQ(sound.FindInstance(instance)->percent, c.stored) << c.value;
  }
}

TEST_F(ZScriptEngineNativesSoundTest, SoundGeomsAnswerTheirInstance) {
  const std::uint32_t instance = SoundCreate(7);
  sound.SetSoundObject(Ref(speaker), instance);
  EXPECT_EQ(SoundObjectGetInstance(Ref(speaker)), instance);
  EXPECT_EQ(SoundObjectGetInstance(Ref(stage)), 0u) << "not a sound geom";
}

// An instance id the engine does not know, or no sound engine at all: nothing is made, nothing
// is read and nothing is changed.
TEST_F(ZScriptEngineNativesSoundTest, UnknownInstancesAndNoEngineAnswerZero) {
  const std::uint32_t kept = SoundCreate(7);
  const std::uint32_t unknown = kept + 1000;
  EXPECT_EQ(SoundGetPlayTime(unknown), 0.0f);
  EXPECT_EQ(SoundGetValue(unknown), 0.0f);
  EXPECT_EQ(SoundRelease(unknown), 0);
  SoundSetPercent(unknown, 40.0f);
  SoundSetFlag2(unknown, true);
  SoundAddStopNotify(Ref(speaker), unknown);
  EXPECT_EQ(sound.GetInstanceCount(), 1);
  EXPECT_EQ(sound.FindInstance(kept)->flags, ZSoundEngineStandIn::kFlagPlaying);

  sound.Uninstall();
  EXPECT_EQ(SoundCreate(7), 0u);
  EXPECT_EQ(GeomPlaySound(Ref(speaker), 9), 0u);
  EXPECT_EQ(SoundGetValue(kept), 0.0f);
  EXPECT_EQ(SoundRelease(kept), 0);
  EXPECT_NE(sound.FindInstance(kept), nullptr);
  EXPECT_EQ(SoundObjectGetInstance(Ref(speaker)), 0u);
}

// The scene's resources: "Sounds/Door" names sound 7, "Sounds/Note" is a text without object.
class ZScriptEngineNativesResourceTest : public ZScriptEngineNativesSoundTest {
 protected:
  ZScriptEngineNativesResourceTest() : sys(nullptr) {
    ZResourceDesc door;
    door.name = "Door";
    door.hasObject = true;
    door.object = 7;
    ZResourceDesc note;
    note.name = "Note";
    note.hasText = true;
    note.text = "a note";
    ZResourceDesc folder;
    folder.name = "Sounds";
    folder.isFolder = true;
    folder.children = {door, note};
    std::vector<std::uint8_t> tree;
    std::string error;
    EXPECT_TRUE(WriteResourceTree({folder}, tree, error)) << error;
    database = ZNEW ZEngineDataBase("resources");
    EXPECT_TRUE(database->Resources().LoadFromMemory(tree.data(), tree.size()));
    sys.SetEngineDataBase(database);
  }
  ~ZScriptEngineNativesResourceTest() override { sys.SetEngineDataBase(nullptr); }

  ZSysInterface sys;
  ZEngineDataBase* database;
};

TEST_F(ZScriptEngineNativesResourceTest, ResourcesAreFoundByPathAndNameTheirSounds) {
  EXPECT_TRUE(HasResource("sounds//DOOR"));
  EXPECT_TRUE(HasResource("Sounds/Note"));
  EXPECT_FALSE(HasResource("Sounds/Do"));
  EXPECT_FALSE(HasResource(nullptr));
  EXPECT_EQ(ResourceGetObject("Sounds/Door"), 7u);
  EXPECT_EQ(ResourceGetObject("Sounds/Note"), 0u) << "an entry without object";
  EXPECT_EQ(ResourceGetObject("Sounds/Bell"), 0u);
  EXPECT_EQ(ResourceGetObject(""), 0u);

  const std::uint32_t instance = SoundCreateByName("Sounds/Door");
  ASSERT_NE(instance, 0u);
  EXPECT_EQ(sound.FindInstance(instance)->soundId, 7);
  EXPECT_EQ(SoundCreateByName("Sounds/Note"), 0u);
  EXPECT_EQ(SoundCreateByName(nullptr), 0u);
  EXPECT_EQ(sound.GetInstanceCount(), 1);

  sys.SetEngineDataBase(nullptr);  // no scene database: no resources
  EXPECT_FALSE(HasResource("Sounds/Door"));
  EXPECT_EQ(ResourceGetObject("Sounds/Door"), 0u);
  EXPECT_EQ(SoundCreateByName("Sounds/Door"), 0u);
}

}  // namespace
}  // namespace vq
