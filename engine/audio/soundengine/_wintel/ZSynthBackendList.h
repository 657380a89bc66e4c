// ZSynthBackendList: the synthesiser back-ends that work on this machine, in the order they
// were registered (DirectSound, then DieselPower, as far as each probe succeeds; at most
// three). The descriptors are the back-ends' own static records (ZSynthDeviceInfo), which
// outlive every synthesiser; registering one writes its index.
//
// The OpenAL synthesiser of the original design is not among them: its device start always
// failed, so it never registered. Our DirectSound-shaped device layer plays through OpenAL
// already, and "SoundRender" naming "OpenAL" falls back to the first registered back-end like
// any other unknown name.
#pragma once

#include <functional>

#include "engine/audio/synth/_wintel/ZSynthDeviceInfo.h"

namespace vq {

namespace dsound {
class Device;
}
struct ZSoundIniSettings;

// How the probes and the synthesisers reach their sound device: one reference for the caller,
// or null when there is none. An empty opener gives the default output.
struct ZSynthDeviceOpeners {
  std::function<dsound::Device*()> directSound;
  std::function<dsound::Device*()> dieselPower;
};

class ZSynthBackendList {
 public:
  static constexpr int kMaxBackends = 3;

  // Forgets every back-end (the descriptors stay as their probes left them).
  void Clear() { m_nCount = 0; }
  // Appends a descriptor and writes its index; false when the list is full or holds it.
  bool Register(ZSynthDeviceInfo* info);
  // Runs the probes the settings enable, each on a synthesiser made for the probe alone, and
  // registers the back-ends whose probe succeeds. DirectSound's descriptor takes the EAX
  // permission before its probe, DieselPower's the flush mask after it.
  void Probe(const ZSoundIniSettings& settings, const ZSynthDeviceOpeners& openers);

  int GetCount() const { return m_nCount; }
  // The descriptor of that name (case ignored); the first when the name is null, empty or
  // unknown; null when none is registered.
  ZSynthDeviceInfo* Find(const char* name) const;
  // The descriptor at the index; null out of range.
  ZSynthDeviceInfo* Get(int index) const;
  // Find(name)'s index, 0 when none is registered.
  int GetIndex(const char* name) const;
  // Says each back-end in the log: index, name, display name, buffers, EAX, hardware.
  void List() const;

 private:
  ZSynthDeviceInfo* m_pList[kMaxBackends] = {};
  int m_nCount = 0;
};

}  // namespace vq
