// Script natives over the animations of linked objects. The linked objects live in the
// animation framework above this layer: the natives reach them through the framework's
// animation hooks, which answer a geom that is no linked object (and any call while the
// framework installed none) with the natives' neutral results.
#include "engine/ScriptInterfaces/natives/ZScriptEngineNatives.h"
#include "engine/ScriptInterfaces/natives/ZScriptNativeRefs.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/services/ZAnimationHooks.h"

namespace vq::scriptnatives {

namespace nativesanim {

// The frame a destination window lands on: at the position, facing against the direction.
ZMat3 FacingAgainst(float dx, float dy, float dz) {
  // A direction of (0, 0, 1) becomes (0, 0, -1) here; its length is left as the script gave it.
  // The Y axis serves as up.
  const ZVec3 against{-dx, -dy, -dz};
  const ZVec3 up{0.0f, 1.0f, 0.0f};
  ZMat3 rotation;
  ZMat3::SetFromDirection(rotation, &against, &up);
  return rotation;
}

}  // namespace nativesanim

// Shares one hook call with AnimStopUpperBody; the flag alone decides whether just the upper body
// is stopped.
void AnimStopAll(Ref object) {
  if (ZGEOM* geom = ResolveNativeRef(object)) GetAnimationHooks().StopAnimations(geom, false);
}

void AnimStopUpperBody(Ref object) {
  if (ZGEOM* geom = ResolveNativeRef(object)) GetAnimationHooks().StopAnimations(geom, true);
}

// A null name is caught here and gives -1, the same as an unresolved object. AnimPlay refuses the
// id -1, so a failed lookup can be passed straight to it.
std::int32_t AnimFind(Ref object, const char* name) {
  ZGEOM* geom = ResolveNativeRef(object);
  return geom && name ? GetAnimationHooks().FindAnimation(geom, name) : -1;
}

bool AnimIsPlaying(Ref object, std::int32_t id) {
  ZGEOM* geom = ResolveNativeRef(object);
  return geom && GetAnimationHooks().IsAnimationPlaying(geom, id);
}

std::int32_t AnimGetLastFrame(Ref object, std::int32_t id) {
  ZGEOM* geom = ResolveNativeRef(object);
  return geom ? GetAnimationHooks().GetAnimationLastFrame(geom, id) : -1;
}

std::int32_t AnimPlay(Ref object, std::int32_t id, std::uint32_t flags, float startFrame, float endFrame, float speed) {
  ZGEOM* geom = ResolveNativeRef(object);
  // 0 means that nothing was played, which is also how AnimPlayAt reads the hook's result.
  if (!geom || id == -1) return 0;
  return GetAnimationHooks().PlayAnimation(geom, id, flags, startFrame, endFrame, speed);
}

// Takes no frame range from the script and passes 0 and -1 instead. Of the flags only bit 0x8000
// counts: 0x8001 gives true for the last argument, 0x7FFF gives false.
bool AnimCheckClearanceFull(Ref object, std::int32_t id, std::uint32_t flags) {
  ZGEOM* geom = ResolveNativeRef(object);
  return geom && GetAnimationHooks().CheckAnimationClearance(geom, id, 0.0f, -1.0f, (flags & 0x8000u) != 0);
}

bool AnimCheckClearance(Ref object, std::int32_t id, float startFrame, float endFrame) {
  ZGEOM* geom = ResolveNativeRef(object);
  return geom && GetAnimationHooks().CheckAnimationClearance(geom, id, startFrame, endFrame, false);
}

void ActorLookAtGeom(Ref object, Ref target) {
  if (ZGEOM* geom = ResolveNativeRef(object)) GetAnimationHooks().LookAtGeom(geom, target);
}

// Events are counted from 0, so index 0 asks for the first match.
std::int32_t AnimFindEvent(Ref object, std::int32_t id, std::int32_t key) { return AnimGetNthEvent(object, id, key, 0); }

std::int32_t AnimGetNthEvent(Ref object, std::int32_t id, std::int32_t key, std::int32_t n) {
  ZGEOM* geom = ResolveNativeRef(object);
  return geom ? GetAnimationHooks().FindAnimationEvent(geom, id, key, n) : -1;
}

std::int32_t AnimFindNamedEvent(Ref object, std::int32_t id, const char* name) {
  ZGEOM* geom = ResolveNativeRef(object);
  return geom && name ? GetAnimationHooks().FindAnimationNamedEvent(geom, id, name) : -1;
}

// Starts the animation first and aligns its root motion second, since the window applies to the
// animation that is then playing. The script gets the id that the play call returned, which need
// not be the one it passed.
std::int32_t AnimPlayAt(Ref object, std::int32_t id, float px, float py, float pz, float dx, float dy, float dz,
                        float rootFrames, float startFrame, float endFrame, float speed, std::uint32_t flags) {
  ZGEOM* geom = ResolveNativeRef(object);
  if (!geom) return 0;
  ZAnimationHooks& hooks = GetAnimationHooks();
  // The id picks one of its variants as it plays: the window's default length (root frames
  // below 0) is taken from the animation that plays, not from a second pick.
  const std::int32_t playId = hooks.PlayAnimation(geom, id, flags, startFrame, endFrame, speed);
  // Without a started animation the root motion must stay untouched, or the window would act on
  // whatever was playing before.
  if (!playId) return 0;
  // Every negative length becomes exactly -1, the request for the default: -5 turns into -1, while
  // 0 and 12 pass unchanged.
  hooks.AdvanceRootMotion(geom, nativesanim::FacingAgainst(dx, dy, dz), ZVec3{px, py, pz},
                          rootFrames < 0.0f ? -1.0f : rootFrames);
  return playId;
}

// Moves the window without starting an animation. The frame count goes through unaltered, and the
// result is 0 whether or not the object resolved, so it tells the script nothing.
std::int32_t AnimAdvanceRootMotion(Ref object, float px, float py, float pz, float dx, float dy, float dz,
                                   float frames) {
  if (ZGEOM* geom = ResolveNativeRef(object))
    GetAnimationHooks().AdvanceRootMotion(geom, nativesanim::FacingAgainst(dx, dy, dz), ZVec3{px, py, pz}, frames);
  return 0;
}

// On failure both vectors keep their values. On success the position is overwritten, but the other
// vector is negated in place, so the caller has to fill it beforehand.
bool AnimGetGroundDestination(Ref object, ZVec3* outPosition, ZVec3* vector) {
  ZGEOM* geom = ResolveNativeRef(object);
  ZMat3 rotation;
  ZVec3 position;
  // The pointer tests come before the hook call, so the hook runs only when there is somewhere to
  // store its answer.
  if (!geom || !outPosition || !vector || !GetAnimationHooks().GetGroundAnimDestination(geom, rotation, position))
    return false;
  *outPosition = position;
  ZVec3::Negate(*vector);
  return true;
}

bool AnimGetRootDestination(Ref object, std::int32_t id, Ref geom, ZVec3* out) {
  ZGEOM* linked = ResolveNativeRef(object);
  const ZGEOM* frame = ResolveNativeRef(geom);
  ZVec3 displacement;
  if (!linked || !frame || !out || !GetAnimationHooks().GetAnimationRootDisplacement(linked, id, displacement))
    return false;
  // The displacement is treated as a point in the local space of the second geom, which may differ
  // from the animated object, and is converted to world space in place.
  frame->GetBaseGeom()->LocalToWorldPoint(displacement);
  *out = displacement;
  return true;
}

// Failure gives a huge distance instead of -1, so a script test such as "closer than 100" is false
// when there is no bone to measure to.
float GeomDistanceToAttachedBone(Ref geom, Ref object) {
  const ZGEOM* g = ResolveNativeRef(geom);
  ZGEOM* linked = ResolveNativeRef(object);
  ZVec3 bone;
  if (!g || !linked || !GetAnimationHooks().GetAttachedBonePosition(linked, geom, bone)) return 1e38f;
  return g->DistanceToPoint(bone);
}

}  // namespace vq::scriptnatives
