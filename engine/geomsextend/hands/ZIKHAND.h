// ZIKHAND: one hand of a character with hands (ZLNKWHANDS). It is the hand's IK target (the
// hand reaches for a point and blends back) and holds at most one item attached to the hand
// bone. A hand is empty (m_bIKItemEnabled false, m_rItem 0) or holds one item; every change
// of the held item sends the hand's inventory message to the character, with the item's
// reference when it takes one and 2 when it lets go.
#pragma once

#include <cstdint>

#include "engine/geomsextend/ik/ZTARGET.h"

namespace vq {

class ZItem;
class ZLNKWHANDS;

class ZIKHAND : public ZTARGET {
 public:
  // The data word of the inventory message when the hand lets go of its item.
  static constexpr std::uint32_t kReleasedData = 2;

  ZIKHAND() = default;

  // The target's fields, then "m_rItem", "m_bIKItemEnabled", "m_lBoneId" and "m_vItemOffset".
  // A load answers false for a damaged stream or target, or a bone channel that is not one of
  // the standard channels (0..63).
  bool Serialize(ISerializerStream& stream, ZIKTargetOwner& owner, bool saving) override;
  // Takes the item `item` resolves to (attached to the hand bone, the character its holder;
  // another item still held lets go first), or, for 0 or a reference that is no item, lets go
  // of the held one and lays it at the hand.
  // Returns the previous m_rItem (unchanged when `item` is already held).
  virtual ZGEOMREF AttachItem(ZLNKWHANDS& character, ZGEOMREF item);
  // Lets go of the held item, if any; returns its reference or 0.
  virtual ZGEOMREF DetachItem(ZLNKWHANDS& character);
  // The held item; null when none is attached or the reference is dead.
  virtual ZItem* GetItem() const;
  // The carry kind (ITEMHANDS) of the held item's template; 0 when empty or without template.
  virtual std::int32_t GetItemCarryKind() const;
  // The target reset; the item reference cleared (m_bIKItemEnabled keeps its value).
  virtual void Reset();
  // The hand reaches for a target (rotation and position may be null) over `seconds`; a
  // pending completion callback runs first, `callback` runs when the reach completes.
  virtual void Reach(ZLNKWHANDS& character, const ZMat3* rotation, const ZVec3* position, float seconds,
                     ZIKTargetOwner::Callback callback);

  ZGEOMREF m_rItem = 0;
  bool m_bIKItemEnabled = false;
  std::int32_t m_lBoneId = 0;  // standard bone channel of the hand: 20 / 25, or 32 / 31
  ZVec3 m_vItemOffset{0.0f, 0.0f, 0.0f};  // added to the hand position where a released item lies
  std::uint16_t m_InventoryMessage = 0;   // message id sent to the character on every change
};

}  // namespace vq
