// ZEaxBase: the property-set interface of one secondary buffer, through which the EAX listener
// (room reverb) and source (per-voice occlusion) blocks reach the device. The support test is
// shared: both sets must serve getting and setting all their parameters, and the listener's
// room must take a value.
#pragma once

#include "platform/dsound/DSound.h"

namespace vq {

class ZEaxBase {
 public:
  ZEaxBase() = default;
  virtual ~ZEaxBase() { Detach(); }
  ZEaxBase(const ZEaxBase&) = delete;
  ZEaxBase& operator=(const ZEaxBase&) = delete;

  // Takes the property set of `buffer`; false when it has none.
  bool AttachPropertySet(dsound::SoundBuffer* buffer) {
    Detach();
    return buffer && dsound::Succeeded(buffer->GetPropertySet(&m_pSet));
  }
  // Both property sets serve all their parameters and the listener's room can be set.
  bool IsSupported() const {
    if (m_pSet == nullptr) return false;
    constexpr std::uint32_t kGetSet = dsound::support::kGet | dsound::support::kSet;
    std::uint32_t listener = 0, source = 0;
    if (dsound::Failed(m_pSet->QuerySupport(dsound::kEaxListenerSet, dsound::eaxprop::kAllParameters, &listener)) ||
        dsound::Failed(m_pSet->QuerySupport(dsound::kEaxBufferSet, dsound::eaxprop::kAllParameters, &source)) ||
        (listener & kGetSet) != kGetSet || (source & kGetSet) != kGetSet)
      return false;
    const std::int32_t room = -10000;
    return dsound::Succeeded(m_pSet->Set(dsound::kEaxListenerSet, dsound::eaxprop::kRoom, &room, sizeof room));
  }
  dsound::PropertySet* GetPropertySet() const { return m_pSet; }

 protected:
  void Detach() {
    if (m_pSet) m_pSet->Release();
    m_pSet = nullptr;
  }

  dsound::PropertySet* m_pSet = nullptr;
};

}  // namespace vq
