// ZSynthDS: the synthesiser on the DirectSound-shaped device (platform/dsound). It owns the
// device, the primary buffer that mixes every voice to 44,100 Hz stereo 16-bit, and the 3D
// listener; its voices are _ZSoundBufferDS. When the device serves the EAX property sets and the
// user wants them, the listener sets the room reverb of the level's environments and 3D voices
// get per-voice occlusion.
//
// The probe runs before the real start on a synthesiser of its own: it opens the device, counts
// the voices it can make (hardware 3D buffers up to 128, else software ones up to 64, the
// display name then saying " (SW)"), tests EAX, and closes the device again. What it finds goes
// into the back-end's descriptor, which outlives every synthesiser object.
//
// Every failing device call is reported (ZDirectSoundError) and its operation fails; while the
// probe counts voices, buffer creation failures are expected and not reported.
#pragma once

#include <functional>
#include <memory>

#include "engine/audio/synth/_wintel/ZSynthDeviceInfo.h"
#include "engine/audio/synth/_wintel/ZSynthWintel.h"
#include "platform/dsound/DSound.h"

namespace vq {

class ZSoundListenerDS;

class ZSynthDS : public ZSynthWintel {
 public:
  // Opens the device (one reference for the synthesiser), or null when there is none. Without
  // one the synthesiser opens the default output.
  using DeviceOpener = std::function<dsound::Device*()>;

  explicit ZSynthDS(DeviceOpener opener = {});
  ~ZSynthDS() override;

  // The back-end's descriptor, shared by every ZSynthDS: named "DirectSound".
  static ZSynthDeviceInfo& DeviceInfo();

  // Opens the device, sets the priority level on GetWindowHandle(), reads the capabilities and
  // makes the primary buffer. False (reported) on the first failing call.
  bool Initialize() override;
  void Shutdown() override;
  // Fills the descriptor from a trial run of the device, which is closed again.
  bool Probe();
  // Stops and releases the primary buffer and the device.
  void ReleaseDevice();

  // EAX is used when it is asked for and the probe found it.
  void SetEaxRequested(bool requested) { m_bEaxInUse = requested && DeviceInfo().eaxSupported != 0; }
  bool IsEaxInUse() const { return m_bEaxInUse; }
  void SetEaxInUse(bool inUse) { m_bEaxInUse = inUse; }
  void SetUseHardware(bool use) { m_bUseHardware = use; }
  bool UsesHardware() const { return m_bUseHardware; }
  bool IsProbing() const { return m_bProbing; }
  bool ReportsOn() const { return m_bReports; }
  dsound::Device* GetDevice() const { return m_pDevice; }
  // The device of the synthesiser that opened one last and still holds it, lent to the video
  // player for its own sound; null while no synthesiser holds a device.
  static dsound::Device* PublishedDevice();
  dsound::SoundBuffer* GetPrimaryBuffer() const { return m_pPrimary; }
  ZSoundListenerDS* GetListenerDS() const { return m_pListener.get(); }

  // Reports a failing device call unless reports are off.
  void Report(dsound::Result result, const char* context) const;

 protected:
  std::unique_ptr<_ZSoundBuffer> NewVoice(int index) override;
  int GetMaxBuffers() const override;
  bool CreateListener() override;
  void DestroyListener() override;
  void UpdateListener() override;
  bool CreatePrimaryBuffer();

 private:
  // Test voices of one kind (hardware or software) until one fails or `limit` exist.
  int CountVoices(int limit);

  DeviceOpener m_Opener;
  dsound::Device* m_pDevice = nullptr;
  dsound::SoundBuffer* m_pPrimary = nullptr;
  std::unique_ptr<ZSoundListenerDS> m_pListener;
  bool m_bProbing = false;
  bool m_bReports = true;
  bool m_bEaxInUse = false;
  bool m_bUseHardware = true;
};

}  // namespace vq
