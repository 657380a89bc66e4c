// The player packs his rifle into its flight case or takes it out (see the header).
#include "velmor3/characters/zvelmor3actions/carry/ZVelmorActionPackUnpackRifle.h"

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemContainer.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace packunpackrifle {

// Begin checks the case and the rifle, starts the player's animation, sets the stage and points
// the camera; the two key events then drive OnAnimationEvent, which moves the rifle and the case,
// and OnEnd takes the scene down. The steps are told apart only by the counter m_nStep, not by the
// key that fired. Geoms are kept as refs and resolved again at each use, so each method tests for
// one that no longer resolves. m_bStaged and m_bCameraPushed record how far the start came, so
// that OnEnd undoes no more than was done.
ZMessageId Activate("Activate");

}  // namespace packunpackrifle

ZLnkAction* MakePackUnpackRifleAction(ZVelmor3& player, std::int32_t id) {
  auto* action = new ZVelmorActionPackUnpackRifle(&player);
  if (!action) return nullptr;
  const ZVelmor3::ActionStart& start = player.m_ActionStart;
  // When the player's last start was for another id, the refs keep their defaults; his crouch is
  // read below in either case.
  if (start.id == id) {
    action->m_pAnimation = start.anims[0];
    action->m_rObject = start.geoms[0];
    action->m_rContent = start.item;
    action->m_rSecond = start.geoms[1];
    action->m_bPack = start.flag;
  }
  action->m_bCrouched = (player.IsCrouched(true) || (player.m_nStanceFlags & ZVelmor3::kStanceCrouchedAny) != 0);
  return action;
}

// Frames count from 0, so 101 frames end at 100, or at 85 when crouched. A count of zero or less
// gives 0.
float ZVelmorActionPackUnpackRifle::EndFrame(std::int32_t frames, bool crouched) {
  const float last = frames > 0 ? float(frames - 1) : 0.0f;
  return crouched ? last * kCrouchedPart : last;
}

ZItemContainer* ZVelmorActionPackUnpackRifle::Case() const {
  ZGEOM* geom = GetGeomFromRef(m_rObject);
  return geom && geom->IsKindOf<ZItemContainer>() ? static_cast<ZItemContainer*>(geom) : nullptr;
}

ZItem* ZVelmorActionPackUnpackRifle::Content() const {
  ZGEOM* geom = GetGeomFromRef(m_rContent);
  return geom && geom->IsKindOf<ZItem>() ? static_cast<ZItem*>(geom) : nullptr;
}

bool ZVelmorActionPackUnpackRifle::Begin() {
  if (!m_pPlayer) return false;
  ZVelmor3& player = *m_pPlayer;
  m_pPlayer2 = &player;
  // The lock comes before the checks, so a refused start has already locked the controls; OnEnd
  // therefore calls RestorePlayer before it looks at m_bStaged.
  LockControls();
  ZItemContainer* flightCase = Case();
  ZItem* rifle = Content();
  if (!flightCase || !rifle) {
    Log("Player: a flight case is packed or unpacked without the case or the rifle; nothing starts");
    return false;
  }
  if (m_bPack && (!flightCase->CanInsert(rifle) || flightCase->IsFull())) {
    Log("Player: the flight case cannot take the rifle; nothing is packed");
    return false;
  }
  if (!m_bPack && !flightCase->Contains(m_rContent)) {
    Log("Player: the flight case does not hold the rifle; nothing is unpacked");
    return false;
  }
  // From here on OnEnd has a scene to take down; the refusals above leave this false.
  m_bStaged = true;
  Log("Player: %s the rifle %s its flight case", m_bPack ? "packs" : "unpacks", m_bPack ? "into" : "from");
  const float end = m_pAnimation ? EndFrame(m_pAnimation->m_nFrames, m_bCrouched) : 0.0f;
  if (m_pAnimation && PlayAnimation(m_pAnimation, 0.0f, end)) {
    CallbackAtEvent(kFirstKey);
    CallbackAtEvent(kSecondKey);
  }
  ZLNKOBJ* caseModel = ItemModel(flightCase);
  if (m_bPack) {
    ZMat3 rotation;
    ZVec3 origin;
    player.GetBaseGeom()->GetWorldTransform(rotation, origin);
    ZVec3 at, back;
    // Both offsets are in his own frame. With no rotation and his origin at (100, 0, 200), the
    // case goes to (100, 10, 125) and its direction is (0, 0, 75), level and towards him.
    ZMat3::RotateVec(at, ZVec3{0.0f, 10.0f, -75.0f}, rotation);
    ZVec3::AddTo(at, origin);
    // From his point 75 units behind back to him.
    ZMat3::RotateVec(back, ZVec3{0.0f, 0.0f, 75.0f}, rotation);
    ZMat3 caseRotation;
    ZMat3::SetFromDirection(caseRotation, &back, nullptr);
    flightCase->SetWorldTransform(caseRotation, at);
    PlayModelAnimation(caseModel, kPackCaseAnimation);
    if (ZOSD* hud = CurrentHud()) hud->HideWeapon();
  } else {
    PlayModelAnimation(caseModel, kUnpackCaseAnimation);
  }
  ZGEOM* routine = Second();
  for (int i = 0; i < 4; ++i) m_rCameras[i] = GetRefFromGeom(FindDescendant(routine, kCameraNames[i]));
  // The routine must be moved before the camera is set: ShowCamera reads the world positions of
  // geoms below the routine once and does not follow them later.
  PlaceRoutine();
  // Packing stays on the second camera and its target throughout; unpacking opens on the first
  // pair and goes to the second at its first step.
  if (m_bPack)
    ShowCamera(1, 3, true);
  else
    ShowCamera(0, 2, true);
  if (!m_pActiveAnimation) {
    // Nothing to wait for: both steps at once.
    OnAnimationEvent();
    // This call does the second step because the first one advanced m_nStep. m_bStaged stays true,
    // so OnEnd still clears the stage.
    OnAnimationEvent();
    return false;
  }
  return true;
}

