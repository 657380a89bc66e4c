// ZDllSoundWintel: the sound engine of the platform. To the engine (ZDllSound) it adds the
// synthesiser back-ends that answer their probes on this machine, the choice and start of one
// of them on its update thread, and the command area, reply block and events the engine and
// the synthesiser pass between their threads (ZSynthRunner). It writes the records only it
// knows the device side of: the kind-specific part of play records, the listener and the
// environment chains of the frame's sound paths.
//
// Settings: the ini keys once at Init, the user's settings at every synthesiser start (see
// ZSoundWintelSettings.h). By default they come from the system interface; tests and tools
// hand their own before Init.
//
// A synthesiser that cannot start leaves the engine silent: StartSynth returns false and the
// engine never waits on a thread that is not there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/audio/soundengine/_wintel/ZSoundWintelSettings.h"
#include "engine/audio/soundengine/_wintel/ZSynthBackendList.h"
#include "engine/audio/soundengine/_wintel/ZSynthRunner.h"

namespace vq {

class CConfiguration;
class ZConfigurationHost;

class ZDllSoundWintel : public ZDllSound {
 public:
  static constexpr std::uint32_t kCommandCapacity = 65536;

  ZDllSoundWintel();
  ~ZDllSoundWintel() override;

  // Before Init: where the ini keys and the user's settings are read (null: the system
  // interface's) and the devices the back-ends open (empty openers: the default output).
  void SetVariables(ZConfigurationHost* variables) { m_pVariables = variables; }
  void SetConfiguration(CConfiguration* configuration) { m_pConfiguration = configuration; }
  void SetDeviceOpeners(const ZSynthDeviceOpeners& openers);
  bool HasDeviceOpeners() const { return bool(m_Openers.directSound) || bool(m_Openers.dieselPower); }
  // Before Init: the machine has no output device (the caller said so once). Init probes no
  // back-end and the engine runs without a synthesiser, saying nothing more about it.
  void SetNoOutput(bool none) { m_bNoOutput = none; }
  // The synthesiser's runner: its windows, its maker and its stop time-out.
  ZSynthRunner& Runner() { return m_Runner; }

  // Reads the ini keys, probes and registers the back-ends, then the engine's Init, which
  // starts the synthesiser.
  bool Init() override;
  void Shutdown() override;
  // Restarts the synthesiser when the user's EAX wish changed since it was applied.
  void EndScene() override;
  bool Update() override;
  // The platform engine keeps its listener and scene through these two; a scene's end still
  // resets both (ZDllSound::ResetScene).
  void ResetListenerState() override {}
  void ResetScene2() override {}

  bool StartSynth() override;
  void StopSynth() override;
  bool IsSynthIdle() override;
  void MarkCommandsPending() override;
  void ReleaseReplyBlock() override;
  bool HasReplies() override;
  std::uint8_t* GetReplyBlock() override;
  bool FillPlayCommand(ZSoundInstance& instance, ZPlayCommand& command) override;
  bool WriteListenerCommand() override;
  void WriteEnvironmentCommands() override;
  // The level's sound graph as one block (ZSoundWintelCommands.h); null without a graph.
  using ZDllSound::CopySoundGraph;
  std::unique_ptr<std::uint8_t[]> CopySoundGraph(std::size_t& size) const;

  int GetBackendCount() const { return m_Backends.GetCount(); }
  const ZSynthDeviceInfo* FindBackend(const char* name) const { return m_Backends.Find(name); }
  const ZSynthDeviceInfo* GetBackend(int index) const { return m_Backends.Get(index); }
  int GetBackendIndex(const char* name) const { return m_Backends.GetIndex(name); }
  void ListBackends() const { m_Backends.List(); }
  // When a synthesiser runs: every instance forgets its voice and the synthesiser starts
  // again. The reply block is handed back in any case.
  void RestartSynth();
  // The sound device the video player plays movie sound through: the DirectSound
  // synthesiser's while one holds it, else null.
  dsound::Device* GetDirectSound() const;

  const ZSoundIniSettings& GetIniSettings() const { return m_Ini; }
  // The user's EAX wish as the running synthesiser applied it.
  bool GetAppliedEax() const { return m_bAppliedEax; }

 private:
  ZConfigurationHost* Variables() const;
  CConfiguration* Configuration() const;
  // The engine writes into the runner's command area (a new one after a stuck synthesiser).
  void BindCommandArea();

  ZConfigurationHost* m_pVariables = nullptr;
  CConfiguration* m_pConfiguration = nullptr;
  ZSynthDeviceOpeners m_Openers;
  ZSoundIniSettings m_Ini;
  ZSynthBackendList m_Backends;
  bool m_bAppliedEax = true;
  bool m_bNoOutput = false;
  std::uint8_t* m_pBoundArea = nullptr;
  ZSynthRunner m_Runner;
};

}  // namespace vq
