// ZWQ3PlaceAction and ZWQ3RetrieveAction: the player puts an item he holds into a container (a
// case in his other hand, a box in the level) or takes one out of it again. The two share
// their fields and their start; they differ in what happens at the callback.
//
// Ids: placing from the right hand 0x1000001E, from the left 0x1000001F; retrieving into the
// right hand 0x10000020, into the left 0x10000021. When the container is the item in his other
// hand he plays the near animation (the callback at frame 5); otherwise the reach animation
// over the window for the container's height (ReachWindowForHeight); without an animation the
// item moves at once and the action ends. An action that plays ends with its animation.
//
// Refused at the start, with a log line: no item, a container that is gone or is no item
// container, a full container (placing), an item not inside it (retrieving).
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/math/ZVec.h"
#include "velmor3/characters/zvelmor3actions/ZVelmorAction.h"

namespace vq {

class ZItem;
class ZItemContainer;

// A reach: the frames of the reach animation played and the callback frame inside them.
struct ZReachWindow {
  float first;
  float last;
  float callback;
};
// The window for h, the height of his reference bone above the point reached for (a low h is a
// high point): below -15 frames 135 to 180 (156), up to 5 frames 90 to 135 (113), up to 30
// frames 45 to 90 (68), from 30 frames 0 to 45 (20).
ZReachWindow ReachWindowForHeight(float h);
// h for a world point: the height of his pelvis in his own frame (kReachReferenceHeight when
// his skeleton has none) minus the point's height in that frame.
constexpr float kReachReferenceHeight = 100.0f;
float ReachHeightOf(ZVelmor3& player, const ZVec3& point);

class ZWQ3PlaceAction : public ZVelmorAction {
 public:
  static constexpr std::int32_t kFromRight = 0x1000001E;
  static constexpr std::int32_t kFromLeft = 0x1000001F;
  static constexpr std::int32_t kIntoRight = 0x10000020;
  static constexpr std::int32_t kIntoLeft = 0x10000021;
  static constexpr float kNearCallbackFrame = 5.0f;

  ZWQ3PlaceAction(std::int32_t id, ZVelmor3* player) : ZVelmorAction(id, player) {}

  bool Begin() override;
  // The item moves (Transfer); the action goes on while its animation plays.
  bool OnAnimationEvent() override;
  bool Update() override { return !m_bDone; }
  bool OnAnimationEnded(Animation::ActiveAnimation* animation) override;
  const char* GetName() const override { return "ZWQ3PlaceAction"; }

  // Whether the container is the item in the hand the id does not use.
  bool IsTargetInOtherHand() const;
  // The item, a game item container target, or null.
  ZItem* Item() const;
  ZItemContainer* Container() const;

  ZGEOMREF m_rItem = 0;
  ZGEOMREF m_rTarget = 0;  // the container
  const Animation::Header* m_pReach = nullptr;
  const Animation::Header* m_pNear = nullptr;
  bool m_bTargetInHand = false;

 protected:
  // Whether the action may start (logged when not).
  virtual bool CanStart();
  // The item into the container (placing) or out of it (retrieving).
  virtual void Transfer();

  bool m_bDone = false;
  bool m_bPlaying = false;
};

class ZWQ3RetrieveAction final : public ZWQ3PlaceAction {
 public:
  ZWQ3RetrieveAction(std::int32_t id, ZVelmor3* player) : ZWQ3PlaceAction(id, player) {}
  const char* GetName() const override { return "ZWQ3RetrieveAction"; }

  static constexpr std::int32_t kItemTypeSniperRifle = 4;
  static constexpr const char* kSniperRetrieveAnimation = "/Movement/Retrive_Sniper";

 protected:
  bool CanStart() override;
  void Transfer() override;
};

// The place or retrieve action the player's last start asked for (the item, the container, the
// reach and near animations), from the action pool; null when the pool is full.
ZLnkAction* MakePlaceAction(ZVelmor3& player, std::int32_t id);

static_assert(sizeof(ZWQ3RetrieveAction) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");

}  // namespace vq
