// The null backend: buffers live in memory and nothing is heard. Time stands still until the
// caller moves the device's clock (AdvanceFrames), so the play cursors of playing buffers move
// exactly as far as asked and refill logic can be tested step by step. What the hardware would
// decide comes from a script the caller owns and may change between calls: how many hardware
// voices exist, whether the reverb and occlusion property sets are served, and whether buffer
// creation fails.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/dsound/DSoundBase.h"

namespace vq::dsound {

struct NullScript {
  // Buffers made with bufferflag::kLocHardware; one more is refused with kErrAllocated.
  std::uint32_t hardwareVoices = 64;
  // Buffers made without it; 0: no limit.
  std::uint32_t softwareVoices = 0;
  // The property sets of the reverb and occlusion blocks are served.
  bool eax = true;
  // What creating a secondary buffer returns (kOk makes the buffer).
  Result createBufferResult = kOk;
  // How far the write cursor runs ahead of the play cursor of a playing buffer, in the
  // buffer's own frames (at most the whole ring, which then wraps to the play cursor).
  std::uint32_t writeLeadFrames = 441;

  // Counted by the device.
  std::uint32_t buffersCreated = 0;
  std::uint64_t framesAdvanced = 0;
};

class NullDevice final : public BaseDevice {
 public:
  explicit NullDevice(std::shared_ptr<NullScript> script);

  // Moves the clock on by `frames` output frames (of kPrimaryRate). Each playing buffer moves
  // frames × its frequency ÷ kPrimaryRate of its own frames (the remainder is carried to the
  // next call); a looping one wraps round its ring, a one-shot one stops at its end with its
  // cursor back at 0.
  void AdvanceFrames(std::uint32_t frames);
  NullScript& Script() { return *m_script; }

  const char* Name() const override { return "null"; }
  std::uint32_t HardwareVoices() const override { return m_script->hardwareVoices; }
  bool EaxAvailable() const override { return m_script->eax; }

 protected:
  Result NewBuffer(const BufferDesc& desc, BaseBuffer** out) override;

 private:
  std::shared_ptr<NullScript> m_script;
};

// The null device over `script` (made when null), with one reference for the caller.
NullDevice* CreateNullDevice(std::shared_ptr<NullScript> script = nullptr);

}  // namespace vq::dsound
