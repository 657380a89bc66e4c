/*
 * Exchanges what a character holds in its two hands, timed by an animation when one can play.
 * Begin starts the animation and sets a frame callback; when that fires, the character's
 * dispatcher calls OnAnimationEvent, which does the exchange and returns false to end the action.
 */
#include "engine/geomsextend/hands/actions/ZActionSwapItems.h"

#include "common/basic/ZAssert.h"
#include "engine/geomsextend/hands/ZLNKWHANDS.h"
#include "engine/geomsextend/hands/actions/ZItemActionSupport.h"

namespace vq {

static_assert(sizeof(ZActionSwapItems) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds the action");

ZActionSwapItems::ZActionSwapItems(std::int32_t type, ZLNKWHANDS* character, ZIKHAND* rightHand, ZIKHAND* leftHand,
                                   const Animation::Header* swap)
    : ZLnkAction(type), m_pCharacter(character), m_pRightHand(rightHand), m_pLeftHand(leftHand), m_pAnimSwapItems(swap) {
  VQ_ASSERT_MSG(character && rightHand && leftHand, "ZActionSwapItems: no character or hands");
}

bool ZActionSwapItems::Begin() {
  Animation::ActiveAnimation* channel =
      m_pAnimSwapItems ? m_pCharacter->PlayAnimationDefault(m_pAnimSwapItems, itemaction::kPlayFlags) : nullptr;
  // Without a channel no callback would arrive, so the swap runs here and its false ends the
  // action.
  if (!channel) return OnAnimationEvent();
  itemaction::AddActionCallback(channel, kSwapFrame);
  return true;
}

bool ZActionSwapItems::OnAnimationEvent() {
  itemaction::ReleaseHand(*m_pCharacter, m_pRightHand);
  itemaction::ReleaseHand(*m_pCharacter, m_pLeftHand);
  // Attaching 0 empties a hand and returns the ref it held. Both are emptied before either is
  // filled: with ref 7 on the right and nothing on the left, only the left hand is filled again.
  const ZGEOMREF right = m_pCharacter->AttachToRightHand(0);
  const ZGEOMREF left = m_pCharacter->AttachToLeftHand(0);
  if (right) m_pCharacter->AttachToLeftHand(right);
  if (left) m_pCharacter->AttachToRightHand(left);
  return false;
}

bool ZActionSwapItems::IsConsistent() const { return IsConsistentWith("ZActionSwapItem", {11}); }

bool ZActionSwapItems::Serialize(ISerializerStream& stream, bool saving) {
  if (!ZLnkAction::Serialize(stream, saving)) return false;
  ZLNKWHANDS* character = m_pCharacter;
  ZIKHAND* right = m_pRightHand;
  ZIKHAND* left = m_pLeftHand;
  const Animation::Header* swap = m_pAnimSwapItems;
  // The character comes first because the hand ids are looked up on it. Both hands share one key,
  // so only their order tells them apart.
  if (!itemaction::SerializeCharacterRef(stream, "pActor", saving, character) ||
      !SerializeHandRef(stream, saving, *character, right) || !SerializeHandRef(stream, saving, *character, left) ||
      !itemaction::SerializeAnimationRef(stream, "m_pAnimSwapItems", saving, swap))
    return false;
  if (!saving) m_pCharacter = character, m_pRightHand = right, m_pLeftHand = left, m_pAnimSwapItems = swap;
  return true;
}

}  // namespace vq
