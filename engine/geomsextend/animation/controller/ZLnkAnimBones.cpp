// Bone tracks, fading and composing. Animations that drive bones directly write the bone
// records through the bone remap and stamp each bone they drive with their packed id and blend
// length; every bone then fades from its previous pose over the blend length of a newly
// arrived driver (in 25 Hz frames, so at any frame rate), and the parent-relative records are
// composed into object-space matrices.
#include <algorithm>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/basic/ZAssert.h"
#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"
#include "engine/geomsextend/animation/controller/ZPoseMath.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/animation/tracks/AnimTrackStream.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

namespace lnk_anim_bones {

using namespace pose_math;

constexpr int kFirstPropId = 58;
constexpr int kSecondPropId = 59;

// The mirror image of a prop bone's pose: the rotation reflected and turned half round the
// first axis, the position reflected.
void MirrorPropRecord(float* r) {
  const ZQuat q = Mul({r[0], -r[1], r[2], -r[3]}, {1.0f, 0.0f, 0.0f, 0.0f});
  SetRecordRotation(r, q);
  const ZVec3 p = RecordPosition(r);
  SetRecordPosition(r, {p.x, -p.y, p.z});
}

}  // namespace lnk_anim_bones

using namespace lnk_anim_bones;

void ZLnkAnimController::SwapMirroredPropBones(int first, int second) {
  float* a = m_pBoneRecords + first * kBoneRecordFloats;
  float* b = m_pBoneRecords + second * kBoneRecordFloats;
  float tmp[kBoneRecordFloats];
  std::memcpy(tmp, a, sizeof tmp);
  std::memcpy(a, b, sizeof tmp);
  std::memcpy(b, tmp, sizeof tmp);
  MirrorPropRecord(a);
  MirrorPropRecord(b);
}

void ZLnkAnimController::SampleBoneTracks(const ZAnimDataBase* db) {
  if (!m_pBoneRecords || !m_pBoneMap) return;
  const int props[2] = {MappedBone(m_pBoneMap, m_nBones, kFirstPropId),
                        MappedBone(m_pBoneMap, m_nBones, kSecondPropId)};
  bool propDriven[2] = {false, false};
  for (int i = 0; i < m_nOrderedChannels; ++i) {
    const Animation::ActiveAnimation& channel = m_Channels[m_ChannelOrder[i]];
    if (channel.GetState() == Animation::kStateFree) continue;
    m_bPlayedThisUpdate = true;
    const Animation::Header* header = channel.m_pHeader;
    if (!header || !db) continue;
    if (db->UsesAlternateHeader()) {
      const int next = db->GetHeaderIndex(header) + 1;
      if (next >= db->GetHeaderCount()) continue;
      header = db->GetHeader(next);
    }
    if (header->m_nFrames < 1) continue;
    // The following header may be shorter than the one playing.
    const float frame = std::clamp(channel.m_fFrame, 0.0f, float(header->m_nFrames - 1));

    if ((header->m_Flags & Animation::kFlagBoneTracks) && m_pBoneRemap) {
      VQ_ASSERT_MSG(channel.m_fBlend >= 0.0f, "a channel's blend length is negative");
      // A mirrored animation drives each prop bone with the other one's track, reflected.
      const bool mirrored = (channel.m_Mode & Animation::kModeMirrored) && props[0] >= 0 && props[1] >= 0;
      if (mirrored) SwapMirroredPropBones(props[0], props[1]);
      header->SampleBoneTracks(m_pBoneRemap, m_pBoneRecords, frame, db);
      if (mirrored) SwapMirroredPropBones(props[0], props[1]);
      const std::int32_t packedId = std::int32_t(Animation::GetPackedAnimId(&channel));
      int count = 0;
      const std::uint8_t* ids = Animation::ReadTrackIds(db->GetKeyData() + header->m_Offset20, &count);
      for (int t = 0; t < count; ++t) {
        int id = Animation::TrackIdAt(ids, t);
        if (id >= kStandardBones) continue;
        if (mirrored && (id == kFirstPropId || id == kSecondPropId)) id = kFirstPropId + kSecondPropId - id;
        const int bone = MappedBone(m_pBoneMap, m_nBones, id);
        if (bone < 0) continue;
        float* r = m_pBoneRecords + bone * kBoneRecordFloats;
        SetRecordPackedId(r, packedId);
        r[kRecordBlendFrames] = channel.m_fBlend;
        if (id == kFirstPropId) propDriven[0] = true;
        if (id == kSecondPropId) propDriven[1] = true;
      }
    }
    if (header->m_Flags & Animation::kFlagRawKeys) {
      std::uint8_t boneMap[Animation::kBoneIdCount];
      std::memset(boneMap, 255, sizeof boneMap);
      for (int id = 0; id < kStandardBones; ++id) {
        const int bone = MappedBone(m_pBoneMap, m_nBones, id);
        if (bone >= 0) boneMap[id] = std::uint8_t(bone);
      }
      header->SampleRawBoneKeys(boneMap, m_pBoneRecords, frame, db);
      if (header->HasBoneTrack(db, kFirstPropId)) propDriven[0] = true;
      if (header->HasBoneTrack(db, kSecondPropId)) propDriven[1] = true;
    }
  }
  // A prop bone that no animation drove goes back to its bind pose.
  if (m_nOrderedChannels == 0 || !m_pChannelPose || !m_pBindPose) return;
  for (int p = 0; p < 2; ++p) {
    if (props[p] < 0 || propDriven[p]) continue;
    float* r = m_pBoneRecords + props[p] * kBoneRecordFloats;
    const float* bind = m_pBindPose + props[p] * 7;
    SetRecordRotation(r, {bind[0], bind[1], bind[2], bind[3]});
    SetRecordPosition(r, {bind[4], bind[5], bind[6]});
  }
}

