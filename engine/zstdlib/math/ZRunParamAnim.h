// Player of up to two scalar parameter channels of a keyframe chunk.
//
// The data chunk's payload begins with the start and end frame numbers (the end frame
// number is the run's frame count N); its children tagged 0x100001 and 0x100002 are the
// channels, one 8-byte block {int32 frame, float value} per key, keys sorted by frame.
// Frame positions are counted in 2^-20 frames in 64 bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/zstdlib/streams/ZSerializeFields.h"

namespace vq {

constexpr std::uint32_t kParamChannelTagA = 0x100001;
constexpr std::uint32_t kParamChannelTagB = 0x100002;

class ZRunParamAnim {
 public:
  struct Channel {
    std::uint32_t stride = 8;  // bytes per key
    std::uint32_t tag = 0;
    const std::uint8_t* first = nullptr;  // first key, inside the data chunk
    std::uint32_t keyCount = 0;
    std::uint32_t current = 0;  // key indices
    std::uint32_t next = 0;
    float value = 0.0f;
  };

  ZRunParamAnim() = default;
  virtual ~ZRunParamAnim() = default;

  // Sets loop and rate and binds the chunk (size bytes readable from chunk). Returns true.
  virtual bool Init(const std::uint8_t* chunk, std::size_t size, bool loop, float fps);
  // Reads the frame numbers and creates a channel for each present child 0x100001/0x100002.
  // A chunk that does not fit its size, or a payload without the two frame words, binds
  // nothing (no frames: Evaluate answers -1).
  virtual void Bind(const std::uint8_t* chunk, std::size_t size);
  // Frame position at time (EngineTicks); updates the channels. -1 without frames or once a
  // non-looping run reached its frame count.
  virtual float Evaluate(std::int32_t time);
  // The channel's current value; false when there is no channel with that tag.
  virtual bool GetParam(std::uint32_t tag, float* value) const;

  int GetChannelCount() const { return m_nChannels; }
  std::int32_t GetStartFrameNo() const { return m_lStartFrameNo; }
  std::int32_t GetEndFrameNo() const { return m_lEndFrameNo; }
  float GetFrame() const { return m_fFrameNr; }

  // The five saved fields; after loading the data chunk is bound again.
  template <class Stream>
  void Serialize(Stream& s) {
    SerializeInt32AsUIntField(s, "m_lStartFrameNo", m_lStartFrameNo);
    SerializeInt32AsUIntField(s, "m_lEndFrameNo", m_lEndFrameNo);
    SerializeFloatField(s, "m_fFps", m_fFps);
    SerializeFlagField(s, "m_bLoop", m_bLoop);
    SerializeFloatField(s, "m_fFrameNr", m_fFrameNr);
    if (!s.IsWriting() && m_pData) Bind(m_pData, m_dataSize);
  }

 private:
  std::int32_t m_lStartFrameNo = 0;
  std::int32_t m_lEndFrameNo = 0;  // frame count N
  Channel m_channels[2];
  int m_nChannels = 0;
  float m_fFps = 0.0f;
  std::uint8_t m_bLoop = 0;
  float m_fFrameNr = 0.0f;
  const std::uint8_t* m_pData = nullptr;  // not owned
  std::size_t m_dataSize = 0;
};

}  // namespace vq
