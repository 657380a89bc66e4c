// ZShatter ("ZGEOM_Shatter", "Shatter"): a breakable object (a window, a bottle, a lamp) and
// its group of pre-made shard geoms. When the object is shot, hit hard by a rigid body, caught
// in an explosion or told "Activate", the intact geom goes, the listed geoms are hidden or shown,
// a light it carries is broken, and the shards appear with rigid bodies from the shared pool
// "ShardPool", thrown by a velocity and an explosion impulse; the event then stops.
//
// Rules:
// - The shard group is a ZGROUP whose children are the shards (a ZAllocMany hands out one of its
//   pre-made copies in the object's place); it may be the object itself. Until the break a
//   separate group is hidden and every geom to show is disabled.
// - Shards take pool slots: without "may evict" only the free ones (the other shards are
//   disabled, never left floating), with it the oldest pooled bodies of other objects go. No
//   slot at all: the object stays whole and the message has no effect.
// - Frozen objects ignore shots, explosions and "Activate"; a strong enough collision still
//   breaks them. "CanPenetrate" is always answered: bullets pass through.
// - Records that are not finite (a shot's direction, an explosion, a collision) break nothing;
//   an explosion at the object's own centre throws as one a unit away, so the shards' spin
//   stays finite.
// - The pool is sized once per level, at the first start stage, from the shard counts of every
//   shatter event: max(largest, min(total, 8 x total / events)) slots, at most 4096. When the
//   last shatter event stops, the pool's slots are freed and the counts start again.
//
// Messages (ids by name): "ProjectileHit" (ZProjectileHitInfo), "CanPenetrate"
// (ZPenetrationQuery), "Collision" (ZLineTest as a rigid body sends it: mean velocity in start,
// last displacement in segment, position in hitPoint, energy in fraction, touched surface in
// result[0], touched geom in hitGeom), "ExplodeBomb" (ZRigidBodyExplosion), "Activate",
// "Freeze", "Thaw".
// Scene values: "m_rShardGroup" (one geom), "m_HideList", "m_ShowList" (geoms),
// "m_bMoveShardGroup", "m_ImpactSound", "m_SoundMaterial", "m_ShardSoundMaterial",
// "m_fMinCollisionEnergy" (0 or more), "m_bBreakWhenShot", "m_bFrozen", "m_bMayEvict".
// Saved games keep the flags, the shard group, the three sounds and the minimum energy; a saved
// record that does not fit (unknown flag bits, an energy below 0 or not finite) is refused with
// a log line and the object keeps what its scene set up.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class ZGROUP;
class ZRigidBodyPool;
struct ZDropVelocityRecord;
struct ZRigidBodyExplosion;

class ZShatter final : public CBaseEvent<ZGEOM>, public IScenePropertyTarget {
 public:
  enum Flags : std::uint8_t {
    kFrozen = 0x01,
    kBreakWhenShot = 0x02,
    kMoveShardGroup = 0x04,
    kMayEvict = 0x08,
  };
  static constexpr std::uint8_t kKnownFlags = 0x0F;
  static constexpr const char* kPoolName = "ShardPool";
  // An explosion nearer than this (units) throws as one this far away.
  static constexpr float kMinExplosionDistance = 1.0f;

  // Cleared fields; makes "ShardPool" when it does not exist. (A surface's "SoundMaterial" value
  // comes through the rigid-body hooks when a collision sounds.)
  ZShatter();

  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key,
                     const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;
  void Save(ISerializerStream* stream) override;
  // A saved game's state, then a separate shard group is disabled again.
  void Load(ISerializerStream* stream) override;
  bool WasLoadRefused() const { return m_bLoadRefused; }

  void OnInit() override;
  void OnStage1() override;
  // Shard group, impact sound, sound material, minimum energy and flags.
  void CopyFrom(const ZEventBase* source) override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  void OnStop() override;

  // The shard count, or 0 (and the event stops) when the shard group is no ZGROUP.
  std::int32_t PrepareShards();
  // Lists (or with `leave` unlists) the owner in its room's shatter list.
  void RegisterWithRoom(bool leave);
  // The group whose shards now have bodies (up to `count`), the shards left without one in
  // `left`; null when no slot, no group or no copy can be had.
  ZGROUP* TakeShards(std::int32_t count, std::vector<ZGEOM*>& left);
  // Breaks the object into the group's shards; without records the shards are just activated.
  void Shatter(ZGROUP* group, const ZDropVelocityRecord* velocity, const ZRigidBodyExplosion* explosion,
               float spread, const std::vector<ZGEOM*>& left);

  bool IsFrozen() const { return (m_Flags & kFrozen) != 0; }
  std::uint8_t GetFlags() const { return m_Flags; }
  std::int32_t GetShardCount() const { return m_nShardCount; }

  // The shard pool, null without a pool manager.
  static ZRigidBodyPool* FindShardPool();
  // Slots for a level: max(largest, min(total, 8 x total / events)), at most 4096; 0 without
  // shards.
  static std::uint32_t PoolCapacityFor(std::int32_t largest, std::int32_t total, std::int32_t events);

  std::uint8_t m_Flags = 0;
  std::int32_t m_nShardCount = 0;  // shards without a body of their own, set at init
  std::vector<ZGEOMREF> m_HideList;
  std::vector<ZGEOMREF> m_ShowList;
  ZGEOMREF m_rShardGroup = 0;
  std::uint32_t m_ImpactSound = 0;         // sound id, 0 none
  std::uint32_t m_SoundMaterial = 0;       // 0: collisions play the impact sound
  std::uint32_t m_ShardSoundMaterial = 0;  // given to every shard when not 0
  float m_fMinCollisionEnergy = 0.0f;      // 0 or more; 0 = any collision breaks
  std::uint32_t m_SavedFlags = 0;          // the flags as a saved game holds them

  // Shard counts of the running shatter events of the level.
  static inline std::int32_t s_nTotalShards = 0;
  static inline std::int32_t s_nLargestShards = 0;
  static inline std::int32_t s_nEventsWithShards = 0;

 private:
  void OnProjectileHit(std::uint32_t data);
  void OnCollision(std::uint32_t data);
  void OnExplosion(std::uint32_t data);
  void BreakLights();
  void PlayImpact(std::int32_t sound);
  bool StillHere(ZEVENTREF self) const;

  bool m_bLoadRefused = false;
  std::uint16_t m_ProjectileHit = 0, m_CanPenetrate = 0, m_Collision = 0, m_ExplodeBomb = 0, m_Activate = 0,
                m_Freeze = 0, m_Thaw = 0;
};

// Keeps the classes' registrations linked into programs that use them.
void LinkShatter();

}  // namespace vq
