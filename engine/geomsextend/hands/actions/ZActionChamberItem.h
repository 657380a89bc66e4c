// ZActionChamberItem (types 14 right hand, 15 left hand): the character works the action of
// the weapon in its hand to chamber a round. About 0.3 s after it begins, the chamber animation
// for the weapon's kind is held pose by pose along the game clock; at its end the trigger is
// ready, the weapon back to normal and the character hears "ChamberDone". Without an animation
// (or with one of a single frame) the round is chambered at the first update.
#pragma once

#include <cstdint>

#include "engine/geomsextend/actions/ZLnkAction.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"

namespace vq {

class ZIKHAND;
class ZItemTemplateWeapon;
class ZItemWeapon;
class ZLNKWHANDS;

class ZActionChamberItem : public ZLnkAction {
 public:
  // Ticks between the start of the action and the start of the movement (about 0.3 s).
  static constexpr EngineTicks kStartDelayTicks = 307;

  // The chamber animations by weapon: handgun, rifle, pump gun, shotgun, rocket launcher,
  // grenade; each may be null.
  ZActionChamberItem(std::int32_t type, ZLNKWHANDS* character, ZIKHAND* hand, const Animation::Header* gun,
                     const Animation::Header* rifle, const Animation::Header* pumpgun,
                     const Animation::Header* shotgun, const Animation::Header* rocketLauncher,
                     const Animation::Header* grenade);

  // False when the hand holds no weapon.
  bool Begin() override;
  bool Update() override;
  const char* GetName() const override { return "ZActionChamberItem"; }
  bool IsConsistent() const override;
  // "pActor", "handID", the six animations, "m_pCurrentChamberAnim", "m_fChamberStartTime".
  bool Serialize(ISerializerStream& stream, bool saving) override;

  // The animation for the weapon's kind; may be null.
  const Animation::Header* SelectChamberAnimation(const ZItemTemplateWeapon* weapon) const;
  // Trigger ready, IS_NORMAL, "ChamberDone" to the character.
  void Finish(ZItemWeapon* weapon);

  ZLNKWHANDS* m_pCharacter;
  ZIKHAND* m_pHand;
  const Animation::Header* m_pAnimChamberGun;
  const Animation::Header* m_pAnimChamberRifle;
  const Animation::Header* m_pAnimChamberPumpgun;
  const Animation::Header* m_pAnimChamberShotgun;
  const Animation::Header* m_pAnimChamberRPG;
  const Animation::Header* m_pAnimChamberGrenade;
  const Animation::Header* m_pCurrentChamberAnim = nullptr;
  float m_fChamberStartTime = 0.0f;  // game seconds
};

}  // namespace vq
