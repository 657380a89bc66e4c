// The nodes of the sound engine's notification lists (the geoms told when a sound starts or
// stops, an instance's rooms, children and group). A list is named by the index of its first
// node; 0 and kEnd name the empty list. Nodes are two words {data, next}; node 0 is never
// handed out, so indexes run from 1 to 2,247. A free node's next word has bit 31 set and the
// free chain starts 1 -> 2 -> ... -> 2,247.
//
// A full pool refuses the insert (logged once per scene) and leaves the list as it was.
// Walks stop at a node that is not handed out and after as many steps as the pool has nodes,
// so freeing a list twice or a damaged chain cannot corrupt the free chain or loop for ever.
#pragma once

#include <cstdint>
#include <vector>

namespace vq {

class ZSoundNodePool {
 public:
  static constexpr int kNodes = 2248;
  static constexpr std::uint32_t kEnd = 0x80000000u;
  static constexpr std::uint32_t kFreeBit = 0x80000000u;

  ZSoundNodePool() { Init(); }

  // Every node free, the chain 1 -> 2 -> ... -> 2,247, count 0.
  void Init();
  static bool IsEmpty(std::uint32_t list) { return list == 0 || list == kEnd; }

  // Adds `data` to the list and returns the list (a new list is its first node; later nodes
  // go right after the first). A full pool returns the list unchanged.
  std::uint32_t Insert(std::uint32_t list, std::uint32_t data);
  // Returns every node of the list to the free chain.
  void Free(std::uint32_t list);
  // fn(data) for each node of the list, first node first. fn must not change this list.
  template <class Fn>
  void ForEach(std::uint32_t list, Fn&& fn) const {
    std::uint32_t node = list;
    for (int steps = 0; IsLive(node) && steps < kNodes; ++steps) {
      fn(m_aData[node]);
      node = m_aNext[node];
    }
  }
  std::vector<std::uint32_t> Values(std::uint32_t list) const;
  bool Contains(std::uint32_t list, std::uint32_t data) const;

  int GetUsed() const { return m_iUsed; }
  bool IsFull() const { return (m_nFreeHead & ~kFreeBit) == 0; }

 private:
  static bool IsNode(std::uint32_t index) { return index > 0 && index < std::uint32_t(kNodes); }
  // A node handed out and not freed since: walks stop anywhere else.
  bool IsLive(std::uint32_t index) const { return IsNode(index) && m_abLive[index]; }

  int m_iUsed = 0;
  std::uint32_t m_nFreeHead = 1;  // 0 (with the free bit): the pool is full
  bool m_bFullLogged = false;
  std::uint32_t m_aData[kNodes] = {};
  std::uint32_t m_aNext[kNodes] = {};
  bool m_abLive[kNodes] = {};
};

}  // namespace vq
