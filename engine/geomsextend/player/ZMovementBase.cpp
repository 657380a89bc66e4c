/*
 * Carries out a movement mode's frame: Move asks GetMovementInput for a step and a turn,
 * ComputeMovement integrates them with gravity, and ResolveCollisions corrects the result against
 * other players and then the level. Root motion has two other ways in: ApplyRootMotion takes the
 * player's current root transform, while FollowReferenceAnimation measures the root's change
 * against a stored reference. Most of these are virtual, so a derived mode can replace one stage
 * and keep the rest. Loading works on local copies and commits them together at the end.
 */
#include "engine/geomsextend/player/ZMovementBase.h"

#include <cmath>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsextend/player/ZMovementFlags.h"
#include "engine/geomsextend/player/ZMovementPlayer.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"

namespace vq {

namespace movebase {

// Corrections of a swept step larger than this (squared length) end the frame's sweep. Only
// the horizontal part counts: standing on the ground takes the fall out of every step, and
// that must not cut a walk short.
constexpr float kStopCorrectionSq = 1.0f / 8192.0f;
constexpr float kSecondsPerTick = 0.016666668f;


// Row 0 normalised; row 2 = norm(row 1 x row 0); row 1 = norm(row 0 x row 2).
void Reorthonormalize(ZMat3& m) {
  // Row 0 keeps its direction and the other two are rebuilt around it, so rounding errors from
  // repeated turns do not build up into skew or scale.
  ZVec3::Normalize(m.row0);
  ZVec3::Cross(m.row2, m.row1, m.row0);
  ZVec3::Normalize(m.row2);
  ZVec3::Cross(m.row1, m.row0, m.row2);
  ZVec3::Normalize(m.row1);
}

// A rotation read from a save: finite, unit rows at right angles.
bool IsRotation(const ZMat3& m) {
  const ZVec3* rows[3] = {&m.row0, &m.row1, &m.row2};
  for (int i = 0; i < 3; ++i) {
    // The finite test has to come first: a comparison with a NaN is false, so the length and angle
    // tests alone would let one through.
    if (!ZVec3::IsFinite(*rows[i]) || std::fabs(ZVec3::Length(*rows[i]) - 1.0f) > 1e-2f) return false;
    if (std::fabs(ZVec3::Dot(*rows[i], *rows[(i + 1) % 3])) > 1e-2f) return false;
  }
  return true;
}

}  // namespace movebase

ZMovementBase::ZMovementBase(ZMovementPlayer* player, int movementId)
    : m_pPlayer(player), m_lMovementId(movementId) {
  ZMat3::SetIdentity(m_ReferenceRotation);
}

std::uint32_t ZMovementBase::Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation,
                                  ZVec3& newPosition, ZVec3& velocity) {
  // The new transform is only a wish until ResolveCollisions has run; it corrects newPosition and
  // velocity in place.
  ComputeMovement(rotation, position, newRotation, newPosition, velocity);
  return ResolveCollisions(rotation, position, newRotation, newPosition, velocity);
}

float ZMovementBase::SelectAnimation(const Animation::Header*& animation, const ZMat3&, const ZVec3&,
                                     const ZMat3&, const ZVec3&, std::uint32_t&) {
  animation = nullptr;
  return m_fPhase;
}

float ZMovementBase::GetBlendSeconds(const Animation::Header* animation) const {
  return animation ? animation->m_fBlendIn * 0.04f : 0.0f;
}

void ZMovementBase::GetMovementInput(const ZMat3&, const ZVec3&, ZVec3& step, ZVec3& turn) {
  step = ZVec3{0.0f, 0.0f, 0.0f};
  turn = ZVec3{0.0f, 0.0f, 0.0f};
}

ZVec3* ZMovementBase::ComputeMovement(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation,
                                      ZVec3& newPosition, ZVec3& velocity) {
  // Input is per tick, so a frame of 1/30 s counts as 2 ticks and doubles both the turn and the
  // distance. The step was built from the old rotation, so a turn made in this frame steers the
  // next one.
  const float ticks = GetFrameTime() * 60.0f;
  ZVec3 step, turn;
  GetMovementInput(rotation, position, step, turn);
  ZVec3::Scale(turn, ticks);
  newRotation = rotation;
  if (!ZVec3::IsZero(turn)) {
    ZMat3::RotateEuler(newRotation, turn);
    movebase::Reorthonormalize(newRotation);
  }
  // This order matters: the horizontal part is cleared before the step is added, otherwise the
  // walking speed would pile up from frame to frame.
  GetScaledVelocity(velocity, ticks);
  ZVec3::AddTo(velocity, step);
  ZVec3::AddScaled(newPosition, position, velocity, ticks);
  return &velocity;
}

