/*
 * Keeps one geom at a fixed offset from a bone of another object until the link is broken. OnStart
 * resolves the bone, measures the offset in the bone's own space and chooses who drives the link:
 * the target's bone state through FollowSkeleton, or this event's OnFrameUpdate. Both ways end in
 * Follow, which rebuilds the world transform and samples the bone's motion. Messages end the link
 * through Release or Detach, and Release turns the sampled motion into a velocity for the owner's
 * rigid body. The bits in m_LinkFlags tie these steps together, and clearing kTargetValid shuts
 * off both following and messages.
 */
#include "engine/varev/physicslinkage/ZPhysicsLinkage.h"

#include <algorithm>
#include <iterator>

#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/animation/bones/ZBoneRecords.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/items/ZItemScriptHooks.h"
#include "engine/varev/boneextend/ZBoneExtend.h"
#include "engine/varev/physicsbasedanimated/ZPhysicsBasedAnimated.h"
#include "common/basic/ZLog.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZPhysicsLinkage, ZGEOM, PhysicsLinkage, 0, 0x30, &ZPhysicsLinkage::s_SceneValues);

void LinkPhysicsLinkage() {}

static constexpr ZSceneValue kLinkageValueRows[] = {
    {"m_rTarget", ZSceneValueType::kGeoms},
    {"m_sBoneName", ZSceneValueType::kString},
};
const ZSceneValues ZPhysicsLinkage::s_SceneValues{kLinkageValueRows, std::size(kLinkageValueRows)};

bool ZPhysicsLinkage::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (!sceneprop::Is(stream, value.key, "m_sBoneName") || value.kind != ZPackedItem::kString) return false;
  m_BoneName = value.text;
  return true;
}

bool ZPhysicsLinkage::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                    const std::vector<ZPackedItem>& elements) {
  if (!sceneprop::Is(stream, key, "m_rTarget")) return false;
  std::vector<std::uint32_t> refs;
  if (!sceneprop::AsGeomRefs(elements, refs, "PhysicsLinkage")) return false;
  // A list of the wrong length clears an earlier target too, so OnStart finds none and stops the
  // event.
  if (refs.size() != 1) {
    Log("PhysicsLinkage: %zu targets named (one linked object); the link has no target", refs.size());
    m_Target = 0;
    return true;
  }
  m_Target = refs[0];
  return true;
}

namespace {

std::uint16_t LinkageMsg(const char* name) { return eventvalues::MessageId(name); }

ZPhysicsBasedAnimated* LinkageBasedAnimated(ZGEOM* geom) {
  ZEventBase* event = geom ? geom->GetEventByName("PhysicsBasedAnimated") : nullptr;
  return event ? dynamic_cast<ZPhysicsBasedAnimated*>(event) : nullptr;
}

// A rotation and position in the target's space taken into world space.
void TargetToWorld(ZMat3& rotation, ZVec3& position, const ZMat3& targetRotation, const ZVec3& targetPosition) {
  // Rotates first and translates second; the results go through temporaries because both arguments
  // are input and output.
  ZMat3 r;
  ZMat3::MulRotateVec(r, rotation, targetRotation);
  rotation = r;
  ZVec3 p;
  ZMat3::RotateVec(p, position, targetRotation);
  ZVec3::AddTo(p, targetPosition);
  position = p;
}

// Compares the matrices row by row, and one row over the limit is enough. With a squared limit of
// 0.01 a row must shift by 0.1, which is a turn of nearly 6 degrees for an axis square to the
// rotation.
bool RowMovedFrom(const ZMat3& a, const ZMat3& b, float limitSq) {
  const ZVec3* x[3] = {&a.row0, &a.row1, &a.row2};
  const ZVec3* y[3] = {&b.row0, &b.row1, &b.row2};
  for (int row = 0; row < 3; ++row)
    if (ZVec3::DistanceSq(*x[row], *y[row]) >= limitSq) return true;
  return false;
}

}  // namespace

ZPhysicsLinkage::ZPhysicsLinkage() { ZMat3::SetIdentity(m_mOffsetRotation); }
ZPhysicsLinkage::~ZPhysicsLinkage() = default;

