// ZRigidBodyPoolManager: up to kMaxPools named pools that bound how many rigid bodies of a kind
// (shards and the like) simulate at once. Each pool has a fixed number of slots, each holding
// one CRigidBody attached to a geom; with no free slot, the oldest bodies in cursor order can
// be evicted, which disables their geoms. A body knows its slot by its pool handle:
// pool id × 4096 + slot, 0xFFFF for none.
//
// Names are at most kMaxNameLength characters; a longer name, or a fourth pool, is refused
// (null). One instance lives with the runtime components (Instance), made at start-up.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/basic/ZComponent.h"

namespace vq {

class CRigidBody;
class ZGEOM;
class ZGROUP;

class ZRigidBodyPool {
 public:
  std::int16_t GetId() const { return m_nId; }
  std::uint32_t GetCapacity() const { return m_nCapacity; }
  std::uint32_t GetFreeCount() const { return m_nFree; }
  std::uint32_t GetCursor() const { return m_nCursor; }
  CRigidBody* GetBody(std::uint32_t slot) const { return slot < m_nCapacity ? m_Slots[slot] : nullptr; }
  bool IsUsed(std::uint32_t slot) const { return slot < m_nCapacity && m_Used[slot] != 0; }

  // Allocates the slots once; false when the pool already has a capacity or it is above 4096.
  bool SizePool(std::uint32_t capacity);
  // Frees the slots (bodies in them keep running, in no slot); the pool can be sized again.
  void FreePool();
  // Attaches a new body ("ZGEOM_QRigidBody") to the geom in the next free slot from the cursor;
  // false when no slot is free or the geom takes no event.
  bool TakeSlot(ZGEOM* geom);
  // From the cursor on, puts `n` used slots' bodies to sleep, disables their geoms, deletes the
  // bodies and frees the slots; false (nothing done) when fewer than n slots are used.
  bool EvictSlots(std::uint32_t n);
  // Gives bodies to `count` children of the group that have none (chosen at random when there
  // are more), evicting what is missing when allowed; the children taken and those left over
  // go to the optional lists. False when too few slots are free.
  bool TakeFromGroup(ZGROUP* group, std::uint32_t count, std::vector<ZGEOM*>* taken, std::vector<ZGEOM*>* left,
                     bool mayEvict);
  // A body loaded from a saved game takes back the slot it held: a pool not sized yet is sized
  // with the saved capacity, and the cursor goes back to where it was saved. False (nothing
  // changed) for a slot beyond the capacity or one that another body holds.
  bool RestoreSlot(std::uint32_t slot, CRigidBody* body, std::uint32_t savedCapacity, std::uint32_t savedCursor);

 private:
  friend class ZRigidBodyPoolManager;
  void Release(std::uint32_t slot);

  std::int16_t m_nId = -1;
  std::vector<CRigidBody*> m_Slots;
  std::vector<std::uint8_t> m_Used;
  std::uint32_t m_nCapacity = 0;
  std::uint32_t m_nFree = 0;
  std::uint32_t m_nCursor = 0;
};

class ZRigidBodyPoolManager final : public ZComponentSingleton<ZRigidBodyPoolManager, ZRuntimeComponentBase> {
 public:
  static constexpr int kMaxPools = 3;
  static constexpr int kMaxNameLength = 63;
  static constexpr std::uint32_t kMaxSlots = 4096;
  static constexpr std::uint16_t kNoHandle = 0xFFFF;

  ZRigidBodyPoolManager();
  ~ZRigidBodyPoolManager() override;
  ZRigidBodyPoolManager(const ZRigidBodyPoolManager&) = delete;
  ZRigidBodyPoolManager& operator=(const ZRigidBodyPoolManager&) = delete;

  // The pool of that name, made when missing; null for a name too long or a fourth pool.
  ZRigidBodyPool* CreatePool(const char* name);
  ZRigidBodyPool* FindPool(const char* name) const;
  // False for a pool id not below the pool count or a slot not below its capacity.
  bool ReleaseSlot(std::uint16_t handle);
  // RestoreSlot in the handle's pool, the body getting the handle; false for a pool id not
  // below the pool count.
  bool RestoreSlot(std::uint16_t handle, CRigidBody* body, std::uint32_t savedCapacity, std::uint32_t savedCursor);
  // The pool of that id; null for none.
  ZRigidBodyPool* GetPool(std::uint32_t id) const { return id < m_Pools.size() ? m_Pools[id].pool.get() : nullptr; }
  int GetPoolCount() const { return int(m_Pools.size()); }

 private:
  struct Entry {
    char name[64];
    std::unique_ptr<ZRigidBodyPool> pool;
  };
  std::vector<Entry> m_Pools;
};

}  // namespace vq
