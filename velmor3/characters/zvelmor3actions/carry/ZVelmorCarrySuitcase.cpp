// The player picks a suitcase up or sets it down (see the header).
#include "velmor3/characters/zvelmor3actions/carry/ZVelmorCarrySuitcase.h"

#include <cmath>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemContainer.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "velmor3/background/itemwatch/ZItemWatch.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {

namespace carrysuitcase {

// SetDown sends this request to the elevator car, and skips it when Id() is 0.
ZMessageId RequestDeltaY("RequestDeltaY");

}  // namespace carrysuitcase

// Both animations are kept because the side is not known until Begin. The start data is copied
// only when it was recorded for this very id; data left from another action would name the wrong
// item and animations.
ZLnkAction* MakePickupSuitcaseAction(ZVelmor3& player, std::int32_t id) {
  auto* action = new ZVelmorPickupSuitcase(&player);
  if (!action) return nullptr;
  const ZVelmor3::ActionStart& start = player.m_ActionStart;
  if (start.id == id) {
    action->m_pAnimation = start.anims[0];
    action->m_pSecondAnimation = start.anims[1];
    action->m_rObject = start.item;
  }
  return action;
}

// Takes nothing from m_ActionStart: Begin finds the suitcase in the left hand, and the animation
// is looked up by name here.
ZLnkAction* MakePutDownSuitcaseAction(ZVelmor3& player, std::int32_t) {
  auto* action = new ZVelmorPutDownSuitcase(&player);
  if (!action) return nullptr;
  action->m_pAnimation = player.FindStarterAnimation(ZVelmorPutDownSuitcase::kAnimation);
  return action;
}

// Only the signs of the two dot products count. With an unturned player, toPlayer (1, 0, 0) gives
// da = -1 and db = 1, so 2; (-1, 0, 0) gives da = 1 and db = -1, so 1; (0, 0, -1) gives 1 and 1,
// so 0. When both are negative the second test decides and the answer is 1.
int ZVelmorPickupSuitcase::ChooseSide(const ZVec3& toPlayer, const ZMat3& rotation) {
  ZVec3 a, b;
  ZMat3::RotateVec(a, ZVec3{-1.0f, 0.0f, -1.0f}, rotation);
  ZMat3::RotateVec(b, ZVec3{1.0f, 0.0f, -1.0f}, rotation);
  const float da = ZVec3::Dot(toPlayer, a);
  const float db = ZVec3::Dot(toPlayer, b);
  if (da < 0.0f && db > 0.0f) return 2;
  if (db < 0.0f) return 1;
  return 0;
}

bool ZVelmorPickupSuitcase::Begin() {
  if (!m_pPlayer) return false;
  ZVelmor3& player = *m_pPlayer;
  m_pPlayer2 = &player;
  LockControls();
  ZItem* suitcase = Object();
  if (!suitcase) {
    Log("Player: a suitcase is picked up without the suitcase; nothing starts");
    return false;
  }
  ZMat3 rotation;
  ZVec3 feet, at;
  player.GetBaseGeom()->GetWorldTransform(rotation, feet);
  suitcase->GetWorldPosition(at);
  ZVec3 toPlayer{feet.x - at.x, feet.y - at.y, feet.z - at.z};
  const float length = ZVec3::Length(toPlayer);
  // With both positions all but equal the vector stays unscaled, which avoids a division by zero;
  // a zero vector then yields side 0.
  if (length > 1e-4f) ZVec3::Scale(toPlayer, 1.0f / length);
  const int side = ChooseSide(toPlayer, rotation);
  if (side == 0) return false;
  // The choice must be in m_pAnimation before PlayOwnAnimation, which takes no argument to tell it
  // which one to play.
  m_pAnimation = side == 2 ? m_pSecondAnimation : m_pAnimation;
  if (!PlayOwnAnimation()) {
    // Without the animation the suitcase is taken at once.
    OnAnimationEvent();
    return false;
  }
  AddFrameCallback(kTakeFrame, 0);
  return true;
}

// m_nStep lets the take happen once; a further call changes nothing and returns false.
bool ZVelmorPickupSuitcase::OnAnimationEvent() {
  if (m_nStep != 0) return false;
  m_nStep = 1;
  if (ZItem* suitcase = Object()) {
    Take(suitcase, false, false);
    // The bookkeeping runs only if Take really brought the suitcase into the left hand.
    if (suitcase == m_pPlayer->GetLeftHandItem()) m_pPlayer->OnItemTaken(suitcase);
  }
  return true;
}

