// ZBoneExtend: a dynamics extension that drives bones of linked objects. Each bone mapper puts
// its bone on its particle and, given a parent and a child, turns the bone so that the
// parent-to-particle direction becomes the particle-to-child one. Bodies collide with the
// level's triangles around their box, tell their object "Collision" when they touched and
// "Fracture" (with a ZFractureRecord) when a constraint tore, and can be grabbed, released,
// pushed, blown and linked to other extensions' bodies.
//
// Particle 0 doubles as "none" for the operations that look particles up: FindNearestParticle
// answers 0 when nothing qualifies.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/varev/dynamicsextend/ZDynamicsExtend.h"
#include "engine/varev/dynamicsextendruntime/ZBoneExtendRuntime.h"

namespace vq {

struct ZBoneContact {
  float value = 0.0f;  // 1 for a pinned child, else (child − particle) · (particle − parent)
  std::uint16_t bone = 0;
};

class ZBoneExtend final : public ZDynamicsExtend {
 public:
  ZBoneExtend() = default;
  ~ZBoneExtend() override = default;

  bool Init(const ZConstraintDesc& desc, const ZExtendMappers& mappers) override;
  // ApplyToBones on a linked object (false for any other geom).
  bool Apply(std::uint16_t body, ZGEOM& geom) override { return ApplyToBones(body, geom); }
  // Writes the mapped bones of the object's render bone set from the body; nothing and false
  // unless the body is visible and the geom is a linked object with a bone set.
  bool ApplyToBones(std::uint16_t body, ZGEOM& geom);
  // The same on object-space bone records (12 floats a bone) of an object at the given world
  // transform; mappers naming bones beyond `boneCount` are skipped.
  bool ApplyToBoneRecords(std::uint16_t body, float* records, int boneCount, const ZMat3& objectRotation,
                          const ZVec3& objectPosition);

  std::uint16_t FindNearestParticle(std::uint16_t body, const ZVec3& point, float maxDistance) const;
  bool Grab(std::uint16_t body, std::uint16_t& particle, const ZVec3& point, float maxDistance);
  bool MoveGrabbed(std::uint16_t body, const ZVec3& point, std::uint16_t particle);
  bool ReleaseParticle(std::uint16_t body, std::uint16_t particle);
  bool ReleaseNearest(std::uint16_t body, const ZVec3& point, float maxDistance);
  void ReleaseAll(std::uint16_t body);
  void ApplyImpulse(std::uint16_t body, const ZVec3& point, const ZVec3& impulse);
  void Blow(std::uint16_t body, const ZVec3& offset);
  float GetStrain(std::uint16_t body, std::uint16_t& bone) const;
  std::uint32_t ContactCount() const;
  // Fills one entry per child of every mapper with a parent and children (ContactCount in all).
  void ComputeContacts(std::uint16_t body, std::vector<ZBoneContact>& out) const;
  bool PushAway(std::uint16_t body, ZGEOM& geom, const ZVec3& halfExtents);
  void Link(std::uint16_t body, std::uint16_t bone, ZBoneExtend* other, std::uint16_t otherBody,
            std::uint16_t otherBone);

  // Boxes the body's colliding mapped particles; false (bounds invalid) when the box is flat.
  bool UpdateBounds(std::uint16_t body);
  const std::vector<SBoneMapper>& GetMappers() const { return m_Mappers; }
  const ZBoneExtendRuntime* GetRuntime() const { return m_pRuntime.get(); }

 protected:
  bool InitMappers(const ZExtendMappers& mappers) override;
  void ReleaseMappers() override;
  const ZFastBoxColi* GetCollision(std::uint16_t body, ZGEOM& geom) override;
  void OnCollision(std::uint16_t body, ZGEOM& geom) override;
  void OnTear(std::uint16_t body, ZGEOM& geom) override;

 private:
  void SetBounds(std::uint16_t body, const ZVec3& centre, const ZVec3& halfSize);
  std::uint16_t BoneOfParticle(std::uint16_t particle) const;
  std::uint16_t ParticleOfBone(std::uint16_t bone) const;

  std::vector<SBoneMapper> m_Mappers;
  std::unique_ptr<ZBoneExtendRuntime> m_pRuntime;
};

}  // namespace vq
