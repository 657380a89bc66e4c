/*
 * Drives a vehicle along its follower's path by means of a signed speed and a signed rate of
 * change. Each step checks the distance left, may begin to brake, advances the follower at the
 * present speed, changes the speed for the next frame and finally runs the turn states. StartPath
 * sets the states and runs the first three of these at once, so a follower must be set before it.
 * Braking, halts and turns share one target speed and one rate; the move state and the halt flag
 * decide which of them may write these.
 */
#include "engine/shared/vehicles/movers/PathMover.h"

#include <cmath>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/services/ZGeomSoundEngine.h"
#include "engine/geomsbase/splines/ZSHAPE.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "engine/shared/vehicles/movers/ZMoverOwner.h"
#include "engine/shared/vehicles/pathfollow/PathFinderIF.h"
#include "engine/zstdlib/text/ZMessageId.h"

namespace vq {

namespace {

ZMessageId s_msgPathFinished("PATHFINISHED");

// Stands for "no distance to brake in": any speed stops within one step.
constexpr float kInstantRate = 1e38f;

// `rate` acting against `speed` (none at rest, where there is nothing to brake).
float Against(float speed, float rate) {
  if (speed > 0.0f) return -rate;
  return speed < 0.0f ? rate : 0.0f;
}

bool Finite(float v) { return std::isfinite(v); }

}  // namespace

PathMover::PathMover(ZMoverOwner* owner) : BaseMover(owner) {}

// --- Speed control

void PathMover::SetTargetSpeed(float target, float rate) {
  m_fTargetSpd = target;
  // The caller's sign is ignored: going from 10 to 4 at rate 3 stores -3. Integrate needs the sign
  // to tell from which side the target is reached.
  m_fAcc = target < m_fSpd ? -std::fabs(rate) : std::fabs(rate);
}

float PathMover::BrakeRate(float distance, float speed) const {
  if (!(distance > kTiny)) return kInstantRate;
  // From the rule v * v = 2 * a * d: stopping from 20 within 50 units takes 400 / 50 / 2 = 4.
  const float change = speed - m_fSpd;
  return change * change / distance / 2.0f;
}

void PathMover::Resume() {
  m_fTargetSpd = m_fDefaultSpd;
  m_fAcc = std::fabs(m_fDefaultAcc);
  // A vehicle faster than its default speed has to slow down to it; with a positive rate Integrate
  // would take the target as already passed and jump to it.
  if (m_fSpd > m_fTargetSpd) m_fAcc = -m_fAcc;
  m_eMoveState = kDriving;
  m_bTempStop = false;
  StartEngineLoop();
}

void PathMover::SetSpeedFactor(float speedFactor, float accelerationFactor) {
  // The factors scale the defaults and not the present speed, so repeated calls do not add up: 0.5
  // with a default of 400 gives 200 each time.
  m_fTargetSpd = speedFactor * m_fDefaultSpd;
  const float rate = std::fabs(accelerationFactor * m_fDefaultAcc);
  m_fAcc = m_fTargetSpd < m_fSpd ? -rate : rate;
}

void PathMover::SetDefaults(float speed, float turnSpeed, float acceleration, float deceleration) {
  m_fDefaultSpd = speed;
  m_fDefaultTurnSpd = turnSpeed;
  m_fDefaultAcc = acceleration;
  // Expected to be positive: ApproachStep divides by it, and a negative value would give a
  // negative braking distance.
  m_fDefaultDecc = deceleration;
}

void PathMover::TempStop(float distance) {
  const float rate = distance > kTiny ? m_fSpd * m_fSpd / distance / 2.0f : kInstantRate;
  // A further halt counts only if it brakes at least as hard as the present one. At speed 10, a
  // halt within 25 units sets rate 2, and a later one within 50 units would need only 1 and is
  // ignored.
  if (m_bTempStop && rate < std::fabs(m_fAcc)) return;
  m_fTargetSpd = 0.0f;
  m_fAcc = Against(m_fSpd, rate);
  // A halt that is tightened keeps the time at which it first began.
  if (!m_bTempStop) m_fTempStopStartTime = GameSeconds();
  m_bTempStop = true;
  StopEngine();
}

// --- Path

void PathMover::SetStartPosition(const ZVec3& position) {
  if (m_pPathFinder) m_pPathFinder->SetPosition(position);
}

void PathMover::SetPathObject(ZGEOM* geom) {
  if (!m_pPathFinder) return;
  // A geom that is not a shape clears the follower's shape, just as null does.
  m_pPathFinder->SetShape(geom && geom->IsKindOf<ZSHAPE>() ? static_cast<ZSHAPE*>(geom) : nullptr);
}

ZVec3 PathMover::GetPathPosition() const {
  return m_pPathFinder ? m_pPathFinder->GetPosition() : ZVec3{0.0f, 0.0f, 0.0f};
}

ZVec3 PathMover::GetPathDirection() const {
  return m_pPathFinder ? m_pPathFinder->GetDirection() : ZVec3{0.0f, 0.0f, 0.0f};
}

float PathMover::GetDirectionFactor() const { return m_pPathFinder ? m_pPathFinder->GetDirFactor() : 1.0f; }

void PathMover::StartPath(const ZVec3& destination, bool stopAtDest) {
  if (!m_pPathFinder) {
    Log("vehicles: a path was asked of a mover without a path follower");
    return;
  }
  if (m_pOwner) m_pOwner->SetMoveWithPath(true);
  // The route begins at the follower's own position, so SetStartPosition has to come before this
  // if the vehicle was placed elsewhere.
  m_pPathFinder->SetRoute(m_pPathFinder->GetPosition(), destination);
  m_eMoveState = kDriving;
  m_bStopAtDest = stopAtDest;
  m_bTempStop = false;
  m_bReachedDest = false;
  if (m_pPathFinder->IsInTurn()) {
    // A route can begin inside a turn, in which case the states for seeing it ahead and slowing
    // down are skipped.
    m_eTurnState = kInTurn;
    KeepTurnSound();
  } else {
    m_eTurnState = kStraight;
  }
  if (std::fabs(m_fSpd) < kTiny) SetTargetSpeed(m_fDefaultSpd, m_fDefaultAcc);
  // After false no member may be touched, since the arrival message may have deleted this mover.
  // Step obeys the same rule.
  if (!DistanceStep()) return;
  ApproachStep();
  AdvanceStep(FrameSeconds());
}

// --- The frame

void PathMover::Update() { Step(FrameSeconds()); }

void PathMover::Step(float frameSeconds) {
  // Comes before the idle test so that a parked vehicle keeps its body box and loses its warning
  // box.
  UpdateObstacles();
  if (m_eMoveState == kIdle || !m_pPathFinder) return;
  if (!DistanceStep()) return;
  ApproachStep();
  AdvanceStep(frameSeconds);
  Integrate(frameSeconds);
  TurnStep();
}

bool PathMover::DistanceStep() {
  m_fDistToDest = m_pPathFinder->GetRemainingDistance();
  if (m_fDistToDest <= kArrivedDistance) {
    m_eMoveState = kIdle;
    m_bReachedDest = true;
    // Without m_bStopAtDest the speed is kept, so a path started next goes on without a
    // standstill.
    if (m_bStopAtDest) {
      m_fSpd = 0.0f;
      m_fAcc = 0.0f;
    }
    // The message may end the vehicle, and this mover with it.
    ZGEOM* geom = OwnerGeom();
    return !geom || geom->SendMessageTo(geom, s_msgPathFinished.Id(), 0);
  }
  m_bReachedDest = false;
  // A vehicle the game halted stays halted until the game resumes it.
  if (m_fDistToDest >= kStoppedShort && m_eMoveState == kBraking && m_fSpd <= kTiny && !m_bTempStop) Resume();
  return true;
}

void PathMover::ApproachStep() {
  if (!m_bStopAtDest) return;
  if (m_eMoveState == kDriving) {
    // At speed 20 and deceleration 4 braking begins 400 / 4 / 2 = 50 units before the end. A
    // deceleration of 0 gives no braking distance, and the vehicle stops only on arrival.
    const float brakingDistance = m_fDefaultDecc != 0.0f ? m_fSpd * m_fSpd / m_fDefaultDecc / 2.0f : 0.0f;
    if (m_fDistToDest <= brakingDistance) {
      // The added kBrakeBeyond puts the point of rest past the destination, so that the vehicle is
      // still rolling when it comes within the arrival distance.
      BrakeToRest(BrakeRate(m_fDistToDest + kBrakeBeyond, 0.0f));
      m_eMoveState = kBraking;
      StopEngine();
    }
  } else if (m_eMoveState == kBraking) {
    // Worked out again each frame from the present speed and distance, so that errors from uneven
    // frame steps do not build up.
    BrakeToRest(BrakeRate(m_fDistToDest + kBrakeBeyond, 0.0f));
  }
}

void PathMover::BrakeToRest(float rate) {
  // A halt brakes within its own distance: braking for the destination must not soften it.
  if (m_bTempStop) rate = std::fmax(rate, std::fabs(m_fAcc));
  m_fTargetSpd = 0.0f;
  m_fAcc = Against(m_fSpd, rate);
}

void PathMover::AdvanceStep(float frameSeconds) {
  m_pPathFinder->Advance(m_pPathFinder->GetLength() > 0.0f ? m_fSpd * frameSeconds : 0.0f);
}

void PathMover::Integrate(float frameSeconds) {
  // Has to be tested before the speed changes: being at rest with a rate set marks the moment of
  // setting off.
  if (FindGeomSoundEngine() && std::fabs(m_fSpd) < kTiny && m_fAcc != 0.0f) StartEngine();
  m_fSpd += frameSeconds * m_fAcc;
  // Overshoot is cut back to the target: 9.9 at rate 4 over 0.05 s gives 10.1, which becomes 10
  // with rate 0. The same cut makes kInstantRate a stop at exactly 0.
  if ((m_fAcc > 0.0f && m_fSpd > m_fTargetSpd) || (m_fAcc < 0.0f && m_fSpd < m_fTargetSpd)) {
    m_fSpd = m_fTargetSpd;
    m_fAcc = 0.0f;
  }
}

bool PathMover::IsTurnAhead() {
  const float change = m_fDefaultTurnSpd - m_fSpd;
  // The distance needed to reach turn speed; the look ahead is three times that. From 20 to 10 at
  // rate 5 it is 100 / 5 / 2 = 10, so the path is checked 30 units ahead.
  const float d = m_fDefaultAcc != 0.0f ? change * change / m_fDefaultAcc / 2.0f : 0.0f;
  ZVec3 ahead{0.0f, 0.0f, 0.0f};
  m_pPathFinder->GetDirectionAhead(ahead, 3.0f * d);
  const ZVec3& now = m_pPathFinder->GetDirection();
  // A zero direction has no angle to compare, so it counts as no turn.
  if (ZVec3::LengthSq(ahead) < kTiny || ZVec3::LengthSq(now) < kTiny) return false;
  return ZVec3::AngleBetween(ahead, now) > kTurnAheadAngle;
}

void PathMover::TurnStep() {
  // A halted vehicle keeps its halt: leaving a turn must not set it going again.
  if (m_eMoveState != kDriving || m_bTempStop) return;
  // At most one state changes per frame. A turn runs through the states in order and ends in
  // kStraight, where the next one can be noticed.
  switch (m_eTurnState) {
    case kStraight:
      if (IsTurnAhead()) m_eTurnState = kTurnAhead;
      break;
    case kTurnAhead:
      if (m_fSpd > m_fDefaultTurnSpd) SetTargetSpeed(m_fDefaultTurnSpd, m_fDefaultDecc);
      m_eTurnState = kSlowing;
      break;
    case kSlowing:
      if (m_pPathFinder->IsInTurn()) m_eTurnState = kInTurn;
      break;
    case kInTurn:
      if (m_pPathFinder->IsInTurn())
        KeepTurnSound();
      else
        m_eTurnState = kLeaving;
      break;
    case kLeaving:
      if (m_fSpd < m_fDefaultSpd) SetTargetSpeed(m_fDefaultSpd, m_fDefaultAcc);
      m_eTurnState = kStraight;
      break;
    default:
      m_eTurnState = kStraight;
      break;
  }
}

// --- Saving

bool PathMover::Serialize(ISerializerStream& stream) {
  struct Fields {
    float spd, acc, targetSpd, distToDest;
    bool reachedDest;
    std::int32_t moveState, turnState;
    bool stopAtDest, tempStop;
    float tempStopStartTime, defaultSpd, defaultTurnSpd, defaultAcc, defaultDecc;
    ZVec3 warningBox;
  };
  // Loading overwrites this copy, and the mover's own fields are set only after every value has
  // passed the checks.
  Fields f{m_fSpd,           m_fAcc,
           m_fTargetSpd,     m_fDistToDest,
           m_bReachedDest,   m_eMoveState,
           m_eTurnState,     m_bStopAtDest,
           m_bTempStop,      m_fTempStopStartTime,
           m_fDefaultSpd,    m_fDefaultTurnSpd,
           m_fDefaultAcc,    m_fDefaultDecc,
           m_vWarningBoxSize};
  const bool writing = stream.IsWriting();
  bool ok = true;
  // The follower's data comes first in the stream, so a load without a follower cannot reach the
  // fields behind it.
  if (m_pPathFinder)
    ok = m_pPathFinder->Serialize(stream);
  else if (!writing)
    ok = false;
  // A failed follower stops a load here: what follows would be read at the wrong place.
  if (writing || ok) {
    // Each call stands left of `&& ok` so that it runs even after a failure and the stream stays
    // in step. The order of the calls is the saved order.
    ok = SerializeKeyedFloat(stream, "m_fSpd", f.spd) && ok;
    ok = SerializeKeyedFloat(stream, "m_fAcc", f.acc) && ok;
    ok = SerializeKeyedFloat(stream, "m_fTargetSpd", f.targetSpd) && ok;
    ok = SerializeKeyedFloat(stream, "m_fDistToDest", f.distToDest) && ok;
    ok = SerializeKeyedBool(stream, "m_bReachedDest", f.reachedDest) && ok;
    ok = SerializeKeyedInt(stream, "m_eMoveState", f.moveState) && ok;
    ok = SerializeKeyedInt(stream, "m_eTurnState", f.turnState) && ok;
    ok = SerializeKeyedBool(stream, "m_bStopAtDest", f.stopAtDest) && ok;
    ok = SerializeKeyedBool(stream, "m_bTempStop", f.tempStop) && ok;
    ok = SerializeKeyedFloat(stream, "m_fTempStopStartTime", f.tempStopStartTime) && ok;
    ok = SerializeKeyedFloat(stream, "m_fDefaultSpd", f.defaultSpd) && ok;
    ok = SerializeKeyedFloat(stream, "m_fDefaultTurnSpd", f.defaultTurnSpd) && ok;
    ok = SerializeKeyedFloat(stream, "m_fDefaultAcc", f.defaultAcc) && ok;
    ok = SerializeKeyedFloat(stream, "m_fDefaultDecc", f.defaultDecc) && ok;
    ok = SerializeWarningBox(stream, f.warningBox) && ok;
  }
  if (writing) return ok && !stream.HasError();

  // A NaN speed would slip through Integrate's comparisons and spread to the path position, so
  // values that are not finite are refused, as are states outside their enums.
  ok = ok && Finite(f.spd) && Finite(f.acc) && Finite(f.targetSpd) && Finite(f.distToDest) &&
       f.moveState >= kIdle && f.moveState <= kBraking && f.turnState >= kStraight &&
       f.turnState <= kLeaving && Finite(f.tempStopStartTime) && Finite(f.defaultSpd) &&
       Finite(f.defaultTurnSpd) && Finite(f.defaultAcc) && Finite(f.defaultDecc);
  if (!ok || stream.HasError()) {
    Log("vehicles: a saved path mover does not load: %s",
        m_pPathFinder ? "a field is missing or out of range" : "the vehicle has no path follower");
    return false;
  }
  m_fSpd = f.spd;
  m_fAcc = f.acc;
  m_fTargetSpd = f.targetSpd;
  m_fDistToDest = f.distToDest;
  m_bReachedDest = f.reachedDest;
  m_eMoveState = f.moveState;
  m_eTurnState = f.turnState;
  m_bStopAtDest = f.stopAtDest;
  m_bTempStop = f.tempStop;
  m_fTempStopStartTime = f.tempStopStartTime;
  m_fDefaultSpd = f.defaultSpd;
  m_fDefaultTurnSpd = f.defaultTurnSpd;
  m_fDefaultAcc = f.defaultAcc;
  m_fDefaultDecc = f.defaultDecc;
  m_vWarningBoxSize = f.warningBox;
  // Comes last so that a refused load leaves the registered body box alone.
  RegisterBodyAfterLoad();
  return true;
}

}  // namespace vq
