// ZSynth3D: the synthesiser with a listener. It keeps the last listener record of a batch
// (orientation rows forward, up, right; position; velocity) for the back-end, which places its
// device listener from it.
#pragma once

#include "engine/audio/synth/ZSynth.h"

namespace vq {

class ZSynth3D : public ZSynth {
 public:
  const ZListenerCommand& GetListener() const { return m_Listener; }

 protected:
  void OnListener(const ZListenerCommand& listener) override {
    m_Listener = listener;
    UpdateListener();
  }
  // Back-end: move the device listener to GetListener().
  virtual void UpdateListener() {}

  ZListenerCommand m_Listener;
};

}  // namespace vq
