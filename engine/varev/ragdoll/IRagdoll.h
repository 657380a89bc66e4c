// The physics interfaces a skeleton drives: a ragdoll (a body of particles that takes over a
// skeleton's bones), the pool ragdolls come from (a fixed number of slots, limited by a
// configured count, plus one shared ragdoll for a dragged body), and a physics linkage that
// drives a skeleton's bones instead of animation. Bone records are the renderer's: 12 floats a
// bone, rotation (quaternion, later a matrix) first, position in floats 9-11.
//
// Particles are the ragdoll's own numbering (one per simulated point of the body). A pin holds
// a particle towards a world position; the ragdoll drops a pin by itself after 20 consecutive
// checks with its particle more than 50 units from the target.
#pragma once

#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ISerializerStream;
// The game's record of a hit (where, what was hit); the ragdoll reads what it needs of it.
struct ZHitRecord;

class IRagdoll {
 public:
  static constexpr int kPinDropChecks = 20;
  static constexpr float kPinDropDistance = 50.0f;

  virtual ~IRagdoll() = default;
  // Binds the ragdoll to bone records (count bones) it starts from.
  virtual void Bind(const float* boneRecords, int boneCount) = 0;
  // The skeleton's prim changed: it now has `boneCount` bones.
  virtual void SetBoneCount(int boneCount) = 0;
  // Takes the bound bones as the starting pose; the ragdoll is then in use.
  virtual void StartFromBones() = 0;
  virtual bool IsInUse() const = 0;
  virtual bool IsDragged() const = 0;
  // Writes its pose into bone records (count bones).
  virtual void WritePose(float* boneRecords, int boneCount) const = 0;
  // Steps the simulation by dt seconds; true once the body has settled.
  virtual bool Step(float dt) = 0;
  virtual bool IsSettled() const = 0;
  // Stiffness is clamped to 0 .. 1; the mode is the caller's value, passed through.
  virtual void SetStiffness(float stiffness) = 0;
  virtual void SetMode(int mode) = 0;
  // A hit pushes the body with `impulse` scaled by `strength`; false when it took none.
  virtual bool Hit(const ZHitRecord* hit, const ZVec3& impulse, float strength) = 0;
  // Pins a particle to a world position; false for a particle the body does not have.
  virtual bool PinParticle(int particle, const ZVec3& position) = 0;
  // Lets go of a particle's pin: the pin's target position, or null when the particle had
  // none. An active pin lowers the count of active pins.
  virtual const ZVec3* UnpinParticle(int particle) = 0;
  virtual bool GetParticlePosition(ZVec3& position, int particle) const = 0;
  virtual bool GetParticleVelocity(ZVec3& velocity, int particle) const = 0;
  // The body's state as the physics system numbers it (0 at rest).
  virtual int GetState() const = 0;
  // Sets a joint between two particles; an index outside the joint table is ignored.
  virtual void SetJoint(int index, int particleA, int particleB, float value) = 0;
  // Writes or reads the body's own state (after its owner's "bIsDragdoll"); false on a stream
  // that does not hold one.
  virtual bool Serialize(ISerializerStream& stream) = 0;
};

class IRagdollPool {
 public:
  virtual ~IRagdollPool() = default;
  // A free ragdoll (the shared one for a dragged body), or null when none can be had.
  virtual IRagdoll* Create(bool dragged) = 0;
  virtual void Release(IRagdoll* ragdoll) = 0;
  virtual int SlotCount() const = 0;
  virtual bool IsSlotFree(int slot) const = 0;
  // The shared dragged-body ragdoll, null when the pool has none.
  virtual IRagdoll* GetDraggedRagdoll() = 0;
};

class IPhysicsLinkage {
 public:
  virtual ~IPhysicsLinkage() = default;
  // Whether the linkage's entry drives the skeleton now.
  virtual bool IsEntryActive() const = 0;
  // Steps it by dt seconds; true once it has finished.
  virtual bool Step(float dt) = 0;
  // Moves the bones it drives (count bones).
  virtual void UpdateBones(float* boneRecords, int boneCount) = 0;
};

// What a geom's "PhysicsLinkage" event (the physics system's) offers a skeleton it follows:
// the skeleton hands it its new position each step.
class IPhysicsLinkageEvent {
 public:
  virtual ~IPhysicsLinkageEvent() = default;
  virtual void FollowSkeleton(const ZVec3& position) = 0;
};

// The physics system's ragdoll pool; null until one is installed (skeletons then get none).
IRagdollPool* GetRagdollPool();
// Installs a pool (null removes it); returns the previous one.
IRagdollPool* SetRagdollPool(IRagdollPool* pool);

}  // namespace vq
