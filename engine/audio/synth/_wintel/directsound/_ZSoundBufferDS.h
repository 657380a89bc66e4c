// _ZSoundBufferDS: a voice on a secondary buffer of the DirectSound-shaped device. Mono sounds
// played as 3D voices (kind 0) get the buffer's 3D interface and, when EAX is in use and the
// buffer lies in hardware, an EAX source for occlusion; every other voice (all stereo sounds)
// is panned instead. Streamed voices always play looping over their two halves.
#pragma once

#include <memory>

#include "engine/audio/synth/_wintel/ZSoundBufferWintel.h"
#include "platform/dsound/DSound.h"

namespace vq {

class ZEaxSource;
class ZSynthDS;

class _ZSoundBufferDS final : public ZSoundBufferWintel {
 public:
  _ZSoundBufferDS(ZSynthDS* synth, int voiceIndex);
  ~_ZSoundBufferDS() override;

  bool Prepare(const ZSoundHeader& header, std::uint32_t headerOffset, int kind) override;
  bool Start() override;
  void Stop() override;
  void Release() override;
  void Pause() override;
  void Resume() override;
  std::uint32_t GetPlayCursor() override;
  bool LockBuffer(std::uint32_t offset, std::uint32_t size, std::uint8_t*& part1, std::uint32_t& size1,
                  std::uint8_t*& part2, std::uint32_t& size2) override;
  void Unlock(std::uint8_t* part1, std::uint32_t size1, std::uint8_t* part2, std::uint32_t size2) override;
  void UpdatePan(ZPlayCommand& command) override;
  void UpdatePositioned(ZPlayCommand& command) override;
  void Update3D(ZPlayCommand& command) override;
  void UpdateVolumeAndPitch() override;
  void ApplyChain() override;

  dsound::SoundBuffer* GetBuffer() const { return m_pBuffer; }
  dsound::Buffer3D* Get3DBuffer() const { return m_p3D; }
  ZEaxSource* GetEaxSource() const { return m_pEax.get(); }

 protected:
  bool GetListenerPose(float position[3], float right[3]) const override;

 private:
  void SetPan(std::int32_t pan);
  void DropBuffer();

  ZSynthDS* m_pSynth;
  dsound::SoundBuffer* m_pBuffer = nullptr;
  dsound::Buffer3D* m_p3D = nullptr;
  std::unique_ptr<ZEaxSource> m_pEax;
};

}  // namespace vq