void ZVelmorActionPackUnpackRifle::ShowCamera(int camera, int target, bool push) {
  ZWQ3Camera* view = m_pPlayer->m_pCamera;
  ZGEOM* eye = GetGeomFromRef(m_rCameras[camera]);
  ZGEOM* look = GetGeomFromRef(m_rCameras[target]);
  // If the camera, the eye or the target is lacking, the view is left as it is and nothing is
  // marked for popping.
  if (!view || !eye || !look) return;
  ZVec3 from, to;
  eye->GetWorldPosition(from);
  look->GetWorldPosition(to);
  if (push) {
    view->PushPositionalCamera(from, to);
    m_bCameraPushed = true;
  } else {
    view->SetPositionalPos(from);
    view->SetPositionalLookAt(to);
  }
}

void ZVelmorActionPackUnpackRifle::PlaceRoutine() {
  ZGEOM* routine = Second();
  if (!routine) return;
  // Without the marker the routine stays where the level put it, but it is still enabled and
  // activated below.
  if (ZGEOM* marker = FindDescendant(routine, kStandMarker)) {
    // The routine moves so that its marker stands where he stands, turned as he is.
    ZMat3 routineRotation, markerRotation, playerRotation;
    ZVec3 routinePosition, markerPosition, playerPosition;
    routine->GetWorldTransform(routineRotation, routinePosition);
    marker->GetWorldTransform(markerRotation, markerPosition);
    m_pPlayer->GetBaseGeom()->GetWorldTransform(playerRotation, playerPosition);
    // The marker in the routine's frame.
    ZVec3 offset{markerPosition.x - routinePosition.x, markerPosition.y - routinePosition.y,
                 markerPosition.z - routinePosition.z};
    ZVec3 localOffset;
    // Taking the offset out of the routine's rotation makes it hold for whatever rotation the
    // routine is given next.
    ZMat3::InvRotateVec(localOffset, offset, routineRotation);
    ZMat3 localRotation, identity, inMarker, turned;
    ZMat3::MulInvRotateVec(localRotation, markerRotation, routineRotation);
    // The routine's axes seen from the marker, then turned as he is.
    ZMat3::SetIdentity(identity);
    ZMat3::MulInvRotateVec(inMarker, identity, localRotation);
    // The marker's local rotation is undone first and his applied after, so the marker itself ends
    // up turned exactly as he is.
    ZMat3::MulRotateVec(turned, inMarker, playerRotation);
    ZVec3 rotatedOffset;
    ZMat3::RotateVec(rotatedOffset, localOffset, turned);
    // With nothing rotated, a routine at (10, 0, 0), its marker at (10, 0, 5) and him at (50, 0,
    // 20), the offset is (0, 0, 5); the routine goes to (50, 0, 15) and the marker lands on him.
    routine->SetWorldTransform(turned, ZVec3{playerPosition.x - rotatedOffset.x, playerPosition.y - rotatedOffset.y,
                                             playerPosition.z - rotatedOffset.z});
  }
  routine->GetBaseGeom()->Enable();
  if (packunpackrifle::Activate.Id()) m_pPlayer->SendMessageTo(routine, packunpackrifle::Activate.Id(), 0);
}

