// ZProjectile ("ZGEOM_Projectile", "Projectile"): flies its geom straight along -x at a fixed
// speed, testing each frame's way against the scene with one segment test per geom it meets.
// A geom hit is asked whether the shot may pass ("CanPenetrate"); the shooter itself, and a
// penetrable record (flag 4) when the projectile may penetrate, are passed without asking.
// Each hit leaves its effects and is told ("ProjectileHit"; a door above it first; the holder
// when the geom sits in a bomb or an explosion controller), the shooter hears 2375 and the
// projectile itself "EXPLODE_Explode_Impact". A blocked shot is finished and disabled at the
// next update (at once when it flew less than its own half size along x); so is one past
// its range (20000 units unless the launch gives one). Characters the line of fire passed
// close to hear 2339; a player about to be passed hears the weapon's under-fire sound.
//
// Scene value: "m_bMayPenetrate" (bool). Saved games add the speed factor, distance flown,
// range, ignored geom, start point and hits to the base's fields; the clock restarts from the
// time of the load. A saved count of hits below 0 or a speed, range or distance that is not a
// finite number of 0 or more is refused with a log line, and the projectile is finished.
#pragma once

#include "engine/eventsbase/projectiles/ZProjectileBase.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class ZProjectile final : public ZProjectileBase, public IScenePropertyTarget {
 public:
  static constexpr float kDefaultRange = 20000.0f;

  ZProjectile();
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  void Load(ISerializerStream* stream) override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  static const ZSceneValues s_SceneValues;

  void Launch(const ZProjectileLaunch& params) override;
  void OnHit(const ZLineTest& test) override;
  // The clock starts: an update before any launch measures from here.
  void OnInit() override;
  void Reset() override;
  void OnFrameUpdate() override;

  // The distance that may be flown of `distance` along -x before the first hit (the whole
  // distance without one); the hit is in m_Test.
  float StepTest(float distance);
  // The geom or its nearest ancestor below the scene root with a "SingleDoor" or "MultiDoor"
  // event; null when none.
  static ZGEOM* FindDoor(ZGEOM* geom);
  // Tells the characters near the line of fire that a bullet passed (2339).
  void WarnCharacters(float radius, float angle);
  // The under-fire sound: the first player (of the four slots; not disabled, not the shooter,
  // not the geom last hit) within the box `distance` ahead of the projectile and 100 units to
  // each side of its line, at head height, makes the projectile play variation 2 of its
  // weapon template's sound list, unless the instance it played before still sounds. Needs
  // the weapon and the shooter.
  void WarnPlayers(float distance);

  std::uint32_t m_SoundInstance = 0;  // the under-fire sound (not saved)
  float m_fSpeedFactor = 1.0f;        // launch speed x 0.01
  float m_fDistance = 0.0f;
  float m_fRange = kDefaultRange;
  ZGEOMREF m_rIgnored = 0;            // passed by the next segment test
  float m_fLastUpdate = 0.0f;         // game seconds
  ZVec3 m_vStart{};
  std::int32_t m_lHits = 0;

 private:
  std::uint16_t m_UnderFire = 0;
};

void LinkProjectiles();

}  // namespace vq
