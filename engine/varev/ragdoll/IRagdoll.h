// The physics interfaces a skeleton drives: a ragdoll (a body of particles that takes over a
// skeleton's bones), the pool ragdolls come from (twelve ordinary ragdolls plus one reserved
// ragdoll for a dragged body), and a physics linkage that drives a skeleton's bones instead of
// animation. Bone records are the renderer's: 12 floats a bone, once composed the rotation rows
// (ZMat3 order) in floats 0-8 and the position in floats 9-11, in the character's space.
//
// Particles are the ragdoll's own numbering (16 joints of the humanoid body). A pin holds a
// particle towards a world position; the ragdoll drops a pin by itself after 20 consecutive
// checks with its particle more than 50 units from the target. Non-finite positions, impulses,
// times and limits are refused before they reach the simulation.
#pragma once

#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ISerializerStream;
class ZGEOM;
class IRagdoll;

// Whoever holds a ragdoll of the pool. The pool hands the reserved ragdoll to a new user only
// after its current user has given it back: it asks that user to stop the ragdoll (take the
// final pose into its bones and release it).
class IRagdollUser {
 public:
  virtual ~IRagdollUser() = default;
  virtual void StopRagdoll(IRagdoll& ragdoll) = 0;
};

class IRagdoll {
 public:
  static constexpr int kPinDropChecks = 20;
  static constexpr float kPinDropDistance = 50.0f;
  static constexpr int kParticles = 16;

  virtual ~IRagdoll() = default;
  // Binds the ragdoll to its character (a linked object; anything else, or null, leaves the
  // ragdoll without one and it does nothing), the bone records (count bones) it starts from,
  // and the user that holds it (may be null).
  virtual void Bind(ZGEOM* character, const float* boneRecords, int boneCount, IRagdollUser* user) = 0;
  // The skeleton's prim changed: it now has `boneCount` bones.
  virtual void SetBoneCount(int boneCount) = 0;
  // Places the body on the bound bones and sets it going; the ragdoll is then in use.
  virtual void StartFromBones() = 0;
  virtual bool IsInUse() const = 0;
  virtual bool IsDragged() const = 0;
  // Writes its pose into bone records (count bones, the character's space).
  virtual void WritePose(float* boneRecords, int boneCount) const = 0;
  // Steps the simulation by dt seconds and gives the turn and move (the character's space)
  // that keep the character with the body; true once the ragdoll has ended (at rest, its
  // lifetime spent or fallen out of the world).
  virtual bool Step(ZMat3& rootRotation, ZVec3& rootOffset, float dt) = 0;
  // True unless the body is in use and still moving.
  virtual bool IsSettled() const = 0;
  // The damping of the body; clamped to 0 .. 1.
  virtual void SetStiffness(float stiffness) = 0;
  // Non-zero gives the body a limited lifetime (it ends once at rest or after its updates).
  virtual void SetMode(int mode) = 0;
  // Pushes the body at a world point along `direction` (its up component raised by 0.3 x its
  // length) with `strength`; false when it took none.
  virtual bool Hit(const ZVec3& point, const ZVec3& direction, float strength) = 0;
  // Pins a particle to a world position; false for a particle the body does not have, and when
  // the pin was dropped (its particle stayed too far from the target).
  virtual bool PinParticle(int particle, const ZVec3& position) = 0;
  // Lets go of a particle's pin: the pin's target position, or null for a particle the body
  // does not have. An active pin lowers the count of active pins.
  virtual const ZVec3* UnpinParticle(int particle) = 0;
  virtual bool GetParticlePosition(ZVec3& position, int particle) const = 0;
  virtual bool GetParticleVelocity(ZVec3& velocity, int particle) const = 0;
  // 0 not in use, 1 moving, 2 in use and settled.
  virtual int GetState() const = 0;
  // Sets a joint (a special constraint: value > 0 a minimum, < 0 a maximum distance) between
  // two particles; an index outside the joint table is ignored.
  virtual void SetJoint(int index, int particleA, int particleB, float value) = 0;
  // Writes or reads the body's own state (after its owner's "bIsDragdoll"); false, with a
  // message, on a stream that does not hold one that fits.
  virtual bool Serialize(ISerializerStream& stream) = 0;
};

class IRagdollPool {
 public:
  virtual ~IRagdollPool() = default;
  // A free ragdoll (the reserved one for a dragged body), or null when none can be had.
  virtual IRagdoll* Create(bool dragged) = 0;
  virtual void Release(IRagdoll* ragdoll) = 0;
  virtual int SlotCount() const = 0;
  virtual bool IsSlotFree(int slot) const = 0;
  // The reserved dragged-body ragdoll, null when the pool has none.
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
