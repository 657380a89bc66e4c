// ZNavNodePool: the open and closed entries of one search, in an array sized once by Init: one
// place per mesh node (at least kEntries), so a search may hold every node of its mesh and a
// route across a whole connected floor is always found. Open entries form a binary heap on f
// at the front; the k-th closed entry (k from 1) sits at capacity - k. A map with one slot per
// mesh node gives each node's entry (-1: not in the pool). Clear empties the map slots the
// search touched, so nothing carries over.
//
// Heap ties: an entry rises above a parent of equal f; on removal the right child is taken
// only when its f is strictly smaller than the left child's. Offer refuses only a node beyond
// the mesh Init was given (the search then gives up).
#pragma once

#include <cstdint>
#include <vector>

namespace vq {

struct ZNavPoolEntry {
  std::uint8_t m_Closed = 0;
  float m_F = 0.0f;              // cost so far + estimate
  std::int16_t m_Node = -1;      // mesh node
  std::int16_t m_Parent = -1;    // parent mesh node, -1 for a seed
  std::int16_t m_Reached = -1;   // component the node leads into, -1 none
  std::int16_t m_Kind = 0;       // step kind (ZNavSearch.h)
  std::int16_t m_Value = 0;      // step value
  float m_G = 0.0f;              // cost so far
};

class ZNavNodePool {
 public:
  static constexpr int kEntries = 1000;

  // A pool for a mesh of `nodeCount` nodes (allocates the map and the entries once).
  void Init(int nodeCount);

  // Offers node `entry.m_Node` with entry's f, g and step data: appended when not in the pool;
  // replaced when open with a strictly larger f; otherwise unchanged. Closed nodes are left
  // alone. False when the pool has no place left (a node outside the mesh).
  bool Offer(const ZNavPoolEntry& entry);
  // Closes and returns the open entry of smallest f; null when none is open.
  const ZNavPoolEntry* PopBest();
  // The node's entry, or null when it is not in the pool.
  const ZNavPoolEntry* Find(int node) const {
    const int at = m_Map[node];
    return at < 0 ? nullptr : &m_Entries[at];
  }
  bool IsClosed(int node) const {
    const int at = m_Map[node];
    return at >= 0 && m_Entries[at].m_Closed;
  }
  // Empties the pool and the map slots of every node it held.
  void Clear();

  int GetOpenCount() const { return m_Open; }
  int GetClosedCount() const { return m_ClosedCount; }
  int GetCapacity() const { return int(m_Entries.size()); }

 private:
  void SiftUp(int at);
  void SiftDown(int at);
  void Place(int at, const ZNavPoolEntry& entry) {
    m_Entries[std::size_t(at)] = entry;
    m_Map[std::size_t(entry.m_Node)] = std::int16_t(at);
  }

  std::vector<std::int16_t> m_Map;  // per mesh node: entry index, -1 none
  int m_Open = 0;
  int m_ClosedCount = 0;
  std::vector<ZNavPoolEntry> m_Entries;  // max(kEntries, nodes) places
};

}  // namespace vq
