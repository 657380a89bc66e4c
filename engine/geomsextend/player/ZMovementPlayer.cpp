/*
 * Gives the movement modes default answers drawn from the engine: root transforms, the player's
 * record, level geoms and the clock. The record falls back to null and the two time queries to 0,
 * so a mode can run without a scene or system interface.
 */
#include "engine/geomsextend/player/ZMovementPlayer.h"

#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/system/frame/ZFrameTimer.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {

void ZMovementPlayer::GetAnimationRootTransform(ZMat3& rotation, ZVec3& position,
                                                const Animation::Header* animation, float frame) {
  ZLNKOBJ::GetAnimationRootTransform(rotation, position, animation, frame, false);
}

const ZBaseGeom* ZMovementPlayer::GetMovementRecord() const {
  const ZGEOMREF ref = GetMovementGeomRef();
  // The buffer is checked before the ref is resolved, as a ref may be set while no scene buffer
  // exists.
  if (!ref || !FindGeomBuffer()) return nullptr;
  const ZGEOM* geom = GetGeomFromRef(ref);
  return geom ? geom->GetBaseGeom() : nullptr;
}

ZGEOM* ZMovementPlayer::FindLevelGeom(const char* name) const { return FindGeomByScenePath(name); }

float ZMovementPlayer::GetEngineFrameTime() const { return g_pSys ? g_pSys->FrameSeconds() : 0.0f; }

std::int32_t ZMovementPlayer::GetGameTicks() const {
  ZSceneServices* scene = FindSceneServices();
  return scene ? std::int32_t(scene->GetGameTime()) : 0;
}

}  // namespace vq
