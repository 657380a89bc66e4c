// A scene database over a recording sound engine and the scene side of the sound
// (ZDllSoundScene), made as the game makes them for a scene, with the sound definitions built
// from the description the test gives.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/soundengine/ZAudioControllerManager.h"
#include "engine/audio/soundengine/ZDllSoundScene.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/package/ZScenePackage.h"
#include "tests/engine/audio/soundengine/RecordingSoundEngine.h"
#include "tests/engine/enginedata/SceneDatabaseFixtures.h"
#include "tools/vqtool/sound/VqSoundDefinitions.h"

namespace vq::test {

class SoundSceneFixture : public ::testing::Test {
 protected:
  // The sound description the scene's "snd" block is built from.
  virtual const char* SoundDescription() const = 0;

  void SetUp() override {
    sys = std::make_unique<ZSysInterface>(nullptr);
    ASSERT_TRUE(FinaliseSceneClassRegistries());
    std::string error;
    ASSERT_TRUE(tool::BuildSoundDefinitions(SoundDescription(), "scene", definitions, error)) << error;
  }
  void TearDown() override {
    db.reset();
    sound.reset();
    engine.reset();
    sys.reset();
  }

  // A fresh engine, its scene side and a scene database over them, loading the package (with
  // the saved state when one is given).
  bool Load(const ZScenePackageFiles& files, const std::vector<std::uint8_t>* control = nullptr,
            const std::vector<std::uint8_t>* data = nullptr) {
    db.reset();
    sound.reset();
    engine.reset();
    engine = std::make_unique<RecordingSoundEngine>();
    engine->Init();
    sound = std::make_unique<ZDllSoundScene>(engine.get());
    ZSceneSubsystems parts = recorder.All(false);
    parts.sound = sound.get();
    db = std::make_unique<ZEngineDataBase>("t", &parts);
    if (control && data) db->SetStateToLoad(*control, *data);
    sound->SetScenePath("t");  // as a scene opened by name hands it over
    const bool loaded = db->LoadScene("t", files);
    sys->UnlockAllocations();  // as the game's frames run after a load
    return loaded;
  }

  // The save holds the host's clocks and the random state: fixed, so two saves compare.
  void PinHostClocks() {
    ZFrameTimer& timer = sys->Timer();
    timer.m_fRealTime_ = timer.m_fActualTime_ = 1.0;
    timer.m_fRealTimeOffset = 0.0;
    timer.m_lRealTicks = timer.m_lPrevRealTicks = 1024;
    timer.m_fRealTimeDelta = timer.m_fActualTimeDelta = timer.DeltaFrameTime = 1.0f / 30;
    timer.CycSec = 1e9f;
    sys->SetRandomSeed(7, __FILE__, __LINE__);
  }

  ZAudioControllerManager controllerTypes;  // the component instances save their controllers through it
  tool::SoundDefinitionBlock definitions;
  ZRecordingSubsystems recorder;
  std::unique_ptr<ZSysInterface> sys;
  std::unique_ptr<RecordingSoundEngine> engine;
  std::unique_ptr<ZDllSoundScene> sound;
  std::unique_ptr<ZEngineDataBase> db;
};

}  // namespace vq::test
