// ZRagdollPoolStandIn: the least ragdoll pool that serves skeletons until physics lands. Its
// ragdolls hold the pose they started from and report settled after a set number of steps;
// each records the mode and the (clamped) stiffness it was given, so callers can be checked.
#pragma once

#include <memory>
#include <vector>

#include "engine/varev/ragdoll/IRagdoll.h"

namespace vq {

class ZRagdollStandIn final : public IRagdoll {
 public:
  explicit ZRagdollStandIn(bool dragged) : m_bDragged(dragged) {}
  void Bind(float* boneRecords, int boneCount) override;
  void StartFromBones() override;
  bool IsInUse() const override { return m_bInUse; }
  bool IsDragged() const override { return m_bDragged; }
  void WritePose(float* boneRecords, int boneCount) const override;
  bool Step(float dt) override;
  bool IsSettled() const override { return m_nSteps >= m_nStepsToSettle; }
  void SetStiffness(float stiffness) override;
  void SetMode(int mode) override { m_iMode = mode; }

  void Reset();
  int m_nStepsToSettle = 3;
  int m_nSteps = 0;
  int m_iMode = 0;
  float m_fStiffness = 0.0f;
  float* m_pBones = nullptr;
  int m_nBones = 0;
  std::vector<float> m_Pose;  // 12 floats a bone, taken at StartFromBones

 private:
  bool m_bDragged;
  bool m_bInUse = false;
};

class ZRagdollPoolStandIn final : public IRagdollPool {
 public:
  explicit ZRagdollPoolStandIn(int slots);
  IRagdoll* Create(bool dragged) override;
  void Release(IRagdoll* ragdoll) override;
  int SlotCount() const override { return int(m_Slots.size()); }
  bool IsSlotFree(int slot) const override;
  IRagdoll* GetDraggedRagdoll() override { return &m_Dragged; }

 private:
  std::vector<std::unique_ptr<ZRagdollStandIn>> m_Slots;
  std::vector<bool> m_Taken;
  ZRagdollStandIn m_Dragged{true};
  bool m_bDraggedTaken = false;
};

}  // namespace vq
