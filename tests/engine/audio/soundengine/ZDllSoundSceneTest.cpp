// The sound engine as the scene database's sound subsystem: a scene package carrying sound
// definitions, a sound graph and wave files loads into the engine in the engine's order, a
// missing wave file fails only its own load, damaged definitions or graphs leave the scene
// silent with one message, and a saved scene gives its sounds back.
#include "engine/audio/soundengine/ZDllSoundScene.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/audio/soundengine/ZAudioControllerManager.h"
#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/audio/soundengine/ZSoundGraph.h"
#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/package/ZScenePackage.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "tests/engine/audio/soundengine/SoundSceneFixture.h"
#include "tests/engine/enginedata/SceneDatabaseFixtures.h"
#include "tests/support/VqSoundGraphPortal.h"
#include "tests/support/VqTestSupport.h"
#include "tools/vqtool/sound/VqSoundDefinitions.h"
#include "tools/vqtool/sound/VqSoundGraphWrite.h"

namespace vq {
namespace {

constexpr std::int32_t kRoom = 0x100021;
constexpr std::int32_t kObject = 0x200002;

const char* SceneSounds() {
  return R"(
stream "level.str"
sample Wave wave 64 length 1.0
sound Loop sample Wave category 3 loop
sound Ui sample Wave category 3
group Master volume 0.8 max 8 members 2
group Sfx parent Master
)";
}

// Hall (graph room 0, with an environment block) and Cellar (1), joined by a door.
tool::VqSoundGraphContents SceneGraph() {
  tool::VqSoundGraphContents g;
  g.rooms.resize(2);
  g.rooms[0].name = "Hall";
  g.rooms[0].hasEnvironment = true;
  g.rooms[0].environment.fill(0xA5);
  g.rooms[1].name = "Cellar";
  g.portals.push_back(test::PortalQuad("door", 0, 1, 1000, 400, 1.0f));
  return g;
}

ZSceneDesc SoundScene() {
  ZSceneDesc s;
  s.geoms = {test::Geom("Hall", kRoom, {test::Geom("Crate", kObject)}), test::Geom("Cellar", kRoom)};
  return s;
}

// A load record of a batch as "opcode size name", any other record as its opcode.
std::vector<std::string> Describe(const std::vector<test::Batch>& batches) {
  std::vector<std::string> out;
  for (const test::Batch& batch : batches)
    for (const test::BatchRecord& r : batch) {
      std::string line = std::to_string(r.opcode);
      ZSynthRecord record{r.opcode, std::uint32_t(r.bytes.size()), r.bytes.data()};
      std::int32_t size = 0;
      char name[synthrec::kFileNameSize];
      if ((r.opcode == SYNTHCMD_OPENSTREAMFILE || r.opcode == SYNTHCMD_LOADHEADERS ||
           r.opcode == SYNTHCMD_LOADSAMPLES) &&
          ReadLoadCommand(record, size, name))
        line += " " + std::to_string(size) + " " + name;
      out.push_back(line);
    }
  return out;
}

const std::string kOpen = std::to_string(SYNTHCMD_OPENSTREAMFILE) + " 0 level.str";
const std::string kHeaders = std::to_string(SYNTHCMD_LOADHEADERS) + " 10 t.whd";
const std::string kSamples = std::to_string(SYNTHCMD_LOADSAMPLES) + " 11 t.wav";
const std::string kSceneStart = std::to_string(SYNTHCMD_SCENESTART);

class SceneSoundTest : public test::SoundSceneFixture {
 protected:
  const char* SoundDescription() const override { return SceneSounds(); }
  void SetUp() override {
    test::SoundSceneFixture::SetUp();
    std::string error;
    ASSERT_TRUE(tool::WriteSoundGraph(SceneGraph(), graph, error)) << error;
  }

