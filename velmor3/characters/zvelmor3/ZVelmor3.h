// ZVelmor3: the character the player steers, the game's player class on the engine's player
// base. A scene places one (class "ZVelmor3"); the registry builds it and the scene database
// owns it until the scene unloads.
//
// This is the least of the game's player: its controls are the movement input of the named
// actions (ZPlayerInput) and one pickup key, and it keeps its health. The camera, the mixins
// (movement, weapons and action control, inventory), the offered operations and the game's own
// movement states are not here; the engine's four movement modes move it.
//
// Controls, read once a frame while the controls are enabled:
// - the movement bits of ZPlayerInput, and the desired direction: the world direction those
//   bits move the player in (unit length; zero when they move it nowhere), which the guide
//   mode reads to find the end of a guide ahead;
// - "PickupItem": the nearest free item within reach (horizontally less than kPickupReach from
//   the player's feet, vertically less than kPickupHeight) is asked for through
//   "MSG_PICKUPITEM", which the character's hands carry out.
// Locked controls leave every movement bit clear and take no pickup.
//
// Actions: the player's dispatcher is an action queue (ZLnkActionQueue), made with the player
// and current from then on, so a choice that needs several item actions runs them all, one
// after another.
#pragma once

#include <cstdint>

#include "engine/geomsextend/player/ZPlayer.h"

namespace vq {

class ZItem;
class ZLnkActionQueue;

class ZVelmor3 : public ZPlayer {
  VQ_GEOM_CLASS(ZVelmor3)

 public:
  static constexpr std::int32_t kClassConstant = 0x2003E8;
  static constexpr float kPickupReach = 80.0f;
  static constexpr float kPickupHeight = 200.0f;
  static constexpr float kInitialHealth = 60.0f;

  ZVelmor3();

  // The base's stage, then the action queue is made current again.
  void OnInitStage0() override;
  // The action queue, made current.
  ZActionDispatcher* GetActionDispatcher() override;
  // Queues the action (a null action is a programming error): it begins once those before it
  // have ended.
  void StartAction(ZLnkAction* action) override;
  ZLnkActionQueue* GetActionQueue() const { return m_pActionQueue; }
  // Enters the level's vision as the player (a seeable of kind 8).
  void OnInitStage3() override;
  // The player base's frame update, then the hands' IK update (a hand reaching for an item
  // gets there through it); the player's seeable entry follows him.
  void OnFrameUpdate() override;
  void UpdateControls() override;
  // Walking, or stepping to either side.
  bool IsMoving() const override;

  // The nearest free item the player can reach from where it stands; null when none.
  ZItem* FindItemToPickUp() const;
  // The world direction the movement bits move a player of this rotation in (unit, or zero).
  static ZVec3 DesiredDirectionOf(std::uint32_t movementFlags, const ZMat3& rotation);

  ZGEOMREF m_rSelf = 0;
  float m_fHealth = kInitialHealth;
  float m_fMaxHealth = kInitialHealth;

 private:
  ZLnkActionQueue* m_pActionQueue = nullptr;  // owned as the installed dispatcher
};

// Keeps the game's character, item and crowd classes linked into a program (the registry rows
// register themselves during static initialisation) and installs the game's answers to the
// script natives over them.
void LinkGameCharacters();

}  // namespace vq
