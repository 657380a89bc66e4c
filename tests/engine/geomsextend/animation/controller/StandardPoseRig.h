// Test support for pose solving: an animation controller bound, through the CPU stand-in of
// the skinned render entry, to the standard skeleton (every standard id, the facial set),
// with bone 0 (the world transform) unturned at the origin and bones 1 onward in the bind
// pose, as the bone pass starts a frame.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/drawing/prim/ZRenderBoneResources.h"
#include "engine/drawing/entry/ZRenderEntryBones.h"
#include "engine/geomsextend/animation/controller/ZChannelPose.h"
#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"
#include "engine/geomsextend/animation/controller/ZPoseMath.h"
#include "engine/geomsextend/animation/skeleton/ZStandardSkeleton.h"

namespace vq::test {

struct StandardPoseRig {
  explicit StandardPoseRig(bool channelPose = true)
      : skeleton(MakeStandardSkeleton()), resources(ZRenderBoneResources::FromSkeleton(skeleton, 1)) {
    entry = std::make_unique<ZRenderEntryBones>(controller, resources, ZRenderEntryBones::Ids{1, 1, 1, 1, 1},
                                                channelPose, skeleton.BoneCount());
    controller.RestoreBones();
    SetWorldTransform({0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f});
  }
  // Bone 0 as the bone pass holds it: the object's world transform as a matrix.
  void SetWorldTransform(const ZQuat& rotation, const ZVec3& position) const {
    ZMatPos m;
    ZMat3::FromQuat(m.rot, rotation);
    m.pos = position;
    std::memcpy(Record(0), &m, sizeof m);
  }
  float* Record(int bone) const { return controller.m_pBoneRecords + bone * ZLnkAnimController::kBoneRecordFloats; }
  int Bone(int standardId) const { return skeleton.ChannelBone(standardId); }
  // Rotation and position of a bone from 1 on, before composing.
  ZQuat Rotation(int bone) const { return pose_math::RecordRotation(Record(bone)); }
  ZVec3 Position(int bone) const { return pose_math::RecordPosition(Record(bone)); }
  ZVec3 BindOffset(int bone) const { return skeleton.defaultPose[std::size_t(bone)].position; }
  ZChannelPose& Pose() const { return *controller.m_pChannelPose; }

  ZSkeletonPrim skeleton;
  ZRenderBoneResources resources;
  ZLnkAnimController controller;
  std::unique_ptr<ZRenderEntryBones> entry;
};

// Rotations equal up to sign, component by component within eps.
inline ::testing::AssertionResult SameRotation(const ZQuat& a, const ZQuat& b, float eps = 1e-5f) {
  const float d = ZQuat::Dot(a, b) < 0.0f ? -1.0f : 1.0f;
  if (std::fabs(a.x - d * b.x) <= eps && std::fabs(a.y - d * b.y) <= eps && std::fabs(a.z - d * b.z) <= eps &&
      std::fabs(a.w - d * b.w) <= eps)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs ("
                                       << b.x << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}

inline ::testing::AssertionResult SamePoint(const ZVec3& a, const ZVec3& b, float eps = 1e-3f) {
  if (std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                       << ", " << b.z << ")";
}

inline bool IsUnitRotation(const ZQuat& q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w) &&
         std::fabs(ZQuat::Dot(q, q) - 1.0f) < 1e-4f;
}

}  // namespace vq::test
