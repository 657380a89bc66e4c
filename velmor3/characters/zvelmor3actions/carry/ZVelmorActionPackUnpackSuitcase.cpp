// The player packs his sniper rifle into its suitcase or takes it out (see the header).
#include "velmor3/characters/zvelmor3actions/carry/ZVelmorActionPackUnpackSuitcase.h"

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/hands/ZIKHAND.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemContainer.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace packunpacksuitcase {

// Begin checks the suitcase and the rifle, plays the player's animation with a set of frame
// callbacks, and has SetUpStage place him and the camera. Each callback reaches OnAnimationEvent,
// which takes the next number from m_nStep and hands it to DoStep, where packing and unpacking
// give the same number different work. The number depends only on how many callbacks came before,
// not on which frame fired. Begin and OnEnd also call DoStep directly, to finish the moves when
// there is no animation or it ended early, so m_nStep must stay in line with the steps already
// done.
ZMessageId Activate("Activate");

}  // namespace packunpacksuitcase

ZLnkAction* MakePackUnpackSuitcaseAction(ZVelmor3& player, std::int32_t id) {
  auto* action = new ZVelmorActionPackUnpackSuitcase(&player);
  if (!action) return nullptr;
  const ZVelmor3::ActionStart& start = player.m_ActionStart;
  // A start meant for another id leaves the refs empty and m_nPack at 0; only the crouch below is
  // still filled in.
  if (start.id == id) {
    action->m_pAnimation = start.anims[0];
    action->m_rObject = start.geoms[0];
    action->m_rRifle = start.item;
    action->m_rSecond = start.geoms[1];
    action->m_nPack = start.flag ? 1 : 0;
  }
  action->m_nCrouched = (player.IsCrouched(true) || (player.m_nStanceFlags & ZVelmor3::kStanceCrouchedAny) != 0) ? 1 : 0;
  return action;
}

ZItemContainer* ZVelmorActionPackUnpackSuitcase::Suitcase() const {
  ZGEOM* geom = GetGeomFromRef(m_rObject);
  return geom && geom->IsKindOf<ZItemContainer>() ? static_cast<ZItemContainer*>(geom) : nullptr;
}

ZItem* ZVelmorActionPackUnpackSuitcase::Rifle() const {
  ZGEOM* geom = GetGeomFromRef(m_rRifle);
  return geom && geom->IsKindOf<ZItem>() ? static_cast<ZItem*>(geom) : nullptr;
}

bool ZVelmorActionPackUnpackSuitcase::Begin() {
  if (!m_pPlayer) return false;
  ZVelmor3& player = *m_pPlayer;
  m_pPlayer2 = &player;
  LockControls();
  ZItemContainer* suitcase = Suitcase();
  ZItem* rifle = Rifle();
  if (!suitcase || !rifle) {
    Log("Player: a suitcase is packed or unpacked without the suitcase or the rifle; nothing starts");
    return false;
  }
  if (m_nPack && (!suitcase->CanInsert(rifle) || suitcase->IsFull())) {
    Log("Player: the suitcase cannot take the rifle; nothing is packed");
    return false;
  }
  if (!m_nPack && !suitcase->Contains(m_rRifle)) {
    Log("Player: the suitcase does not hold the rifle; nothing is unpacked");
    return false;
  }
  // Set once the checks have passed; without it OnEnd neither runs leftover steps nor touches the
  // camera and the stage.
  m_bStaged = true;
  ZLNKOBJ* caseModel = ItemModel(suitcase);
  if (m_nPack) {
    if (PlayAnimation(m_pAnimation, 0.0f, -1.0f)) {
      for (float frame : kPackFrames) AddFrameCallback(frame, 0);
      // With the four fixed frames this makes five callbacks, one for each step from 0 to 4; the
      // fifth ends the action.
      AddFrameCallback(LastFrame(m_pAnimation), 0);
    }
    SetUpStage();
    if (ZGEOM* marker = FindDescendant(Second(), kCaseMarker)) {
      ZMat3 rotation, turned;
      ZVec3 position;
      marker->GetWorldTransform(rotation, position);
      // A quarter turn back about its own up axis.
      ZMat3 quarter;
      ZMat3::SetAxisAngleDeg(quarter, -90.0f, ZVec3{0.0f, 1.0f, 0.0f});
      ZMat3::MulRotateVec(turned, quarter, rotation);
      // The case takes the marker's x and z; a marker at height 10 puts it at 8.5. Without a
      // marker it stays where it is.
      suitcase->SetWorldTransform(turned, ZVec3{position.x, position.y - kCaseDrop, position.z});
    }
    suitcase->SetState(IS_SHOW);
    PlayModelAnimation(caseModel, kCasePackAnimation);
    ZLNKOBJ* rifleModel = ItemModel(rifle);
    if (PlayModelAnimation(rifleModel, kRiflePackAnimation)) HideModelBone(rifleModel, kShellBone);
    if (ZOSD* hud = CurrentHud()) {
      hud->HideWeapon();
      hud->ShowCrosshair(false);
    }
  } else {
    const float last = LastFrame(m_pAnimation);
    // With a last frame of 200 a crouched unpack ends at 170, a standing one at 200.
    const float end = m_nCrouched ? last * kCrouchedPart : last;
    const int keyA = EventFrame(m_pAnimation, kUnpackKeyA);
    const int keyB = EventFrame(m_pAnimation, kUnpackKeyB);
    if (PlayAnimation(m_pAnimation, 0.0f, end)) {
      // A negative frame means the animation has no such event, while an event at frame 0 still
      // counts. Each callback left out here lowers the number of steps the animation itself can
      // reach; OnEnd makes up for those up to 2.
      if (keyA >= 0) AddFrameCallback(float(keyA), 0);
      if (keyB >= 0) AddFrameCallback(float(keyB), 0);
      AddFrameCallback(end, 0);
      for (float frame : kUnpackFrames) AddFrameCallback(frame, 0);
    }
    SetUpStage();
    PlayModelAnimation(caseModel, kCaseUnpackAnimation);
    // The first unpack step sets the case down only from his left hand, so it is put there now if
    // that hand is free. If he holds something else there, that step leaves the case alone.
    if (!player.GetLeftHandItem()) player.AttachToLeftHand(m_rObject);
  }
  if (!m_pActiveAnimation) {
    // Nothing to wait for: the steps that move the rifle are done at once.
    for (int step = 0; step <= 2; ++step) DoStep(step);
    // Marks steps 0 to 2 as done; otherwise OnEnd would run them a second time.
    m_nStep = 3;
    return false;
  }
  return true;
}

