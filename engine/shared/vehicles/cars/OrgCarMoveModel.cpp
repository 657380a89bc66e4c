/*
 * Drives a car's pose from its mover. Init reads the bones and builds the four dampers the rest
 * depends on. Update pulls the front axle to the path point, derives the heading from the trailing
 * rear axle, takes height and lean from the dampers and writes the pose to the owner.
 * UpdateAnimation then compares each wheel's place in that pose with its last one and turns the
 * wheel bones to match. SetTransform resets the remembered headings and wheel places too, so that
 * a jump is not taken for motion.
 */
#include "engine/shared/vehicles/cars/OrgCarMoveModel.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "engine/shared/vehicles/base/ZVehicle.h"
#include "engine/shared/vehicles/base/ZVehicleBones.h"
#include "engine/shared/vehicles/movers/BaseMover.h"

namespace vq {

namespace carmodel {

constexpr float kHalfTurn = 3.14159265f;

// The damper order and the wheel bone of each.
constexpr ZCarBoneTable::Bone kWheelBones[OrgCarMoveModel::NUMBEROFWHEELS] = {
    ZCarBoneTable::kWheelFrontRight, ZCarBoneTable::kWheelFrontLeft, ZCarBoneTable::kWheelBackLeft,
    ZCarBoneTable::kWheelBackRight};
// Entry k of these tables describes damper k, so 0 and 1 are the front pair and 0 and 3 the right
// pair. CreateDampers and ComputeLeanTargets use those numbers directly.
constexpr CDamper::ECarEnd kEnds[OrgCarMoveModel::NUMBEROFWHEELS] = {CDamper::kFront, CDamper::kFront,
                                                                     CDamper::kBack, CDamper::kBack};
constexpr CDamper::ECarSide kSides[OrgCarMoveModel::NUMBEROFWHEELS] = {CDamper::kRight, CDamper::kLeft,
                                                                       CDamper::kLeft, CDamper::kRight};

// `value` moved towards `target` by at most `step`; the target itself within 1/8192.
float Approach(float value, float target, float step) {
  const float d = target - value;
  // With a step of 0.02, 0.10 goes to 0.15 as 0.12, 0.14, 0.15: the last move lands on the target
  // instead of passing it.
  if (std::fabs(d) <= OrgCarMoveModel::kTiny || std::fabs(d) <= step) return target;
  return value + (d > 0.0f ? step : -step);
}

bool AllFinite(const float* values, int count) {
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}

bool SerializeVec3(ISerializerStream& s, const char* name, ZVec3& v) {
  return SerializeKeyedFloats(s, name, &v.x, 3);
}

}  // namespace carmodel

using namespace carmodel;

OrgCarMoveModel::OrgCarMoveModel(ZVehicle* owner) : BaseMoveModel(owner) {
  ZMat3::SetIdentity(m_mMat);
  for (ZMat3& r : m_WheelRotation) ZMat3::SetIdentity(r);
}

// The order matters: CreateDampers looks its wheels up in m_Bones, and PlaceDampers needs the pose
// and the wheel rest positions.
void OrgCarMoveModel::Init() {
  if (!m_pOwner) return;
  m_Bones.Read(m_pOwner->GetSkeleton());
  m_pOwner->GetVehicleWorldTransform(m_mMat, m_vPos);
  m_vHorDir = m_vOldHorDir = m_mMat.row0;
  CreateDampers();
  PlaceDampers();
  m_fPreUpdateTime = m_pOwner->GetGameSeconds();
}

// Rebuilds the dampers and the measures taken from the skeleton, and resets the tuning values and
// wheel angles. Without a skeleton the rest positions and radii are zero, so the car neither leans
// nor spins its wheels.
void OrgCarMoveModel::CreateDampers() {
  m_fGravityAccelParam = 400.0f;
  m_fGravityTurnSpdParam = 1.0471976f;
  m_fTimeStep = 0.005f;
  m_Dampers.clear();
  const ZSkeletonPrim* skeleton = m_pOwner ? m_pOwner->GetSkeleton() : nullptr;
  for (int k = 0; k < NUMBEROFWHEELS; ++k) {
    const int bone = m_Bones.bones[kWheelBones[k]];
    m_Dampers.emplace_back(std::uint8_t(bone), kEnds[k], kSides[k], kDamperLength);
    m_WheelRest[k] = BoneRestTransform(skeleton, bone).pos;
    m_WheelRadius[k] = BoneSize(skeleton, bone);
    m_vOldWheelPos[k] = ZVec3{0.0f, 0.0f, 0.0f};
    m_fWheelRotAngle[k] = 0.0f;
    ZMat3::SetIdentity(m_WheelRotation[k]);
  }
  m_fLeftRightWheelDistX = std::fabs(m_WheelRest[0].x - m_WheelRest[1].x);
  m_fFrontBackWheelDistZ = std::fabs(m_WheelRest[0].z - m_WheelRest[3].z);
  // Distances from the car's origin to the axles, cut to whole units: 131.7 becomes 131.
  m_iFrontWheelDistance = std::int32_t(std::fabs(m_WheelRest[0].z));
  m_iRearWheelDistance = std::int32_t(std::fabs(m_WheelRest[3].z));
  if (!CanLean() && m_pOwner) {
    std::string path;
    m_pOwner->GetPathName(path, false);
    Log("Car %s: its wheel bones give a track width of %g and a wheelbase of %g; it will neither tilt nor "
        "roll",
        path.c_str(), double(m_fLeftRightWheelDistX), double(m_fFrontBackWheelDistZ));
  }
}

ZVec3 OrgCarMoveModel::WheelWorldPosition(int wheel) const {
  ZVec3 p;
  ZMat3::RotateVec(p, m_WheelRest[wheel], m_mMat);
  ZVec3::AddTo(p, m_vPos);
  return p;
}

// Sets each damper at the bottom of its wheel: the rest position lowered by the radius along the
// car's own up axis, then turned and moved with the car.
void OrgCarMoveModel::PlaceDampers() {
  for (std::size_t k = 0; k < m_Dampers.size(); ++k) {
    ZVec3 local = m_WheelRest[k];
    local.y -= m_WheelRadius[k];
    ZVec3 p;
    ZMat3::RotateVec(p, local, m_mMat);
    ZVec3::AddTo(p, m_vPos);
    m_Dampers[k].Place(p);
  }
}

void OrgCarMoveModel::UpdateMeanBodyHeight() {
  if (m_Dampers.empty()) return;
  float sum = 0.0f;
  for (const CDamper& d : m_Dampers) sum += d.GetBodyHeight();
  m_vPos.y = sum / float(m_Dampers.size());
}

// Side is right minus left and length is back minus front, each taken from whichever pair differs
// more. A side of 20 over a track width of 150 gives a roll of atan(0.133), about 0.133 rad; the
// limit of 45 degrees is reached when the difference equals the width.
void OrgCarMoveModel::ComputeLeanTargets() {
  if (m_Dampers.size() < std::size_t(NUMBEROFWHEELS) || !CanLean()) {
    m_fRollAngle[1] = m_fTiltAngle[1] = 0.0f;
    return;
  }
  const float d0 = m_Dampers[0].GetBodyHeight(), d1 = m_Dampers[1].GetBodyHeight();
  const float d2 = m_Dampers[2].GetBodyHeight(), d3 = m_Dampers[3].GetBodyHeight();
  float side = d0 - d1;
  if (std::fabs(d3 - d2) > std::fabs(side)) side = d3 - d2;
  float length = d2 - d1;
  if (std::fabs(d3 - d0) > std::fabs(length)) length = d3 - d0;
  m_fRollAngle[1] = std::clamp(std::atan(side / m_fLeftRightWheelDistX), -kMaxLean, kMaxLean);
  m_fTiltAngle[1] = std::clamp(std::atan(length / m_fFrontBackWheelDistZ), -kMaxLean, kMaxLean);
}

void OrgCarMoveModel::UpdateTiltAndRoll() {
  ComputeLeanTargets();
  // At 1/60 s a call turns each angle by at most 0.01745 rad, one degree.
  const float step = (m_pOwner ? m_pOwner->GetFrameSeconds() : 0.0f) * kLeanRate;
  m_fRollAngle[0] = Approach(m_fRollAngle[0], m_fRollAngle[1], step);
  m_fTiltAngle[0] = Approach(m_fTiltAngle[0], m_fTiltAngle[1], step);
}

// Builds the matrix afresh from the heading, so rounding does not pile up over the frames. Both
// axes come from the level base: the tilt goes about the right axis as it was before the roll.
void OrgCarMoveModel::Orient(float roll, float tilt) {
  ZMat3 base;
  ZMat3::SetFromDirection(base, &m_vHorDir, nullptr);
  ZMat3 rollRotation, tiltRotation, rolled;
  ZMat3::SetAxisAngle(rollRotation, roll, base.row0);
  ZMat3::MulRotateVec(rolled, base, rollRotation);
  ZMat3::SetAxisAngle(tiltRotation, tilt, base.row2);
  ZMat3::MulRotateVec(m_mMat, rolled, tiltRotation);
}

void OrgCarMoveModel::UpdateOrientation() { Orient(m_fRollAngle[0], m_fTiltAngle[0]); }

void OrgCarMoveModel::ApplyTransform() {
  if (m_pOwner) m_pOwner->SetTransform(m_mMat, m_vPos);
}

// `position` is where the front axle goes, not the car's origin. The lean is taken over at once
// rather than approached: the car is first set level, the dampers are placed from that, and their
// heights give the angles.
void OrgCarMoveModel::SetTransform(const ZVec3& direction, const ZVec3& position) {
  m_vPos = position;
  ZVec3 heading{direction.x, 0.0f, direction.z};
  // A vertical or null direction has no heading: the car keeps the one it has.
  if (ZVec3::Normalize(heading) > kTiny) m_vHorDir = heading;
  m_vOldHorDir = m_vHorDir;
  m_fAngle = std::atan2(m_vHorDir.z, m_vHorDir.x);
  ZVec3::ScaleTo(m_vFrontAxelDistance, m_vHorDir, float(m_iFrontWheelDistance));
  ZVec3::ScaleTo(m_vRearAxelDistance, m_vHorDir, float(m_iRearWheelDistance));
  ZVec3::SubFrom(m_vPos, m_vFrontAxelDistance);
  Orient(0.0f, 0.0f);
  ApplyTransform();
  PlaceDampers();
  UpdateMeanBodyHeight();
  ComputeLeanTargets();
  m_fRollAngle[0] = m_fRollAngle[1];
  m_fTiltAngle[0] = m_fTiltAngle[1];
  UpdateOrientation();
  ApplyTransform();
  // Taken from the final pose, so the next UpdateAnimation does not count the jump as distance and
  // spin the wheels.
  for (int k = 0; k < NUMBEROFWHEELS; ++k) m_vOldWheelPos[k] = WheelWorldPosition(k);
  m_fSteerAngle = 0.0f;
  m_fPreUpdateTime = m_pOwner ? m_pOwner->GetGameSeconds() : 0.0f;
}

// Uses up the old heading, so it must run before UpdateLoadFactors, which reads the rate, and only
// once per change of heading.
void OrgCarMoveModel::UpdateTurnRate() {
  const Turn turn = MeasureTurn(m_vOldHorDir, m_vHorDir, m_pOwner ? m_pOwner->GetFrameSeconds() : 0.0f);
  m_fTurnAngle = turn.angle;
  m_fTurnAngleSpd = turn.rate;
  m_vOldHorDir = m_vHorDir;
}

// Turns acceleration and turning into extra weight on the dampers. For a moving car with factor 1,
// an acceleration of -200 gives the front pair 200 / 400 = 0.5 more, a load factor of 1.5; +200
// gives it to the back pair. A turn rate of half m_fGravityTurnSpdParam adds another 0.5 on the
// loaded side.
void OrgCarMoveModel::UpdateLoadFactors() {
  if (!m_bMoveWithPath || !m_pOwner || !m_pOwner->GetMover()) return;
  const BaseMover& mover = *m_pOwner->GetMover();
  const float a = mover.GetAcceleration();
  const float f = mover.GetDirectionFactor();
  const float v = mover.GetSpeed();
  float front = 0.0f, back = 0.0f;
  if (v > kTiny) {
    if (f * a < 0.0f)
      front = std::min(std::fabs(a) / m_fGravityAccelParam, kMaxLoad);
    else if (f * a > 0.0f)
      back = std::min(std::fabs(a) / m_fGravityAccelParam, kMaxLoad);
  }
  const float turn = std::min(std::fabs(m_fTurnAngleSpd) / m_fGravityTurnSpdParam, kMaxTurnLoad);
  const CDamper::ECarSide loaded = f * m_fTurnAngleSpd <= 0.0f ? CDamper::kRight : CDamper::kLeft;
  for (CDamper& d : m_Dampers)
    d.m_fLoadFactor =
        1.0f + (d.m_eCarEnd == CDamper::kBack ? back : front) + (d.m_eCarSide == loaded ? turn : 0.0f);
}

void OrgCarMoveModel::UpdateDamperPositions() {
  for (std::size_t k = 0; k < m_Dampers.size(); ++k) m_Dampers[k].SetPosition(WheelWorldPosition(int(k)));
}

// Runs the springs for the whole steps since m_fPreUpdateTime. A gap of 0.017 s gives 3 steps and
// moves the clock on by 0.015, leaving 0.002 for the next call. From 10 steps on the clock jumps
// to now.
void OrgCarMoveModel::FixedStepPhysics() {
  const float now = m_pOwner ? m_pOwner->GetGameSeconds() : m_fPreUpdateTime;
  const double steps = std::floor(double(now - m_fPreUpdateTime) / double(m_fTimeStep));
  // Compared as a double before the cast, since a very long gap would not fit an int. A negative
  // gap gives no steps.
  const int n = steps >= double(kMaxSteps) ? kMaxSteps : (steps >= 1.0 ? int(steps) : 0);
  for (int i = 0; i < n; ++i) {
    bool atMin = false;
    for (CDamper& d : m_Dampers) {
      d.Step(m_fTimeStep);
      atMin = atMin || d.m_bDamperAtMinLen;
    }
    m_bDampersAtMinLen = atMin ? 1.0f : 0.0f;
    UpdateMeanBodyHeight();
    UpdateTiltAndRoll();
    UpdateOrientation();
  }
  if (n >= kMaxSteps)
    m_fPreUpdateTime = now;
  else if (n >= 1)
    m_fPreUpdateTime += float(n) * m_fTimeStep;
  // Needed even when no step ran: the heading may have changed and the matrix must follow it.
  UpdateMeanBodyHeight();
  UpdateTiltAndRoll();
  UpdateOrientation();
}

void OrgCarMoveModel::Update() {
  if (!m_pOwner || !m_bMoveWithPath) return;
  const BaseMover* mover = m_pOwner->GetMover();
  if (!mover || mover->IsPaused() || m_pOwner->GetFrameSeconds() < kTiny) return;
  const ZVec3 target = mover->GetPathPosition();
  // Only x and z come from the path; the height comes from the dampers.
  m_vFrontAxelPosNew.x = target.x;
  m_vFrontAxelPosNew.z = target.z;
  const float front = float(m_iFrontWheelDistance), rear = float(m_iRearWheelDistance);
  // Both axle points come from the last pose, so this must stand before the heading and position
  // change.
  ZVec3::AddScaled(m_vFrontAxelPos, m_vPos, m_vHorDir, front);
  ZVec3::AddScaled(m_vRearAxelPos, m_vPos, m_vHorDir, -rear);
  m_vOldHorDir = m_vHorDir;

  // The rear axle trails: the car heads from it to the new front axle point. Standing on the
  // rear axle there is no such direction, and the car keeps its heading.
  const float dx = m_vFrontAxelPosNew.x - m_vRearAxelPos.x, dz = m_vFrontAxelPosNew.z - m_vRearAxelPos.z;
  // A front point 150 in x and 200 in z from the rear axle gives a heading of (0.6, 0, 0.8); with
  // a front distance of 100 the origin ends 60 and 80 short of the path point.
  if (dx * dx + dz * dz > kTiny * kTiny) {
    m_fAngle = std::atan2(dz, dx);
    m_vHorDir = ZVec3{std::cos(m_fAngle), 0.0f, std::sin(m_fAngle)};
  }
  ZVec3::ScaleTo(m_vFrontAxelDistance, m_vHorDir, front);
  ZVec3::ScaleTo(m_vRearAxelDistance, m_vHorDir, rear);
  m_vPos.x = m_vFrontAxelPosNew.x - m_vFrontAxelDistance.x;
  m_vPos.z = m_vFrontAxelPosNew.z - m_vFrontAxelDistance.z;

  const std::uint32_t flags = m_pOwner->GetBaseGeom()->GetFlags();
  if ((flags & kDrawnFlag) && !(flags & kNotDrawnFlag)) {
    // The turn rate feeds the load factors, and these are set before the springs step.
    UpdateTurnRate();
    for (CDamper& d : m_Dampers) d.FollowGround(m_pOwner->GetFrameSeconds(), true);
    UpdateLoadFactors();
    UpdateDamperPositions();
    FixedStepPhysics();
  } else {
    // The matrix comes first, as PlaceDampers reads it, then the height from the dampers. The
    // physics clock stands still here; kMaxSteps bounds the steps when the car is drawn again.
    UpdateOrientation();
    PlaceDampers();
    UpdateMeanBodyHeight();
  }
  ApplyTransform();
}

// Works out steering and spin from how far each wheel moved since the last call, then turns the
// wheel bones in `records`, which holds 12 floats a bone. With null records the angles still
// advance.
void OrgCarMoveModel::UpdateAnimation(float* records, int bones) {
  if (!m_pOwner) return;
  ZVec3 heading{std::cos(m_fAngle), 0.0f, std::sin(m_fAngle)};
  for (int k = 0; k < NUMBEROFWHEELS && k < int(m_Dampers.size()); ++k) {
    const ZVec3 p = WheelWorldPosition(k);
    ZVec3 move;
    ZVec3::Sub(move, p, m_vOldWheelPos[k]);
    const float ground = std::sqrt(move.x * move.x + move.z * move.z);
    const bool frontWheel = m_Dampers[std::size_t(k)].m_eCarEnd == CDamper::kFront;
    if (frontWheel && ground > 1.0f) {
      // The steering is the angle between heading and motion: 1.57 against 1.47 wants 0.1. In
      // reverse the motion points backwards, so half a turn is added; straight back then gives a
      // full turn or none, which wraps to 0.
      float wanted = m_fAngle - std::atan2(move.z, move.x);
      if (m_bReversing) wanted += kHalfTurn;
      // Both ways round: a small turn one way is never read as full lock the other.
      while (wanted > kHalfTurn) wanted -= 2.0f * kHalfTurn;
      while (wanted < -kHalfTurn) wanted += 2.0f * kHalfTurn;
      wanted = std::clamp(wanted, -kMaxSteer, kMaxSteer);
      m_fSteerAngle = Approach(m_fSteerAngle, wanted, kSteerStep);
    }
    const float length = ZVec3::Length(move);
    // A wheel that did not move keeps the last direction.
    if (length > kTiny) m_bReversing = ZVec3::Dot(move, heading) < 0.0f;
    // A wheel without a radius cannot roll: it does not spin.
    if (m_WheelRadius[k] > kTiny) m_fWheelRotAngle[k] += (m_bReversing ? -length : length) / m_WheelRadius[k];
    ZMat3 spin, steer;
    ZMat3::SetAxisAngle(spin, -m_fWheelRotAngle[k], ZVec3{1.0f, 0.0f, 0.0f});
    if (frontWheel) {
      ZMat3::SetAxisAngle(steer, -m_fSteerAngle, ZVec3{0.0f, 1.0f, 0.0f});
      ZMat3::MulRotateVec(m_WheelRotation[k], spin, steer);
    } else {
      m_WheelRotation[k] = spin;
    }
    m_vOldWheelPos[k] = p;
    const int bone = m_Dampers[std::size_t(k)].m_iBoneWheelID;
    if (!records || bone <= 0 || bone >= bones) continue;
    float* record = records + 12 * bone;
    ZMat3 pose;
    for (int i = 0; i < 9; ++i) pose.Floats()[i] = record[i];
    ZMat3 turned;
    // The wheel's turn is applied before the bone's pose, so it stays in the bone's own frame. The
    // record's last three floats are left as they are.
    ZMat3::MulRotateVec(turned, m_WheelRotation[k], pose);
    for (int i = 0; i < 9; ++i) record[i] = turned.Floats()[i];
  }
}

// Lets the springs go on settling without a path move; the heading and the load factors stay as
// they were.
void OrgCarMoveModel::OnPathFinished() {
  FixedStepPhysics();
  ApplyTransform();
}

// Full strength within 100 units, which also keeps the division from zero; a quarter of it at 400.
void OrgCarMoveModel::Kick(float strength, const ZVec3& point) {
  for (CDamper& d : m_Dampers) {
    const float distance = ZVec3::Distance(point, d.m_vPos);
    d.Kick(strength * (distance > 100.0f ? 100.0f / distance : 1.0f));
  }
}

// Each call stands before `&& ok`, so one failed field does not stop the others from being tried.
// The four dampers must exist already, so Init has to run before loading.
bool OrgCarMoveModel::Serialize(ISerializerStream& stream) {
  const bool writing = stream.IsWriting();
  bool ok = BaseMoveModel::Serialize(stream);
  if (m_Dampers.size() != std::size_t(NUMBEROFWHEELS)) return false;
  for (CDamper& d : m_Dampers) ok = d.Serialize(stream) && ok;
  ok = SerializeVec3(stream, "m_vPos", m_vPos) && ok;
  ok = SerializeKeyedFloats(stream, "m_mMat", m_mMat.Floats(), 9) && ok;
  ok = SerializeVec3(stream, "m_vFrontAxelPosNew", m_vFrontAxelPosNew) && ok;
  ok = SerializeVec3(stream, "m_vRearAxelPos", m_vRearAxelPos) && ok;
  ok = SerializeVec3(stream, "m_vFrontAxelPos", m_vFrontAxelPos) && ok;
  ok = SerializeVec3(stream, "m_vFrontAxelDistance", m_vFrontAxelDistance) && ok;
  ok = SerializeVec3(stream, "m_vRearAxelDistance", m_vRearAxelDistance) && ok;
  ok = SerializeKeyedInt(stream, "m_iFrontWheelDistance", m_iFrontWheelDistance) && ok;
  ok = SerializeKeyedInt(stream, "m_iRearWheelDistance", m_iRearWheelDistance) && ok;
  ok = SerializeKeyedFloat(stream, "m_fAngle", m_fAngle) && ok;
  ok = SerializeVec3(stream, "m_vOldWheelPos", m_vOldWheelPos[0]) && ok;
  ok = SerializeKeyedFloat(stream, "m_fWheelRotAngle", m_fWheelRotAngle[0]) && ok;
  ok = SerializeKeyedBool(stream, "m_bReversing", m_bReversing) && ok;
  ok = SerializeKeyedFloat(stream, "m_fSteerAngle", m_fSteerAngle) && ok;
  ok = SerializeKeyedFloat(stream, "m_fTiltAngle", m_fTiltAngle[0]) && ok;
  ok = SerializeKeyedFloat(stream, "m_fRollAngle", m_fRollAngle[0]) && ok;
  ok = SerializeKeyedInt(stream, "m_iFrontFindGroundCounter", m_iFrontFindGroundCounter) && ok;
  ok = SerializeKeyedInt(stream, "m_iBackFindGroundCounter", m_iBackFindGroundCounter) && ok;
  ok = SerializeKeyedFloat(stream, "m_fPreUpdateTime", m_fPreUpdateTime) && ok;
  ok = SerializeVec3(stream, "m_vHorDir", m_vHorDir) && ok;
  ok = SerializeVec3(stream, "m_vOldHorDir", m_vOldHorDir) && ok;
  ok = SerializeKeyedFloat(stream, "m_fTurnAngle", m_fTurnAngle) && ok;
  ok = SerializeKeyedFloat(stream, "m_fTurnAngleSpd", m_fTurnAngleSpd) && ok;
  ok = SerializeKeyedFloat(stream, "m_bDampersAtMinLen", m_bDampersAtMinLen) && ok;
  ok = SerializeKeyedFloat(stream, "m_fGravityAccelParam", m_fGravityAccelParam) && ok;
  ok = SerializeKeyedFloat(stream, "m_fGravityTurnSpdParam", m_fGravityTurnSpdParam) && ok;
  ok = SerializeKeyedFloat(stream, "m_fTimeStep", m_fTimeStep) && ok;
  ok = SerializeKeyedFloat(stream, "m_fLeftRightWheelDistX", m_fLeftRightWheelDistX) && ok;
  ok = SerializeKeyedFloat(stream, "m_fFrontBackWheelDistZ", m_fFrontBackWheelDistZ) && ok;
  // From here on the values just read are checked, since one NaN in the pose or the clock would
  // spread into later updates.
  if (writing) return ok;
  const float* floats[] = {
      &m_vPos.x,          m_mMat.Floats(),         &m_vFrontAxelPosNew.x,  &m_vRearAxelPos.x,
      &m_vFrontAxelPos.x, &m_vFrontAxelDistance.x, &m_vRearAxelDistance.x, &m_vOldWheelPos[0].x,
      &m_vHorDir.x,       &m_vOldHorDir.x};
  const int counts[] = {3, 9, 3, 3, 3, 3, 3, 3, 3, 3};
  for (std::size_t i = 0; i < std::size(counts); ++i) ok = ok && AllFinite(floats[i], counts[i]);
  const float scalars[] = {m_fAngle,
                           m_fWheelRotAngle[0],
                           m_fSteerAngle,
                           m_fTiltAngle[0],
                           m_fRollAngle[0],
                           m_fPreUpdateTime,
                           m_fTurnAngle,
                           m_fTurnAngleSpd,
                           m_bDampersAtMinLen,
                           m_fGravityAccelParam,
                           m_fGravityTurnSpdParam,
                           m_fTimeStep,
                           m_fLeftRightWheelDistX,
                           m_fFrontBackWheelDistZ};
  ok = ok && AllFinite(scalars, int(std::size(scalars)));
  // The fixed step divides the time; the load parameters divide the accelerations.
  ok = ok && m_fTimeStep > 0.0f && m_fGravityAccelParam > 0.0f && m_fGravityTurnSpdParam > 0.0f;
  if (!ok) return false;
  // Of the per-wheel arrays only the first element travels: the other wheels take their place
  // where the car now stands (so they do not leap) and the first wheel's spin.
  for (int k = 1; k < NUMBEROFWHEELS; ++k) {
    m_vOldWheelPos[k] = WheelWorldPosition(k);
    m_fWheelRotAngle[k] = m_fWheelRotAngle[0];
  }
  // The targets are not saved; set to the current angles, they hold the lean until
  // ComputeLeanTargets runs again.
  m_fTiltAngle[1] = m_fTiltAngle[0];
  m_fRollAngle[1] = m_fRollAngle[0];
  return true;
}

}  // namespace vq
