// ZCollisionQuery: the character sweep and its obstacle box over the gathered set.
#include <cmath>

#include "engine/geomsbase/services/ZCharacterSweep.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZCollisionQuery.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {

namespace {

// A correction of a move smaller than this (world units) is the sweep's margin, not a stop.
constexpr float kCorrection = 0.001f;
// Squared so that MoveBox can compare the sideways correction without a square root: 0.001 becomes
// 0.000001.
constexpr float kCorrectionSq = kCorrection * kCorrection;

// The context must be the ZCollisionBase that Sweep stores in surfaceContext, since the cast back
// from void* is unchecked.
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
  // Without a buffer the block count is forced to 0, so a query borrowed only for its obstacle box
  // offers no triangles to read.
  input.blockCount = m_pBuffer ? m_nBlocks : 0;
  input.obstacle = &obstacle;
  input.timeStep = m_fTimeStep;
  // A step of exactly 0 means none was set; without a system interface it stays 0.
  if (input.timeStep == 0.0f && g_pSys) input.timeStep = g_pSys->FrameSeconds();
  input.surfaceOf = &WorldSurface;
  input.surfaceContext = &m_World;
  return ZCharacterSweep::Sweep(input, contacts, from, to, radii, velocity);
}

// Converts into the current box frame, so SetBox must come first; a later SetBox would leave the
// stored obstacle relative to the old box.
void ZCollisionQuery::SetObstacleBox(const ZMat3& rotation, const ZVec3& centre, const ZVec3& halfExtents) {
  WorldToBox(m_vObstacleCentre, centre);
  ZMat3::MulInvRotateVec(m_ObstacleRotation, rotation, m_BoxRotation);
  m_vObstacleHalfExtents = halfExtents;
  m_bObstacleSet = 1;
}

std::uint32_t ZCollisionQuery::MoveBox(ZCollisionObject& object, const ZVec3& start, ZVec3& target,
                                       const ZVec3& halfSize, ZVec3& velocity) {
  // Copied first because Sweep overwrites target with the resolved position.
  const ZVec3 wanted = target;
  const bool grounded = Sweep(object.contacts, start, target, halfSize, velocity);
  // What stopped the move, from how the sweep corrected it: sideways a wall (or the obstacle),
  // downwards a ceiling.
  std::uint32_t hits = grounded ? kMoveHitGround : 0u;
  // A sideways correction of (0.003, 0.004) gives 0.000025, above 0.000001, and counts as a wall.
  const float dx = target.x - wanted.x, dz = target.z - wanted.z;
  if (dx * dx + dz * dz > kCorrectionSq) hits |= kMoveHitWall;
  // Signed on purpose: a move ending higher than wanted, as when a floor lifts it, sets no ceiling
  // bit.
  if (wanted.y - target.y > kCorrection) hits |= kMoveHitCeiling;
  object.groundContact = grounded;
  object.groundMaterial = grounded ? std::uint32_t(object.contacts.m_nFloorSurface) : 0u;
  // The previous record goes into the choice of the new one, and leaving the ground clears it.
  object.groundRecord = grounded ? PickContactGeom(object.contacts, object.groundRecord) : nullptr;
  return hits;
}

// Works on a local copy, so point is untouched whenever the result is false.
bool ZCollisionQuery::PushPointOutOfObstacle(ZVec3& point, const ZVec3& radii) const {
  if (!m_bObstacleSet) return false;
  ZVec3 local, boxRadii;
  WorldToBox(local, point);
  ZMat3::InvRotateVec(boxRadii, radii, m_BoxRotation);
  // Turning the radii into the box frame can make components negative, for example (1, 2, 3) to
  // (-3, 2, 1), while radii must be positive.
  ZVec3::Abs(boxRadii);
  if (!ZCharacterSweep::PushOutOfObstacle(ObstacleOf(*this), local, boxRadii)) return false;
  BoxToWorld(point, local);
  return true;
}

}  // namespace vq
