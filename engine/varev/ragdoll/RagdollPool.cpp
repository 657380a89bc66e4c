/*
 * Serves ragdolls by two separate rules. Ordinary slots are governed by m_bUsed alone: Acquire
 * sets the flag on the first clear slot and Release clears it, so a slot stays taken until its
 * ragdoll is released. The reserved body has no flag; its own active and settling state decides
 * whether Acquire may hand it over again.
 */
#include "engine/varev/ragdoll/RagdollPool.h"

namespace vq {

RagdollPool::RagdollPool() {
  for (auto& ragdoll : m_pRagdolls) ragdoll = std::make_unique<CRagdoll2>(false);
  m_pReserved = std::make_unique<CRagdoll2>(true);
}

RagdollPool::~RagdollPool() = default;

CRagdoll2* RagdollPool::Acquire(bool reserved) {
  if (reserved) {
    CRagdoll2* r = m_pReserved.get();
    if (r->IsActive() && r->IsSettling()) return nullptr;
    // A settled body still held by its user: the user takes its pose and lets it go first.
    if (IRagdollUser* user = r->GetUser()) user->StopRagdoll(*r);
    r->Deactivate();
    r->SetUser(nullptr);
    return r;
  }
  for (int i = 0; i < Slots(); ++i) {
    if (m_bUsed[i]) continue;
    m_bUsed[i] = true;
    return m_pRagdolls[i].get();
  }
  return nullptr;
}

void RagdollPool::Release(CRagdoll2* ragdoll) {
  if (!ragdoll) return;
  ragdoll->SetUser(nullptr);
  if (ragdoll == m_pReserved.get()) {
    ragdoll->Deactivate();
    return;
  }
  // Slots match by address, so a pointer that belongs to no slot clears no flag.
  for (int i = 0; i < kOrdinary; ++i)
    if (m_pRagdolls[i].get() == ragdoll) m_bUsed[i] = false;
}

void RagdollPool::Release(IRagdoll* ragdoll) { Release(static_cast<CRagdoll2*>(ragdoll)); }

int RagdollPool::CountFree() const {
  int free = 0;
  for (int i = 0; i < Slots(); ++i) free += m_bUsed[i] ? 0 : 1;
  return free;
}

bool RagdollPool::IsSlotFree(int slot) const { return slot >= 0 && slot < Slots() && !m_bUsed[slot]; }

}  // namespace vq
