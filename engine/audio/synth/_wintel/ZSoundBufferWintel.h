// ZSoundBufferWintel: a voice that fills its device buffer from the sound's data and turns the
// engine's volume, pitch and pan into device units. The back-end class below it owns the
// device buffer (lock, play cursor, volume, frequency, pan, 3D).
//
// Fill by format: PCM is copied (in-memory sounds from the sample bank, streamed ones from
// their stream slot, a multi-track group de-interleaved by its leader); IMA ADPCM is decoded
// (in memory with the voice's own decode state, streamed with the slot's); Ogg Vorbis is
// decoded from the stream slot. A streamed fill covers the whole 0.2 s buffer the first time,
// then the half the play cursor has just left. Whatever a fill cannot produce (the end of a
// one-shot sound, a starved or failed stream, data outside its bank) is written as silence,
// so the device never replays stale bytes. Streamed stereo PCM and Vorbis go through the
// stereo low-pass mix when the voice asks for it.
//
// Units: volume in percent (0..100, float), pitch in cents, pan in millibels (−10000 left ..
// 10000 right), device volume in millibels (−10000 silence .. 0 full).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/audio/synth/ZVorbisStream.h"
#include "engine/audio/synth/_ZSoundBuffer.h"

namespace vq {

class ZSoundBufferWintel : public _ZSoundBuffer {
 public:
  ZSoundBufferWintel(ZSynth* owner, int voiceIndex);
  ~ZSoundBufferWintel() override;

  bool Prepare(const ZSoundHeader& header, std::uint32_t headerOffset, int kind) override;
  int Fill() override;
  // The device plays the buffer as two halves: a half is due when the play cursor has moved
  // into another one since the last check.
  bool IsHalfDue(std::uint32_t& offset) override;
  void Stop() override;
  void Release() override;
  // The base part, then by opcode the pan (PLAY), the 3D settings (PLAY3D) or the positioned
  // pan (PLAYPOSITIONED); then the volume, the environment chain and the volume and pitch.
  void ApplyCommand(ZPlayCommand& command) override;
  void ComputeAnglePan(ZPlayCommand& command) override;
  void ComputePositionPan(ZPlayCommand& command) override;

  float GetVolume() const { return m_fVolume; }
  std::int32_t GetPitch() const { return m_nPitch; }

  // The playback rate of a sound of `rate` Hz shifted by `cents`: +1200 doubles it, −1200
  // halves it, straight-line in between (truncated to whole Hz).
  static std::uint32_t FrequencyFromPitch(std::uint32_t rate, std::int32_t cents);
  // Millibels of a volume in percent: 0 (or at most 0.001) is −10000, 100 and above 0.
  static std::int32_t VolumeToMillibels(float percent);
  // The pan factor of a sound at `a` radians from the listener's right axis: −10 at 0, 0 at a
  // right angle, +10 opposite, piecewise straight in between. In line: the spread sound
  // sources take one for each point they hear.
  static float AnglePanFactor(float a) {
    if (a >= 1.5708f && a < 1.7454f) return (a - 1.5708f) * 11.454753f;
    if (a >= 1.7454f && a < 2.0944f) return (a - 1.7454f) * 17.191978f + 2.0f;
    if (a >= 2.0944f && a <= 3.1416f) return (a - 2.0944f) * 1.9098549f + 8.0f;
    if (a >= 1.3962f && a < 1.5708f) return -(1.5708f - a) * 11.454753f;
    if (a >= 1.0471f && a < 1.3962f) return -((1.3962f - a) * 17.187054f + 2.0f);
    if (a >= 0.0f && a < 1.0471f) return -((1.0471f - a) * 1.9100374f + 8.0f);
    return 0.0f;
  }

  struct PanAndVolume {
    std::int32_t pan;
    float volume;
  };
  // Kind 10: pan by the direction of the sound from the listener, eased in inside the minimum
  // distance; the volume falls off as minimum ÷ distance beyond it. The pan has the device's
  // sense: a sound along the right axis is +1000 (heard on the right), against it −1000.
  static PanAndVolume AnglePan(const float soundPosition[3], const float listenerPosition[3],
                               const float listenerRight[3], float minDistance, float volume);
  // Kind 11: the volume of an attenuation in dB and the pan of a position x (−1 .. 1).
  static PanAndVolume PositionPan(float attenuationDb, float x);

 protected:
  // The listener's position and right axis; false when there is no listener.
  virtual bool GetListenerPose(float position[3], float right[3]) const;
  // Without a device filter for it, each low-pass element (a portal on the way, opening g from
  // 0 closed to 1 open) of the voice's chain takes (1 − g) × 50 off the volume, down to 0.
  void LowerVolumeByChain();

  std::int16_t m_LowPassMemory[2] = {};  // the low-pass filter's last outputs, left and right
  ZVorbisStream m_Vorbis;
  bool m_bVorbisFailed = false;          // the stream is not a playable Vorbis sound
  float m_fVolume = 100.0f;              // percent, after the chain
  std::int32_t m_nPitch = 0;             // cents, from the last play record

 private:
  struct Region;
  std::uint32_t FillPcm(Region& region, ZIOStreamer* streamer);
  std::uint32_t FillMultiTrack(Region& region, ZIOStreamer* streamer);
  std::uint32_t FillAdpcm(Region& region, ZIOStreamer* streamer);
  std::uint32_t FillVorbis(Region& region);
  // The sound's bytes in the sample bank, at most `wanted`; `n` gets how many lie inside it.
  const std::uint8_t* SampleBytes(std::int64_t wanted, std::uint32_t& n) const;
  void LowPass(std::uint8_t* bytes, std::uint32_t size);

  std::vector<std::uint8_t> m_Interleaved;  // a group leader's read of all tracks
};

}  // namespace vq
