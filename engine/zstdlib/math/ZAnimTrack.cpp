// Packed animation tracks and the rotation-and-position player.
#include "engine/zstdlib/math/ZAnimTrack.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"
#include "engine/zstdlib/files/ZChunk.h"

namespace vq {

namespace {

constexpr std::size_t kPayloadWords = 10;
// These two sizes are both the stride of the key readers and the unit of BindTrack's extent check,
// so a change of key format has to change both together.
constexpr std::size_t kRotationKeyBytes = 8;
constexpr std::size_t kPositionKeyBytes = 12;

// trunc(x) as a 64-bit integer; NaN gives 0 and huge values saturate (saved fields may be
// damaged, and an out-of-range float-to-integer conversion is undefined).
std::int64_t Trunc64(double x) {
  // NaN is the one value unequal to itself. It has to leave here, because both limit tests below
  // are false for it and it would reach the cast.
  if (!(x == x)) return 0;
  constexpr double kLimit = 9.0e18;
  if (x >= kLimit) return static_cast<std::int64_t>(kLimit);
  if (x <= -kLimit) return -static_cast<std::int64_t>(kLimit);
  return static_cast<std::int64_t>(x);
}

// k is not checked here; FindKeys supplies it below keyCount. The floats are copied as stored,
// with no byte-order conversion.
void ReadPositionKey(ZVec3& out, const ZPackedTrack& track, std::uint32_t k) {
  std::memcpy(&out, track.keys + k * kPositionKeyBytes, sizeof out);
}

void ReadRotationKey(ZQuat& out, const ZPackedTrack& track, std::uint32_t k) {
  const std::uint8_t* p = track.keys + k * kRotationKeyBytes;
  float c[4];
  for (int i = 0; i < 4; ++i) {
    // The bytes are joined low byte first, and the step through uint16 to int16 restores the sign:
    // bytes 00 81 give 0x8100, which is -32512 and scales to about -1.
    const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[2 * i] | (p[2 * i + 1] << 8)));
    c[i] = static_cast<float>(v) * kRotationKeyScale;
  }
  out = {c[0], c[1], c[2], c[3]};
  // Quantised unit keys stay close to length 1; a damaged key is made usable for the blend.
  if (ZQuat::Dot(out, out) <= 0.9025f) {
    // A key of length 0 has no direction to normalise, so it becomes the identity rotation instead
    // of causing a division by zero.
    if (ZQuat::Length(out) == 0.0f) {
      out = {0.0f, 0.0f, 0.0f, 1.0f};
    } else {
      ZQuat::Normalize(out);
    }
  }
}

// The key in force at sample position s and, when there is a next key to blend toward,
// its index and the blend fraction u (0 when holding).
struct KeyBlend {
  std::uint32_t key;
  std::uint32_t next;
  float u;
};

// Takes the whole sample at or below s, looks up its key, then measures s between that key's
// sample and the next key's. With sampleToKey 0,0,0,1,1 and keyToSample 0,3, s = 1.5 gives sample
// 1, key 0, next 1 and u = (1.5 - 0) / (3 - 0) = 0.5; s = 3.5 gives key 1, which is the last and
// is held.
KeyBlend FindKeys(float s, std::uint32_t sampleCount, const ZPackedTrack& track) {
  std::int64_t n = Trunc64(s);
  if (n < 0) n = 0;
  // The tables were validated for sampleCount entries only, so a larger index would read past
  // them. The clamp needs a sampleCount of at least 1, which BindPayload requires.
  if (n > static_cast<std::int64_t>(sampleCount) - 1) n = static_cast<std::int64_t>(sampleCount) - 1;
  const auto sample = static_cast<std::uint32_t>(n);
  KeyBlend b{DecodePackedIndex(track.sampleToKey, sample), 0, 0.0f};
  b.next = b.key;
  if (sample + 1 < sampleCount && b.key + 1 < track.keyCount) {
    const auto s0 = static_cast<float>(DecodePackedIndex(track.keyToSample, b.key));
    const auto s1 = static_cast<float>(DecodePackedIndex(track.keyToSample, b.key + 1));
    // The next key must lie after this sample and after the key's own sample; otherwise
    // the data is inconsistent and the key is held.
    if (s1 > static_cast<float>(sample) && s1 > s0) {
      b.next = b.key + 1;
      b.u = (s - s0) / (s1 - s0);
    }
  }
  return b;
}

