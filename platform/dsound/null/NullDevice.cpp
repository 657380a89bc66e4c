// The null backend (NullDevice.h): cursors in whole frames moved by the caller's clock.
#include "platform/dsound/null/NullDevice.h"

#include <algorithm>

namespace vq::dsound {

namespace {

// Plays a buffer by arithmetic alone: AdvanceFrames takes the device lock and calls Advance on
// each live buffer, and the base's hooks run under that same lock, so nothing here locks.
// NewBuffer makes only this type, which is what lets AdvanceFrames cast the base pointers back.
class NullBuffer final : public BaseBuffer {
 public:
  NullBuffer(BaseDevice* device, const BufferDesc& desc) : BaseBuffer(device, desc) {}

  std::uint32_t Frames() const { return Size() / FrameBytes(); }

  void Advance(std::uint32_t outputFrames) {
    if (!playing) return;
    // Kept as a product so no fraction is lost: at half of kPrimaryRate the first output frame
    // gives step 0 and leaves half in the carry, the second moves one frame.
    m_carry += static_cast<std::uint64_t>(outputFrames) * frequency;
    const std::uint64_t step = m_carry / kPrimaryRate;
    m_carry %= kPrimaryRate;
    const std::uint64_t at = m_frame + step;
    if (at < Frames()) {
      m_frame = static_cast<std::uint32_t>(at);
    } else if (looping) {
      // The modulo also covers a step longer than the ring: frame 90 plus 230 in a ring of 100
      // lands on 20.
      m_frame = static_cast<std::uint32_t>(at % Frames());
    } else {
      m_frame = 0;
      m_carry = 0;
      playing = false;
    }
  }

  Result DoPlay() override { return kOk; }
  // The cursor stays where it is, so a later play resumes there; only the part frame is dropped.
  Result DoStop() override {
    m_carry = 0;
    return kOk;
  }
  void DoCursors(std::uint32_t* play, std::uint32_t* write) override {
    *play = m_frame * FrameBytes();
    std::uint32_t lead = 0;
    if (playing) {
      lead = std::min(static_cast<NullDevice*>(Owner())->Script().writeLeadFrames, Frames());
    }
    *write = ((m_frame + lead) % Frames()) * FrameBytes();
  }
  Result DoSetPosition(std::uint32_t position) override {
    m_frame = position / FrameBytes();
    m_carry = 0;
    return kOk;
  }

 private:
  std::uint32_t m_frame = 0;   // the play cursor in frames
  std::uint64_t m_carry = 0;   // output frames × Hz not yet a whole frame of this buffer
};

}  // namespace

NullDevice::NullDevice(std::shared_ptr<NullScript> script) : m_script(std::move(script)) {
  if (!m_script) m_script = std::make_shared<NullScript>();
}

Result NullDevice::NewBuffer(const BufferDesc& desc, BaseBuffer** out) {
  if (Failed(m_script->createBufferResult)) return m_script->createBufferResult;
  // Hardware voices are left out because the base counts those before it asks.
  if (!(desc.flags & bufferflag::kLocHardware) && m_script->softwareVoices != 0) {
    std::uint32_t software = 0;
    for (const BaseBuffer* b : buffers) {
      if (!b->Has(bufferflag::kLocHardware)) ++software;
    }
    if (software >= m_script->softwareVoices) return kErrAllocated;
  }
  *out = new NullBuffer(this, desc);
  ++m_script->buffersCreated;
  return kOk;
}

void NullDevice::AdvanceFrames(std::uint32_t frames) {
  std::lock_guard<std::mutex> g(Mutex());
  m_script->framesAdvanced += frames;
  for (BaseBuffer* b : buffers) static_cast<NullBuffer*>(b)->Advance(frames);
}

NullDevice* CreateNullDevice(std::shared_ptr<NullScript> script) {
  return new NullDevice(std::move(script));
}

}  // namespace vq::dsound
