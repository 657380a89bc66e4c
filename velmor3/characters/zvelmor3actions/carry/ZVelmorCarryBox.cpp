// The player's box actions (see the header).
#include "velmor3/characters/zvelmor3actions/carry/ZVelmorCarryBox.h"

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/items/ZItem.h"
#include "velmor3/background/itemwatch/ZItemWatch.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {

namespace carrybox {

// The box, car and animation of the player's last start when it was for this id.
template <class A>
ZLnkAction* Make(ZVelmor3& player, std::int32_t id) {
  auto* action = new A(&player);
  if (!action) return nullptr;
  const ZVelmor3::ActionStart& start = player.m_ActionStart;
  // The start record belongs to the player and may describe another action. On a different id the
  // animation stays null and the refs stay 0, and a Begin that needs the object then refuses to
  // start.
  if (start.id == id) {
    action->m_pAnimation = start.anims[0];
    action->m_rObject = start.item;
    action->m_rSecond = start.geoms[0];
  }
  return action;
}

}  // namespace carrybox

ZLnkAction* MakePickupBoxAction(ZVelmor3& player, std::int32_t id) {
  return carrybox::Make<ZVelmorPickupBox>(player, id);
}

ZLnkAction* MakePutDownBoxAction(ZVelmor3& player, std::int32_t) {
  auto* action = new ZVelmorPutDownBox(&player);
  if (!action) return nullptr;
  // The start record is not read here; the box itself is found by Begin in his right hand.
  action->m_pAnimation = player.FindStarterAnimation(ZVelmorPutDownBox::kAnimation);
  return action;
}

ZLnkAction* MakeBoxFromElevatorAction(ZVelmor3& player, std::int32_t id) {
  return carrybox::Make<ZVelmorBoxFromElevator>(player, id);
}

ZLnkAction* MakeBoxToElevatorAction(ZVelmor3& player, std::int32_t id) {
  return carrybox::Make<ZVelmorBoxToElevator>(player, id);
}

ZVec3 ZVelmorBoxAction::AxisTowards(const ZMat3& rotation, const ZVec3& towards) {
  const ZVec3 axes[4] = {rotation.row0, rotation.row2, ZVec3{-rotation.row0.x, -rotation.row0.y, -rotation.row0.z},
                         ZVec3{-rotation.row2.x, -rotation.row2.y, -rotation.row2.z}};
  ZVec3 best = axes[0];
  // Dots of unit vectors lie between -1 and 1, so -2 lets the first usable axis win at once. With
  // the axes (1, 0, 0) and (0, 0, 1) and `towards` (0.6, 0, 0.8), the dots are 0.6, 0.8, -0.6 and
  // -0.8, and (0, 0, 1) is returned. When `towards` is zero all dots are equal and the first
  // usable axis stays.
  float bestDot = -2.0f;
  for (const ZVec3& axis : axes) {
    ZVec3 flat{axis.x, 0.0f, axis.z};
    const float length = ZVec3::Length(flat);
    // An object lying on its side can have one of these axes upright; it has no horizontal
    // direction and is passed over.
    if (length < 1e-4f) continue;
    ZVec3::Scale(flat, 1.0f / length);
    const float dot = flat.x * towards.x + flat.z * towards.z;
    if (dot > bestDot) {
      bestDot = dot;
      best = flat;
    }
  }
  return best;
}

void ZVelmorBoxAction::StartCommon() {
  m_pPlayer2 = m_pPlayer;
  LockControls();
  ClearHoldPose();
  ForceConsoleCamera();
}

bool ZVelmorBoxAction::AlignBeforeItemPos(float distance) {
  ZGEOM* spot = FindDescendant(Second(), kItemPos);
  if (!spot) return false;
  ZMat3 rotation;
  ZVec3 position, feet;
  spot->GetWorldTransform(rotation, position);
  m_pPlayer->GetWorldPosition(feet);
  // With "ItemPos" at (200, 0, 300), row0 (1, 0, 0) and a distance of 82, the stand point is x
  // 118, z 300, at the height of his feet.
  const ZVec3 back{-rotation.row0.x, 0.0f, -rotation.row0.z};
  const ZVec3 stand{position.x + back.x * distance, feet.y, position.z + back.z * distance};
  AlignTo(stand, back, kAlignFrames);
  return true;
}