// GetSize().y is returned undivided, so it counts as a half extent here. No item gives 0, and a
// container without children falls back to its own shape.
float ZVelmorPutDownSuitcase::HalfHeight(const ZItem* item) {
  if (!item) return 0.0f;
  const ZBaseGeom* shape = item->GetBaseGeom();
  if (item->IsKindOf<ZItemContainer>())
    if (ZBaseGeom* first = static_cast<const ZGROUP*>(item)->GetFirstChild()) shape = first;
  return shape->GetSize().y;
}

bool ZVelmorPutDownSuitcase::Begin() {
  if (!m_pPlayer) return false;
  ZVelmor3& player = *m_pPlayer;
  m_pPlayer2 = &player;
  LockControls();
  ZItem* suitcase = player.GetLeftHandItem();
  if (!suitcase) return false;
  // Kept as a reference so that OnAnimationEvent can check later that the hand still holds this
  // same suitcase.
  m_rObject = GetRefFromGeom(suitcase);
  if (!PlayOwnAnimation()) {
    SetDown(suitcase);
    return false;
  }
  CallbackAtEvent(kSetDownKey, kSetDownFrame);
  // The set-down callback comes first and leaves the action running; the one at the last frame
  // finds m_nStep at 1, gets false and so ends it.
  AddFrameCallback(LastFrame(m_pAnimation), 0);
  return true;
}

bool ZVelmorPutDownSuitcase::OnAnimationEvent() {
  if (m_nStep != 0) return false;
  m_nStep = 1;
  // If the hand has lost the suitcase or holds another item by now, nothing is set down, but the
  // step still counts as done.
  if (ZItem* suitcase = Object(); suitcase && suitcase == m_pPlayer->GetLeftHandItem()) SetDown(suitcase);
  return true;
}

void ZVelmorPutDownSuitcase::SetDown(ZItem* suitcase) {
  ZVelmor3& player = *m_pPlayer;
  // The reference is taken before the hand lets go and resolved again after the detach and after
  // SetHolder. If either call makes the item go away, the raw pointer must not be used any more.
  const ZGEOMREF ref = GetRefFromGeom(suitcase);
  player.AttachToLeftHand(0);
  if (GetGeomFromRef(ref) != suitcase) return;
  ZMat3 rotation;
  ZVec3 position, feet;
  suitcase->GetBaseGeom()->GetWorldTransform(rotation, position);
  player.GetWorldPosition(feet);
  suitcase->SetHolder(0, ZROOM::EnclosingRoomOf(player.GetBaseGeom()), true, true);
  if (GetGeomFromRef(ref) != suitcase) return;

  // Upright on the floor below the hand; a tilted case (and any in the first-person view, where
  // the hand's turn means nothing) keeps only its heading.
  if (rotation.row1.y < kUprightDot || player.m_bFirstPersonPrepared) {
    // row1.y is the cosine of the tilt, so 0.99 allows about 8 degrees. Beyond that, row0
    // flattened onto the floor gives the heading.
    ZVec3 heading{rotation.row0.x, 0.0f, rotation.row0.z};
    // When row0 points almost straight up or down, its flattened form has no direction. The
    // horizontal perpendicular of row2 replaces it: row2 = (0, 0, 1) gives (1, 0, 0).
    if (ZVec3::Length(heading) < 1e-3f) heading = ZVec3{rotation.row2.z, 0.0f, -rotation.row2.x};
    ZMat3::SetFromDirection(rotation, &heading, nullptr);
  }
  // x and z stay those of the released case, only the height is replaced: feet at 100 and a half
  // height of 20 put its centre at 120.
  position.y = feet.y + HalfHeight(suitcase);
  ZGEOM* car = GetGeomFromRef(player.GetElevator());
  if (car && carrysuitcase::RequestDeltaY.Id()) {
    float deltaY = 0.0f;
    // The payload carries the address of deltaY, so the car answers by writing through it; without
    // an answer the height stays as it is.
    float* out = &deltaY;
    ZMessagePayload<float*> payload(out);
    player.SendMessageTo(car, carrysuitcase::RequestDeltaY.Id(), payload.Handle());
    position.y += deltaY;
  }
  suitcase->SetWorldTransform(rotation, position);
  // Parenting follows the world transform, so the case already stands in its final place when it
  // joins the car.
  if (car) ParentToCar(suitcase, car);
  player.OnItemReleased(suitcase);
  if (ZItemWatch* watch = FindItemWatch(suitcase)) watch->NotifyPutAway(&player);
}

}  // namespace vq
