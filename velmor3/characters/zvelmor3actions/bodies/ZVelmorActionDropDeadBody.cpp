// The player disposes of a dragged body (see the header).
#include "velmor3/characters/zvelmor3actions/bodies/ZVelmorActionDropDeadBody.h"

#include <cmath>
#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/eventsbase/services/ZEventRegistrations.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZCollisionHit.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "velmor3/background/bodycontainer/ZBodyContainer.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/camera/ZWQ3CameraEventCameraClass.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/levelcontrol/ZProfileData.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace dropdeadbody {

// Gets rid of the body the player drags: into a container, down a chute, over a rail or onto a
// table. Begin checks the request, works out where the scene takes place, sets up the cameras and
// starts the player's and the body's animations. A frame callback near the end of the player's
// animation, OnAnimationEvent, hands the body over, and Update ends the action after that. m_nStep
// moves from starting to playing to done and lets the hand-over happen once; m_bStarted tells
// OnEnd whether there is anything to give back. The drop position and rotation must be found
// before the rail camera and the animations, which read them.
constexpr std::uint32_t kDisposalMsgKilled = 2350;
constexpr std::uint32_t kDisposalLineFilter = 0xFFFFFFFFu;
// The rail camera is never used in this mission.
constexpr const char* kDisposalNoRailCameraMission = "M08";
// The chest bone's channel, and its height above the feet when the skeleton lacks it.
constexpr int kDisposalChestChannel = 5;
constexpr float kDisposalChestHeight = 130.0f;

const ZVec3 kDisposalUp{0.0f, 1.0f, 0.0f};

ZWQ3GameData* DisposalGameData() { return ZWQ3GameData::Get(); }

// Free distance along `direction` (unit) from `start`, at most `length`; the player's and the
// body's own records are left out. `hit` tells whether something was met.
float DisposalFreeDistance(ZVelmor3& player, ZGEOM* body, const ZVec3& start, const ZVec3& direction, float length,
                   bool& hit) {
  ZBaseGeom* records[2] = {player.GetBaseGeom(), body ? body->GetBaseGeom() : nullptr};
  std::uint32_t saved[2] = {0, 0};
  // Both records are made untouchable for the one line test, since it starts close to the player
  // and the body and would otherwise meet them. The body may be null, which leaves its slot empty.
  for (int i = 0; i < 2; ++i)
    if (records[i]) {
      saved[i] = records[i]->m_Flags & 0xFFu;
      records[i]->m_Flags &= ~0xFFu;  // a record with a clear low flag byte collides with nothing
    }
  ZVec3 delta = direction;
  ZVec3::Scale(delta, length);
  ZCollisionHit result{};
  hit = GetCollisionWorld().LineTest(0, start, delta, 1, int(kDisposalLineFilter), 1, 1, result);
  // The low byte was cleared, so OR-ing the saved bits restores it: 0x1234 is saved as 0x34,
  // tested as 0x1200 and ends as 0x1234. This has to stay ahead of the returns below.
  for (int i = 0; i < 2; ++i)
    if (records[i]) records[i]->m_Flags |= saved[i];
  if (!hit) return length;
  // The hit is a fraction of the tested line: 0.25 on a length of 200 gives 50.
  return result.fraction * length;
}

// A child of the group named `name` (unnamed children count as "<NONAME>").
ZGEOM* DisposalChildNamed(ZGEOM* container, const char* name) {
  if (!container || !container->IsKindOf<ZGROUP>()) return nullptr;
  for (ZBaseGeom* child = static_cast<ZGROUP*>(container)->GetFirstChild(); child; child = child->GetNextSibling()) {
    const char* childName = child->GetName();
    if (!childName || !*childName) childName = "<NONAME>";
    if (std::strcmp(childName, name) == 0) return child->GetGeom();
  }
  return nullptr;
}

// Local point `p` of the frame (rotation, origin) in world space.
ZVec3 DisposalToWorld(const ZMat3& rotation, const ZVec3& origin, const ZVec3& p) {
  // The axes run in reverse of the rows: x goes along row2, y along row1 and z along row0. A local
  // (0, 130, 0) therefore ends 130 along row1 from the origin.
  ZVec3 out = origin;
  ZVec3::AddScaledTo(out, rotation.row2, p.x);
  ZVec3::AddScaledTo(out, rotation.row1, p.y);
  ZVec3::AddScaledTo(out, rotation.row0, p.z);
  return out;
}

}  // namespace dropdeadbody

using namespace dropdeadbody;

