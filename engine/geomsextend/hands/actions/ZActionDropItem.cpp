/*
 * Drops the item in a hand, either when the drop animation reaches its release frame or straight
 * from Begin when nothing plays. Both ways go through OnAnimationEvent, which looks up the hand's
 * item afresh, so an item that left the hand in the meantime is simply not dropped.
 */
#include "engine/geomsextend/hands/actions/ZActionDropItem.h"

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/hands/ZLNKWHANDS.h"
#include "engine/geomsextend/hands/actions/ZItemActionSupport.h"
#include "engine/geomsextend/items/ZItem.h"

namespace vq {

static_assert(sizeof(ZActionDropItem) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds the action");

ZActionDropItem::ZActionDropItem(std::int32_t type, ZLNKWHANDS* character, ZIKHAND* hand,
                                 const Animation::Header* drop)
    : ZLnkAction(type), m_pCharacter(character), m_pHand(hand), m_pAnimDropItem(drop) {
  VQ_ASSERT_MSG(character && hand, "ZActionDropItem: no character or hand");
}

bool ZActionDropItem::Begin() {
  if (!itemaction::HandItem(m_pHand)) {
    Log("Actions: \"%s\" has nothing in the hand to drop", m_pCharacter->GetBaseGeom()->GetDisplayName());
    return false;
  }
  Animation::ActiveAnimation* channel =
      m_pAnimDropItem ? m_pCharacter->PlayAnimationDefault(m_pAnimDropItem, itemaction::kPlayFlags) : nullptr;
  // With no channel no callback would ever come, so the release runs now, and its false result
  // tells the caller that nothing is left to wait for.
  if (!channel) return OnAnimationEvent();
  itemaction::AddActionCallback(channel, kReleaseFrame);
  return true;
}

bool ZActionDropItem::OnAnimationEvent() {
  itemaction::ReleaseHand(*m_pCharacter, m_pHand);
  ZItem* item = itemaction::HandItem(m_pHand);
  if (!item) return false;
  // Detaching and changing state can end the item, so its ref is compared with the pointer before
  // each further use. The hand must be empty before the item is placed in front.
  const ZGEOMREF ref = GetRefFromGeom(item);
  m_pCharacter->AttachToHand(m_pHand, 0);
  if (GetGeomFromRef(ref) != item) return false;
  item->SetState(IS_NORMAL);
  if (GetGeomFromRef(ref) == item) m_pCharacter->PlaceItemInFront(item, true, 0);
  return false;
}

bool ZActionDropItem::IsConsistent() const { return IsConsistentWith("ZActionDropItem", {9, 10}); }

bool ZActionDropItem::Serialize(ISerializerStream& stream, bool saving) {
  if (!ZLnkAction::Serialize(stream, saving)) return false;
  ZLNKWHANDS* character = m_pCharacter;
  ZIKHAND* hand = m_pHand;
  const Animation::Header* drop = m_pAnimDropItem;
  if (!itemaction::SerializeCharacterRef(stream, "pActor", saving, character) ||
      !SerializeHandRef(stream, saving, *character, hand) ||
      !itemaction::SerializeAnimationRef(stream, "m_pAnimDropItem", saving, drop))
    return false;
  // Members change after all reads have succeeded; saving leaves them untouched.
  if (!saving) m_pCharacter = character, m_pHand = hand, m_pAnimDropItem = drop;
  return true;
}

}  // namespace vq
