// ZSoundBufferDP: a voice on a source of the 3D sound library. A mono sound played as a 3D voice
// (kind 0) gets a 3D source placed in metres; every other voice, and every stereo sound, gets a
// 2D source that is panned. The voice writes its samples straight into the source's memory and
// double-buffers streamed sounds over its two halves, which always play looping.
#pragma once

#include "engine/audio/synth/_wintel/ZSoundBufferWintel.h"
#include "platform/dieselpower/DieselPower.h"

namespace vq {

class ZSynthDP;

class ZSoundBufferDP final : public ZSoundBufferWintel {
 public:
  ZSoundBufferDP(ZSynthDP* synth, int voiceIndex);
  ~ZSoundBufferDP() override;

  bool Prepare(const ZSoundHeader& header, std::uint32_t headerOffset, int kind) override;
  bool Start() override;
  void Stop() override;
  void Release() override;
  void Pause() override;
  void Resume() override;
  std::uint32_t GetPlayCursor() override;
  // One part only: the source's memory does not wrap, so a region past its end is refused.
  bool LockBuffer(std::uint32_t offset, std::uint32_t size, std::uint8_t*& part1, std::uint32_t& size1,
                  std::uint8_t*& part2, std::uint32_t& size2) override;
  void Unlock(std::uint8_t*, std::uint32_t, std::uint8_t*, std::uint32_t) override {}
  void UpdatePan(ZPlayCommand& command) override;
  void UpdatePositioned(ZPlayCommand& command) override;
  void Update3D(ZPlayCommand& command) override;
  void UpdateVolumeAndPitch() override;
  void ApplyChain() override;

  dieselpower::Source* GetSource() const { return m_pSource; }

 protected:
  bool GetListenerPose(float position[3], float right[3]) const override;

 private:
  // A pan of −10,000 (left) … 10,000 (right) on the library's −1 … 1.
  void SetPan(std::int32_t pan);
  void DestroySource();

  ZSynthDP* m_pSynth;
  dieselpower::Source* m_pSource = nullptr;
};

}  // namespace vq
