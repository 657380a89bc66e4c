// The player picks a suitcase up from the floor into his left hand, or sets the one in his
// left hand down upright on the floor (see ZVelmorCarryAction for what they share).
//
// ZVelmorPickupSuitcase (0x10000038): the side the suitcase lies on chooses the animation: with
// d the unit vector from the suitcase to him and his probes a = (-1, 0, -1), b = (1, 0, -1)
// turned into the world, d.a < 0 and d.b > 0 plays the second animation, d.b < 0 the first;
// a suitcase on neither side (straight ahead of him) is not picked up, the action ends at once.
// At frame 7 the suitcase comes into his left hand (the item-taken bookkeeping runs).
//
// ZVelmorPutDownSuitcase (0x10000022): at the frame of the animation's key-18 event (frame 12
// when it has none) the left hand lets the suitcase go; it stands upright on the floor, half
// its height above his feet; in an elevator car the height follows the car's last rise and
// the suitcase becomes a child of the car. The action ends with its animation.
#pragma once

#include <cstdint>

#include "velmor3/characters/zvelmor3actions/carry/ZVelmorCarryAction.h"

namespace vq {

class ZVelmorPickupSuitcase final : public ZVelmorCarryAction {
 public:
  static constexpr std::int32_t kActionId = 0x10000038;
  static constexpr float kTakeFrame = 7.0f;

  explicit ZVelmorPickupSuitcase(ZVelmor3* player) : ZVelmorCarryAction(kActionId, player, true) {}

  // 1 for the first animation, 2 for the second, 0 when the suitcase lies on neither side:
  // `toPlayer` runs from the suitcase to him, `rotation` is his.
  static int ChooseSide(const ZVec3& toPlayer, const ZMat3& rotation);

  bool Begin() override;
  bool OnAnimationEvent() override;
  void OnEnd() override { RestorePlayer(); }
  const char* GetName() const override { return "ZVelmorPickupSuitcase"; }

  const Animation::Header* m_pSecondAnimation = nullptr;
};

class ZVelmorPutDownSuitcase final : public ZVelmorCarryAction {
 public:
  static constexpr std::int32_t kActionId = 0x10000022;
  static constexpr int kSetDownKey = 18;
  static constexpr float kSetDownFrame = 12.0f;  // without a key-18 event
  static constexpr float kUprightDot = 0.99f;
  static constexpr const char* kAnimation = "/Hero_Generic/PutDown_Suitcase";

  explicit ZVelmorPutDownSuitcase(ZVelmor3* player) : ZVelmorCarryAction(kActionId, player, true) {}

  bool Begin() override;
  bool OnAnimationEvent() override;
  void OnEnd() override { RestorePlayer(); }
  const char* GetName() const override { return "ZVelmorPutDownSuitcase"; }

  // Half the item's height: its own box, or for a container with children its first child's.
  static float HalfHeight(const ZItem* item);

 private:
  void SetDown(ZItem* suitcase);
};

// The makers of the factory: the starter's animations and suitcase, from the action pool;
// null when it is full. The put-down takes his left-hand item and its animation from his set.
ZLnkAction* MakePickupSuitcaseAction(ZVelmor3& player, std::int32_t id);
ZLnkAction* MakePutDownSuitcaseAction(ZVelmor3& player, std::int32_t id);

static_assert(sizeof(ZVelmorPickupSuitcase) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");
static_assert(sizeof(ZVelmorPutDownSuitcase) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");

}  // namespace vq
