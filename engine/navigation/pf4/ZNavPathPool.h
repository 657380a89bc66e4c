// ZNavPathPool: the storage of the routes handed out by a path finder. Three pools of waypoint
// arrays in one block: 20 arrays of 10 waypoints, 20 of 30 and 10 of 200 (2,800 waypoints),
// each with a stack of its free array numbers. A route takes an array of the smallest pool
// that holds it and has one free, and gives it back when released. Nothing is allocated
// after construction.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/navigation/pf4/ZNavRecords.h"

namespace vq {

class ZNavPath;

class ZNavPathPool {
 public:
  static constexpr int kPools = 3;
  static constexpr int kArraySize[kPools] = {10, 30, 200};
  static constexpr int kArrayCount[kPools] = {20, 20, 10};
  static constexpr int kTotalWaypoints = 2800;

  ZNavPathPool();
  ZNavPathPool(const ZNavPathPool&) = delete;
  ZNavPathPool& operator=(const ZNavPathPool&) = delete;

  // Copies the source's custom points, counts, length, interface and waypoints into a pooled
  // array and points `destination` at it (a pooled array it held is given back afterwards, so
  // source and destination may be one route). False, and `destination` unchanged, when no
  // pool can take the route.
  bool Store(const ZNavPath& source, ZNavPath& destination);
  // Gives the route's array back and empties the route; false (route and pools unchanged)
  // when the array is not one of the pools' (a caller's own buffer, or none).
  bool Free(ZNavPath& route);

  int GetFreeCount(int pool) const { return m_Free[pool]; }
  // The pool whose memory holds the array, or -1.
  int PoolOf(const ZNavWaypoint* array) const;

 private:
  std::unique_ptr<ZNavWaypoint[]> m_pWaypoints;  // kTotalWaypoints
  std::int16_t m_FreeStack[20 + 20 + 10];         // the three free stacks, one after another
  ZNavWaypoint* m_pBase[kPools] = {};
  std::int16_t* m_pStack[kPools] = {};
  int m_Free[kPools] = {};
};

}  // namespace vq