void ZVelmorActionPackUnpackSuitcase::SetUpStage() {
  ZGEOM* stage = Second();
  for (int i = 0; i < 6; ++i) m_rCameras[i] = GetRefFromGeom(FindDescendant(stage, kCameraNames[i]));
  MoveCamera(0, true);
  if (ZGEOM* marker = FindDescendant(stage, kStandMarker)) {
    ZMat3 rotation;
    ZVec3 position;
    marker->GetWorldTransform(rotation, position);
    // He faces the other way round from the marker.
    rotation.row0 = ZVec3{-rotation.row0.x, -rotation.row0.y, -rotation.row0.z};
    // Turning both level axes round is a half turn about the up axis. Reversing only one of them
    // would give a mirrored matrix, not a rotation.
    rotation.row2 = ZVec3{-rotation.row2.x, -rotation.row2.y, -rotation.row2.z};
    // Taken up by his next root-motion step.
    m_pPlayer->SetForcedTransform(rotation, position);
  }
  if (stage) {
    stage->GetBaseGeom()->Enable();
    if (packunpacksuitcase::Activate.Id()) m_pPlayer->SendMessageTo(stage, packunpacksuitcase::Activate.Id(), 0);
  }
}

void ZVelmorActionPackUnpackSuitcase::MoveCamera(int index, bool push) {
  ZWQ3Camera* view = m_pPlayer->m_pCamera;
  ZGEOM* eye = GetGeomFromRef(m_rCameras[index]);
  // Targets sit three places after their positions: index 1 looks from Cam02_Start at entry 4,
  // Cam02_Target_Start.
  ZGEOM* look = GetGeomFromRef(m_rCameras[index + 3]);
  if (!view || !eye || !look) return;
  ZVec3 from, to;
  eye->GetWorldPosition(from);
  look->GetWorldPosition(to);
  if (push) {
    view->PushPositionalCamera(from, to);
    m_bCameraPushed = true;
  } else if (m_bCameraPushed) {
    view->SetPositionalPos(from);
    view->SetPositionalLookAt(to);
  }
}

bool ZVelmorActionPackUnpackSuitcase::OnAnimationEvent() {
  // The count goes up before the work is done, so OnEnd goes on with the step after this one.
  // Steps 0 to 3 return true; step 4 finds no work in DoStep and returns false.
  const int step = m_nStep++;
  DoStep(step);
  return step < 4;
}

