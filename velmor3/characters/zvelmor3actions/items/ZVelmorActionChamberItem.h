// ZVelmorActionChamberItem (ids 14 right hand, 15 left hand): the player works the action of
// the weapon in his hand to chamber a round. A weapon with a model ("Ground01", an animated
// object) plays its own chamber animation while the player plays his (the dual-wield one of the
// hand while he holds a pistol pair); the round is chambered half way through the player's
// animation. Without a model or an animation the round is chambered at once.
//
// A hand with no item ends the action at once: begun with nothing to chamber it would stay
// the current action, and the player stuck in it, until something cancelled it.
//
// Saved: the action id, "pActor" (the character; it must load as the action's character),
// "handID", "pItem" (the weapon; when present it must be a weapon) and the channel
// ("activeAnimIndex").
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/geomsextend/actions/ZLnkAction.h"

namespace vq {

class ZIKHAND;
class ZItemWeapon;
class ZLNKWHANDS;

namespace Animation {
class ActiveAnimation;
struct Header;
}

class ZVelmorActionChamberItem : public ZLnkAction {
 public:
  // The item state of a weapon being chambered.
  static constexpr std::uint32_t kChamberingState = 0x40;

  // `actor` and `hand` must exist (programming errors otherwise).
  ZVelmorActionChamberItem(std::int32_t actionId, ZLNKWHANDS* actor, ZIKHAND* hand);

  bool Begin() override;
  // The frame half way: the round is chambered. Done.
  bool OnAnimationEvent() override;
  const char* GetName() const override { return "ZVelmorActionChamberItem"; }
  bool IsConsistent() const override { return IsConsistentWith("ZVelmorActionChamberItem", {14, 15}); }
  bool Serialize(ISerializerStream& stream, bool saving) override;
  // The weapon (a firearm with a round to chamber: required) chambers it and the actor hears
  // "ChamberDone". Done (false).
  virtual bool ChamberDone(ZItemWeapon* weapon);

  // The player's chamber animation for the weapon in this action's hand; null when he has none.
  const Animation::Header* SelectPlayerAnimation(ZItemWeapon& weapon) const;

  ZLNKWHANDS* m_pActor;
  ZIKHAND* m_pHand;
  ZGEOMREF m_rWeapon = 0;                        // set by Begin; 0 none
  Animation::ActiveAnimation* m_pChannel = nullptr;  // the player's chamber animation; borrowed
};

static_assert(sizeof(ZVelmorActionChamberItem) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");

}  // namespace vq
