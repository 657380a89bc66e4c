// The player swipes a key card at a reader (see the header).
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorActionUseKeyCard.h"

#include <algorithm>
#include <cmath>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace usekeycard {

// Carries out a key card swipe as a sequence of steps counted in m_nStep. Begin starts the
// animation, moves the player to the reader and registers the event keys; each event then makes
// OnAnimationEvent do one step and move the counter on. Update meanwhile blends in the hold pose,
// and OnEnd releases the controls and the camera. The events carry no key to the handler, so the
// registered keys and the starting step have to match.
ZMessageId ValidKCUsed("ValidKCUsed");
ZMessageId InvalidKCUsed("InvalidKCUsed");

constexpr float kFrameSeconds = 0.04f;
constexpr float kArrivalFrames = 5.0f;

// The frame of the animation's first event with `key`; -1 when it has none.
int FirstEventFrame(const Animation::Header* anim, int key) {
  const ZAnimDataBase* db = ZAnimDataBase::Current();
  if (!anim || !db) return -1;
  int it = 0;
  return db->FindEvent(anim->m_EventOffset, key, &it);
}

}  // namespace usekeycard

ZLnkAction* MakeUseKeyCardAction(ZVelmor3& player, std::int32_t) {
  auto* action = new ZVelmorActionUseKeyCard(&player);
  if (!action) return nullptr;
  action->m_rReader = player.m_ActionStart.geoms[0];
  // The card's reference travels in the start's integer kind field, hence the conversion back to a
  // ZGEOMREF.
  action->m_rCard = ZGEOMREF(player.m_ActionStart.kind);
  action->m_bValid = player.m_ActionStart.flag ? 1 : 0;
  action->m_pAnimation = player.m_ActionStart.anims[0];
  return action;
}

ZItem* ZVelmorActionUseKeyCard::Card() const {
  ZGEOM* geom = m_rCard ? GetGeomFromRef(m_rCard) : nullptr;
  // The type is checked before the static_cast, so a reference to something other than an item
  // gives null, just like a missing card.
  return geom && geom->IsKindOf<ZItem>() ? static_cast<ZItem*>(geom) : nullptr;
}

bool ZVelmorActionUseKeyCard::FindStandTransform(ZMat3& rotation, ZVec3& position) const {
  ZGEOM* reader = m_rReader ? GetGeomFromRef(m_rReader) : nullptr;
  if (!reader || !m_pPlayer) return false;
  ZMat3 readerRotation;
  ZVec3 origin;
  reader->GetWorldTransform(readerRotation, origin);
  ZVec3 centre = reader->GetBaseGeom()->GetCenter();
  // The centre is in the reader's own space: it is rotated first and then moved by the origin.
  // Adding the origin first would rotate the world position too.
  ZVec3::RotateByMat3(centre, readerRotation);
  ZVec3::Add(centre, centre, origin);
  const ZVec3& half = reader->GetBaseGeom()->GetSize();
  // The face across the smaller horizontal half size is the front; the other axis is the side.
  const bool frontAlongX = half.x < half.z;
  const ZVec3 front = frontAlongX ? readerRotation.row2 : readerRotation.row0;
  const ZVec3 side = frontAlongX ? readerRotation.row0 : readerRotation.row2;
  ZVec3 feet;
  m_pPlayer->GetWorldPosition(feet);
  ZVec3 toPlayer;
  ZVec3::Sub(toPlayer, feet, centre);
  // The sign of the dot product tells which side of the reader he is on, so he is not sent through
  // it to the other face. Exactly 0 counts as the positive side.
  const float sign = ZVec3::Dot(toPlayer, front) < 0.0f ? -1.0f : 1.0f;
  position = centre;
  ZVec3::AddScaledTo(position, front, sign * kStandDistance);
  ZVec3::AddScaledTo(position, side, kStandSide);
  position.y = feet.y;
  // He faces against his rotation's forward row: that row points from the reader to him.
  ZVec3 back{position.x - centre.x, 0.0f, position.z - centre.z};
  // The height is left at 0 so that he stays upright. The direction includes the side offset: 40
  // out and 5 aside turn him about 7 degrees from the face's normal, towards the centre.
  ZMat3::SetFromDirection(rotation, &back, nullptr);
  return true;
}

