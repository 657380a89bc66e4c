// The sound natives over the sound engine, and the resource natives over the scene
// database's resource collection.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/basic/ZMemory.h"
#include "engine/ScriptInterfaces/natives/ZScriptEngineNatives.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/resources/ZMessageNameRegistry.h"
#include "engine/enginedata/resources/ZResourceTreeWriter.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/system/interface/ZSysInterface.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqSoundEngineRig.h"

namespace vq {
namespace {

using namespace scriptnatives;

// Horn loops, non-positional; Bell is heard where it plays; Blip is shorter than any sound lasts.
const char* ScriptSounds() {
  return R"(
sample Two wave 64 length 2.0
sample Four wave 128 length 4.0
sample Tenth wave 192 length 0.1
sound Horn sample Two category 3 loop
sound Bell sample Four distance 100 category 0
sound Blip sample Tenth category 3
)";
}

// A root, a group "Stage" at (100, 0, 0) holding "Speaker" at (0, 0, 10) with an event that
// records its messages, a camera the listener hears from, and a stale ref; the sound engine
// running.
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
    ZGEOM* camera = MakeGeomOf(geomclass::ZCAMERA.classConstant, "Camera");
    root->AddChild(camera->GetBaseGeom(), 0);
    rig.Listen(camera);
    test::RecordingEvent::log.clear();
  }
  ~ZScriptEngineNativesSoundTest() override { scene->SetMessageRegistry(nullptr); }
  std::string Msg(const char* name) { return "ear:OnMessage" + std::to_string(scene->RegisterMessageName(name)); }
  std::int32_t Sound(const char* name) const { return rig.SoundId(name); }

  ZMessageNameRegistry messages;
  ZGROUP* root;
  ZGROUP* stage;
  test::TestGeom* speaker;
  test::RecordingEvent* ear;
  std::uint32_t stale;
  test::SoundEngineRig rig{ScriptSounds()};
};

TEST_F(ZScriptEngineNativesSoundTest, ASoundIsMadePlayedTimedReadAndReleased) {
  const std::uint32_t made = SoundCreate(Sound("Horn"));
  ASSERT_NE(made, 0u);
  ASSERT_NE(rig.Instance(made), nullptr);
  EXPECT_EQ(rig.Instance(made)->m_uRequestedSound, rig.Id("Horn"));
  EXPECT_EQ(rig.Instance(made)->m_Target, Ref(root)) << "a default instance plays at the scene's root";
  EXPECT_EQ(SoundCreate(0), 0u);

  // The speaker's parent group plays it, at the speaker's place in the group.
  const std::uint32_t played = GeomPlaySound(Ref(speaker), Sound("Bell"));
  ASSERT_NE(played, 0u);
  EXPECT_EQ(rig.Instance(played)->m_Target, Ref(stage));
  EXPECT_EQ(rig.Instance(played)->m_uRequestedSound, rig.Id("Bell"));
  EXPECT_EQ(GeomPlaySound(Ref(root), Sound("Bell")) != 0, true) << "a geom without a parent plays it itself";
  rig.Frame(0.0f);
  ASSERT_NE(rig.LastPlay(played), nullptr);
  EXPECT_FLOAT_EQ(rig.LastPlay(played)->Position().x, 100.0f);
  EXPECT_FLOAT_EQ(rig.LastPlay(played)->Position().z, 10.0f);

  // The play position wraps at the sound's length; the value is the time the engine gave the
  // instance, at least 0.3 s.
  rig.Run(1.5f);
  EXPECT_FLOAT_EQ(SoundGetPlayTime(made), 1.5f);
  rig.Run(1.0f);
  EXPECT_FLOAT_EQ(SoundGetPlayTime(made), 0.5f);
  EXPECT_FLOAT_EQ(SoundGetPlayTime(played), 2.5f);
  EXPECT_FLOAT_EQ(SoundGetValue(made), 2.0f);
  EXPECT_FLOAT_EQ(SoundGetValue(SoundCreate(Sound("Blip"))), 0.3f);

  SoundSetFlag2(made, false);
  EXPECT_EQ(rig.Instance(made)->m_uFlags & 0x2u, 0u);
  SoundSetFlag2(made, true);
  EXPECT_EQ(rig.Instance(made)->m_uFlags & 0x2u, 0x2u);

  // A stop notification reaches the geom when the script releases the instance.
  SoundAddStopNotify(Ref(speaker), made);
  SoundAddStopNotify(stale, made);  // a geom that is gone is not listed
  EXPECT_EQ(rig.engine.NodePool().Values(rig.Instance(made)->m_uStopNotify), std::vector<std::uint32_t>{Ref(speaker)});
  EXPECT_EQ(SoundRelease(made), 1);
  EXPECT_EQ(rig.Instance(made), nullptr);
  EXPECT_EQ(test::RecordingEvent::log, std::vector<std::string>{Msg("MSG_SOUNDNOTIFYSTOPPED")});
  EXPECT_EQ(SoundRelease(made), 0) << "released already";
}

