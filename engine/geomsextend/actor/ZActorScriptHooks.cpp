/*
 * Gives scripts a set of operations on scene objects passed as plain geoms. Most calls first
 * narrow the geom to an actor and then act on the actor, its walker or the path finder; a geom of
 * the wrong kind makes a setter do nothing and a getter return a fallback such as -1, 0 or false.
 * A few work on other kinds: the arbiter's user value and the main camera's clip planes. Walking
 * ties several together, since a granted path request goes on to set speed and move set. Attaching
 * to a group and detaching from it are a pair that switches path movement off and on again.
 */
#include "engine/geomsextend/actor/ZActorScriptHooks.h"

#include <cmath>

#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/actor/ZActor.h"
#include "engine/geomsextend/animation/bones/ZBones.h"
#include "engine/geomsextend/arbiter/ZActionArbiter.h"
#include "engine/geomsextend/hands/ZCharacterVision.h"
#include "engine/boids/ZHumanBoid.h"
#include "engine/navigation/pf4/ZInterface.h"

namespace vq {

namespace actorscripthooks {

// Null and geoms of another kind both give null, so one test in the caller covers both.
ZActor* AsActor(ZGEOM* geom) { return geom && geom->IsKindOf<ZActor>() ? static_cast<ZActor*>(geom) : nullptr; }

// A preferred cycle of 2 (running) becomes 1 (walking) when less than this is left to go.
constexpr float kShortWalk = 65.0f;

// Looked up afresh on each call from the level's integer, which holds a geom reference. Null when
// there are no scene services, no such integer, or the reference does not lead to a camera.
ZCAMERA* MainCamera() {
  ZSceneServices* scene = FindSceneServices();
  std::int32_t ref = 0;
  if (!scene || !scene->FindLevelInt("MainCamera", ref)) return nullptr;
  ZGEOM* geom = GetGeomFromRef(ZGEOMREF(ref));
  return geom && geom->IsKindOf<ZCAMERA>() ? static_cast<ZCAMERA*>(geom) : nullptr;
}

ZActorScriptHooks s_ActorHooks;

}  // namespace actorscripthooks

// SetActorHooks returns the hooks it replaces, so the check can only follow the swap. A second
// call finds this same object as the previous one and leaves it in place.
void InstallActorScriptHooks() {
  ZActorHooks* previous = SetActorHooks(&actorscripthooks::s_ActorHooks);
  // Hooks installed by someone else stay.
  if (previous && previous != &actorscripthooks::s_ActorHooks) SetActorHooks(previous);
}

bool ZActorScriptHooks::IsActor(ZGEOM* geom) { return actorscripthooks::AsActor(geom) != nullptr; }

// The bit range is checked first because shifting a 32-bit value by 32 or more is undefined. A
// word other than 1 or 2 changes nothing.
void ZActorScriptHooks::SetMaskBit(ZGEOM* geom, int word, int bit, bool on) {
  ZActor* actor = actorscripthooks::AsActor(geom);
  if (!actor || bit < 0 || bit > 31) return;
  // Bit 2 of the first word has its own operation, which the game's actor may extend.
  if (word == 1 && bit == 2) {
    actor->SetMask1Bit2(on);
    return;
  }
  std::uint32_t* mask = word == 1 ? &actor->m_Mask1 : word == 2 ? &actor->m_Mask2 : nullptr;
  if (!mask) return;
  *mask = on ? (*mask | (1u << bit)) : (*mask & ~(1u << bit));
}

// Returns 0 or 1, or -1 when there is no actor or the word or bit is out of range. With a word of
// 0x14, bit 4 gives 1 and bit 3 gives 0.
int ZActorScriptHooks::GetMaskBit(ZGEOM* geom, int word, int bit) {
  ZActor* actor = actorscripthooks::AsActor(geom);
  if (!actor || bit < 0 || bit > 31 || (word != 1 && word != 2)) return -1;
  return int(((word == 1 ? actor->m_Mask1 : actor->m_Mask2) >> bit) & 1u);
}

void ZActorScriptHooks::SetFloat(ZGEOM* geom, Setting which, float value) {
  ZActor* actor = actorscripthooks::AsActor(geom);
  if (!actor) return;
  ZHumanBoid* walker = actor->GetBoid();
  switch (which) {
    case Setting::kEndDistance:
      actor->SetEndDistance(value);
      break;
    case Setting::kPathNotifyNext:
      actor->SetPathNotifyNext(value);
      break;
    case Setting::kBoidWeight:
      actor->SetBoidWeight(value);
      break;
    case Setting::kMoveSpeedMultiplier:
      if (std::isfinite(value)) actor->SetMoveSpeedMultiplier(value);
      break;
    case Setting::kPauseMovementAtDistance:
      // The mask bit is set on every call, but the distance is stored only while the walker has
      // none. With 3.0 already stored, a call with 5.0 keeps 3.0.
      actor->m_Mask2 |= ZActor::kMask2StopAtStopPoint;
      // A stop point below 0 or not a number is none.
      if (walker && !(walker->m_fPauseMovementAtDistance >= 0.0f)) walker->m_fPauseMovementAtDistance = value;
      break;
  }
}

int ZActorScriptHooks::GetState(ZGEOM* geom) {
  ZActor* actor = actorscripthooks::AsActor(geom);
  return actor ? actor->GetActorState() : -1;
}

// The state is narrowed to a signed byte, the size the save keeps it in: 300 would arrive as 44.
void ZActorScriptHooks::SetState(ZGEOM* geom, int state) {
  if (ZActor* actor = actorscripthooks::AsActor(geom)) actor->SetActorState(std::int8_t(state));
}

// Tests for the wider linked-object kind rather than for an actor, so other objects of that kind
// get a real answer too.
bool ZActorScriptHooks::IsDown(ZGEOM* geom) {
  return geom && geom->IsKindOf<ZCTRLIKLNKOBJ>() && static_cast<ZCTRLIKLNKOBJ*>(geom)->IsDown();
}

bool ZActorScriptHooks::IsRagdollActive(ZGEOM* geom) {
  ZActor* actor = actorscripthooks::AsActor(geom);
  return actor && actor->GetBones() && actor->GetBones()->IsRagdollActive();
}

bool ZActorScriptHooks::IsOnFlaggedContactGeom(ZGEOM* geom) {
  ZActor* actor = actorscripthooks::AsActor(geom);
  return actor && actor->IsOnFlaggedContactGeom();
}

float ZActorScriptHooks::GetWalkerSpeed(ZGEOM* geom) {
  ZActor* actor = actorscripthooks::AsActor(geom);
  return actor && actor->GetBoid() ? actor->GetBoid()->m_ActualSpeed : 0.0f;
}

// A walker whose speed is exactly 0 or 2 counts as not moving; x and z are then left untouched.
// The push is two-dimensional, so its y is the world z.
bool ZActorScriptHooks::GetMovingWalkerOffset(ZGEOM* geom, float& x, float& z) {
  ZActor* actor = actorscripthooks::AsActor(geom);
  ZHumanBoid* walker = actor ? actor->GetBoid() : nullptr;
  if (!walker || walker->m_fSpeed == 0.0f || walker->m_fSpeed == 2.0f) return false;
  x = walker->GetPush().x;
  z = walker->GetPush().y;
  return true;
}

void ZActorScriptHooks::SetWalkerPosition(ZGEOM* geom, const ZVec3& position) {
  ZActor* actor = actorscripthooks::AsActor(geom);
  if (actor && actor->GetBoid()) actor->GetBoid()->SetPosition(position);
}

void ZActorScriptHooks::SetWalkerMode(ZGEOM* geom, int mode) {
  ZActor* actor = actorscripthooks::AsActor(geom);
  if (actor && actor->GetBoid()) actor->GetBoid()->m_eState = mode;
}

// Returns 1 without an actor, otherwise the path request's own answer. Only answer 2 goes on to
// change the gait, so any other leaves speed and move set as they were.
int ZActorScriptHooks::WalkTo(ZGEOM* geom, const ZVec3& target, const ZVec3* endDirection, float multiplier,
                              int moveSet, int preferredCycle) {
  ZActor* actor = actorscripthooks::AsActor(geom);
  if (!actor) return 1;
  const int answer = actor->RequestPathTo(target, endDirection);
  if (answer != 2) return answer;
  ZHumanBoid* walker = actor->GetBoid();
  // Strictly less: with 40 left a cycle of 2 becomes 1, with exactly 65 it stays 2.
  if (preferredCycle == 2 && walker && walker->GetRemainingDistance() < actorscripthooks::kShortWalk)
    preferredCycle = 1;
  // Goes through SetFloat so that a multiplier that is not finite is dropped; the move set is
  // still applied.
  SetFloat(actor, Setting::kMoveSpeedMultiplier, multiplier);
  ApplyMoveSet(actor, moveSet, preferredCycle);
  return answer;
}

void ZActorScriptHooks::StopPath(ZGEOM* geom) {
  if (ZActor* actor = actorscripthooks::AsActor(geom)) actor->StopPath(2, 3);
}

void ZActorScriptHooks::EnablePathMovement(ZGEOM* geom, bool on) {
  if (ZActor* actor = actorscripthooks::AsActor(geom)) actor->EnablePathMovement(on);
}

void ZActorScriptHooks::LeavePathFinder(ZGEOM* geom) {
  if (ZActor* actor = actorscripthooks::AsActor(geom)) actor->RemoveReservation();
}

// A number outside the table is ignored and the current set stays. The last argument is false
// here, where a load passes true to keep the actor's variation.
void ZActorScriptHooks::ApplyMoveSet(ZGEOM* geom, int number, int preferredCycle) {
  ZActor* actor = actorscripthooks::AsActor(geom);
  if (actor && number >= 0 && number < ZActorMoveSets::GetMoveSetCount())
    actor->ApplyMoveSet(number, preferredCycle, false);
}

int ZActorScriptHooks::GetMoveSetValue(ZGEOM* geom, int index) {
  if (!actorscripthooks::AsActor(geom) || index < 0 || index >= ZActorMoveSets::GetMoveSetCount()) return -1;
  return ZActorMoveSets::GetMoveSet(index)->m_DefaultCycle;
}

// The table is shared, so this changes the default cycle for the move set itself, not for the
// given actor, which only has to be valid.
void ZActorScriptHooks::SetMoveSetValue(ZGEOM* geom, int index, int value) {
  if (!actorscripthooks::AsActor(geom) || index < 0 || index >= ZActorMoveSets::GetMoveSetCount()) return;
  ZActorMoveSets::GetMoveSet(index)->m_DefaultCycle = value;
}

bool ZActorScriptHooks::GetPathTarget(ZGEOM* geom, ZVec3& out) {
  ZActor* actor = actorscripthooks::AsActor(geom);
  if (!actor) return false;
  out = actor->m_vEndPos;
  return true;
}

// False only without an actor. When no cast can be made, the target itself is returned as
// reachable.
bool ZActorScriptHooks::ReachableToward(ZGEOM* geom, const ZVec3& target, ZVec3& out) {
  ZActor* actor = actorscripthooks::AsActor(geom);
  if (!actor) return false;
  ZVec3 start;
  static_cast<ZGEOM*>(actor)->GetWorldPosition(start);
  out = target;
  PF4::ZInterface* pathFinder = actor->GetPathSystem();
  const ZVec3 delta{target.x - start.x, target.y - start.y, target.z - start.z};
  const float length = std::sqrt(delta.x * delta.x + delta.y * delta.y + delta.z * delta.z);
  // Written as a negated comparison so that a length that is not a number is caught along with 0,
  // before the division below.
  if (!pathFinder || !(length > 0.0f) || !actor->m_PathObject.IsRegistered()) return true;
  // The straight way along the floor from where the walker's agent stands, up to `length`.
  const ZNavLocation& from = actor->m_PathObject.location;
  // The cast starts at the agent's place on the mesh, which need not equal the geom's position, so
  // the end point is shifted by the same delta.
  const float toX = from.m_vPos.x + delta.x, toZ = from.m_vPos.z + delta.z;
  ZNavCast cast;
  const float hit = pathFinder->CastLine(from, toX, toZ, length, cast, nullptr, false, false);
  // A negative result, or one at or past the full length, counts as a clear way.
  const bool blocked = hit >= 0.0f && hit < length;
  const float reached = blocked ? hit : length;
  if (blocked) {
    // From (0,0,0) toward (10,0,0) with a hit at 4, the scale is 0.4 and the result (4,0,0).
    const float scale = reached / length;
    out = ZVec3{start.x + delta.x * scale, start.y + delta.y * scale, start.z + delta.z * scale};
  }
  return true;
}

void ZActorScriptHooks::SetHeadTarget(ZGEOM* geom, std::uint32_t target) {
  if (ZActor* actor = actorscripthooks::AsActor(geom)) actor->SetHeadTargetGeom(target);
}

std::uint32_t ZActorScriptHooks::GetHeadTarget(ZGEOM* geom) {
  ZActor* actor = actorscripthooks::AsActor(geom);
  return actor ? actor->m_rHeadTarget : 0;
}

// An id outside 0 to 0x7fff skips the lookup and passes a null header on, which a save writes as
// index -1.
void ZActorScriptHooks::SetHoldRifleAnimation(ZGEOM* geom, std::int32_t id) {
  ZActor* actor = actorscripthooks::AsActor(geom);
  if (!actor) return;
  const Animation::Header* header = nullptr;
  if (id >= 0 && id <= 0x7fff) {
    actor->BindAnimationTables();
    header = actor->GetAnimation(ZAnimSlotId(id));
  }
  actor->SetHoldRifleAnimation(header);
}

void ZActorScriptHooks::SetVisionCone(ZGEOM* geom, float degrees) {
  ZActor* actor = actorscripthooks::AsActor(geom);
  ICharacterVision* vision = FindCharacterVision();
  if (actor && vision) vision->SetVisionCone(*actor, degrees);
}

void ZActorScriptHooks::SetMaterial(ZGEOM* geom, std::uint32_t material) {
  if (ZActor* actor = actorscripthooks::AsActor(geom)) actor->m_rMaterial = material;
}

void ZActorScriptHooks::SetPoseLayer(ZGEOM* geom, int layer, const ZVec3& point, float weight) {
  if (ZActor* actor = actorscripthooks::AsActor(geom)) actor->SetPoseLayer(layer, &point, weight);
}

void ZActorScriptHooks::PlaceAtFacing(ZGEOM* geom, const ZVec3& position, const ZVec3& direction) {
  if (ZActor* actor = actorscripthooks::AsActor(geom)) actor->PlaceAtFacing(position, direction);
}

bool ZActorScriptHooks::PlaceAt(ZGEOM* geom, const ZMat3& rotation, const ZVec3& position) {
  ZActor* actor = actorscripthooks::AsActor(geom);
  if (!actor) return false;
  actor->PlaceAt(rotation, position);
  return true;
}

void ZActorScriptHooks::RotateYaw(ZGEOM* geom, float radians) {
  ZActor* actor = actorscripthooks::AsActor(geom);
  if (!actor) return;
  ZMat3 rotation;
  ZVec3 position;
  actor->GetBaseGeom()->GetWorldTransform(rotation, position);
  ZMat3::RotateEuler(rotation, ZVec3{0.0f, radians, 0.0f});  // every row about the up axis
  actor->PlaceAt(rotation, position);
}

// Moves the actor's parent group, not the actor alone, and makes that group a child of the new
// one.
void ZActorScriptHooks::AttachToGroup(ZGEOM* geom, ZGEOM* groupGeom, ZGEOM* place) {
  ZActor* actor = actorscripthooks::AsActor(geom);
  if (!actor || !groupGeom->IsKindOf<ZGROUP>()) return;
  auto* group = static_cast<ZGROUP*>(groupGeom);
  ZGROUP* rider = actor->GetBaseGeom()->GetParentGroup();
  // A group must not become its own child, which would happen if the actor already sits directly
  // in it.
  if (!rider || rider == group) return;
  ZMat3 rotation;
  ZVec3 position;
  place->GetBaseGeom()->GetMatrix(rotation);
  place->GetBaseGeom()->GetPosition(position);
  rider->SetMatrixAndPosition(rotation, position);
  rider->SetDynamic(false);
  group->AddChildThunk(rider->GetBaseGeom(), 1);
  actor->EnablePathMovement(false);
}

// The actor's group goes under the parent of the given group, beside it rather than inside.
void ZActorScriptHooks::DetachFromGroup(ZGEOM* geom, ZGEOM* groupGeom) {
  ZActor* actor = actorscripthooks::AsActor(geom);
  ZGROUP* rider = actor ? actor->GetBaseGeom()->GetParentGroup() : nullptr;
  ZGROUP* target = groupGeom->GetBaseGeom()->GetParentGroup();
  if (!rider || !target || rider == target) return;
  ZMat3 rotation;
  ZVec3 position;
  // The world transform is read before the change of parent and put back after it, so the actor
  // stays where it was.
  rider->GetWorldTransform(rotation, position);
  // If the new parent refuses the child, nothing further changes and path movement stays off.
  if (!target->AddChildThunk(rider->GetBaseGeom(), 0)) return;
  rider->SetDynamic(true);
  rider->SetRoamingRooms(true);
  rider->SetWorldTransform(rotation, position);
  actor->EnablePathMovement(true);
}

// Applies to arbiters, not actors. A stored value of -1 cannot be told from a geom of another
// kind.
std::int32_t ZActorScriptHooks::GetUserValue(ZGEOM* geom) {
  return geom && geom->IsKindOf<ZActionArbiter>() ? static_cast<ZActionArbiter*>(geom)->GetUserValue() : -1;
}

void ZActorScriptHooks::SetUserValue(ZGEOM* geom, std::int32_t value) {
  if (geom && geom->IsKindOf<ZActionArbiter>()) static_cast<ZActionArbiter*>(geom)->SetUserValue(value);
}

int ZActorScriptHooks::ActivateClipPlane(ZGEOM* object) {
  ZCAMERA* camera = actorscripthooks::MainCamera();
  if (!camera || !object->IsKindOf<ZLNKOBJ>()) return 0;
  return camera->ActivateClipPlane(GetRefFromGeom(object));
}

// The camera is looked up again, so a level integer changed since activation sends this to a
// different camera.
void ZActorScriptHooks::DeactivateClipPlane(ZGEOM* object) {
  ZCAMERA* camera = actorscripthooks::MainCamera();
  if (camera && object->IsKindOf<ZLNKOBJ>()) camera->DeactivateClipPlane(GetRefFromGeom(object));
}

}  // namespace vq
