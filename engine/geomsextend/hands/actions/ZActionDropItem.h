// ZActionDropItem (types 9 left hand, 10 right hand): the character drops the item in its hand.
// At frame 10 of the drop animation the hand lets go and the item is laid in front of the
// character as a physical object; without an animation (or when it cannot play) at once.
#pragma once

#include <cstdint>

#include "engine/geomsextend/actions/ZLnkAction.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"

namespace vq {

class ZIKHAND;
class ZLNKWHANDS;

class ZActionDropItem : public ZLnkAction {
 public:
  static constexpr float kReleaseFrame = 10.0f;

  ZActionDropItem(std::int32_t type, ZLNKWHANDS* character, ZIKHAND* hand, const Animation::Header* drop);

  // False (nothing done) when the hand holds no item.
  bool Begin() override;
  // Frame 10: the item out of the hand, normal, in front of the character. Done.
  bool OnAnimationEvent() override;
  const char* GetName() const override { return "ZActionDropItem"; }
  bool IsConsistent() const override;
  // "pActor", "handID", "m_pAnimDropItem".
  bool Serialize(ISerializerStream& stream, bool saving) override;

  ZLNKWHANDS* m_pCharacter;
  ZIKHAND* m_pHand;
  const Animation::Header* m_pAnimDropItem;
};

}  // namespace vq
