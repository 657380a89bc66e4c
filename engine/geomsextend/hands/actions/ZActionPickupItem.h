// ZActionPickupItem (types 3 left hand, 4 right hand): the character takes an item lying in the
// world. The hand reaches for the item's hand box over 0.84 s while the pickup animation plays
// the 45-frame window that fits the item's height against the pelvis; when the hand arrives
// the item goes into the hand, or, for ammunition, straight into the inventory (hidden, the
// character its holder). An item someone else took meanwhile ends the action without effect.
#pragma once

#include <cstdint>

#include "engine/geomsextend/actions/ZLnkAction.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"

namespace vq {

class ZIKHAND;
class ZItem;
class ZLNKWHANDS;

class ZActionPickupItem : public ZLnkAction {
 public:
  // Seconds the hand takes to reach the item, and to let go of it again.
  static constexpr float kReachSeconds = 0.84f;
  static constexpr float kReleaseSeconds = 0.3f;
  // The standard bone channel whose hand box the reach aims at.
  static constexpr int kReachBone = 25;
  // Frames of one height window of the pickup animation.
  static constexpr float kWindowFrames = 45.0f;

  // The character and the hand must exist (programming errors otherwise). Without the
  // animation (level data that lacks it) the hand reaches all the same.
  ZActionPickupItem(std::int32_t type, ZLNKWHANDS* character, ZIKHAND* hand, const Animation::Header* pickup);

  bool Begin() override;
  // The hand reached the item: see the file comment. Always done.
  bool OnAnimationEvent() override;
  const char* GetName() const override { return "ZActionPickupItem"; }
  bool IsConsistent() const override;
  // "pItem", "pActor", "handID", "m_pAnimPickupItem".
  bool Serialize(ISerializerStream& stream, bool saving) override;

  // The item to take; null or anything but an item is a programming error.
  void SetItem(ZItem* item);
  ZItem* GetItem() const;
  // The first frame of the window the pickup plays for a height difference `d` (pelvis minus
  // grab point): 135 below -15, 90 below 5, 45 below 30, else 0.
  static float WindowStart(float d);

  ZGEOMREF m_rItem = 0;
  ZLNKWHANDS* m_pCharacter;
  ZIKHAND* m_pHand;
  const Animation::Header* m_pAnimPickupItem;
};

}  // namespace vq