// Takes the request out of the player's action start while it is still the one for this action.
// Nothing is checked here; Begin refuses a bad body or container.
ZLnkAction* MakeDropDeadBodyAction(ZVelmor3& player, std::int32_t) {
  auto* action = new ZVelmorActionDropDeadBody(&player);
  if (!action) return nullptr;
  const ZVelmor3::ActionStart& start = player.m_ActionStart;
  action->m_rBody = start.geoms[0];
  action->m_nVariant = start.kind;
  action->m_rContainer = start.geoms[1];
  action->m_pAnimation = start.anims[0];
  return action;
}

// Looked up afresh at each use, because the body can vanish while the animation plays. Null means
// gone or not a ZWQ3Actor, and the callers after Begin carry on without it.
ZWQ3Actor* ZVelmorActionDropDeadBody::Body() const {
  ZGEOM* geom = GetGeomFromRef(m_rBody);
  return geom && geom->IsKindOf<ZWQ3Actor>() ? static_cast<ZWQ3Actor*>(geom) : nullptr;
}

// Fills m_vDropPosition and m_DropRotation for the variant, the frame in which the animations are
// placed. On false neither has been written, and Begin takes back its mark on the body.
bool ZVelmorActionDropDeadBody::FindDropTransform() {
  ZVelmor3& player = *m_pPlayer;
  ZMat3 playerRotation;
  ZVec3 playerPosition;
  player.GetBaseGeom()->GetWorldTransform(playerRotation, playerPosition);
  ZGEOM* container = GetGeomFromRef(m_rContainer);

  if (m_nVariant == kRail) {
    const ZVelmor3::RailInfo& rail = player.m_RailInfo;
    if (!GetGeomFromRef(rail.pRailGeom)) {
      Log("Player: a body is thrown over a rail, but no rail is in front of him\n");
      return false;
    }
    // The normal of the rail's triangle, flattened to the horizontal, is the direction across the
    // rail. A level triangle has a vertical normal and nothing is left after flattening; the test
    // is written as a negation so that a NaN length is refused too.
    ZVec3 a, b, normal;
    ZVec3::Sub(a, rail.vP2, rail.vP1);
    ZVec3::Sub(b, rail.vP3, rail.vP1);
    ZVec3::Cross(normal, a, b);
    normal.y = 0.0f;
    const float length = ZVec3::Length(normal);
    if (!(length > 1e-6f)) {
      Log("Player: the rail's triangle is flat or level; no body is thrown over it\n");
      return false;
    }
    ZVec3::Scale(normal, 1.0f / length);
    // The player faces along -row0: the normal points the way he faces.
    if (ZVec3::Dot(normal, playerRotation.row0) > 0.0f) ZVec3::Scale(normal, -1.0f);
    m_vDropPosition = ZVec3{rail.vColiPt.x, playerPosition.y, rail.vColiPt.z};
    // Steps back from the rail to the player's side. With normal (0, 0, -1), the contact at z = 0
    // and a distance of 40, he is placed at z = 40.
    ZVec3::AddScaledTo(m_vDropPosition, normal, -player.m_fRailDistance);
    // row0 is the reverse of the facing direction, so this turns him squarely to the rail. With
    // the normal flat and of unit length, the cross product gives the third axis without scaling.
    m_DropRotation.row0 = ZVec3{-normal.x, 0.0f, -normal.z};
    m_DropRotation.row1 = kDisposalUp;
    ZVec3::Cross(m_DropRotation.row2, m_DropRotation.row1, m_DropRotation.row0);
    return true;
  }

  if (m_nVariant == kTable) {
    ZGEOM* box = DisposalChildNamed(container, "TableBox");
    if (!box) {
      Log("Player: the table has no \"TableBox\"; the body is not laid on it\n");
      return false;
    }
    ZMat3 tableRotation;
    ZVec3 tablePosition, offset, local;
    box->GetBaseGeom()->GetWorldTransform(tableRotation, tablePosition);
    ZVec3::Sub(offset, playerPosition, tablePosition);
    ZMat3::InvRotateVec(local, offset, tableRotation);
    // The sign tells which side of the table the player stands on; exactly 0 counts as the
    // positive side.
    const bool positive = local.z >= 0.0f;
    const ZVec3 side = positive ? ZVec3{kTableSide[0], kTableSide[1], kTableSide[2]}
                                : ZVec3{-kTableSide[0], kTableSide[1], -kTableSide[2]};
    m_vDropPosition = DisposalToWorld(tableRotation, tablePosition, side);
    m_DropRotation = tableRotation;
    if (!positive) {
      // Turning both axes is a half turn about the table's up axis, matching the x and z negated
      // in `side`. Turning just one would mirror the frame.
      ZVec3::Scale(m_DropRotation.row0, -1.0f);
      ZVec3::Scale(m_DropRotation.row2, -1.0f);
    }
    return true;
  }

  // Containers and the chute end up here. The mark in the group is preferred, then the container
  // itself, then the place where the player stands, so this part cannot fail.
  if (ZGEOM* start = DisposalChildNamed(container, "Pos_HeroVictim_Start"))
    start->GetBaseGeom()->GetWorldTransform(m_DropRotation, m_vDropPosition);
  else if (container)
    container->GetBaseGeom()->GetWorldTransform(m_DropRotation, m_vDropPosition);
  else
    player.GetBaseGeom()->GetWorldTransform(m_DropRotation, m_vDropPosition);
  return true;
}

