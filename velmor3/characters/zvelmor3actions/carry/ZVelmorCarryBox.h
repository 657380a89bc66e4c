// The player's box actions (see ZVelmorCarryAction for what they share). While each runs the
// hold pose is off and the console camera is forced; each ends with its own animation.
//
// ZVelmorPickupBox (0x1000003A): he steps to 59 units from the box's centre along the box's
// horizontal axis that points most to him, over 10 frames; at the key-0 event the box comes
// into his right hand.
// ZVelmorPutDownBox (0x1000003B): at the key-18 event the right hand puts the box down (into
// the car when he stands in an elevator).
// ZVelmorBoxFromElevator (0x1000003C): he steps to 82 units before the car's "ItemPos" (against
// its forward axis) and takes the box into his right hand at the key-0 event; its item watch is
// not told.
// ZVelmorBoxToElevator (0x1000003D): he steps to 86.8 units before "ItemPos"; at the key-18
// event the box leaves his hand, stops being dynamic and stands in the car at "ItemPos".
#pragma once

#include <cstdint>

#include "velmor3/characters/zvelmor3actions/carry/ZVelmorCarryAction.h"

namespace vq {

class ZVelmorBoxAction : public ZVelmorCarryAction {
 public:
  static constexpr float kAlignFrames = 10.0f;
  static constexpr const char* kItemPos = "ItemPos";

  ZVelmorBoxAction(std::int32_t id, ZVelmor3* player) : ZVelmorCarryAction(id, player, true) {}
  void OnEnd() override { RestorePlayer(); }

  // The horizontal axis of `rotation` (forward, right or their opposites) that points most
  // along `towards`.
  static ZVec3 AxisTowards(const ZMat3& rotation, const ZVec3& towards);

 protected:
  // Lock, hold pose off, forced camera (the start every box action shares).
  void StartCommon();
  // The stand point `distance` before the car's "ItemPos" against its forward axis; false
  // without a car or "ItemPos".
  bool AlignBeforeItemPos(float distance);
};

class ZVelmorPickupBox final : public ZVelmorBoxAction {
 public:
  static constexpr std::int32_t kActionId = 0x1000003A;
  static constexpr float kStandOff = 59.0f;
  static constexpr int kTakeKey = 0;
  explicit ZVelmorPickupBox(ZVelmor3* player) : ZVelmorBoxAction(kActionId, player) {}
  bool Begin() override;
  bool OnAnimationEvent() override;
  const char* GetName() const override { return "ZVelmorPickupBox"; }
};

class ZVelmorPutDownBox final : public ZVelmorBoxAction {
 public:
  static constexpr std::int32_t kActionId = 0x1000003B;
  static constexpr int kPutKey = 18;
  static constexpr const char* kAnimation = "/PickPut/PutDown_Box";
  explicit ZVelmorPutDownBox(ZVelmor3* player) : ZVelmorBoxAction(kActionId, player) {}
  bool Begin() override;
  bool OnAnimationEvent() override;
  const char* GetName() const override { return "ZVelmorPutDownBox"; }
};

class ZVelmorBoxFromElevator final : public ZVelmorBoxAction {
 public:
  static constexpr std::int32_t kActionId = 0x1000003C;
  static constexpr float kStandOff = 82.0f;
  static constexpr int kTakeKey = 0;
  explicit ZVelmorBoxFromElevator(ZVelmor3* player) : ZVelmorBoxAction(kActionId, player) {}
  bool Begin() override;
  bool OnAnimationEvent() override;
  const char* GetName() const override { return "ZVelmorBoxFromElevator"; }
};

class ZVelmorBoxToElevator final : public ZVelmorBoxAction {
 public:
  static constexpr std::int32_t kActionId = 0x1000003D;
  static constexpr float kStandOff = 86.8f;
  static constexpr int kPutKey = 18;
  explicit ZVelmorBoxToElevator(ZVelmor3* player) : ZVelmorBoxAction(kActionId, player) {}
  bool Begin() override;
  bool OnAnimationEvent() override;
  const char* GetName() const override { return "ZVelmorBoxToElevator"; }
};

// The makers of the factory, from the action pool (null when it is full): the starter's
// animation, box and car; the put-down takes his right-hand item and its animation from his set.
ZLnkAction* MakePickupBoxAction(ZVelmor3& player, std::int32_t id);
ZLnkAction* MakePutDownBoxAction(ZVelmor3& player, std::int32_t id);
ZLnkAction* MakeBoxFromElevatorAction(ZVelmor3& player, std::int32_t id);
ZLnkAction* MakeBoxToElevatorAction(ZVelmor3& player, std::int32_t id);

static_assert(sizeof(ZVelmorBoxToElevator) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");

}  // namespace vq
