// ZLipSyncPlayer: the lip-sync player of a linked object. It reads the speech data of a speech
// sound (in the sound engine's speech window) into channels of keys and evaluates them against
// the running clock; speech longer than one segment is read again segment by segment.
//
// Speech data, little-endian, offsets in bytes: 0 u32, 4 u32, 8 u16 channel count, 10 f32
// segment length (seconds), 14 u16 expression value, then from 16 the channel blocks in a row:
// u8 channel id (1-59), u16 key count at 2, keys from 4 of 3 bytes {u16 frame at 25 frames a
// second, u8 value / 256}; the next block follows the last key. A block with an id outside
// 1-59 or no keys makes an inactive channel. Every block must lie inside the window the data
// is given with; the parse fails otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vq {

class ISerializerStream;

class ZLipSyncChannel {
 public:
  static constexpr int kKeyBytes = 3;

  // The value at `seconds` (x 25 frames), 0 to 255/256: one key gives its value; between keys
  // Catmull-Rom with a key before and two after, a quadratic Bezier over three keys, else
  // linear. Past the last key pair the channel becomes inactive and gives its last value.
  float Evaluate(float seconds);
  // Keys pointing into speech data (not owned), or none.
  void SetKeys(std::uint8_t id, const std::uint8_t* keys, std::uint16_t count);
  void Clear();
  // Saved state: id, current key, key count, active, whether keys follow, the keys.
  bool Serialize(ISerializerStream& stream, bool saving);

  std::uint16_t KeyFrame(int k) const;
  std::uint8_t KeyValue(int k) const;

  std::uint8_t m_Id = 0;
  std::uint16_t m_nCurrentKey = 0;
  std::uint16_t m_nKeys = 0;
  bool m_bActive = true;

 private:
  const std::uint8_t* m_pKeys = nullptr;
  std::vector<std::uint8_t> m_OwnedKeys;  // keys read from a saved game
};

class ZLipSyncPlayer {
 public:
  static constexpr std::size_t kHeaderBytes = 16;
  static constexpr int kMaxChannelId = 59;

  // Fills the player from speech data lying in [window, window + windowSize): the header
  // words, the channels. False when a block lies outside the window (the player is then
  // unusable).
  bool Init(const std::uint8_t* data, const std::uint8_t* window, std::size_t windowSize);
  bool ParseChannels(const std::uint8_t* data, const std::uint8_t* window, std::size_t windowSize);
  // The channel's value at `seconds` of the running clock; 0 before the start time.
  float GetChannelValue(int index, float seconds);
  int GetChannelId(int index) const;
  // The expression value - 100, or 255 when it is 0.
  int GetExpression() const { return m_Expression == 0 ? 255 : int(m_Expression) - 100; }
  int GetChannelCount() const { return int(m_Channels.size()); }
  // Saved state in its unnamed order; loading checks the counts it reads.
  bool Serialize(ISerializerStream& stream, bool saving);

  std::uint32_t m_SpeechSound = 0;  // the speech sound instance
  std::uint32_t m_HeaderWord0 = 0;
  std::uint8_t m_nChannels = 0;
  std::uint8_t m_nFirstChannel = 0;
  std::uint8_t m_nChannelsCopy = 0;
  float m_fStartTime = 0.0f;
  float m_fTimeScale = 1.0f;
  float m_fEndTime = 0.0f;
  std::uint32_t m_HeaderWord1 = 0;  // the second header word + 16
  float m_fSegmentLength = 0.0f;
  float m_fSegmentStart = 0.0f;
  std::uint8_t m_nSegment = 0;
  std::uint16_t m_Expression = 0;
  std::vector<ZLipSyncChannel> m_Channels;
};

}  // namespace vq