bool ZVelmorActionDropDeadBody::FindRailCameraPoint(ZVec3& point) const {
  ZVelmor3& player = *m_pPlayer;
  ZGEOM* body = GetGeomFromRef(m_rBody);
  ZVec3 start = m_vDropPosition;
  start.y += kRailCameraRise;
  // For a rail row0 points from the rail to the player, so `back` leads out over the rail, the way
  // the body falls.
  ZVec3 back = m_DropRotation.row0;
  ZVec3::Scale(back, -1.0f);
  bool hit = false;
  const float behind = DisposalFreeDistance(player, body, start, back, kRailCameraBack, hit);
  // An obstacle this close leaves no room for the view. `point` is written after both tests have
  // passed, so the caller's value is untouched on false.
  if (hit && behind < kRailCameraMinBack) return false;
  const float moved = hit ? std::fmin(behind + kRailCameraBackMargin, kRailCameraBack) : kRailCameraBack;
  ZVec3::AddScaledTo(start, back, moved);
  ZVec3 down = m_DropRotation.row1;
  ZVec3::Scale(down, -1.0f);
  // The second probe starts from the moved point, not from above the drop position, so it measures
  // the drop where the camera will hang.
  const float below = DisposalFreeDistance(player, body, start, down, kRailCameraDown, hit);
  if (hit && below < kRailCameraMinDown) return false;
  point = start;
  ZVec3::AddScaledTo(point, down, hit ? std::fmin(below, kRailCameraDown) : kRailCameraDown);
  return true;
}

