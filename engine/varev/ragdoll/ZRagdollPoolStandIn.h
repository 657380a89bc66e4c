// ZRagdollPoolStandIn: the least ragdoll pool that serves skeletons until physics lands. Its
// ragdolls hold the pose they started from and report settled after a set number of steps;
// each records the mode, the (clamped) stiffness, the hits and the joints it was given, so
// callers can be checked. Its particles are the bones (positions from the starting pose, at
// rest); pins follow the drop rule of IRagdoll.
#pragma once

#include <memory>
#include <vector>

#include "engine/varev/ragdoll/IRagdoll.h"

namespace vq {

class ZRagdollStandIn final : public IRagdoll {
 public:
  static constexpr int kJoints = 16;

  explicit ZRagdollStandIn(bool dragged) : m_bDragged(dragged) {}
  void Bind(const float* boneRecords, int boneCount) override;
  void SetBoneCount(int boneCount) override { m_nBones = boneCount; }
  void StartFromBones() override;
  bool IsInUse() const override { return m_bInUse; }
  bool IsDragged() const override { return m_bDragged; }
  void WritePose(float* boneRecords, int boneCount) const override;
  bool Step(float dt) override;
  bool IsSettled() const override { return m_nSteps >= m_nStepsToSettle; }
  void SetStiffness(float stiffness) override;
  void SetMode(int mode) override { m_iMode = mode; }
  bool Hit(const ZHitRecord* hit, const ZVec3& impulse, float strength) override;
  bool PinParticle(int particle, const ZVec3& position) override;
  const ZVec3* UnpinParticle(int particle) override;
  bool GetParticlePosition(ZVec3& position, int particle) const override;
  bool GetParticleVelocity(ZVec3& velocity, int particle) const override;
  int GetState() const override;
  void SetJoint(int index, int particleA, int particleB, float value) override;
  bool Serialize(ISerializerStream& stream) override;

  void Reset();
  int m_nStepsToSettle = 3;
  int m_nSteps = 0;
  int m_iMode = 0;
  float m_fStiffness = 0.0f;
  const float* m_pBones = nullptr;
  int m_nBones = 0;
  std::vector<float> m_Pose;  // 12 floats a bone, taken at StartFromBones
  std::vector<ZVec3> m_Particles;
  int m_nHits = 0;
  ZVec3 m_LastPush{0.0f, 0.0f, 0.0f};  // impulse x strength of the last hit
  struct Pin {
    int particle = -1;
    ZVec3 target{0.0f, 0.0f, 0.0f};
    int farChecks = 0;
    bool active = false;
  };
  std::vector<Pin> m_Pins;
  int m_nActivePins = 0;
  struct Joint {
    int a = -1, b = -1;
    float value = 0.0f;
  };
  Joint m_Joints[kJoints];

 private:
  bool m_bDragged;
  bool m_bInUse = false;
  ZVec3 m_Unpinned{0.0f, 0.0f, 0.0f};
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