TEST_F(ZScriptEngineNativesSoundTest, PercentIsTheWholePartClampedToAHundred) {
  const std::uint32_t instance = SoundCreate(Sound("Horn"));
  const struct {
    float value;
    int stored;
  } cases[] = {{150.0f, 100}, {100.0f, 100}, {37.9f, 37}, {0.9f, 0}, {-5.0f, 0},
               {std::numeric_limits<float>::quiet_NaN(), 0}, {std::numeric_limits<float>::infinity(), 100}};
  for (const auto& c : cases) {
    SoundSetPercent(instance, 50.0f);
    SoundSetPercent(instance, c.value);
    EXPECT_EQ(rig.Instance(instance)->m_nBaseVolume, c.stored) << c.value;
  }
}

// An instance id the engine does not know, or no sound engine at all: nothing is made, nothing
// is read and nothing is changed. No geom holds an instance as a sound geom.
TEST_F(ZScriptEngineNativesSoundTest, UnknownInstancesAndNoEngineAnswerZero) {
  const std::uint32_t kept = SoundCreate(Sound("Horn"));
  const std::uint32_t flags = rig.Instance(kept)->m_uFlags;
  const std::uint32_t unknown = kept + 1000;
  EXPECT_EQ(SoundGetPlayTime(unknown), 0.0f);
  EXPECT_EQ(SoundGetValue(unknown), 0.0f);
  EXPECT_EQ(SoundRelease(unknown), 0);
  SoundSetPercent(unknown, 40.0f);
  SoundSetFlag2(unknown, false);
  SoundAddStopNotify(Ref(speaker), unknown);
  EXPECT_EQ(rig.CountInstances(), 1);
  EXPECT_EQ(rig.Instance(kept)->m_uFlags, flags);
  EXPECT_EQ(SoundObjectGetInstance(Ref(speaker)), 0u) << "not a sound geom";

  rig.engine.Shutdown();
  EXPECT_EQ(SoundCreate(Sound("Horn")), 0u);
  EXPECT_EQ(GeomPlaySound(Ref(speaker), Sound("Bell")), 0u);
  EXPECT_EQ(SoundGetValue(kept), 0.0f);
  EXPECT_EQ(SoundRelease(kept), 0);
  EXPECT_NE(rig.Instance(kept), nullptr);
  EXPECT_EQ(SoundObjectGetInstance(Ref(speaker)), 0u);
}

// The scene's resources: "Sounds/Door" names the sound Horn, "Sounds/Note" is a text without
// object.
class ZScriptEngineNativesResourceTest : public ZScriptEngineNativesSoundTest {
 protected:
  ZScriptEngineNativesResourceTest() : sys(nullptr) {
    ZResourceDesc door;
    door.name = "Door";
    door.hasObject = true;
    door.object = rig.Id("Horn");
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
  EXPECT_EQ(ResourceGetObject("Sounds/Door"), rig.Id("Horn"));
  EXPECT_EQ(ResourceGetObject("Sounds/Note"), 0u) << "an entry without object";
  EXPECT_EQ(ResourceGetObject("Sounds/Bell"), 0u);
  EXPECT_EQ(ResourceGetObject(""), 0u);

  const std::uint32_t instance = SoundCreateByName("Sounds/Door");
  ASSERT_NE(instance, 0u);
  EXPECT_EQ(rig.Instance(instance)->m_uRequestedSound, rig.Id("Horn"));
  EXPECT_EQ(SoundCreateByName("Sounds/Note"), 0u);
  EXPECT_EQ(SoundCreateByName(nullptr), 0u);
  EXPECT_EQ(rig.CountInstances(), 1);

  sys.SetEngineDataBase(nullptr);  // no scene database: no resources
  EXPECT_FALSE(HasResource("Sounds/Door"));
  EXPECT_EQ(ResourceGetObject("Sounds/Door"), 0u);
  EXPECT_EQ(SoundCreateByName("Sounds/Door"), 0u);
}

}  // namespace
}  // namespace vq
