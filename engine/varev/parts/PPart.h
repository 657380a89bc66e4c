// PPart: the physics-part interface of a jointed object that other geoms ride on (a vehicle,
// a moving platform). The object fills it from its skeleton once the skeleton is known: the
// bone definitions and default bone matrices of its render prim (borrowed, they outlive the
// object) and the bone count. The physics subsystem reads it; what its 32-bit value means is
// that subsystem's business.
#pragma once

#include <cstdint>

namespace vq {

struct ZBoneDefinition;
struct ZMatPos;

class PPart {
 public:
  virtual ~PPart() = default;

  // The same value through either operation.
  virtual void SetValue(std::uint32_t value) { m_Value = value; }
  virtual void SetValueAlt(std::uint32_t value) { m_Value = value; }
  virtual void SetBoneDefinitions(const ZBoneDefinition* definitions) { m_pBoneDefinitions = definitions; }
  virtual void SetDefaultBoneMatrices(const ZMatPos* matrices) { m_pDefaultBoneMatrices = matrices; }
  // The object's pose each drawn frame, as bone records of its animation controller (`bones`
  // of them): the local pose once the animation has sampled it, the model-space pose once
  // composed. A part that drives or reads the bones does it here; the base part does nothing.
  virtual void OnLocalPose(float* records, int bones) { (void)records, (void)bones; }
  virtual void OnModelPose(float* records, int bones) { (void)records, (void)bones; }
  // The count goes to all three count fields.
  void SetBoneCounts(int count) { m_nBones = m_nDefinitionBones = m_nMatrixBones = count; }

  std::uint32_t GetValue() const { return m_Value; }
  const ZBoneDefinition* GetBoneDefinitions() const { return m_pBoneDefinitions; }
  const ZMatPos* GetDefaultBoneMatrices() const { return m_pDefaultBoneMatrices; }
  int GetPartBoneCount() const { return m_nBones; }

 private:
  std::uint32_t m_Value = 0;
  int m_nBones = 0;
  const ZBoneDefinition* m_pBoneDefinitions = nullptr;
  int m_nDefinitionBones = 0;
  const ZMatPos* m_pDefaultBoneMatrices = nullptr;
  int m_nMatrixBones = 0;
};

}  // namespace vq
