/*
 * Keeps a search's open and closed entries in one array, the heap growing from the front and the
 * closed entries from the back. Each move of an entry goes through Place, which keeps the node map
 * in step. Init sizes both before the first Offer, and Clear readies them for the next search.
 */
#include "engine/navigation/search/ZNavNodePool.h"

namespace vq {

void ZNavNodePool::Init(int nodeCount) {
  m_Map.assign(std::size_t(nodeCount), std::int16_t(-1));
  m_Entries.assign(std::size_t(nodeCount > kEntries ? nodeCount : kEntries), ZNavPoolEntry{});
  m_Open = 0;
  m_ClosedCount = 0;
}

void ZNavNodePool::SiftUp(int at) {
  const ZNavPoolEntry moving = m_Entries[at];
  while (at > 0) {
    const int parent = (at - 1) / 2;
    // An entry rises above a parent of equal f.
    if (m_Entries[parent].m_F < moving.m_F) break;
    Place(at, m_Entries[parent]);
    at = parent;
  }
  Place(at, moving);
}

void ZNavNodePool::SiftDown(int at) {
  const ZNavPoolEntry moving = m_Entries[at];
  for (;;) {
    const int left = 2 * at + 1;
    if (left >= m_Open) break;
    int child = left;
    if (left + 1 < m_Open && m_Entries[left + 1].m_F < m_Entries[left].m_F) child = left + 1;
    if (!(m_Entries[child].m_F < moving.m_F)) break;
    Place(at, m_Entries[child]);
    at = child;
  }
  Place(at, moving);
}

bool ZNavNodePool::Offer(const ZNavPoolEntry& entry) {
  if (entry.m_Node < 0 || entry.m_Node >= int(m_Map.size())) return false;
  const int at = m_Map[entry.m_Node];
  if (at < 0) {
    if (m_Open + m_ClosedCount >= GetCapacity()) return false;
    ZNavPoolEntry open = entry;
    open.m_Closed = 0;
    Place(m_Open, open);
    ++m_Open;
    SiftUp(m_Open - 1);
    return true;
  }
  ZNavPoolEntry& held = m_Entries[at];
  if (held.m_Closed) return true;
  // An offer that does not lower f changes nothing, not even the entry's place among equals.
  if (!(entry.m_F < held.m_F)) return true;
  held.m_F = entry.m_F;
  held.m_G = entry.m_G;
  held.m_Parent = entry.m_Parent;
  held.m_Reached = entry.m_Reached;
  held.m_Kind = entry.m_Kind;
  held.m_Value = entry.m_Value;
  // A lower f can only break the order with the parent, so sifting up is enough.
  SiftUp(at);
  return true;
}

const ZNavPoolEntry* ZNavNodePool::PopBest() {
  if (m_Open == 0) return nullptr;
  ZNavPoolEntry best = m_Entries[0];
  --m_Open;
  if (m_Open > 0) {
    // The last open entry fills the root before the closed one is written: in a full pool of 1000
    // with 400 open and 600 closed, the closed entry goes to slot 399, the place just vacated.
    Place(0, m_Entries[m_Open]);
    SiftDown(0);
  }
  ++m_ClosedCount;
  best.m_Closed = 1;
  const int slot = GetCapacity() - m_ClosedCount;
  Place(slot, best);
  return &m_Entries[slot];
}

void ZNavNodePool::Clear() {
  // Both counts are needed to find the touched map slots, so they are reset last.
  for (int i = 0; i < m_Open; ++i) m_Map[m_Entries[i].m_Node] = -1;
  for (int k = 1; k <= m_ClosedCount; ++k) m_Map[m_Entries[std::size_t(GetCapacity() - k)].m_Node] = -1;
  m_Open = 0;
  m_ClosedCount = 0;
}

}  // namespace vq
