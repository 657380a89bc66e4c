/*
 * Keeps a geom's event handles in compact form: a single handle sits in the list's own three data
 * bytes, and from the second one on they move to linked nodes in a pool shared by the lists. The
 * kind byte decides whether the pool is touched, so empty and inline lists can be read while no
 * pool is set. Within a block, unused entries form a free list of their own, stored in the bytes a
 * handle would occupy. The pool has to be set before a list grows past one handle and must stay
 * the same while chains exist.
 */
#include "engine/geomsbase/events/ZGeomEventList.h"

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"

namespace vq {

namespace {

// Block header bytes.
constexpr int kOwnNumber = 0;
// Entry number heading the block's free list, or kNoEntry when the block is full. A free entry
// holds its predecessor in byte 0 and its successor in byte 1.
constexpr int kFirstFree = 1;
constexpr int kFreeCount = 2;
// Cannot clash with a real entry, since those run from 0 to 254.
constexpr std::uint8_t kNoEntry = 255;

ZGeomEventListNodes* s_pNodes = nullptr;

ZGeomEventListNodes& Nodes() {
  VQ_ASSERT_MSG(s_pNodes != nullptr, "a geom event chain without a node pool");
  return *s_pNodes;
}

}  // namespace

ZEVENTREF ReadPacked24(const std::uint8_t* b) {
  return ZEVENTREF(b[0]) | (ZEVENTREF(b[1]) << 8) | (ZEVENTREF(b[2]) << 16);
}

// The lowest byte goes first: 0x012345 is stored as 45 23 01.
void WritePacked24(std::uint8_t* b, ZEVENTREF value) {
  VQ_ASSERT_MSG(value <= kMaxEventRef, "an event handle above 24 bits");
  b[0] = std::uint8_t(value);
  b[1] = std::uint8_t(value >> 8);
  b[2] = std::uint8_t(value >> 16);
}

ZGeomEventListNodes* GetGeomEventListNodes() { return s_pNodes; }
void SetGeomEventListNodes(ZGeomEventListNodes* nodes) { s_pNodes = nodes; }

// Numbers are popped from the top of this stack, so the first block handed out is 255, the next
// 254.
ZGeomEventListNodes::ZGeomEventListNodes() {
  for (int i = 0; i < kBlocks; ++i) m_FreeBlocks[i] = std::uint8_t(i);
}

ZGeomEventListNodes::~ZGeomEventListNodes() {
  for (std::uint8_t* block : m_pBlocks) SysFree(block);
}

// Id 0x0203 is entry 2 of block 3, at byte 3 + 2 * 5 = 13. The pointer is good until that block is
// released.
std::uint8_t* ZGeomEventListNodes::Entry(std::uint16_t id) const {
  const int block = id & 0xFF;
  const int entry = id >> 8;
  VQ_ASSERT_MSG(entry < kEntries && m_pBlocks[block] != nullptr,
                "a geom event node id that is not allocated");
  return m_pBlocks[block] + kHeaderBytes + entry * kEntryBytes;
}

std::uint16_t ZGeomEventListNodes::GetNext(std::uint16_t id) const {
  const std::uint8_t* e = Entry(id);
  return std::uint16_t(e[3] | (e[4] << 8));
}

void ZGeomEventListNodes::SetNext(std::uint16_t id, std::uint16_t next) {
  std::uint8_t* e = Entry(id);
  e[3] = std::uint8_t(next);
  e[4] = std::uint8_t(next >> 8);
}

// Null when no block number is left. The entries start out free and linked in ascending order, and
// the block becomes the current one, so the next allocations come from it.
std::uint8_t* ZGeomEventListNodes::NewBlock() {
  if (m_nFreeBlocks == 0) return nullptr;
  const std::uint8_t number = m_FreeBlocks[--m_nFreeBlocks];
  auto* block = static_cast<std::uint8_t*>(DebugNew(kBlockBytes, __FILE__, __LINE__));
  block[kOwnNumber] = number;
  block[kFirstFree] = 0;
  block[kFreeCount] = kEntries;
  for (int i = 0; i < kEntries; ++i) {
    std::uint8_t* e = block + kHeaderBytes + i * kEntryBytes;
    e[0] = i == 0 ? kNoEntry : std::uint8_t(i - 1);
    e[1] = i == kEntries - 1 ? kNoEntry : std::uint8_t(i + 1);
    e[2] = e[3] = e[4] = 0;
  }
  m_pBlocks[number] = block;
  m_nCurrentBlock = number;
  return block;
}

std::uint16_t ZGeomEventListNodes::AllocNode() {
  std::uint8_t* block = m_nCurrentBlock < kBlocks ? m_pBlocks[m_nCurrentBlock] : nullptr;
  if (!block || block[kFreeCount] == 0) {
    block = nullptr;
    for (int i = 0; i < kBlocks && !block; ++i) {
      if (m_pBlocks[i] && m_pBlocks[i][kFreeCount] > 0) {
        block = m_pBlocks[i];
        m_nCurrentBlock = std::uint16_t(i);
      }
    }
  }
  // Tried last, so that gaps in existing blocks are filled before more memory is taken.
  if (!block) block = NewBlock();
  if (!block) {
    if (!m_bFullReported) Log("Geom event lists: all %d node blocks are full", kBlocks);
    m_bFullReported = true;
    return kNoEventNode;
  }
  const std::uint8_t entry = block[kFirstFree];
  std::uint8_t* e = block + kHeaderBytes + entry * kEntryBytes;
  // Unlinks the head of the free list. The entry behind it loses its predecessor; if there was
  // none, the head is now kNoEntry and the block is full.
  block[kFirstFree] = e[1];
  if (e[1] != kNoEntry) block[kHeaderBytes + e[1] * kEntryBytes] = kNoEntry;
  --block[kFreeCount];
  e[0] = e[1] = e[2] = 0;
  e[3] = std::uint8_t(kNoEventNode);
  e[4] = std::uint8_t(kNoEventNode >> 8);
  return std::uint16_t(block[kOwnNumber] | (entry << 8));
}

// Puts the entry at the head of its block's free list. The links overwrite part of the handle and
// the block itself may be released, so callers read the handle and the next id beforehand. The id
// must be in use, because the free count rises with every call.
void ZGeomEventListNodes::FreeNode(std::uint16_t id) {
  std::uint8_t* e = Entry(id);
  const int number = id & 0xFF;
  const std::uint8_t entry = std::uint8_t(id >> 8);
  std::uint8_t* block = m_pBlocks[number];
  e[0] = kNoEntry;
  e[1] = block[kFirstFree];
  if (e[1] != kNoEntry) block[kHeaderBytes + e[1] * kEntryBytes] = entry;
  block[kFirstFree] = entry;
  if (++block[kFreeCount] < kEntries) return;
  SysFree(block);
  m_pBlocks[number] = nullptr;
  m_FreeBlocks[m_nFreeBlocks++] = std::uint8_t(number);
  if (m_nCurrentBlock == number) m_nCurrentBlock = kBlocks;
}

int ZGeomEventList::Count() const {
  if (m_Kind == kEmpty) return 0;
  if (m_Kind == kInline) return 1;
  int n = 0;
  for (std::uint16_t id = FirstNode(); id < kNoEventNode; id = Nodes().GetNext(id)) ++n;
  return n;
}

ZEVENTREF ZGeomEventList::GetAt(int index) const {
  if (index < 0 || m_Kind == kEmpty) return 0;
  if (m_Kind == kInline) return index == 0 ? ReadPacked24(m_Data) : 0;
  for (std::uint16_t id = FirstNode(); id < kNoEventNode; id = Nodes().GetNext(id)) {
    if (index-- == 0) return Nodes().GetHandle(id);
  }
  return 0;
}

bool ZGeomEventList::Contains(ZEVENTREF handle) const {
  if (m_Kind == kInline) return ReadPacked24(m_Data) == handle;
  if (m_Kind != kChain) return false;
  for (std::uint16_t id = FirstNode(); id < kNoEventNode; id = Nodes().GetNext(id)) {
    if (Nodes().GetHandle(id) == handle) return true;
  }
  return false;
}

bool ZGeomEventList::Add(ZEVENTREF handle) {
  if (m_Kind == kEmpty) {
    WritePacked24(m_Data, handle);
    m_Kind = kInline;
    return true;
  }
  // A duplicate counts as success and leaves the order unchanged.
  if (Contains(handle)) return true;
  ZGeomEventListNodes& nodes = Nodes();
  if (m_Kind == kInline) {
    // Both nodes are taken before the list is altered, so a full pool leaves the inline handle as
    // it was.
    const std::uint16_t first = nodes.AllocNode();
    if (first >= kNoEventNode) return false;
    const std::uint16_t second = nodes.AllocNode();
    if (second >= kNoEventNode) {
      nodes.FreeNode(first);
      return false;
    }
    nodes.SetHandle(first, ReadPacked24(m_Data));
    nodes.SetNext(first, second);
    nodes.SetHandle(second, handle);
    SetFirstNode(first);
    m_Kind = kChain;
    return true;
  }
  const std::uint16_t node = nodes.AllocNode();
  if (node >= kNoEventNode) return false;
  nodes.SetHandle(node, handle);
  std::uint16_t last = FirstNode();
  while (nodes.GetNext(last) < kNoEventNode) last = nodes.GetNext(last);
  // AllocNode already gave the node kNoEventNode as its successor, so it closes the chain.
  nodes.SetNext(last, node);
  return true;
}

void ZGeomEventList::Remove(ZEVENTREF handle) {
  if (m_Kind == kInline) {
    if (ReadPacked24(m_Data) == handle) Clear();
    return;
  }
  if (m_Kind != kChain) return;
  ZGeomEventListNodes& nodes = Nodes();
  std::uint16_t prev = kNoEventNode;
  std::uint16_t id = FirstNode();
  while (id < kNoEventNode && nodes.GetHandle(id) != handle) {
    prev = id;
    id = nodes.GetNext(id);
  }
  if (id >= kNoEventNode) return;
  const std::uint16_t next = nodes.GetNext(id);
  if (prev < kNoEventNode) {
    nodes.SetNext(prev, next);
  } else {
    SetFirstNode(next);
  }
  // A chain has at least two nodes, so one is still there for the collapse below.
  nodes.FreeNode(id);
  // A chain of one becomes the inline form.
  const std::uint16_t first = FirstNode();
  if (nodes.GetNext(first) >= kNoEventNode) {
    const ZEVENTREF only = nodes.GetHandle(first);
    nodes.FreeNode(first);
    WritePacked24(m_Data, only);
    m_Kind = kInline;
  }
}

void ZGeomEventList::Clear() {
  if (m_Kind == kChain) {
    ZGeomEventListNodes& nodes = Nodes();
    std::uint16_t id = FirstNode();
    while (id < kNoEventNode) {
      // Read before the node is freed, since FreeNode may release the whole block.
      const std::uint16_t next = nodes.GetNext(id);
      nodes.FreeNode(id);
      id = next;
    }
  }
  m_Kind = kEmpty;
  m_Data[0] = m_Data[1] = m_Data[2] = 0;
}

void ZGeomEventList::Begin(ZGeomEventListIterator& it) const {
  it.hold = false;
  it.end = m_Kind == kEmpty;
  // An inline list has no node to point at; its walk is steered by the end mark alone.
  it.node = m_Kind == kChain ? FirstNode() : kNoEventNode;
}

void ZGeomEventList::Next(ZGeomEventListIterator& it) const {
  // RemoveCurrent already stepped on: this Next only uses up its hold.
  if (it.hold) {
    it.hold = false;
    return;
  }
  if (it.end) return;
  if (m_Kind == kChain && it.node < kNoEventNode) {
    it.node = Nodes().GetNext(it.node);
    it.end = it.node >= kNoEventNode;
  } else {
    it.end = true;
  }
}

ZEVENTREF ZGeomEventList::GetEvent(const ZGeomEventListIterator& it) const {
  if (it.end) return 0;
  if (m_Kind == kInline) return ReadPacked24(m_Data);
  if (m_Kind == kChain && it.node < kNoEventNode) return Nodes().GetHandle(it.node);
  return 0;
}

// With the chain A, B and the walk at A, the iterator steps to B's node, then Remove collapses the
// list and frees that node. The iterator therefore drops the id, and GetEvent reads B from the
// inline bytes. With the walk at B, the end mark is set before the removal, so the remaining A is
// not visited again.
void ZGeomEventList::RemoveCurrent(ZGeomEventListIterator& it) {
  it.hold = true;
  if (it.end) return;
  if (m_Kind == kInline) {
    Clear();
    it.end = true;
    return;
  }
  if (m_Kind != kChain || it.node >= kNoEventNode) return;
  const ZEVENTREF current = Nodes().GetHandle(it.node);
  it.node = Nodes().GetNext(it.node);
  it.end = it.node >= kNoEventNode;
  Remove(current);
  // The chain may have collapsed to the inline handle, which is then the element stepped to.
  if (m_Kind != kChain) it.node = kNoEventNode;
}

}  // namespace vq
