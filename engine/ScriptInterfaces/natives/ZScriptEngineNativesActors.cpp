// Script natives over the actors of the character framework, which lives above this layer: the
// natives reach actors through the framework's actor hooks, which do each class test and
// answer a geom of another class (and any call while no hooks are installed) with the
// natives' neutral results.
#include <cmath>

#include "engine/ScriptInterfaces/natives/ZScriptEngineNatives.h"
#include "engine/ScriptInterfaces/natives/ZScriptNativeRefs.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/services/ZActorHooks.h"

namespace vq::scriptnatives {

namespace nativesactors {

using Setting = ZActorHooks::Setting;

// Shared path of the mask bit natives. Word and bit go to the hook as given, with no range check
// here, so the constants in the callers have to be valid ones; they use bits 2 to 18 of word 1 and
// bit 0 of word 2. An actor that does not resolve is skipped silently.
void SetBit(Ref actor, int word, int bit, bool on) {
  if (ZGEOM* geom = ResolveNativeRef(actor)) GetActorHooks().SetMaskBit(geom, word, bit, on);
}

// Shared path of the float settings: the hook picks what to change from the enum value, and the
// number passes through unclamped.
void SetActorFloat(Ref actor, Setting which, float value) {
  if (ZGEOM* geom = ResolveNativeRef(actor)) GetActorHooks().SetFloat(geom, which, value);
}

// Gives -1 for an actor that does not resolve. That differs from the states 0 to 3 the setters
// below write, so callers can compare against a state without a null test of their own.
int StateOf(Ref actor) {
  ZGEOM* geom = ResolveNativeRef(actor);
  return geom ? GetActorHooks().GetState(geom) : -1;
}

void SetStateOf(Ref actor, int state) {
  if (ZGEOM* geom = ResolveNativeRef(actor)) GetActorHooks().SetState(geom, state);
}

}  // namespace nativesactors

void ActorSetHoldRifleAnimation(Ref actor, std::int32_t id) {
  if (ZGEOM* geom = ResolveNativeRef(actor)) GetActorHooks().SetHoldRifleAnimation(geom, id);
}

void ActorSetMask2Bit0(Ref actor, bool on) { nativesactors::SetBit(actor, 2, 0, on); }

void ActorSetMoveSet(Ref actor, std::int32_t number, std::int32_t preferredCycle) {
  if (ZGEOM* geom = ResolveNativeRef(actor)) GetActorHooks().ApplyMoveSet(geom, number, preferredCycle);
}

void ActorSetPauseMovementDistance(Ref actor, float distance) {
  nativesactors::SetActorFloat(actor, ZActorHooks::Setting::kPauseMovementAtDistance, distance);
}

void ActorSetMoveSpeedMultiplier(Ref actor, float multiplier) {
  nativesactors::SetActorFloat(actor, ZActorHooks::Setting::kMoveSpeedMultiplier, multiplier);
}

// The first reference is ignored; the actor is the second argument. The call goes through
// ActorGetSpeed, so an actor that does not resolve still yields 0.
float ActorGetSpeedUnchecked(Ref, Ref actor) { return ActorGetSpeed(actor); }

void ActorSetMask1Bit14(Ref actor, bool on) { nativesactors::SetBit(actor, 1, 14, on); }

void ActorSetGameFlag30(Ref actor, bool on) {
  if (ZGEOM* geom = ResolveNativeRef(actor)) GetActorHooks().SetGameFlag30(geom, on);
}

// Returns 1 when the actor does not resolve, otherwise the hook's own result. A bare point carries
// no direction, hence the null pointer; ActorWalkToGeom supplies one.
std::int32_t ActorWalkTo(Ref actor, float x, float y, float z, float multiplier, std::int32_t moveSet,
                         std::int32_t preferredCycle) {
  ZGEOM* geom = ResolveNativeRef(actor);
  return geom ? GetActorHooks().WalkTo(geom, ZVec3{x, y, z}, nullptr, multiplier, moveSet, preferredCycle) : 1;
}

// Reduces the target to a point and a direction before the walk is requested. The hook never
// receives the geom itself, so a target that moves afterwards needs a new call.
std::int32_t ActorWalkToGeom(Ref actor, Ref target, float multiplier, std::int32_t moveSet,
                             std::int32_t preferredCycle) {
  ZGEOM* geom = ResolveNativeRef(actor);
  ZGEOM* goal = ResolveNativeRef(target);
  // The same result ActorWalkTo gives for an unresolved actor, so scripts can treat both natives
  // alike.
  if (!geom || !goal) return 1;
  ZVec3 point;
  GeomGetRandomPoint(&point, target);  // a box's random point, another geom's world position
  ZMat3 rotation;
  ZVec3 position;
  goal->GetWorldTransform(rotation, position);
  // The direction is the goal's first rotation row, negated: a row0 of (1, 0, 0) gives (-1, 0, 0).
  // It is a local, so the pointer handed on is valid only during the call.
  const ZVec3 back{-rotation.row0.x, -rotation.row0.y, -rotation.row0.z};
  return GetActorHooks().WalkTo(geom, point, &back, multiplier, moveSet, preferredCycle);
}

void ActorStopPath(Ref actor) {
  if (ZGEOM* geom = ResolveNativeRef(actor)) GetActorHooks().StopPath(geom);
}

void ActorSetEndDistance(Ref actor, float distance) { nativesactors::SetActorFloat(actor, ZActorHooks::Setting::kEndDistance, distance); }
void ActorSetPathNotifyNext(Ref actor, float value) { nativesactors::SetActorFloat(actor, ZActorHooks::Setting::kPathNotifyNext, value); }
void ActorSetMask1Bit18(Ref actor, bool on) { nativesactors::SetBit(actor, 1, 18, on); }
// Setting and clearing are separate natives for this bit, so the script passes no flag; bit 17 is
// split the same way.
void ActorSetMask1Bit13(Ref actor) { nativesactors::SetBit(actor, 1, 13, true); }
void ActorClearMask1Bit13(Ref actor) { nativesactors::SetBit(actor, 1, 13, false); }

void ActorLeavePathFinder(Ref actor) {
  if (ZGEOM* geom = ResolveNativeRef(actor)) GetActorHooks().LeavePathFinder(geom);
}

void ActorSetMask1Bit17(Ref actor) { nativesactors::SetBit(actor, 1, 17, true); }
void ActorClearMask1Bit17(Ref actor) { nativesactors::SetBit(actor, 1, 17, false); }

// The actor is the second argument and the first is ignored. An actor that does not resolve counts
// as not in ragdoll.
bool ActorIsRagdollActive(Ref, Ref actor) {
  ZGEOM* geom = ResolveNativeRef(actor);
  return geom && GetActorHooks().IsRagdollActive(geom);
}

bool GeomIsDown(Ref character) {
  ZGEOM* geom = ResolveNativeRef(character);
  return geom && GetActorHooks().IsDown(geom);
}

// An unresolved actor has state -1 and so is neither dead nor alive. States 0 and 3 fail both
// tests too, which means that one native being false does not make the other true.
bool ActorIsDead(Ref actor) { return nativesactors::StateOf(actor) == 2; }
bool ActorIsAlive(Ref actor) { return nativesactors::StateOf(actor) == 1; }

// Folds the -1 of StateOf into 0, so -1 gives 0 while 2 stays 2. A script cannot tell a missing
// actor from one in state 0, the value ActorSetStateOff writes.
std::int32_t ActorGetState(Ref actor) {
  const int state = nativesactors::StateOf(actor);
  return state < 0 ? 0 : state;
}

void ActorSetStateAlive(Ref actor) { nativesactors::SetStateOf(actor, 1); }
void ActorSetStateDead(Ref actor) { nativesactors::SetStateOf(actor, 2); }
void ActorSetState3(Ref actor) { nativesactors::SetStateOf(actor, 3); }
void ActorSetStateOff(Ref actor) { nativesactors::SetStateOf(actor, 0); }

// Only the actor is resolved here. The target is handed on as a reference, so the hook is called
// even when the target does not resolve.
void ActorSetHeadTarget(Ref actor, Ref target) {
  if (ZGEOM* geom = ResolveNativeRef(actor)) GetActorHooks().SetHeadTarget(geom, target);
}

Ref ActorGetHeadTarget(Ref actor) {
  ZGEOM* geom = ResolveNativeRef(actor);
  return geom ? GetActorHooks().GetHeadTarget(geom) : 0;
}

void ActorSetMask1Bit15(Ref actor, bool on) { nativesactors::SetBit(actor, 1, 15, on); }

// A missing actor answers true, unlike the other yes-or-no actor natives here, which answer false.
// Any nonzero hook result counts as set.
bool ActorGetMask1Bit15(Ref actor) {
  ZGEOM* geom = ResolveNativeRef(actor);
  return !geom || GetActorHooks().GetMaskBit(geom, 1, 15) != 0;
}

void ActorPlaceAtFacing(Ref actor, float px, float py, float pz, float dx, float dy, float dz) {
  if (ZGEOM* geom = ResolveNativeRef(actor))
    GetActorHooks().PlaceAtFacing(geom, ZVec3{px, py, pz}, ZVec3{dx, dy, dz});
}

// Takes the world rotation and position of the place at the moment of the call. Here 0 stands for
// failure, whereas the walk natives return 1 for a reference that does not resolve.
std::int32_t ActorPlaceAtGeom(Ref actor, Ref place) {
  ZGEOM* geom = ResolveNativeRef(actor);
  ZGEOM* where = ResolveNativeRef(place);
  if (!geom || !where) return 0;
  ZMat3 rotation;
  ZVec3 position;
  where->GetWorldTransform(rotation, position);
  return GetActorHooks().PlaceAt(geom, rotation, position) ? 1 : 0;
}

// The angle is passed on in degrees, unlike in ActorRotateYaw, which converts to radians first.
void ActorSetVisionCone(Ref actor, float degrees) {
  if (ZGEOM* geom = ResolveNativeRef(actor)) GetActorHooks().SetVisionCone(geom, degrees);
}

bool ActorIsOnFlaggedContactGeom(Ref actor) {
  ZGEOM* geom = ResolveNativeRef(actor);
  return geom && GetActorHooks().IsOnFlaggedContactGeom(geom);
}

void ActorEnablePathMovement(Ref actor, bool on) {
  if (ZGEOM* geom = ResolveNativeRef(actor)) GetActorHooks().EnablePathMovement(geom, on);
}

void ActorSetMask1Bit2(Ref actor, bool on) { nativesactors::SetBit(actor, 1, 2, on); }

float ActorGetSpeed(Ref actor) {
  ZGEOM* geom = ResolveNativeRef(actor);
  return geom ? GetActorHooks().GetWalkerSpeed(geom) : 0.0f;
}

void ActorSetWalkerState5(Ref actor) {
  if (ZGEOM* geom = ResolveNativeRef(actor)) GetActorHooks().SetWalkerMode(geom, 5);
}

// The actor, the group and the place must all resolve; otherwise nothing is attached.
void ActorAttachToGroup(Ref actor, Ref group, Ref place) {
  ZGEOM* geom = ResolveNativeRef(actor);
  ZGEOM* g = ResolveNativeRef(group);
  ZGEOM* p = ResolveNativeRef(place);
  if (geom && g && p) GetActorHooks().AttachToGroup(geom, g, p);
}

void ActorDetachFromGroup(Ref actor, Ref group) {
  ZGEOM* geom = ResolveNativeRef(actor);
  ZGEOM* g = ResolveNativeRef(group);
  if (geom && g) GetActorHooks().DetachFromGroup(geom, g);
}

// The index is not checked here, and an unresolved actor reads as -1.
std::int32_t ActorGetMoveSetValue(Ref actor, std::int32_t index) {
  ZGEOM* geom = ResolveNativeRef(actor);
  return geom ? GetActorHooks().GetMoveSetValue(geom, index) : -1;
}

void ActorSetMoveSetValue(Ref actor, std::int32_t index, std::int32_t value) {
  if (ZGEOM* geom = ResolveNativeRef(actor)) GetActorHooks().SetMoveSetValue(geom, index, value);
}

void ActorSetMaterial(Ref actor, Ref material) {
  if (ZGEOM* geom = ResolveNativeRef(actor)) GetActorHooks().SetMaterial(geom, material);
}

void ActorSetBoidWeight(Ref actor, float weight) { nativesactors::SetActorFloat(actor, ZActorHooks::Setting::kBoidWeight, weight); }

// The hook gets the target's world position as it is now, not the geom, so following a moving
// target takes repeated calls.
void ActorSetPoseLayerToGeom(Ref actor, std::int32_t layer, Ref target, float weight) {
  ZGEOM* geom = ResolveNativeRef(actor);
  ZGEOM* goal = ResolveNativeRef(target);
  if (!geom || !goal) return;
  ZVec3 point;
  goal->GetWorldPosition(point);
  GetActorHooks().SetPoseLayer(geom, layer, point, weight);
}

std::int32_t GeomGetUserValue(Ref geom) {
  ZGEOM* g = ResolveNativeRef(geom);
  return g ? GetActorHooks().GetUserValue(g) : -1;
}

void GeomSetUserValue(Ref geom, std::int32_t value) {
  if (ZGEOM* g = ResolveNativeRef(geom)) GetActorHooks().SetUserValue(g, value);
}

std::int32_t CameraActivateClipPlane(Ref object) {
  ZGEOM* geom = ResolveNativeRef(object);
  return geom ? GetActorHooks().ActivateClipPlane(geom) : 0;
}

void CameraDeactivateClipPlane(Ref object) {
  if (ZGEOM* geom = ResolveNativeRef(object)) GetActorHooks().DeactivateClipPlane(geom);
}

void ActorRotateYaw(Ref actor, float degrees) {
  // NaN and infinities are dropped before they can reach the actor's rotation.
  if (!std::isfinite(degrees)) return;
  // Scripts speak degrees and the hook takes radians: 90 becomes about 1.571.
  if (ZGEOM* geom = ResolveNativeRef(actor)) GetActorHooks().RotateYaw(geom, degrees * kNativeDegreesToRadians);
}

// The output is zeroed before the actor is resolved, so the script reads (0, 0, 0) rather than
// stale values when there is no actor.
void ActorGetPathTarget(ZVec3* out, Ref actor) {
  if (!out) return;
  *out = ZVec3{0.0f, 0.0f, 0.0f};
  if (ZGEOM* geom = ResolveNativeRef(actor)) GetActorHooks().GetPathTarget(geom, *out);
}

// Zeroes the output first, as ActorGetPathTarget does. A result of (0, 0, 0) can therefore mean a
// missing actor as well as a point at the origin.
void ActorReachableToward(ZVec3* out, Ref actor, float x, float y, float z) {
  if (!out) return;
  *out = ZVec3{0.0f, 0.0f, 0.0f};
  if (ZGEOM* geom = ResolveNativeRef(actor)) GetActorHooks().ReachableToward(geom, ZVec3{x, y, z}, *out);
}

void ActorSetWalkerPosition(Ref actor, float x, float y, float z) {
  if (ZGEOM* geom = ResolveNativeRef(actor)) GetActorHooks().SetWalkerPosition(geom, ZVec3{x, y, z});
}

}  // namespace vq::scriptnatives
