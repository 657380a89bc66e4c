// Facial output: the facial set a skinned mesh brings (a remap from the database's facial names
// to its channels, and per channel the bones it moves and turns), the per-object channel
// weights in the bone workspace, their decay, and the bone offsets the weights apply.
//
// The set comes from prim data: a remap entry past the channels and a bone past the object's
// bone count are left out rather than trusted.
#include <algorithm>
#include <cmath>

#include "common/basic/ZAssert.h"
#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"
#include "engine/geomsextend/animation/controller/ZPoseMath.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"

namespace vq {

void ZLnkAnimController::BindFacialSet(const IAnimBoneResources& resources, int facialSetId, int facialChannels) {
  m_pFacialRemap = facialSetId ? resources.GetFacialRemap(facialSetId) : nullptr;
  m_pFacialSet = facialSetId ? resources.GetFacialSet(facialSetId) : nullptr;
  m_nFacialChannels = facialChannels;
  // Bone offsets only for channels that have weights.
  if (m_pFacialSet && int(m_pFacialSet->channels.size()) < m_nFacialChannels) m_pFacialSet = nullptr;
}

void ZLnkAnimController::DecayFacialWeights(float frameTime) {
  if (!m_pFacialWeights) return;
  const float step = 5.0f * frameTime;
  for (int c = 0; c < m_nFacialChannels; ++c) {
    float& w = m_pFacialWeights[c];
    if (w > 0.0f) {
      w = std::max(0.0f, w - step);
    } else if (w < 0.0f) {
      w = std::min(0.0f, w + step);
    }
  }
}

void ZLnkAnimController::ApplyFacialBones() {
  if (!m_pFacialWeights || !m_pFacialSet || !m_pBoneRecords) return;
  using namespace pose_math;
  for (int c = 0; c < m_nFacialChannels; ++c) {
    const float w = m_pFacialWeights[c];
    if (w == 0.0f) continue;
    for (const ZFacialBoneOffset& o : m_pFacialSet->channels[std::size_t(c)]) {
      VQ_ASSERT_MSG(o.bone >= 0, "a facial bone offset names a negative bone");
      if (o.bone >= m_nBones) continue;
      float* r = m_pBoneRecords + o.bone * kBoneRecordFloats;
      SetRecordPosition(r, Add(RecordPosition(r), Scaled(o.offset, 2.0f * w)));
      if (o.angle == 0.0f) continue;
      // The axis comes from prim data: a turn needs a direction to turn about.
      const float axisLength = Length(o.axis);
      if (!(axisLength > 1e-6f)) continue;
      const float a = 2.0f * w * o.angle;
      const float s = std::sin(a) / axisLength;
      SetRecordRotation(r, Mul(RecordRotation(r), {o.axis.x * s, o.axis.y * s, o.axis.z * s, std::cos(a)}));
    }
  }
}

}  // namespace vq