void ZMovementBase::GetScaledVelocity(ZVec3& velocity, float ticks) {
  velocity.x = 0.0f;
  velocity.z = 0.0f;
  // The vertical speed is left standing and grows by gravity times ticks, which is what makes a
  // fall accelerate.
  ZVec3::AddScaledTo(velocity, m_pPlayer->GetGravity(), ticks);
}

void ZMovementBase::UpdateFootsteps(float from, float to) {
  const std::uint32_t flags = m_pPlayer->GetStateFlags();
  if (flags & movement::kNoFootsteps) return;
  // This is an equality and not a bit test: a run combined with any other state flag does not
  // count as running here.
  m_pPlayer->SetRunningFootprints(flags == movement::kRun);
  // A jump of half a cycle or more places no step, and neither does a NaN, because the test is
  // written as a negation.
  if (!(std::fabs(from - to) < 0.5f)) return;
  // The feet come down at phases 0.25 and 0.75, and running the cycle backwards swaps them: 0.2 to
  // 0.3 places foot 1, 0.3 to 0.2 places foot 0. The bounds are half open, so a phase that stops
  // exactly on 0.25 and then goes on places one step, not two.
  if ((from <= 0.25f && 0.25f < to) || (from > 0.75f && 0.75f >= to)) m_pPlayer->PlaceFootstep(1);
  if ((from <= 0.75f && 0.75f < to) || (from > 0.25f && 0.25f >= to)) m_pPlayer->PlaceFootstep(0);
}

std::uint32_t ZMovementBase::ResolveCollisions(const ZMat3& rotation, const ZVec3& position,
                                               ZMat3& newRotation, ZVec3& newPosition, ZVec3& velocity) {
  // Other players push this one out of their width.
  ZMovementPlayer::OtherPlayer others[4];
  // Players are pushed apart before the level is swept, so that the sweep also covers the push and
  // can stop it at a wall.
  const int count = m_pPlayer->GetOtherPlayers(others, 4);
  for (int i = 0; i < count && i < 4; ++i) {
    ZVec3 d;
    ZVec3::Sub(d, newPosition, others[i].position);
    // Players far enough above or below are ignored. After this test the height is dropped from d,
    // which keeps the push horizontal.
    if (!(2.0f * others[i].halfHeight > std::fabs(d.y))) continue;
    d.y = 0.0f;
    const float r = others[i].halfWidth;
    const float distance = ZVec3::Length(d);
    // The push grows with the overlap: at half width 40 and distance 20 the factor is 20 / 20, so
    // d is added once and the distance becomes 40.
    if (r > 0.0f && distance < r) ZVec3::AddScaledTo(newPosition, d, (r - distance) / (r * 0.5f));
  }

  ZCollisionObject& object = m_pPlayer->GetCollisionObject();
  const std::uint32_t hits = CollideWithWorld(object, rotation, position, newRotation, newPosition, velocity);

  ZVec3 adjustedPosition, adjustedHalf;
  // Asked after the sweep, which has already used the old half size; the replacement position is
  // taken as it is and not swept again.
  if (AdjustCollisionSize(adjustedPosition, adjustedHalf, newPosition, m_pPlayer->GetCollisionHalfSize())) {
    newPosition = adjustedPosition;
    m_pPlayer->SetCollisionHalfSize(adjustedHalf);
  }

  if (object.groundContact) {
    // A ground material of 0 is passed on as 1, so the player is given a nonzero material whenever
    // it touches ground.
    m_pPlayer->SetContactMaterial(object.groundMaterial ? object.groundMaterial : 1u);
    m_pPlayer->SetOnGround(true);
  } else {
    m_pPlayer->SetOnGround(false);
  }
  return hits;
}