void ZLnkAnimController::FadeBones(float frameTime) {
  if (!m_pBoneRecords || !m_pPreviousPose) return;
  const float step = frameTime * 25.0f;
  for (int bone = 1; bone < m_nBones; ++bone) {
    float* r = m_pBoneRecords + bone * kBoneRecordFloats;
    float* prev = GetPreviousBone(bone);
    float remaining = prev[kRecordBlendFrames];
    const std::int32_t id = RecordPackedId(r);
    const std::int32_t previousId = RecordPackedId(prev);
    if (id != previousId) {
      remaining = previousId == -1 ? 0.0f : r[kRecordBlendFrames];
      SetRecordPackedId(prev, id);
    }
    ZQuat q = RecordRotation(r);
    ZVec3 p = RecordPosition(r);
    if (step < remaining) {
      // The share of the remaining fade done this frame: the fade stays linear in time.
      const float t = step / remaining;
      const ZVec3 from = {prev[4], prev[5], prev[6]};
      q = Normalized(Slerp(RecordRotation(prev), q, t));
      p = Add(from, Scaled(Sub(p, from), t));
      SetRecordRotation(r, q);
      SetRecordPosition(r, p);
    }
    remaining = std::max(0.0f, remaining - step);
    SetRecordRotation(prev, q);
    prev[4] = p.x;
    prev[5] = p.y;
    prev[6] = p.z;
    prev[kRecordBlendFrames] = remaining;
  }
}

void ZLnkAnimController::RestoreBones() {
  if (!m_pBoneRecords || !m_pPreviousPose) return;
  for (int bone = 1; bone < m_nBones; ++bone) {
    float* r = m_pBoneRecords + bone * kBoneRecordFloats;
    const float* prev = GetPreviousBone(bone);
    std::memcpy(r, prev, 9 * sizeof(float));
    std::memcpy(r + 9, prev + 4, 3 * sizeof(float));
  }
}

