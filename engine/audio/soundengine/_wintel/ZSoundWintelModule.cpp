#include "engine/audio/soundengine/_wintel/ZSoundWintelModule.h"

#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"
#include "engine/audio/soundengine/_wintel/ZDllSoundWintel.h"

namespace vq {

ZSoundWintelModule::ZSoundWintelModule() : m_pEngine(std::make_unique<ZDllSoundWintel>()) {
  SetModule(nullptr, kName);
}

ZSoundWintelModule::~ZSoundWintelModule() = default;

ZSoundModule* ZSoundWintelModule::Create() { return ZNEW ZSoundWintelModule(); }

bool ZSoundWintelModule::Register() { return RegisterSoundModule(kName, &ZSoundWintelModule::Create); }

bool ZSoundWintelModule::Startup() {
  if (m_pEngine->Init()) return true;
  Log("Sound: the sound engine runs without a synthesiser; nothing is heard");
  return false;
}

void ZSoundWintelModule::Shutdown() {
  m_MovieSound.Release();
  m_pEngine->Shutdown();
}

void ZSoundWintelModule::Update() {
  m_pEngine->Update();
  m_MovieSound.Service();
}

void ZSoundWintelModule::SetPaused(bool paused, bool apply) {
  ZSoundModule::SetPaused(paused, apply);
  m_pEngine->SetPaused(paused, apply);
}

bool ZSoundWintelModule::IsPaused() const { return m_pEngine->IsPaused(); }

bool ZSoundWintelModule::BeginMovieSound(int rate, int channels, int volume) {
  dsound::Device* device = m_pEngine->GetDirectSound();
  if (device == nullptr) {
    m_MovieSound.Release();
    return false;
  }
  return m_MovieSound.Begin(device, rate, channels, volume);
}

bool ZSoundWintelModule::QueueMovieSound(const std::int16_t* samples, std::size_t count) {
  return m_MovieSound.Queue(samples, count);
}

void ZSoundWintelModule::EndMovieSound() { m_MovieSound.End(); }

}  // namespace vq
