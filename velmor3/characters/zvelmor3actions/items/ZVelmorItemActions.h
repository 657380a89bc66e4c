// The player's item actions: the engine's item actions (pick up 3/4, put away 5/6, get out
// 7/8, drop 9/10, swap hands 11, reload 12/13) under the player's own class names, made by
// the player's action factory with the player's animations. They are the player's only
// actions that go into saved games: each is saved exactly when its id is one the class is
// made with and its name is the class's own (the reload only under id 13, the right hand).
//
// The mechanics (hands, inventory, animation frames) stay the engine's; each adds the HUD's and
// the player's bookkeeping around the engine's step (ZVelmorItemActions.cpp):
// - get out: the HUD shows the weapon named by the item's template;
// - put away: the right hand's weapon leaves the HUD, the level control hears it was put away,
//   the crosshair goes and the HUD remembers its item type (3 for half of a pistol pair);
//   putting away with the left hand ends a paused dual wield;
// - pick up: after the engine's step, when the hand holds the item, the HUD shows it (right
//   hand) and the player's take bookkeeping runs; a hand that did not take it ends the action
//   without either;
// - drop: the HUD stops showing the item; its watchers hear it was put away;
// - swap: after the engine's step, the HUD shows the weapon now in the right hand (or none);
// - reload, when it ends: the reload pending is cleared (for a dual pair only by the left
//   hand's reload) and so is the paused dual wield.
#pragma once

#include "engine/geomsextend/hands/actions/ZActionDropItem.h"
#include "engine/geomsextend/hands/actions/ZActionGetItem.h"
#include "engine/geomsextend/hands/actions/ZActionPickupItem.h"
#include "engine/geomsextend/hands/actions/ZActionPutItem.h"
#include "engine/geomsextend/hands/actions/ZActionReloadItem.h"
#include "engine/geomsextend/hands/actions/ZActionSwapItems.h"

namespace vq {

class ZVelmorActionPickupItem : public ZActionPickupItem {
 public:
  using ZActionPickupItem::ZActionPickupItem;
  const char* GetName() const override { return "ZVelmorActionPickupItem"; }
  bool OnAnimationEvent() override;
  bool IsConsistent() const override { return IsConsistentWith("ZVelmorActionPickupItem", {3, 4}); }
};

class ZVelmorActionPutItem : public ZActionPutItem {
 public:
  using ZActionPutItem::ZActionPutItem;
  const char* GetName() const override { return "ZVelmorActionPutItem"; }
  bool OnAnimationEvent() override;
  bool IsConsistent() const override { return IsConsistentWith("ZVelmorActionPutItem", {5, 6}); }
};

class ZVelmorActionGetItem : public ZActionGetItem {
 public:
  using ZActionGetItem::ZActionGetItem;
  const char* GetName() const override { return "ZVelmorActionGetItem"; }
  bool OnAnimationEvent() override;
  bool IsConsistent() const override { return IsConsistentWith("ZVelmorActionGetItem", {7, 8}); }
};

class ZVelmorActionDropItem : public ZActionDropItem {
 public:
  using ZActionDropItem::ZActionDropItem;
  const char* GetName() const override { return "ZVelmorActionDropItem"; }
  bool OnAnimationEvent() override;
  bool IsConsistent() const override { return IsConsistentWith("ZVelmorActionDropItem", {9, 10}); }
};

class ZVelmorActionSwapItems : public ZActionSwapItems {
 public:
  using ZActionSwapItems::ZActionSwapItems;
  const char* GetName() const override { return "ZVelmorActionSwapItems"; }
  bool OnAnimationEvent() override;
  bool IsConsistent() const override { return IsConsistentWith("ZVelmorActionSwapItems", {11}); }
};

class ZVelmorActionReloadItem : public ZActionReloadItem {
 public:
  using ZActionReloadItem::ZActionReloadItem;
  const char* GetName() const override { return "ZVelmorActionReloadItem"; }
  void OnEnd() override;
  bool IsConsistent() const override { return IsConsistentWith("ZVelmorActionReloadItem", {13}); }
};

static_assert(sizeof(ZVelmorActionPickupItem) <= ZLnkAction::kMaxActionBytes &&
                  sizeof(ZVelmorActionPutItem) <= ZLnkAction::kMaxActionBytes &&
                  sizeof(ZVelmorActionGetItem) <= ZLnkAction::kMaxActionBytes &&
                  sizeof(ZVelmorActionDropItem) <= ZLnkAction::kMaxActionBytes &&
                  sizeof(ZVelmorActionSwapItems) <= ZLnkAction::kMaxActionBytes &&
                  sizeof(ZVelmorActionReloadItem) <= ZLnkAction::kMaxActionBytes,
              "an action pool slot holds each item action");

}  // namespace vq