bool ZVelmorPickupBox::Begin() {
  if (!m_pPlayer) return false;
  ZItem* box = Object();
  if (!box) {
    Log("Player: a box is picked up without the box; nothing starts");
    return false;
  }
  StartCommon();
  ZMat3 rotation;
  ZVec3 origin, feet;
  box->GetWorldTransform(rotation, origin);
  ZVec3 centre;
  // GetCenter is in the box's own space, so it is rotated and then moved by the origin to give the
  // world centre. The stand point is measured from there, because the origin need not lie in the
  // middle of the box.
  ZMat3::RotateVec(centre, box->GetBaseGeom()->GetCenter(), rotation);
  ZVec3::AddTo(centre, origin);
  m_pPlayer->GetWorldPosition(feet);
  ZVec3 towards{feet.x - centre.x, 0.0f, feet.z - centre.z};
  if (const float length = ZVec3::Length(towards); length > 1e-4f) ZVec3::Scale(towards, 1.0f / length);
  const ZVec3 axis = AxisTowards(rotation, towards);
  // Without a channel no callback will come, so the take is done here and the box still reaches
  // his hand. The same fallback is used by the other box actions.
  if (!PlayOwnAnimation()) {
    OnAnimationEvent();
    return false;
  }
  CallbackAtEvent(kTakeKey);
  AlignTo(ZVec3{centre.x + axis.x * kStandOff, feet.y, centre.z + axis.z * kStandOff}, axis, kAlignFrames);
  return true;
}

bool ZVelmorPickupBox::OnAnimationEvent() {
  // The step counter lets the take happen once even if the event arrives again. The answer is true
  // because the action goes on until its animation ends.
  if (m_nStep == 0) Take(Object(), true, true);
  m_nStep = 1;
  return true;
}

bool ZVelmorPutDownBox::Begin() {
  if (!m_pPlayer) return false;
  // The hand is checked before StartCommon, so with nothing in it the action fails before it has
  // changed anything on the player.
  ZItem* box = m_pPlayer->GetRightHandItem();
  if (!box) return false;
  m_rObject = GetRefFromGeom(box);
  StartCommon();
  if (!PlayOwnAnimation()) {
    OnAnimationEvent();
    return false;
  }
  CallbackAtEvent(kPutKey);
  return true;
}

bool ZVelmorPutDownBox::OnAnimationEvent() {
  // The hand may have changed between Begin and this frame; only the box that Begin found there is
  // put down.
  if (m_nStep == 0)
    if (ZItem* box = Object(); box && box == m_pPlayer->GetRightHandItem()) Put(box, true);
  m_nStep = 1;
  return true;
}

bool ZVelmorBoxFromElevator::Begin() {
  if (!m_pPlayer) return false;
  if (!Object()) {
    Log("Player: a box is taken from an elevator without the box; nothing starts");
    return false;
  }
  StartCommon();
  if (!PlayOwnAnimation()) {
    OnAnimationEvent();
    return false;
  }
  CallbackAtEvent(kTakeKey);
  AlignBeforeItemPos(kStandOff);
  return true;
}

bool ZVelmorBoxFromElevator::OnAnimationEvent() {
  if (m_nStep == 0) Take(Object(), true, false);
  m_nStep = 1;
  return true;
}

bool ZVelmorBoxToElevator::Begin() {
  if (!m_pPlayer) return false;
  ZItem* box = m_pPlayer->GetRightHandItem();
  if (!box) return false;
  m_rObject = GetRefFromGeom(box);
  // Second() is read both by the alignment below and by the event step, so the elevator must be
  // filled in before either of them.
  if (!Second()) m_rSecond = m_pPlayer->GetElevator();
  StartCommon();
  if (!PlayOwnAnimation()) {
    OnAnimationEvent();
    return false;
  }
  CallbackAtEvent(kPutKey);
  AlignBeforeItemPos(kStandOff);
  return true;
}

bool ZVelmorBoxToElevator::OnAnimationEvent() {
  if (m_nStep != 0) return true;
  // Set before the early returns below, so the step counts as done whichever way it ends.
  m_nStep = 1;
  ZItem* box = Object();
  if (!box || box != m_pPlayer->GetRightHandItem()) return true;
  ZGEOM* car = Second();
  if (!car) {
    // The car went away meanwhile: the box is put down where he stands.
    Put(box, true);
    return true;
  }
  ZVelmor3& player = *m_pPlayer;
  const ZGEOMREF ref = m_rObject;
  player.AttachToRightHand(0);
  // Letting go may make the box go away; the saved ref is checked before the pointer is used
  // again.
  if (GetGeomFromRef(ref) != box) return true;
  player.OnItemReleased(box);
  // Looked up before the box becomes a child of the car, so that the search does not run through
  // the box's own descendants.
  ZGEOM* spot = FindDescendant(car, kItemPos);
  ParentToCar(box, car);
  // Without "ItemPos" the box stays at the world position that ParentToCar kept for it.
  if (spot) {
    ZMat3 rotation;
    ZVec3 position;
    spot->GetWorldTransform(rotation, position);
    box->SetWorldTransform(rotation, position);
  }
  if (ZItemWatch* watch = FindItemWatch(box)) watch->NotifyPutAway(&player);
  return true;
}

}  // namespace vq
