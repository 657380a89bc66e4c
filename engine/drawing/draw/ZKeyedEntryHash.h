// ZKeyedEntryHash: the frame's lookup from key to keyed render entry. 256 buckets chosen by
// (key >> 4) & 0xFF, 1,536 nodes with a free list threaded through them (0xFFFF ends a chain).
// Insert pushes at the front of the bucket; Take finds a key and unlinks its node, so a keyed
// entry is found at most once per frame. A full table refuses the insert (false).
#pragma once

#include <cstdint>

namespace vq {

class ZRenderEntry;

class ZKeyedEntryHash {
 public:
  static constexpr int kBuckets = 256;
  static constexpr int kNodes = 1536;
  static constexpr std::uint16_t kEnd = 0xFFFF;

  ZKeyedEntryHash() { Reset(); }

  // Every bucket empty, every node free.
  void Reset();
  // False when every node is in use.
  bool Insert(std::uint32_t key, ZRenderEntry* entry);
  // The newest entry inserted under the key, its node freed; null when none.
  ZRenderEntry* Take(std::uint32_t key);
  int GetUsed() const { return m_nUsed; }

  static int BucketOf(std::uint32_t key) { return int((key >> 4) & 0xFFu); }

 private:
  struct Node {
    std::uint16_t next;
    std::uint32_t key;
    ZRenderEntry* entry;
  };
  std::uint16_t m_Buckets[kBuckets];
  Node m_Nodes[kNodes];
  std::uint16_t m_nUsed = 0;
  std::uint16_t m_nFreeHead = 0;
};

}  // namespace vq