bool ZVelmorActionPackUnpackRifle::OnAnimationEvent() {
  ZVelmor3& player = *m_pPlayer;
  ZItemContainer* flightCase = Case();
  ZItem* rifle = Content();
  // A missing case or rifle leaves m_nStep as it is, so the step is not counted as done.
  if (!flightCase || !rifle) return true;
  if (m_nStep == 0) {
    m_nStep = 1;
    if (m_bPack) {
      // Only the hand and HUD work depends on his holding the rifle; it is released and put into
      // the case either way.
      if (rifle == player.GetRightHandItem()) {
        if (ZOSD* hud = CurrentHud()) hud->HideHeldItem(m_rContent);
        player.AttachToRightHand(0);
      }
      player.OnItemReleased(rifle);
      rifle->SetHolder(0, nullptr, false, false);
      flightCase->Insert(m_rContent, true);
      rifle->SetState(IS_HIDE);
    } else {
      ZMat3 rotation;
      ZVec3 position;
      player.GetBaseGeom()->GetWorldTransform(rotation, position);
      if (flightCase == player.GetLeftHandItem()) player.AttachToLeftHand(0);
      flightCase->SetHolder(0, ZROOM::EnclosingRoomOf(player.GetBaseGeom()), true, true);
      // The case takes his rotation and his x and z; with his origin at height 100 it lies at 98.
      flightCase->SetWorldTransform(rotation, ZVec3{position.x, position.y - kUnpackDrop, position.z});
      ShowCamera(1, 3, false);
      Log("Player: sets the flight case down");
    }
    return true;
  }
  if (m_nStep == 1) {
    m_nStep = 2;
    if (m_bPack) {
      // He takes the case only if the rifle really is inside, so an insert that failed does not
      // end with him carrying an empty case.
      if (flightCase->Contains(m_rContent)) player.TakeItemInSecondHand(flightCase);
    } else if (flightCase->Contains(m_rContent)) {
      flightCase->Remove(m_rContent);
      rifle->SetState(IS_NORMAL);
      player.TakeItemInFirstHand(rifle);
      if (ZOSD* hud = CurrentHud()) hud->ShowHeldItem(m_rContent);
      // The hand is checked after the take instead of assuming it worked; OnEnd reports the rifle
      // as assembled on this alone.
      m_bAssembled = rifle == player.GetRightHandItem();
      Log("Player: takes the rifle out of its flight case%s", m_bAssembled ? " into his right hand" : "");
    }
  }
  return true;
}

bool ZVelmorActionPackUnpackRifle::Update() {
  if (ZLNKOBJ* model = ItemModel(Case())) model->GetBaseGeom()->ChangeFlags(kModelRenderFlag, 0);
  return true;
}

void ZVelmorActionPackUnpackRifle::OnEnd() {
  if (!m_pPlayer) return;
  ZVelmor3& player = *m_pPlayer;
  RestorePlayer();
  if (!m_bStaged) return;
  if (ZGEOM* routine = Second()) routine->GetBaseGeom()->Disable();
  // The pop is tied to the push made here, so a camera mode that this action did not set is left
  // alone.
  if (m_bCameraPushed && player.m_pCamera) player.m_pCamera->PopCameraMode(WQ3CAM_POSITIONAL);
  m_bCameraPushed = false;
  // The crouch comes from what was noted when the action was made, not from his stance at the end.
  if (m_bCrouched) player.m_nStanceFlags |= kStanceCrouched;
  Log("Player: the flight case is %s", m_bPack ? "packed" : "unpacked");
  if (!m_bPack && m_bAssembled)
    if (ZWQ3LevelControl* level = CurrentLevelControl()) level->OnSniperAssembled();
}

}  // namespace vq
