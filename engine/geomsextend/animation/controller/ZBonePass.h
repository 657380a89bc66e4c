// ZBonePass: the per-frame bone update of one skinned linked object, as the renderer runs it
// for every object it draws, in this order:
//   1. bone 0 = the object's world transform; the channel order; bones 1 onward start from the
//      previous pose;
//   2. with a channel pose: facial decay, the channel evaluation; then, on a saved copy of the
//      channel pose, the object's aim update, look-at and lean (more than 70 bones) and pose
//      solving while something plays; the copy is put back, so look-at and lean never
//      accumulate. A pose out of bounds (the pelvis's first channel beyond -10 .. 10, bone 2
//      not a rotation after solving) is not solved: the bones keep the previous pose;
//   3. bone tracks, the prop bones the object's render bone mask holds, then the per-bone fade
//      from the previous pose;
//   4. eyes and facial channels (a channel pose, facial weights and more than 60 bones);
//   5. bone 0 at the origin, composing into object-space matrices, then ZBones: the ragdoll or
//      linkage step, scale, ragdoll or linkage output and constraints (FinishPose), the
//      player's first-person spine correction, bounds.
// The renderer's skeleton update runs it and then places the geoms hung on the bones.
// The controller must be set up against a render entry (its bone records and workspace).
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class IBonesObject;
class ZAnimDataBase;
class ZBones;
class ZLnkAnimController;
struct ZSkeletonPrim;

// What the pass asks of the object beyond its bones; each has a default that does nothing.
class IBonePassHooks {
 public:
  virtual ~IBonePassHooks() = default;
  // The object's aim update, run when something played; it may clear the controller's
  // something-played flag to skip solving this frame.
  virtual void UpdateAimPose(ZLnkAnimController& controller) { (void)controller; }
  // The object's own facial weights (lip sync), written through the controller's facial remap.
  virtual void UpdateFacialPose(ZLnkAnimController& controller) { (void)controller; }
  // The object's render bone mask: bit 0 and bit 1 hold the prop bones (standard ids 58 and
  // 59) at last frame's pose. Characters with hands answer theirs; others hold none.
  virtual std::uint32_t GetRenderBoneMask() { return 0; }
  // Whether the object is the player seen from the first-person camera: its spine is then
  // corrected after the pose is finished (ZBones::ResetFirstPersonSpine).
  virtual bool IsInFirstPersonCamera() { return false; }
  // Whether the object finishes its own pose (a link base): it is then handed the local pose
  // once sampled and the model-space pose once composed, and ZBones::FinishPose is not run.
  virtual bool TakesItsOwnPose() { return false; }
  virtual void OnLocalPose(float* records, int bones) { (void)records, (void)bones; }
  virtual void OnModelPose(float* records, int bones) { (void)records, (void)bones; }
};

struct ZBonePassFrame {
  ZMat3 worldRotation;             // the object's world transform
  ZVec3 worldPosition;
  float frameTime = 0.0f;          // seconds since the last drawn frame
  const ZAnimDataBase* db = nullptr;
  int frameNumber = 0;             // the ragdoll steps at most once a frame number
  std::int32_t ticks = 0;          // engine ticks (1/1024 s) now, for the ragdoll step
};

class ZBonePass {
 public:
  // Bones above this count get look-at and lean; above kFacialMinBones eyes and facial bones.
  static constexpr int kLookAtMinBones = 70;
  static constexpr int kFacialMinBones = 60;

  // Whether the object's bones need this frame's pass: they are animated, or there is a channel
  // pose, a channel in use, a ragdoll in use or a global scale other than 1.
  static bool IsNeeded(const ZLnkAnimController& controller, const ZBones& bones);
  // Runs the pass; false (nothing changed) when the controller is not set up or IsNeeded says
  // no. Afterwards the controller's bone records hold object-space matrices (rows in floats
  // 0-8, position in 9-11), bone 0 the identity at the origin.
  static bool Run(ZLnkAnimController& controller, ZBones& bones, const ZSkeletonPrim& prim, IBonesObject& object,
                  const ZBonePassFrame& frame, IBonePassHooks* hooks = nullptr);
};

}  // namespace vq
