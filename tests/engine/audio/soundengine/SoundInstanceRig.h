// A sound engine without a synthesiser for the instance, group and trigger tests: a clock the
// test moves, priorities the test sets on the instances, and a record of the stop
// notifications sent. The definitions come from a sound description built by the tool; the
// engine stands in a scene with a root room.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/soundengine/ZAudioControllerManager.h"
#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/audio/soundengine/ZSoundBlockView.h"
#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tools/vqtool/sound/VqSoundDefinitions.h"

namespace vq::soundtest {

class RigEngine final : public ZDllSound {
 public:
  struct Notice {
    std::vector<std::uint32_t> geoms;
    std::uint32_t data;
  };

  bool StartSynth() override { return true; }
  void StopSynth() override {}
  bool IsSynthIdle() override { return true; }
  bool FillPlayCommand(ZSoundInstance&, ZPlayCommand&) override { return true; }
  bool WriteListenerCommand() override { return true; }
  EngineTicks Now() const override { return now; }
  float FrameSeconds() const override { return frame; }
  float GameSeconds() const override { return float(now) / 1024.0f; }
  // The priority the test gave the instance.
  float ComputePriority(ZSoundInstance& instance) override { return instance.m_fPriority; }
  void NotifyStopped(std::uint32_t list, std::uint32_t data) override {
    stopNotices.push_back({NodePool().Values(list), data});
    ZDllSound::NotifyStopped(list, data);
  }

  // Moves the clock on by whole frames.
  void Advance(float seconds) {
    const int frames = int(seconds / frame + 0.5f);
    for (int i = 0; i < frames; ++i) now += EngineTicks(frame * 1024.0f);
  }

  EngineTicks now = 1024 * 100;
  float frame = 1.0f / 32.0f;
  std::vector<Notice> stopNotices;
};

// An engine in a started scene with the definitions of `description`.
class SoundRig {
 public:
  explicit SoundRig(const std::string& description) {
    std::string error;
    EXPECT_TRUE(tool::BuildSoundDefinitions(description, "rig", built, error)) << error;
    engine.Init();
    engine.StartScene("rig");
    EXPECT_TRUE(engine.SetSoundDefinitions(built.bytes));
  }
  ~SoundRig() { engine.EndScene(); }

  std::uint32_t Id(const std::string& name) const { return built.ids.at(name); }
  std::uint8_t* Record(const std::string& name) const { return engine.GetSoundRecord(Id(name)); }
  ZSoundBlockView Block() const {
    const ZSoundDefinitions& d = engine.Definitions();
    return ZSoundBlockView(d.Block(), d.Size());
  }
  // A non-positional instance of the sound, started; null when it did not play.
  ZSoundInstance* Play2D(const std::string& sound) { return engine.GetInstance(engine.Create2DInstance(Id(sound))); }
  // An instance of the sound prepared but not started, with the given priority.
  ZSoundInstance* Prepare(const std::string& sound, float priority = 0.0f) {
    ZSoundInstance* s = engine.AllocInstance();
    if (!s) return nullptr;
    s->SetSound(Id(sound));
    s->m_fPriority = priority;
    return s;
  }

  ZAudioControllerManager manager;
  tool::SoundDefinitionBlock built;
  RigEngine engine;
};

// A scene with a root room and the rig's engine in it.
class SoundRigTest : public test::SceneTest {
 protected:
  explicit SoundRigTest(const std::string& description)
      : test::SceneTest(test::RoomSceneSizes()), m_pRoot(MakeRoot()), m_pRig(std::make_unique<SoundRig>(description)) {}
  ~SoundRigTest() override {
    m_pRig.reset();
    ZGEOM::DeleteGeom(m_pRoot);
  }

 private:
  ZROOM* MakeRoot() {
    auto* root = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, "ROOT"));
    scene->SetRootGeom(root);
    return root;
  }

  ZROOM* m_pRoot;
  std::unique_ptr<SoundRig> m_pRig;

 protected:
  SoundRig& rig = *m_pRig;
};

}  // namespace vq::soundtest
