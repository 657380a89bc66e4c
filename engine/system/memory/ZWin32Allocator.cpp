/*
 * Requests up to 256 bytes are served from size-class pages and larger ones from malloc; a free
 * tells them apart by address range and the set of live large blocks. A small request tries its
 * class's current page, then another page of the class with room, then NewPage, which gets memory
 * through GetBlock. Frees run the other way: FreeSmall pushes the element onto its page's list,
 * and the last free in a page unlinks it and calls ReleaseBlock. A page's nextPage links it into
 * its class while in use and into its region's free list once released, so unlinking must come
 * first.
 */
#include "engine/system/memory/ZWin32Allocator.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "platform/os/OsMemory.h"

namespace vq {

// The first two words of an element: the next free element and the marker. A free element is
// poisoned in the sanitizer build, and a live one may be poisoned past its request, so they
// are always reached through unchecked accesses.
static inline std::uint32_t Marker(const void* element) {
  return LoadUnchecked32(static_cast<const std::uint32_t*>(element) + 1);
}
static inline void SetMarker(void* element, std::uint32_t marker) {
  StoreUnchecked32(static_cast<std::uint32_t*>(element) + 1, marker);
}
static inline std::uint32_t NextFree(const void* element) { return LoadUnchecked32(element); }
static inline void SetNextFree(void* element, std::uint32_t offset) { StoreUnchecked32(element, offset); }

// A size of 0 counts as one granule, as in Alloc. Size 20 gives a stride of 32 and 65504 / 32 =
// 2047 elements; size 256 gives 255, with the remainder left unused.
std::uint32_t ZWin32Allocator::PageCapacity(std::size_t size) {
  std::size_t stride = size == 0 ? kGranule : (size + kGranule - 1) & ~(kGranule - 1);
  return static_cast<std::uint32_t>((kPageSize - kPageHeaderSize) / stride);
}

ZWin32Allocator::ZWin32Allocator() {
  for (int i = 0; i < kClassCount; ++i) {
    SizeClass& c = m_aClasses[i];
    c.enabled = true;
    c.size = static_cast<std::uint32_t>((i + 1) * kGranule);
    c.stride = c.size;
    c.current = c.first = c.last = -1;
  }
  // Entry 0 is never a valid divisor, because 0 in m_auPageClass means a page not in use.
  m_auReciprocal[0] = 0;
  for (int k = 1; k <= kClassCount; ++k) {
    // Rounded up so that exact multiples do not fall just below their quotient. For k = 1 the
    // value is 2^32 itself, which is why the entries are 64 bits wide.
    m_auReciprocal[k] =
        ((std::uint64_t{1} << 32) + static_cast<std::uint64_t>(k) - 1) / static_cast<std::uint64_t>(k);
  }
  for (std::size_t megabytes : {256u, 128u, 64u}) {
    m_uReserved = megabytes * kRegionSize;
    m_pBase = static_cast<unsigned char*>(os::ReserveAddressSpace(m_uReserved, kPageSize));
    if (m_pBase) break;
  }
  VQ_ASSERT_MSG(m_pBase != nullptr, "cannot reserve address space for the small-block pages");
  VQ_ASSERT((reinterpret_cast<std::uintptr_t>(m_pBase) & (kPageSize - 1)) == 0);
  m_iMaxRegions = static_cast<int>(m_uReserved / kRegionSize);
  if (m_iMaxRegions > kMaxRegions) m_iMaxRegions = kMaxRegions;
  // A zeroed freeHead would name page 0, but GetBlock sets it to -1 before the region is ever
  // searched.
  std::memset(m_aRegions, 0, sizeof m_aRegions);
  std::memset(m_auPageClass, 0, sizeof m_auPageClass);
}

ZWin32Allocator::~ZWin32Allocator() {
  // FreeLarge leaves the set alone, so the iteration stays valid while the blocks go.
  for (void* block : m_LargeBlocks) FreeLarge(block);
  m_LargeBlocks.clear();
  if (m_pBase) {
    // The address range may be mapped again by anyone: it must not stay poisoned.
    UnpoisonMemory(m_pBase, m_uReserved);
    os::ReleaseAddressSpace(m_pBase, m_uReserved);
  }
}

void ZWin32Allocator::FreeLarge(void* block) {
  unsigned char* raw = static_cast<unsigned char*>(block) - kLargeHeaderSize;
  // The size has to be read from the poisoned header first, since it tells how much to unpoison
  // before the C heap gets the memory back.
  UnpoisonMemory(raw, kLargeHeaderSize + LoadUnchecked64(raw + 8));
  std::free(raw);
}

ZWin32Allocator& ZWin32Allocator::Instance() {
  // Built in static storage and never destroyed: objects destroyed at process exit may still
  // free blocks into it.
  alignas(ZWin32Allocator) static unsigned char s_storage[sizeof(ZWin32Allocator)];
  static ZWin32Allocator* s_instance = new (s_storage) ZWin32Allocator();
  return *s_instance;
}

void* ZWin32Allocator::Alloc(std::size_t size, void** blockStart, void** blockEnd) {
  if (size > kMaxSmall) {
    // A request of 300 bytes becomes 304, and 320 are taken from the heap with the header.
    std::size_t rounded = (size + kGranule - 1) & ~(kGranule - 1);
    auto* raw = static_cast<unsigned char*>(std::malloc(rounded + kLargeHeaderSize));
    if (!raw) return nullptr;  // the memory system reports running out
    reinterpret_cast<std::uint32_t*>(raw)[0] = kFreeMarker;
    reinterpret_cast<std::uint32_t*>(raw)[1] = 0;
    reinterpret_cast<std::uint64_t*>(raw)[1] = rounded;
    void* block = raw + kLargeHeaderSize;
    m_LargeBlocks.insert(block);
    // Poisoned only after the header fields are written, because those writes are ordinary checked
    // ones.
    PoisonMemory(raw, kLargeHeaderSize);
    MarkLive(block, size, rounded);
    if (blockStart) *blockStart = raw;
    if (blockEnd) *blockEnd = raw + kLargeHeaderSize + rounded;
    return block;
  }
  // Subtracting 1 keeps exact multiples in their own class: 16 gives 0, 17 gives 1 and 256 gives
  // 15.
  int index = size == 0 ? 0 : static_cast<int>((size - 1) / kGranule);
  SizeClass& c = m_aClasses[index];
  VQ_ASSERT_MSG(c.enabled, "allocation from a disabled size class");
  // Each round either returns an element or makes another page current and tries again.
  for (;;) {
    if (c.current < 0 && !NewPage(c)) return nullptr;
    PageHeader* page = Page(c.current);
    unsigned char* element = nullptr;
    // Freed elements are reused before new ones are carved. Offset 0 can stand for an empty list
    // because the page header lies there.
    if (page->freeOffset) {
      element = reinterpret_cast<unsigned char*>(page) + page->freeOffset;
      VQ_ASSERT_MSG(Marker(element) == kFreeMarker, "small-block free list corrupted");
      page->freeOffset = NextFree(element);
    } else if (page->carved < page->capacity) {
      element = reinterpret_cast<unsigned char*>(page) + kPageHeaderSize + page->carved * c.stride;
      ++page->carved;
    } else {
      // The current page is exhausted, so search the class from its first page for one that has
      // had elements freed. If none has room and NewPage fails, current stays -1 and the next
      // request tries for a page again.
      std::int32_t open = c.first;
      while (open >= 0 && Page(open)->inUse >= Page(open)->capacity) open = Page(open)->nextPage;
      c.current = open;
      if (open < 0 && !NewPage(c)) return nullptr;
      continue;
    }
    ++page->inUse;
    // Replaces the free marker, which would otherwise make ValidateSmall report the first free of
    // this block as a double free.
    SetMarker(element, kUsedMarker);
    MarkLive(element, size, c.stride);
    if (blockStart) *blockStart = element;
    if (blockEnd) *blockEnd = element + c.stride;
    return element;
  }
}

// Appends a fresh page to the class's list and makes it current. On failure the class is left
// unchanged.
bool ZWin32Allocator::NewPage(SizeClass& c) {
  std::size_t got = 0;
  void* memory = GetBlock("size class page", kPageSize, kPageSize, kPageSize, &got);
  if (!memory) return false;
  auto* page = static_cast<PageHeader*>(memory);
  // A reused page still holds its old header; clearing it resets inUse, carved and freeOffset, so
  // elements are carved from the start again.
  std::memset(page, 0, sizeof *page);
  MarkFree(reinterpret_cast<unsigned char*>(page) + kPageHeaderSize, kPageSize - kPageHeaderSize);
  page->elementSize = c.size;
  page->capacity = static_cast<std::uint32_t>((kPageSize - kPageHeaderSize) / c.stride);
  std::int32_t index = PageIndex(page);
  // Stores granules per element, 1 to 16: the 48-byte class stores 3.
  m_auPageClass[index] = static_cast<std::uint8_t>(c.size / kGranule);
  page->prevPage = c.last;
  page->nextPage = -1;
  if (c.last >= 0) {
    Page(c.last)->nextPage = index;
  } else {
    c.first = index;
  }
  c.last = index;
  c.current = index;
  return true;
}

bool ZWin32Allocator::Owns(const void* block) const {
  if (!block) return false;
  if (InCommitted(block)) return true;
  return m_LargeBlocks.count(const_cast<void*>(block)) != 0;
}

std::size_t ZWin32Allocator::GetBlockSize(const void* block) const {
  if (InCommitted(block)) return Page(PageIndex(block))->elementSize;
  if (m_LargeBlocks.count(const_cast<void*>(block)) == 0) return 0;
  // The rounded size is the second half of the 16-byte header, directly before the block, and is
  // poisoned in the sanitizer build.
  return static_cast<std::size_t>(LoadUnchecked64(static_cast<const unsigned char*>(block) - 8));
}

bool ZWin32Allocator::Free(void* block) {
  if (!block) return false;
  if (InCommitted(block)) {
    FreeSmall(block);
    return true;
  }
  auto it = m_LargeBlocks.find(block);
  if (it == m_LargeBlocks.end()) return false;  // not ours
  // Dropped from the record before the memory goes, so a second free of the same address returns
  // false without reading it.
  m_LargeBlocks.erase(it);
  FreeLarge(block);
  return true;
}

int ZWin32Allocator::ValidateSmall(const void* block) const {
  if (!InCommitted(block)) return -1;
  std::uint32_t k = m_auPageClass[PageIndex(block)];  // granules per element
  VQ_ASSERT_MSG(k >= 1 && k <= kClassCount, "free of a block in a page not in use");
  int index = static_cast<int>(k) - 1;
  VQ_ASSERT(m_aClasses[index].enabled);
  // Pages are 64 KB aligned: the low bits are the offset in the page.
  std::size_t offset = reinterpret_cast<std::uintptr_t>(block) & (kPageSize - 1);
  // Block start test without a division: granules / k through a 32-bit reciprocal (exact for
  // the at most 4094 granules of a page). An element fits when it ends inside the page.
  std::uint32_t granules = static_cast<std::uint32_t>((offset - kPageHeaderSize) / kGranule);
  // With k = 3, offset 128 gives granules 6 and element 2, and 2 * 3 matches. Offset 144 gives
  // granules 7 and again element 2, so the check below rejects it.
  std::uint32_t element = static_cast<std::uint32_t>((std::uint64_t{granules} * m_auReciprocal[k]) >> 32);
  VQ_ASSERT_MSG(offset >= kPageHeaderSize && (offset & (kGranule - 1)) == 0 && element * k == granules &&
                    granules + k <= (kPageSize - kPageHeaderSize) / kGranule,
                "free of an address that is not a block start");
  std::uint32_t marker = Marker(block);
  // Other values are accepted, because the owner of a live block may have overwritten this word
  // with its own data.
  VQ_ASSERT_MSG(marker != kFreeMarker && marker != kCachedMarker, "small block freed twice");
  return index;
}

void ZWin32Allocator::FreeSmall(void* block) {
  std::int32_t index = PageIndex(block);
  PageHeader* page = Page(index);
  // Free has already found the block in a committed region, so the result cannot be -1 here.
  SizeClass& c = m_aClasses[ValidateSmall(block)];
  // Under the lock the carved count is stable: a block beyond it was never handed out.
  VQ_ASSERT_MSG(static_cast<std::uint32_t>(static_cast<unsigned char*>(block) -
                                           reinterpret_cast<unsigned char*>(page) - kPageHeaderSize) /
                        c.stride <
                    page->carved,
                "free of an address that was never handed out");
  std::size_t offset =
      static_cast<std::size_t>(static_cast<unsigned char*>(block) - reinterpret_cast<unsigned char*>(page));
  // The old list head must be stored in the element before freeOffset is replaced, or the rest of
  // the list would be lost. The element freed last is handed out first.
  SetNextFree(block, page->freeOffset);
  SetMarker(block, kFreeMarker);
  MarkFree(block, c.stride);
  page->freeOffset = static_cast<std::uint32_t>(offset);
  // A page that still has live elements stays in its class; if it was full, Alloc's search can now
  // find it.
  if (--page->inUse > 0) {
    return;
  }
  // The page is empty: unlink it from its class and give it back to its region.
  if (page->prevPage >= 0) {
    Page(page->prevPage)->nextPage = page->nextPage;
  } else {
    c.first = page->nextPage;
  }
  if (page->nextPage >= 0) {
    Page(page->nextPage)->prevPage = page->prevPage;
  } else {
    c.last = page->prevPage;
  }
  page->elementSize = 0;
  // From here on ValidateSmall rejects addresses in this page until NewPage claims it again.
  m_auPageClass[index] = 0;
  // The page must not be touched after this call, which reuses its nextPage and may decommit its
  // memory.
  ReleaseBlock("size class page", page);
  // The released page may have been the current one, so choose again from those left; -1 sends the
  // next Alloc to NewPage.
  std::int32_t open = c.first;
  while (open >= 0 && Page(open)->inUse >= Page(open)->capacity) open = Page(open)->nextPage;
  c.current = open;
}

void* ZWin32Allocator::GetBlock(const char*, std::size_t size, std::size_t alignment, std::size_t granularity,
                                std::size_t* outSize) {
  VQ_ASSERT_MSG(size == kPageSize && alignment == kPageSize && granularity == kPageSize,
                "the block provider only hands out 64 KB pages");
  if (outSize) *outSize = kPageSize;
  int regions = m_iRegions.load(std::memory_order_relaxed);
  // Lower regions are filled first, which helps the last one run empty so that ReleaseBlock can
  // drop it.
  for (int r = 0; r < regions; ++r) {
    Region& region = m_aRegions[r];
    if (region.inUse >= kPagesPerRegion) continue;
    std::int32_t index;
    if (region.freeHead >= 0) {
      index = region.freeHead;
      region.freeHead = static_cast<std::int32_t>(Page(index)->nextPage);
    } else {
      // Page indices run across regions: region 2 with 5 pages carved yields 2 * 16 + 5 = 37.
      index = r * kPagesPerRegion + region.carved;
      ++region.carved;
    }
    ++region.inUse;
    return Page(index);
  }
  if (regions >= m_iMaxRegions) {
    Log("ZWin32Allocator: all %d regions of the reserved range are in use", m_iMaxRegions);
    return nullptr;
  }
  unsigned char* start = m_pBase + static_cast<std::size_t>(regions) * kRegionSize;
  if (!os::CommitMemory(start, kRegionSize)) {
    Log("ZWin32Allocator: committing region %d failed", regions);
    return nullptr;
  }
  Region& region = m_aRegions[regions];
  // Counted only once the commit has succeeded, because InCommitted treats everything below this
  // count as readable memory.
  m_iRegions.store(regions + 1, std::memory_order_relaxed);
  region.freeHead = -1;
  // The region's first page is handed out right here, hence one in use and one carved.
  region.inUse = 1;
  region.carved = 1;
  return start;
}

void ZWin32Allocator::ReleaseBlock(const char*, void* block) {
  VQ_ASSERT_MSG(InCommitted(block), "release of a page outside the committed regions");
  std::int32_t index = PageIndex(block);
  int r = index / kPagesPerRegion;
  Region& region = m_aRegions[r];
  Page(index)->nextPage = region.freeHead;
  region.freeHead = index;
  --region.inUse;
  int regions = m_iRegions.load(std::memory_order_relaxed);
  // Only the last region may go, since InCommitted relies on the committed regions being
  // contiguous from m_pBase, and region 0 always stays. The region before it must have at least 3
  // of its 16 pages free, so the next few page requests need no new commit.
  if (region.inUse == 0 && r == regions - 1 && regions >= 2 && m_aRegions[r - 1].inUse < 14) {
    unsigned char* start = m_pBase + static_cast<std::size_t>(r) * kRegionSize;
    UnpoisonMemory(start, kRegionSize);
    bool ok = os::DecommitMemory(start, kRegionSize);
    VQ_ASSERT_MSG(ok, "decommitting a region failed");
    // The free list lived in the headers of the decommitted pages, so it is dropped and carving
    // restarts at 0.
    region.freeHead = -1;
    region.carved = 0;
    m_iRegions.store(regions - 1, std::memory_order_relaxed);
  }
}

}  // namespace vq
