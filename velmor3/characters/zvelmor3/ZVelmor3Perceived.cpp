// What the NPCs perceive of the player: the two words of his perceived state and their sending,
// the exposure meter, the concealment of a held weapon from the nearest watcher and the blood
// trail of a dragged body.
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "common/basic/ZAssert.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/marks/ZBloodTrails.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/hands/ZCharacterVision.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/math/ZLineTest.h"
#include "velmor3/background/blood/ZBloodPoolRegistry.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace velmor3perceived {

// Movement ids of climbing: walls, hugging a wall, a fence, the ladder and the drain pipe.
constexpr std::int32_t kClimbingModes[] = {10, 11, 15, 17, 18};
constexpr std::int32_t kModeOnTable = 24;
// Right-hand items whose use alarms nobody: the remote bomb trigger and the fibre wire.
constexpr std::int32_t kItemRemoteTrigger = 9;
constexpr std::int32_t kItemFibreWire = 38;
// Moving ahead or to a side (the state bits a run needs).
constexpr std::uint32_t kStateStrideBits = 0x19;
// Below this smoothed light the posture counts; the light's share of the darkness factor.
constexpr float kDarkLight = 0.4f;
constexpr float kDarknessScale = 2.5f;
constexpr float kSmoothing = 0.1f;
// A watcher within this angle of his facing sees his back; within the second his side.
constexpr float kBehindAngle = 0.7853982f;
constexpr float kSideAngle = 2.3561945f;
// The probe for a trail mark starts this far above the body.
constexpr float kTrailProbeHeight = 100.0f;
constexpr float kTrailFirstDelay = 2.0f;
constexpr float kTrailDelaySpread = 3.0f;
constexpr float kTrailMarkInterval = 1.0f;
constexpr float kRadiansToDegrees = 57.29578f;

std::int32_t NowTicks() {
  const ZSceneServices* scene = FindSceneServices();
  return scene ? std::int32_t(scene->GetGameTime()) : 0;
}

float NowSeconds() { return float(NowTicks()) / 1024.0f; }

const char* ConcealPath(std::int32_t pose, bool knife, bool crouched) {
  if (pose == ZVelmor3::kConcealFront && crouched) pose = ZVelmor3::kConcealSide;
  switch (pose) {
    case ZVelmor3::kConcealBehind:
      return knife ? "/UB/UB_Hide_Knife_Behind" : "/UB/UB_Hold_Gun_Behind";
    case ZVelmor3::kConcealFront:
      return knife ? "/UB/UB_Hide_Knife_Front" : "/UB/UB_Hold_Gun_Front";
    case ZVelmor3::kConcealSide:
      return knife ? "/UB/UB_Hide_Knife_Side" : "/UB/UB_Hold_Gun_Side";
    default:
      return nullptr;
  }
}

}  // namespace velmor3perceived

using namespace velmor3perceived;

// --- Posture

bool ZVelmor3::IsRunning() const {
  return GetMovementSpeedPrc() >= kRunFraction && (GetStateFlags() & kStateStrideBits) != 0;
}

bool ZVelmor3::IsSneaking() const {
  return (m_nStanceFlags & kStanceCrouchedAny) != 0 && (GetStateFlags() & kStateMoveInput) != 0;
}

bool ZVelmor3::IsCrouchedStill() const {
  return (m_nStanceFlags & kStanceCrouchedAny) != 0 && (GetStateFlags() & kStateMoveInput) == 0;
}

// --- The perceived state

void ZVelmor3::UpdateSeenStateFlags() {
  using namespace seenstate;
  std::uint32_t w2 = 0;
  if (IsFiring()) {
    ZItem* right = GetRightHandItem();
    const std::int32_t type = HandItemType(right);
    ZWQ3LevelControl* control = CurrentLevelControl();
    if (type != kItemRemoteTrigger && type != kItemFibreWire && !(control && right && control->IsMissionWeapon(right)))
      w2 |= kFiring;
  }
  if (IsInjecting()) w2 |= kInjecting;
  if (m_bStrangulating) w2 |= kStrangling;
  if (m_bPunching) w2 |= kPunching;
  if (m_bPushing) w2 |= kPushing;
  if (IsThrowRunning()) w2 |= kThrowing;

  std::uint32_t w1 = kBase;
  if (IsSneaking()) w1 |= kSneaking;
  if (IsCrouchedStill()) w1 |= kCrouchedStill;
  if (m_bChangingClothes && !m_bChangingClothesAllowed) w1 |= kChangingClothes;
  if (GetStateFlags() & kStateDragging) w1 |= kDragging;
  if (m_bLockPicking) w1 |= kLockPicking;
  if (!HeldItemsFitOutfit()) w1 |= kItemsBetrayOutfit;
  if (IsRunning()) w1 |= kRunning;
  if (IsTrespassing()) w1 |= kTrespassing;
  const std::int32_t mode = GetMovementModeId();
  bool climbing = m_bClimbingHatch;
  for (std::int32_t id : kClimbingModes) climbing = climbing || mode == id;
  if (climbing) w1 |= kClimbing;
  if (m_pHostage) w1 |= kHostage;
  if (m_nStanceFlags & kStanceHidden) w1 |= kHidden;
  if (IsInPeekHoleCamera()) w1 |= kPeeking;
  if (w2 & kViolentMask) w1 |= kViolent;
  m_nSeenFlags1 = w1;
  m_nSeenFlags2 = w2;
  UpdateFootprints();
}

