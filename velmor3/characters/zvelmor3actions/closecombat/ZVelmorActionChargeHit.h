// The eleven charge hits, one class a weapon, each a row of the weapon table (segment, hit
// frame, tighten loop, lined-up kill) on ZVelmorActionCloseCombatHit. Five answer more than their
// row: the knife (its segment and hit frame follow the stab toggle, it takes seated victims and
// chooses its kill with the player), the hedge cutter (no miss swing), the pitchfork (a segment
// per view, its approach turned by the victim), the stun gun (a stun line-up that keeps the
// line-up's type and direction) and the cane sword (its approach turned by the player).
#pragma once

#include <cstdint>

#include "velmor3/characters/zvelmor3actions/closecombat/ZVelmorActionCloseCombatHit.h"

namespace vq {

// The weapon table, by action id; null for an id that is no charge hit.
const ChargeHitWeaponRow* FindChargeHitRow(std::int32_t id);
// The charge hit of that id for the player (from the action pool); null for another id or a
// full pool.
ZLnkAction* MakeChargeHitAction(ZVelmor3& player, std::int32_t id);

class ZVelmorActionChargeHitKnife final : public ZVelmorActionCloseCombatHit {
 public:
  using ZVelmorActionCloseCombatHit::ZVelmorActionCloseCombatHit;
  void GetHitSegment(ZVec3& start, ZVec3& end, float& radius) const override;
  float GetHitFrame() const override;
  bool AcceptsSittingTarget() const override { return true; }
  bool StartLinedUpKill(ZActor* victim) override;
};

class ZVelmorActionChargeHitHedgeCutter final : public ZVelmorActionCloseCombatHit {
 public:
  using ZVelmorActionCloseCombatHit::ZVelmorActionCloseCombatHit;
  bool PlaysMiss() const override { return false; }
};

class ZVelmorActionChargeHitPitchfork final : public ZVelmorActionCloseCombatHit {
 public:
  using ZVelmorActionCloseCombatHit::ZVelmorActionCloseCombatHit;
  void GetHitSegment(ZVec3& start, ZVec3& end, float& radius) const override;
  bool StartLinedUpKill(ZActor* victim) override;
};

class ZVelmorActionChargeHitStungun final : public ZVelmorActionCloseCombatHit {
 public:
  using ZVelmorActionCloseCombatHit::ZVelmorActionCloseCombatHit;
  bool StartLinedUpKill(ZActor* victim) override;
};

class ZVelmorActionChargeHitCaneSword final : public ZVelmorActionCloseCombatHit {
 public:
  using ZVelmorActionCloseCombatHit::ZVelmorActionCloseCombatHit;
  bool StartLinedUpKill(ZActor* victim) override;
};

// The weapons whose row says all.
class ZVelmorActionChargeHitPickAxe final : public ZVelmorActionCloseCombatHit {
 public:
  using ZVelmorActionCloseCombatHit::ZVelmorActionCloseCombatHit;
};
class ZVelmorActionChargeHitFireExtinguisher final : public ZVelmorActionCloseCombatHit {
 public:
  using ZVelmorActionCloseCombatHit::ZVelmorActionCloseCombatHit;
};
class ZVelmorActionChargeHitBaseballBat final : public ZVelmorActionCloseCombatHit {
 public:
  using ZVelmorActionCloseCombatHit::ZVelmorActionCloseCombatHit;
};
class ZVelmorActionChargeHitHammer final : public ZVelmorActionCloseCombatHit {
 public:
  using ZVelmorActionCloseCombatHit::ZVelmorActionCloseCombatHit;
};
class ZVelmorActionChargeHitScrewdriver final : public ZVelmorActionCloseCombatHit {
 public:
  using ZVelmorActionCloseCombatHit::ZVelmorActionCloseCombatHit;
};
class ZVelmorActionChargeHitShovel final : public ZVelmorActionCloseCombatHit {
 public:
  using ZVelmorActionCloseCombatHit::ZVelmorActionCloseCombatHit;
};

}  // namespace vq
