/*
 * Brings a chosen item into a hand. SetItem must come before Begin, which puts down a large item
 * already held and starts the animation; OnAnimationEvent makes the exchange at the grab frame,
 * and OnAnimationEnded recognises the end by the stored play id. The item is kept as a ref and
 * looked up again at each step, because it can vanish while the animation runs.
 */
#include "engine/geomsextend/hands/actions/ZActionGetItem.h"

#include "common/basic/ZAssert.h"
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/hands/ZLNKWHANDS.h"
#include "engine/geomsextend/hands/actions/ZItemActionSupport.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemTemplate.h"
#include "engine/geomsextend/items/ZItemTemplateWeapon.h"
#include "engine/serializerlib/ZSerializeHelpers.h"

namespace vq {

static_assert(sizeof(ZActionGetItem) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds the action");

ZActionGetItem::ZActionGetItem(std::int32_t type, ZLNKWHANDS* character, ZIKHAND* hand,
                               const Animation::Header* getItem, const Animation::Header* getWeapon,
                               bool mirrorLeftHand)
    : ZLnkAction(type),
      m_pCharacter(character),
      m_pHand(hand),
      m_bMirrorLHandAnims(mirrorLeftHand),
      m_pAnimGetItem(getItem),
      m_pAnimGetWeapon(getWeapon) {
  VQ_ASSERT_MSG(character && hand, "ZActionGetItem: no character or hand");
}

void ZActionGetItem::SetItem(ZItem* item) {
  VQ_ASSERT_MSG(item && item->IsKindOf<ZItem>(), "ZActionGetItem::SetItem: not an item");
  m_rItem = GetRefFromGeom(item);
}

// Null when the item is gone or the ref leads to a geom of another kind; callers have to test for
// it.
ZItem* ZActionGetItem::GetItem() const {
  ZGEOM* geom = GetGeomFromRef(m_rItem);
  return geom && geom->IsKindOf<ZItem>() ? static_cast<ZItem*>(geom) : nullptr;
}

// Whether the item is large by its template.
static bool GetItemIsLarge(const ZItem* item) {
  const ZItemTemplate* templ = item ? item->GetTemplate() : nullptr;
  return templ && templ->GetItemSize() == ITEMSIZE_LARGE;
}

bool ZActionGetItem::Begin() {
  ZItem* item = GetItem();
  if (!item) return false;
  const ZItemTemplate* templ = item->GetTemplate();
  // An item without a template is taken with the plain item animation.
  const Animation::Header* anim = templ && templ->IsKindOf<ZItemTemplateWeapon>() ? m_pAnimGetWeapon : m_pAnimGetItem;
  // A large item is put down before the movement starts. A smaller one stays in the hand until the
  // grab frame, where it is hidden. If the hand already holds the wanted item, nothing is put
  // away.
  if (ZItem* held = itemaction::HandItem(m_pHand); held && held != item && GetItemIsLarge(held)) {
    m_pCharacter->AttachToHand(m_pHand, 0);
    held->SetState(IS_NORMAL);
    m_pCharacter->PlaceItemInFront(held, true, 0);
  }
  Animation::ActiveAnimation* channel = nullptr;
  if (anim) {
    // Mirroring needs both the flag and the left hand; the right hand plays the animation as it
    // is.
    const bool mirrored = m_bMirrorLHandAnims && itemaction::IsLeftHand(*m_pCharacter, m_pHand);
    channel = m_pCharacter->PlayAnimation(anim, mirrored ? itemaction::kPlayFlagsMirrored : itemaction::kPlayFlags,
                                          0.0f, -1.0f, m_pCharacter->GetRandomAnimSpeed());
  }
  // Without an animation that plays, the item comes into the hand at once.
  if (!channel) {
    // There is no play id to wait for, so the exchange is done directly and false ends the action.
    m_SequenceID = kNoSequence;
    OnAnimationEvent();
    return false;
  }
  // A negative result means the animation has no grab event and the default frame is used; frame 0
  // is a valid event.
  const int grab = FindAnimationEventFrame(anim, kGrabEventKey);
  itemaction::AddActionCallback(channel, grab >= 0 ? float(grab) : kDefaultGrabFrame);
  m_SequenceID = std::uint32_t(channel->m_iPlayId);
  return true;
}

bool ZActionGetItem::OnAnimationEvent() {
  itemaction::ReleaseHand(*m_pCharacter, m_pHand);
  ZItem* item = GetItem();
  // This also runs when the wanted item has vanished, so the hand then ends up empty. A held item
  // that is the wanted one stays attached.
  if (ZItem* held = itemaction::HandItem(m_pHand); held && held != item) {
    m_pCharacter->AttachToHand(m_pHand, 0);
    if (GetItemIsLarge(held)) {
      // Begin put it down; a restored action may still meet one in the hand.
      held->SetState(IS_NORMAL);
      m_pCharacter->PlaceItemInFront(held, true, 0);
    } else {
      held->SetState(IS_HIDE);
    }
  }
  if (!item) return true;
  m_pCharacter->AttachToHand(m_pHand, m_rItem);
  // Attaching and each state change can end the item, hence the fresh lookup before every call.
  // IS_SHOW comes first, undoing the hiding of a stowed item, then IS_NORMAL.
  if ((item = GetItem())) item->SetState(IS_SHOW);
  if ((item = GetItem())) item->SetState(IS_NORMAL);
  return true;
}

// Other animations of the character may end while this one plays; those and null are ignored by
// comparing play ids.
bool ZActionGetItem::OnAnimationEnded(Animation::ActiveAnimation* animation) {
  return animation && std::uint32_t(animation->m_iPlayId) == m_SequenceID;
}

bool ZActionGetItem::IsConsistent() const { return IsConsistentWith("ZActionGetItem", {7, 8}); }

bool ZActionGetItem::Serialize(ISerializerStream& stream, bool saving) {
  if (!ZLnkAction::Serialize(stream, saving)) return false;
  ZGEOMREF item = m_rItem;
  ZLNKWHANDS* character = m_pCharacter;
  ZIKHAND* hand = m_pHand;
  bool mirror = m_bMirrorLHandAnims;
  const Animation::Header* getItem = m_pAnimGetItem;
  const Animation::Header* getWeapon = m_pAnimGetWeapon;
  std::uint32_t sequence = m_SequenceID;
  // The character must precede the hand, which is resolved through it. The play id is stored too,
  // so a restored action still recognises the end of its animation. All values go through locals,
  // so a failed read leaves these members as they were.
  if (!itemaction::SerializeItemRef(stream, "pItem", item) ||
      !itemaction::SerializeCharacterRef(stream, "pActor", saving, character) ||
      !SerializeHandRef(stream, saving, *character, hand) ||
      !SerializeKeyedBool(stream, "m_bMirrorLHandAnims", mirror) ||
      !itemaction::SerializeAnimationRef(stream, "m_pAnimGetItem", saving, getItem) ||
      !itemaction::SerializeAnimationRef(stream, "m_pAnimGetWeapon", saving, getWeapon) ||
      !SerializeKeyedUInt(stream, "m_SequenceID", sequence))
    return false;
  if (!saving) {
    m_rItem = item, m_pCharacter = character, m_pHand = hand, m_bMirrorLHandAnims = mirror;
    m_pAnimGetItem = getItem, m_pAnimGetWeapon = getWeapon, m_SequenceID = sequence;
  }
  return true;
}

}  // namespace vq
