#include "engine/audio/soundengine/_wintel/ZDllSoundWintel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "common/basic/ZByteOrder.h"
#include "common/basic/ZMemory.h"
#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/audio/soundengine/_wintel/ZSoundWintelModule.h"
#include "engine/audio/synth/ZSynthCommands.h"
#include "engine/audio/synth/_wintel/dieselpower/ZSynthDP.h"
#include "engine/audio/synth/_wintel/directsound/ZSynthDS.h"
#include "engine/system/_wintel/ZSysFileWintel.h"
#include "tests/engine/audio/synth/SoundBank.h"
#include "platform/os/OsThread.h"
#include "tests/engine/audio/soundengine/_wintel/SoundWintelRig.h"
#include "tests/engine/audio/synth/_wintel/NullDeviceRig.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqTestSupport.h"
#include "tools/vqtool/sound/VqSoundDefinitions.h"

namespace vq {
namespace {

// An engine on the scripted null device, with ini keys and user settings of the case's own.
struct EngineRig {
  test::ScopedBackendDescriptors keep;
  test::NullDeviceRig rig;
  std::shared_ptr<std::atomic<bool>> deviceOpens = std::make_shared<std::atomic<bool>>(true);
  test::VariableHost ini;
  test::VariableHost userHost;
  CConfiguration user{userHost};
  std::unique_ptr<ZDllSoundWintel> engine = std::make_unique<ZDllSoundWintel>();

