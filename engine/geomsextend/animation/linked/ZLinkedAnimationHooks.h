// The animation framework's answers to ZAnimationHooks for linked objects: what the script
// interface's animation natives ask of a ZLNKOBJ (stop, find, test, play, find an animation's
// events, root motion and its destinations, the bones geoms hang on) and of a ZIKLNKOBJ
// (the clearance of an animation, the head following a geom). Key tracks and
// carried items keep their neutral answers here.
#pragma once

#include "engine/geomsbase/services/ZAnimationHooks.h"

namespace vq {

class ZLinkedAnimationHooks final : public ZAnimationHooks {
 public:
  void StopAnimations(ZGEOM* object, bool upperBodyOnly) override;
  std::int32_t FindAnimation(ZGEOM* object, const char* name) override;
  bool IsAnimationPlaying(ZGEOM* object, std::int32_t id) override;
  std::int32_t GetAnimationLastFrame(ZGEOM* object, std::int32_t id) override;
  std::int32_t PlayAnimation(ZGEOM* object, std::int32_t id, std::uint32_t flags, float startFrame, float endFrame,
                             float speed) override;
  std::int32_t FindAnimationEvent(ZGEOM* object, std::int32_t id, std::int32_t key, std::int32_t n) override;
  std::int32_t FindAnimationNamedEvent(ZGEOM* object, std::int32_t id, const char* name) override;
  bool AdvanceRootMotion(ZGEOM* object, const ZMat3& rotation, const ZVec3& position, float frames) override;
  bool GetGroundAnimDestination(ZGEOM* object, ZMat3& rotation, ZVec3& position) override;
  bool GetAnimationRootDisplacement(ZGEOM* object, std::int32_t id, ZVec3& displacement) override;
  bool GetAttachedBonePosition(ZGEOM* object, std::uint32_t geom, ZVec3& worldPosition) override;
  bool GetBoneWorldPosition(ZGEOM* object, int bone, ZVec3& worldPosition) override;
  bool CheckAnimationClearance(ZGEOM* object, std::int32_t id, float startFrame, float endFrame,
                               bool mirror) override;
  void LookAtGeom(ZGEOM* object, std::uint32_t target) override;
};

// Installs the program's one ZLinkedAnimationHooks unless hooks are installed already.
void InstallLinkedAnimationHooks();

}  // namespace vq
