// Packed rotation-and-position animation tracks and their player ZRunMatPosAnim.
//
// An animation payload in the scene data block holds ten 32-bit words: sample count,
// first frame, last frame, frame step (frames per sample), then for rotation and position
// a sample-to-key table, a key-to-sample table and the keys (offsets from the block start).
// Rotation keys are four int16 (x, y, z, w) times 1/32512; position keys three floats.
//
// Packed index table: byte 0 is the entry width w (1..17), then the entries as one bit
// string, most significant bit first; entry i >= 1 starts at bit (i - 1)*w after the width
// byte, entry 0 is not stored and is 0. Decoding reads three bytes at the entry's first
// byte, so a table is readable two bytes past its last entry.
//
// Scene data is outside input: ZMatPosAnimData::Bind checks every offset, width, key index
// and table extent against the block before anything is read through it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/streams/ZSerializeFields.h"

namespace vq {

constexpr int kPackedIndexMinWidth = 1;
constexpr int kPackedIndexMaxWidth = 17;
constexpr float kRotationKeyScale = 1.0f / 32512.0f;

// Entry i of a packed table (no checks: the table must have been validated for i).
std::uint32_t DecodePackedIndex(const std::uint8_t* table, std::uint32_t i);
// Bytes a table of entryCount entries (entry 0 included) of width w occupies, the two
// read-ahead bytes included.
std::size_t PackedIndexTableBytes(int width, std::uint32_t entryCount);
// True when the table's width is 1..17 and entryCount entries are readable in available bytes.
bool ValidatePackedIndexTable(const std::uint8_t* table, std::size_t available, std::uint32_t entryCount);
// Writes entries 1..count-1 (entry 0 must be 0) at the given width; returns the bytes written
// (PackedIndexTableBytes), or 0 when the width is out of range, an entry does not fit it or
// the capacity is too small.
std::size_t PackIndexTable(std::uint8_t* out, std::size_t capacity, int width, const std::uint32_t* entries,
                           std::uint32_t count);

// One validated track: sample-to-key and key-to-sample tables and the keys.
struct ZPackedTrack {
  const std::uint8_t* sampleToKey = nullptr;
  const std::uint8_t* keyToSample = nullptr;
  const std::uint8_t* keys = nullptr;  // read with memcpy (scene data may be unaligned)
  std::uint32_t keyCount = 0;
};

// Position at sample position s (0 <= s <= sampleCount - 1): the key in force, blended
// linearly toward the next key.
void EvaluatePackedPositionTrack(ZVec3& out, float s, std::uint32_t sampleCount, const ZPackedTrack& track);
// Rotation at sample position s, blended with ZQuat::Slerp.
void EvaluatePackedRotationTrack(ZQuat& out, float s, std::uint32_t sampleCount, const ZPackedTrack& track);

// A checked view of one animation payload inside the scene data block.
struct ZMatPosAnimData {
  std::uint32_t sampleCount = 0;
  std::int32_t firstFrame = 0;
  std::int32_t lastFrame = 0;
  std::int32_t frameStep = 1;
  ZPackedTrack rotation;
  ZPackedTrack position;

  // chunk is the animation chunk inside [block, block + blockSize). False (and the view left
  // empty) when the chunk, a table or the keys do not lie inside the block, a width is out of
  // range, a key index leaves its key array, or the counts make no sense.
  bool Bind(const std::uint8_t* block, std::size_t blockSize, const std::uint8_t* chunk);
  // The same for a payload of ten words at payloadOffset in the block.
  bool BindPayload(const std::uint8_t* block, std::size_t blockSize, std::size_t payloadOffset);
};

class ZRunMatPosAnim {
 public:
  ZRunMatPosAnim() = default;
  virtual ~ZRunMatPosAnim() = default;

  // Binds the data, sets the fields, starts at frame 0 (clamped to the data) and ends at -1
  // when -1 lies in the data's frame range, else at its last frame.
  void Init(const ZMatPosAnimData* data, std::int32_t startTime, bool loop, float fps);
  // Stores the data; the first binding after a Load also clamps the loaded frames to it.
  void SetData(const ZMatPosAnimData* data);
  void SetStartTime(std::int32_t ticks) { m_fStTime = ticks; }
  // Clamped to the data's [first, last] frames.
  void SetStartFrame(float frame);
  // Outside the data's [first, last] frames gives the last frame.
  void SetEndFrame(float frame);
  float GetLastFrame() const { return m_pData ? static_cast<float>(m_pData->lastFrame) : 0.0f; }
  // Pose at time (EngineTicks). Returns the sample position, or -1 once a non-looping run
  // has reached its end frame (the pose is then the end frame's).
  float Evaluate(std::int32_t time, ZMat3& rotation, ZVec3& position) const;

  std::int32_t GetStartTime() const { return m_fStTime; }
  float GetFps() const { return m_fFPS; }
  bool GetLoop() const { return m_bLoop != 0; }
  float GetStartFrame() const { return m_fFrameStart; }
  float GetEndFrame() const { return m_fFrameEnd; }

  // The five saved fields through a serializer stream (ISerializerStream or alike). After
  // loading, the frames (truncated) are clamped to the data's range: at once when data is
  // bound, else by the next SetData. Load answers false, logs, and stops the run (rate 0,
  // frame 0) for a rate or frame that no run can have: not finite, a rate beyond
  // kMaxSavedFps frames per second or a frame beyond the 32-bit range.
  template <class Stream>
  void Save(Stream& s) {
    Exchange(s);
  }
  template <class Stream>
  bool Load(Stream& s) {
    Exchange(s);
    return AfterLoad();
  }

  static constexpr float kMaxSavedFps = 1048576.0f;

 private:
  template <class Stream>
  void Exchange(Stream& s) {
    SerializeInt32AsUIntField(s, "m_fStTime", m_fStTime);
    SerializeFloatField(s, "m_fFPS", m_fFPS);
    SerializeFlagField(s, "m_bLoop", m_bLoop);
    SerializeFloatField(s, "m_fFrameStart", m_fFrameStart);
    SerializeFloatField(s, "m_fFrameEnd", m_fFrameEnd);
  }

  bool AfterLoad();
  void ClampLoadedFrames();

  std::int32_t m_fStTime = 0;  // EngineTicks at which the run began
  float m_fFPS = 0.0f;          // truncated to a whole number when used
  std::uint8_t m_bLoop = 0;
  const ZMatPosAnimData* m_pData = nullptr;  // not owned, not saved
  float m_fFrameStart = 0.0f;
  float m_fFrameEnd = 0.0f;     // below the start frame: plays backwards
  bool m_clampPending = false;  // loaded frames not yet clamped to data (not saved)
};

}  // namespace vq
