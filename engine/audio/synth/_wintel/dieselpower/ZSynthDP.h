// ZSynthDP: the synthesiser on the 3D sound library (platform/dieselpower). It owns the
// library's loader and main object; its voices are ZSoundBufferDP, one library source each, and
// its listener is ZSoundListenerDP. There is no EAX and no hardware to count: the probe only
// makes sure the library can be created, and every run may play 32 voices.
//
// The library defers placement until it is flushed. Which flushes are made comes from the
// descriptor's flush mask (the engine's "Dp_Flush" setting, all four by default):
//   1 a source after it is started, 2 the main object after each listener update,
//   4 a source after each volume and pitch update, 8 the listener after its update.
//
// A failed library call makes its operation fail; its error code is read and dropped, except
// that a main object which cannot be made is said once in the log.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/audio/synth/_wintel/ZSynthDeviceInfo.h"
#include "engine/audio/synth/_wintel/ZSynthWintel.h"
#include "platform/dieselpower/DieselPower.h"

namespace vq {

class ZSoundListenerDP;

class ZSynthDP : public ZSynthWintel {
 public:
  static constexpr int kMaxBuffers = 32;
  // Engine units are centimetres; the library works in metres.
  static constexpr float kMetresPerUnit = 0.01f;
  enum : std::uint8_t {
    kFlushSourceOnStart = 1,
    kFlushLibraryOnListener = 2,
    kFlushSourceOnVolume = 4,
    kFlushListener = 8,
    kFlushDefault = 15,
  };

  // Opens the sound device the library plays through (one reference for the caller), or null
  // when there is none. Without one the default output is opened.
  using DeviceOpener = std::function<dsound::Device*()>;

  explicit ZSynthDP(DeviceOpener opener = {});
  ~ZSynthDP() override;

  // The back-end's descriptor, shared by every ZSynthDP: named "DieselPower"; its
  // hardwareOrFlush byte holds the flush mask.
  static ZSynthDeviceInfo& DeviceInfo();

  // Loads the library, creates its main object on GetWindowHandle() and runs its three setups. False when any of
  // them fails (the library is then released again).
  bool Initialize() override;
  void Shutdown() override;
  // Fills the descriptor after a trial creation of the main object, which is released again.
  bool Probe();
  // Releases the main object with its sources and unloads the library.
  void ReleaseDevice();

  dieselpower::Library* GetLibrary() const { return m_pLibrary; }
  std::uint8_t GetFlushMask() const { return DeviceInfo().hardwareOrFlush; }
  ZSoundListenerDP* GetListenerDP() const { return m_pListener.get(); }
  // Reads the library's last error code and drops it.
  void DropLastError() const;

 protected:
  std::unique_ptr<_ZSoundBuffer> NewVoice(int index) override;
  int GetMaxBuffers() const override { return kMaxBuffers; }
  bool CreateListener() override;
  void DestroyListener() override;
  void UpdateListener() override;

 private:
  DeviceOpener m_Opener;
  std::unique_ptr<dieselpower::Loader> m_pLoader;
  dieselpower::Library* m_pLibrary = nullptr;
  std::unique_ptr<ZSoundListenerDP> m_pListener;
};

}  // namespace vq