void ZVelmorActionPackUnpackSuitcase::DoStep(int step) {
  ZVelmor3& player = *m_pPlayer;
  ZItemContainer* suitcase = Suitcase();
  ZItem* rifle = Rifle();
  // The camera steps come before the test for the case and the rifle, so the view moves on even
  // when one of those is gone.
  if (step == 3) {
    MoveCamera(2, false);
    return;
  }
  if ((m_nPack && step == 0) || (!m_nPack && step == 1)) {
    MoveCamera(1, false);
    return;
  }
  if (!suitcase || !rifle) return;
  if (m_nPack && step == 1) {
    // The rifle may be in either hand; the right one also has its HUD entry cleared. It is let go
    // and loses its holder before it goes into the case.
    if (rifle == player.GetRightHandItem()) {
      if (ZOSD* hud = CurrentHud()) hud->HideHeldItem(m_rRifle);
      player.AttachToRightHand(0);
    } else if (rifle == player.GetLeftHandItem()) {
      player.AttachToLeftHand(0);
    }
    player.OnItemReleased(rifle);
    rifle->SetHolder(0, nullptr, false, false);
    suitcase->Insert(m_rRifle, true);
    rifle->SetState(IS_HIDE);
  } else if (m_nPack && step == 2) {
    suitcase->SetState(IS_SHOW);
    suitcase->RemoveEventByName("QRigidBody");
    // Attaching puts it on his hand's bone at its own carry offset (the identity placement
    // relative to the hand when the item has none).
    player.AttachToLeftHand(m_rObject);
    // The state becomes normal only if the attach really put the case into his hand; otherwise it
    // stays at IS_SHOW.
    if (suitcase == player.GetLeftHandItem()) suitcase->SetState(IS_NORMAL);
  } else if (!m_nPack && step == 0) {
    if (suitcase != player.GetLeftHandItem()) return;
    player.AttachToLeftHand(0);
    ZMat3 rotation;
    ZVec3 position;
    // The case's own transform is read before its holder changes, then written back one unit
    // lower, so it stays under the place where he carried it: height 30 becomes 29.
    suitcase->GetBaseGeom()->GetWorldTransform(rotation, position);
    suitcase->SetHolder(0, ZROOM::EnclosingRoomOf(player.GetBaseGeom()), true, true);
    suitcase->SetWorldTransform(rotation, ZVec3{position.x, position.y - kSetDownDrop, position.z});
    player.OnItemReleased(suitcase);
  } else if (!m_nPack && step == 2) {
    if (suitcase->Contains(m_rRifle)) suitcase->Remove(m_rRifle);
    // The ref is resolved again after the removal; unless it still gives the same item, the
    // pointer from the top of the method is not used further.
    if (GetGeomFromRef(m_rRifle) != rifle) return;
    rifle->SetState(IS_SHOW);
    player.TakeItemInFirstHand(rifle);
    if (ZOSD* hud = CurrentHud()) hud->ShowHeldItem(m_rRifle);
    ZLNKOBJ* rifleModel = ItemModel(rifle);
    if (PlayModelAnimation(rifleModel, kRifleRetrieveAnimation, kRetrieveStartFrame))
      HideModelBone(rifleModel, kShellBone);
  }
}

bool ZVelmorActionPackUnpackSuitcase::Update() {
  if (ZLNKOBJ* model = ItemModel(Suitcase())) model->GetBaseGeom()->ChangeFlags(kModelRenderFlag, 0);
  if (ZLNKOBJ* model = ItemModel(Rifle())) model->GetBaseGeom()->ChangeFlags(kModelRenderFlag, 0);
  return true;
}

void ZVelmorActionPackUnpackSuitcase::OnEnd() {
  if (!m_pPlayer) return;
  ZVelmor3& player = *m_pPlayer;
  // Ended after one callback, m_nStep is 1 and steps 1 and 2 run here. This comes before the
  // camera is popped, since a camera step among them still moves the pushed view.
  if (m_bStaged) {
    // Steps left undone that move the rifle and the case are done now.
    if (!m_nPack || m_nStep < 4)
      while (m_nStep <= 2) DoStep(m_nStep++);
  }
  // Runs for a refused start as well, because Begin locks the controls before its checks.
  RestorePlayer();
  if (!m_bStaged) return;
  if (m_nCrouched) player.m_nStanceFlags |= kStanceCrouched;
  // Popped only if SetUpStage's push went through; a stage without its first camera or target
  // pushes nothing.
  if (m_bCameraPushed && player.m_pCamera) player.m_pCamera->PopCameraMode(WQ3CAM_POSITIONAL);
  m_bCameraPushed = false;
  if (ZGEOM* stage = Second()) stage->GetBaseGeom()->Disable();
}

}  // namespace vq
