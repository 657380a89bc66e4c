// ZActionSwapItems (type 11): the character swaps the items of its two hands. At frame 12.5 of
// the swap animation both hands let go and each item goes to the other hand; without an
// animation (or when it cannot play) at once.
#pragma once

#include <cstdint>

#include "engine/geomsextend/actions/ZLnkAction.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"

namespace vq {

class ZIKHAND;
class ZLNKWHANDS;

class ZActionSwapItems : public ZLnkAction {
 public:
  static constexpr float kSwapFrame = 12.5f;

  ZActionSwapItems(std::int32_t type, ZLNKWHANDS* character, ZIKHAND* rightHand, ZIKHAND* leftHand,
                   const Animation::Header* swap);

  bool Begin() override;
  // The swap. Done.
  bool OnAnimationEvent() override;
  const char* GetName() const override { return "ZActionSwapItem"; }
  bool IsConsistent() const override;
  // "pActor", "handID" (right), "handID" (left), "m_pAnimSwapItems".
  bool Serialize(ISerializerStream& stream, bool saving) override;

  ZLNKWHANDS* m_pCharacter;
  ZIKHAND* m_pRightHand;
  ZIKHAND* m_pLeftHand;
  const Animation::Header* m_pAnimSwapItems;
};

}  // namespace vq