  // The scene's package with its sound files.
  ZScenePackageFiles Package() const {
    ZScenePackageFiles files = test::Files(SoundScene());
    files.Set(ZSceneDataKind::kSnd, definitions.bytes);
    files.Set(ZSceneDataKind::kSgp, graph);
    files.Set(ZSceneDataKind::kWhd, std::vector<std::uint8_t>(10, 1));
    files.Set(ZSceneDataKind::kWav, std::vector<std::uint8_t>(11, 2));
    return files;
  }
  ZROOM* Room(const char* path) { return static_cast<ZROOM*>(db->GetRoot()->FindByPath(path)); }
  std::uint32_t Id(const char* name) const { return definitions.ids.at(name); }
  std::vector<std::uint8_t> graph;
};

TEST_F(SceneSoundTest, ASceneLoadHandsItsSoundToTheEngineInItsOrder) {
  ASSERT_TRUE(Load(Package())) << db->LastLoadError();
  EXPECT_STREQ(engine->Definitions().GetStreamFileName(), "level.str");
  EXPECT_EQ(engine->Definitions().GetRecordCount(kSndKindSound), 2u);
  // The three loads go out as one batch, then the scene starts.
  EXPECT_EQ(Describe(engine->batches), (std::vector<std::string>{kOpen, kHeaders, kSamples, kSceneStart}));
  ASSERT_NE(engine->batches.size(), 0u);
  EXPECT_EQ(engine->batches.front().size(), 3u);
  // The graph holds the rooms of the scene.
  ASSERT_NE(engine->GetSoundGraph(), nullptr);
  EXPECT_EQ(Room("Hall")->m_lSoundGraphNode, 0);
  EXPECT_EQ(Room("Cellar")->m_lSoundGraphNode, 1);
  EXPECT_NE(engine->GetSoundGraph()->GetEnvironmentBlock(0), nullptr);
  EXPECT_TRUE(sound->GetFailure().empty());

  // Its sounds play, and the database finds them by handle.
  const std::uint32_t handle = engine->Create2DInstance(Id("Ui"));
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(db->GetSoundInstance(handle), engine->GetInstance(handle));
  EXPECT_EQ(db->GetSoundInstanceHandle(engine->GetInstance(handle)), handle);
  EXPECT_EQ(db->GetSoundInstance(handle + 512), nullptr);

  // Frames update the engine (a headless scene has no render camera: the crate listens); the
  // scene's close ends its sound.
  engine->SetCamera2(db->GetRoot()->FindByPath("Hall\\Crate"));
  engine->batches.clear();
  test::TickFrame(*sys, *db, 1);
  EXPECT_FALSE(engine->Last(SYNTHCMD_PLAY).empty()) << "the frame's batch starts the sound";
  db->CloseScene();
  EXPECT_EQ(engine->GetSoundGraph(), nullptr);
  EXPECT_EQ(engine->Definitions().GetRecordCount(kSndKindSound), 0u);
  EXPECT_EQ(engine->Last(SYNTHCMD_SCENEEND).size(), 1u);
}

// Each tick reads the synthesiser's replies to the previous batch on the game's thread, before
// the frame's events run, and updates the engine once.
TEST_F(SceneSoundTest, EachTickReadsTheRepliesThenUpdatesTheEngineOnce) {
  ASSERT_TRUE(Load(Package())) << db->LastLoadError();
  const std::uint32_t handle = engine->Create2DInstance(Id("Loop"));
  ASSERT_NE(handle, 0u);
  engine->SetCamera2(db->GetRoot()->FindByPath("Hall\\Crate"));
  test::TickFrame(*sys, *db, 1);
  const std::uint32_t frames = engine->GetFrameCounter();
  const int releases = engine->releases;
  engine->SetReplies({{SYNTHREPLY_VOICEINDEX, handle, 5}});
  test::TickFrame(*sys, *db, 2);
  EXPECT_EQ(engine->GetInstance(handle)->m_iVoice, 5);
  EXPECT_EQ(engine->releases, releases + 1) << "the reply block is handed back";
  EXPECT_EQ(engine->GetFrameCounter(), frames + 1);
}

// A missing wave file is passed as size -1: that load alone fails, and what was written before
// it still reaches the synthesiser.
TEST_F(SceneSoundTest, AMissingWaveFileFailsOnlyItsOwnLoad) {
  struct Case {
    const char* what;
    bool headers, samples;
    std::vector<std::string> batches;
  } cases[] = {
      {"no headers", false, true, {kOpen, kSamples, kSceneStart}},
      {"no samples", true, false, {kOpen, kHeaders, kSceneStart}},
      {"neither", false, false, {kOpen, kSceneStart}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZScenePackageFiles files = Package();
    if (!c.headers) files.Remove(ZSceneDataKind::kWhd);
    if (!c.samples) files.Remove(ZSceneDataKind::kWav);
    ASSERT_TRUE(Load(files)) << db->LastLoadError();
    EXPECT_EQ(Describe(engine->batches), c.batches);
    EXPECT_EQ(engine->Definitions().GetRecordCount(kSndKindSound), 2u);
    EXPECT_NE(engine->GetSoundGraph(), nullptr);
    EXPECT_TRUE(sound->GetFailure().empty());
  }
}

// Damaged definitions or a damaged graph: one message names the file and the reason, the
// scene loads and plays silent, with neither the definitions nor the graph in the engine.
TEST_F(SceneSoundTest, DamagedSoundDataLeavesTheSceneSilentWithOneMessage) {
  using Damage = void (*)(std::vector<std::uint8_t>&, const tool::SoundDefinitionBlock&);
  struct Case {
    const char* what;
    ZSceneDataKind kind;
    Damage damage;
    const char* file;
    const char* reason;
  } cases[] = {
      {"a handle array counting above its capacity", ZSceneDataKind::kSnd,
       [](std::vector<std::uint8_t>& b, const tool::SoundDefinitionBlock& d) {
         StoreLE16(b.data() + d.ids.at("Master") + snd::kGroupMembers + snd::kArrayCount, 3);
       },
       "\"t.snd\"", "above its capacity"},
      {"a group cycle", ZSceneDataKind::kSnd,
       [](std::vector<std::uint8_t>& b, const tool::SoundDefinitionBlock& d) {
         StoreLE32(b.data() + d.ids.at("Master") + snd::kGroupParent, d.ids.at("Sfx"));
       },
       "\"t.snd\"", "cycle"},
      {"a header outside the block", ZSceneDataKind::kSnd,
       [](std::vector<std::uint8_t>& b, const tool::SoundDefinitionBlock&) {
         StoreLE32(b.data(), std::uint32_t(b.size()));
       },
       "\"t.snd\"", "runs past the block"},
      {"graph counts beyond the file", ZSceneDataKind::kSgp,
       [](std::vector<std::uint8_t>& b, const tool::SoundDefinitionBlock&) { StoreLE32(b.data(), 0x00FFFFFF); },
       "\"t.sgp\"", "run past the blob"},
      {"an environment section beyond the file", ZSceneDataKind::kSgp,
       [](std::vector<std::uint8_t>& b, const tool::SoundDefinitionBlock&) {
         StoreLE32(b.data() + b.size() - 8, 1000);
       },
       "\"t.sgp\"", "environment section runs past"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZScenePackageFiles files = Package();
    c.damage(files.Mutable(c.kind), definitions);
    test::ScopedLogCapture log;
    ASSERT_TRUE(Load(files)) << db->LastLoadError();
    int messages = 0;
    for (const std::string& line : log.Lines())
      if (line.find("plays silent") != std::string::npos) {
        ++messages;
        EXPECT_NE(line.find(c.file), std::string::npos) << line;
        EXPECT_NE(line.find(c.reason), std::string::npos) << line;
      }
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(engine->Definitions().GetRecordCount(kSndKindSound), 0u);
    EXPECT_EQ(engine->GetSoundGraph(), nullptr);
    EXPECT_EQ(Room("Hall")->m_lSoundGraphNode, -1);
    EXPECT_EQ(Describe(engine->batches), std::vector<std::string>{kSceneStart}) << "no file is loaded";
    EXPECT_EQ(engine->Create2DInstance(Id("Ui")), 0u);
    for (int frame = 1; frame <= 3; ++frame) test::TickFrame(*sys, *db, frame);
    EXPECT_TRUE(db->IsSceneLoaded());
  }
}

// A saved scene keeps its sounds under their handles (generations far above the first), with
// their timing rewritten as their flags ask; a pause is not kept (the loaded scene starts
// unpaused), and saving the loaded scene again gives the bytes of the unpaused save.
TEST_F(SceneSoundTest, ASavedSceneGivesItsSoundsBack) {
  ASSERT_TRUE(Load(Package())) << db->LastLoadError();
  struct Case {
    const char* sound;
    std::uint32_t flags;
    std::int32_t state;
    float offset, remaining;
  } cases[] = {
      {"Loop", ZSoundInstance::kSaveAtPlayPosition, ZSoundInstance::kStateQueued, 0.25f, 0.75f},
      {"Ui", ZSoundInstance::kSaveRestart, ZSoundInstance::kStateQueued, 0.0f, 1.0f},
      {"Loop", 0, ZSoundInstance::kStateQueued, 0.0f, 1.0f},
      {"Ui", 0, ZSoundInstance::kStateStopping, 0.0f, 1.0f},
  };
  constexpr int kCount = int(std::size(cases));
  for (int round = 0; round < 300; ++round) {
    std::uint32_t burnt[kCount];
    for (std::uint32_t& handle : burnt) handle = engine->ObjectManager().Alloc();
    for (std::uint32_t handle : burnt) engine->FreeInstanceByHandle(handle);
  }
  std::vector<std::uint32_t> handles;
  for (const Case& c : cases) {
    handles.push_back(engine->Create2DInstance(Id(c.sound)));
    ASSERT_NE(handles.back(), 0u);
    EXPECT_GE(handles.back() >> sound_object::kGenerationShift, 250u);
    engine->GetInstance(handles.back())->m_uFlags |= c.flags;
  }
  engine->now += 1280;  // 1.25 s in
  const EngineTicks savedAt = engine->now;
  const std::vector<std::uint32_t> sources = engine->GetSources();
  PinHostClocks();
  std::vector<std::uint8_t> control, data;
  ASSERT_TRUE(db->SaveSceneState(control, data));
  engine->SetPaused(true, true);
  ASSERT_TRUE(engine->GetInstance(handles[0])->m_uFlags & ZSoundInstance::kPaused);
  PinHostClocks();
  std::vector<std::uint8_t> pausedControl, pausedData;
  ASSERT_TRUE(db->SaveSceneState(pausedControl, pausedData));

  ASSERT_TRUE(Load(Package(), &pausedControl, &pausedData)) << db->LastLoadError();
  EXPECT_FALSE(engine->HasLoadError());
  EXPECT_FALSE(engine->IsPaused());
  EXPECT_EQ(engine->GetSources(), sources);
  for (int i = 0; i < kCount; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(c.sound) + " flags " + std::to_string(c.flags));
    const ZSoundInstance* loaded = engine->GetInstance(handles[std::size_t(i)]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->m_uRequestedSound, Id(c.sound));
    EXPECT_EQ(loaded->m_iState, c.state);
    EXPECT_NEAR(loaded->m_fStartOffset, c.offset, 1e-4f);
    EXPECT_NEAR(loaded->m_fRemaining, c.remaining, 1e-4f);
    EXPECT_FALSE(loaded->m_uFlags & ZSoundInstance::kPaused);
    if (c.flags) { EXPECT_EQ(loaded->m_lStartTime, savedAt); }
  }
  engine->now = savedAt;
  PinHostClocks();
  std::vector<std::uint8_t> control2, data2;
  ASSERT_TRUE(db->SaveSceneState(control2, data2));
  EXPECT_EQ(control2, control);
  EXPECT_TRUE(data2 == data) << "the loaded scene saves other bytes";
}

// A load that fails after the sound data was handed over leaves nothing of it behind: the next
// scene opened ends the engine's scene first (with no geoms left) and loads its own.
TEST_F(SceneSoundTest, TheNextSceneEndsTheSoundOfALoadThatFailed) {
  ZSceneDesc broken = SoundScene();
  broken.dynamicsBlock = {'B', 'A', 'D', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // refused after the sound
  ZScenePackageFiles files = test::Files(broken);
  for (ZSceneDataKind kind : {ZSceneDataKind::kSnd, ZSceneDataKind::kSgp, ZSceneDataKind::kWhd, ZSceneDataKind::kWav})
    files.Set(kind, Package().Get(kind));
  ASSERT_FALSE(Load(files));
  ASSERT_STREQ(engine->Definitions().GetStreamFileName(), "level.str") << "the sound data was handed over";
  sound->SetScenePath("t");
  EXPECT_EQ(engine->Definitions().GetRecordCount(kSndKindSound), 0u);
  EXPECT_EQ(engine->Last(SYNTHCMD_SCENEEND).size(), 1u);
  engine->batches.clear();
  ASSERT_TRUE(db->LoadScene("t", Package())) << db->LastLoadError();
  EXPECT_EQ(Describe(engine->batches), (std::vector<std::string>{kOpen, kHeaders, kSamples, kSceneStart}));
  EXPECT_NE(engine->GetSoundGraph(), nullptr);
}

// A database made without subsystems hands its sound to the installed scene side.
TEST_F(SceneSoundTest, ADatabaseWithoutSubsystemsUsesTheInstalledSceneSound) {
  engine = std::make_unique<test::RecordingSoundEngine>();
  engine->Init();
  ZDllSoundScene installed;  // the engine in use
  ASSERT_EQ(InstallSceneSound(&installed), nullptr);
  db = std::make_unique<ZEngineDataBase>("t");
  const bool loaded = db->LoadScene("t", Package());
  InstallSceneSound(nullptr);
  ASSERT_TRUE(loaded) << db->LastLoadError();
  EXPECT_STREQ(engine->Definitions().GetStreamFileName(), "level.str");
  EXPECT_NE(engine->GetSoundGraph(), nullptr);
  db.reset();
}

// Without a sound engine the scene side does nothing: the scene loads, has no sound and its
// saved state has no sound part.
TEST_F(SceneSoundTest, WithoutAnEngineTheSceneHasNoSound) {
  ZDllSoundScene none;  // the engine in use, and there is none
  ASSERT_EQ(GetSoundEngine(), nullptr);
  ZSceneSubsystems parts = recorder.All(false);
  parts.sound = &none;
  db = std::make_unique<ZEngineDataBase>("t", &parts);
  ASSERT_TRUE(db->LoadScene("t", Package())) << db->LastLoadError();
  EXPECT_FALSE(none.SavesState());
  EXPECT_EQ(db->GetSoundInstance(1), nullptr);
  EXPECT_EQ(db->GetSoundInstanceHandle(nullptr), 0u);
  test::TickFrame(*sys, *db, 1);
  std::vector<std::uint8_t> control, data;
  ASSERT_TRUE(db->SaveSceneState(control, data));
  // The state holds no sound part: a database without a sound subsystem reads it whole.
  ZSceneSubsystems silent = recorder.All(false);
  db = std::make_unique<ZEngineDataBase>("t", &silent);
  db->SetStateToLoad(control, data);
  EXPECT_TRUE(db->LoadScene("t", Package())) << db->LastLoadError();
}

}  // namespace
}  // namespace vq
