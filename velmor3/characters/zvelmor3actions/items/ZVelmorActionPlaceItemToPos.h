// ZVelmorActionPlaceItemToPos (id 0x10000026): the player sets an item he holds down at a
// position: a suitcase on the floor, a weapon into a weapon storage box, an item onto a
// prepared spot, a bomb where he aims. The target is a geom (he steps to 40 units before it,
// facing it, over 5 frames, and the item takes the geom's world transform) or an explicit
// transform (he stays where he is and the item takes that transform).
//
// A suitcase or briefcase (its template's name says so) is put down with the case animation
// (a special one in two missions); any other item with the put animation of the hand that
// holds it over the reach window for the target's height. At the callback the hand lets go,
// the item is set in place and its pick-up action switched as asked, and the action ends (never
// at the animation's end; without an animation at once). At the end the controls come back
// and, for an operation of the action control (an action type other than AT_LAST with its
// geom), the player's completion hook runs.
//
// Refused at the start, with a log line: no item; a target geom that is gone while no explicit
// transform is given; an item spot ("PlaceItemToPos") that holds an item already.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/math/ZMat.h"
#include "velmor3/characters/zvelmor3actions/ZVelmorAction.h"

namespace vq {

class ZItem;

class ZVelmorActionPlaceItemToPos final : public ZVelmorAction {
 public:
  static constexpr std::int32_t kActionId = 0x10000026;
  static constexpr std::int32_t kNoActionType = 42;  // AT_LAST: no operation to complete
  static constexpr float kStandOff = 40.0f;           // he stands this far before the target
  static constexpr float kAlignFrames = 5.0f;
  // The case animations: in the missions kSpecialMissions the special one (mirrored flags).
  static constexpr const char* kSpecialMissions[2] = {"M06", "M12"};
  static constexpr const char* kSpecialCaseAnimation = "/_Special/Put_Suitcase";
  static constexpr float kSpecialCaseCallback = 24.0f;
  static constexpr std::uint32_t kSpecialCaseFlags = 32769;
  static constexpr const char* kCaseAnimation = "/Hero_Generic/PutDown_Suitcase";
  static constexpr float kCaseCallback = 18.0f;
  // The put animations of the right and the left hand.
  static constexpr const char* kPutRight = "/PickPut/Right";
  static constexpr const char* kPutLeft = "/PickPut/Left";

  explicit ZVelmorActionPlaceItemToPos(ZVelmor3* player) : ZVelmorAction(kActionId, player) {}

  bool Begin() override;
  bool OnAnimationEvent() override;
  bool Update() override { return !m_bDone; }
  void OnEnd() override;
  const char* GetName() const override { return "ZVelmorActionPlaceItemToPos"; }

  // Whether the template's name holds "suitcase" or "briefcase" in any case.
  static bool IsCaseItem(const ZItem* item);
  // The world point the item goes to: the explicit position, else the target's.
  ZVec3 TargetPoint() const;

  ZGEOMREF m_rItem = 0;
  ZGEOMREF m_rTarget = 0;
  float m_fCallbackFrame = 0.0f;
  ZMat3 m_TargetRotation;
  ZVec3 m_vTargetPosition{0.0f, 0.0f, 0.0f};
  bool m_bExplicitTransform = false;
  const Animation::Header* m_pAnimation = nullptr;
  std::int32_t m_nActionEnable = 0;  // the item may be picked up again (non-zero)
  std::int32_t m_nActionType = kNoActionType;
  ZGEOMREF m_rOperationGeom = 0;

 private:
  ZItem* Item() const;
  void SetDown();
  bool m_bStarted = false;
  bool m_bDone = false;
};

// The placing the player's last start asked for (the item, the target geom, the action-enable
// value), from the action pool; null when it is full. The player's own starters fill the rest.
ZLnkAction* MakePlaceItemToPosAction(ZVelmor3& player, std::int32_t id);

static_assert(sizeof(ZVelmorActionPlaceItemToPos) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");

}  // namespace vq
