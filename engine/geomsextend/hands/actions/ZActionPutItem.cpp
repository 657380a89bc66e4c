/*
 * Takes the item out of a character's hand and hides it, timed by the put animation or at once
 * without one. Begin picks the animation, works out an optional early hide frame and registers a
 * callback at the release frame. Update watches for the hide frame while the animation runs, and
 * OnAnimationEvent does the actual release. The item itself is not stored: each step asks the hand
 * what it holds now.
 */
#include "engine/geomsextend/hands/actions/ZActionPutItem.h"

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/hands/ZLNKWHANDS.h"
#include "engine/geomsextend/hands/actions/ZItemActionSupport.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemTemplateWeapon.h"
#include "engine/serializerlib/ZSerializeHelpers.h"

namespace vq {

static_assert(sizeof(ZActionPutItem) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds the action");

ZActionPutItem::ZActionPutItem(std::int32_t type, ZLNKWHANDS* character, ZIKHAND* hand,
                               const Animation::Header* putItem, const Animation::Header* putWeapon,
                               bool mirrorLeftHand)
    : ZLnkAction(type),
      m_pCharacter(character),
      m_pHand(hand),
      m_pAnimPutItem(putItem),
      m_pAnimPutWeapon(putWeapon),
      m_bMirrorLHandAnims(mirrorLeftHand) {
  VQ_ASSERT_MSG(character && hand, "ZActionPutItem: no character or hand");
}

bool ZActionPutItem::Begin() {
  ZItem* item = itemaction::HandItem(m_pHand);
  if (!item) {
    Log("Actions: \"%s\" has nothing in the hand to put away", m_pCharacter->GetBaseGeom()->GetDisplayName());
    return false;
  }
  const ZItemTemplate* templ = item->GetTemplate();
  // An item without a template counts as no weapon and takes the plain item animation.
  const Animation::Header* anim = templ && templ->IsKindOf<ZItemTemplateWeapon>() ? m_pAnimPutWeapon : m_pAnimPutItem;
  m_pActiveAnim = nullptr;
  if (anim) {
    const bool mirrored = m_bMirrorLHandAnims && itemaction::IsLeftHand(*m_pCharacter, m_pHand);
    m_pActiveAnim =
        m_pCharacter->PlayAnimationDefault(anim, mirrored ? itemaction::kPlayFlagsMirrored : itemaction::kPlayFlags);
  }
  // With nothing playing no callback would come, so the release runs here. Its false result ends
  // the action straight away.
  if (!m_pActiveAnim) return OnAnimationEvent();
  const int hide = FindAnimationEventFrame(anim, kHideEventKey);
  // Zero stands for no early hiding, so a missing event and one after the release frame both map
  // to it. Event 11 at frame 8 gives 8.0; at frame 13 it gives 0, as the release at 12.5 hides the
  // item first.
  m_fHideItemFrame = hide < 0 || float(hide) > kReleaseFrame ? 0.0f : float(hide);
  itemaction::AddActionCallback(m_pActiveAnim, kReleaseFrame);
  return true;
}

bool ZActionPutItem::Update() {
  if (m_fHideItemFrame != 0.0f && m_pActiveAnim && m_pActiveAnim->m_fFrame >= m_fHideItemFrame) {
    // Cleared first so that the hiding happens once, not again on each later update.
    m_fHideItemFrame = 0.0f;
    if (ZItem* item = itemaction::HandItem(m_pHand)) item->SetState(IS_HIDE);
  }
  return true;
}

bool ZActionPutItem::OnAnimationEvent() {
  itemaction::ReleaseHand(*m_pCharacter, m_pHand);
  ZItem* item = itemaction::HandItem(m_pHand);
  if (!item) return false;
  // The reference is taken before the hand is emptied and checked afterwards: the item is touched
  // only if the reference still leads to the same object, so a detach that removes it does no
  // harm.
  const ZGEOMREF ref = GetRefFromGeom(item);
  m_pCharacter->AttachToHand(m_pHand, 0);
  if (ZGEOM* geom = GetGeomFromRef(ref); geom == item) item->SetState(IS_HIDE);
  return false;
}

bool ZActionPutItem::IsConsistent() const { return IsConsistentWith("ZActionPutItem", {5, 6}); }

bool ZActionPutItem::Serialize(ISerializerStream& stream, bool saving) {
  if (!ZLnkAction::Serialize(stream, saving)) return false;
  ZLNKWHANDS* character = m_pCharacter;
  ZIKHAND* hand = m_pHand;
  const Animation::Header* putItem = m_pAnimPutItem;
  const Animation::Header* putWeapon = m_pAnimPutWeapon;
  bool mirror = m_bMirrorLHandAnims;
  float hide = m_fHideItemFrame;
  Animation::ActiveAnimation* active = m_pActiveAnim;
  if (!itemaction::SerializeCharacterRef(stream, "pActor", saving, character) ||
      !SerializeHandRef(stream, saving, *character, hand) ||
      !itemaction::SerializeAnimationRef(stream, "m_pAnimPutItem", saving, putItem) ||
      !itemaction::SerializeAnimationRef(stream, "m_pAnimPutWeapon", saving, putWeapon) ||
      !SerializeKeyedBool(stream, "m_bMirrorLHandAnims", mirror) ||
      !itemaction::SerializeTime(stream, "m_fHideItemFrame", hide) ||
      !SerializeActiveAnimationRef(stream, saving, *character, active))
    return false;
  if (!saving) {
    m_pCharacter = character, m_pHand = hand, m_pAnimPutItem = putItem, m_pAnimPutWeapon = putWeapon;
    m_bMirrorLHandAnims = mirror, m_fHideItemFrame = hide, m_pActiveAnim = active;
  }
  return true;
}

}  // namespace vq
