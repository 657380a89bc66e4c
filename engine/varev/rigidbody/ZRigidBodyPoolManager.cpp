#include "engine/varev/rigidbody/ZRigidBodyPoolManager.h"

#include <cstring>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/varev/rigidbody/CRigidBody.h"
#include "engine/zstdlib/math/ZMath.h"

namespace vq {

static ZComponentRegistrationOf<ZRigidBodyPoolManager> s_RigidBodyPoolManagerRegistration("ZRigidBodyPoolManager",
                                                                                           "");

bool ZRigidBodyPool::SizePool(std::uint32_t capacity) {
  if (m_nCapacity != 0 || capacity == 0 || capacity > ZRigidBodyPoolManager::kMaxSlots) return false;
  m_Slots.assign(capacity, nullptr);
  m_Used.assign(capacity, 0);
  m_nCapacity = capacity;
  m_nFree = capacity;
  m_nCursor = 0;
  return true;
}

void ZRigidBodyPool::FreePool() {
  // Bodies still in slots live on without a slot: a handle kept would free a slot of the next
  // sizing that another body holds.
  for (std::uint32_t slot = 0; slot < m_nCapacity; ++slot)
    if (m_Used[slot] && m_Slots[slot]) m_Slots[slot]->SetPoolHandle(CRigidBody::kNotPooled);
  m_Slots.clear();
  m_Used.clear();
  m_nCapacity = m_nFree = m_nCursor = 0;
}

bool ZRigidBodyPool::TakeSlot(ZGEOM* geom) {
  if (m_nFree == 0 || !geom) return false;
  std::uint32_t slot = m_nCursor;
  while (m_Used[slot]) slot = (slot + 1) % m_nCapacity;
  auto* body = dynamic_cast<CRigidBody*>(geom->AddEvent("ZGEOM_QRigidBody"));
  if (!body) return false;
  m_nCursor = slot;
  m_Used[slot] = 1;
  m_Slots[slot] = body;
  --m_nFree;
  body->SetPoolHandle(std::uint16_t(std::uint32_t(m_nId) * 4096u + slot));
  return true;
}

bool ZRigidBodyPool::RestoreSlot(std::uint32_t slot, CRigidBody* body, std::uint32_t savedCapacity,
                                 std::uint32_t savedCursor) {
  if (!body) return false;
  if (m_nCapacity == 0 && !SizePool(savedCapacity)) return false;
  if (slot >= m_nCapacity || m_Used[slot]) return false;
  m_Used[slot] = 1;
  m_Slots[slot] = body;
  --m_nFree;
  if (savedCursor < m_nCapacity) m_nCursor = savedCursor;
  body->SetPoolHandle(std::uint16_t(std::uint32_t(m_nId) * 4096u + slot));
  return true;
}

void ZRigidBodyPool::Release(std::uint32_t slot) {
  if (m_Used[slot]) {
    m_Used[slot] = 0;
    m_Slots[slot] = nullptr;
    ++m_nFree;
  }
}

bool ZRigidBodyPool::EvictSlots(std::uint32_t n) {
  if (m_nCapacity - m_nFree < n) return false;
  std::uint32_t slot = m_nCursor, freed = 0;
  while (freed < n) {
    if (m_Used[slot]) {
      CRigidBody* body = m_Slots[slot];
      Release(slot);
      ++freed;
      if (body) {
        body->SetPoolHandle(CRigidBody::kNotPooled);
        body->Sleep();
        if (ZGEOM* geom = body->GetOwnerGeom()) geom->Disable();
        DeleteEvent(body);
      }
    }
    slot = (slot + 1) % m_nCapacity;
  }
  return true;
}

bool ZRigidBodyPool::TakeFromGroup(ZGROUP* group, std::uint32_t count, std::vector<ZGEOM*>* taken,
                                   std::vector<ZGEOM*>* left, bool mayEvict) {
  if (m_nFree < count) {
    if (!mayEvict || !EvictSlots(count - m_nFree)) return false;
  }
  std::vector<ZGEOM*> candidates;
  for (ZBaseGeom* c = group->GetFirstChild(); c; c = c->GetNextSibling()) {
    ZGEOM* child = c->GetGeom();
    if (child && !child->GetEventByName("QRigidBody") && !child->GetEventByName("ZGEOM_QRigidBody"))
      candidates.push_back(child);
  }
  if (candidates.size() > count) {
    for (std::uint32_t i = 0; i < count; ++i) {
      const int pick = RandomInt(0, int(candidates.size()) - 1);
      if (TakeSlot(candidates[std::size_t(pick)]) && taken) taken->push_back(candidates[std::size_t(pick)]);
      candidates.erase(candidates.begin() + pick);
    }
    if (left) left->insert(left->end(), candidates.begin(), candidates.end());
  } else {
    for (ZGEOM* c : candidates)
      if (TakeSlot(c) && taken) taken->push_back(c);
  }
  return true;
}

ZRigidBodyPoolManager::ZRigidBodyPoolManager() = default;
ZRigidBodyPoolManager::~ZRigidBodyPoolManager() = default;

ZRigidBodyPool* ZRigidBodyPoolManager::FindPool(const char* name) const {
  if (!name) return nullptr;
  for (const Entry& e : m_Pools)
    if (std::strcmp(e.name, name) == 0) return e.pool.get();
  return nullptr;
}

ZRigidBodyPool* ZRigidBodyPoolManager::CreatePool(const char* name) {
  if (!name) return nullptr;
  if (ZRigidBodyPool* existing = FindPool(name)) return existing;
  if (std::strlen(name) > std::size_t(kMaxNameLength)) {
    Log("RigidBodyPool: the pool name \"%.63s...\" is longer than %d characters", name, kMaxNameLength);
    return nullptr;
  }
  if (int(m_Pools.size()) >= kMaxPools) {
    Log("RigidBodyPool: no room for a pool \"%s\" beside %d others", name, kMaxPools);
    return nullptr;
  }
  Entry& e = m_Pools.emplace_back();
  std::memset(e.name, 0, sizeof(e.name));
  std::memcpy(e.name, name, std::strlen(name));
  e.pool = std::make_unique<ZRigidBodyPool>();
  e.pool->m_nId = std::int16_t(m_Pools.size() - 1);
  return e.pool.get();
}

bool ZRigidBodyPoolManager::RestoreSlot(std::uint16_t handle, CRigidBody* body, std::uint32_t savedCapacity,
                                        std::uint32_t savedCursor) {
  ZRigidBodyPool* pool = GetPool(handle >> 12);
  return pool && pool->RestoreSlot(handle & 0xFFFu, body, savedCapacity, savedCursor);
}

bool ZRigidBodyPoolManager::ReleaseSlot(std::uint16_t handle) {
  const std::uint32_t id = handle >> 12, slot = handle & 0xFFFu;
  if (id >= m_Pools.size()) return false;
  ZRigidBodyPool& pool = *m_Pools[id].pool;
  if (slot >= pool.m_nCapacity) return false;
  pool.Release(slot);
  return true;
}

}  // namespace vq
