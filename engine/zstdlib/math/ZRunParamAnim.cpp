// Scalar parameter channel player.
#include "engine/zstdlib/math/ZRunParamAnim.h"

#include <cstring>
#include <initializer_list>

#include "common/basic/ZLog.h"
#include "engine/zstdlib/files/ZChunk.h"

namespace vq {

namespace {

struct Key {
  std::int32_t frame;
  float value;
};

// Copies bytewise because keys need not be aligned in the chunk; i must be below c.keyCount, which
// is not checked here.
Key ReadKey(const ZRunParamAnim::Channel& c, std::uint32_t i) {
  Key k;
  std::memcpy(&k.frame, c.first + static_cast<std::size_t>(i) * c.stride, 4);
  std::memcpy(&k.value, c.first + static_cast<std::size_t>(i) * c.stride + 4, 4);
  return k;
}

}  // namespace

bool ZRunParamAnim::Init(const std::uint8_t* chunk, std::size_t size, bool loop, float fps) {
  m_bLoop = loop ? 1 : 0;
  m_fFps = fps;
  Bind(chunk, size);
  return true;
}

void ZRunParamAnim::Bind(const std::uint8_t* chunk, std::size_t size) {
  m_pData = chunk;
  m_dataSize = size;
  // Cleared before the checks, so a refused chunk leaves no channels from an earlier one.
  m_nChannels = 0;
  if (!chunk || !SerializedChunkValidate(chunk, size) || SerializedChunkDataSize(chunk) < 8) {
    Log("parameter animation chunk does not fit its data");
    m_lStartFrameNo = 0;
    m_lEndFrameNo = 0;
    return;
  }
  const std::uint8_t* payload = SerializedChunkData(chunk);
  std::memcpy(&m_lStartFrameNo, payload, 4);
  std::memcpy(&m_lEndFrameNo, payload + 4, 4);
  for (std::uint32_t tag : {kParamChannelTagA, kParamChannelTagB}) {
    const std::uint8_t* child = SerializedChunkFindChild(chunk, tag);
    if (!child) continue;
    const std::uint32_t count = SerializedChunkBlockCount(child);
    if (count == 0) continue;
    // Keys lie back to back in the child's data: refuse a count its data cannot hold.
    if (static_cast<std::uint64_t>(count) * 8 > SerializedChunkDataSize(child)) {
      // The product is formed in 64 bits because 0x20000000 keys would wrap to 0 bytes in 32 and
      // pass.
      Log("parameter channel 0x%x lists %u keys beyond its data", tag, count);
      continue;
    }
    Channel& c = m_channels[m_nChannels++];
    c = Channel();
    c.tag = tag;
    c.first = SerializedChunkData(child);
    c.keyCount = count;
    c.current = 0;
    c.next = count > 1 ? 1 : 0;
    // Seeds the value with the first key, so GetParam has an answer before the first Evaluate.
    c.value = ReadKey(c, 0).value;
  }
}

float ZRunParamAnim::Evaluate(std::int32_t time) {
  const std::int64_t n = m_lEndFrameNo;
  if (n <= 0) return -1.0f;
  double rate = static_cast<double>(m_fFps) * 1024.0;
  // Converting NaN or a huge double to an integer is undefined. The bound also keeps p in range:
  // 2e9 * 2^31 is about 4.3e18, below the 64-bit limit of 9.2e18.
  if (!(rate == rate) || rate > 2.0e9 || rate < -2.0e9) rate = 0.0;  // damaged rate from a save
  const std::int64_t r = static_cast<std::int64_t>(rate);
  // At 30 fps, time 1024 gives 30720 * 1024 = 30 << 20, which is frame 30.
  const std::int64_t p = r * static_cast<std::int64_t>(time);
  // Returns before the channels are touched, so GetParam keeps the values of the last evaluated
  // frame.
  if (!m_bLoop && (p >> 20) >= n) return -1.0f;
  // The loop length is formed in 64 bits: no limit on the frame count.
  const std::int64_t period = n << 20;
  const float frame = static_cast<float>((p % period) >> 10) / 1024.0f;

  for (int i = 0; i < m_nChannels; ++i) {
    Channel& c = m_channels[i];
    // Bind drops empty channels, so this cannot wrap. It stands when the frame is past every key:
    // the last two keys are then used and their line is extended.
    std::uint32_t next = c.keyCount - 1;
    for (std::uint32_t k = 0; k < c.keyCount; ++k) {
      if (static_cast<float>(ReadKey(c, k).frame) >= frame) {
        next = k;
        break;
      }
    }
    c.next = next;
    c.current = next > 0 ? next - 1 : next;
    const Key a = ReadKey(c, c.current);
    const Key b = ReadKey(c, c.next);
    // A frame at or before the first key holds that key's value; two keys on one frame would
    // divide by zero below.
    if (c.current == c.next || a.frame == b.frame) {
      c.value = a.value;
    } else {
      // Keys (10, 1.0) and (20, 3.0) at frame 15 give 1 + 5 / 10 * 2 = 2.
      c.value = a.value + (frame - static_cast<float>(a.frame)) /
                              static_cast<float>(static_cast<std::int64_t>(b.frame) - a.frame) * (b.value - a.value);
    }
  }
  m_fFrameNr = frame;
  return frame;
}

bool ZRunParamAnim::GetParam(std::uint32_t tag, float* value) const {
  for (int i = 0; i < m_nChannels; ++i) {
    if (m_channels[i].tag == tag) {
      *value = m_channels[i].value;
      return true;
    }
  }
  return false;
}

}  // namespace vq
