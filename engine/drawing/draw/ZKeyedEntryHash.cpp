/*
 * Keeps the chains and the free list as 16-bit node indices into one fixed array, so inserting and
 * taking allocate nothing.
 */
#include "engine/drawing/draw/ZKeyedEntryHash.h"

namespace vq {

void ZKeyedEntryHash::Reset() {
  for (std::uint16_t& bucket : m_Buckets) bucket = kEnd;
  for (int i = 0; i < kNodes; ++i) {
    m_Nodes[i].next = i + 1 < kNodes ? std::uint16_t(i + 1) : kEnd;
    m_Nodes[i].key = 0;
    m_Nodes[i].entry = nullptr;
  }
  m_nUsed = 0;
  m_nFreeHead = 0;
}

bool ZKeyedEntryHash::Insert(std::uint32_t key, ZRenderEntry* entry) {
  if (m_nFreeHead == kEnd) return false;
  const std::uint16_t node = m_nFreeHead;
  m_nFreeHead = m_Nodes[node].next;
  std::uint16_t& bucket = m_Buckets[BucketOf(key)];
  // The bucket's old head becomes this node's next before the bucket is pointed at the node.
  m_Nodes[node] = {bucket, key, entry};
  bucket = node;
  ++m_nUsed;
  return true;
}

ZRenderEntry* ZKeyedEntryHash::Take(std::uint32_t key) {
  // The link is the index field that leads to the current node, either the bucket or a previous
  // node's next, so first and later nodes are unlinked alike.
  std::uint16_t* link = &m_Buckets[BucketOf(key)];
  while (*link != kEnd) {
    Node& node = m_Nodes[*link];
    if (node.key == key) {
      const std::uint16_t index = *link;
      *link = node.next;
      ZRenderEntry* entry = node.entry;
      node = {m_nFreeHead, 0, nullptr};
      m_nFreeHead = index;
      --m_nUsed;
      return entry;
    }
    link = &node.next;
  }
  return nullptr;
}

}  // namespace vq
