/*
 * Keeps many small linked lists in fixed arrays, with indexes as links. Insert takes the head of
 * the free chain and Free pushes nodes back onto it, so the node freed last is reused first. The
 * live marks set and cleared by these two tell the walks where to stop.
 */
#include "engine/audio/soundengine/ZSoundNodePool.h"

#include "common/basic/ZLog.h"

namespace vq {

void ZSoundNodePool::Init() {
  for (int i = 0; i < kNodes; ++i) {
    m_aData[i] = 0;
    m_abLive[i] = false;
    const std::uint32_t next = i + 1 < kNodes ? std::uint32_t(i + 1) : 0;
    m_aNext[i] = kFreeBit | next;
  }
  m_nFreeHead = 1;
  m_iUsed = 0;
  m_bFullLogged = false;
}

std::uint32_t ZSoundNodePool::Insert(std::uint32_t list, std::uint32_t data) {
  const std::uint32_t node = m_nFreeHead & ~kFreeBit;
  if (!IsNode(node)) {
    if (!m_bFullLogged) Log("Sound: all %d notification nodes are in use; a notification is dropped", kNodes - 1);
    m_bFullLogged = true;
    return list;
  }
  // A list whose first node has been freed is refused before any node is taken, so nothing gets
  // linked onto the free chain.
  if (!IsEmpty(list) && !IsLive(list)) return list;
  m_nFreeHead = m_aNext[node] & ~kFreeBit;
  ++m_iUsed;
  m_aData[node] = data;
  m_abLive[node] = true;
  if (IsEmpty(list)) {
    m_aNext[node] = kEnd;
    return node;
  }
  m_aNext[node] = m_aNext[list];
  m_aNext[list] = node;
  return list;
}

void ZSoundNodePool::Free(std::uint32_t list) {
  std::uint32_t node = list;
  for (int steps = 0; IsLive(node) && steps < kNodes; ++steps) {
    // The link must be read first, since the node's next word is about to join the free chain.
    const std::uint32_t next = m_aNext[node];
    m_aData[node] = 0;
    m_abLive[node] = false;
    m_aNext[node] = kFreeBit | m_nFreeHead;
    m_nFreeHead = node;
    --m_iUsed;
    node = next;
  }
}

std::vector<std::uint32_t> ZSoundNodePool::Values(std::uint32_t list) const {
  std::vector<std::uint32_t> out;
  ForEach(list, [&](std::uint32_t data) { out.push_back(data); });
  return out;
}

bool ZSoundNodePool::Contains(std::uint32_t list, std::uint32_t data) const {
  bool found = false;
  ForEach(list, [&](std::uint32_t value) { found = found || value == data; });
  return found;
}

}  // namespace vq