// --- Footprints

float ZVelmor3::s_fLastFootprintCheck = -1.0f;
ZVec3 ZVelmor3::s_vLastFootprint{FLT_MAX, FLT_MAX, FLT_MAX};

void ZVelmor3::GetFootPosition(ZVec3& out) {
  ZMat3 rotation;
  ZVec3 position;
  const int bone = GetFootBone1();
  if (bone >= 0 && GetBoneTransform(bone, rotation, position)) {
    m_pBaseGeom->TransformToWorld(rotation, position);
    out = position;
    return;
  }
  GetWorldPosition(out);
}

void ZVelmor3::UpdateFootprints() {
  ZWQ3GameData* game = ZWQ3GameData::Get();
  ZBloodPoolRegistry* pools = game ? game->m_pBloodPools : nullptr;
  if (!pools) return;
  if (!(GetStateFlags() & kStateInMotion)) {
    s_fLastFootprintCheck = -1.0f;
    s_vLastFootprint = ZVec3{FLT_MAX, FLT_MAX, FLT_MAX};
    return;
  }
  const float now = NowSeconds();
  const bool running = IsRunning();
  const float interval = running ? kFootprintRunInterval : kFootprintWalkInterval;
  if (s_fLastFootprintCheck >= 0.0f && now - s_fLastFootprintCheck < interval) return;
  s_fLastFootprintCheck = now;
  ZVec3 foot;
  GetFootPosition(foot);
  float level = 0.0f;
  std::int32_t kind = 0;
  if (!pools->FindPoolUnder(foot, level, kind)) {
    m_bLeavingFootprints = false;
    return;
  }
  // The last print is compared as floats: the largest float (none yet) is always far off.
  const bool moved = std::fabs(double(foot.x) - double(s_vLastFootprint.x)) > kFootprintSpacing ||
                     std::fabs(double(foot.z) - double(s_vLastFootprint.z)) > kFootprintSpacing;
  if (foot.y < level && moved) {
    pools->AddFootprint(foot, kind, running);
    s_vLastFootprint = foot;
  }
  m_bLeavingFootprints = true;
}

int ZVelmor3::SendToSeers(std::uint32_t message, const ZVelmorSeenState& data) {
  ICharacterVision* vision = FindCharacterVision();
  if (!vision) return 0;
  ZGEOM* seers[kMaxSeers] = {};
  const int count = vision->GetSeersOf(*this, seers, kMaxSeers);
  // A seer may change the scene while it handles the message: each is looked up again.
  ZGEOMREF refs[kMaxSeers] = {};
  for (int i = 0; i < count; ++i) refs[i] = GetRefFromGeom(seers[i]);
  int sent = 0;
  for (int i = 0; i < count; ++i) {
    ZGEOM* seer = GetGeomFromRef(refs[i]);
    if (!seer) continue;
    ZMessagePayload<ZVelmorSeenState> payload(data);
    seer->HandleMessage(message, payload.Handle(), this);
    ++sent;
  }
  return sent;
}

void ZVelmor3::SendSeenStateToSeers() {
  ZVelmorSeenState state;
  state.player = GetRefFromGeom(this);
  state.flags1 = m_nSeenFlags1;
  state.flags2 = m_nSeenFlags2;
  SendToSeers(seenstate::kMessage, state);
  m_nSentSeenFlags1 = m_nSeenFlags1;
  m_nSentSeenFlags2 = m_nSeenFlags2;
}

// --- Exposure

void ZVelmor3::RaiseHudMeter(float value) {
  ZWQ3GameData* game = ZWQ3GameData::Get();
  if (game && game->m_pOSD) game->m_pOSD->RaiseMeter(value);
}

void ZVelmor3::UpdateExposure() {
  m_fSmoothedLight += (GetLightReceived() - m_fSmoothedLight) * kSmoothing;
  const float light = m_fSmoothedLight;
  float value = 1.0f;
  if (light < kDarkLight) {
    const float d = kDarknessScale * light;
    // The most telling posture decides: a runner is seen as in full light, whatever a walker's
    // bits say as well.
    if (IsCrouchedStill())
      value = 0.25f * d;
    else if (IsSneaking())
      value = 0.5f * d;
    else if (IsRunning())
      value = 1.0f;
    else if (IsMoving())
      value = 0.75f * d;
    else
      value = d;
    if (value > 1.0f) value = 1.0f;
  }
  m_fExposure += (value - m_fExposure) * kSmoothing;
  RaiseHudMeter(100.0f * m_fExposure);
}

// --- Concealment

bool ZVelmor3::ConcealDelayPassed() const { return NowSeconds() - m_fConcealChangeTime > kConcealDelay; }