bool ZVelmorActionUseKeyCard::Begin() {
  if (!m_pPlayer || !Card() || !m_rReader || !GetGeomFromRef(m_rReader)) {
    Log("Player: a key card is used without the card or the reader; nothing starts\n");
    return false;
  }
  ZVelmor3& player = *m_pPlayer;
  if (player.GetRightHandItem() == Card()) {
    // The card is in hand: the take-out steps are skipped.
    const int key1 = usekeycard::FirstEventFrame(m_pAnimation, 1);
    PlayAnimation(m_pAnimation, key1 >= 0 ? float(key1) : kCardInHandFrame, kLastFrame);
    // Steps 0 and 1 are skipped, so the first event to arrive, key 5, finds the counter at 2 and
    // does the swipe. Keys 0 and 1 are not registered below in that case; if they were, they would
    // set off the swipe too early.
    m_nStep += 2;
  } else {
    PlayAnimation(m_pAnimation, 0.0f, kLastFrame);
  }
  if (!m_pActiveAnimation) return false;
  ZMat3 rotation;
  ZVec3 position;
  if (FindStandTransform(rotation, position)) player.AdvanceRootMotion(rotation, position, usekeycard::kArrivalFrames);
  if (m_nStep == 0) {
    AddEventCallbacksByKey(0, 0);
    AddEventCallbacksByKey(1, 0);
  }
  AddEventCallbacksByKey(5, 0);
  AddEventCallbacksByKey(2, 0);
  player.LockControlsForView(false);
  m_bLocked = true;
  player.BeginForcedConsoleCamera();
  m_fProgress = 0.0f;
  return true;
}

bool ZVelmorActionUseKeyCard::OnAnimationEvent() {
  ZVelmor3& player = *m_pPlayer;
  ZItem* card = Card();
  switch (m_nStep) {
    case 0: {
      if (!card) return false;
      ZItem* right = player.GetRightHandItem();
      // Another item in the right hand is detached and hidden before the card takes its place.
      if (right && right != card) {
        player.AttachToRightHand(0);
        right->SetState(IS_HIDE);
      }
      // The card may be in the left hand; it is let go there before it is taken again.
      if (player.GetLeftHandItem() == card) player.AttachToLeftHand(0);
      player.TakeItemInFirstHand(card);
      break;
    }
    // Nothing happens at key 1, but the step must still be counted, or the swipe at key 5 would
    // come one event late.
    case 1:
      break;
    case 2: {
      ZGEOM* reader = GetGeomFromRef(m_rReader);
      const ZGEOMREF self = GetRefFromGeom(&player);
      if (m_bValid) {
        if (reader && usekeycard::ValidKCUsed.Id()) player.SendMessageTo(reader, usekeycard::ValidKCUsed.Id(), self);
        if (ZWQ3LevelControl* level = CurrentLevelControl()) level->OnKeyCardUsed(reader);
      } else if (reader && usekeycard::InvalidKCUsed.Id()) {
        player.SendMessageTo(reader, usekeycard::InvalidKCUsed.Id(), self);
      }
      break;
    }
    case 3:
      // The hand is emptied only if it still holds the card, so another item taken meanwhile
      // stays; the card is hidden either way.
      if (card && player.GetRightHandItem() == card) player.AttachToRightHand(0);
      if (card) card->SetState(IS_HIDE);
      break;
    default:
      return false;
  }
  ++m_nStep;
  return true;
}

bool ZVelmorActionUseKeyCard::Update() {
  ZVelmor3& player = *m_pPlayer;
  const Animation::Header* pose = player.GetHoldPose();
  // A pose of one frame would make the divisor below zero.
  if (pose && pose->m_nFrames > 1) {
    const float seconds = player.GetEngineFrameTime();
    // Progress runs from 0 to 1 over the pose's length at 0.04 seconds a frame. A 26-frame pose
    // lasts 25 * 0.04 = 1 second, so a tick of 0.05 seconds adds 0.05; the minimum holds it at the
    // last frame.
    m_fProgress = std::min(1.0f, m_fProgress + seconds / (float(pose->m_nFrames - 1) * usekeycard::kFrameSeconds));
    player.SetPoseFromAnimation(pose, m_fProgress, pose->m_fBlendIn * usekeycard::kFrameSeconds, false,
                                ZVelmor3::kHoldPoseBlendFlags);
  }
  return true;
}

bool ZVelmorActionUseKeyCard::OnAnimationEnded(Animation::ActiveAnimation* channel) {
  // The null test matters while m_pActiveAnimation is null itself: a null channel would otherwise
  // compare equal and count as the end.
  return channel != nullptr && channel == m_pActiveAnimation;
}

void ZVelmorActionUseKeyCard::OnEnd() {
  if (!m_pPlayer) return;
  // The controls are unlocked only if Begin got as far as locking them, and the flag is cleared so
  // that a second call does not unlock again.
  if (m_bLocked) m_pPlayer->UnlockControls();
  m_bLocked = false;
  m_pPlayer->EndForcedConsoleCamera();
  m_pPlayer->RestoreSwappedItem();
}

}  // namespace vq
