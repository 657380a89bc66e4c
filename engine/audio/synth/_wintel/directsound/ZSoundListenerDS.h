// ZSoundListenerDS: the listener of the DirectSound back-end. It places the device's 3D
// listener from each listener command (orientation rows forward, up, right; position; engine
// units of a centimetre) and, with EAX, sets the room reverb of the listener's own environment
// chain: a reverb element's room (from the level's environment block, checked before use) or the
// built-in room of a default-reverb element.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/audio/synth/ZSynthCommands.h"
#include "platform/dsound/DSound.h"

namespace vq {

class ZEaxListener;
class ZSynthDS;
class _ZSoundBufferDS;

class ZSoundListenerDS {
 public:
  explicit ZSoundListenerDS(ZSynthDS* synth);
  ~ZSoundListenerDS();
  ZSoundListenerDS(const ZSoundListenerDS&) = delete;
  ZSoundListenerDS& operator=(const ZSoundListenerDS&) = delete;

  void SetPrimaryBuffer(dsound::SoundBuffer* primary) { m_pPrimary = primary; }
  // The 3D listener of the primary buffer; with EAX in use also the reverb on a voice of its
  // own (without it when that fails). False when the device has no 3D listener.
  bool InitListener();
  void ReleaseListener();
  bool SetEnvironment(std::uint32_t environment);
  bool SetEnvironmentSize(float size);
  bool SetEnvironmentIndex(std::uint32_t index);
  std::uint32_t GetEnvironmentIndex() const;
  // From a listener command: the room of chain 0, then the 3D listener (deferred and committed).
  void UpdateListener(const ZListenerCommand& command);

  const float* GetPosition() const { return m_Position; }
  const float* GetFront() const { return m_Rows[0]; }
  const float* GetUp() const { return m_Rows[1]; }
  const float* GetRight() const { return m_Rows[2]; }
  ZEaxListener* GetEaxListener() const { return m_pEax.get(); }

 private:
  ZSynthDS* m_pSynth;
  float m_Rows[3][3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
  float m_Position[3] = {};
  dsound::SoundBuffer* m_pPrimary = nullptr;
  dsound::Listener3D* m_p3D = nullptr;
  std::unique_ptr<_ZSoundBufferDS> m_pEaxVoice;
  std::unique_ptr<ZEaxListener> m_pEax;
  std::uint32_t m_nEnvironment = 0;
  bool m_bBadRoomReported = false;
};

}  // namespace vq
