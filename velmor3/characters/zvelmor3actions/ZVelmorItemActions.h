// The player's item actions: the engine's item actions (pick up 3/4, put away 5/6, get out
// 7/8, drop 9/10, swap hands 11, reload 12/13) under the player's own class names, made by
// the player's action factory with the player's animations. They are the player's only
// actions that go into saved games: each is saved exactly when its id is one the class is
// made with and its name is the class's own (the reload only under id 13, the right hand).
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
  bool IsConsistent() const override { return IsConsistentWith("ZVelmorActionPickupItem", {3, 4}); }
};

class ZVelmorActionPutItem : public ZActionPutItem {
 public:
  using ZActionPutItem::ZActionPutItem;
  const char* GetName() const override { return "ZVelmorActionPutItem"; }
  bool IsConsistent() const override { return IsConsistentWith("ZVelmorActionPutItem", {5, 6}); }
};

class ZVelmorActionGetItem : public ZActionGetItem {
 public:
  using ZActionGetItem::ZActionGetItem;
  const char* GetName() const override { return "ZVelmorActionGetItem"; }
  bool IsConsistent() const override { return IsConsistentWith("ZVelmorActionGetItem", {7, 8}); }
};

class ZVelmorActionDropItem : public ZActionDropItem {
 public:
  using ZActionDropItem::ZActionDropItem;
  const char* GetName() const override { return "ZVelmorActionDropItem"; }
  bool IsConsistent() const override { return IsConsistentWith("ZVelmorActionDropItem", {9, 10}); }
};

class ZVelmorActionSwapItems : public ZActionSwapItems {
 public:
  using ZActionSwapItems::ZActionSwapItems;
  const char* GetName() const override { return "ZVelmorActionSwapItems"; }
  bool IsConsistent() const override { return IsConsistentWith("ZVelmorActionSwapItems", {11}); }
};

class ZVelmorActionReloadItem : public ZActionReloadItem {
 public:
  using ZActionReloadItem::ZActionReloadItem;
  const char* GetName() const override { return "ZVelmorActionReloadItem"; }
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
