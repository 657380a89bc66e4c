/*
 * Provides a process-wide pool pointer and a ragdoll pool without simulation. A ragdoll is bound
 * to bone records, copies them in StartFromBones, and after that Step only counts and checks pins,
 * so the pose and particles stay as copied. Create marks a slot as taken, and Release resets the
 * ragdoll before the slot can be handed out again.
 */
#include "engine/varev/ragdoll/ZRagdollPoolStandIn.h"

#include <algorithm>
#include <cstring>

#include "engine/serializerlib/ZSerializeHelpers.h"

namespace vq {

namespace ragdoll_pool_standin {
IRagdollPool* g_Pool = nullptr;
}

IRagdollPool* GetRagdollPool() { return ragdoll_pool_standin::g_Pool; }

IRagdollPool* SetRagdollPool(IRagdollPool* pool) {
  // The old pointer is returned so that a caller can put it back; nothing here deletes either
  // pool.
  IRagdollPool* previous = ragdoll_pool_standin::g_Pool;
  ragdoll_pool_standin::g_Pool = pool;
  return previous;
}

void ZRagdollStandIn::Bind(const float* boneRecords, int boneCount) {
  m_pBones = boneRecords;
  m_nBones = boneCount;
}

void ZRagdollStandIn::StartFromBones() {
  // Without bound bones the range is empty: the ragdoll still counts as in use, but has no pose
  // and no particles.
  m_Pose.assign(m_pBones ? m_pBones : nullptr, m_pBones ? m_pBones + 12 * m_nBones : nullptr);
  m_Particles.clear();
  for (std::size_t bone = 0; bone < m_Pose.size() / 12; ++bone) {
    // The position is the last three of a bone's 12 floats: bone 2 reads floats 33, 34 and 35.
    const float* p = m_Pose.data() + 12 * bone + 9;
    m_Particles.push_back({p[0], p[1], p[2]});
  }
  m_nSteps = 0;
  m_bInUse = true;
}

void ZRagdollStandIn::WritePose(float* boneRecords, int boneCount) const {
  // The smaller count wins, so neither the caller's buffer nor the pose is overrun; zero or a
  // negative count copies nothing.
  const int n = std::min(boneCount, int(m_Pose.size() / 12));
  if (n > 0) std::memcpy(boneRecords, m_Pose.data(), sizeof(float) * 12 * std::size_t(n));
}

bool ZRagdollStandIn::Step(float) {
  ++m_nSteps;
  for (Pin& pin : m_Pins) {
    if (!pin.active) continue;
    ZVec3 d;
    ZVec3::Sub(d, m_Particles[std::size_t(pin.particle)], pin.target);
    if (ZVec3::Length(d) <= kPinDropDistance) {
      // Only far checks in a row count. A pin dropped below stays in the list inactive, so
      // UnpinParticle can still return its target.
      pin.farChecks = 0;
    } else if (++pin.farChecks >= kPinDropChecks) {
      pin.active = false;
      --m_nActivePins;
    }
  }
  return IsSettled();
}

// NaN or below 0 gives 0.
static float ClampRagdollStiffness(float stiffness) { return stiffness > 0.0f ? std::min(stiffness, 1.0f) : 0.0f; }

void ZRagdollStandIn::SetStiffness(float stiffness) { m_fStiffness = ClampRagdollStiffness(stiffness); }

bool ZRagdollStandIn::Hit(const ZHitRecord*, const ZVec3& impulse, float strength) {
  if (!m_bInUse) return false;
  ++m_nHits;
  m_LastPush = impulse;
  ZVec3::Scale(m_LastPush, strength);
  return true;
}

bool ZRagdollStandIn::PinParticle(int particle, const ZVec3& position) {
  if (particle < 0 || particle >= int(m_Particles.size())) return false;
  for (Pin& pin : m_Pins) {
    if (pin.particle != particle) continue;
    // A particle has at most one entry. Pinning it again replaces target and far count, and the
    // active count rises only if the old pin had been dropped.
    if (!pin.active) ++m_nActivePins;
    pin = Pin{particle, position, 0, true};
    return true;
  }
  m_Pins.push_back(Pin{particle, position, 0, true});
  ++m_nActivePins;
  return true;
}

const ZVec3* ZRagdollStandIn::UnpinParticle(int particle) {
  for (std::size_t i = 0; i < m_Pins.size(); ++i) {
    if (m_Pins[i].particle != particle) continue;
    if (m_Pins[i].active) --m_nActivePins;
    // Copied before the erase because the caller gets a pointer; it holds this target until the
    // next successful unpin overwrites it.
    m_Unpinned = m_Pins[i].target;
    m_Pins.erase(m_Pins.begin() + std::ptrdiff_t(i));
    return &m_Unpinned;
  }
  return nullptr;
}

bool ZRagdollStandIn::GetParticlePosition(ZVec3& position, int particle) const {
  if (particle < 0 || particle >= int(m_Particles.size())) return false;
  position = m_Particles[std::size_t(particle)];
  return true;
}

bool ZRagdollStandIn::GetParticleVelocity(ZVec3& velocity, int particle) const {
  if (particle < 0 || particle >= int(m_Particles.size())) return false;
  velocity = {0.0f, 0.0f, 0.0f};  // the stand-in's particles rest
  return true;
}

int ZRagdollStandIn::GetState() const { return !m_bInUse ? 0 : IsSettled() ? 2 : 1; }

void ZRagdollStandIn::SetJoint(int index, int particleA, int particleB, float value) {
  if (index < 0 || index >= kJoints) return;
  m_Joints[index] = Joint{particleA, particleB, value};
}

bool ZRagdollStandIn::Serialize(ISerializerStream& stream) {
  bool ok = SerializeKeyedInt(stream, "m_iMode", m_iMode);
  // The call stands before "&& ok" so that this field is still processed after an earlier one
  // failed.
  ok = SerializeKeyedFloat(stream, "m_fStiffness", m_fStiffness) && ok;
  ok = SerializeKeyedInt(stream, "m_nSteps", m_nSteps) && ok;
  // A loaded value bypasses SetStiffness, so the 0 to 1 range is enforced again here.
  m_fStiffness = ClampRagdollStiffness(m_fStiffness);
  return ok;
}

// m_nStepsToSettle is left alone, so a settle time that was set lasts through a release and the
// next use.
void ZRagdollStandIn::Reset() {
  m_bInUse = false;
  m_nSteps = 0;
  m_iMode = 0;
  m_fStiffness = 0.0f;
  m_pBones = nullptr;
  m_nBones = 0;
  m_Pose.clear();
  m_Particles.clear();
  m_Pins.clear();
  m_nActivePins = 0;
  m_nHits = 0;
  for (Joint& j : m_Joints) j = Joint{};
}

ZRagdollPoolStandIn::ZRagdollPoolStandIn(int slots) {
  for (int i = 0; i < slots; ++i) m_Slots.push_back(std::make_unique<ZRagdollStandIn>(false));
  m_Taken.assign(std::size_t(slots), false);
}

IRagdoll* ZRagdollPoolStandIn::Create(bool dragged) {
  if (dragged) {
    if (m_bDraggedTaken) return nullptr;
    m_bDraggedTaken = true;
    return &m_Dragged;
  }
  for (std::size_t i = 0; i < m_Slots.size(); ++i) {
    if (m_Taken[i]) continue;
    m_Taken[i] = true;
    return m_Slots[i].get();
  }
  return nullptr;
}

void ZRagdollPoolStandIn::Release(IRagdoll* ragdoll) {
  if (ragdoll == &m_Dragged) {
    m_Dragged.Reset();
    m_bDraggedTaken = false;
    return;
  }
  for (std::size_t i = 0; i < m_Slots.size(); ++i) {
    if (m_Slots[i].get() != ragdoll) continue;
    m_Slots[i]->Reset();
    m_Taken[i] = false;
  }
}

bool ZRagdollPoolStandIn::IsSlotFree(int slot) const {
  return slot >= 0 && slot < int(m_Taken.size()) && !m_Taken[std::size_t(slot)];
}

}  // namespace vq
