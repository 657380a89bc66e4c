// The physics interfaces a skeleton drives: a ragdoll (a body of particles that takes over a
// skeleton's bones), the pool ragdolls come from (a fixed number of slots, limited by a
// configured count, plus one shared ragdoll for a dragged body), and a physics linkage that
// drives a skeleton's bones instead of animation. Bone records are the renderer's: 12 floats a
// bone, rotation (quaternion, later a matrix) first, position in floats 9-11.
#pragma once

namespace vq {

class IRagdoll {
 public:
  virtual ~IRagdoll() = default;
  // Binds the ragdoll to an object's bone records (count bones); it reads and writes them.
  virtual void Bind(float* boneRecords, int boneCount) = 0;
  // Takes the current bones as the starting pose; the ragdoll is then in use.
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

// The physics system's ragdoll pool; null until one is installed (skeletons then get none).
IRagdollPool* GetRagdollPool();
// Installs a pool (null removes it); returns the previous one.
IRagdollPool* SetRagdollPool(IRagdollPool* pool);

}  // namespace vq
