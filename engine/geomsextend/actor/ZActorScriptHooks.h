// The character framework's answers to the script natives' actor questions (ZActorHooks): the
// flag words, states, paths, walkers and placement of ZActor geoms, whether a character
// (ZCTRLIKLNKOBJ) is down, the action arbiter's user value and the main camera's clip planes
// of linked objects. Installed with the framework's linked objects (an installed set stays: the
// game installs its own, derived from these).
//
// The move-set value of an index is the default cycle of that move set of the global table.
#pragma once

#include "engine/geomsbase/services/ZActorHooks.h"

namespace vq {

class ZActorScriptHooks : public ZActorHooks {
 public:
  bool IsActor(ZGEOM* geom) override;
  void SetMaskBit(ZGEOM* actor, int word, int bit, bool on) override;
  int GetMaskBit(ZGEOM* actor, int word, int bit) override;
  void SetFloat(ZGEOM* actor, Setting which, float value) override;
  int GetState(ZGEOM* actor) override;
  void SetState(ZGEOM* actor, int state) override;
  bool IsDown(ZGEOM* geom) override;
  bool IsRagdollActive(ZGEOM* actor) override;
  bool IsOnFlaggedContactGeom(ZGEOM* actor) override;
  float GetWalkerSpeed(ZGEOM* actor) override;
  bool GetMovingWalkerOffset(ZGEOM* geom, float& x, float& z) override;
  void SetWalkerPosition(ZGEOM* actor, const ZVec3& position) override;
  void SetWalkerMode(ZGEOM* actor, int mode) override;
  int WalkTo(ZGEOM* actor, const ZVec3& target, const ZVec3* endDirection, float multiplier, int moveSet,
             int preferredCycle) override;
  void StopPath(ZGEOM* actor) override;
  void EnablePathMovement(ZGEOM* actor, bool on) override;
  void LeavePathFinder(ZGEOM* actor) override;
  void ApplyMoveSet(ZGEOM* actor, int number, int preferredCycle) override;
  int GetMoveSetValue(ZGEOM* actor, int index) override;
  void SetMoveSetValue(ZGEOM* actor, int index, int value) override;
  bool GetPathTarget(ZGEOM* actor, ZVec3& out) override;
  bool ReachableToward(ZGEOM* actor, const ZVec3& target, ZVec3& out) override;
  void SetHeadTarget(ZGEOM* actor, std::uint32_t target) override;
  std::uint32_t GetHeadTarget(ZGEOM* actor) override;
  void SetHoldRifleAnimation(ZGEOM* actor, std::int32_t id) override;
  void SetVisionCone(ZGEOM* actor, float degrees) override;
  void SetMaterial(ZGEOM* actor, std::uint32_t material) override;
  void SetPoseLayer(ZGEOM* actor, int layer, const ZVec3& point, float weight) override;
  void PlaceAtFacing(ZGEOM* actor, const ZVec3& position, const ZVec3& direction) override;
  bool PlaceAt(ZGEOM* actor, const ZMat3& rotation, const ZVec3& position) override;
  void RotateYaw(ZGEOM* actor, float radians) override;
  void AttachToGroup(ZGEOM* actor, ZGEOM* group, ZGEOM* place) override;
  void DetachFromGroup(ZGEOM* actor, ZGEOM* group) override;
  std::int32_t GetUserValue(ZGEOM* geom) override;
  void SetUserValue(ZGEOM* geom, std::int32_t value) override;
  int ActivateClipPlane(ZGEOM* object) override;
  void DeactivateClipPlane(ZGEOM* object) override;
};

void InstallActorScriptHooks();

}  // namespace vq
