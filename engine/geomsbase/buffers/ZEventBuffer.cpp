/*
 * Runs the memory and the handles of events as two separate resources. AllocEvent looks for a
 * waiting block of the right size class, then asks the heap, and asks it once more after flushing
 * the waiting blocks; AddEvent then gives the event a handle. At the end of an event ReleaseHandle
 * gives up the handle and FreeEvent the memory. The hand-out bits, the byte counters and the
 * poisoning describe the same blocks, so a change to one path needs its counterpart in the other.
 */
#include "engine/geomsbase/buffers/ZEventBuffer.h"

#include "common/basic/ZAssert.h"
#include "common/basic/ZSanitizer.h"
#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"
#include "engine/geomsbase/events/ZEventBase.h"

namespace vq {

namespace {

// Works only when `to` is a power of two, because the mask clears the low bits: RoundUp(18, 16) is
// 33 with its low four bits cleared, 32.
std::uint32_t RoundUp(std::uint32_t n, std::uint32_t to) { return (n + to - 1) & ~(to - 1); }

}  // namespace

ZEventBuffer* FindEventBuffer() { return ZEventBuffer::s_pScene; }

ZEventBuffer& GetEventBuffer() {
  VQ_ASSERT_MSG(ZEventBuffer::s_pScene != nullptr, "no event buffer: no scene is loaded");
  return *ZEventBuffer::s_pScene;
}

// A size of 0 still gets one 16-byte unit, and 100 becomes 112.
ZEventBuffer::ZEventBuffer(std::uint32_t size) : m_nBlockSize(RoundUp(size == 0 ? 16 : size, 16)) {
  VQ_ASSERT_MSG(m_nBlockSize <= 0x7FFFFFF0u, "an event block beyond 2 GB");
  VQ_ASSERT_MSG(s_pScene == nullptr, "a second event buffer");
  m_pBlock = static_cast<std::uint8_t*>(DebugNew(m_nBlockSize, __FILE__, __LINE__));
  // Free event memory stays poisoned in the sanitizer build, so a deleted event is not touched.
  PoisonMemory(m_pBlock, m_nBlockSize);
  m_pHandles = std::make_unique<ZSlotArray>(std::uint32_t(sizeof(ZEventBase*)), kEventSlots);
  m_pStates = m_pHandles->States();
  m_pSlots = reinterpret_cast<ZEventBase* const*>(m_pHandles->Storage());
  // Free ranges are separated by live events, each holding a handle, and by waiting blocks, so
  // the range table can never overflow.
  m_pAlloc = std::make_unique<ZOffsetAlloc>(0, int(m_nBlockSize), int(kEventSlots + kCachedBlocks + 2));
  for (std::int32_t& head : m_ClassHeads) head = kNoBlock;
  // All nodes start in the unused list, each linked to the next; m_nUnusedNode already points at
  // node 0.
  for (int i = 0; i < kCachedBlocks; ++i) m_Cached[i] = CachedBlock{0, i + 1 < kCachedBlocks ? i + 1 : kNoBlock};
  // The word count rounds up: 1040 bytes are 65 units and need two 64-bit words.
  m_HandedOut.assign((m_nBlockSize / 16 + 63) / 64, 0);
  s_pScene = this;
}

ZEventBuffer::~ZEventBuffer() {
  VQ_ASSERT_MSG(s_pScene == this, "the event buffer being deleted is not the scene's");
  // To the heap a waiting block is still allocated, so the check for a whole block below holds
  // only after the flush.
  FlushCached();
  VQ_ASSERT_MSG(m_pAlloc->GetFreeSize() == int(m_nBlockSize), "events left in the event buffer");
  s_pScene = nullptr;
  UnpoisonMemory(m_pBlock, m_nBlockSize);
  SysFree(m_pBlock);
}

void* ZEventBuffer::AllocEvent(std::size_t size, const char* file, int line) {
  // The unrounded size is tested as well, since the cast to 32 bits could make a huge size look
  // small. The largest rounded size that passes is 0x3FFFC, or 0xFFFF words, which just fits the
  // 16-bit m_nLastAllocWords.
  const std::uint32_t rounded = RoundUp(std::uint32_t(size), 4);
  VQ_ASSERT_MSG(size <= kMaxEventSize && rounded <= kMaxEventSize, "an event class above 0x3FFFF bytes");
  // An event of 33 bytes counts as 36 but occupies 48; only the 36 are unpoisoned, so a write into
  // the last 12 is still reported.
  const std::uint32_t bytes = RoundUp(rounded, 16);
  int offset = TakeCached(bytes);
  if (offset < 0) offset = m_pAlloc->Alloc(int(bytes));
  if (offset < 0 && m_nCachedBytes != 0) {
    FlushCached();  // the room may be held by waiting blocks of other sizes
    offset = m_pAlloc->Alloc(int(bytes));
  }
  if (offset < 0) {
    Log("Event buffer: no room for an event of %u bytes (%s:%d); %d of %u bytes free", rounded,
        file ? file : "?", line, m_pAlloc->GetFreeSize(), m_nBlockSize);
    return nullptr;
  }
  const std::uint32_t unit = std::uint32_t(offset) / 16;
  m_HandedOut[unit / 64] |= std::uint64_t(1) << (unit % 64);
  // Counts the size rounded to 4, not the 16-byte block, which is the amount FreeEvent subtracts
  // when it is given the same number of words.
  m_nUsedBytes += rounded;
  m_pLastAlloc = m_pBlock + offset;
  m_nLastAllocWords = std::uint16_t(rounded / 4);
  UnpoisonMemory(m_pBlock + offset, rounded);
  return m_pBlock + offset;
}

// Answers once per allocation: the pointer is cleared, so a second call for the same event gets 0.
std::uint16_t ZEventBuffer::TakeAllocatedSize(const void* event) {
  if (event != m_pLastAlloc) return 0;
  m_pLastAlloc = nullptr;
  return m_nLastAllocWords;
}

void ZEventBuffer::FreeEvent(void* memory, std::uint32_t sizeWords) {
  auto* p = static_cast<std::uint8_t*>(memory);
  VQ_ASSERT_MSG(p >= m_pBlock && p < m_pBlock + m_nBlockSize && sizeWords != 0,
                "memory given back to the event buffer that it did not hand out");
  const std::uint32_t size = sizeWords * 4;
  const int offset = int(p - m_pBlock);
  // Whether the block then waits in a size class or goes to the heap, a second give-back
  // finds its start no longer marked.
  const std::uint32_t unit = std::uint32_t(offset) / 16;
  const std::uint64_t bit = std::uint64_t(1) << (unit % 64);
  VQ_ASSERT_MSG(offset % 16 == 0 && (m_HandedOut[unit / 64] & bit), "event memory given back twice");
  m_HandedOut[unit / 64] &= ~bit;
  // Rounding must give the size AllocEvent took: 9 words are 36 bytes and go back as 48. A
  // different size would put the block in the wrong class or free the wrong range.
  if (!CacheBlock(offset, RoundUp(size, 16))) m_pAlloc->Free(offset, int(RoundUp(size, 16)));
  PoisonMemory(p, size);
  m_nUsedBytes -= size;
  if (m_pLastAlloc == memory) m_pLastAlloc = nullptr;
}

int ZEventBuffer::TakeCached(std::uint32_t bytes) {
  if (bytes > kCachedMaxBytes) return -1;
  // 16 bytes map to class 0 and 2048 to class 127, so `bytes` must be a nonzero multiple of 16.
  std::int32_t& head = m_ClassHeads[bytes / 16 - 1];
  const std::int32_t node = head;
  if (node == kNoBlock) return -1;
  CachedBlock& block = m_Cached[node];
  head = block.next;
  // The node moves to the unused list, but only its link changes, so its offset can still be
  // returned below.
  block.next = m_nUnusedNode;
  m_nUnusedNode = node;
  m_nCachedBytes -= bytes;
  return block.offset;
}

bool ZEventBuffer::CacheBlock(int offset, std::uint32_t bytes) {
  if (bytes > kCachedMaxBytes || m_nUnusedNode == kNoBlock) return false;
  const std::int32_t node = m_nUnusedNode;
  CachedBlock& block = m_Cached[node];
  // The unused list must advance before the node is overwritten, because both lists share the
  // `next` field.
  m_nUnusedNode = block.next;
  std::int32_t& head = m_ClassHeads[bytes / 16 - 1];
  block = CachedBlock{offset, head};
  head = node;
  m_nCachedBytes += bytes;
  return true;
}

void ZEventBuffer::FlushCached() {
  for (int c = 0; c < kSizeClasses; ++c) {
    const int bytes = (c + 1) * 16;
    while (m_ClassHeads[c] != kNoBlock) m_pAlloc->Free(TakeCached(std::uint32_t(bytes)), bytes);
  }
}

ZEVENTREF ZEventBuffer::AddEvent(ZEventBase* event) {
  void* slot = m_pHandles->Alloc();
  if (!slot) {
    if (!m_bFullReported) Log("Event buffer: all %u event handles are in use", kEventSlots);
    // Only the first failure is logged, so a full table does not add a line for each further
    // event.
    m_bFullReported = true;
    return 0;
  }
  *static_cast<ZEventBase**>(slot) = event;
  const std::uint32_t index = m_pHandles->IndexOf(slot);
  return ZEVENTREF(m_pHandles->HandleOf(index)) + 1;
}

// slotHandle is the reference minus 1: 8197 means slot 5 in generation 1, and the result is 8198.
ZEVENTREF ZEventBuffer::AddEventAt(ZEventBase* event, std::uint32_t slotHandle) {
  const std::uint32_t slot = slotHandle % kEventSlots;
  VQ_ASSERT_MSG(slotHandle < kMaxEventRef &&
                    slotHandle / kEventSlots <= HandleMaxGeneration(slot, kEventSlots, kMaxEventRef),
                "a saved event handle beyond 24 bits");
  void* element = m_pHandles->AllocAt(std::int32_t(slotHandle));
  *static_cast<ZEventBase**>(element) = event;
  return slotHandle + 1;
}

bool ZEventBuffer::TakeAnnouncedHandle(std::uint32_t& slotHandle) {
  if (!m_bAnnounced) return false;
  // An announcement serves one event; the one after it gets an ordinary new handle.
  m_bAnnounced = false;
  slotHandle = m_nAnnounced;
  return true;
}

void ZEventBuffer::ReleaseHandle(ZEVENTREF ref) {
  VQ_ASSERT_MSG(GetEvent(ref) != nullptr, "releasing an event handle that does not resolve");
  const std::uint32_t h = ref - 1;
  const std::uint32_t slot = h % kEventSlots;
  // The pointer is cleared while the slot still belongs to the event, before the slot array takes
  // the element back.
  void* element = m_pHandles->GetAt(slot);
  *static_cast<ZEventBase**>(element) = nullptr;
  // Generation 2048 would give at least 2048 × 8192 + 1, which is above 0xFFFFFF.
  if (h / kEventSlots >= HandleMaxGeneration(slot, kEventSlots, kMaxEventRef)) {
    m_pHandles->Retire(element);  // the next generation would need a 25th bit
  } else {
    m_pHandles->Free(element);
  }
}

ZEVENTREF ZEventBuffer::LiveHandleAt(std::uint32_t slot) const {
  const std::int32_t h = m_pHandles->HandleOf(slot);
  return h < 0 ? 0 : ZEVENTREF(h) + 1;
}

ZEventBase* ZEventBuffer::LiveEventAt(std::uint32_t slot) const {
  return m_pHandles->IsLive(slot) ? *static_cast<ZEventBase* const*>(m_pHandles->GetAt(slot)) : nullptr;
}

}  // namespace vq
