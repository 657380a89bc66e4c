/*
 * Copies the mover's path point and direction into the boat's pose and puts that on the owner.
 * Update leaves the old heading alone, so that LateUpdate can measure the turn between the two;
 * SetTransform places the boat outright and sets both headings, so the jump does not count as a
 * turn.
 */
#include "engine/shared/vehicles/boats/ZBoatMoveModel.h"

#include <algorithm>
#include <cmath>

#include "engine/shared/vehicles/base/ZVehicle.h"
#include "engine/shared/vehicles/movers/BaseMover.h"

namespace vq {

ZBoatMoveModel::ZBoatMoveModel(ZVehicle* owner) : BaseMoveModel(owner) { ZMat3::SetIdentity(m_mMat); }

void ZBoatMoveModel::Init() {
  if (!m_pOwner) return;
  m_Bones.Read(m_pOwner->GetSkeleton());
  m_pOwner->GetVehicleWorldTransform(m_mMat, m_vPos);
  m_vHorDir = m_vOldHorDir = m_mMat.row0;
  m_fGravityAccelParam = 400.0f;
  m_fGravityTurnSpdParam = 1.0471976f;
  m_fTimeStep = 0.005f;
  m_fPreUpdateTime = m_pOwner->GetGameSeconds();
}

void ZBoatMoveModel::Face(const ZVec3& direction) {
  if (ZVec3::Length(direction) < kTiny) return;
  ZMat3::SetFromDirection(m_mMat, &direction, nullptr);
}

void ZBoatMoveModel::ApplyTransform() {
  if (m_pOwner) m_pOwner->SetTransform(m_mMat, m_vPos);
}

void ZBoatMoveModel::SetTransform(const ZVec3& direction, const ZVec3& position) {
  m_vPos = position;
  const ZVec3 heading{direction.x, 0.0f, direction.z};
  if (ZVec3::Length(heading) >= kTiny) m_vHorDir = m_vOldHorDir = heading;
  Face(m_vHorDir);
  ApplyTransform();
  m_fPreUpdateTime = m_pOwner ? m_pOwner->GetGameSeconds() : 0.0f;
}

void ZBoatMoveModel::Update() {
  if (!m_pOwner || !m_pOwner->GetMover()) return;
  const BaseMover& mover = *m_pOwner->GetMover();
  m_vPos = mover.GetPathPosition();
  const ZVec3 direction = mover.GetPathDirection();
  Face(direction);
  const ZVec3 heading{direction.x, 0.0f, direction.z};
  if (ZVec3::Length(heading) >= kTiny) m_vHorDir = heading;
  ApplyTransform();
}

void ZBoatMoveModel::SyncToMover() {
  if (!m_pOwner || !m_pOwner->GetMover()) return;
  const BaseMover& mover = *m_pOwner->GetMover();
  SetTransform(mover.GetPathDirection(), mover.GetPathPosition());
}

void ZBoatMoveModel::LateUpdate() {
  if (!m_pOwner) return;
  const float frame = m_pOwner->GetFrameSeconds();
  // Too short a frame leaves m_vOldHorDir as it is, so its turn is counted in the next one.
  if (frame < kTiny) return;
  const Turn turn = MeasureTurn(m_vOldHorDir, m_vHorDir, frame);
  m_fTurnAngle = turn.angle;
  m_fTurnAngleSpd = turn.rate;
  m_vOldHorDir = m_vHorDir;
  const float now = m_pOwner->GetGameSeconds();
  // Whole steps only: 0.016 s since the last count gives 3 steps of 0.005, the clock moves on by
  // 0.015 and the remaining 0.001 stays for the next call. From 10 steps on the clock jumps to
  // now.
  const double steps = std::floor(double(now - m_fPreUpdateTime) / double(m_fTimeStep));
  if (steps < 1.0) return;
  if (steps < double(kMaxSteps))
    m_fPreUpdateTime += float(steps) * m_fTimeStep;
  else
    m_fPreUpdateTime = now;
  ApplyTransform();
}

}  // namespace vq
