/*
 * Opens the sound library on an output device, owns it through its loader, and makes the voices
 * and the listener that use it. Probe opens it briefly to see whether it works, while Initialize
 * keeps it open. The order of release matters throughout: voices and listener first, then the
 * library, then the loader.
 */
#include "engine/audio/synth/_wintel/dieselpower/ZSynthDP.h"

#include <cstdio>

#include "common/basic/ZLog.h"
#include "engine/audio/synth/_wintel/dieselpower/ZSoundBufferDP.h"
#include "engine/audio/synth/_wintel/dieselpower/ZSoundListenerDP.h"
#include "platform/dsound/DSoundFactory.h"

namespace vq {

ZSynthDeviceInfo& ZSynthDP::DeviceInfo() {
  static ZSynthDeviceInfo info = [] {
    ZSynthDeviceInfo i;
    std::snprintf(i.name, sizeof i.name, "DieselPower");
    std::snprintf(i.displayName, sizeof i.displayName, "AM:3D DieselPower");
    i.maxBuffers = kMaxBuffers;
    // For this back-end the field holds a flush mask, not a hardware flag.
    i.hardwareOrFlush = kFlushDefault;
    i.eaxAllowed = 0;
    return i;
  }();
  return info;
}

ZSynthDP::ZSynthDP(DeviceOpener opener) : m_Opener(std::move(opener)) {}

ZSynthDP::~ZSynthDP() {
  // Voices and listener hold objects of the library: they go before it.
  m_pListener.reset();
  m_Voices.clear();
  ReleaseDevice();
}

// Reads the error and discards it, for calls whose failure should not stop the sound. Does nothing
// without a loader.
void ZSynthDP::DropLastError() const {
  if (m_pLoader) (void)m_pLoader->LastError();
}

bool ZSynthDP::Initialize() {
  // Lets Initialize be called again without leaving an earlier library behind.
  ReleaseDevice();
  dsound::Device* device = m_Opener ? m_Opener() : dsound::OpenDefaultOutput();
  m_pLoader = std::make_unique<dieselpower::Loader>(device);
  if (device) device->Release();  // the loader holds its own reference
  m_pLibrary = m_pLoader->Create(1, 2, 3, 6.0f, GetWindowHandle(), 1, 0, 0);
  if (m_pLibrary == nullptr) {
    Log("DieselPower: the sound library could not be created (error %d); it is not used",
        int(m_pLoader->LastError()));
    m_pLoader.reset();
    return false;
  }
  // The steps stop at the first failure. The error is read before ReleaseDevice, which destroys
  // the loader that reports it.
  if (!m_pLibrary->SetupA(1) || !m_pLibrary->SetupB(1) || !m_pLibrary->SetupC()) {
    Log("DieselPower: the sound library could not open its output (error %d); it is not used",
        int(m_pLoader->LastError()));
    ReleaseDevice();
    return false;
  }
  return true;
}

void ZSynthDP::ReleaseDevice() {
  // The library goes back through the loader that created it, so the loader is destroyed last. A
  // second call finds both null.
  if (m_pLibrary) m_pLoader->Release(m_pLibrary);
  m_pLibrary = nullptr;
  m_pLoader.reset();
}

void ZSynthDP::Shutdown() {
  // The base shuts down first, while the library behind its voices still exists.
  ZSynthWintel::Shutdown();
  ReleaseDevice();
}

bool ZSynthDP::Probe() {
  ZSynthDeviceInfo& info = DeviceInfo();
  std::snprintf(info.name, sizeof info.name, "DieselPower");
  std::snprintf(info.displayName, sizeof info.displayName, "AM:3D DieselPower");
  if (!Initialize()) return false;
  info.eaxSupported = 0;
  info.maxBuffers = kMaxBuffers;
  // A successful probe leaves nothing open, so Initialize has to run again before playing.
  ReleaseDevice();
  return true;
}

std::unique_ptr<_ZSoundBuffer> ZSynthDP::NewVoice(int index) { return std::make_unique<ZSoundBufferDP>(this, index); }

bool ZSynthDP::CreateListener() {
  m_pListener = std::make_unique<ZSoundListenerDP>(this);
  return true;
}

void ZSynthDP::DestroyListener() { m_pListener.reset(); }

void ZSynthDP::UpdateListener() {
  if (m_pListener) m_pListener->UpdateListener(GetListener());
}

}  // namespace vq
