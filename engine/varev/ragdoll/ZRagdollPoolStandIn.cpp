#include "engine/varev/ragdoll/ZRagdollPoolStandIn.h"

#include <algorithm>
#include <cstring>

namespace vq {

namespace ragdoll_pool_standin {
IRagdollPool* g_Pool = nullptr;
}

IRagdollPool* GetRagdollPool() { return ragdoll_pool_standin::g_Pool; }

IRagdollPool* SetRagdollPool(IRagdollPool* pool) {
  IRagdollPool* previous = ragdoll_pool_standin::g_Pool;
  ragdoll_pool_standin::g_Pool = pool;
  return previous;
}

void ZRagdollStandIn::Bind(float* boneRecords, int boneCount) {
  m_pBones = boneRecords;
  m_nBones = boneCount;
}

void ZRagdollStandIn::StartFromBones() {
  m_Pose.assign(m_pBones ? m_pBones : nullptr, m_pBones ? m_pBones + 12 * m_nBones : nullptr);
  m_nSteps = 0;
  m_bInUse = true;
}

void ZRagdollStandIn::WritePose(float* boneRecords, int boneCount) const {
  const int n = std::min(boneCount, int(m_Pose.size() / 12));
  if (n > 0) std::memcpy(boneRecords, m_Pose.data(), sizeof(float) * 12 * std::size_t(n));
}

bool ZRagdollStandIn::Step(float) {
  ++m_nSteps;
  return IsSettled();
}

void ZRagdollStandIn::SetStiffness(float stiffness) { m_fStiffness = std::clamp(stiffness, 0.0f, 1.0f); }

void ZRagdollStandIn::Reset() {
  m_bInUse = false;
  m_nSteps = 0;
  m_pBones = nullptr;
  m_nBones = 0;
  m_Pose.clear();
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
