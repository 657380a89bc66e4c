/*
 * Holds the output device for a run and forwards the system interface's calls to the engine and
 * the movie sound. Startup either keeps the openers the engine already has, or opens one device
 * and installs two openers that hand out counted references to it; ReleaseOutput undoes both. The
 * movie sound plays on the engine's device, so Shutdown releases it before the engine stops, and
 * the output goes last.
 */
#include "engine/audio/soundengine/_wintel/ZSoundWintelModule.h"

#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"
#include "engine/audio/soundengine/_wintel/ZDllSoundWintel.h"
#include "platform/dsound/DSoundFactory.h"

namespace vq {

namespace {

// Shared by the whole process and read in Startup: a new opener does not touch an output that is
// already open.
ZSoundOutputOpener s_outputOpener = nullptr;

dsound::Device* OpenDefaultOutput(std::string* why) { return dsound::CreateDevice("openal", why); }

}  // namespace

ZSoundWintelModule::ZSoundWintelModule() : m_pEngine(std::make_unique<ZDllSoundWintel>()) {
  SetModule(nullptr, kName);
}

ZSoundWintelModule::~ZSoundWintelModule() { ReleaseOutput(); }

ZSoundModule* ZSoundWintelModule::Create() { return ZNEW ZSoundWintelModule(); }

bool ZSoundWintelModule::Register() { return RegisterSoundModule(kName, &ZSoundWintelModule::Create); }

ZSoundOutputOpener ZSoundWintelModule::SetOutputOpener(ZSoundOutputOpener opener) {
  ZSoundOutputOpener previous = s_outputOpener;
  s_outputOpener = opener;
  return previous;
}

void ZSoundWintelModule::ReleaseOutput() {
  // With no output of its own the module leaves the engine's openers alone, so openers handed in
  // from outside survive a restart.
  if (!m_pOutput) return;
  m_pEngine->SetDeviceOpeners({});  // they lend this device
  m_pOutput->Release();
  m_pOutput = nullptr;
}

bool ZSoundWintelModule::Startup() {
  // Takes back the openers of an earlier start; left in place, they would pass the test below as
  // openers handed in from outside.
  ReleaseOutput();
  m_pEngine->SetNoOutput(false);
  if (!m_pEngine->HasDeviceOpeners()) {
    std::string why;
    m_pOutput = (s_outputOpener ? s_outputOpener : &OpenDefaultOutput)(&why);
    if (!m_pOutput) {
      Log("Sound: no sound output device (%s); the game runs silent", why.empty() ? "none found" : why.c_str());
      m_pEngine->SetNoOutput(true);
      m_pEngine->Init();
      return true;
    }
    // One device for the whole run: the probes and every synthesiser start borrow it.
    dsound::Device* output = m_pOutput;
    // Each call adds a reference for the borrower to give back, so the module's own reference
    // lasts until ReleaseOutput.
    auto lend = [output]() -> dsound::Device* {
      output->AddRef();
      return output;
    };
    m_pEngine->SetDeviceOpeners({lend, lend});
  }
  // A synthesiser that does not start on a device has said why: the start fails.
  return m_pEngine->Init();
}

void ZSoundWintelModule::Shutdown() {
  m_MovieSound.Release();
  m_pEngine->Shutdown();
  ReleaseOutput();
}

void ZSoundWintelModule::Update() { m_MovieSound.Service(); }

void ZSoundWintelModule::SetPaused(bool paused, bool apply) {
  ZSoundModule::SetPaused(paused, apply);
  m_pEngine->SetPaused(paused, apply);
}

bool ZSoundWintelModule::IsPaused() const { return m_pEngine->IsPaused(); }

bool ZSoundWintelModule::BeginMovieSound(int rate, int channels, int volume) {
  dsound::Device* device = m_pEngine->GetDirectSound();
  if (device == nullptr) {
    // A sound left over from an earlier video is dropped here too, so later samples are not queued
    // for it.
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
