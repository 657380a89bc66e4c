#include "engine/geomsextend/animation/controller/ZBonePass.h"

#include <cmath>
#include <cstring>

#include "common/basic/ZLog.h"

#include "engine/geomsextend/animation/bones/ZBones.h"
#include "engine/geomsextend/animation/controller/ZChannelPose.h"
#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"

namespace vq {

namespace bone_pass {

void WriteMatPos(float* record, const ZMat3& rotation, const ZVec3& position) {
  std::memcpy(record, &rotation, sizeof rotation);
  record[9] = position.x;
  record[10] = position.y;
  record[11] = position.z;
}

// The bounds a solvable pose keeps: the pelvis's first channel within -10 .. 10 (leg lengths)
// and bone 2's rotation a rotation, each row of its matrix 0.8 to 1.2 long. A pose past them
// comes from animation data no character can take (or from arithmetic gone wrong on it).
bool PelvisChannelInBounds(const ZLnkAnimController& c) {
  const float x = c.m_pChannelPose->m_Channels[0];
  return x >= -10.0f && x <= 10.0f;
}

bool SolvedBonesInBounds(const ZLnkAnimController& c) {
  if (!PelvisChannelInBounds(c)) return false;
  if (c.m_nBones <= 2) return true;
  const float* r = c.m_pBoneRecords + 2 * ZLnkAnimController::kBoneRecordFloats;
  ZMat3 m;
  ZMat3::FromQuat(m, ZQuat{r[0], r[1], r[2], r[3]});
  for (const ZVec3& row : {m.row0, m.row1, m.row2}) {
    const float length = std::sqrt(ZVec3::Dot(row, row));
    if (!(length >= 0.8f && length <= 1.2f)) return false;
  }
  return true;
}

// Says once per object that its pose was refused.
void RefusePose(ZLnkAnimController& c) {
  if (c.m_bBadPoseSaid) return;
  c.m_bBadPoseSaid = true;
  Log("Bone pass: a channel pose out of bounds (pelvis channel %g) is not solved; the bones keep their last pose",
      double(c.m_pChannelPose->m_Channels[0]));
}

}  // namespace bone_pass

bool ZBonePass::IsNeeded(const ZLnkAnimController& controller, const ZBones& bones) {
  if (bones.NeedsAnimation() || controller.m_pChannelPose || bones.IsRagdollActive() ||
      bones.GetGlobalScale() != 1.0f)
    return true;
  for (const Animation::ActiveAnimation& channel : controller.m_Channels)
    if (channel.GetState() != Animation::kStateFree) return true;
  return false;
}

bool ZBonePass::Run(ZLnkAnimController& c, ZBones& bones, const ZSkeletonPrim& prim, IBonesObject& object,
                    const ZBonePassFrame& frame, IBonePassHooks* hooks) {
  if (!c.m_bSetUp || !c.m_pBoneRecords || !IsNeeded(c, bones)) return false;
  IBonePassHooks noHooks;
  IBonePassHooks& h = hooks ? *hooks : noHooks;
  const float dt = frame.frameTime;
  float* records = c.m_pBoneRecords;

  // 1. The object's place in the world, the channel order, the previous pose.
  bone_pass::WriteMatPos(records, frame.worldRotation, frame.worldPosition);
  c.m_bPlayedThisUpdate = false;
  c.SortChannels();
  c.RestoreBones();

  // 2. The channel pose, solved into bones. Look-at and lean work on the pose only for this
  // frame's solve.
  if (c.m_pChannelPose) {
    if (c.GetFacialRemap()) c.DecayFacialWeights(dt);
    c.UpdateChannelPose(frame.db, dt);
    const ZChannelPose saved = *c.m_pChannelPose;
    if (c.m_bPlayedThisUpdate) {
      h.UpdateAimPose(c);
      if (c.m_bPlayedThisUpdate && !bone_pass::PelvisChannelInBounds(c)) {
        bone_pass::RefusePose(c);
      } else if (c.m_bPlayedThisUpdate) {
        if (c.m_nBones > kLookAtMinBones) {
          c.ApplyLookAt(dt);
          c.ApplyLean(dt);
        }
        c.SolveBones();
        if (!bone_pass::SolvedBonesInBounds(c)) {
          c.RestoreBones();
          bone_pass::RefusePose(c);
        }
      }
    }
    *c.m_pChannelPose = saved;
  }

  // 3. Bones driven directly, then every bone's fade from its previous pose. Prop bones the
  // object's render bone mask holds take last frame's pose before the fade, so they stay.
  c.SampleBoneTracks(frame.db);
  c.HoldPropBones(h.GetRenderBoneMask());
  c.FadeBones(dt);
  if (h.TakesItsOwnPose()) h.OnLocalPose(records, c.m_nBones);

  // 4. Eyes and the face.
  if (c.m_pChannelPose && c.m_pFacialWeights && c.GetFacialRemap() && c.m_nBones > kFacialMinBones) {
    if (!c.m_bFacialSampled) c.ApplyEyeAim(dt);
    h.UpdateFacialPose(c);
    c.ApplyFacialBones();
  }

  // 5. Object-space matrices, then what the skeleton adds to them.
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  bone_pass::WriteMatPos(records, identity, ZVec3{0.0f, 0.0f, 0.0f});
  c.ComposeBones();
  if (!bones.NeedsAnimation()) {
    ZMat3 rootRotation;
    ZVec3 rootPosition;
    bones.UpdateRagdoll(object, frame.frameNumber, frame.ticks, rootRotation, rootPosition);
  }
  if (h.TakesItsOwnPose())
    h.OnModelPose(records, c.m_nBones);
  else
    bones.FinishPose(records, prim);
  const float* channels = c.m_pChannelPose ? c.m_pChannelPose->m_Channels : nullptr;
  const ZVec3 chestChannels = channels ? ZVec3{channels[3], channels[4], channels[5]} : ZVec3{0.0f, 0.0f, 0.0f};
  bones.ResetFirstPersonSpine(records, prim, bones.m_bIsPlayer && h.IsInFirstPersonCamera(), chestChannels,
                              c.m_RootOverridePosition);
  bones.UpdateBounds(records, prim);
  return true;
}

}  // namespace vq