const RTP::cDescriptor* ZPhysicsLinkage::GetPropertyDescriptor() const {
  using eventsave::Field;
  // The offsets are the link's only saved fields here; bone index, flags and motion are worked out
  // again by OnStart.
  static const RTP::cProperty kSaved[] = {
      Field("m_mOffsetRotation", &ZPhysicsLinkage::m_mOffsetRotation),
      Field("m_vOffsetPosition", &ZPhysicsLinkage::m_vOffsetPosition),
  };
  static const RTP::cDescriptor kDescriptor{ZEventBase::GetPropertyDescriptor(), kSaved, int(std::size(kSaved))};
  return &kDescriptor;
}

// Looks the target up from its reference on each call instead of keeping a pointer, and gives null
// for a geom of another kind, so callers must test the result.
ZLNKOBJ* ZPhysicsLinkage::GetTarget() const {
  ZGEOM* geom = GetGeomFromRef(m_Target);
  return geom && geom->IsKindOf<ZLNKOBJ>() ? static_cast<ZLNKOBJ*>(geom) : nullptr;
}

void ZPhysicsLinkage::PostLoad() {
  m_LinkFlags = GetTarget() ? std::uint8_t(m_LinkFlags | kTargetValid) : std::uint8_t(m_LinkFlags & ~kTargetValid);
}

void ZPhysicsLinkage::OnStart() {
  ZLNKOBJ* target = GetTarget();
  ZGEOM* owner = GetOwner();
  if (!target || !owner) {
    m_LinkFlags = 0;
    Stop();
    return;
  }
  // A negative result for an unknown name becomes 0, and 0 means no bone. Bone 0 itself therefore
  // cannot carry a link.
  m_nBone = std::uint16_t(std::max(0, target->FindBoneByName(m_BoneName.c_str())));
  const float* records = ZBones::GetBoneMatrices(target->GetBones(), *target);
  if (m_nBone == 0 || !records || m_nBone >= target->GetBoneCount()) {
    m_LinkFlags = 0;
    Stop();
    return;
  }
  m_LinkFlags |= kTargetValid;
  // Exactly one driver is chosen: if the bone state takes the geom, the frame update is turned off
  // so that the owner is not placed twice.
  if (target->GetBones() && target->GetBones()->AddLinkedGeom(GetRefFromGeom(owner))) {
    m_LinkFlags |= kCarried;
    DisableFrameUpdate();
  } else {
    EnableFrameUpdate(false);
  }
  ZPhysicsBasedAnimated* ownBased = LinkageBasedAnimated(owner);
  ZPhysicsBasedAnimated* targetBased = LinkageBasedAnimated(target);
  // Once the two bodies are linked, Follow sets just the owner's position and leaves its rotation
  // alone.
  if (ownBased && targetBased && ownBased->LinkTo(targetBased, m_nBone)) m_LinkFlags |= kLinkedThroughBodies;

  const ZMat3 boneRotation = bone_records::RecordMatrix(records, m_nBone);
  const ZVec3 bonePosition = bone_records::RecordPosition(records, m_nBone);
  // A restored game keeps the offsets it saved.
  const ZSceneServices* services = FindSceneServices();
  if (!(services && services->IsRestoringSavedGame())) {
    ZMat3 ownerRotation, targetRotation;
    ZVec3 ownerPosition, targetPosition;
    owner->GetWorldTransform(ownerRotation, ownerPosition);
    static_cast<ZGEOM*>(target)->GetWorldTransform(targetRotation, targetPosition);
    ZMat3 inTarget;
    // Takes the owner out of world space into the target's space, then out of that into the bone's
    // space. Without rotations: owner (10,0,5), target (4,0,0) and bone (1,0,2) give a local
    // position of (6,0,5) and an offset of (5,0,3). Follow adds the bone and the target back and
    // arrives at (10,0,5) again.
    ZMat3::MulInvRotateVec(inTarget, ownerRotation, targetRotation);
    ZVec3 p, local;
    ZVec3::Sub(p, ownerPosition, targetPosition);
    ZMat3::InvRotateVec(local, p, targetRotation);
    ZMat3::MulInvRotateVec(m_mOffsetRotation, inTarget, boneRotation);
    ZVec3::Sub(p, local, bonePosition);
    ZMat3::InvRotateVec(m_vOffsetPosition, p, boneRotation);
  }
  if (targetBased) m_LinkFlags |= kTargetBasedAnimated;
  if (owner->GetEventByName("QRigidBody")) {
    m_LinkFlags |= kOwnerRigidBody;
    SendToRigidBody("Freeze");
    m_pMotion = std::make_unique<ZPhysicsLinkageMotion>();
    // Both samples start at the present pose, so a release before the bone has moved noticeably
    // hands over two equal poses, not uninitialised ones.
    m_pMotion->previousRotation = m_pMotion->currentRotation = boneRotation;
    m_pMotion->previousPosition = m_pMotion->currentPosition = bonePosition;
  }
}

