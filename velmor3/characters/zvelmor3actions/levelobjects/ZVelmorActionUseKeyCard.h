// ZVelmorActionUseKeyCard (id 0x1000000F): the player swipes a key card at a reader. He steps
// in front of the reader, takes the card into the right hand (unless it is there already),
// swipes it and puts it away; at the swipe the reader hears "ValidKCUsed" (and the level
// controller of the card used) or, for a card that does not open it, "InvalidKCUsed". The
// animation's events (keys 0, 1, 5, 2 in that order) drive the steps: take the card, -, swipe,
// put it away. The controls stay locked and the view in the follow camera meanwhile.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/math/ZMat.h"
#include "velmor3/characters/zvelmor3actions/ZVelmorAction.h"

namespace vq {

class ZGEOM;
class ZItem;

class ZVelmorActionUseKeyCard : public ZVelmorAction {
 public:
  static constexpr std::int32_t kActionId = 0x1000000F;
  static constexpr const char* kAnimation = "/Hero_Generic/Swipe_KeyCard";
  // He stands this far in front of the reader's face and this far to its side.
  static constexpr float kStandDistance = 40.0f;
  static constexpr float kStandSide = 5.0f;
  // The swipe ends at this frame; with the card already in hand it starts at the key-1 event,
  // or at this frame when the animation has none.
  static constexpr float kLastFrame = 45.0f;
  static constexpr float kCardInHandFrame = 16.0f;

  explicit ZVelmorActionUseKeyCard(ZVelmor3* player) : ZVelmorAction(kActionId, player) {}

  // Player, card and reader must be set (false otherwise, with a log line).
  bool Begin() override;
  bool OnAnimationEvent() override;
  bool Update() override;
  void OnEnd() override;
  // True when the swipe's own channel ended.
  bool OnAnimationEnded(Animation::ActiveAnimation* channel) override;
  const char* GetName() const override { return "ZVelmorActionUseKeyCard"; }

  // Where he stands: in front of the reader's face on his side, at his own height, facing it.
  // False when the reader is gone.
  bool FindStandTransform(ZMat3& rotation, ZVec3& position) const;

  ZGEOMREF m_rReader = 0;
  ZGEOMREF m_rCard = 0;
  const Animation::Header* m_pAnimation = nullptr;
  std::int32_t m_nStep = 0;
  std::uint8_t m_bValid = 0;  // the card opens this reader
  float m_fProgress = 0.0f;

 private:
  ZItem* Card() const;
  bool m_bLocked = false;
};

// The swipe the player's last start asked for (reader, card, validity, animation); null when the
// pool is full.
ZLnkAction* MakeUseKeyCardAction(ZVelmor3& player, std::int32_t id);

static_assert(sizeof(ZVelmorActionUseKeyCard) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");

}  // namespace vq