void ZLnkAnimController::HoldPropBones(std::uint32_t mask) {
  if (!m_pBoneRecords || !m_pPreviousPose || !m_pBoneMap) return;
  for (int p = 0; p < 2; ++p) {
    if (!(mask & (1u << p))) continue;
    const int bone = MappedBone(m_pBoneMap, m_nBones, kFirstPropId + p);
    if (bone <= 0) continue;
    float* r = m_pBoneRecords + bone * kBoneRecordFloats;
    const float* prev = GetPreviousBone(bone);
    SetRecordRotation(r, RecordRotation(prev));
    SetRecordPosition(r, {prev[4], prev[5], prev[6]});
    SetRecordPackedId(r, RecordPackedId(prev));
  }
}

int ZLnkAnimController::ComposeBones() {
  if (!m_pBoneRecords) return 0;
  // Records become ZMatPos: the matrix over floats 0-8, the position at 9-11.
  static_assert(sizeof(ZMatPos) == kBoneRecordBytes && offsetof(ZMatPos, pos) == 9 * sizeof(float));
  float* const records = m_pBoneRecords;
#if defined(__SSE2__)
  // A bone's rows and position side by side, x y z in lanes 0-2: each row of the child is
  // x * right + y * up + z * forward of its parent, the sums of ZMat3::RotateRowsByMat3 and
  // ZMat3::RotateVec term for term in every lane. Each bone's result is kept for its children
  // (parents are numbered below 255) in `kept`, whose wide loads follow wide stores of the same
  // place and size, so that they never wait on the record's stores.
  constexpr int kParents = 255;
  alignas(16) __m128 kept[kParents][4];
  // ZMat3::FromQuat lane by lane: each lane of a row is a + b, a - b (as a + -b, the same
  // float) or 1 - (a + b) of the products a and b that FromQuat pairs there.
  const __m128 one = _mm_set1_ps(1.0f);
  const auto mask = [](int a, int b, int c) {
    return _mm_castsi128_ps(_mm_setr_epi32(a, b, c, 0));
  };
  constexpr int kSign = int(0x80000000u), kAll = -1;
  const __m128 negate2 = mask(0, 0, kSign), negate1 = mask(kSign, 0, 0), negate0 = mask(0, kSign, 0);
  const __m128 diagonal2 = mask(kAll, 0, 0), diagonal1 = mask(0, kAll, 0), diagonal0 = mask(0, 0, kAll);
  const auto row = [&](__m128 a, __m128 b, __m128 negate, __m128 diagonal) {
    const __m128 sum = _mm_add_ps(a, _mm_xor_ps(b, negate));
    return _mm_or_ps(_mm_and_ps(diagonal, _mm_sub_ps(one, sum)), _mm_andnot_ps(diagonal, sum));
  };
  for (int bone = 1; bone < m_nBones; ++bone) {
    float* r = records + bone * kBoneRecordFloats;
    const __m128 q = _mm_loadu_ps(r);  // x y z w
    const __m128 t = _mm_add_ps(q, q);
    // Lanes a, b, c of v in lanes 0, 1, 2 (and c again in lane 3).
#define VQ_LANES(v, a, b, c) _mm_shuffle_ps(v, v, _MM_SHUFFLE(c, c, b, a))
    // Row 2: 1 - (tyy + tzz), txy + tzw, txz - tyw; row 1: txy - tzw, 1 - (txx + tzz),
    // tyz + txw; row 0: txz + tyw, tyz - txw, 1 - (txx + tyy).
    __m128 row2 = row(_mm_mul_ps(VQ_LANES(t, 1, 0, 0), VQ_LANES(q, 1, 1, 2)),
                      _mm_mul_ps(VQ_LANES(t, 2, 2, 1), VQ_LANES(q, 2, 3, 3)), negate2, diagonal2);
    __m128 row1 = row(_mm_mul_ps(VQ_LANES(t, 0, 0, 1), VQ_LANES(q, 1, 0, 2)),
                      _mm_mul_ps(VQ_LANES(t, 2, 2, 0), VQ_LANES(q, 3, 2, 3)), negate1, diagonal1);
    __m128 row0 = row(_mm_mul_ps(VQ_LANES(t, 0, 1, 0), VQ_LANES(q, 2, 2, 0)),
                      _mm_mul_ps(VQ_LANES(t, 1, 0, 1), VQ_LANES(q, 3, 3, 1)), negate0, diagonal0);
    const __m128 tail = _mm_loadu_ps(r + 8);  // packed id, position
    __m128 pos = VQ_LANES(tail, 1, 2, 3);
#undef VQ_LANES
    const int parent = (bone >= 2 && m_pBoneParents) ? m_pBoneParents[bone] : 0;
    // Bone 0 stands at the origin unturned while composing: its children need nothing more.
    if (parent != 0 && parent != 255) {
      VQ_ASSERT_MSG(parent < bone, "a bone's parent comes after it");
      const __m128 forward = kept[parent][0], up = kept[parent][1], right = kept[parent][2];
      const auto rotate = [&](__m128 v) {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(v, v, 0x00), right),
                                     _mm_mul_ps(_mm_shuffle_ps(v, v, 0x55), up)),
                          _mm_mul_ps(_mm_shuffle_ps(v, v, 0xaa), forward));
      };
      row2 = rotate(row2);
      row1 = rotate(row1);
      row0 = rotate(row0);
      pos = _mm_add_ps(rotate(pos), kept[parent][3]);
    }
    if (bone < kParents) {
      kept[bone][0] = row0;
      kept[bone][1] = row1;
      kept[bone][2] = row2;
      kept[bone][3] = pos;
    }
    // Floats 0-3, 3-6, 6-9 and 8-11, each store writing over the spare lane of the one before.
    _mm_storeu_ps(r, row0);
    _mm_storeu_ps(r + 3, row1);
    _mm_storeu_ps(r + 6, row2);
    const __m128 zx = _mm_shuffle_ps(row2, pos, _MM_SHUFFLE(0, 0, 2, 2));
    _mm_storeu_ps(r + 8, _mm_shuffle_ps(zx, pos, _MM_SHUFFLE(2, 1, 2, 0)));
  }
