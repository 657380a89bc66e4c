/*
 * Opens the output device, keeps a looping primary buffer on it, and makes the voices and the
 * listener that play through it. Initialize must succeed before a listener or voice is created,
 * since both work on the device or its primary buffer. Probe runs the same start-up, counts how
 * many 3D voices can exist at once and stores the answer in the shared descriptor, where
 * GetMaxBuffers later reads it. ReleaseDevice is the common way out for failure, shutdown and
 * probing, and may be called at any stage.
 */
#include "engine/audio/synth/_wintel/directsound/ZSynthDS.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/audio/synth/_wintel/directsound/ZDirectSoundError.h"
#include "engine/audio/synth/_wintel/directsound/ZEaxSource.h"
#include "engine/audio/synth/_wintel/directsound/ZSoundListenerDS.h"
#include "engine/audio/synth/_wintel/directsound/_ZSoundBufferDS.h"
#include "platform/dsound/DSoundFactory.h"

namespace vq {

namespace {

constexpr int kMaxHardwareVoices = 128;
constexpr int kMaxSoftwareVoices = 64;

// The sound of a probe's test voice: 32 bytes of mono 22,050 Hz PCM, played as a 3D voice.
ZSoundHeader TestHeader() {
  ZSoundHeader h;
  h.formatTag = ZSoundHeader::kFormatPcm;
  h.sampleRate = 22050;
  h.bitsPerSample = 16;
  h.channels = 1;
  h.decodedSize = h.encodedSize = 32;
  return h;
}

}  // namespace

ZSynthDeviceInfo& ZSynthDS::DeviceInfo() {
  // Built on the first call and the same object from then on, so what one synthesiser's probe
  // writes is seen by all the others.
  static ZSynthDeviceInfo info = [] {
    ZSynthDeviceInfo i;
    std::snprintf(i.name, sizeof i.name, "DirectSound");
    std::snprintf(i.displayName, sizeof i.displayName, "Direct Sound");
    return i;
  }();
  return info;
}

namespace {
// Borrowed, with no reference of its own; ReleaseDevice clears it before the owner lets the device
// go.
dsound::Device* g_pPublishedDevice = nullptr;
}  // namespace

dsound::Device* ZSynthDS::PublishedDevice() { return g_pPublishedDevice; }

ZSynthDS::ZSynthDS(DeviceOpener opener) : m_Opener(std::move(opener)) {}

ZSynthDS::~ZSynthDS() {
  // The listener and voices hold objects made on the device, so they go before it.
  m_pListener.reset();
  m_Voices.clear();
  ReleaseDevice();
}

void ZSynthDS::Report(dsound::Result result, const char* context) const {
  // Probe turns reports off while it counts hardware voices, where a failed creation is the
  // expected end.
  if (m_bReports) ReportDirectSoundError(result, context);
}

bool ZSynthDS::Initialize() {
  // Makes a repeated call start afresh instead of leaking the earlier device.
  ReleaseDevice();
  m_pDevice = m_Opener ? m_Opener() : dsound::OpenDefaultOutput();
  if (m_pDevice == nullptr) {
    Report(dsound::kErrNoDriver, "ZSynthDS::Initialize - Create DS-Object failed");
    return false;
  }
  g_pPublishedDevice = m_pDevice;
  // Priority level is needed for the primary buffer's format to be set further down.
  dsound::Result r = m_pDevice->SetCooperativeLevel(GetWindowHandle(), dsound::coop::kPriority);
  if (dsound::Failed(r)) {
    Report(r, "Set coop level failed");
    ReleaseDevice();
    return false;
  }
  dsound::Caps caps;
  // The caps are not used; the call only has to succeed.
  r = m_pDevice->GetCaps(&caps);
  if (dsound::Failed(r)) {
    Report(r, "Get caps failed");
    ReleaseDevice();
    return false;
  }
  if (!CreatePrimaryBuffer()) {
    ReleaseDevice();
    return false;
  }
  return true;
}

bool ZSynthDS::CreatePrimaryBuffer() {
  dsound::BufferDesc desc;
  desc.flags = dsound::bufferflag::kPrimary | dsound::bufferflag::kCtrl3D | dsound::bufferflag::kCtrlVolume;
  dsound::Result r = m_pDevice->CreateSoundBuffer(desc, &m_pPrimary);
  if (dsound::Failed(r)) {
    Report(r, "create primary buffer failed");
    // Second try without volume control, so a device that refuses that flag can still play in 3D.
    desc.flags = dsound::bufferflag::kPrimary | dsound::bufferflag::kCtrl3D;
    r = m_pDevice->CreateSoundBuffer(desc, &m_pPrimary);
    if (dsound::Failed(r)) {
      Report(r, "create primary buffer failed");
      m_pPrimary = nullptr;
      return false;
    }
  }
  r = m_pPrimary->SetFormat(dsound::PcmFormat(dsound::kPrimaryChannels, dsound::kPrimaryRate));
  if (dsound::Failed(r)) {
    Report(r, "Set format failed");
    // The buffer is left in m_pPrimary here and after a failed Play; Initialize then releases it
    // through ReleaseDevice.
    return false;
  }
  // A looping primary keeps the device's mixer running between sounds.
  r = m_pPrimary->Play(dsound::play::kLooping);
  if (dsound::Failed(r)) {
    Report(r, "ZSynthDS::CreatePrimaryBuffer() - play failed");
    return false;
  }
  return true;
}

void ZSynthDS::ReleaseDevice() {
  // The primary goes before its device, and each pointer is cleared so that a second call does
  // nothing.
  if (m_pPrimary) {
    m_pPrimary->Stop();
    m_pPrimary->Release();
    m_pPrimary = nullptr;
  }
  // Only this object's own device is withdrawn; one published later by another synthesiser stays.
  if (m_pDevice && g_pPublishedDevice == m_pDevice) g_pPublishedDevice = nullptr;
  if (m_pDevice) m_pDevice->Release();
  m_pDevice = nullptr;
}

void ZSynthDS::Shutdown() {
  // The base class shuts down first, while the device still exists.
  ZSynthWintel::Shutdown();
  ReleaseDevice();
}

std::unique_ptr<_ZSoundBuffer> ZSynthDS::NewVoice(int index) { return std::make_unique<_ZSoundBufferDS>(this, index); }

int ZSynthDS::GetMaxBuffers() const {
  const int probed = DeviceInfo().maxBuffers;
  // A count of 0 is treated as not probed and gives the hardware limit of 128.
  return probed > 0 ? probed : kMaxHardwareVoices;
}

bool ZSynthDS::CreateListener() {
  m_pListener = std::make_unique<ZSoundListenerDS>(this);
  // The buffer is only lent, so the listener must be destroyed before ReleaseDevice.
  m_pListener->SetPrimaryBuffer(m_pPrimary);
  if (!m_pListener->InitListener()) {
    m_pListener.reset();
    return false;
  }
  return true;
}

void ZSynthDS::DestroyListener() { m_pListener.reset(); }

void ZSynthDS::UpdateListener() {
  if (m_pListener) m_pListener->UpdateListener(GetListener());
}

// Counts by making voices until one fails or `limit` is reached. All of them are held until the
// end, because a voice released early would free its place and be counted again. If the 33rd
// creation fails, the result is 32.
int ZSynthDS::CountVoices(int limit) {
  std::vector<std::unique_ptr<_ZSoundBufferDS>> voices;
  const ZSoundHeader header = TestHeader();
  while (int(voices.size()) < limit) {
    auto v = std::make_unique<_ZSoundBufferDS>(this, int(voices.size()));
    if (!v->Prepare(header, 0, synthrec::kKind3D)) break;
    voices.push_back(std::move(v));
  }
  const int made = int(voices.size());
  for (auto& v : voices) v->Release();
  return made;
}

bool ZSynthDS::Probe() {
  if (!Initialize()) return false;
  ZSynthDeviceInfo& info = DeviceInfo();
  // Written anew each time, so a repeated probe does not add " (SW)" twice.
  std::snprintf(info.displayName, sizeof info.displayName, "Direct Sound");
  info.hardwareOrFlush = 1;
  m_bUseHardware = true;
  m_bReports = false;
  m_bProbing = true;

  int made = CountVoices(kMaxHardwareVoices);
  m_bReports = true;
  // Not one hardware voice could be made, so the count is repeated with software voices and their
  // lower limit of 64.
  if (made == 0) {
    // strncat's bound leaves out the terminator, hence the extra 1 taken from the space left.
    std::strncat(info.displayName, " (SW)", sizeof info.displayName - std::strlen(info.displayName) - 1);
    info.hardwareOrFlush = 0;
    m_bUseHardware = false;
    made = CountVoices(kMaxSoftwareVoices);
  }
  info.maxBuffers = made;

  info.eaxSupported = 0;
  // EAX is tested only on hardware voices, and only when the descriptor allows it.
  if (info.hardwareOrFlush && info.eaxAllowed) {
    _ZSoundBufferDS voice(this, 0);
    if (voice.Prepare(TestHeader(), 0, synthrec::kKind3D)) {
      ZEaxSource source;
      // Attached without defaults, so the support test is the first to use the set. `source` ends
      // with this block, which gives up the property set before the voice is released.
      if (source.Attach(voice.GetBuffer(), false) && source.IsSupported()) info.eaxSupported = 1;
    }
    voice.Release();
  }
  m_bProbing = false;
  // The probe keeps only its findings; playing needs a new Initialize.
  ReleaseDevice();
  return true;
}

}  // namespace vq
