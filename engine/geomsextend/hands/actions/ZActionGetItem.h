// ZActionGetItem (types 7 left hand, 8 right hand): the character takes an item from its
// inventory into the hand. A large item in that hand is put down in front of the character
// first; at the animation's grab frame (its event 12, else frame 12) a small item still in the
// hand goes back to the inventory (hidden) and the new one comes into the hand. The action ends
// when its own animation finishes. Weapons have their own animation.
#pragma once

#include <cstdint>

#include "engine/geomsextend/actions/ZLnkAction.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"

namespace vq {

class ZIKHAND;
class ZItem;
class ZLNKWHANDS;

class ZActionGetItem : public ZLnkAction {
 public:
  // The event key of the grab frame, and the frame used without one.
  static constexpr int kGrabEventKey = 12;
  static constexpr float kDefaultGrabFrame = 12.0f;
  // m_SequenceID while no animation of the action plays.
  static constexpr std::uint32_t kNoSequence = 0xFFFFFFFFu;

  ZActionGetItem(std::int32_t type, ZLNKWHANDS* character, ZIKHAND* hand, const Animation::Header* getItem,
                 const Animation::Header* getWeapon, bool mirrorLeftHand);

  bool Begin() override;
  // The grab frame: see the file comment. Continues.
  bool OnAnimationEvent() override;
  // Done when the finished animation is the one the action started.
  bool OnAnimationEnded(Animation::ActiveAnimation* animation) override;
  const char* GetName() const override { return "ZActionGetItem"; }
  bool IsConsistent() const override;
  // "pItem", "pActor", "handID", "m_bMirrorLHandAnims", "m_pAnimGetItem", "m_pAnimGetWeapon",
  // "m_SequenceID".
  bool Serialize(ISerializerStream& stream, bool saving) override;

  // The item to take; null or anything but an item is a programming error.
  void SetItem(ZItem* item);
  ZItem* GetItem() const;

  ZGEOMREF m_rItem = 0;
  ZLNKWHANDS* m_pCharacter;
  ZIKHAND* m_pHand;
  bool m_bMirrorLHandAnims;
  const Animation::Header* m_pAnimGetItem;
  const Animation::Header* m_pAnimGetWeapon;
  std::uint32_t m_SequenceID = kNoSequence;
};

}  // namespace vq