// The payload stores no key count, so it is derived from the largest key that any sample names:
// entries 0,0,1,1,2 give 3 keys, and 3 position keys need 36 bytes. The sample-to-key table must
// therefore pass its check before it is decoded, and the other two extents are checked after it.
// The track is written only once everything has passed.
bool BindTrack(ZPackedTrack& track, const std::uint8_t* block, std::size_t blockSize, std::uint32_t sampleCount,
               std::uint32_t s2k, std::uint32_t k2s, std::uint32_t keys, std::size_t keyBytes) {
  // These tests keep the later subtractions from wrapping. A keys offset equal to blockSize passes
  // here but fails the extent check below, since there is at least one key.
  if (s2k >= blockSize || k2s >= blockSize || keys > blockSize) return false;
  const std::uint8_t* sampleToKey = block + s2k;
  if (!ValidatePackedIndexTable(sampleToKey, blockSize - s2k, sampleCount)) return false;
  std::uint32_t maxKey = 0;
  for (std::uint32_t i = 1; i < sampleCount; ++i) {
    const std::uint32_t k = DecodePackedIndex(sampleToKey, i);
    if (k > maxKey) maxKey = k;
  }
  const std::uint32_t keyCount = maxKey + 1;
  const std::uint8_t* keyToSample = block + k2s;
  if (!ValidatePackedIndexTable(keyToSample, blockSize - k2s, keyCount)) return false;
  if (static_cast<std::uint64_t>(keyCount) * keyBytes > blockSize - keys) return false;
  track.sampleToKey = sampleToKey;
  track.keyToSample = keyToSample;
  track.keys = block + keys;
  track.keyCount = keyCount;
  return true;
}

}  // namespace

