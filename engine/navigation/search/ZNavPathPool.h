// ZNavPathPool: the route storage of a path finder: three pools of waypoint arrays (20 arrays
// of 10 waypoints, 20 of 30, 10 of 200: 2,800 waypoints in one block) with a stack of free
// array numbers each. Stored routes take the smallest pool whose arrays hold them and that has
// a free array; nothing is allocated after construction.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/navigation/mesh/ZNavMesh.h"

namespace vq {

class ZNavPathPool {
 public:
  static constexpr int kPoolCount = 3;
  static constexpr int kArraySize[kPoolCount] = {10, 30, 200};
  static constexpr int kArrayCount[kPoolCount] = {20, 20, 10};
  static constexpr int kWaypointTotal = 2800;

  ZNavPathPool();

  // An array that holds `count` waypoints (its capacity in *capacity), or null when no pool
  // can give one (count above 200 or the pools that could are empty).
  ZNavWaypoint* Take(int count, int* capacity);
  // Gives an array back; false (nothing changed) when it is not an array of these pools or is
  // already free.
  bool Release(const ZNavWaypoint* array);

  int GetFreeCount(int pool) const { return m_Free[pool]; }

 private:
  std::unique_ptr<ZNavWaypoint[]> m_pWaypoints;  // kWaypointTotal
  std::unique_ptr<std::int16_t[]> m_pStacks;     // 20 + 20 + 10 array numbers
  ZNavWaypoint* m_pBase[kPoolCount] = {};
  std::int16_t* m_pStack[kPoolCount] = {};
  int m_Free[kPoolCount] = {};
  std::uint8_t m_Taken[50] = {};  // per array (pools in order): 1 while handed out
};

}  // namespace vq
