// Animation::Header's samplers: which stream of the key data each reads, the stepped-rate
// rule, raw keys and root motion. The database's loader has checked every stream, list and
// raw-key area against the key data.
#include <cmath>
#include <cstring>

#include "common/basic/ZAssert.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/animation/tracks/AnimTrackStream.h"
#include "engine/zstdlib/math/ZQuat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq::Animation {

namespace ZAnimHeaderSamplingImpl {

// A packed key is four quaternion floats (16 bytes) followed by three position floats (12 bytes),
// so key n of the area starts at byte 28 * n.
constexpr int kRawKeyBytes = 28;
// A remap of this size covers ids 0 to kRootBone, which is all that the root sampler needs.
constexpr int kRootRemapIds = kRootBone + 1;

// The factor 0.04 is 1/25: at a source rate of 10, frames 6 and 7 give 2.4 and 2.8, and both step
// to frame 2. Without the flag the frame passes through with its fraction. The result is not
// limited to the animation, so each caller has to deal with a step past the end.
float SteppedFrame(const Header& h, float frame) {
  if (!(h.m_Flags & kFlagSteppedRate)) return frame;
  return std::floor(float(h.m_nSourceRate) * frame * 0.04f);
}

// The stepped frame kept inside the animation (a source rate above 25 steps past its end).
float SteppedFrameClamped(const Header& h, float frame) {
  // At a source rate of 30 with 31 frames, frame 30 steps to 36 and is brought back to 30, the
  // last frame.
  const float f = SteppedFrame(h, frame);
  const float last = float(h.m_nFrames - 1);
  return f > last ? last : (f < 0.0f ? 0.0f : f);
}

// Fractional frames are allowed and F-1 itself is included. An animation without frames fails for
// every value.
void AssertFrame(const Header& h, float frame) {
  VQ_ASSERT_MSG(frame >= 0.0f && frame <= float(h.m_nFrames - 1), "animation frame outside 0 .. F-1");
}

struct RawKey {
  ZQuat q;
  float p[3];
};

RawKey LoadRawKey(const std::uint8_t* at) {
  RawKey k;
  // Copied rather than cast, because a byte pointer into the key data need not be aligned for
  // floats.
  std::memcpy(&k.q, at, 16);
  std::memcpy(k.p, at + 16, 12);
  return k;
}

// Keys i and i + 1 of list entry `entry` blended at x; the last frame takes its own key.
// Keys from the file that are not unit quaternions (which the slerp needs) blend linearly.
void SampleRawKey(const std::uint8_t* keys, int frameCount, int entry, float x, ZQuat* q, float* p) {
  // The clamp keeps the key inside this entry's own frames. With 10 frames, x = 3.25 gives i = 3
  // and t = 0.25, while x = 9 gives the last key with t = 0.
  int i = int(std::floor(x));
  if (i < 0) i = 0;
  if (i > frameCount - 1) i = frameCount - 1;
  const bool last = i == frameCount - 1;
  const float t = last ? 0.0f : x - float(i);
  // Keys lie entry after entry, with all frames of one entry together. Entry 2 of a 10-frame
  // animation at i = 3 is key 23, at byte 644.
  const std::uint8_t* at =
      keys + (std::size_t(entry) * std::size_t(frameCount) + std::size_t(i)) * kRawKeyBytes;
  const RawKey a = LoadRawKey(at);
  // After an entry's last frame comes the next entry's first key, or the end of the area, so the
  // last frame must not read on.
  const RawKey b = last ? a : LoadRawKey(at + kRawKeyBytes);
  const float la = ZQuat::Dot(a.q, a.q), lb = ZQuat::Dot(b.q, b.q);
  // 0.9025 is 0.95 squared, so both keys must be longer than 0.95 to be slerped. A NaN fails the
  // comparison, and isfinite rejects infinity.
  if (la > 0.9025f && lb > 0.9025f && std::isfinite(la) && std::isfinite(lb)) {
    ZQuat::Slerp(*q, a.q, b.q, t);
  } else {
    // This blend is not normalised, so the caller may receive a quaternion that is not of unit
    // length.
    const float u = 1.0f - t;
    *q = ZQuat{a.q.x * u + b.q.x * t, a.q.y * u + b.q.y * t, a.q.z * u + b.q.z * t, a.q.w * u + b.q.w * t};
  }
  for (int c = 0; c < 3; ++c) p[c] = a.p[c] * (1.0f - t) + b.p[c] * t;
}

std::int32_t LoadI32(const std::uint8_t* at) {
  std::int32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

}  // namespace ZAnimHeaderSamplingImpl

using namespace ZAnimHeaderSamplingImpl;

// m_Offset20 leads to a compressed stream here but to the raw key area in SampleRawBoneKeys, so
// the flag has to be tested before the offset is used. When there is no stream, the bones stay as
// the caller left them.
void Header::SampleBoneTracks(const std::int16_t* remap, float* bones, float frame,
                              const ZAnimDataBase* db) const {
  if (!(m_Flags & kFlagBoneTracks) || m_Offset20 == -1) return;
  AssertFrame(*this, frame);
  SampleTrack(db->GetKeyData() + m_Offset20, m_nFrames, SteppedFrameClamped(*this, frame), remap, bones,
              kBoneIdCount);
}

// Unlike the bone tracks, this one takes the frame as given, without the stepped-rate rule.
void Header::SampleFacialTrack(const std::int16_t* remap, float* weights, float frame,
                               const ZAnimDataBase* db) const {
  if (!(m_Flags & kFlagFacialTrack)) return;
  AssertFrame(*this, frame);
  if (m_FacialTrackOffset == -1) return;
  SampleTrack(db->GetKeyData() + m_FacialTrackOffset, m_nFrames, frame, remap, weights, kFacialIdCount);
}

// Returns the length of the key list, counting entries that were skipped, and 0 for an animation
// without raw keys.
int Header::SampleRawBoneKeys(const std::uint8_t* boneMap, float* bones, float frame,
                              const ZAnimDataBase* db) const {
  if (!(m_Flags & kFlagRawKeys)) return 0;
  AssertFrame(*this, frame);
  // The list is a 32-bit count followed by that many bone ids. An id's place in the list, not the
  // id itself, selects its keys.
  const std::uint8_t* list = db->GetKeyData() + m_Offset16;
  const std::uint8_t* keys = db->GetKeyData() + m_Offset20;
  const int count = LoadI32(list);
  for (int e = 0; e < count; ++e) {
    const int bone = LoadI32(list + 4 + 4 * e);
    // The range tests must come before boneMap is indexed. A map value of 255 means the bone has
    // no record, and the root is left to SampleRootTrack.
    if (bone == kRootBone || bone < 0 || bone >= kBoneIdCount || boneMap[bone] == 255) continue;
    float* rec = bones + kBoneRecordFloats * boneMap[bone];
    ZQuat q;
    // A record holds the quaternion in floats 0 to 3 and the position in floats 9 to 11. Floats 4
    // to 8 are not touched here.
    SampleRawKey(keys, m_nFrames, e, frame, &q, rec + 9);
    std::memcpy(rec, &q, sizeof q);
  }
  return count;
}

// Takes the root from the raw keys if the animation has them, otherwise from its own track. With
// neither, the result is the identity rotation at the origin, mirrored if asked.
void Header::SampleRootTrack(const ZAnimDataBase* db, float frame, ZQuat* rotation, ZVec3* position,
                             bool mirror) const {
  AssertFrame(*this, frame);
  ZQuat q{0.0f, 0.0f, 0.0f, 1.0f};
  float p[3] = {0.0f, 0.0f, 0.0f};
  if (m_Flags & kFlagRawKeys) {
    const std::uint8_t* list = db->GetKeyData() + m_Offset16;
    const int count = LoadI32(list);
    for (int e = 0; e < count; ++e) {
      if (LoadI32(list + 4 + 4 * e) != kRootBone) continue;
      SampleRawKey(db->GetKeyData() + m_Offset20, m_nFrames, e, frame, &q, p);
      break;
    }
  } else if (m_RootTrackOffset != -1) {
    // Only the root bone is mapped, to record 0, so a single record is enough to receive the
    // sample.
    std::int16_t remap[kRootRemapIds];
    for (std::int16_t& r : remap) r = -1;
    remap[kRootBone] = 0;
    float rec[kBoneRecordFloats] = {0.0f, 0.0f, 0.0f, 1.0f};
    SampleTrack(db->GetKeyData() + m_RootTrackOffset, m_nFrames, frame, remap, rec, kRootRemapIds);
    q = ZQuat{rec[0], rec[1], rec[2], rec[3]};
    p[0] = rec[9];
    p[1] = rec[10];
    p[2] = rec[11];
  }
  if (mirror) {
    // A quaternion and its negative are the same rotation, so flipping z and w equals flipping x
    // and y.
    q.z = -q.z;
    q.w = -q.w;
    p[0] = -p[0];
  }
  *rotation = q;
  *position = ZVec3{p[0], p[1], p[2]};
}

// Here a step past the end is neither asserted nor clamped: the channels are left unwritten. At a
// source rate of 30 with 31 frames, frame 30 steps to 36 and nothing is sampled. The negated test
// also turns away NaN.
void Header::SampleChannelTrack(const std::int16_t* remap, float* channels, float frame,
                                const ZAnimDataBase* db, int idLimit) const {
  if (!(m_Flags & kFlagChannelTrack)) return;
  const float f = SteppedFrame(*this, frame);
  if (!(f >= 0.0f && f <= float(m_nFrames - 1))) return;
  SampleTrackCached(db->GetBlockCache(), db->GetHeaderIndex(this), db->GetKeyData() + m_Offset16, m_nFrames,
                    f, remap, channels, idLimit);
}

// Repeats the flag and frame tests of SampleChannelTrack, so it cannot answer true for a frame at
// which that sampler returns early. Keep the two in step.
bool Header::ChannelTrackWritesEvery(float frame, const ZAnimDataBase* db, int idLimit) const {
  if (!(m_Flags & kFlagChannelTrack) || idLimit < 1) return false;
  const float f = SteppedFrame(*this, frame);
  if (!(f >= 0.0f && f <= float(m_nFrames - 1))) return false;
  // Ids ascend without repeats: the first idLimit of them are 0 .. idLimit - 1 exactly when
  // the one at idLimit - 1 is idLimit - 1.
  int count = 0;
  const std::uint8_t* ids = ReadTrackIds(db->GetKeyData() + m_Offset16, &count);
  // With ids 0, 1, 2, 5 a limit of 3 finds id 2 at place 2 and passes, while a limit of 4 finds id
  // 5 at place 3 and fails. The count is tested first so that the lookup stays inside the list.
  return count >= idLimit && TrackIdAt(ids, idLimit - 1) == idLimit - 1;
}

}  // namespace vq::Animation
