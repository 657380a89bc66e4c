// The real sound engine for tests of the code that makes sounds (geoms, characters, vehicles,
// physics, scripts): a definition block built by the sound tool from a description of the
// sounds the test needs, and a back-end without a synthesiser whose clock the test moves. The
// rig installs the engine (and with it the geoms' sound engine) for its life.
//
// What the engine asks of the synthesiser is kept: every play record the engine writes, with
// the instance's sound and world position, and every gameplay noise posted. The test plays the
// synthesiser's part by delivering its replies ("started", "ended", a stream page) and by
// moving frames on; an instance that has played its length ends on the engine's own clock.
// The engine's frame needs a listener: the test hands it a camera geom (Listen).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/audio/soundengine/ZDllSoundGeoms.h"
#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/audio/synth/ZSynthCommands.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "tools/vqtool/sound/VqSoundDefinitions.h"

namespace vq::test {

// A play record as the engine wrote it, with the sound of the instance it plays.
struct RigPlay {
  std::uint32_t handle = 0;
  std::uint32_t sound = 0;  // the instance's current sound
  ZPlayCommand command;
  ZVec3 Position() const { return ZVec3{command.position[0], command.position[1], command.position[2]}; }
};

// A gameplay noise posted to the engine.
struct RigNoise {
  ZGEOMREF source = 0;
  ZVec3 position{0, 0, 0};
  std::int32_t type = 0;
  ZGEOMREF maker = 0, other = 0;
};

class RigSoundEngine final : public ZDllSound {
 public:
  RigSoundEngine() { SetCommandWait(20); }

  bool StartSynth() override { return true; }
  void StopSynth() override {}
  bool IsSynthIdle() override { return true; }
  std::uint8_t* GetReplyBlock() override { return replies.data(); }
  // Positional categories get a 3D record at the instance's world position, the others a plain one.
  bool FillPlayCommand(ZSoundInstance& instance, ZPlayCommand& command) override {
    const bool positional = instance.m_iCategory == synthrec::kKind3D || instance.m_iCategory == synthrec::kKind3DPanned;
    command.opcode = positional ? SYNTHCMD_PLAY3D : SYNTHCMD_PLAY;
    command.volume = instance.CompositeVolume() * instance.m_fGain;
    command.pitch = instance.m_iPitch;
    const ZVec3& p = instance.m_vWorldPosition;
    if (positional) command.position[0] = p.x, command.position[1] = p.y, command.position[2] = p.z;
    plays.push_back(RigPlay{instance.GetHandle(), instance.m_uCurrentSound, command});
    return Commands().Play(command);
  }
  bool WriteListenerCommand() override { return Commands().Listener(ZListenerCommand{}); }
  bool PostSoundEvent(ZGEOM* source, const ZVec3& position, std::int32_t type, ZGEOM* maker, ZGEOM* other) override {
    noises.push_back(RigNoise{GetRefFromGeom(source), position, type, GetRefFromGeom(maker), GetRefFromGeom(other)});
    return ZDllSound::PostSoundEvent(source, position, type, maker, other);
  }
  EngineTicks Now() const override { return now; }
  float FrameSeconds() const override { return step; }
  float GameSeconds() const override { return float(now) / 1024.0f; }

  EngineTicks now = 1024;
  float step = 0.0f;
  std::vector<RigPlay> plays;
  std::vector<RigNoise> noises;
  std::array<std::uint8_t, synthrec::kReplyAreaSize> replies{};
};

class SoundEngineRig {
 public:
  static constexpr float kFrame = 1.0f / 32.0f;

  // The engine started, in a sound scene, with the definitions of `description` (the sound
  // tool's description format).
  explicit SoundEngineRig(const std::string& description) {
    std::string error;
    EXPECT_TRUE(tool::BuildSoundDefinitions(description, "rig", m_Block, error)) << error;
    engine.Init();
    engine.StartScene("rig");
    EXPECT_TRUE(engine.SetSoundDefinitions(m_Block.bytes));
  }
  ~SoundEngineRig() {
    engine.EndScene();
    engine.Shutdown();
  }
  SoundEngineRig(const SoundEngineRig&) = delete;
  SoundEngineRig& operator=(const SoundEngineRig&) = delete;

  // The id of a named record of the description.
  std::uint32_t Id(const std::string& name) const { return m_Block.ids.at(name); }
  std::int32_t SoundId(const std::string& name) const { return std::int32_t(Id(name)); }
  ZSoundInstance* Instance(std::uint32_t handle) const { return engine.GetInstance(handle); }
  // Instances of the sound `name` that are queued or playing.
  int CountOf(const std::string& name) const {
    int n = 0;
    for (std::uint32_t handle : engine.GetSources()) {
      const ZSoundInstance* instance = engine.GetInstance(handle);
      n += instance && instance->m_uRequestedSound == Id(name);
    }
    return n;
  }
  // The first queued or playing instance of the sound `name`; 0 when none.
  std::uint32_t Find(const std::string& name) const {
    for (std::uint32_t handle : engine.GetSources()) {
      const ZSoundInstance* instance = engine.GetInstance(handle);
      if (instance && instance->m_uRequestedSound == Id(name)) return handle;
    }
    return 0;
  }
  // Live instance records, playing or not.
  int CountInstances() { return engine.ObjectManager().GetLiveCount(); }

  // The camera the listener hears from.
  void Listen(ZGEOM* camera) { engine.SetCamera2(camera); }

  // One frame `seconds` long: the clock moves on and the engine updates (writing play records).
  void Frame(float seconds = kFrame) {
    engine.step = seconds;
    engine.now += EngineTicks(seconds * 1024.0f);
    engine.Update();
  }
  // Frames of kFrame until `seconds` have passed.
  void Run(float seconds) {
    for (float t = 0.0f; t < seconds; t += kFrame) Frame();
  }

  // The synthesiser's replies, read by the engine at once.
  void Started(std::uint32_t handle) { Reply({SYNTHREPLY_STARTED, handle}); }
  void Ended(std::uint32_t handle) { Reply({SYNTHREPLY_ENDED, handle}); }
  void StreamPage(std::uint32_t handle, std::uint32_t page) { Reply({SYNTHREPLY_STREAMPAGE, handle, page}); }

  // The last play record of an instance; null when it never played.
  const RigPlay* LastPlay(std::uint32_t handle) const {
    for (auto it = engine.plays.rbegin(); it != engine.plays.rend(); ++it)
      if (it->handle == handle) return &*it;
    return nullptr;
  }

  RigSoundEngine engine;

 private:
  void Reply(const std::vector<std::uint32_t>& record) {
    ZSynthRecordWriter writer(engine.replies.data(), synthrec::kReplyBlockSize);
    if (record.size() == 3)
      writer.ReplyPair(record[0], record[1], record[2]);
    else
      writer.ReplyId(record[0], record[1]);
    writer.End();
    engine.ProcessReplies();
  }

  tool::SoundDefinitionBlock m_Block;
};

}  // namespace vq::test