std::uint32_t ZMovementBase::CollideWithWorld(ZCollisionObject& object, const ZMat3&, const ZVec3& position,
                                              ZMat3&, ZVec3& newPosition, ZVec3& velocity) {
  if (!m_pPlayer->IsMovementFree()) return 0;
  if (!ZVec3::IsFinite(position) || !ZVec3::IsFinite(newPosition)) {
    // A position that is not a number would carry into every frame after it.
    newPosition = position;
    velocity = ZVec3{0.0f, 0.0f, 0.0f};
    return 0;
  }
  if (!m_pCollisionQuery) return 0;
  // What was gathered before the move was known may not reach as far as the move goes.
  m_pPlayer->GatherAroundMove(*m_pCollisionQuery, position, newPosition);
  object.owner = m_pPlayer->GetMovementRecord();
  const ZVec3& half = m_pPlayer->GetCollisionHalfSize();
  ZVec3 move;
  ZVec3::Sub(move, newPosition, position);
  float largest = std::fmax(std::fabs(move.x), std::fmax(std::fabs(move.y), std::fabs(move.z)));
  if (largest > kMaxAxisMove) largest = 1.0f;
  // The largest axis decides: 25 units give ceil(2.5) = 3 steps. A move cut to 1 by the guard
  // above gives a single step, which still spans the full distance. No move at all gives 0 and is
  // also handled by the single query below, so contacts are still looked for.
  const int steps = int(std::ceil(largest * kSweepStepsPerUnit));
  if (steps <= 1) return m_pCollisionQuery->MoveBox(object, position, newPosition, half, velocity);

  ZVec3 step;
  ZVec3::ScaleTo(step, move, 1.0f / float(steps));
  ZVec3 point = position;
  ZVec3 made{0.0f, 0.0f, 0.0f};
  std::uint32_t hits = 0;
  for (int i = 0; i < steps; ++i) {
    ZVec3 wanted;
    ZVec3::Add(wanted, point, step);
    // MoveBox receives the wanted end point and corrects it in place, so a copy of the wish is
    // kept to measure the correction.
    ZVec3 reached = wanted;
    hits |= m_pCollisionQuery->MoveBox(object, point, reached, half, velocity);
    ZVec3 moved;
    ZVec3::Sub(moved, reached, point);
    ZVec3::AddTo(made, moved);
    // The next step starts from where the box really got to, while its direction and length stay
    // those of the original move.
    point = reached;
    const float dx = reached.x - wanted.x, dz = reached.z - wanted.z;
    // The limit is about 0.011 units. Past it the remaining steps are dropped and the body stays
    // at the point reached.
    if (dx * dx + dz * dz > movebase::kStopCorrectionSq) break;
  }
  newPosition = point;
  const float dt = GetFrameTime();
  // Velocity is rebuilt from the distance really made, in units per tick: 12 units in 1/30 s give
  // a factor of 0.5 and thus 6. With no frame time the velocity left by MoveBox stands.
  if (dt > 0.0f) ZVec3::ScaleTo(velocity, made, movebase::kSecondsPerTick / dt);
  return hits;
}

void ZMovementBase::ApplyRootMotion(const ZMat3& rotationIn, const ZVec3& positionIn, ZMat3& newRotation,
                                    ZVec3& newPosition) {
  // Copies: the new transform may be the old one's own storage.
  const ZMat3 rotation = rotationIn;
  const ZVec3 position = positionIn;
  ZMat3 delta;
  ZVec3 deltaPosition;
  if (!m_pPlayer->GetRootMotionTransform(delta, deltaPosition)) {
    newRotation = rotation;
    newPosition = position;
    return;
  }
  const float frameTime = m_pPlayer->GetEngineFrameTime();
  // A mode with its own time step takes only its part of the frame's root motion: a step of 0.01 s
  // in a frame of 0.02 s takes half the turn and half the distance. Without frame time the whole
  // transform is applied.
  const float share = frameTime > 0.0f ? GetFrameTime() / frameTime : 1.0f;
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  ZMat3 turn;
  ZMat3::Interpolate(turn, identity, delta, share);
  ZMat3::MulRotateVec(newRotation, turn, rotation);
  ZVec3 local, world;
  ZVec3::ScaleTo(local, deltaPosition, share);
  // The root's displacement is local to the player, so it is carried into the world with the
  // rotation held before this frame's turn.
  ZMat3::RotateVec(world, local, rotation);
  ZVec3::Add(newPosition, position, world);
}

const Animation::Header* ZMovementBase::GetAnimation(ZAnimSlotId id) { return m_pPlayer->GetAnimation(id); }

void ZMovementBase::SetReferenceAnimation(const Animation::Header* animation, float frame) {
  // Without an animation the reference becomes identity at the origin, so the next follow would
  // measure the root's full transform.
  if (animation) {
    m_pPlayer->GetAnimationRootTransform(m_ReferenceRotation, m_vReferencePosition, animation, frame);
  } else {
    ZMat3::SetIdentity(m_ReferenceRotation);
    m_vReferencePosition = ZVec3{0.0f, 0.0f, 0.0f};
  }
  m_fReferenceFrame = frame;
}