bool ZVelmor3::ChooseConcealPose(ZItem* item, const char*& path, const Animation::Header*& animation) {
  path = nullptr;
  animation = nullptr;
  const std::int32_t now = NowTicks();
  const bool aimedLately = m_nAimTimerTicks >= 0 && now - m_nAimTimerTicks < kConcealAimTicks;
  ZWQ3GameData* game = ZWQ3GameData::Get();
  ZWQ3LevelControl* control = CurrentLevelControl();
  const NearestActor* watcher = m_nNearestActors > 0 ? &m_aNearestActors[0] : nullptr;
  if (GetMovementModeId() == kModeOnTable || GetCurrentActionId() != 0 || m_pHostage || aimedLately ||
      (game && game->m_nAlertValue >= kConcealAlertLimit) || !watcher || watcher->distance >= kConcealWatcherRange ||
      !IsOneHandedCarry(item) || (control && !control->AllowPlayerAimAction())) {
    m_nConcealTarget = m_nConcealShown = kConcealNone;
    return false;
  }
  // Within the delay after a change the pose shown stays: dropping it would show the weapon
  // for that while.
  if (ConcealDelayPassed()) {
    const float a = std::fabs(watcher->angle);
    m_nConcealTarget = a < kBehindAngle ? kConcealBehind : a < kSideAngle ? kConcealSide : kConcealFront;
    if (m_nConcealTarget != m_nConcealShown) {
      const bool across = (m_nConcealTarget == kConcealBehind && m_nConcealShown == kConcealFront) ||
                          (m_nConcealTarget == kConcealFront && m_nConcealShown == kConcealBehind);
      m_nConcealShown = across ? kConcealSide : m_nConcealTarget;
      m_fConcealChangeTime = NowSeconds();
    }
  }
  if (m_nConcealShown == kConcealNone) return false;
  path = ConcealPath(m_nConcealShown, IsHoldingKnifeLike(), IsCrouched(false) || IsCrouchSneaking(false));
  animation = FindStarterAnimation(path);
  return true;
}

// --- The blood trail of a dragged body

void ZVelmor3::StartBodyTrail(ZGEOM* body) {
  VQ_ASSERT_MSG(body && body->IsKindOf<ZWQ3Actor>(), "ZVelmor3::StartBodyTrail: the body is no NPC");
  if (!body || !body->IsKindOf<ZWQ3Actor>() || !static_cast<ZWQ3Actor*>(body)->m_bBleeding) return;
  if (ZWQ3GameData* game = ZWQ3GameData::Get(); game && game->m_pBloodPools) game->m_pBloodPools->ResetTrail();
  m_tTrailStart = NowTicks();
  const float random = g_pSys ? g_pSys->RandomUnit(__FILE__, __LINE__) : 0.0f;
  m_fTrailNextTime = kTrailFirstDelay + kTrailDelaySpread * random;
  m_nTrailMarksLeft = kTrailMarks;
  m_fTrailMarkSize = kTrailFirstSize;
  m_bTrailMarkPending = true;
}

void ZVelmor3::UpdateBodyTrail() {
  if (m_nTrailMarksLeft <= 0) return;
  ZGEOM* geom = GetGeomFromRef(GetDraggedBody());
  if (!geom || !geom->IsKindOf<ZWQ3Actor>()) return;
  auto* body = static_cast<ZWQ3Actor*>(geom);
  if (!body->IsDead() || !body->m_bBleeding) return;
  const std::int32_t now = NowTicks();
  const float t = float(now - m_tTrailStart) / 1024.0f;
  if (t < m_fTrailNextTime) return;
  ZVec3 at;
  body->GetWorldPosition(at);
  if (m_bTrailMarkPending) {
    m_bTrailMarkPending = false;
    m_fTrailNextTime = t + kTrailMarkInterval;
    m_vTrailLastPos = at;
    return;
  }
  const float dx = at.x - m_vTrailLastPos.x, dz = at.z - m_vTrailLastPos.z;
  if (dx * dx + dz * dz <= kTrailSpacing * kTrailSpacing) return;
  // The heading of the drag, in degrees; negative when it goes towards +z.
  const float heading = -std::atan2(dz, dx) * kRadiansToDegrees;
  if (!LayBodyTrailMark(ZVec3{at.x, at.y + kTrailProbeHeight, at.z}, m_fTrailMarkSize, heading)) return;
  m_bTrailMarkPending = true;
  m_tTrailStart = now;
  m_fTrailMarkSize -= kTrailShrink;
  --m_nTrailMarksLeft;
}

bool ZVelmor3::LayBodyTrailMark(const ZVec3& above, float size, float heading) {
  ZLineTest hit;
  if (!ZProjectMarks::LineTestDown(hit, above)) return false;
  if (ZWQ3GameData* game = ZWQ3GameData::Get(); game && game->m_pBloodPools) {
    game->m_pBloodPools->AddTrailMark(m_rBloodTrails, hit, size, heading);
    return true;
  }
  ZGEOM* trails = GetGeomFromRef(m_rBloodTrails);
  if (trails && trails->IsKindOf<ZBloodTrails>()) static_cast<ZBloodTrails*>(trails)->AddTrailMark(hit, size, heading, 0);
  return true;
}

}  // namespace vq
