#include "engine/geomsextend/animation/controller/ZBonePass.h"

#include <cstring>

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

// Places every attached geom on its bone: the bone's object-space transform with the
// attachment's offset, taken into the world by the object's transform.
void PlaceAttachments(ZBones& bones, IBonesObject& object, const ZBonePassFrame& frame, IBonePassHooks& hooks) {
  for (int i = 0; i < bones.GetAttachmentCount(); ++i) {
    const std::uint32_t geom = bones.GetAttachment(i).geom;
    const int bone = bones.GetAttachment(i).bone;
    ZMat3 rotation;
    ZVec3 position;
    if (!bones.GetAttachedGeomTransform(rotation, position, geom, object)) continue;
    ZMat3::RotateRowsByMat3(rotation, frame.worldRotation);
    ZMat3::RotateVec(position, position, frame.worldRotation);
    ZVec3::AddTo(position, frame.worldPosition);
    hooks.PlaceAttachedGeom(geom, bone, rotation, position);
  }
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
      if (c.m_bPlayedThisUpdate) {
        if (c.m_nBones > kLookAtMinBones) {
          c.ApplyLookAt(dt);
          c.ApplyLean(dt);
        }
        c.SolveBones();
      }
    }
    *c.m_pChannelPose = saved;
  }

  // 3. Bones driven directly, then every bone's fade from its previous pose.
  c.SampleBoneTracks(frame.db);
  c.FadeBones(dt);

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
  bones.FinishPose(records, prim);
  const float* channels = c.m_pChannelPose ? c.m_pChannelPose->m_Channels : nullptr;
  const ZVec3 chestChannels = channels ? ZVec3{channels[3], channels[4], channels[5]} : ZVec3{0.0f, 0.0f, 0.0f};
  bones.ResetFirstPersonSpine(records, prim, bones.m_bIsPlayer && h.IsInFirstPersonCamera(), chestChannels,
                              c.m_RootOverridePosition);
  bones.UpdateBounds(records, prim);
  bone_pass::PlaceAttachments(bones, object, frame, h);
  return true;
}

}  // namespace vq
