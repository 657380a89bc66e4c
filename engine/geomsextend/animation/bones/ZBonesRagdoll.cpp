// The skeleton under physics: a ragdoll from the physics system's pool that takes over the
// bones (and leaves them passive once it settles), a linkage that drives them instead, the
// forwards to the ragdoll, and the geoms whose physics linkage follows the skeleton.
#include <algorithm>
#include <cstring>

#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsextend/animation/bones/ZBoneRecords.h"
#include "engine/geomsextend/animation/bones/ZBones.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"
#include "engine/varev/ragdoll/IRagdoll.h"

namespace vq {

using namespace bone_records;

namespace bones_ragdoll {

// Physics takes the bones over and gives them back through a few shared members: the held ragdoll,
// the linkage and the passive flag. SetRagdoll borrows a ragdoll from the pool and starts it, and
// UpdateRagdoll then steps it at most once per frame number. When a step reports the end,
// MakePassive hands the last pose to the object and returns the ragdoll to the pool. A linkage, if
// set, is stepped in place of the ragdoll. Linked geoms are kept as references and looked up again
// at each use.
constexpr const char* kLinkageEventName = "PhysicsLinkage";

// The physics linkage event of a live geom, or null.
IPhysicsLinkageEvent* FindLinkageEvent(std::uint32_t geom) {
  ZGEOM* g = GetGeomFromRef(geom);
  ZEventBase* event = g ? g->GetEventByName(kLinkageEventName) : nullptr;
  // An event of this name but of another class gives null here too.
  return event ? dynamic_cast<IPhysicsLinkageEvent*>(event) : nullptr;
}

}  // namespace bones_ragdoll

using namespace bones_ragdoll;

// A ragdoll can be held without being in use; SetRagdoll restarts such a one instead of creating
// another.
bool ZBones::IsRagdollActive() const { return m_pRagdoll && m_pRagdoll->IsInUse(); }

int ZBones::IsRagdollSettled() const { return m_pRagdoll && m_pRagdoll->IsSettled() ? 1 : 0; }

// This asks about the pool's dragged ragdoll, whichever skeleton holds it.
bool ZBones::IsDragRagdollMoving() {
  IRagdollPool* pool = GetRagdollPool();
  IRagdoll* dragged = pool ? pool->GetDraggedRagdoll() : nullptr;
  return dragged && !dragged->IsSettled();
}

int ZBones::CountFreeRagdolls(int configuredCount) const {
  IRagdollPool* pool = GetRagdollPool();
  if (!pool) return 0;
  // The smallest limit wins: with 20 configured and 8 slots in the pool, slots 0 to 7 are looked
  // at.
  const int slots = std::min({12, configuredCount, pool->SlotCount()});
  int free = 0;
  for (int i = 0; i < slots; ++i) free += pool->IsSlotFree(i) ? 1 : 0;
  return free;
}

bool ZBones::CreateRagdoll(IBonesObject& object, bool dragged) {
  IRagdollPool* pool = GetRagdollPool();
  // The passive pose a settled ragdoll leaves is held in a fixed array of 256 bones.
  if (m_pRagdoll || !pool || m_nBones > kMaxPassiveBones) return false;
  m_pRagdoll = pool->Create(dragged);
  if (!m_pRagdoll) return false;
  m_pRagdollObject = &object;
  // The ragdoll drives a character: the object when it is a scene object (a linked object).
  ZGEOM* character = dynamic_cast<ZGEOM*>(&object);
  // The ragdoll starts from the current render bones once the controller is set up, otherwise from
  // the skeleton's default pose, or from null and a count of 0 without a skeleton.
  const float* set = object.GetRenderBoneSet();
  if (set && object.IsControllerSetUp()) {
    m_pRagdoll->Bind(character, set, m_nBones, this);
  } else {
    const ZSkeletonPrim* prim = object.GetSkeleton();
    const float* pose = prim ? prim->DefaultRecords() : nullptr;
    m_pRagdoll->Bind(character, pose, pose ? prim->BoneCount() : 0, this);
  }
  m_bPassive = false;
  return true;
}

bool ZBones::SetRagdoll(IBonesObject& object, bool on, int mode, bool dragged) {
  if (!on) {
    // The object is told and takes its bones back while the ragdoll is still held; the release
    // comes after.
    if (IsRagdollActive() || m_bPassive) {
      object.OnRagdollStopped();
      if (object.GetRenderBoneSet()) object.TakeBonesBack();
    }
    ReleaseRagdoll();
    m_bPassive = false;
    return true;
  }
  if (m_nBones > kMaxPassiveBones) return false;
  const float stiffness = dragged ? 0.15f : 0.01f;
  if (m_pRagdoll) {
    m_pRagdoll->SetMode(mode);
    m_pRagdoll->SetStiffness(stiffness);
    // A ragdoll already running takes the new mode and stiffness without being started again from
    // the bones.
    if (!m_pRagdoll->IsInUse()) m_pRagdoll->StartFromBones();
    return true;
  }
  if (!CreateRagdoll(object, dragged)) return false;
  m_pRagdoll->StartFromBones();
  object.OnRagdollStarted();
  m_pRagdoll->SetMode(mode);
  m_bPassive = false;
  m_pRagdoll->SetStiffness(stiffness);
  return true;
}

void ZBones::MakePassive(IBonesObject& object) {
  float local[kRecordFloats * kMaxPassiveBones];
  const int count = std::min(int(m_nBones), kMaxPassiveBones);
  // Without a render bone set, bones the ragdoll does not write are packed as zeros.
  std::memset(local, 0, sizeof(float) * kRecordFloats * std::size_t(count));
  if (const float* set = object.GetRenderBoneSet())
    std::memcpy(local, set, sizeof(float) * kRecordFloats * std::size_t(count));
  // The pose must be read before ReleaseRagdoll, which clears the pointer.
  if (m_pRagdoll) m_pRagdoll->WritePose(local, count);
  object.PackPose(local, count);
  ReleaseRagdoll();
  m_bPassive = true;
  object.OnBonesPassive();
}

bool ZBones::UpdateRagdoll(IBonesObject& object, int frame, std::int32_t ticks, ZMat3& rootMatrix,
                           ZVec3& rootPosition) {
  if (frame == m_LastUpdateFrame) return false;
  // A gap of 512 ticks gives 0.5. The subtraction is done in 64 bits so that distant tick values
  // do not wrap.
  const float dt = float(std::int64_t(ticks) - m_LastRagdollTime) / 1024.0f;
  m_LastUpdateFrame = frame;
  // The time is stored before the passive check, so the first step after a rest does not span the
  // whole rest.
  m_LastRagdollTime = ticks;
  if (IsRagdollActive() || (m_pLinkage && m_pLinkage->IsEntryActive())) m_bPassive = false;
  if (m_bPassive) return false;
  ZMat3::SetIdentity(rootMatrix);
  rootPosition = {0.0f, 0.0f, 0.0f};
  // The root stays at identity here, since the linkage's step is not given it. The frame in which
  // the linkage finishes still returns true, whereas a finishing ragdoll returns false at once.
  if (m_pLinkage) {
    if (m_pLinkage->Step(dt)) {
      if (const float* set = object.GetRenderBoneSet()) object.PackPose(set, m_nBones);
      object.OnBonesPassive();
      m_bPassive = true;
    }
    return true;
  }
  if (IsRagdollActive()) {
    if (m_pRagdoll->Step(rootMatrix, rootPosition, dt)) {
      MakePassive(object);
      return false;
    }
    return true;
  }
  return false;
}

void ZBones::ReleaseRagdoll() {
  if (!m_pRagdoll) return;
  IRagdoll* ragdoll = m_pRagdoll;
  // Both pointers are cleared before the pool is called, so the skeleton no longer refers to a
  // ragdoll being released.
  m_pRagdoll = nullptr;
  m_pRagdollObject = nullptr;
  if (IRagdollPool* pool = GetRagdollPool()) pool->Release(ragdoll);
}

void ZBones::StopRagdoll(IRagdoll& ragdoll) {
  if (&ragdoll != m_pRagdoll) return;
  // A ragdoll in use leaves its last pose behind as the passive pose; one not in use is just
  // released.
  if (IsRagdollActive() && m_pRagdollObject) {
    MakePassive(*m_pRagdollObject);
  } else {
    ReleaseRagdoll();
  }
}

void ZBones::ApplyRagdollToBones(float* records, int count) const {
  if (IsRagdollActive()) m_pRagdoll->WritePose(records, count);
}

bool ZBones::RagdollHit(const ZVec3& point, const ZVec3& impulse, float strength) {
  return m_pRagdoll && m_pRagdoll->Hit(point, impulse, strength);
}

bool ZBones::PinRagdollParticle(int particle, const ZVec3& position) {
  return m_pRagdoll && m_pRagdoll->PinParticle(particle, position);
}

const ZVec3* ZBones::UnpinRagdollParticle(int particle) {
  return m_pRagdoll ? m_pRagdoll->UnpinParticle(particle) : nullptr;
}

bool ZBones::GetRagdollParticlePosition(ZVec3& position, int particle) const {
  return m_pRagdoll && m_pRagdoll->GetParticlePosition(position, particle);
}

bool ZBones::GetRagdollParticleVelocity(ZVec3& velocity, int particle) const {
  return m_pRagdoll && m_pRagdoll->GetParticleVelocity(velocity, particle);
}

int ZBones::GetRagdollState() const { return m_pRagdoll ? m_pRagdoll->GetState() : 0; }

void ZBones::SetRagdollJoint(int index, int particleA, int particleB, float value) {
  if (m_pRagdoll) m_pRagdoll->SetJoint(index, particleA, particleB, value);
}

// --- linked geoms ------------------------------------------------------------------------

bool ZBones::AddLinkedGeom(std::uint32_t geom) {
  if (m_nLinked >= kMaxLinkedGeoms || !FindLinkageEvent(geom)) return false;
  // A duplicate would make the geom follow twice per update, and RemoveLinkedGeom takes out just
  // one entry.
  for (int i = 0; i < m_nLinked; ++i)
    if (m_LinkedGeoms[i] == geom) return false;
  m_LinkedGeoms[m_nLinked++] = geom;
  return true;
}

void ZBones::RemoveLinkedGeom(std::uint32_t geom) {
  for (int i = 0; i < m_nLinked; ++i) {
    if (m_LinkedGeoms[i] != geom) continue;
    // The last entry fills the gap, so order is not kept: removing A from A, B, C leaves C, B.
    m_LinkedGeoms[i] = m_LinkedGeoms[--m_nLinked];
    m_LinkedGeoms[m_nLinked] = 0;
    return;
  }
}

void ZBones::UpdateLinkedGeoms(const ZVec3& position) {
  // A geom that has gone since it was added is skipped but keeps its place in the list.
  for (int i = 0; i < m_nLinked; ++i)
    if (IPhysicsLinkageEvent* event = FindLinkageEvent(m_LinkedGeoms[i])) event->FollowSkeleton(position);
}

}  // namespace vq
