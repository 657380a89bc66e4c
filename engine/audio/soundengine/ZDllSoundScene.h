// ZDllSoundScene: the sound engine as the scene database's sound subsystem (ISceneSound). It
// serves the engine it is given, or, without one, the engine in use (GetSoundEngine) at each
// call; with no engine every call does nothing and the scene has no sound.
//
// A scene's sound arrives in pieces while the database loads (the sound graph, then the
// definitions, the stream file's name, the sizes and paths of the wave files) and goes to the
// engine all at once when the scene is ready, in the engine's order: the definitions, the
// stream file, the wave headers, the samples (a missing wave file passes size -1, which fails
// that load only), OnSoundsLoaded, the sound graph and its rooms, then the engine's scene start.
// Damaged definitions or a damaged sound graph fail the scene's sound as a whole: one message
// names the file and the reason, the engine keeps neither, and the scene plays silent.
//
// Once the scene has started, every frame: first the synthesiser's replies to the previous
// batch, before the frame's events run, so that what they start, end or notify reaches the
// game at a frame's start and never from the synthesiser's thread; later the hearing (the
// database holds it still while paused or while an exclusive event runs), then the engine's
// update, which writes the frame's batch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/enginedata/database/ZSceneSubsystems.h"
#include "engine/enginedata/package/ZSceneDataKind.h"

namespace vq {

class ZDllSound;

class ZDllSoundScene final : public ISceneSound {
 public:
  explicit ZDllSoundScene(ZDllSound* engine = nullptr) : m_pEngine(engine) {}
  ~ZDllSoundScene() override = default;
  ZDllSoundScene(const ZDllSoundScene&) = delete;
  ZDllSoundScene& operator=(const ZDllSoundScene&) = delete;

  // Ends the engine's scene when one is still held (a load that failed midway).
  void SetScenePath(const char* path) override;
  void LoadSoundData(const std::uint8_t* data, std::size_t size) override;
  // The stream file named in the definitions just given ("" when they were refused).
  std::string GetDataBankName() override;
  void SetBankName(const char* name) override;
  void LoadSoundGraph(const std::uint8_t* data, std::size_t size) override;
  // "whd" or "wav"; other kinds are ignored.
  void SetWaveFile(const char* kind, std::int64_t size, const char* path) override;
  void SceneReady() override;
  void StartScene() override;
  void StopScene() override;
  void StopAllSounds() override;
  void UpdateFrame() override;
  void UpdateWorld() override;
  void UpdateListener() override;
  bool SavesState() override { return Engine() != nullptr; }
  void SerializeState(ISerializerStream& stream) override;
  ZSoundInstance* GetSoundInstance(std::uint32_t handle) override;
  std::uint32_t GetSoundInstanceHandle(const ZSoundInstance* instance) override;

  // Why the current scene's sound failed ("" when it did not).
  const std::string& GetFailure() const { return m_Failure; }

 private:
  ZDllSound* Engine() const;
  // Notes the first fault of the scene's sound (the file and the reason).
  void Fail(ZSceneDataKind kind, const std::string& reason);
  void ForgetPending();

  struct WaveFile {
    std::int64_t size = -1;
    std::string path;
  };

  ZDllSound* m_pEngine = nullptr;
  std::string m_ScenePath;
  bool m_bHasDefinitions = false;  // the definitions were given and the engine holds them
  std::string m_BankName;
  WaveFile m_Headers, m_Samples;
  std::string m_Failure;
  bool m_bHeld = false;     // the engine holds this scene (its scene started, or data given)
  bool m_bPlaying = false;  // the scene has started: frames update the engine
};

}  // namespace vq
