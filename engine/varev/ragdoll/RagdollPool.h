// RagdollPool: the level's ragdolls, twelve ordinary ones and one reserved ragdoll for a dragged
// body. An ordinary ragdoll is handed out while its used flag is clear, among the first
// min(limit, 12); the reserved one whenever it is not busy: while it is in use and still
// settling nobody gets it, and once it has settled its user is asked to stop it first. The
// render module makes the pool when a scene comes up and installs it for the bone state.
#pragma once

#include <memory>

#include "engine/varev/ragdoll/CRagdoll2.h"
#include "engine/varev/ragdoll/IRagdoll.h"

namespace vq {

class RagdollPool final : public IRagdollPool {
 public:
  static constexpr int kOrdinary = 12;
  // The engine's limit of ordinary ragdolls in use (a fixed data value).
  static constexpr int kLimit = 12;

  RagdollPool();
  ~RagdollPool() override;

  CRagdoll2* Acquire(bool reserved);
  void Release(CRagdoll2* ragdoll);
  int CountFree() const;

  // --- IRagdollPool
  IRagdoll* Create(bool dragged) override { return Acquire(dragged); }
  void Release(IRagdoll* ragdoll) override;
  int SlotCount() const override { return kOrdinary; }
  bool IsSlotFree(int slot) const override;
  IRagdoll* GetDraggedRagdoll() override { return m_pReserved.get(); }

  CRagdoll2* GetOrdinary(int slot) { return m_pRagdolls[slot].get(); }
  CRagdoll2* GetReserved() { return m_pReserved.get(); }

 private:
  static int Slots() { return kLimit < kOrdinary ? kLimit : kOrdinary; }
  std::unique_ptr<CRagdoll2> m_pRagdolls[kOrdinary];
  std::unique_ptr<CRagdoll2> m_pReserved;
  bool m_bUsed[kOrdinary] = {};
};

}  // namespace vq
