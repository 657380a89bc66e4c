// What the player's carry actions share (see the header).
#include "velmor3/characters/zvelmor3actions/carry/ZVelmorCarryAction.h"

#include <cmath>
#include <cstring>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/hands/ZIKHAND.h"
#include "engine/geomsextend/items/ZItem.h"
#include "velmor3/background/itemwatch/ZItemWatch.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/items/ZWQ3Item.h"
#include "velmor3/items/ZWQ3ItemContainer.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"

namespace vq {

bool ZVelmorCarryAction::OnAnimationEnded(Animation::ActiveAnimation* channel) {
  // The null test matters while no animation is running: m_pActiveAnimation may then be null too,
  // and a null channel would compare equal and end the action.
  return m_bEndsWithAnimation && channel != nullptr && channel == m_pActiveAnimation;
}

int ZVelmorCarryAction::EventFrame(const Animation::Header* anim, int key) {
  const ZAnimDataBase* db = ZAnimDataBase::Current();
  if (!anim || !db) return -1;
  int it = 0;
  return db->FindEvent(anim->m_EventOffset, key, &it);
}

float ZVelmorCarryAction::LastFrame(const Animation::Header* anim) {
  // An animation with no frames would give -1 without the test; one with 30 frames gives 29.
  return anim && anim->m_nFrames > 0 ? float(anim->m_nFrames - 1) : 0.0f;
}

ZGEOM* ZVelmorCarryAction::FindDescendant(ZGEOM* root, const char* name) {
  if (!root || !name || !root->IsKindOf<ZGROUP>()) return nullptr;
  for (ZBaseGeom* record = static_cast<ZGROUP*>(root)->GetFirstChild(); record; record = record->GetNextSibling()) {
    ZGEOM* child = record->GetGeom();
    if (!child) continue;
    // A child's own name is tested before its subtree, so a parent wins over a descendant of the
    // same name, and a deep match under an earlier sibling wins over a later sibling. The name of
    // the root itself is never compared.
    if (record->GetName() && std::strcmp(record->GetName(), name) == 0) return child;
    if (ZGEOM* below = FindDescendant(child, name)) return below;
  }
  return nullptr;
}

bool ZVelmorCarryAction::HorizontalRotation(const ZVec3& direction, ZMat3& rotation) {
  ZVec3 flat{direction.x, 0.0f, direction.z};
  const float length = ZVec3::Length(flat);
  // A vertical direction such as (0, 1, 0) flattens to length 0 and could not be normalised. The
  // rotation is then left unwritten, so the caller must fill it before using it.
  if (length < 1e-4f) return false;
  ZVec3::Scale(flat, 1.0f / length);
  ZMat3::SetFromDirection(rotation, &flat, nullptr);
  return true;
}

ZLNKOBJ* ZVelmorCarryAction::ItemModel(const ZItem* item) {
  if (!item) return nullptr;
  // Each of the three classes has its own m_rModel, so the kind must be tested before the cast
  // that reads it.
  if (item->IsKindOf<ZWQ3Item>()) return ItemModelOf(static_cast<const ZWQ3Item*>(item)->m_rModel);
  if (item->IsKindOf<ZWQ3ItemContainer>()) return ItemModelOf(static_cast<const ZWQ3ItemContainer*>(item)->m_rModel);
  if (item->IsKindOf<ZWQ3ItemWeapon>()) return ItemModelOf(static_cast<const ZWQ3ItemWeapon*>(item)->m_rModel);
  return nullptr;
}

bool ZVelmorCarryAction::PlayModelAnimation(ZLNKOBJ* model, const char* name, float startFrame) {
  const Animation::Header* anim = model ? model->GetAnimationByName(name) : nullptr;
  if (!anim) return false;
  model->PlayAnimation(anim, playflags::kStopSameKind, startFrame, LastFrame(anim), 1.0f);
  return true;
}

void ZVelmorCarryAction::HideModelBone(ZLNKOBJ* model, const char* name) {
  if (!model) return;
  const int bone = model->FindBoneByName(name);
  if (bone >= 0) model->SetBoneHidden(bone, true);
}

ZGEOM* ZVelmorCarryAction::Second() const { return GetGeomFromRef(m_rSecond); }

ZItem* ZVelmorCarryAction::Object() const {
  ZGEOM* geom = GetGeomFromRef(m_rObject);
  return geom && geom->IsKindOf<ZItem>() ? static_cast<ZItem*>(geom) : nullptr;
}

void ZVelmorCarryAction::LockControls() {
  m_pPlayer->LockControlsForView(false);
  // The flag is what lets RestorePlayer undo this lock; a lock taken without it would stay on
  // after the action.
  m_bLocked = true;
}

void ZVelmorCarryAction::ClearHoldPose() {
  m_pPlayer->m_bHoldPoseEnabled = false;
  m_bHoldPoseCleared = true;
}

void ZVelmorCarryAction::ForceConsoleCamera() {
  m_pPlayer->BeginForcedConsoleCamera();
  m_bCameraForced = true;
}

Animation::ActiveAnimation* ZVelmorCarryAction::PlayOwnAnimation() {
  return PlayAnimation(m_pAnimation, 0.0f, -1.0f);
}

void ZVelmorCarryAction::AlignTo(const ZVec3& stand, const ZVec3& facing, float frames) {
  ZMat3 rotation;
  if (!HorizontalRotation(facing, rotation)) {
    // No way to face: he keeps his own turn.
    ZVec3 unused;
    // HorizontalRotation wrote nothing, so the matrix is filled from his current transform before
    // it is used. The position is dropped because `stand` already says where he goes.
    m_pPlayer->GetBaseGeom()->GetWorldTransform(rotation, unused);
  }
  m_pPlayer->AdvanceRootMotion(rotation, stand, frames);
}

void ZVelmorCarryAction::AlignTowardsPlayer(const ZVec3& from, float distance, float frames) {
  ZVec3 feet;
  m_pPlayer->GetWorldPosition(feet);
  // Works in the horizontal plane only: with the object at (100, 0, 100), his feet at (100, 5,
  // 200) and a distance of 59, the direction is (0, 0, 1) and the stand point (100, 5, 159).
  ZVec3 away{feet.x - from.x, 0.0f, feet.z - from.z};
  const float length = ZVec3::Length(away);
  if (length < 1e-4f) return;  // standing on the object: no side to step to
  ZVec3::Scale(away, 1.0f / length);
  AlignTo(ZVec3{from.x + away.x * distance, feet.y, from.z + away.z * distance}, away, frames);
}

void ZVelmorCarryAction::CallbackAtEvent(int key, float fallback) {
  const int frame = EventFrame(m_pAnimation, key);
  // Frame 0 is a valid event frame, so only a negative result counts as missing. With the default
  // fallback of -1 a missing event registers no callback at all.
  if (frame >= 0)
    AddFrameCallback(float(frame), 0);
  else if (fallback >= 0.0f)
    AddFrameCallback(fallback, 0);
}

void ZVelmorCarryAction::Take(ZItem* item, bool rightHand, bool notifyWatch) {
  // An item that already has a holder is left untouched, so callers that need to know whether the
  // take worked must look at the hand afterwards.
  if (!item || item->GetHolderRef() != 0) return;
  ZVelmor3& player = *m_pPlayer;
  item->RemoveEventByName("QRigidBody");
  ZIKHAND* hand = rightHand ? player.GetRightHandIK() : player.GetLeftHandIK();
  hand->BlendOut(player, kTakeBlendSeconds, nullptr);
  item->MarkSeeableMoving();
  // The ref is made while the item is known to exist. After the attach it is resolved again and
  // only compared with the pointer, so an item that went away during the attach is not
  // dereferenced.
  const ZGEOMREF ref = GetRefFromGeom(item);
  if (rightHand)
    player.AttachToRightHand(ref);
  else
    player.AttachToLeftHand(ref);
  if (GetGeomFromRef(ref) != item) return;
  item->SetState(IS_NORMAL);
  if (notifyWatch)
    if (ZItemWatch* watch = FindItemWatch(item)) watch->NotifyTakenOut(&player);
}

void ZVelmorCarryAction::Put(ZItem* item, bool rightHand) {
  if (!item) return;
  ZVelmor3& player = *m_pPlayer;
  // Kept for the two checks below: emptying the hand and placing the item can each make it go
  // away, so the pointer is used again only while the ref still leads to it.
  const ZGEOMREF ref = GetRefFromGeom(item);
  if (rightHand)
    player.AttachToRightHand(0);
  else
    player.AttachToLeftHand(0);
  if (GetGeomFromRef(ref) != item) return;
  player.PlaceItemInFront(item, true, 0);
  if (GetGeomFromRef(ref) != item) return;
  player.OnItemReleased(item);
  // This must follow PlaceItemInFront, because ParentToCar keeps the item at the world position it
  // finds it in.
  if (ZGEOM* car = GetGeomFromRef(player.GetElevator())) ParentToCar(item, car);
  if (ZItemWatch* watch = FindItemWatch(item)) watch->NotifyPutAway(&player);
}

void ZVelmorCarryAction::ParentToCar(ZItem* item, ZGEOM* car) {
  if (!item || !car || !car->IsKindOf<ZGROUP>()) return;
  ZMat3 rotation;
  ZVec3 position;
  // The world transform is read before the parent changes and written back afterwards, so the item
  // does not jump when its parent becomes the car. A box at world x 120 put under a car at x 100
  // is still at world x 120.
  item->GetBaseGeom()->GetWorldTransform(rotation, position);
  item->RemoveEventByName("QRigidBody");
  item->SetHolder(0, static_cast<ZGROUP*>(car), true, true);
  item->GetBaseGeom()->SetDynamic(false);
  item->SetWorldTransform(rotation, position);
}

void ZVelmorCarryAction::RestorePlayer() {
  if (!m_pPlayer) return;
  if (m_bHoldPoseCleared) m_pPlayer->m_bHoldPoseEnabled = true;
  if (m_bLocked) m_pPlayer->UnlockControls();
  if (m_bCameraForced) m_pPlayer->EndForcedConsoleCamera();
  // Clearing the flags makes a second call do nothing, so it cannot give back a lock or camera
  // that something else has taken since.
  m_bHoldPoseCleared = m_bLocked = m_bCameraForced = false;
}

}  // namespace vq