void ZPhysicsLinkage::Follow(const float* records, const ZMat3& targetRotation, const ZVec3& targetPosition) {
  ZGEOM* owner = GetOwner();
  ZLNKOBJ* target = GetTarget();
  // The bone index is checked again here because it was resolved at start, and reading past the
  // target's present bone count would leave the records.
  if (!(m_LinkFlags & kTargetValid) || !records || !owner || !target || m_nBone >= target->GetBoneCount()) return;
  const ZMat3 boneRotation = bone_records::RecordMatrix(records, m_nBone);
  const ZVec3 bonePosition = bone_records::RecordPosition(records, m_nBone);
  ZMat3 rotation;
  // Undoes the measurement of OnStart in reverse order: bone space to target space here, then
  // target space to world space in TargetToWorld.
  ZMat3::MulRotateVec(rotation, m_mOffsetRotation, boneRotation);
  ZVec3 position = bone_records::BonePoint(records, m_nBone, m_vOffsetPosition);
  TargetToWorld(rotation, position, targetRotation, targetPosition);
  if (m_LinkFlags & kLinkedThroughBodies)
    owner->SetWorldPosition(position);
  else
    owner->SetWorldTransform(rotation, position);
  if ((m_LinkFlags & kOwnerRigidBody) && m_pMotion) {
    // A sample shifts only after a noticeable change, so that previous and current stay distinct
    // while the bone creeps. A bone moving 0.4 units a frame is 0.4, 0.8 and then 1.2 from the
    // stored position; the third frame passes the squared limit of 1 and shifts the pair.
    if (RowMovedFrom(boneRotation, m_pMotion->currentRotation, kRotationChangeSq)) {
      m_pMotion->previousRotation = m_pMotion->currentRotation;
      m_pMotion->currentRotation = boneRotation;
    }
    if (ZVec3::DistanceSq(bonePosition, m_pMotion->currentPosition) >= kPositionChangeSq) {
      m_pMotion->previousPosition = m_pMotion->currentPosition;
      m_pMotion->currentPosition = bonePosition;
    }
  }
}

void ZPhysicsLinkage::FollowSkeleton(const ZVec3& position) {
  ZLNKOBJ* target = GetTarget();
  if (!target) return;
  ZMat3 rotation;
  ZVec3 unused;
  // The caller hands over just the position, so the rotation is read from the target and the
  // position that comes with it is dropped.
  static_cast<ZGEOM*>(target)->GetWorldTransform(rotation, unused);
  Follow(ZBones::GetBoneMatrices(target->GetBones(), *target), rotation, position);
}

void ZPhysicsLinkage::OnFrameUpdate() {
  ZLNKOBJ* target = GetTarget();
  if (!target) return;
  ZMat3 rotation;
  ZVec3 position;
  static_cast<ZGEOM*>(target)->GetWorldTransform(rotation, position);
  Follow(ZBones::GetBoneMatrices(target->GetBones(), *target), rotation, position);
}

