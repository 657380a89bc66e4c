// Script natives over the animations of linked objects. The linked objects live in the
// animation framework above this layer: the natives reach them through the framework's
// animation hooks, which answer a geom that is no linked object (and any call while the
// framework installed none) with the natives' neutral results.
#include "engine/ScriptInterfaces/natives/ZScriptEngineNatives.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/services/ZAnimationHooks.h"

namespace vq::scriptnatives {

namespace nativesanim {

ZGEOM* Resolve(Ref ref) {
  ZGeomBuffer* buffer = FindGeomBuffer();
  return buffer ? buffer->GetGeom(ref) : nullptr;
}

}  // namespace nativesanim

void AnimStopAll(Ref object) {
  if (ZGEOM* geom = nativesanim::Resolve(object)) GetAnimationHooks().StopAnimations(geom, false);
}

void AnimStopUpperBody(Ref object) {
  if (ZGEOM* geom = nativesanim::Resolve(object)) GetAnimationHooks().StopAnimations(geom, true);
}

std::int32_t AnimFind(Ref object, const char* name) {
  ZGEOM* geom = nativesanim::Resolve(object);
  return geom ? GetAnimationHooks().FindAnimation(geom, name) : -1;
}

bool AnimIsPlaying(Ref object, std::int32_t id) {
  ZGEOM* geom = nativesanim::Resolve(object);
  return geom && GetAnimationHooks().IsAnimationPlaying(geom, id);
}

std::int32_t AnimGetLastFrame(Ref object, std::int32_t id) {
  ZGEOM* geom = nativesanim::Resolve(object);
  return geom ? GetAnimationHooks().GetAnimationLastFrame(geom, id) : -1;
}

std::int32_t AnimPlay(Ref object, std::int32_t id, std::uint32_t flags, float startFrame, float endFrame, float speed) {
  ZGEOM* geom = nativesanim::Resolve(object);
  if (!geom || id == -1) return 0;
  return GetAnimationHooks().PlayAnimation(geom, id, flags, startFrame, endFrame, speed);
}

bool AnimCheckClearanceFull(Ref object, std::int32_t id, std::uint32_t flags) {
  ZGEOM* geom = nativesanim::Resolve(object);
  return geom && GetAnimationHooks().CheckAnimationClearance(geom, id, 0.0f, -1.0f, (flags & 0x8000u) != 0);
}

bool AnimCheckClearance(Ref object, std::int32_t id, float startFrame, float endFrame) {
  ZGEOM* geom = nativesanim::Resolve(object);
  return geom && GetAnimationHooks().CheckAnimationClearance(geom, id, startFrame, endFrame, false);
}

void ActorLookAtGeom(Ref object, Ref target) {
  if (ZGEOM* geom = nativesanim::Resolve(object)) GetAnimationHooks().LookAtGeom(geom, target);
}

std::int32_t AnimFindEvent(Ref object, std::int32_t id, std::int32_t key) { return AnimGetNthEvent(object, id, key, 0); }

std::int32_t AnimGetNthEvent(Ref object, std::int32_t id, std::int32_t key, std::int32_t n) {
  ZGEOM* geom = nativesanim::Resolve(object);
  return geom ? GetAnimationHooks().FindAnimationEvent(geom, id, key, n) : -1;
}

std::int32_t AnimFindNamedEvent(Ref object, std::int32_t id, const char* name) {
  ZGEOM* geom = nativesanim::Resolve(object);
  return geom ? GetAnimationHooks().FindAnimationNamedEvent(geom, id, name) : -1;
}

}  // namespace vq::scriptnatives
