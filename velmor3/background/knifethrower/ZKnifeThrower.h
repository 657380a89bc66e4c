// ZKnifeThrower ("ZGEOM_KnifeThrower", "KnifeThrower"): an event on a thrown knife or hammer
// that launches it on a ballistic path to a target point: the item leaves where it stands with
// the velocity that carries it to the target under the rigid body's gravity, flown by its
// rigid body. The thrower remembers who threw it (its owner) and how it turns in flight: a
// hammer tumbles end over end about the thrower's right axis (spin mode kSpinEndOverEnd), a
// knife flies point first without turning.
//
// This is the least of the level objects' thrower the player's throw needs; what the item does
// when it arrives (sticking, damage) is not here.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZGEOM;

class ZKnifeThrower final : public CBaseEvent<ZGEOM> {
 public:
  static constexpr std::int32_t kSpinNone = 0;
  static constexpr std::int32_t kSpinEndOverEnd = 3;
  // How fast the item flies along its path, units a second; nearer targets take less time.
  static constexpr float kFlightSpeed = 1500.0f;
  // The quickest flight, seconds: a target at the hand is not reached in no time.
  static constexpr float kShortestFlight = 0.1f;
  // A tumbling item's turn, radians a second.
  static constexpr float kTumbleRate = 12.0f;

  void SetOwnerCharacter(ZGEOMREF owner) { m_rOwner = owner; }
  ZGEOMREF GetOwnerCharacter() const { return m_rOwner; }
  // The spin mode and the thrower's facing (its forward, horizontal); the facing's right axis
  // is the tumble's axis.
  void SetSpin(std::int32_t mode, const ZVec3& facing);
  std::int32_t GetSpinMode() const { return m_lSpinMode; }

  // Launches the item from where it stands toward `target`: false (logged) when the target is
  // not a finite point or the item has no rigid body to fly with.
  bool ThrowAt(const ZVec3& target);

  // The launch velocity, units a second, that reaches `target` from `from` after `seconds`
  // under `gravity` (units/s², down); and the flight time ThrowAt takes for a distance.
  static ZVec3 BallisticVelocity(const ZVec3& from, const ZVec3& target, float seconds, float gravity);
  static float FlightSeconds(float distance);

  const RTP::cDescriptor* GetPropertyDescriptor() const override;

  ZGEOMREF m_rOwner = 0;          // saved
  std::int32_t m_lSpinMode = 0;   // saved
  ZVec3 m_vFacing{0.0f, 0.0f, -1.0f};  // saved
  ZVec3 m_vLaunchVelocity{0.0f, 0.0f, 0.0f};  // the last launch's, units a second
  ZVec3 m_vTarget{0.0f, 0.0f, 0.0f};          // the last launch's
};

// The item's "KnifeThrower" event; null when it has none.
ZKnifeThrower* FindKnifeThrower(ZGEOM* item);
// The item's thrower, attached under "ZGEOM_KnifeThrower" when it has none; null when none
// can be made.
ZKnifeThrower* FindOrAddKnifeThrower(ZGEOM* item);

// Keeps the class's registration linked into programs that use it.
void LinkKnifeThrower();

}  // namespace vq