// Probes both ways along the player's row2 and row0 from above the chest and puts the camera at
// the end of the longest free stretch.
ZVec3 ZVelmorActionDropDeadBody::FindCameraPoint(const ZVec3& chest) const {
  ZVelmor3& player = *m_pPlayer;
  ZMat3 rotation;
  ZVec3 origin;
  player.GetBaseGeom()->GetWorldTransform(rotation, origin);
  ZVec3 start = chest;
  ZVec3::AddScaledTo(start, rotation.row1, kCameraRise);
  ZVec3 directions[4] = {rotation.row2, rotation.row2, rotation.row0, rotation.row0};
  ZVec3::Scale(directions[1], -1.0f);
  ZVec3::Scale(directions[3], -1.0f);
  ZGEOM* body = GetGeomFromRef(m_rBody);
  int best = 0;
  float bestDistance = -1.0f;
  for (int i = 0; i < 4; ++i) {
    bool hit = false;
    const float distance = DisposalFreeDistance(player, body, start, directions[i], kCameraProbe, hit);
    // A tie keeps the earlier direction: 120, 300, 300, 80 picks the second. Starting from -1 lets
    // the first direction count even with no free distance at all.
    if (distance > bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  ZVec3 point = start;
  ZVec3::AddScaledTo(point, directions[best], bestDistance);
  return point;
}

bool ZVelmorActionDropDeadBody::Begin() {
  ZVelmor3* player = m_pPlayer;
  ZWQ3Actor* body = Body();
  if (!player || !body) {
    Log("Player: the body to dispose of is gone or no character of the game; nothing is disposed of\n");
    return false;
  }
  // The fullness test covers just the three container kinds. It comes before any change to the
  // body or player, so a refusal here has nothing to undo.
  if (m_nVariant == kContainerKind0 || m_nVariant == kContainerKind1 || m_nVariant == kContainerKind2) {
    ZGEOM* container = GetGeomFromRef(m_rContainer);
    const ZBodyContainer* event = FindBodyContainer(container);
    if (!event) {
      Log("Player: the body container is gone or has none; the body is not disposed of\n");
      return false;
    }
    if (event->IsFull()) {
      Log("Player: the body container \"%s\" is full; the body is not disposed of\n",
          container->GetBaseGeom()->GetDisplayName());
      return false;
    }
  }
  // 1, 2.
  body->m_nDisposalFlags |= ZWQ3Actor::kDisposalUnderway;
  m_nStep = kStepStarting;
  if (!FindDropTransform()) {
    body->m_nDisposalFlags &= ~ZWQ3Actor::kDisposalUnderway;
    return false;
  }
  // From here on Begin can no longer fail, and OnEnd has something to give back.
  m_bStarted = true;
  // 3.
  if (m_nVariant == kRail) {
    ZWQ3GameData* data = DisposalGameData();
    ZWQ3CameraEventCameraClass* events = data ? data->m_pPipCamera : nullptr;
    const char* mission = ZProfileData::GetCurrentMissionName();
    const bool excluded = mission && std::strcmp(mission, kDisposalNoRailCameraMission) == 0;
    ZVec3 point;
    // FindRailCameraPoint stands last so that its line tests run only when the view could be
    // added.
    if (events && !events->IsActive() && !excluded && FindRailCameraPoint(point))
      events->AddView(GetGeomFromRef(m_rBody), kEventViewFallingBody, nullptr, nullptr, &point, 0);
  }
  // 4.
  player->EndDrag(nullptr);
  player->BeginForcedConsoleCamera();
  // 5.
  ZMat3 rotation, bone;
  ZVec3 origin, chestLocal{0.0f, kDisposalChestHeight, 0.0f};
  player->GetBaseGeom()->GetWorldTransform(rotation, origin);
  ZMat3::SetIdentity(bone);
  // The default is set again on failure, so nothing the call may have left in chestLocal is used.
  if (!player->GetChannelBoneTransform(kDisposalChestChannel, bone, chestLocal)) chestLocal = ZVec3{0.0f, kDisposalChestHeight, 0.0f};
  const ZVec3 chest = DisposalToWorld(rotation, origin, chestLocal);
  const ZVec3 cameraPoint = FindCameraPoint(chest);
  // The flag records the push, so that OnEnd pops the mode only if it was pushed here.
  if (m_nVariant != kRail && player->m_pCamera) {
    player->m_pCamera->PushPositionalCamera(cameraPoint, chest);
    m_bPositionalCamera = true;
  }
  // 6.
  body->SetBoidWeight(0.0f);
  PlayDisposalAnimations();
  // Set after the animations have started: OnAnimationEvent ignores a callback that comes in any
  // other step.
  m_nStep = kStepPlaying;
  // 7.
  player->LockControlsForView(false);
  // OnEnd clears these player fields again; the body's held flag is cleared earlier, at the
  // hand-over.
  player->m_bInjecting = true;
  player->m_fInjectingTime = 0.0f;
  player->m_rStrangleVictim = m_rBody;  // the close-combat victim
  body->m_nDragFlags |= ZWQ3Actor::kDragHeldByDisposal;
  return true;
}

void ZVelmorActionDropDeadBody::PlayDisposalAnimations() {
  ZVelmor3& player = *m_pPlayer;
  ZWQ3Actor* body = Body();
  VQ_ASSERT_MSG(m_nVariant >= kContainerKind1 && m_nVariant <= kTable,
                "ZVelmorActionDropDeadBody: the variant must be 2 to 7");
  PlayAnimation(m_pAnimation, 0.0f, -1.0f);
  // Frames count from 0, so 61 frames end at 60. That is where the callback goes, except for the
  // rail, where it comes kRailEarlyFrames sooner. Without a channel no callback is added and
  // Update does the hand-over itself.
  const float last = m_pAnimation ? float(m_pAnimation->m_nFrames - 1) : 0.0f;
  ZVec3 raised = m_vDropPosition;
  // Only the player is lifted by his height offset; the body is started from the unraised
  // position.
  ZVec3::AddScaledTo(raised, m_DropRotation.row1, player.GetHeightOffset());
  std::int32_t bodyFlag = 1;
  switch (m_nVariant) {
    case kContainerKind1:
    case kContainerKind0:
    case kRail:
    case kContainerKind2:
      player.SetBoidWeight(0.0f);
      player.SetForcedTransform(m_DropRotation, raised);
      if (m_pActiveAnimation) AddFrameCallback(m_nVariant == kRail ? last - kRailEarlyFrames : last, 0);
      break;
    case kChute:
      // The chute leaves the player where he is: he is not forced to the drop transform and keeps
      // his boid weight.
      if (m_pActiveAnimation) AddFrameCallback(last, 0);
      break;
    case kTable:
      player.SetBoidWeight(0.0f);
      player.SetForcedTransform(m_DropRotation, raised);
      if (m_pActiveAnimation) AddFrameCallback(last, 0);
      bodyFlag = body && body->IsOutfitSwapPending() ? 0 : 1;
      break;
    default:
      return;
  }
  if (body) body->StartDisposalAnimation(m_nVariant, m_DropRotation, m_vDropPosition, bodyFlag);
}

bool ZVelmorActionDropDeadBody::OnAnimationEvent() {
  // Guards against a second hand-over, whether from a late callback or from the direct call in
  // Update.
  if (m_nStep != kStepPlaying) return true;
  ZVelmor3& player = *m_pPlayer;
  ZWQ3Actor* body = Body();
  if (body) body->m_nDragFlags &= ~ZWQ3Actor::kDragHeldByDisposal;
  ZGEOM* container = GetGeomFromRef(m_rContainer);
  // The container is looked up again because it may have gone since Begin; the body is then not
  // taken in, but the steps below still run. A table takes no body in.
  if (container && m_nVariant != kTable) {
    ZBodyContainer* event = FindBodyContainer(container);
    if (!event)
      Log("Player: the container \"%s\" lost its body container; the body stays outside\n",
          container->GetBaseGeom()->GetDisplayName());
    else if (body)
      event->TakeBody(body);
  }
  player.EndDrag(nullptr);
  if (body) {
    switch (m_nVariant) {
      case kRail:
        // Asked before the message below is sent, so the accident is counted for a victim who went
        // over alive and not for one already dead.
        if (body->IsAlive())
          if (ZWQ3LevelControl* level = CurrentLevelControl()) level->CountAccidentKill(body, false);
        body->HandleMessage(kDisposalMsgKilled, 0, nullptr);
        body->m_nStateFlags |= ZWQ3Actor::kStateOverRail;
        break;
      case kContainerKind1:
        body->EndDrag(false);
        break;
      case kChute:
        body->SetRagdoll(true, 0, false);
        if (ZGEOM* chute = GetGeomFromRef(player.m_rChute))
          if (ZEventBase* camera = chute->GetEventByName("EventCameraAtGeom"))
            camera->SendMessage(kEventKindMessage, 0, GetSceneServices().RegisterMessageName("Activate"));
        break;
      default:
        break;
    }
  }
  m_nStep = kStepDone;
  return true;
}

bool ZVelmorActionDropDeadBody::Update() {
  // Without the player's animation no callback comes: the body goes now.
  if (m_nStep == kStepPlaying && !m_pActiveAnimation) OnAnimationEvent();
  // When the line above did the hand-over, the step is already done and the action ends in this
  // same update.
  return m_nStep != kStepDone;
}

void ZVelmorActionDropDeadBody::OnEnd() {
  // A Begin that was refused took nothing, so there is nothing to release and the level hears of
  // no drop.
  if (!m_bStarted || !m_pPlayer) return;
  ZVelmor3& player = *m_pPlayer;
  ZWQ3Actor* body = Body();
  if (ZWQ3LevelControl* level = CurrentLevelControl()) level->OnBodyDropped(body, m_nVariant);
  player.SetBoidWeight(1.0f);
  if (body) body->SetBoidWeight(1.0f);
  player.UnlockControls();
  player.m_bInjecting = false;
  player.m_fInjectingTime = 0.0f;
  player.m_rStrangleVictim = 0;
  // Popped by its mode, and only if Begin pushed it; the rail variant never does.
  if (m_bPositionalCamera && player.m_pCamera) player.m_pCamera->PopCameraMode(WQ3CAM_POSITIONAL);
  if (body) {
    // The underway mark set in Begin is taken back for the rail alone; for the other variants this
    // action leaves it on the body.
    if (m_nVariant == kRail) {
      body->m_nDisposalFlags &= ~ZWQ3Actor::kDisposalUnderway;
      body->m_nKillFlags |= ZWQ3Actor::kKillFlagBit7;
    }
    // Covers each variant whose hand-over left the victim alive.
    if (body->IsAlive()) body->HandleMessage(kDisposalMsgKilled, 0, nullptr);
  }
  player.EndForcedConsoleCamera();
}

}  // namespace vq
