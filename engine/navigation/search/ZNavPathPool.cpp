/*
 * Hands out fixed-size waypoint arrays and takes them back. The constructor cuts one block into
 * three runs of arrays; Take pops a free array number and turns it into an address, and Release
 * turns the address back into the number and pushes it.
 */
#include "engine/navigation/search/ZNavPathPool.h"

#include <cstddef>

namespace vq {

ZNavPathPool::ZNavPathPool()
    : m_pWaypoints(new ZNavWaypoint[kWaypointTotal]), m_pStacks(new std::int16_t[20 + 20 + 10]) {
  ZNavWaypoint* memory = m_pWaypoints.get();
  std::int16_t* stacks = m_pStacks.get();
  for (int p = 0; p < kPoolCount; ++p) {
    m_pBase[p] = memory;
    m_pStack[p] = stacks;
    // Numbers are stacked in descending order, so array 0 is on top and goes out first.
    for (int i = 0; i < kArrayCount[p]; ++i) stacks[i] = std::int16_t(kArrayCount[p] - 1 - i);
    m_Free[p] = kArrayCount[p];
    memory += kArraySize[p] * kArrayCount[p];
    stacks += kArrayCount[p];
  }
}

ZNavWaypoint* ZNavPathPool::Take(int count, int* capacity) {
  int taken = 0;
  for (int p = 0; p < kPoolCount; ++p) {
    if (count <= kArraySize[p] && m_Free[p] > 0) {
      const int array = m_pStack[p][--m_Free[p]];
      // The flags run on across the pools: array 2 of the second pool has flag 20 + 2 = 22.
      m_Taken[taken + array] = 1;
      if (capacity) *capacity = kArraySize[p];
      return m_pBase[p] + array * kArraySize[p];
    }
    taken += kArrayCount[p];
  }
  return nullptr;
}

bool ZNavPathPool::Release(const ZNavWaypoint* array) {
  int taken = 0;
  for (int p = 0; p < kPoolCount; ++p) {
    const ZNavWaypoint* base = m_pBase[p];
    const std::ptrdiff_t span = std::ptrdiff_t(kArraySize[p]) * kArrayCount[p];
    // A caller's own buffer may be passed: compare addresses as integers.
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(array);
    const std::uintptr_t lo = reinterpret_cast<std::uintptr_t>(base);
    if (at >= lo && at < lo + std::uintptr_t(span) * sizeof(ZNavWaypoint)) {
      if ((at - lo) % sizeof(ZNavWaypoint) != 0) return false;
      const std::ptrdiff_t offset = std::ptrdiff_t((at - lo) / sizeof(ZNavWaypoint));
      // Only an array's first waypoint is accepted: in the second pool offset 60 is array 2, while
      // offset 65 is refused.
      if (offset % kArraySize[p] != 0) return false;
      const int number = int(offset / kArraySize[p]);
      if (!m_Taken[taken + number]) return false;
      m_Taken[taken + number] = 0;
      m_pStack[p][m_Free[p]++] = std::int16_t(number);
      return true;
    }
    taken += kArrayCount[p];
  }
  return false;
}

}  // namespace vq