#else
  // Each bone reads its parent's record just written: values go through registers and are
  // stored float by float, so no wide load has to wait on narrower stores before it. The sums
  // are ZMat3::RotateRowsByMat3's and ZMat3::RotateVec's, term for term.
  for (int bone = 1; bone < m_nBones; ++bone) {
    float* r = records + bone * kBoneRecordFloats;
    ZMat3 m;
    ZMat3::FromQuat(m, ZQuat{r[0], r[1], r[2], r[3]});
    ZVec3 pos{r[9], r[10], r[11]};
    const int parent = (bone >= 2 && m_pBoneParents) ? m_pBoneParents[bone] : 0;
    // Bone 0 stands at the origin unturned while composing: its children need nothing more.
    if (parent != 0 && parent != 255) {
      VQ_ASSERT_MSG(parent < bone, "a bone's parent comes after it");
      const float* p = records + parent * kBoneRecordFloats;
      const ZVec3 forward{p[0], p[1], p[2]}, up{p[3], p[4], p[5]}, right{p[6], p[7], p[8]};
      const auto rotate = [&](const ZVec3& v) {
        return ZVec3{v.x * right.x + v.y * up.x + v.z * forward.x,
                     v.x * right.y + v.y * up.y + v.z * forward.y,
                     v.x * right.z + v.y * up.z + v.z * forward.z};
      };
      m.row2 = rotate(m.row2);
      m.row1 = rotate(m.row1);
      m.row0 = rotate(m.row0);
      pos = rotate(pos);
      pos.x += p[9];
      pos.y += p[10];
      pos.z += p[11];
    }
    r[0] = m.row0.x;
    r[1] = m.row0.y;
    r[2] = m.row0.z;
    r[3] = m.row1.x;
    r[4] = m.row1.y;
    r[5] = m.row1.z;
    r[6] = m.row2.x;
    r[7] = m.row2.y;
    r[8] = m.row2.z;
    r[9] = pos.x;
    r[10] = pos.y;
    r[11] = pos.z;
  }
#endif
  return m_nBones;
}

}  // namespace vq
