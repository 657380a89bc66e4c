/*
 * Hands out and takes back zero-filled blocks of one arena, addressed by 32-bit offsets from its
 * start. Reset makes a single free block; AllocZeroed picks one through FindFit, unlinks it and
 * returns a large enough remainder through MakeFree; Free joins free neighbours and files the
 * result the same way. Bins, bitmap and counters change only in Reset, Link and Unlink, which
 * keeps them in step. A block must leave its bin before its size changes, since the bin is worked
 * out from the size.
 */
#include "engine/zstdlib/zscriptc/ZScriptHeap.h"

#include <bit>
#include <cstring>

#include "common/basic/ZAssert.h"

namespace vq {

namespace {
constexpr std::uint32_t kMinBlock = 32;
}  // namespace

int ZScriptHeap::BinOf(std::uint32_t size) {
  // Size 48 goes to bin 3 and 4096 to bin 256, the last exact one.
  if (size <= 4096) return int(size / 16);
  // 4097..8192 → the first large bin, then one per power of two.
  const int bin = kExactBins + (31 - std::countl_zero(std::uint32_t((size - 1) >> 12)));
  // 8192 gives 8191 >> 12 = 1 and so bin 257; 8193 gives 2 and bin 258.
  return bin < kBins ? bin : kBins - 1;
}

void ZScriptHeap::Reset(void* arena, std::size_t size) {
  VQ_ASSERT(reinterpret_cast<std::uintptr_t>(arena) % kAlign == 0);
  VQ_ASSERT(size <= 0x7FFFFFF0u);
  m_pArena = static_cast<std::uint8_t*>(arena);
  m_nSize = arena ? std::uint32_t(size & ~(kAlign - 1)) : 0;
  for (std::uint32_t& b : m_Bins) b = kNone;
  for (std::uint64_t& w : m_BinBits) w = 0;
  m_nFreeBytes = 0;
  m_nFreeBlocks = 0;
  if (m_nSize >= kMinBlock) {
    // MakeFree keeps the kPrevFree bit it finds, so whatever the arena held must be cleared first.
    At(0)->flags = 0;
    MakeFree(0, m_nSize);
  } else {
    m_nSize = 0;
  }
}

void ZScriptHeap::Link(std::uint32_t offset) {
  Header* h = At(offset);
  const int bin = BinOf(h->size);
  h->prev = kNone;
  h->next = m_Bins[bin];
  if (h->next != kNone) At(h->next)->prev = offset;
  m_Bins[bin] = offset;
  m_BinBits[bin / 64] |= std::uint64_t(1) << (bin % 64);
  m_nFreeBytes += h->size;
  ++m_nFreeBlocks;
}

void ZScriptHeap::Unlink(std::uint32_t offset) {
  Header* h = At(offset);
  const int bin = BinOf(h->size);
  if (h->prev != kNone) At(h->prev)->next = h->next;
  else m_Bins[bin] = h->next;
  if (h->next != kNone) At(h->next)->prev = h->prev;
  if (m_Bins[bin] == kNone) m_BinBits[bin / 64] &= ~(std::uint64_t(1) << (bin % 64));
  m_nFreeBytes -= h->size;
  --m_nFreeBlocks;
}

void ZScriptHeap::MakeFree(std::uint32_t offset, std::uint32_t size) {
  Header* h = At(offset);
  h->size = size;
  h->flags &= kPrevFree;  // a free block's left neighbour is never free (they merge)
  // The footer that Free reads to find the start of a free left neighbour.
  std::memcpy(m_pArena + offset + size - 4, &size, 4);
  if (offset + size < m_nSize) At(offset + size)->flags |= kPrevFree;
  Link(offset);
}

std::uint32_t ZScriptHeap::FindFit(std::uint32_t total) const {
  int bin = BinOf(total);
  if (bin >= kExactBins) {
    // The smallest block of the request's own bin that fits, if any.
    std::uint32_t best = kNone;
    for (std::uint32_t o = m_Bins[bin]; o != kNone; o = At(o)->next)
      if (At(o)->size >= total && (best == kNone || At(o)->size < At(best)->size)) best = o;
    if (best != kNone) return best;
    ++bin;
  }
  // The first non-empty bin from `bin` on holds the smallest sizes that fit.
  for (int word = bin / 64; word < int(sizeof m_BinBits / sizeof m_BinBits[0]); ++word) {
    std::uint64_t bits = m_BinBits[word];
    // Drops the bins below the start: for bin 70 the search begins in word 1 with bits 0 to 5
    // masked out.
    if (word == bin / 64) bits &= ~std::uint64_t(0) << (bin % 64);
    if (!bits) continue;
    const int found = word * 64 + std::countr_zero(bits);
    // All blocks of an exact bin have the same size, so the head is as good as any.
    if (found < kExactBins) return m_Bins[found];
    std::uint32_t best = kNone;
    for (std::uint32_t o = m_Bins[found]; o != kNone; o = At(o)->next)
      if (best == kNone || At(o)->size < At(best)->size) best = o;
    return best;
  }
  return kNone;
}

void* ZScriptHeap::AllocZeroed(std::size_t size) {
  // Besides refusing what cannot fit, the upper limit keeps the rounded total within 32 bits. An
  // empty heap has size 0 and refuses everything.
  if (size == 0 || size > m_nSize) return nullptr;
  // 20 bytes give 51 rounded down to 48; 1 byte gives 32, the smallest block.
  const auto total = std::uint32_t((size + kHeader + kAlign - 1) & ~(kAlign - 1));
  const std::uint32_t offset = FindFit(total);
  if (offset == kNone) return nullptr;
  Unlink(offset);
  Header* h = At(offset);
  std::uint32_t taken = h->size;
  if (taken - total >= kMinBlock) {
    // The remainder's header lies in old block contents, and its left neighbour is now in use.
    At(offset + total)->flags = 0;
    MakeFree(offset + total, taken - total);
    taken = total;
  } else if (offset + taken < m_nSize) {
    // Without a split the right neighbour borders a used block; left set, the flag would make its
    // Free read a footer that is not there.
    At(offset + taken)->flags &= ~kPrevFree;
  }
  std::memset(m_pArena + offset + kHeader, 0, taken - kHeader);
  h->size = taken;
  h->flags = (h->flags & kPrevFree) | kUsed;
  h->next = total - kHeader;  // the size the block reports (see BlockSize)
  return m_pArena + offset + kHeader;
}

void ZScriptHeap::Free(void* pointer) {
  if (!pointer) return;
  VQ_ASSERT_MSG(Contains(pointer), "a block freed to the script heap that it did not give out");
  auto offset = std::uint32_t(static_cast<std::uint8_t*>(pointer) - m_pArena - kHeader);
  VQ_ASSERT_MSG(offset % kAlign == 0 && (At(offset)->flags & kUsed), "a script heap block freed twice");
  std::uint32_t size = At(offset)->size;
  VQ_ASSERT(size >= kMinBlock && offset + size <= m_nSize);
  const std::uint32_t after = offset + size;
  if (after < m_nSize && !(At(after)->flags & kUsed)) {
    size += At(after)->size;
    // Each neighbour is unlinked while its header still has its old size; MakeFree then writes the
    // joined one.
    Unlink(after);
  }
  if (At(offset)->flags & kPrevFree) {
    std::uint32_t previous = 0;
    std::memcpy(&previous, m_pArena + offset - 4, 4);
    offset -= previous;
    size += previous;
    Unlink(offset);
  }
  At(offset)->flags &= kPrevFree;
  MakeFree(offset, size);
}

std::size_t ZScriptHeap::BlockSize(const void* pointer) const {
  if (!Contains(pointer)) return 0;
  // Only meaningful for the start of a block in use; in a free block this field is a bin link.
  return At(std::uint32_t(static_cast<const std::uint8_t*>(pointer) - m_pArena - kHeader))->next;
}

bool ZScriptHeap::Contains(const void* pointer) const {
  const auto* p = static_cast<const std::uint8_t*>(pointer);
  return m_pArena && p >= m_pArena + kHeader && p < m_pArena + m_nSize;
}

std::size_t ZScriptHeap::LargestRange() const {
  std::size_t largest = 0;
  // Bins ascend in size, so the highest non-empty one holds the largest block.
  for (int bin = kBins - 1; bin >= 0 && !largest; --bin)
    for (std::uint32_t o = m_Bins[bin]; o != kNone; o = At(o)->next)
      if (At(o)->size > largest) largest = At(o)->size;
  return largest;
}

}  // namespace vq