  EngineRig() {
    rig.script->hardwareVoices = 128;
    auto open = rig.Opener();
    auto opens = deviceOpens;
    auto opener = [open, opens]() -> dsound::Device* { return opens->load() ? open() : nullptr; };
    engine->SetDeviceOpeners({opener, opener});
    engine->SetVariables(&ini);
    engine->SetConfiguration(&user);
  }
  ZSynthWintel* Synth() { return engine->Runner().GetSynth(); }
  ZSynthDS* DirectSound() { return dynamic_cast<ZSynthDS*>(Synth()); }
};

// Each ini key and user setting changes what it is for in the running engine.
TEST(DllSoundWintel, EachSettingShapesTheStartedEngine) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> ini, user;
    std::function<void(EngineRig&)> check;
  };
  const Case cases[] = {
      {"defaults", {}, {}, [](EngineRig& r) {
         EXPECT_EQ(r.engine->GetBackendCount(), 1);
         ASSERT_NE(r.DirectSound(), nullptr);
         EXPECT_EQ(r.Synth()->GetVoiceCount(), 124);
         EXPECT_EQ(r.Synth()->GetStreamCount(), 4);
         EXPECT_TRUE(r.DirectSound()->IsEaxInUse());
         EXPECT_TRUE(r.DirectSound()->UsesHardware());
         EXPECT_TRUE(r.engine->IsEnvironmentMorphOn());
         EXPECT_TRUE(r.engine->GetAppliedEax());
       }},
      {"DieselPower only", {{"EnableDirectSound", "0"}, {"EnableDieselPower", "1"}}, {}, [](EngineRig& r) {
         EXPECT_EQ(r.engine->GetBackendCount(), 1);
         auto* dp = dynamic_cast<ZSynthDP*>(r.Synth());
         ASSERT_NE(dp, nullptr);
         EXPECT_EQ(dp->GetVoiceCount(), 28);
         EXPECT_EQ(dp->GetFlushMask(), 15);  // no "Dp_Flush": every flush
       }},
      {"Dp_Flush", {{"EnableDieselPower", "1"}, {"Dp_Flush", "AllButListener"}}, {{"SoundRender", "dieselpower"}},
       [](EngineRig& r) {
         EXPECT_EQ(r.engine->GetBackendCount(), 2);
         auto* dp = dynamic_cast<ZSynthDP*>(r.Synth());
         ASSERT_NE(dp, nullptr);
         EXPECT_EQ(dp->GetFlushMask(), 7);
       }},
      {"EaxDisable", {{"EaxDisable", ""}}, {}, [](EngineRig& r) {
         ASSERT_NE(r.DirectSound(), nullptr);
         EXPECT_FALSE(r.DirectSound()->IsEaxInUse());
         EXPECT_EQ(r.engine->FindBackend("DirectSound")->eaxSupported, 0);
       }},
      {"NoEnvMorph", {{"NoEnvMorph", ""}}, {}, [](EngineRig& r) { EXPECT_FALSE(r.engine->IsEnvironmentMorphOn()); }},
      {"NumberOfStreams", {{"NumberOfStreams", "2"}}, {}, [](EngineRig& r) {
         EXPECT_EQ(r.Synth()->GetStreamCount(), 2);
       }},
      {"ini NumSoundBuffers", {{"NumSoundBuffers", "10"}}, {}, [](EngineRig& r) {
         EXPECT_EQ(r.user.GetInt("NumSoundBuffers", 0), 10);
         EXPECT_EQ(r.Synth()->GetVoiceCount(), 6);
       }},
      {"user NumSoundBuffers", {}, {{"NumSoundBuffers", "3"}}, [](EngineRig& r) {
         EXPECT_EQ(r.Synth()->GetVoiceCount(), 0);
       }},
      {"UseEAX off", {}, {{"UseEAX", "0"}}, [](EngineRig& r) {
         EXPECT_FALSE(r.DirectSound()->IsEaxInUse());
         EXPECT_FALSE(r.engine->GetAppliedEax());
       }},
      {"ForceSoftBuffers", {}, {{"ForceSoftBuffers", "1"}}, [](EngineRig& r) {
         EXPECT_FALSE(r.DirectSound()->IsEaxInUse());
         EXPECT_FALSE(r.DirectSound()->UsesHardware());
         EXPECT_TRUE(r.engine->GetAppliedEax());  // the wish stands; the soft buffers refuse it
       }},
      {"SoundRender OpenAL", {{"EnableDieselPower", "1"}}, {{"SoundRender", "OpenAL"}}, [](EngineRig& r) {
         EXPECT_NE(r.DirectSound(), nullptr);  // never registered: the first one starts
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineRig r;
    r.ini.vars = c.ini;
    for (const auto& [key, value] : c.user) r.user.SetString(key.c_str(), value.c_str());
    ASSERT_TRUE(r.engine->Init());
    EXPECT_TRUE(r.engine->IsSynthRunning());
    ASSERT_NE(r.Synth(), nullptr);
    c.check(r);
    r.engine->Shutdown();
    EXPECT_EQ(r.Synth(), nullptr);
  }
}

TEST(DllSoundWintel, SoundInfoListsTheBackendsAtEachStart) {
  for (bool info : {false, true}) {
    EngineRig r;
    if (info) r.ini.vars["SoundInfo"] = "";
    test::ScopedLogCapture log;
    ASSERT_TRUE(r.engine->Init());
    EXPECT_EQ(log.Contains("back-end 0 \"DirectSound\""), info);
  }
}

// No back-end, or one that fails to start: the engine runs silent, says so, and nothing it
// does afterwards waits on a synthesiser.
TEST(DllSoundWintel, AnEngineWithoutASynthesiserRunsSilent) {
  for (bool probeFails : {true, false}) {
    SCOPED_TRACE(probeFails ? "no back-end" : "the start fails");
    EngineRig r;
    *r.deviceOpens = !probeFails;
    if (!probeFails) {
      // The device has gone by the time the synthesiser starts.
      r.engine->Runner().SetSynthMaker([](const ZSynthDeviceInfo&) -> std::unique_ptr<ZSynthWintel> {
        return std::make_unique<ZSynthDS>([]() -> dsound::Device* { return nullptr; });
      });
    }
    test::ScopedLogCapture log;
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(r.engine->Init());
    EXPECT_FALSE(r.engine->IsSynthRunning());
    EXPECT_TRUE(log.Contains("runs silent"));
    EXPECT_FALSE(r.engine->Flush());
    r.engine->Shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(3));
  }
}

// A scene's banks lie in its package: with the package mounted in the file services the
// synthesiser reads them from there, by the names the scene database gives.
TEST(DllSoundWintel, TheBanksAreReadFromTheMountedPackage) {
  test::TempDir dir;
  test::SoundBank bank;
  bank.Add(test::PcmHeader(64, 4400));
  const std::vector<std::uint8_t> samples(4464, 0);
  ZSysFileWintel files;
  FsZip_t* zip = files.CreateZip(dir.File("Level.zip").c_str());
  ASSERT_NE(zip, nullptr);
  ASSERT_EQ(files.AddToZip(zip, "SCENES/Level.whd", bank.bytes.data(), std::uint32_t(bank.bytes.size())), 0);
  ASSERT_EQ(files.AddToZip(zip, "SCENES/Level.wav", samples.data(), std::uint32_t(samples.size())), 0);
  files.CloseZip(zip);
  ASSERT_NE(files.MountArchive(dir.File("Level.zip").c_str(), true), nullptr);

  EngineRig r;
  ASSERT_TRUE(r.engine->Init());
  test::ScopedLogCapture log;
  // As a scene load sends them: the stream file (none here) starts the batch.
  r.engine->OpenStreamFile(0, "");
  EXPECT_TRUE(r.engine->LoadHeaders(std::int32_t(bank.bytes.size()), "SCENES/Level.whd"));
  EXPECT_TRUE(r.engine->LoadSamples(std::int32_t(samples.size()), "SCENES/Level.wav"));
  // Not in the package: neither on the disk.
  r.engine->OpenStreamFile(0, "");
  EXPECT_TRUE(r.engine->LoadSamples(std::int32_t(samples.size()), "SCENES/Other.wav"));
  EXPECT_FALSE(log.Contains("\"SCENES/Level.whd\" cannot be read")) << "the banks come from the package";
  EXPECT_FALSE(log.Contains("\"SCENES/Level.wav\" cannot be read"));
  EXPECT_FALSE(log.Contains("were announced"));
  EXPECT_TRUE(log.Contains("\"SCENES/Other.wav\" cannot be read"));
  r.engine->Shutdown();
}

// A changed EAX wish takes effect at the end of a scene by a new synthesiser; an unchanged one
// keeps the running synthesiser.
TEST(DllSoundWintel, ASceneEndRestartsTheSynthesiserWhenTheEaxWishChanged) {
  EngineRig r;
  int made = 0;
  auto open = r.rig.Opener();
  r.engine->Runner().SetSynthMaker([&made, open](const ZSynthDeviceInfo&) -> std::unique_ptr<ZSynthWintel> {
    ++made;
    return std::make_unique<ZSynthDS>(open);
  });
  ASSERT_TRUE(r.engine->Init());
  ASSERT_TRUE(r.DirectSound()->IsEaxInUse());
  r.engine->EndScene();
  EXPECT_EQ(made, 1);
  r.user.SetInt("UseEAX", 0);
  r.engine->EndScene();
  EXPECT_EQ(made, 2);
  ASSERT_NE(r.DirectSound(), nullptr);
  EXPECT_FALSE(r.DirectSound()->IsEaxInUse());
  EXPECT_FALSE(r.engine->GetAppliedEax());
  r.engine->EndScene();
  EXPECT_EQ(made, 2);
}

// The platform engine keeps its listening points through ResetListenerState and ResetScene2;
// a scene's reset still clears them, as the engine's own ResetScene2 does.
TEST(DllSoundWintel, OnlyASceneResetClearsThePlatformEnginesListeningPoints) {
  EngineRig r;
  r.engine->Init();
  const auto listen = [&] {
    r.engine->SetPointListenerMode(true);
    ASSERT_TRUE(r.engine->SetListeningPoint(2, 1, 77));
  };
  const auto kept = [&] { return r.engine->IsPointListenerMode() && r.engine->GetListeningPoint(2).active; };
  listen();
  r.engine->ResetListenerState();
  EXPECT_TRUE(kept());
  r.engine->ResetScene2();
  EXPECT_TRUE(kept());
  r.engine->ResetScene();
  EXPECT_FALSE(kept());
  listen();
  r.engine->ZDllSound::ResetScene2();
  EXPECT_FALSE(kept());
  r.engine->Shutdown();
}

// A restart gives the instances of the scene no voice of the old synthesiser; without a
// running synthesiser it starts none.
TEST(DllSoundWintel, ARestartForgetsEveryVoice) {
  EngineRig r;
  int made = 0;
  auto open = r.rig.Opener();
  r.engine->Runner().SetSynthMaker([&made, open](const ZSynthDeviceInfo&) -> std::unique_ptr<ZSynthWintel> {
    ++made;
    return std::make_unique<ZSynthDS>(open);
  });
  ASSERT_TRUE(r.engine->Init());
  r.engine->StartScene("level");
  ZSoundInstance* instance = r.engine->AllocInstance();
  ASSERT_NE(instance, nullptr);
  instance->m_iVoice = 3;
  r.engine->RestartSynth();
  EXPECT_EQ(made, 2);
  EXPECT_NE(r.Synth(), nullptr);
  EXPECT_EQ(instance->m_iVoice, -1);
  r.engine->StopSynth();
  instance->m_iVoice = 3;
  r.engine->RestartSynth();
  EXPECT_EQ(made, 2);
  EXPECT_EQ(r.Synth(), nullptr);
  EXPECT_EQ(instance->m_iVoice, 3);
}

// After a synthesiser that did not answer its stop, the engine writes into the fresh
// command area the next synthesiser reads.
TEST(DllSoundWintel, AStuckSynthesiserLeavesTheEngineANewCommandArea) {
  EngineRig r;
  auto gate = std::make_shared<os::OsEvent>(true, true);
  auto open = r.rig.Opener();
  struct Gated : ZSynthDS {
    Gated(DeviceOpener opener, std::shared_ptr<os::OsEvent> g) : ZSynthDS(std::move(opener)), gate(std::move(g)) {}
    void ExecuteCommands() override {
      gate->Wait();
      ZSynthDS::ExecuteCommands();
    }
    std::shared_ptr<os::OsEvent> gate;
  };
  r.engine->Runner().SetSynthMaker([open, gate](const ZSynthDeviceInfo&) -> std::unique_ptr<ZSynthWintel> {
    return std::make_unique<Gated>(open, gate);
  });
  r.engine->Runner().SetStopTimeout(100);
  ASSERT_TRUE(r.engine->Init());
  gate->Reset();
  r.engine->MarkCommandsPending();  // a batch the synthesiser will sit on
  {
    test::ScopedLogCapture log;
    r.engine->StopSynth();
  }
  ASSERT_EQ(r.engine->Runner().GetAbandonedCount(), 1);
  r.engine->Commands().Rewind();
  ASSERT_TRUE(r.engine->WriteListenerCommand());
  EXPECT_EQ(LoadLE32(r.engine->Runner().GetCommandArea()), std::uint32_t(SYNTHCMD_LISTENER));
  gate->Set();
}

TEST(DllSoundWintel, TheVideoPlayerBorrowsTheDirectSoundDevice) {
  EngineRig r;
  EXPECT_EQ(r.engine->GetDirectSound(), nullptr);
  ASSERT_TRUE(r.engine->Init());
  ASSERT_NE(r.DirectSound(), nullptr);
  EXPECT_EQ(r.engine->GetDirectSound(), r.DirectSound()->GetDevice());
  EXPECT_NE(r.engine->GetDirectSound(), nullptr);
  r.engine->Shutdown();
  EXPECT_EQ(r.engine->GetDirectSound(), nullptr);

  EngineRig dp;
  dp.ini.vars = {{"EnableDirectSound", "0"}, {"EnableDieselPower", "1"}};
  ASSERT_TRUE(dp.engine->Init());
  EXPECT_EQ(dp.engine->GetDirectSound(), nullptr);
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

// The play record an instance makes, as the synthesiser reads it back.
struct PlayRig : test::SceneTest {
  PlayRig() : test::SceneTest(test::RoomSceneSizes()) {}
  ZDllSoundWintel engine;

  ZPlayCommand Fill(ZSoundInstance& instance) {
    engine.Commands().Rewind();
    ZPlayCommand command;
    command.instanceId = 9;
    EXPECT_TRUE(engine.FillPlayCommand(instance, command));
    engine.Commands().End();
    ZSynthRecordReader reader(engine.Runner().GetCommandArea(), ZDllSoundWintel::kCommandCapacity, ZSynthRecordReader::kCommands);
    ZSynthRecord record;
    EXPECT_EQ(reader.Next(record), ZSynthRecordReader::kRecord);
    ZPlayCommand read;
    EXPECT_TRUE(ReadPlayCommand(record, read));
    EXPECT_EQ(read.instanceId, 9u);
    return read;
  }
};

void Place(ZSoundInstance& s, std::int32_t kind) {
  s.m_iCategory = kind;
  s.m_nBaseVolume = 80;
  s.m_afVolume[0] = 0.5f;
  s.m_fGain = 0.5f;
  s.m_iPitch = -250;
  s.m_iPan = -4000;
  s.m_vWorldPosition = {100, 200, 300};
  s.m_vWorldDirection = {0, 0, 1};
  s.m_fNear = 150;
  s.m_fRangeScale = 2;
  s.m_fFar = 9000;
  s.m_fInnerCone = 360;
  s.m_fOuterCone = 360;
  s.m_iOuterVolume = -12;
  s.m_afPlanar[0] = -6, s.m_afPlanar[1] = 0.25f, s.m_afPlanar[2] = -0.5f, s.m_afPlanar[3] = 7;
}

TEST_F(PlayRig, EachKindFillsItsOwnRecord) {
  engine.SetVolumeScale(50);
  struct Case {
    std::int32_t kind;
    std::uint32_t opcode;
    std::int32_t sentKind;
  };
  for (const Case& c : {Case{0, SYNTHCMD_PLAY3D, 0}, Case{10, SYNTHCMD_PLAY3D, 10}, Case{11, SYNTHCMD_PLAYPOSITIONED, 11},
                        Case{3, SYNTHCMD_PLAY, 2}, Case{2, SYNTHCMD_PLAY, 2}}) {
    SCOPED_TRACE(c.kind);
    ZSoundInstance s;
    Place(s, c.kind);
    const ZPlayCommand p = Fill(s);
    EXPECT_EQ(p.opcode, c.opcode);
    EXPECT_EQ(p.kind, c.sentKind);
    // 80 × 0.5 composite, × 0.5 volume scale, × 0.5 gain.
    EXPECT_FLOAT_EQ(p.volume, 10.0f);
    EXPECT_EQ(p.pitch, -250);
    if (c.opcode == SYNTHCMD_PLAY3D) {
      EXPECT_EQ(p.position[2], 300.0f);
      EXPECT_EQ(p.coneOrientation[2], 1.0f);
      EXPECT_EQ(p.velocity[0] + p.velocity[1] + p.velocity[2], 0.0f);
      EXPECT_FLOAT_EQ(p.minDistance, 300.0f);  // near × range scale
      EXPECT_FLOAT_EQ(p.maxDistance, 9000.0f);
      EXPECT_FLOAT_EQ(p.coneOutsideVolume, c.kind == 0 ? -1200.0f : -12.0f);
    } else if (c.opcode == SYNTHCMD_PLAYPOSITIONED) {
      EXPECT_FLOAT_EQ(p.attenuationDb, -6.0f);
      EXPECT_FLOAT_EQ(p.x, 0.25f);
      EXPECT_FLOAT_EQ(p.y, -0.5f);
      EXPECT_FLOAT_EQ(p.fourth, 7.0f);
    } else {
      EXPECT_EQ(p.pan, -4000);
    }
  }
}

// A narrow cone with the game's camera set is weighed at the camera, 180 units up, and the
// device gets an open cone; without the camera the device draws the cone itself.
TEST_F(PlayRig, ACameraListenerHearsTheConeFromTheEngine) {
  ZGEOM* camera = MakeGeomOf(test::kTestGeomConstant, "Camera");
  camera->GetBaseGeom()->SetPosition(ZVec3{100, 20, 300 - 1000});  // behind the source, ear at y 200
  ZSoundInstance s;
  Place(s, 0);
  s.m_fInnerCone = 60;
  s.m_fOuterCone = 120;
  ZPlayCommand p = Fill(s);
  EXPECT_FLOAT_EQ(p.volume, 20.0f);  // composite × gain, the device's cone
  EXPECT_EQ(p.coneInside, 60.0f);
  EXPECT_EQ(p.coneOutside, 120.0f);

  engine.SetCamera1(camera);
  p = Fill(s);
  EXPECT_FLOAT_EQ(p.volume, s.AudibleVolume(ZVec3{100, 200, -700}));
  EXPECT_LT(p.volume, 10.0f);  // behind the cone: quieter
  EXPECT_EQ(p.coneInside, 360.0f);
  EXPECT_EQ(p.coneOutside, 360.0f);

  // A cone pointing up at a camera 180 units too low to be inside it: the ear above the
  // camera is inside.
  ZSoundInstance up;
  Place(up, 0);
  up.m_vWorldPosition = {0, 0, 0};
  up.m_vWorldDirection = {0, 1, 0};
  up.m_fInnerCone = 60;
  up.m_fOuterCone = 120;
  camera->GetBaseGeom()->SetPosition(ZVec3{0, 20, -100});
  ZVec3 at;
  camera->GetWorldPosition(at);
  ASSERT_FLOAT_EQ(at.z, -100.0f);
  EXPECT_FLOAT_EQ(Fill(up).volume, 20.0f);

  engine.SetPointListenerMode(true);
  p = Fill(s);
  EXPECT_EQ(p.coneInside, 60.0f);
  ZGEOM::DeleteGeom(camera);
}

TEST_F(PlayRig, AGroupsPitchIsAdded) {
  tool::SoundDefinitionBlock block;
  std::string error;
  ASSERT_TRUE(tool::BuildSoundDefinitions("group Master pitch 300\n", "test", block, error)) << error;
  ASSERT_TRUE(engine.SetSoundDefinitions(block.bytes));
  ZSoundInstance s;
  Place(s, 3);
  s.m_uGroup = block.ids.at("Master");
  EXPECT_EQ(Fill(s).pitch, -250 + 300);
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

struct SoundWintelModuleTest : test::SceneTest {
  SoundWintelModuleTest() : test::SceneTest(test::RoomSceneSizes()) {}
};

// The system interface reaches the engine as a sound module made by name.
TEST_F(SoundWintelModuleTest, IsMadeByNameAndPassesItsCallsOn) {
  test::ScopedBackendDescriptors keep;
  test::NullDeviceRig rig;
  if (!IsSoundModuleName(ZSoundWintelModule::kName)) {
    ASSERT_TRUE(ZSoundWintelModule::Register());
  }
  EXPECT_FALSE(ZSoundWintelModule::Register());  // a name is registered once
  ZSoundModule* module = CreateSoundModule("wintel");
  auto* wintel = dynamic_cast<ZSoundWintelModule*>(module);
  ASSERT_NE(wintel, nullptr);
  test::VariableHost ini;
  test::VariableHost userHost;
  CConfiguration user(userHost);
  wintel->Engine().SetVariables(&ini);
  wintel->Engine().SetConfiguration(&user);
  wintel->Engine().SetDeviceOpeners({rig.Opener(), rig.Opener()});
  ASSERT_TRUE(module->Startup());
  EXPECT_NE(wintel->Engine().Runner().GetSynth(), nullptr);
  module->Update();
  module->SetPaused(true, true);
  EXPECT_TRUE(module->IsPaused());
  EXPECT_TRUE(wintel->Engine().IsPaused());
  module->SetPaused(false, true);
  EXPECT_FALSE(module->IsPaused());
  module->Shutdown();
  EXPECT_EQ(wintel->Engine().Runner().GetSynth(), nullptr);
  ZDelete(module);
}

}  // namespace
}  // namespace vq
