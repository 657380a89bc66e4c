#include "engine/geomsextend/animation/controller/ZChannelPose.h"

namespace vq {

void ZChannelPose::Reset(ZChannelPose& pose) {
  constexpr float kHalfRoot2 = 0.70710677f;
  const ZQuat identity{0.0f, 0.0f, 0.0f, 1.0f};
  for (ZQuat& q : pose.m_Rotations) q = identity;
  pose.m_Rotations[0] = {kHalfRoot2, kHalfRoot2, 0.0f, 0.0f};
  pose.m_Rotations[4] = {kHalfRoot2, -kHalfRoot2, 0.0f, 0.0f};
  pose.m_Rotations[5] = {kHalfRoot2, -kHalfRoot2, 0.0f, 0.0f};
  pose.m_Rotations[6] = {0.0f, 1.0f, 0.0f, 0.0f};
  pose.m_Rotations[8] = {0.0f, 1.0f, 0.0f, 0.0f};
  for (float& c : pose.m_Channels) c = 0.0f;
  pose.m_Channels[1] = 1.0f;     // pelvis y
  pose.m_Channels[3] = 30.0f;
  pose.m_Channels[16] = -0.2f;   // left hand x
  pose.m_Channels[18] = 0.3f;    // left hand z
  pose.m_Channels[20] = -0.2f;   // right hand x
  pose.m_Channels[22] = -0.3f;   // right hand z
}

}  // namespace vq
