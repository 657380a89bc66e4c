// ZCollisionQuery: the character sweep and its obstacle box over the gathered set.
#include <cmath>

#include "engine/geomsbase/services/ZCharacterSweep.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZCollisionQuery.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {

namespace {

std::int32_t WorldSurface(void* world, std::uint32_t prim) {
  return static_cast<ZCollisionBase*>(world)->GetSurfaceId(prim);
}

ZSweepObstacle ObstacleOf(const ZCollisionQuery& query) {
  ZSweepObstacle obstacle;
  obstacle.rotation = query.m_ObstacleRotation;
  obstacle.centre = query.m_vObstacleCentre;
  obstacle.halfExtents = query.m_vObstacleHalfExtents;
  obstacle.set = query.m_bObstacleSet != 0;
  return obstacle;
}

}  // namespace

bool ZCollisionQuery::Sweep(ZCharacterContacts& contacts, const ZVec3& from, ZVec3& to, const ZVec3& radii,
                            ZVec3& velocity) {
  const ZSweepObstacle obstacle = ObstacleOf(*this);
  ZSweepInput input;
  input.boxRotation = m_BoxRotation;
  input.boxCentre = m_vBoxCentre;
  input.boxHalfExtents = m_vBoxHalfExtents;
  input.buffer = m_pBuffer;
  input.blockCount = m_pBuffer ? m_nBlocks : 0;
  input.obstacle = &obstacle;
  input.timeStep = m_fTimeStep;
  if (input.timeStep == 0.0f && g_pSys) input.timeStep = float(g_pSys->FrameTime()) / 1024.0f;
  input.surfaceOf = &WorldSurface;
  input.surfaceContext = &m_World;
  return ZCharacterSweep::Sweep(input, contacts, from, to, radii, velocity);
}

void ZCollisionQuery::SetObstacleBox(const ZMat3& rotation, const ZVec3& centre, const ZVec3& halfExtents) {
  WorldToBox(m_vObstacleCentre, centre);
  ZMat3::MulInvRotateVec(m_ObstacleRotation, rotation, m_BoxRotation);
  m_vObstacleHalfExtents = halfExtents;
  m_bObstacleSet = 1;
}

bool ZCollisionQuery::PushPointOutOfObstacle(ZVec3& point, const ZVec3& radii) const {
  if (!m_bObstacleSet) return false;
  ZVec3 local, boxRadii;
  WorldToBox(local, point);
  ZMat3::InvRotateVec(boxRadii, radii, m_BoxRotation);
  ZVec3::Abs(boxRadii);
  if (!ZCharacterSweep::PushOutOfObstacle(ObstacleOf(*this), local, boxRadii)) return false;
  BoxToWorld(point, local);
  return true;
}

}  // namespace vq
