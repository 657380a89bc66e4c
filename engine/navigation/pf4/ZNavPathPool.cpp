/*
 * Carves one block of waypoints into fixed arrays and tracks the unused ones on a stack of array
 * numbers per pool. Store pops a number and copies the route into that array; Free works the
 * number back out of the route's pointer and pushes it.
 */
#include "engine/navigation/pf4/ZNavPathPool.h"

#include <cstring>

#include "engine/navigation/pf4/ZNavPath.h"

namespace vq {

ZNavPathPool::ZNavPathPool() : m_pWaypoints(new ZNavWaypoint[kTotalWaypoints]) {
  ZNavWaypoint* base = m_pWaypoints.get();
  std::int16_t* stack = m_FreeStack;
  for (int p = 0; p < kPools; ++p) {
    m_pBase[p] = base;
    m_pStack[p] = stack;
    for (int i = 0; i < kArrayCount[p]; ++i) stack[i] = std::int16_t(i);
    m_Free[p] = kArrayCount[p];
    // The pools start at waypoints 0, 200 and 800 of the block, and the last one ends at 2800.
    base += kArraySize[p] * kArrayCount[p];
    stack += kArrayCount[p];
  }
}

int ZNavPathPool::PoolOf(const ZNavWaypoint* array) const {
  if (!array) return -1;
  for (int p = 0; p < kPools; ++p) {
    const ZNavWaypoint* begin = m_pBase[p];
    const ZNavWaypoint* end = begin + kArraySize[p] * kArrayCount[p];
    if (array >= begin && array < end) return p;
  }
  return -1;
}

bool ZNavPathPool::Store(const ZNavPath& source, ZNavPath& destination) {
  const int n = source.m_Size;
  // An exhausted pool passes the route on to a larger one: 8 waypoints take an array of 30 once
  // the arrays of 10 are used up.
  int pool = 0;
  while (pool < kPools && (kArraySize[pool] < n || m_Free[pool] == 0)) ++pool;
  if (pool == kPools) return false;
  const int array = m_pStack[pool][--m_Free[pool]];
  ZNavWaypoint* storage = m_pBase[pool] + array * kArraySize[pool];
  if (n > 0) std::memcpy(static_cast<void*>(storage), source.m_pWaypoints, sizeof(ZNavWaypoint) * std::size_t(n));
  ZVec3 custom[ZNavPath::kCustomPoints];
  for (int i = 0; i < ZNavPath::kCustomPoints; ++i) custom[i] = source.m_Vertices[i];
  const int customCount = source.m_CustomVertices;
  const float cost = source.m_Cost;
  PF4::ZInterface* nav = source.m_pInterface;
  // Released only after the copies above, since the destination may be the source.
  Free(destination);
  destination.m_pWaypoints = storage;
  destination.m_Capacity = kArraySize[pool];
  for (int i = 0; i < ZNavPath::kCustomPoints; ++i) destination.m_Vertices[i] = custom[i];
  destination.m_CustomVertices = customCount;
  destination.m_pInterface = nav;
  destination.m_Size = n;
  destination.m_Cost = cost;
  return true;
}

bool ZNavPathPool::Free(ZNavPath& route) {
  const int pool = PoolOf(route.m_pWaypoints);
  if (pool < 0) return false;
  // In the pool of 30, an offset of 570 waypoints gives array 19.
  const int array = int((route.m_pWaypoints - m_pBase[pool]) / kArraySize[pool]);
  m_pStack[pool][m_Free[pool]++] = std::int16_t(array);
  route.m_pWaypoints = nullptr;
  route.m_Capacity = 0;
  route.Clear();
  return true;
}

}  // namespace vq