// Loads a 24-bit window at the entry's first byte and shifts the entry to the bottom. For w = 5
// and i = 3 the entry starts at bit 10: byte 1 of the string, 2 bits in, so the shift is 24 - 2 -
// 5 = 17 and the mask 31. An entry can start 7 bits in, so 17 is the widest that still fits the
// window.
std::uint32_t DecodePackedIndex(const std::uint8_t* table, std::uint32_t i) {
  if (i == 0) return 0;
  const std::uint32_t w = table[0];
  const std::uint64_t b = static_cast<std::uint64_t>(i - 1) * w;
  const std::uint8_t* p = table + 1 + b / 8;
  const std::uint32_t v = (static_cast<std::uint32_t>(p[0]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
  return (v >> (24 - static_cast<std::uint32_t>(b % 8) - w)) & ((1u << w) - 1u);
}

std::size_t PackedIndexTableBytes(int width, std::uint32_t entryCount) {
  if (entryCount <= 1) return 1;
  // The last entry has index entryCount - 1 and so starts at bit (entryCount - 2) * width. Four
  // entries of width 5 give bit 10, hence 1 + 1 + 3 = 5 bytes.
  const std::uint64_t lastBit = static_cast<std::uint64_t>(entryCount - 2) * static_cast<std::uint64_t>(width);
  return static_cast<std::size_t>(1 + lastBit / 8 + 3);
}

bool ValidatePackedIndexTable(const std::uint8_t* table, std::size_t available, std::uint32_t entryCount) {
  if (!table || available < 1) return false;
  const int w = table[0];
  if (w < kPackedIndexMinWidth || w > kPackedIndexMaxWidth) return false;
  return PackedIndexTableBytes(w, entryCount) <= available;
}

std::size_t PackIndexTable(std::uint8_t* out, std::size_t capacity, int width, const std::uint32_t* entries,
                           std::uint32_t count) {
  if (width < kPackedIndexMinWidth || width > kPackedIndexMaxWidth) return 0;
  const std::size_t bytes = PackedIndexTableBytes(width, count);
  if (bytes > capacity) return 0;
  if (count > 0 && entries[0] != 0) return 0;
  // The loop below only sets bits, so the buffer must start at zero; this also gives the
  // read-ahead bytes a defined value.
  std::memset(out, 0, bytes);
  out[0] = static_cast<std::uint8_t>(width);
  for (std::uint32_t i = 1; i < count; ++i) {
    const std::uint32_t v = entries[i];
    // A value too wide for its field would spill into its neighbour. This return comes after out
    // has been partly written, so its contents are not usable when the result is 0.
    if (v >> width) return 0;
    const std::uint64_t first = static_cast<std::uint64_t>(i - 1) * width;
    for (int k = 0; k < width; ++k) {
      if ((v >> (width - 1 - k)) & 1u) {
        // Bits go in most significant first, matching DecodePackedIndex. Value 9 (01001) as entry
        // 3 at width 5 sets bits 11 and 14, making the second byte of the string 0x12.
        const std::uint64_t bit = first + k;
        out[1 + bit / 8] |= static_cast<std::uint8_t>(0x80u >> (bit % 8));
      }
    }
  }
  return bytes;
}

void EvaluatePackedPositionTrack(ZVec3& out, float s, std::uint32_t sampleCount, const ZPackedTrack& track) {
  const KeyBlend b = FindKeys(s, sampleCount, track);
  ReadPositionKey(out, track, b.key);
  // When s falls exactly on the key's own sample, u is 0 and the second key need not be read.
  if (b.next != b.key && b.u != 0.0f) {
    ZVec3 next;
    ReadPositionKey(next, track, b.next);
    ZVec3::Lerp(out, out, next, b.u);
  }
}

void EvaluatePackedRotationTrack(ZQuat& out, float s, std::uint32_t sampleCount, const ZPackedTrack& track) {
  const KeyBlend b = FindKeys(s, sampleCount, track);
  ReadRotationKey(out, track, b.key);
  if (b.next != b.key && b.u != 0.0f) {
    ZQuat next;
    ReadRotationKey(next, track, b.next);
    ZQuat::Slerp(out, out, next, b.u);
  }
}

bool ZMatPosAnimData::Bind(const std::uint8_t* block, std::size_t blockSize, const std::uint8_t* chunk) {
  *this = ZMatPosAnimData();
  if (!block || !chunk) return false;
  // The addresses are compared as integers because ordering pointers into unrelated objects has no
  // specified result.
  const auto base = reinterpret_cast<std::uintptr_t>(block);
  const auto at = reinterpret_cast<std::uintptr_t>(chunk);
  if (at < base || at - base >= blockSize) return false;
  const std::size_t chunkOffset = at - base;
  if (!SerializedChunkValidate(chunk, blockSize - chunkOffset)) {
    Log("animation chunk at offset %zu does not fit the scene data block", chunkOffset);
    return false;
  }
  // The size is read from the chunk only after validation, and the payload must hold all ten words
  // before BindPayload takes over.
  if (SerializedChunkDataSize(chunk) < kPayloadWords * 4) return false;
  const std::uint8_t* payload = SerializedChunkData(chunk);
  return BindPayload(block, blockSize, static_cast<std::size_t>(payload - block));
}

bool ZMatPosAnimData::BindPayload(const std::uint8_t* block, std::size_t blockSize, std::size_t payloadOffset) {
  *this = ZMatPosAnimData();
  // The offset is compared with blockSize first; otherwise the unsigned subtraction could wrap and
  // let a bad offset through.
  if (!block || payloadOffset > blockSize || blockSize - payloadOffset < kPayloadWords * 4) return false;
  std::uint32_t w[kPayloadWords];
  for (std::size_t i = 0; i < kPayloadWords; ++i) w[i] = LoadLE32(block + payloadOffset + 4 * i);
  ZMatPosAnimData d;
  d.sampleCount = w[0];
  d.firstFrame = static_cast<std::int32_t>(w[1]);
  d.lastFrame = static_cast<std::int32_t>(w[2]);
  d.frameStep = static_cast<std::int32_t>(w[3]);
  // The order matters: BindTrack and FindKeys rely on at least one sample, and Evaluate divides by
  // frameStep. The result is built in d, so a failure leaves the view empty.
  const bool ok = d.sampleCount >= 1 && d.frameStep >= 1 && d.firstFrame <= d.lastFrame &&
                  BindTrack(d.rotation, block, blockSize, d.sampleCount, w[4], w[5], w[6], kRotationKeyBytes) &&
                  BindTrack(d.position, block, blockSize, d.sampleCount, w[7], w[8], w[9], kPositionKeyBytes);
  if (!ok) {
    Log("animation payload at offset %zu: tables or keys outside the scene data block", payloadOffset);
    return false;
  }
  *this = d;
  return true;
}

void ZRunMatPosAnim::Init(const ZMatPosAnimData* data, std::int32_t startTime, bool loop, float fps) {
  // The data must be set before the frames, because SetStartFrame and GetLastFrame both read it.
  m_pData = data;
  m_clampPending = false;
  m_fStTime = startTime;
  m_bLoop = loop ? 1 : 0;
  m_fFPS = fps;
  SetStartFrame(0.0f);
  if (data && data->firstFrame <= -1 && -1 <= data->lastFrame) {
    m_fFrameEnd = -1.0f;
  } else {
    m_fFrameEnd = GetLastFrame();
  }
}

void ZRunMatPosAnim::SetData(const ZMatPosAnimData* data) {
  m_pData = data;
  // Only frames from a load are clamped here; binding other data later leaves the start and end
  // frames as they are.
  if (m_clampPending && data) ClampLoadedFrames();
}

bool ZRunMatPosAnim::AfterLoad() {
  // Frames are truncated to 32-bit integers and the rate multiplies the elapsed ticks (up to
  // 2^32) in 64 bits: limits that keep every product of Evaluate far inside that range.
  constexpr float kFrameLimit = 2147483648.0f;
  bool ok = true;
  // The comparison is negated so that NaN, for which it is false, is rejected too. At the limit,
  // 2^32 ticks times 2^20 is 2^52, which fits 64 bits.
  if (!(std::fabs(m_fFPS) <= kMaxSavedFps)) {
    Log("animation player: saved rate %g frames per second is out of range; the run stops\n", m_fFPS);
    m_fFPS = 0.0f;
    ok = false;
  }
  for (float* frame : {&m_fFrameStart, &m_fFrameEnd}) {
    if (!(std::fabs(*frame) < kFrameLimit)) {
      Log("animation player: saved frame %g is out of range; frame 0 is used\n", *frame);
      *frame = 0.0f;
      ok = false;
    }
  }
  m_clampPending = true;
  if (m_pData) ClampLoadedFrames();
  return ok;
}

void ZRunMatPosAnim::ClampLoadedFrames() {
  m_clampPending = false;
  // With data frames 0 to 30, a loaded start of 12.7 becomes 12, and an end of 45.2 becomes 45 and
  // then 30.
  SetStartFrame(std::trunc(m_fFrameStart));
  SetEndFrame(std::trunc(m_fFrameEnd));
}

void ZRunMatPosAnim::SetStartFrame(float frame) {
  if (m_pData) {
    if (frame < static_cast<float>(m_pData->firstFrame)) frame = static_cast<float>(m_pData->firstFrame);
    if (frame > static_cast<float>(m_pData->lastFrame)) frame = static_cast<float>(m_pData->lastFrame);
  }
  m_fFrameStart = frame;
}

void ZRunMatPosAnim::SetEndFrame(float frame) {
  // A frame below the range also becomes the last frame, not the first: for frames 0 to 30, -5
  // gives 30.
  if (m_pData && (frame < static_cast<float>(m_pData->firstFrame) || frame > static_cast<float>(m_pData->lastFrame))) {
    frame = static_cast<float>(m_pData->lastFrame);
  }
  m_fFrameEnd = frame;
}

float ZRunMatPosAnim::Evaluate(std::int32_t time, ZMat3& rotation, ZVec3& position) const {
  if (!m_pData) {
    ZMat3::SetIdentity(rotation);
    position = {0.0f, 0.0f, 0.0f};
    return 0.0f;
  }
  const ZMatPosAnimData& d = *m_pData;
  const double start = m_fFrameStart, end = m_fFrameEnd;
  const std::int64_t elapsed = std::max<std::int64_t>(0, static_cast<std::int64_t>(time) - m_fStTime);
  // Positions are kept in 1/1024 frame, so 1024 ticks at rate 1 advance one frame. At rate 30, 512
  // ticks give 15360, or 15 frames; with first frame 0 and step 2 that is sample position 7.5.
  const std::int64_t e = elapsed * Trunc64(m_fFPS);
  const std::int64_t origin = Trunc64(start * 1024.0);
  const bool forward = start <= end;
  const std::int64_t o = forward ? origin + e : origin - e;

  bool ended = false;
  double frame;
  // Reaching the end frame exactly counts as ended, and a backward run mirrors the test. A looping
  // run skips it.
  if (!m_bLoop && (forward ? end * 1024.0 <= static_cast<double>(o) : end * 1024.0 >= static_cast<double>(o))) {
    frame = end;
    ended = true;
  } else {
    // A run shorter than one whole frame has no loop period: it stays on its start frame
    // (dividing by its zero length would trap).
    const std::int64_t period = Trunc64(end - start) * 1024;
    // Backwards, both the offset and the period are negative, and % keeps the dividend's sign.
    // From 20 to 5 after 17 frames, -17408 % -15360 is -2048, so the frame is 18.
    frame = period == 0 ? start : start + static_cast<double>((o - origin) % period) / 1024.0;
  }

  float s = static_cast<float>((frame - d.firstFrame) / d.frameStep);
  const float lastSample = static_cast<float>(d.sampleCount - 1);
  // The frame range is not checked against sampleCount times frameStep, so s is limited to the
  // samples that exist.
  if (s > lastSample) s = lastSample;
  if (s < 0.0f) s = 0.0f;

  EvaluatePackedPositionTrack(position, s, d.sampleCount, d.position);
  ZQuat q;
  EvaluatePackedRotationTrack(q, s, d.sampleCount, d.rotation);
  ZMat3::FromQuat(rotation, q);
  return ended ? -1.0f : s;
}

}  // namespace vq
