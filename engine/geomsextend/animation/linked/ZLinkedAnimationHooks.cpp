/*
 * Answers the engine's animation hooks for linked objects by casting the geom, checking the id and
 * forwarding to ZLNKOBJ, its bones or the animation database. A geom of the wrong kind is not an
 * error: each call then does nothing or returns its failure value, which is false, -1 or 0
 * depending on the call. The clearance and look-at calls need the narrower ZIKLNKOBJ. The hooks
 * keep no state of their own, so one shared instance serves all objects.
 */
#include "engine/geomsextend/animation/linked/ZLinkedAnimationHooks.h"

#include <algorithm>

#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/ik/ZIKLNKOBJ.h"

namespace vq {

namespace linkedhooks {

ZLNKOBJ* AsLinked(ZGEOM* geom) { return geom && geom->IsKindOf<ZLNKOBJ>() ? static_cast<ZLNKOBJ*>(geom) : nullptr; }
ZIKLNKOBJ* AsIK(ZGEOM* geom) {
  return geom && geom->IsKindOf<ZIKLNKOBJ>() ? static_cast<ZIKLNKOBJ*>(geom) : nullptr;
}

// The animation an id names for a linked object; null for another geom or an unknown id.
const Animation::Header* AnimationOf(ZGEOM* geom, std::int32_t id) {
  ZLNKOBJ* o = AsLinked(geom);
  // The range is checked before the cast to ZAnimSlotId, so an id outside 0 to 0x7fff never
  // reaches the table as some other slot.
  if (!o || id < 0 || id > 0x7fff) return nullptr;
  o->BindAnimationTables();
  return o->GetAnimation(ZAnimSlotId(id));
}

ZLinkedAnimationHooks s_Hooks;

}  // namespace linkedhooks

void InstallLinkedAnimationHooks() {
  // The previous hooks are known only from this call's result, so these go in first and foreign
  // ones are put back after. Installing twice changes nothing.
  ZAnimationHooks* previous = SetAnimationHooks(&linkedhooks::s_Hooks);
  // Hooks installed by someone else stay.
  if (previous && previous != &linkedhooks::s_Hooks) SetAnimationHooks(previous);
}

void ZLinkedAnimationHooks::StopAnimations(ZGEOM* object, bool upperBodyOnly) {
  ZLNKOBJ* o = linkedhooks::AsLinked(object);
  if (!o) return;
  if (upperBodyOnly) {
    o->StopUpperBodyAnimations();
  } else {
    o->StopAnimations(false);
  }
}

std::int32_t ZLinkedAnimationHooks::FindAnimation(ZGEOM* object, const char* name) {
  ZLNKOBJ* o = linkedhooks::AsLinked(object);
  if (!o) return -1;
  o->BindAnimationTables();
  ZAnimSlotId id = -1;
  // Only a result of 1 counts as found; any other gives -1, whatever was written to the id.
  return o->FindAnimationId(&id, name) == 1 ? id : -1;
}

bool ZLinkedAnimationHooks::IsAnimationPlaying(ZGEOM* object, std::int32_t id) {
  ZLNKOBJ* o = linkedhooks::AsLinked(object);
  if (!o || id < 0 || id > 0x7fff) return false;
  for (int i = 0; i < ZLnkAnimController::kChannels; ++i) {
    // The state is tested before the header is used, so a free channel's header is not looked at.
    const Animation::ActiveAnimation* c = o->GetChannel(i);
    // Every variant of the id counts as the id.
    if (c->GetState() != Animation::kStateFree && o->IsVariantOf(ZAnimSlotId(id), c->m_pHeader)) return true;
  }
  return false;
}

std::int32_t ZLinkedAnimationHooks::GetAnimationLastFrame(ZGEOM* object, std::int32_t id) {
  ZLNKOBJ* o = linkedhooks::AsLinked(object);
  if (!o || id < 0 || id > 0x7fff) return -1;
  const Animation::Header* h = o->GetAnimation(ZAnimSlotId(id));
  // Frames count from 0: an animation of 30 frames ends at 29. An unknown id gives -1.
  return h ? h->m_nFrames - 1 : -1;
}

std::int32_t ZLinkedAnimationHooks::PlayAnimation(ZGEOM* object, std::int32_t id, std::uint32_t flags,
                                                  float startFrame, float endFrame, float speed) {
  ZLNKOBJ* o = linkedhooks::AsLinked(object);
  // A play id of 0 stands for nothing started.
  if (!o || id < 0 || id > 0x7fff) return 0;
  o->BindAnimationTables();
  return o->PlayAnimationGetId(o->GetAnimation(ZAnimSlotId(id)), flags, startFrame, endFrame, speed);
}

std::int32_t ZLinkedAnimationHooks::FindAnimationEvent(ZGEOM* object, std::int32_t id, std::int32_t key,
                                                        std::int32_t n) {
  const ZAnimDataBase* db = ZAnimDataBase::Current();
  const Animation::Header* h = linkedhooks::AnimationOf(object, id);
  if (!db || !h || n < 0) return -1;
  int iterator = 0;
  std::int32_t frame = -1;
  // Each call carries on from where the iterator stands, so n counts matches from 0: n = 2 takes
  // three calls. The loop stops early once the iterator becomes -1, and the result is then -1
  // rather than the frame of an earlier match.
  for (std::int32_t i = 0; i <= n && iterator != -1; ++i) frame = db->FindEvent(h->m_EventOffset, key, &iterator);
  return iterator == -1 ? -1 : frame;
}

std::int32_t ZLinkedAnimationHooks::FindAnimationNamedEvent(ZGEOM* object, std::int32_t id, const char* name) {
  const ZAnimDataBase* db = ZAnimDataBase::Current();
  const Animation::Header* h = linkedhooks::AnimationOf(object, id);
  return db && h && name ? db->FindNamedEvent(h->m_EventOffset, name) : -1;
}

bool ZLinkedAnimationHooks::AdvanceRootMotion(ZGEOM* object, const ZMat3& rotation, const ZVec3& position,
                                              float frames) {
  ZLNKOBJ* o = linkedhooks::AsLinked(object);
  if (!o) return false;
  // A negative count asks for the whole animation on the root-motion channel: 30 frames become 29,
  // the steps from first to last. Without such a channel there is no length to take, so the call
  // fails.
  if (frames < 0.0f) {
    const Animation::ActiveAnimation* channel = o->GetRootMotionChannel();
    if (!channel || !channel->m_pHeader) return false;
    frames = float(channel->m_pHeader->m_nFrames - 1);
  }
  return o->AdvanceRootMotion(rotation, position, frames);
}

bool ZLinkedAnimationHooks::GetGroundAnimDestination(ZGEOM* object, ZMat3& rotation, ZVec3& position) {
  const ZLNKOBJ* o = linkedhooks::AsLinked(object);
  return o && o->GetGroundAnimDestination(rotation, position);
}

bool ZLinkedAnimationHooks::GetAnimationRootDisplacement(ZGEOM* object, std::int32_t id, ZVec3& displacement) {
  const Animation::Header* h = linkedhooks::AnimationOf(object, id);
  // On failure the caller's displacement is left untouched.
  if (!h) return false;
  displacement = ZVec3{h->m_vRootDisplacement[0], h->m_vRootDisplacement[1], h->m_vRootDisplacement[2]};
  return true;
}

bool ZLinkedAnimationHooks::GetAttachedBonePosition(ZGEOM* object, std::uint32_t geom, ZVec3& worldPosition) {
  ZLNKOBJ* o = linkedhooks::AsLinked(object);
  ZBones* bones = o ? o->GetBones() : nullptr;
  if (!bones || !geom) return false;
  // Bone 0 is also the answer for a geom that hangs on nothing: ask the attachments.
  std::uint32_t attached[ZBones::kMaxAttachments];
  // Only the first count entries are filled, so the search must stop there and not at the array's
  // end.
  const int count = bones->CollectAttachedGeoms(attached, *o);
  if (std::find(attached, attached + count, geom) == attached + count) return false;
  // Attachments name standard bones (the prim's channels).
  ZMat3 rotation;
  ZVec3 position;
  if (!bones->GetChannelBoneTransform(rotation, position, bones->GetAttachedGeomBone(geom), *o)) return false;
  // The bone transform is in the object's own space and is converted before it is handed out. The
  // caller's position is written only on success.
  o->GetBaseGeom()->LocalToWorldPoint(position);
  worldPosition = position;
  return true;
}

bool ZLinkedAnimationHooks::GetBoneWorldPosition(ZGEOM* object, int bone, ZVec3& worldPosition) {
  ZLNKOBJ* o = linkedhooks::AsLinked(object);
  ZBones* bones = o ? o->GetBones() : nullptr;
  ZMat3 rotation;
  ZVec3 position;
  // Unlike the attachment query above, this takes a bone index and not a standard channel.
  // Negative indices are refused before the cast, which would turn -1 into a huge unsigned index.
  if (!bones || bone < 0 || !bones->GetBoneTransform(rotation, position, unsigned(bone), *o)) return false;
  o->GetBaseGeom()->LocalToWorldPoint(position);
  worldPosition = position;
  return true;
}

bool ZLinkedAnimationHooks::CheckAnimationClearance(ZGEOM* object, std::int32_t id, float startFrame, float endFrame,
                                                    bool mirror) {
  ZIKLNKOBJ* o = linkedhooks::AsIK(object);
  // False also covers a geom without IK, a bad id and an unknown animation, so it does not by
  // itself mean that something is in the way.
  if (!o || id < 0 || id > 0x7fff) return false;
  o->BindAnimationTables();
  const Animation::Header* h = o->GetAnimation(ZAnimSlotId(id));
  if (!h) return false;
  // A negative end frame means the animation's last frame, such as 29 for 30 frames.
  if (endFrame < 0.0f) endFrame = float(h->m_nFrames - 1);
  return o->CheckAnimationClearance(h, startFrame, endFrame, mirror);
}

void ZLinkedAnimationHooks::LookAtGeom(ZGEOM* object, std::uint32_t target) {
  ZIKLNKOBJ* o = linkedhooks::AsIK(object);
  if (!o) return;
  // A reference that resolves to no geom, such as one whose geom is gone, ends the current look
  // instead of starting one.
  if (GetGeomFromRef(target)) {
    o->StartLookAtGeom(target, 0.0f, nullptr);
  } else {
    o->StopLookAtGeom(0, nullptr);
  }
}

}  // namespace vq
