// ZProjectileBase: what straight and ballistic projectiles share. A projectile is an event on
// a geom (a tracer, a grenade) that flies it. Launching (the "Activate" message with a
// ZProjectileLaunch payload, or Launch from code) records shooter and weapon, aims the geom
// at the target, spreads it, and counts the shot with the game statistics; hits leave their
// effects (OnHit): the impact sound, a bullet hole, entry and exit debris.
//
// Aim: the geom's local x axis points away from the target; flight is along -x. A launch
// without a target keeps the aim the geom has; launched again, the spread turns that aim again
// rather than adding to the last shot's spread (unless the geom was turned in between).
//
// Flags (m_ProjectileFlags): kMayPenetrate, kAtRest, kExploded, kFinished (the geom is disabled
// at the next update), kExplodeOnImpact, kWarningSent; a reset clears at rest, exploded,
// finished and warning sent.
//
// Saved games keep shooter-is-player, shooter, weapon, both hit data words and the flags.
#pragma once

#include <cstdint>

#include "engine/eventsbase/projectiles/ZProjectileMessages.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/zstdlib/math/ZLineTest.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

class ZGEOM;

class ZProjectileBase : public CBaseEvent<ZGEOM> {
 public:
  enum Flags : std::uint32_t {
    kMayPenetrate = 0x01,
    kAtRest = 0x02,
    kExploded = 0x04,
    kFinished = 0x08,
    kExplodeOnImpact = 0x20,
    kWarningSent = 0x40,
    kResetFlags = kAtRest | kExploded | kFinished | kWarningSent,
  };

  ZProjectileBase();
  const RTP::cDescriptor* GetPropertyDescriptor() const override;

  // Turns the geom to fly at a world point (from where it stands).
  virtual void SetTarget(const ZVec3& point);
  virtual void Launch(const ZProjectileLaunch& params);
  // The hit effects of a segment test's hit.
  virtual void OnHit(const ZLineTest& test);
  // Turns the geom by up to `degrees` about its forward row, then about its up row.
  void Spread(float degrees);

  void Reset() override;
  void CopyFrom(const ZEventBase* source) override;
  // "Activate" with launch parameters: reset, launch and a first update; 1 for every message.
  int OnMessage(std::uint16_t message, std::uint32_t data) override;

  bool IsFinished() const { return (m_ProjectileFlags & kFinished) != 0; }

  bool m_bShooterIsPlayer = false;
  ZGEOMREF m_rShooter = 0;
  ZGEOMREF m_rWeapon = 0;
  std::int32_t m_lHitDataA = 0;
  std::uint32_t m_HitDataB = 0;
  std::uint32_t m_ProjectileFlags = 0;

 protected:
  // Bullet hole at the hit (material columns "BulletHole", "HoleSize", "HoleSizeVariation").
  void AddBulletHole(const ZLineTest& test, ZGEOM* hit, std::int32_t material);
  // Blood of a character hit by `test`: up to three splatters around the hit.
  void AddBlood(const ZLineTest& test, ZGEOM* character, std::int32_t material);
  // One splatter where the segment from `start` meets the scene; false when it met nothing.
  bool AddBloodMark(const ZVec3& start, const ZVec3& segment, ZGEOM* character, ZGEOM* marks, int channel);
  // Debris of a "DebrisEnter" or "DebrisExit" group cloned at a point, facing a direction.
  void SpawnDebris(ZGEOMREF templateRef, const ZVec3& point, const ZVec3& direction, const char* column);
  // The last ZProjectileBase state this event can still touch: false when a receiver deleted it.
  bool StillHere(ZEVENTREF self) const;

  std::uint16_t m_Activate = 0;
  std::uint16_t m_CanPenetrate = 0;
  std::uint16_t m_ProjectileHit = 0;
  std::uint16_t m_HitObject = 0;
  std::uint16_t m_ExplodeWarning = 0;
  ZLineTest m_Test;  // the segment test of the current step
  // The local matrix before and after the last launch's spread (not saved).
  ZMat3 m_AimMatrix;
  ZMat3 m_SpreadMatrix;
  bool m_bSpreadApplied = false;
};

}  // namespace vq
