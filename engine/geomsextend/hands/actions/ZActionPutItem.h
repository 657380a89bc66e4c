// ZActionPutItem (types 5 left hand, 6 right hand): the character puts the item in its hand
// away into the inventory. At frame 12.5 of the put animation the hand lets go and the item is
// hidden; an animation whose event 11 comes earlier hides the item already at that frame.
// Weapons have their own animation. Without an animation (or when it cannot play) the item is
// put away at once.
#pragma once

#include <cstdint>

#include "engine/geomsextend/actions/ZLnkAction.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"

namespace vq {

class ZIKHAND;
class ZLNKWHANDS;

class ZActionPutItem : public ZLnkAction {
 public:
  // The frame the item leaves the hand, and the event key of an earlier hiding frame.
  static constexpr float kReleaseFrame = 12.5f;
  static constexpr int kHideEventKey = 11;

  ZActionPutItem(std::int32_t type, ZLNKWHANDS* character, ZIKHAND* hand, const Animation::Header* putItem,
                 const Animation::Header* putWeapon, bool mirrorLeftHand);

  // False (nothing done) when the hand holds no item.
  bool Begin() override;
  // Frame 12.5: the item out of the hand and hidden. Done.
  bool OnAnimationEvent() override;
  // Hides the item once the playing animation reaches the hide frame. Continues.
  bool Update() override;
  const char* GetName() const override { return "ZActionPutItem"; }
  bool IsConsistent() const override;
  // "pActor", "handID", "m_pAnimPutItem", "m_pAnimPutWeapon", "m_bMirrorLHandAnims",
  // "m_fHideItemFrame", "activeAnimIndex".
  bool Serialize(ISerializerStream& stream, bool saving) override;

  ZLNKWHANDS* m_pCharacter;
  ZIKHAND* m_pHand;
  const Animation::Header* m_pAnimPutItem;
  const Animation::Header* m_pAnimPutWeapon;
  bool m_bMirrorLHandAnims;
  float m_fHideItemFrame = 0.0f;  // 0 = no hiding before the release frame
  Animation::ActiveAnimation* m_pActiveAnim = nullptr;
};

}  // namespace vq
