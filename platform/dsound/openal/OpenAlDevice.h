// The OpenAL Soft backend. Each secondary buffer is an OpenAL source fed through a queue of
// short OpenAL buffers copied from its ring (about 25 ms each, kept at least 50 ms ahead of
// what is heard); OpenAL mixes, resamples and places the sources. Sources and OpenAL buffers
// of a destroyed secondary buffer wait for the next one rather than being made again. The
// play cursor follows what OpenAL has played; the write cursor is the end of what was queued,
// so bytes between the two are already on their way and writing there is not heard.
//
// 2D buffers are queued as stereo with the pan applied (the quieter channel attenuated by the
// pan's millibels, the other at full level) and bypass OpenAL's panner, so a centred sound
// keeps its level; a new pan is heard once what was queued before it has played (at most the
// lead). On the loopback device a mono 2D buffer that starts centred is queued as mono (half
// the mixing), raised by the gain its open measured OpenAL's panner to take off a centred mono
// source; once panned it is fed afresh as stereo from its play cursor. 3D buffers (mono) are
// placed by OpenAL with the inverse-distance-clamped model: minimum and maximum distance
// become the reference and maximum distance, the listener's rolloff the sources' rolloff, its
// distance factor the speed of sound and the metres per unit; z is negated (this layer is
// left-handed, OpenAL right-handed).
//
// The room reverb block drives an EAX-reverb effect in one auxiliary slot that every 3D
// buffer sends to (the effect is in the slot only while a 3D buffer exists and for twice its
// decay time after the last, so a mix without 3D sound runs no reverb); a buffer's source block sets its direct filter and its send filter
// (direct, room, obstruction, occlusion, exclusion), its cone's outside HF, room rolloff and
// air absorption; its doppler and rolloff factors are kept, not acted on (the listener's
// serve every source). Without the EFX extension the property sets are not served.
//
// The default-output device pumps its queues on a thread of its own every few milliseconds.
// The loopback device mixes only in RenderFrames, which pumps the queues between steps of
// 1,024 frames, so the same calls render the same samples; a buffer asked for its cursors
// when nothing was rendered since its last pump answers from that pump.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/dsound/DSoundBase.h"

namespace vq::dsound {

class OpenAlBuffer;

class OpenAlDevice final : public BaseDevice {
 public:
  ~OpenAlDevice() override;

  bool IsLoopback() const;
  // Loopback only (kErrInvalidCall otherwise): mixes the next `frames` frames of the output
  // (44,100 Hz, stereo, 16-bit interleaved) into `out` (2 × frames samples).
  Result RenderFrames(std::uint32_t frames, std::int16_t* out);

  const char* Name() const override;
  std::uint32_t HardwareVoices() const override;
  bool EaxAvailable() const override;
  void ApplyListener() override;
  void ApplyEaxListener() override;
  void ApplyPrimaryVolume() override;

  struct State;

 protected:
  Result NewBuffer(const BufferDesc& desc, BaseBuffer** out) override;

 private:
  friend class OpenAlBuffer;
  explicit OpenAlDevice(std::unique_ptr<State> state);
  friend OpenAlDevice* CreateOpenAlDevice(std::string* error);
  friend OpenAlDevice* CreateLoopbackDevice(std::string* error);
  static OpenAlDevice* Open(bool loopback, std::string* error);
  // Makes the device's context current on the calling thread (under the device lock).
  void Current();
  void PumpAll();
  // A 3D buffer was made (true) or destroyed (false): the first brings the reverb effect into
  // its slot, the last starts the wait for its tail to die away.
  void Count3D(bool made);
  // Takes the reverb effect out of its slot once no 3D buffer has existed for its tail's time.
  void SettleReverb();

  std::unique_ptr<State> m_state;
};

// The default output device with one reference for the caller, or null with the reason.
OpenAlDevice* CreateOpenAlDevice(std::string* error);
// A loopback device with one reference for the caller, or null with the reason (an OpenAL
// without ALC_SOFT_loopback or without 44,100 Hz stereo 16-bit rendering).
OpenAlDevice* CreateLoopbackDevice(std::string* error);

}  // namespace vq::dsound
