// ZSoundListenerDP: the listener of the DieselPower back-end. Each listener command places the
// library's listener (position in metres, orientation from the front and up rows) and flushes
// the listener and the main object as the synthesiser's flush mask asks.
#pragma once

#include "engine/audio/synth/ZSynthCommands.h"

namespace vq {

class ZSynthDP;

class ZSoundListenerDP {
 public:
  explicit ZSoundListenerDP(ZSynthDP* synth) : m_pSynth(synth) {}

  void UpdateListener(const ZListenerCommand& command);

  const float* GetPosition() const { return m_Position; }
  const float* GetFront() const { return m_Rows[0]; }
  const float* GetUp() const { return m_Rows[1]; }
  const float* GetRight() const { return m_Rows[2]; }

 private:
  ZSynthDP* m_pSynth;
  float m_Rows[3][3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
  float m_Position[3] = {};
};

}  // namespace vq
