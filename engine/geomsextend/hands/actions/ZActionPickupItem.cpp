/*
 * Moves an item from the world to a character in two steps joined by the hand's reach. Begin aims
 * the hand, passes the reach a callback and starts the animation; OnAnimationEvent makes the
 * transfer once the hand arrives. Between the two the item is kept as a reference, so both steps
 * look it up afresh and give up when it no longer resolves.
 */
#include "engine/geomsextend/hands/actions/ZActionPickupItem.h"

#include "common/basic/ZAssert.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/hands/ZLNKWHANDS.h"
#include "engine/geomsextend/hands/actions/ZItemActionSupport.h"
#include "engine/geomsextend/items/ZItem.h"

namespace vq {

static_assert(sizeof(ZActionPickupItem) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds the action");

ZActionPickupItem::ZActionPickupItem(std::int32_t type, ZLNKWHANDS* character, ZIKHAND* hand,
                                     const Animation::Header* pickup)
    : ZLnkAction(type), m_pCharacter(character), m_pHand(hand), m_pAnimPickupItem(pickup) {
  VQ_ASSERT_MSG(character && hand, "ZActionPickupItem: no character or hand");
}

void ZActionPickupItem::SetItem(ZItem* item) {
  VQ_ASSERT_MSG(item && item->IsKindOf<ZItem>(), "ZActionPickupItem::SetItem: not an item");
  m_rItem = GetRefFromGeom(item);
}

ZItem* ZActionPickupItem::GetItem() const {
  ZGEOM* geom = GetGeomFromRef(m_rItem);
  return geom && geom->IsKindOf<ZItem>() ? static_cast<ZItem*>(geom) : nullptr;
}

// The tests run from lowest to highest and their order matters. Bounds are strict: d = -15 gives
// 90, not 135. A grab point 20 below the pelvis gives 45, so Begin plays frames 45 to 90.
float ZActionPickupItem::WindowStart(float d) {
  if (d < -15.0f) return 3.0f * kWindowFrames;
  if (d < 5.0f) return 2.0f * kWindowFrames;
  if (d < 30.0f) return kWindowFrames;
  return 0.0f;
}

bool ZActionPickupItem::Begin() {
  ZItem* item = GetItem();
  if (!item) return false;
  // The hand box of the item in the character's space.
  ZMat3 rotation;
  ZVec3 grab;
  item->GetHandAttachOffset(rotation, grab, kReachBone);
  // The attach offset goes through world space into the character's space, which is the space
  // Reach is given and in which the pelvis height is compared below.
  item->GetBaseGeom()->TransformToWorld(rotation, grab);
  m_pCharacter->GetBaseGeom()->TransformToLocal(rotation, grab);
  m_pHand->Reach(*m_pCharacter, &rotation, &grab, kReachSeconds, &ZIKTargetOwner::OnActionEventThunk);

  ZVec3 pelvis{0.0f, 0.0f, 0.0f};
  m_pCharacter->GetBonePosition(m_pCharacter->GetPelvisBone(), pelvis);
  const float start = WindowStart(pelvis.y - grab.y);
  // A character whose level lacks the pickup animation still reaches for the item.
  if (m_pAnimPickupItem)
    m_pCharacter->PlayAnimation(m_pAnimPickupItem, itemaction::kPlayFlags, start, start + kWindowFrames, 1.0f);
  return true;
}

bool ZActionPickupItem::OnAnimationEvent() {
  ZItem* item = GetItem();
  // A holder means the item was taken while the hand was under way, so it must not be moved a
  // second time.
  if (!item || item->GetHolderRef() != 0) return false;
  item->RemoveEventByName("QRigidBody");
  m_pHand->BlendOut(*m_pCharacter, kReleaseSeconds, nullptr);
  item->MarkSeeableMoving();
  if (item->IsKindOf<ZItemAmmo>()) {
    item->SetState(IS_HIDE);
    item->SetHolder(GetRefFromGeom(m_pCharacter), nullptr, true, true);
  } else {
    m_pCharacter->AttachToHand(m_pHand, m_rItem);
    // Looked up again after the attach, so the state is set only if the reference still resolves.
    if (ZItem* held = GetItem()) held->SetState(IS_NORMAL);
  }
  return false;
}

bool ZActionPickupItem::IsConsistent() const { return IsConsistentWith("ZActionPickupItem", {3, 4}); }

bool ZActionPickupItem::Serialize(ISerializerStream& stream, bool saving) {
  if (!ZLnkAction::Serialize(stream, saving)) return false;
  ZGEOMREF item = m_rItem;
  ZLNKWHANDS* character = m_pCharacter;
  ZIKHAND* hand = m_pHand;
  const Animation::Header* anim = m_pAnimPickupItem;
  // Reading goes into locals and the members change only after every key succeeded. The character
  // comes before the hand, because the hand is resolved through it.
  if (!itemaction::SerializeItemRef(stream, "pItem", item) ||
      !itemaction::SerializeCharacterRef(stream, "pActor", saving, character) ||
      !SerializeHandRef(stream, saving, *character, hand) ||
      !itemaction::SerializeAnimationRef(stream, "m_pAnimPickupItem", saving, anim))
    return false;
  if (!saving) {
    m_rItem = item, m_pCharacter = character, m_pHand = hand, m_pAnimPickupItem = anim;
  }
  return true;
}

}  // namespace vq
