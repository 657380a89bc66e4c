// Stand-ins for what physics asks of the game, installed while they live. ScopedWeaponLinks:
// one weapon whose damage and impact force a test sets (any other geom is no weapon).
// ScopedRigidBodyHooks: surface sound material = surface × 10, no material names, and the
// elevator a test sets (none by default).
#pragma once

#include <cstdint>

#include "engine/eventsbase/projectiles/ZProjectileLinks.h"
#include "engine/varev/rigidbody/ZRigidBodyHooks.h"

namespace vq::test {

class ScopedWeaponLinks final : public IProjectileLinks {
 public:
  ScopedWeaponLinks() { m_pPrevious = SetProjectileLinks(this); }
  ~ScopedWeaponLinks() override { SetProjectileLinks(m_pPrevious); }
  bool GetWeaponDamage(ZGEOM* w, float, float& out) const override {
    if (!w || w != weapon) return false;
    out = damage;
    return true;
  }
  bool GetWeaponImpactForce(ZGEOM* w, float, float& out) const override {
    if (!w || w != weapon) return false;
    out = force;
    return true;
  }
  ZGEOM* weapon = nullptr;
  float damage = 10.0f;
  float force = 20.0f;

 private:
  IProjectileLinks* m_pPrevious;
};

class ScopedRigidBodyHooks final : public IRigidBodyHooks {
 public:
  ScopedRigidBodyHooks() { m_pPrevious = SetRigidBodyHooks(this); }
  ~ScopedRigidBodyHooks() override { SetRigidBodyHooks(m_pPrevious); }
  ZGEOM* FindNearestElevator(const ZVec3&, float) override { return elevator; }
  // Every surface's sound material is `surfaceSound` when set, else ten times its number.
  bool GetSurfaceSoundMaterial(std::int32_t surface, std::int32_t& value) override {
    value = surfaceSound != 0 ? surfaceSound : surface * 10;
    return true;
  }
  std::int32_t FindMaterial(const char*) override { return 0; }
  ZGEOM* elevator = nullptr;
  std::int32_t surfaceSound = 0;

 private:
  IRigidBodyHooks* m_pPrevious;
};

}  // namespace vq::test