void ZMovementBase::FollowReferenceAnimation(const Animation::Header* animation, float frame,
                                             const ZMat3& rotationIn, const ZVec3& positionIn,
                                             ZMat3& newRotation, ZVec3& newPosition, ZVec3& displacement,
                                             std::uint32_t) {
  // Copies: the new transform may be the old one's own storage.
  const ZMat3 rotation = rotationIn;
  const ZVec3 position = positionIn;
  ZMat3 root;
  ZVec3 rootPosition;
  // The animation goes to the player unchecked. Call SetReferenceAnimation before following
  // another animation or jumping to another frame, or the gap between the two root poses is
  // applied as movement.
  m_pPlayer->GetAnimationRootTransform(root, rootPosition, animation, frame);
  // The root's move since the reference, in the reference's frame, carried into the player's.
  ZVec3 change, local, world;
  ZVec3::Sub(change, rootPosition, m_vReferencePosition);
  ZMat3::InvRotateVec(local, change, m_ReferenceRotation);
  ZMat3::RotateVec(world, local, rotation);
  ZVec3::Add(newPosition, position, world);
  // The root's turn since the reference, applied to the player's rotation.
  ZMat3 turn;
  ZMat3::MulInvRotateVec(turn, root, m_ReferenceRotation);
  ZMat3::MulRotateVec(newRotation, turn, rotation);
  // The reference moves up only after both differences are taken, so each call applies just the
  // new part: a root going from 10 to 14 moves the body by 4, and the next call measures from 14.
  m_ReferenceRotation = root;
  m_vReferencePosition = rootPosition;
  m_fReferenceFrame = frame;
  ZVec3::Sub(displacement, newPosition, position);
}

float ZMovementBase::GetFrameTime() const {
  return m_fTimeStep != 0.0f ? m_fTimeStep : m_pPlayer->GetEngineFrameTime();
}

float ZMovementBase::GetModeTime() const {
  // Game ticks run at 1024 per second here, unlike the movement ticks of 1/60 s: 2048 of them are
  // 2 seconds.
  return m_fStartTime != 0.0f ? m_fStartTime : float(m_pPlayer->GetGameTicks()) / 1024.0f;
}

ZAnimSlotId ZMovementBase::LookupAnimationId(const char* name) const {
  return m_pPlayer->LookupAnimationId(name);
}

void ZMovementBase::Serialize(ISerializerStream* stream) {
  ISerializerStream& s = *stream;
  ZMat3 rotation = m_ReferenceRotation;
  ZVec3 position = m_vReferencePosition;
  float frame = m_fReferenceFrame;
  // The player is written as a geom reference; on reading the value is consumed to keep the
  // sequence but m_pPlayer stays as constructed.
  std::int32_t player = std::int32_t(m_pPlayer->GetMovementGeomRef());
  float phase = m_fPhase;
  std::int32_t id = m_lMovementId;
  float start = m_fStartTime;
  float step = m_fTimeStep;
  bool enabled = m_bEnabled;
  bool ok = SerializeKeyedFloats(s, "m_ReferenceRotation", &rotation.row0.x, 9);
  // The call stands before "&& ok" so that each key is still read after an earlier failure.
  // Writing and reading share this sequence, so a change to it changes the save format.
  ok = SerializeKeyedFloats(s, "m_vReferencePosition", &position.x, 3) && ok;
  ok = SerializeKeyedFloat(s, "m_fReferenceFrame", frame) && ok;
  ok = SerializeKeyedInt(s, "m_pPlayer", player) && ok;
  ok = SerializeKeyedFloat(s, "m_fPhase", phase) && ok;
  ok = SerializeKeyedInt(s, "m_lMovementId", id) && ok;
  ok = SerializeKeyedFloat(s, "m_fStartTime", start) && ok;
  ok = SerializeKeyedFloat(s, "m_fTimeStep", step) && ok;
  ok = SerializeKeyedBool(s, "m_bEnabled", enabled) && ok;
  if (s.IsWriting()) return;
  // Cleared on every read, because derived modes test it after this call to learn whether the base
  // part was refused.
  m_bLoadRefused = false;
  // Nothing of a damaged save is taken: a mode runs on with what it had.
  const bool valid = ok && !s.HasError() && movebase::IsRotation(rotation) && ZVec3::IsFinite(position) &&
                     std::isfinite(frame) && phase >= 0.0f && phase < 1.0f && id == m_lMovementId &&
                     start >= 0.0f && std::isfinite(start) && step >= 0.0f && step <= 1.0f;
  if (!valid) {
    Log("Save game: the player's movement mode %d is damaged; the load fails", m_lMovementId);
    m_pPlayer->RefuseMovementLoad();
    m_bLoadRefused = true;
    return;
  }
  m_ReferenceRotation = rotation;
  m_vReferencePosition = position;
  m_fReferenceFrame = frame;
  m_fPhase = phase;
  m_fStartTime = start;
  m_fTimeStep = step;
  m_bEnabled = enabled;
}

}  // namespace vq
