// ZWQ3LevelControl: the mission controller of a level, as the player's tests ask it. The
// least of it: how many uses of an item type the level allows (kUnlimited for no limit, 0 for
// none), whether it lets an item be used on a character, the player's health and death hooks
// and its say over offered operations before the player's own test; the game data holds the
// level's one. A level's own controller overrides these; the controller itself is not built
// yet.
#pragma once

#include <cstdint>

namespace vq {

class ZAction;
class ZGEOM;
class ZItem;
namespace Animation {
struct Header;
}

class ZWQ3LevelControl {
 public:
  static constexpr std::int32_t kUnlimited = 999;

  virtual ~ZWQ3LevelControl() = default;
  // Uses left of items of `itemType`: kUnlimited unless the level counts them.
  virtual std::int32_t GetSyringeCount(std::int32_t /*itemType*/) { return kUnlimited; }
  // Whether the level lets the item be used on the character now.
  virtual bool AllowItemUse(ZGEOM* /*character*/, ZItem* /*item*/) { return true; }
  // The level's say over an offered operation: true when the level decides, its answer in
  // `usable`; false leaves the decision to the player's own test. The generic operations;
  // placing into and taking from a container; an elevator's button and putting a box into an
  // elevator (which only a level that says yes allows). A level has no say by default.
  virtual bool DecideGenericAction(ZAction* /*operation*/, bool& /*usable*/) { return false; }
  virtual bool DecidePlacementAction(ZAction* /*operation*/, bool& /*usable*/) { return false; }
  virtual bool DecideElevatorAction(ZAction* /*operation*/, bool& /*usable*/) { return false; }

  // What the player tells the level about his items and actions; a level's controller
  // overrides the ones it follows. An item from the world is about to be taken.
  virtual void OnItemPickup(ZItem* /*item*/) {}
  // An item came into his hands, or left them.
  virtual void OnItemPickedUp(ZItem* /*item*/) {}
  virtual void OnItemDropped(ZItem* /*item*/) {}
  // An item of his is being handled (reloaded).
  virtual void OnItemHandled(ZItem* /*item*/) {}
  // He changes clothes; `outfit` is the reference the change names.
  virtual void OnClothesChanged(std::uint32_t /*outfit*/) {}
  // The clothes he took off were left on the floor as `bundle` (a ZWQ3ClothBundle).
  virtual void OnClothBundleDropped(ZGEOM* /*bundle*/) {}
  // An item left his hand thrown.
  virtual void OnItemThrown() {}
  // A body he dragged was let go into `object` (none: the drag just ended).
  virtual void OnObjectEntered(ZGEOM* /*object*/) {}
  // Whether the character may be disarmed rather than pushed.
  virtual bool AllowDisarm(ZGEOM* /*character*/) { return true; }
  // Placing an item or taking it back: true when the level does it itself (then `started`
  // says whether it started anything).
  virtual bool TakeOverPlacing(ZGEOM* /*target*/, ZItem* /*item*/, bool& /*started*/) { return false; }
  // The player's hold pose while the level sets one; null leaves it to him.
  virtual const Animation::Header* GetHoldPose(ZGEOM* /*player*/) { return nullptr; }
  virtual bool TakeOverRetrieving(ZGEOM* /*container*/, ZItem* /*item*/, bool& /*started*/) { return false; }
  // The player's health fell below 2 in mission 0 (the training's hint).
  virtual void OnHealthCritical(float /*health*/) {}
  // The player died; and when (game seconds), for a death shown as a ragdoll.
  virtual void OnPlayerDied() {}
  virtual void SetDeathTime(float /*seconds*/) {}
  // The mission is lost; `reason` names the localised text the failure screen shows.
  virtual void FailMission(const char* /*reason*/) {}
  // The player took the character's weapon from him.
  virtual void OnTargetDisarmed(ZGEOM* /*character*/) {}
  // The player put the weapon in his right hand away.
  virtual void OnItemPut(ZItem* /*item*/) {}
  // Close combat: whether the level lets the weapon's blow land on the character (a refused
  // blow ends the strike); a kill and a knock-out by the player, and the item type of the
  // weapon he killed with.
  virtual bool AllowCloseCombatHit(ZGEOM* /*weapon*/, ZGEOM* /*character*/) { return true; }
  virtual void CountKill(ZGEOM* /*character*/) {}
  virtual void CountKnockOut(ZGEOM* /*character*/) {}
  virtual void RecordKillWeapon(std::int32_t /*itemType*/) {}
  // The player fired the weapon (one shot).
  virtual void OnPlayerShotFired(ZItem* /*weapon*/) {}
  // Whether the game camera rides the projectile of the shot the player just fired from
  // `weapon` through the scope (the bullet camera).
  virtual bool FollowShotWithBulletCamera(ZItem* /*weapon*/) { return false; }
  // The wire: whether the level lets the character be strangled at all, and whether it lets
  // the player take him as the victim when he lets the wire go.
  virtual bool AllowStrangle(ZGEOM* /*character*/) { return true; }
  virtual bool AllowStrangleVictim(ZGEOM* /*character*/) { return true; }
  // The syringes: whether the level lets the item be used on the object; the object that took
  // a dose, and the item type of the syringe that was used (on an object or a body).
  virtual bool AllowSyringeUse(ZGEOM* /*object*/, ZItem* /*item*/) { return true; }
  virtual void OnSyringeUsed(ZGEOM* /*object*/) {}
  virtual void OnSyringeTypeUsed(std::int32_t /*itemType*/) {}
  // A body the player poisoned: its reference, and the syringe with the body.
  virtual void OnBodyPoisoned(std::uint32_t /*bodyRef*/) {}
  virtual void RecordPoisoning(ZItem* /*syringe*/, ZGEOM* /*body*/) {}

