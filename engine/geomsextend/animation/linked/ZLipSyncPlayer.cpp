/*
 * Turns the data of a speech sound into channels of timed keys and evaluates them against a
 * running clock. Init reads the header, sizes the channel array and hands over to ParseChannels,
 * which points each channel at its keys inside the caller's window; the keys are not copied, so
 * the window must stay valid while the channels are evaluated. GetChannelValue converts clock time
 * to speech time and lets the channel interpolate. Serialize is the other way to fill a player:
 * channels loaded by it own their keys and need no window.
 */
#include "engine/geomsextend/animation/linked/ZLipSyncPlayer.h"

#include <cstring>

#include "common/basic/ZByteOrder.h"
#include "engine/serializerlib/ISerializerStream.h"

namespace vq {

namespace lipsync {

constexpr float kFramesPerSecond = 25.0f;
constexpr float kValueScale = 1.0f / 256.0f;
// Keys a saved channel may hold: the most a 16-bit count allows.
constexpr int kMaxSavedKeys = 0xFFFF;

// Serializes one value between the begin and end marks of a field without a key. Type picks the
// stream call at compile time, and a type not listed goes through SerializeUInt, so T has to suit
// the call chosen.
template <class T, int Type>
void Value(ISerializerStream& stream, T& value) {
  stream.BeginField(kNoKey, Type);
  if constexpr (Type == kFieldBool) {
    stream.SerializeBool(value);
  } else if constexpr (Type == kFieldUChar) {
    stream.SerializeUChar(value);
  } else if constexpr (Type == kFieldUShort) {
    stream.SerializeUShort(value);
  } else if constexpr (Type == kFieldFloat) {
    stream.SerializeFloat(value);
  } else {
    stream.SerializeUInt(value);
  }
  stream.EndField(Type);
}

}  // namespace lipsync

// --- Channel

std::uint16_t ZLipSyncChannel::KeyFrame(int k) const {
  return LoadLE16(m_pKeys + std::size_t(k) * kKeyBytes);
}

std::uint8_t ZLipSyncChannel::KeyValue(int k) const { return m_pKeys[std::size_t(k) * kKeyBytes + 2]; }

// The keys are borrowed: only the pointer is kept, and keys loaded earlier are dropped. A null
// pointer forces the count to 0, so the count doesn't promise keys that aren't there.
void ZLipSyncChannel::SetKeys(std::uint8_t id, const std::uint8_t* keys, std::uint16_t count) {
  m_OwnedKeys.clear();
  m_Id = id;
  m_pKeys = keys;
  m_nKeys = keys ? count : 0;
  m_nCurrentKey = 0;
  m_bActive = true;
}

void ZLipSyncChannel::Clear() {
  m_OwnedKeys.clear();
  m_pKeys = nullptr;
  m_nKeys = 0;
  m_nCurrentKey = 0;
  m_bActive = false;
}

float ZLipSyncChannel::Evaluate(float seconds) {
  if (!m_pKeys || m_nKeys == 0) return 0.0f;
  const float x = seconds * lipsync::kFramesPerSecond;
  m_nCurrentKey = 0;
  if (m_nKeys == 1) return float(KeyValue(0)) * lipsync::kValueScale;
  // Scans from the first key on each call, so the clock may also run backwards. A time on a shared
  // key belongs to the earlier pair: with keys at frames 0, 10 and 20, x = 10 gives k = 0.
  int k = 0;
  while (k + 1 < m_nKeys && !(float(KeyFrame(k)) <= x && x <= float(KeyFrame(k + 1)))) ++k;
  m_nCurrentKey = std::uint16_t(k);
  if (k + 1 >= m_nKeys) {
    // Past the last key pair (or before the first key): the channel is done.
    m_nCurrentKey = m_nKeys;
    m_bActive = false;
    // A time before the first key fits no pair either and ends here, with the first key's value
    // instead of the last.
    return float(KeyValue(x < float(KeyFrame(0)) ? 0 : m_nKeys - 1)) * lipsync::kValueScale;
  }
  const float f0 = float(KeyFrame(k)), f1 = float(KeyFrame(k + 1));
  const float v0 = KeyValue(k), v1 = KeyValue(k + 1);
  // Two keys on one frame would make the divisions by f1 - f0 below divide by zero.
  if (f1 == f0) return v1 * lipsync::kValueScale;
  const int left = m_nKeys - k;
  float value;
  // The cubic is shaped by keys k - 1 to k + 2. With 6 keys, pairs 1 and 2 use it, pairs 0 and 3
  // use the quadratic and pair 4 is linear.
  if (left > 3 && k > 0) {
    const float vm = KeyValue(k - 1), v2 = KeyValue(k + 2);
    const float u = (x - f0) / (f1 - f0);
    value = 0.5f * ((3.0f * v0 - vm - 3.0f * v1 + v2) * u * u * u + (2.0f * vm - 5.0f * v0 + 4.0f * v1 - v2) * u * u +
                    (v1 - vm) * u + 2.0f * v0);
  } else if (left > 2) {
    const float f2 = float(KeyFrame(k + 2));
    const float v2 = KeyValue(k + 2);
    // Here u runs over two gaps, from key k to key k + 2, and the middle key only pulls the curve.
    // Frames 0, 10, 20 with values 0, 128, 0 at x = 5 give u = 0.25 and 0.375 x 128 = 48, returned
    // as 0.1875.
    const float u = f2 > f0 ? (x - f0) / (f2 - f0) : 1.0f;
    value = u * u * v2 + (1.0f - u) * (1.0f - u) * v0 + 2.0f * u * (1.0f - u) * v1;
  } else {
    value = v0 + (v1 - v0) * (x - f0) / (f1 - f0);
  }
  return value * lipsync::kValueScale;
}

bool ZLipSyncChannel::Serialize(ISerializerStream& stream, bool saving) {
  lipsync::Value<std::uint8_t, kFieldUChar>(stream, m_Id);
  lipsync::Value<std::uint16_t, kFieldUShort>(stream, m_nCurrentKey);
  std::uint16_t count = m_nKeys;
  lipsync::Value<std::uint16_t, kFieldUShort>(stream, count);
  lipsync::Value<bool, kFieldBool>(stream, m_bActive);
  bool hasKeys = saving && m_pKeys && m_nKeys > 0;
  lipsync::Value<bool, kFieldBool>(stream, hasKeys);
  if (!saving) {
    // The buffer gets its full size before the pointer is taken, and the loop below fills it in
    // the 3-byte layout of speech data, so KeyFrame and KeyValue read loaded and borrowed keys
    // alike.
    m_OwnedKeys.assign(hasKeys ? std::size_t(count) * kKeyBytes : 0, 0);
    m_pKeys = hasKeys ? m_OwnedKeys.data() : nullptr;
    m_nKeys = hasKeys ? count : 0;
    // An index past the keys is pulled back to the count, which is the value Evaluate leaves for a
    // finished channel.
    if (m_nCurrentKey > m_nKeys) m_nCurrentKey = m_nKeys;
  }
  if (!hasKeys) return !stream.HasError();
  std::uint8_t* owned = saving ? nullptr : m_OwnedKeys.data();
  for (int k = 0; k < count && !stream.HasError(); ++k) {
    std::uint16_t frame = saving ? KeyFrame(k) : 0;
    std::uint8_t value = saving ? KeyValue(k) : 0;
    lipsync::Value<std::uint16_t, kFieldUShort>(stream, frame);
    lipsync::Value<std::uint8_t, kFieldUChar>(stream, value);
    if (owned) {
      StoreLE16(owned + std::size_t(k) * kKeyBytes, frame);
      owned[std::size_t(k) * kKeyBytes + 2] = value;
    }
  }
  return !stream.HasError();
}

// --- Player

bool ZLipSyncPlayer::Init(const std::uint8_t* data, const std::uint8_t* window, std::size_t windowSize) {
  if (!data || !window || data < window || std::size_t(data - window) + kHeaderBytes > windowSize) return false;
  m_HeaderWord0 = LoadLE32(data);
  m_HeaderWord1 = LoadLE32(data + 4) + 16;
  const std::uint16_t channels = LoadLE16(data + 8);
  // The count has 16 bits in the data but is kept in 8, so a larger one is refused instead of cut
  // down.
  if (channels > 255) return false;
  m_nChannels = std::uint8_t(channels);
  m_nChannelsCopy = m_nChannels;
  m_nFirstChannel = 0;
  std::uint32_t bits = LoadLE32(data + 10);
  std::memcpy(&m_fSegmentLength, &bits, 4);
  m_Expression = LoadLE16(data + 14);
  m_Channels.assign(m_nChannels, ZLipSyncChannel());
  return ParseChannels(data, window, windowSize);
}

// Reads one block for each element of m_Channels, so the array must have its size already. The
// offset is only advanced after the block was found to fit, which keeps windowSize - at from
// wrapping.
bool ZLipSyncPlayer::ParseChannels(const std::uint8_t* data, const std::uint8_t* window, std::size_t windowSize) {
  if (!data || !window || data < window) return false;
  const std::size_t base = std::size_t(data - window);
  if (base > windowSize || windowSize - base < kHeaderBytes) return false;
  std::size_t at = base + kHeaderBytes;
  for (ZLipSyncChannel& channel : m_Channels) {
    if (windowSize - at < 4) return false;
    const std::uint8_t id = window[at];
    const std::uint16_t keys = LoadLE16(window + at + 2);
    // A block with 2 keys takes 4 + 2 x 3 = 10 bytes.
    const std::size_t bytes = 4 + std::size_t(keys) * ZLipSyncChannel::kKeyBytes;
    if (windowSize - at < bytes) return false;
    if (id >= 1 && id <= kMaxChannelId && keys != 0) {
      channel.SetKeys(id, window + at + 4, keys);
    } else {
      channel.Clear();
      channel.m_Id = id;
    }
    at += bytes;
  }
  return true;
}

float ZLipSyncPlayer::GetChannelValue(int index, float seconds) {
  if (index < 0 || index >= int(m_Channels.size()) || seconds < m_fStartTime) return 0.0f;
  ZLipSyncChannel& channel = m_Channels[std::size_t(index)];
  if (channel.m_nKeys == 0) return 0.0f;
  // The scale stretches the speech: start 10, scale 2 and clock 12 give 1 second, which is frame
  // 25. A scale of 0 counts as 1.
  const float scale = m_fTimeScale != 0.0f ? m_fTimeScale : 1.0f;
  return channel.Evaluate((seconds - m_fStartTime) / scale);
}

int ZLipSyncPlayer::GetChannelId(int index) const {
  if (index < 0 || index >= int(m_Channels.size())) return 0;
  const ZLipSyncChannel& channel = m_Channels[std::size_t(index)];
  return channel.m_nKeys ? channel.m_Id : 0;
}

// The order of these calls is the saved layout, for both directions. The counts go before the
// channels because loading has to size the array first.
bool ZLipSyncPlayer::Serialize(ISerializerStream& stream, bool saving) {
  using lipsync::Value;
  Value<std::uint32_t, kFieldUInt>(stream, m_SpeechSound);
  Value<std::uint32_t, kFieldUInt>(stream, m_HeaderWord0);
  Value<std::uint8_t, kFieldUChar>(stream, m_nChannels);
  Value<std::uint8_t, kFieldUChar>(stream, m_nFirstChannel);
  Value<std::uint8_t, kFieldUChar>(stream, m_nChannelsCopy);
  Value<float, kFieldFloat>(stream, m_fStartTime);
  Value<float, kFieldFloat>(stream, m_fTimeScale);
  Value<float, kFieldFloat>(stream, m_fEndTime);
  Value<std::uint32_t, kFieldUInt>(stream, m_HeaderWord1);
  Value<float, kFieldFloat>(stream, m_fSegmentLength);
  Value<float, kFieldFloat>(stream, m_fSegmentStart);
  Value<std::uint8_t, kFieldUChar>(stream, m_nSegment);
  Value<std::uint16_t, kFieldUShort>(stream, m_Expression);
  if (stream.HasError()) return false;
  if (!saving) {
    // The channel array is made for the count read; the copy and the first channel must agree.
    if (m_nChannelsCopy != m_nChannels || m_nFirstChannel > m_nChannels) return false;
    m_Channels.assign(m_nChannels, ZLipSyncChannel());
  }
  for (ZLipSyncChannel& channel : m_Channels)
    if (!channel.Serialize(stream, saving)) return false;
  return !stream.HasError();
}

}  // namespace vq
