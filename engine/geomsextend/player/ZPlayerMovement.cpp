// ZPlayer: the frame update, the choice of the movement mode and the frame's movement step,
// riding the geom stood on, posing the mode's animation and placing the player.
#include <algorithm>
#include <cmath>

#include "common/basic/ZAssert.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/player/ZMovementBase.h"
#include "engine/geomsextend/player/ZPlayer.h"
#include "engine/boids/ZHumanBoid.h"
#include "engine/navigation/pf4/ZInterface.h"
#include "engine/navigation/ZPathFinderAccess.h"

namespace vq {

namespace playermove {

constexpr float kTwoPi = 6.2831853f;
// The walker may not pull the player further than this (squared, horizontally).
constexpr float kWalkerHoldDistanceSq = 10000.0f;
// The gathering box around a move: margins beyond the player's box, and more sideways while
// a geom pushes.
const ZVec3 kQueryMargin{25.0f, 50.0f, 25.0f};
constexpr float kPushMargin = 50.0f;
// A record flag: the geom is a moving platform the player may stand on.
constexpr std::uint32_t kRecordMovingPlatform = 0x100;
// Vertical speed of a platform that counts as rising or falling (units a second).
constexpr float kPlatformSpeed = 10.0f;
// Placing the player: the ground is looked for from this far above to this far below.
constexpr float kPlaceAbove = 50.0f;
constexpr float kPlaceBelow = 10.0f;
constexpr std::uint32_t kCollectBlocking = 0x20;

float GameSeconds() {
  const ZSceneServices* scene = FindSceneServices();
  return scene ? float(scene->GetGameTime()) / 1024.0f : 0.0f;
}

}  // namespace playermove

// --- The frame

void ZPlayer::OnFrameUpdate() {
  // The game clock's step since the previous frame update (0 on the first).
  if (const ZSceneServices* scene = FindSceneServices()) {
    const EngineTicks now = scene->GetGameTime();
    m_fFrameSeconds = m_LastFrameTicks >= 0 && now > m_LastFrameTicks ? float(now - m_LastFrameTicks) / 1024.0f : 0.0f;
    m_LastFrameTicks = now;
  }
  if (m_pWalker) m_pWalker->m_eState = ZBoid::kNoClamp;
  if (m_bAnimationOnly) {
    ZIKLNKOBJ::OnFrameUpdate();
    return;
  }
  if (!m_bInitialised) return;
  if (ZGROUP* group = m_pBaseGeom->GetParentGroup(); group && (group->m_pBaseGeom->GetFlags() & kGeomHidden)) return;

  UpdateControls();
  UpdateAnimation(-1.0f);

  ZMat3 viewRotation;
  ZVec3 viewPosition;
  GetViewTransform(viewRotation, viewPosition);
  if (!IsInCutSequence() && m_bLastPositionValid && GetBoidWeight() != 0.0f) {
    // The walker's avoidance does not drift the player: the last position holds horizontally.
    const float dx = m_vLastPosition.x - viewPosition.x;
    const float dz = m_vLastPosition.z - viewPosition.z;
    if (dx * dx + dz * dz < playermove::kWalkerHoldDistanceSq) {
      viewPosition.x = m_vLastPosition.x;
      viewPosition.z = m_vLastPosition.z;
    }
  }

  ZMat3 newRotation = viewRotation;
  ZVec3 newPosition = viewPosition;
  ZVec3 velocity{0.0f, 0.0f, 0.0f};
  ApplyRootMotionMovement(viewRotation, viewPosition, newRotation, newPosition, velocity);
  UpdateMovement(viewRotation, viewPosition, newRotation, newPosition);
  if (m_bHoldInPlace) {
    newRotation = viewRotation;
    newPosition = viewPosition;
  }

  if (m_pWalker) {
    ZVec3 feet = newPosition;
    feet.y -= m_fHeightOffset;
    m_pWalker->SyncToPosition(feet, GetEngineFrameTime());
  }
  m_vLastPosition = newPosition;
  m_bLastPositionValid = true;
  if (m_pWalker && GetBoidWeight() != 0.0f) {
    newPosition.x += m_pWalker->GetPush().x;
    newPosition.z += m_pWalker->GetPush().y;
  }

  const float dt = GetEngineFrameTime();
  if (dt > 0.0f) {
    const float dx = newPosition.x - viewPosition.x;
    const float dz = newPosition.z - viewPosition.z;
    const float speed = std::sqrt(dx * dx + dz * dz) / dt;
    m_WalkBob.cycleLength = kBobCycleLength;
    m_WalkBob.gain = kBobGain;
    m_WalkBob.amplitude = 0.1f * kBobGain * std::min(speed, 600.0f) + 0.9f * m_WalkBob.amplitude;
    m_WalkBob.phase += m_WalkBob.amplitude * (1.0f / kBobGain) * (playermove::kTwoPi / kBobCycleLength) * dt;
  }

  ZVec3 forward = newRotation.row0;
  forward.y = 0.0f;
  ZMat3 facing;
  ZMat3::SetFromDirection(facing, &forward, nullptr);
  MoveToPosition(facing, newPosition);
  // Wading through water ripples it.
  if (ZWaterSurfaces* water = GetWaterSurfaces()) {
    ZVec3 feet = newPosition;
    feet.y -= m_fHeightOffset;
    WadeThroughWater(*water, feet, IsRunning(), m_Wake);
  }
  ReservedB();
}

// --- The movement step

void ZPlayer::SetQueryBoxAroundMove(ZCollisionQuery& query, const ZVec3& start, const ZVec3& target) const {
  ZVec3 centre, half;
  ZVec3::Add(centre, start, target);
  ZVec3::Scale(centre, 0.5f);
  half = ZVec3{std::fabs(target.x - start.x) * 0.5f, std::fabs(target.y - start.y) * 0.5f,
               std::fabs(target.z - start.z) * 0.5f};
  ZVec3::Add(half, half, m_vCollisionHalfSize);
  ZVec3::Add(half, half, playermove::kQueryMargin);
  if (m_Push.active) {
    half.x += playermove::kPushMargin;
    half.z += playermove::kPushMargin;
  }
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  query.SetBox(identity, centre, half);
}

void ZPlayer::GatherAroundMove(ZCollisionQuery& query, const ZVec3& start, const ZVec3& target) {
  SetQueryBoxAroundMove(query, start, target);
  if (m_bMovementFree) query.Collect(playermove::kCollectBlocking);
  if (m_Push.active && m_Push.record) {
    // The pushing geom's box at the end of its move this frame, in the world.
    query.AddSolidBox(m_Push.endRotation, m_Push.endCentre, m_Push.halfSize, m_Push.record);
  }
}

void ZPlayer::ApplyRootMotionMovement(const ZMat3& viewRotation, const ZVec3& viewPosition, ZMat3& newRotation,
                                      ZVec3& newPosition, ZVec3& velocity) {
  newRotation = viewRotation;
  newPosition = viewPosition;

  // 1. The mode: the highest that wants to run, when the current one lets go; the animation
  // mode for this frame while root motion moves the player.
  ZMovementBase* mode = m_pCurrentMode;
  if (!IsRootMotionDriving()) {
    for (int id = int(std::min<std::uint32_t>(m_nHighestModeId, kMaxModes - 1)); id >= 1; --id) {
      ZMovementBase* candidate = m_pModeTable[id];
      if (!candidate || !candidate->IsActive(viewRotation, viewPosition, m_vDesiredDirection)) continue;
      if (candidate != m_pCurrentMode && (!m_pCurrentMode || m_pCurrentMode->Reset(false))) {
        if (m_pCurrentMode) m_pCurrentMode->Leave();
        SetMovementMode(id);
        m_pCurrentMode->Enter();
      }
      break;
    }
    mode = m_pCurrentMode;
  } else {
    mode = m_pModeTable[kModeAnimation];
  }
  if (!mode) return;

  // 2. The collision query, lent to the mode for the move.
  ZCollisionBase& world = GetCollisionWorld();
  ZCollisionQuery* query = world.IsQueryActive() ? nullptr : world.BeginQuery(kMoveQueryBytes);

  // 3. Riding: the transform kept relative to the moving geom stood on.
  ZMat3 startRotation = viewRotation;
  ZVec3 startPosition = viewPosition;
  if (ZGEOM* contact = GetGeomFromRef(GetContactGeom()); contact && contact->m_pBaseGeom->IsDynamicOrOwned()) {
    startRotation = m_ContactRotation;
    startPosition = m_vContactPosition;
    contact->m_pBaseGeom->TransformToWorld(startRotation, startPosition);
  }

  // 4. The move, in a box around where it may go.
  const float dt = GetEngineFrameTime();
  if (query) {
    ZVec3 guess = startPosition;
    const float ticks = dt * 60.0f;
    guess.x += velocity.x * ticks;
    guess.y += (velocity.y + m_vGravity.y * ticks) * ticks;
    guess.z += velocity.z * ticks;
    GatherAroundMove(*query, startPosition, guess);
  }
  mode->SetCollisionQuery(query);
  mode->SetStartTime(playermove::GameSeconds());
  mode->SetTimeStep(dt);
  mode->Move(startRotation, startPosition, newRotation, newPosition, velocity);
  m_Push.active = false;

  // 5. Speed.
  ZVec3 moved;
  ZVec3::Sub(moved, newPosition, viewPosition);
  m_fSpeed = dt > 0.0f ? ZVec3::Length(moved) / dt : 0.0f;

  // 6. The geom stood on: a moving one becomes the contact geom; level ground or a still geom
  // ends the ride.
  if (m_CollisionObject.groundContact) {
    ZBaseGeom* ground = m_CollisionObject.groundRecord;
    ZGEOM* geom = ground ? ground->GetGeom() : nullptr;
    const ZGEOMREF ref = geom ? GetRefFromGeom(geom) : 0;
    if (geom && ground->IsDynamicOrOwned()) {
      if (ref != GetContactGeom()) SetContactGeom(ref);
    } else if (GetContactGeom()) {
      SetContactGeom(0);
    }
  }
  if (GetContactGeom()) {
    // Ride on from where the move ended.
    SetContactTransform(newRotation, newPosition);
  }

  // 7. Standing on a moving platform, rising or falling.
  m_StateFlags &= ~kStateMovingGeomMask;
  if (ZGEOM* contact = GetGeomFromRef(GetContactGeom());
      contact && (contact->m_pBaseGeom->GetFlags() & playermove::kRecordMovingPlatform)) {
    m_StateFlags |= kStateOnMovingGeom;
    const float rise = dt > 0.0f ? (newPosition.y - viewPosition.y) / dt : 0.0f;
    if (rise > playermove::kPlatformSpeed)
      m_StateFlags |= kStateMovingGeomRising;
    else if (rise < -playermove::kPlatformSpeed)
      m_StateFlags |= kStateMovingGeomFalling;
  }

  // 8. The query goes back.
  mode->SetCollisionQuery(nullptr);
  if (query) world.EndQuery(query);
  mode->SetStartTime(0.0f);
  mode->SetTimeStep(0.0f);
  mode->ReservedA();
}

// --- Posing

bool ZPlayer::UpdateMovement(const ZMat3& viewRotation, const ZVec3& viewPosition, const ZMat3& newRotation,
                             const ZVec3& newPosition) {
  if (!IsRootMotionDriving() && m_pCurrentMode) {
    const Animation::Header* animation = nullptr;
    std::uint32_t flags = 0;
    const float phase =
        m_pCurrentMode->SelectAnimation(animation, viewRotation, viewPosition, newRotation, newPosition, flags);
    if (phase < m_fMovementPhase && animation) {
      // A new cycle: the animation's sound starts again.
      Animation::ActiveAnimation* channel = FindActiveAnimationByHeader(animation);
      if (channel) PlayAnimationSound(std::int32_t(animation->m_CharacterWord12), (animation->m_Flags & Animation::kFlagAim) != 0,
                                      channel, 0.0f, false, channel->m_iPlayId);
    }
    m_fMovementPhase = phase;
    if (!animation) animation = m_pLastAnimation;
    if (animation && !(m_StateFlags & kStateDown)) {
      if (animation != m_pLastAnimation) {
        m_pLastAnimation = animation;
        m_fLastAnimationTime = playermove::GameSeconds();
      }
      SetPoseFromAnimation(animation, phase, m_pCurrentMode->GetBlendSeconds(animation), false, flags);
      if (!m_pCurrentMode->SuppressesUpperBody()) UpdateMovementFlags(phase);
    }
  }
  UpdateAction();
  return true;
}

void ZPlayer::UpdateMovementFlags(float phase) {
  ZAnimSlotId ids[2] = {-1, -1};
  std::uint32_t flags = 0;
  GetUpperBodyPose(ids, flags, 0);
  if (const Animation::Header* first = GetAnimation(ids[0])) {
    const float value = (m_StateFlags & (kStateMoving | kStateRunning)) ? phase : 0.0f;
    SetPoseFromAnimation(first, value, first->m_fBlendIn * 0.04f, false, flags);
  }
  if (const Animation::Header* second = GetAnimation(ids[1])) SetPoseFromAnimation(second, 0.0f, 0.0f, false, flags);
}

// --- Placing

void ZPlayer::SetWorldTransform(const ZMat3& rotation, const ZVec3& position) {
  ZVec3 placed = position;
  if (!IsInCutSequence()) {
    ZCollisionBase& world = GetCollisionWorld();
    ZCollisionQuery* query = world.IsQueryActive() ? nullptr : world.BeginQuery(kPlaceQueryBytes);
    ZMovementBase* stand = m_pModeTable[kModeStand];
    SetContactGeom(0);
    bool grounded = false;
    if (query && stand) {
      ZVec3 above = placed, below = placed;
      above.y += playermove::kPlaceAbove;
      below.y -= playermove::kPlaceBelow;
      SetQueryBoxAroundMove(*query, above, below);
      query->Collect(playermove::kCollectBlocking);
      stand->SetCollisionQuery(query);
      ZMat3 endRotation = rotation;
      ZVec3 end = below;
      ZVec3 velocity{0.0f, 0.0f, 0.0f};
      const std::uint32_t hit = stand->CollideWithWorld(m_CollisionObject, rotation, above, endRotation, end, velocity);
      stand->SetCollisionQuery(nullptr);
      if (hit) {
        placed = end;
        grounded = true;
      }
    }
    SetOnGround(grounded);
    m_vDesiredDirection = ZVec3{0.0f, 0.0f, 0.0f};
    if (query) world.EndQuery(query);
  }
  UpdateMovement(rotation, placed, rotation, placed);
  MoveToPosition(rotation, placed);
  UpdateIK();
}

void ZPlayer::MoveToPosition(const ZMat3& rotation, const ZVec3& position) {
  ZVec3 feet = position;
  feet.y -= m_fHeightOffset;
  if (PF4::ZInterface* pathFinder = GetWalkerPathFinder(); pathFinder && m_WalkerRecord.IsRegistered())
    pathFinder->UpdateAgent(m_WalkerRecord, feet);
  if (ZGROUP* group = m_pBaseGeom->GetParentGroup())
    group->m_pBaseGeom->SetWorldTransform(rotation, feet);
  else
    m_pBaseGeom->SetWorldTransform(rotation, feet);
}

}  // namespace vq