  // Program-wide counts of the player's poisonings of bodies, kept across levels: the
  // poisonings, and the syringe kills they count as.
  static inline std::int32_t s_nPoisonings = 0;
  static inline std::int32_t s_nSyringeKills = 0;
  // The weapon belongs to the mission (firing it alarms nobody).
  virtual bool IsMissionWeapon(ZItem* /*weapon*/) { return false; }
  // Whether the player may keep a held weapon out of the watchers' sight.
  virtual bool AllowPlayerAimAction() { return true; }
  // The player went into a hiding place (the closet).
  virtual void OnPlayerPeek(ZGEOM* /*closet*/) {}
  // Whether the outfit (with the items in his hands) may stay in the security zone; the
  // third argument is always none.
  virtual bool AllowOutfitInZone(std::int32_t /*zone*/, ZGEOM* /*outfit*/, ZGEOM* /*none*/, ZItem* /*left*/,
                                 ZItem* /*right*/) {
    return true;
  }
  // Bodies and the human shield: a character that died by an accident the player caused (thrown
  // over a rail while still up; `counted` whether it counts as the player's kill), a body the
  // player disposed of (the disposal variant, 2 to 7) and a character he took as a hostage.
  virtual void CountAccidentKill(ZGEOM* /*character*/, bool /*counted*/) {}
  virtual void OnBodyDropped(ZGEOM* /*body*/, std::int32_t /*variant*/) {}
  virtual void OnHumanShieldTaken(ZGEOM* /*hostage*/) {}
  // Placing and taking back: a remote bomb was set down, and armed; an item was put into a
  // container or onto a geom, and taken out of one.
  virtual void OnBombPlaced() {}
  virtual void OnBombArmed() {}
  virtual void OnItemPlaced(ZItem* /*item*/) {}
  virtual void OnItemRetrieved(ZItem* /*item*/) {}
  // The player picked the door's lock; he swiped a card that opens the reader.
  virtual void OnLockPicked(ZGEOM* /*door*/) {}
  virtual void OnKeyCardUsed(ZGEOM* /*reader*/) {}
  // The player broke a utility box (power or antenna).
  virtual void OnUtilityBoxBroken(ZGEOM* /*box*/) {}
  // The player took his sniper rifle out of its flight case.
  virtual void OnSniperAssembled() {}
  // A named message to the controller ("VelmorGetUp", "TriggerHumanShield", by id).
  virtual void OnControllerMessage(std::uint16_t /*message*/) {}
  // The mission's equipment: an item the player was given (each remote bomb); the level's
  // answer to an equipment question (kEquipPlacesWeapons: whether it sets the weapons he may
  // not store out in the level itself rather than in his hand), and such a weapon to set out.
  static constexpr std::int32_t kEquipPlacesWeapons = 1;
  virtual void OnInventoryItemAdded(ZItem* /*item*/) {}
  virtual bool QueryEquipment(std::int32_t /*question*/) { return false; }
  virtual void PlaceEquipmentWeapon(ZItem* /*weapon*/) {}
};

}  // namespace vq