int ZPhysicsLinkage::OnMessage(std::uint16_t message, std::uint32_t data) {
  if (!(m_LinkFlags & kTargetValid)) return 0;
  if (message == LinkageMsg("ProjectileHit")) {
    // A hit on the hanging geom is passed on to the target with the owner as sender, so that
    // shooting the attachment also reaches the body it hangs on.
    if (data && (m_LinkFlags & kTargetBasedAnimated))
      if (ZLNKOBJ* target = GetTarget()) target->HandleMessage(message, data, GetOwner());
  } else if (message == LinkageMsg("Fracture")) {
    const auto* record = ZMessagePayload<ZFractureRecord>::Resolve(data);
    // A fracture of some other geom leaves the link untouched.
    if (!record || record->geom != m_Target) return 0;
    if (record->bone == m_nBone) {
      Release();
    } else {
      // The break was at another bone, so the sampled motion is not used: the body is thawed and
      // activated without a velocity.
      const bool rigid = (m_LinkFlags & kOwnerRigidBody) != 0;
      Detach();
      if (rigid) {
        SendToRigidBody("Thaw");
        SendToRigidBody("Activate");
      }
    }
  } else if (message == LinkageMsg("ReleaseLinkage")) {
    Release();
  }
  return 0;
}

void ZPhysicsLinkage::Detach() {
  // The geom must be taken off the target's list before kCarried is cleared, since that flag
  // decides whether there is anything to remove.
  if (m_LinkFlags & kCarried)
    if (ZLNKOBJ* target = GetTarget(); target && target->GetBones())
      target->GetBones()->RemoveLinkedGeom(GetRefFromGeom(GetOwner()));
  m_LinkFlags &= std::uint8_t(~(kTargetBasedAnimated | kCarried));
  DisableFrameUpdate();
  // Detached once: no message or bone pose moves the geom again.
  m_LinkFlags &= std::uint8_t(~kTargetValid);
}

void ZPhysicsLinkage::Release() {
  const bool rigid = (m_LinkFlags & kOwnerRigidBody) && m_pMotion;
  ZLNKOBJ* target = GetTarget();
  Detach();
  if (!rigid) return;
  SendToRigidBody("Thaw");
  ZMat3 targetRotation;
  ZVec3 targetPosition{0, 0, 0};
  // Identity and zero stand in when the target is gone; the two poses then stay in the target's
  // space.
  ZMat3::SetIdentity(targetRotation);
  if (target) static_cast<ZGEOM*>(target)->GetWorldTransform(targetRotation, targetPosition);
  ZDropVelocityRecord record;
  record.rotation = m_pMotion->previousRotation;
  record.position = m_pMotion->previousPosition;
  record.rotationCopy = m_pMotion->currentRotation;
  record.fallen = m_pMotion->currentPosition;
  // Both poses go through the target's present transform, so their difference holds the bone's
  // motion within the target and not the target's own travel.
  TargetToWorld(record.rotation, record.position, targetRotation, targetPosition);
  TargetToWorld(record.rotationCopy, record.fallen, targetRotation, targetPosition);
  // The record is passed by handle, so the payload object has to live until the call has returned.
  ZMessagePayload<ZDropVelocityRecord> payload(record);
  SendToRigidBody("SetVelocity", payload.Handle());
}

void ZPhysicsLinkage::OnStop() {
  // After Detach this bit is already clear, so stopping a released link does not remove the geom a
  // second time.
  if (m_LinkFlags & kCarried)
    if (ZLNKOBJ* target = GetTarget(); target && target->GetBones())
      target->GetBones()->RemoveLinkedGeom(GetRefFromGeom(GetOwner()));
  m_LinkFlags &= std::uint8_t(~(kTargetBasedAnimated | kCarried));
}

void ZPhysicsLinkage::SendToRigidBody(const char* message, std::uint32_t data) {
  ZGEOM* owner = GetOwner();
  ZEventBase* body = owner ? owner->GetEventByName("QRigidBody") : nullptr;
  // A body that is not yet initialised, or is past running, gets no message, and the caller is not
  // told.
  if (body && body->GetState() >= kEventInitialised && body->GetState() <= kEventRunning)
    body->OnMessage(LinkageMsg(message), data);
}

}  // namespace vq
