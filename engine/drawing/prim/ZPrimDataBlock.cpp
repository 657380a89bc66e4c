/*
 * Checks, repacks and installs a scene's prim data, and manages the run-time prims placed behind
 * it. A loaded entry goes through Compact and then Install; both rely on Check, which reads the
 * header and handle records and picks out the usable blocks. Handles resolve through the global
 * g_PrimHandleTable, which holds raw pointers into the current bytes, so those bytes must not be
 * reallocated while the table refers to them. ReleaseHandle queues releases while data is
 * installed, and the next Compact applies them to the counts of the entry it is given.
 */
#include "engine/drawing/prim/ZPrimDataBlock.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"
#include "engine/drawing/prim/ZPrimRefs.h"

namespace vq {

using namespace primdata;

ZPrimDataBlock::~ZPrimDataBlock() { Clear(); }

std::string ZPrimDataBlock::Where() const {
  return m_SceneName.empty() ? std::string("Scene prims (kind prm): ") : "scene \"" + m_SceneName + "\", kind prm: ";
}

void ZPrimDataBlock::Note(const std::string& text) {
  m_Notes.push_back(Where() + text);
  Log("%s\n", m_Notes.back().c_str());
}

bool ZPrimDataBlock::Check(const std::uint8_t* data, std::size_t size, std::vector<Record>& live,
                           std::vector<std::uint32_t>& refs) {
  live.clear();
  refs.clear();
  // Records the reason as the error and returns false, so each header check can refuse the entry
  // in a single return.
  auto refuse = [&](const std::string& why) {
    m_Error = Where() + why + "; the prim data is refused";
    Log("%s\n", m_Error.c_str());
    return false;
  };
  if (size < kHeaderSize) return refuse("the entry of " + std::to_string(size) + " bytes has no header");
  const std::uint32_t table = LoadLE32(data + kHeaderRecordTable);
  const std::uint32_t count = LoadLE32(data + kHeaderHandleCount);
  const std::uint32_t end = LoadLE32(data + kHeaderFreeOffset);
  // The count includes handle 0, the header's own record. Keeping it below kHandleTableSize means
  // every handle of the entry is a valid index into g_PrimHandleTable and m_Sizes.
  if (count == 0 || count >= kHandleTableSize)
    return refuse("handle count " + std::to_string(count) + " is outside 1 to 40,959");
  if (end > size) return refuse("its data ends at " + std::to_string(end) + ", past the entry's " + std::to_string(size) + " bytes");
  // The order of the tests matters: table > end is ruled out before end - table is computed, which
  // would otherwise wrap. The product is taken in 64 bits for the same reason, and once it fits,
  // the 32-bit tableEnd below cannot overflow.
  if (table < kHeaderSize || table > end || std::uint64_t(count) * kHandleRecordSize > end - table)
    return refuse("the handle record table at " + std::to_string(table) + " does not fit the used data");
  const std::uint32_t tableEnd = table + count * kHandleRecordSize;
  const std::uint8_t* r0 = data + table;
  if (LoadLE32(r0 + kRecordRefs) == 0 || LoadLE32(r0 + kRecordOffset) != 0 || LoadLE32(r0 + kRecordSize) < kHeaderSize ||
      LoadLE32(r0 + kRecordSize) > table)
    return refuse("handle record 0 does not cover the header");

  // From here on nothing refuses the entry as a whole; a bad record only loses its own handle, by
  // having its count set to 0.
  refs.resize(count);
  std::vector<Record> candidates;
  candidates.reserve(count);
  for (std::uint32_t h = 0; h < count; ++h) {
    const std::uint8_t* r = data + table + std::size_t(h) * kHandleRecordSize;
    refs[h] = LoadLE32(r + kRecordRefs);
    if (refs[h] == 0) continue;
    const std::uint32_t offset = LoadLE32(r + kRecordOffset), bytes = LoadLE32(r + kRecordSize);
    // Summed in 64 bits, so that a huge offset plus size cannot wrap around and appear to lie
    // inside the data.
    const std::uint64_t stop = std::uint64_t(offset) + bytes;
    // Record 0 is the header and starts at 0; any other block has to start at or after the
    // header's end, even an empty one.
    const bool inData = stop <= end && (h == 0 || offset >= LoadLE32(r0 + kRecordSize));
    // An empty block occupies no bytes, so its offset may point into the record table.
    const bool clearOfTable = stop <= table || offset >= tableEnd || bytes == 0;
    if (!inData || !clearOfTable) {
      Note("handle " + std::to_string(h) + " (" + std::to_string(bytes) + " bytes at " + std::to_string(offset) +
           ") lies outside the prim data; it is refused");
      refs[h] = 0;
      continue;
    }
    candidates.push_back({h, offset, bytes});
  }
  // Blocks may not share bytes: a block that overlaps one stored before it is refused.
  std::vector<Record> byOffset = candidates;
  std::sort(byOffset.begin(), byOffset.end(),
            [](const Record& a, const Record& b) { return a.offset != b.offset ? a.offset < b.offset : a.handle < b.handle; });
  std::uint64_t reached = 0;
  std::vector<bool> refused(count, false);
  for (const Record& r : byOffset) {
    // Only accepted blocks raise the reached mark. With blocks at 100 (50 bytes), 140 (60 bytes)
    // and 160 (10 bytes), the second is refused because 140 < 150, and the third stays because 160
    // is past 150, although it overlapped the refused one.
    if (r.size != 0 && r.offset < reached) {
      Note("handle " + std::to_string(r.handle) + " overlaps another block; it is refused");
      refused[r.handle] = true;
      refs[r.handle] = 0;
      continue;
    }
    reached = std::max<std::uint64_t>(reached, std::uint64_t(r.offset) + r.size);
  }
  // Going through the candidates rather than byOffset keeps the live records in handle order.
  for (const Record& r : candidates)
    if (!refused[r.handle]) live.push_back(r);
  return true;
}

std::size_t ZPrimDataBlock::Compact(std::vector<std::uint8_t>& data, std::size_t size) {
  m_Error.clear();
  m_Notes.clear();
  size = std::min(size, data.size());
  std::vector<Record> live;
  std::vector<std::uint32_t> refs;
  // A refused entry also discards the queued releases, so they are not applied to whichever entry
  // is compacted next.
  if (!Check(data.data(), size, live, refs)) {
    m_Pending.clear();
    return 0;
  }
  const std::uint32_t count = LoadLE32(data.data() + kHeaderHandleCount);
  // Without releases or refused records there is nothing to drop, so the data stays as it is. A
  // note means that a record was refused, and then the repack is needed to write its zero count
  // into the table.
  if (m_Pending.empty() && m_Notes.empty()) return size;

  // The loaded data is made reachable while the releases run; what was installed comes back
  // afterwards.
  std::vector<std::uint8_t*> savedTable(g_PrimHandleTable, g_PrimHandleTable + kHandleTableSize);
  std::vector<std::uint32_t> savedSizes = m_Sizes;
  std::fill(g_PrimHandleTable, g_PrimHandleTable + kHandleTableSize, nullptr);
  std::fill(m_Sizes.begin(), m_Sizes.end(), 0);
  for (const Record& r : live) {
    g_PrimHandleTable[r.handle] = data.data() + r.offset;
    m_Sizes[r.handle] = r.size;
  }
  // Handle 0 stands for "no prim", so it must not resolve to the header bytes.
  g_PrimHandleTable[0] = nullptr;
  // Switches ReleaseHandle from queueing to lowering these counts, so releases made from inside
  // the hook take effect at once.
  m_pCompactRefs = &refs;
  const std::vector<PrimRef> pending = std::move(m_Pending);
  m_Pending.clear();
  if (m_BeginReleasesHook && !pending.empty()) m_BeginReleasesHook(count);
  for (PrimRef h : pending) {
    // The bound is tested before refs is indexed, since a queued handle may exceed this entry's
    // count. Duplicates are applied one by one: with a count of 2, two releases bring it to 0 and
    // a third ends up here.
    if (h >= count || refs[h] == 0) {
      Note("a pending release of handle " + std::to_string(h) + " finds no live prim; it is skipped");
      continue;
    }
    if (m_ReleaseHook)
      m_ReleaseHook(h);
    else
      ReleaseHandle(h);
  }
  // The counts pointer refers to a local vector and the table entries to bytes about to be moved,
  // so both are put back before the repack starts.
  m_pCompactRefs = nullptr;
  std::copy(savedTable.begin(), savedTable.end(), g_PrimHandleTable);
  m_Sizes = std::move(savedSizes);

  // Repack in storage order: each block moves down (or stays), never over a block still to move.
  std::vector<Record> kept;
  // The header always survives: ReleaseHandle ignores handle 0, so its count stays above 0, and
  // its offset 0 sorts it first.
  for (const Record& r : live)
    if (refs[r.handle] != 0) kept.push_back(r);
  std::sort(kept.begin(), kept.end(), [](const Record& a, const Record& b) { return a.offset < b.offset; });
  std::vector<std::uint32_t> newOffset(count, 0), newSize(count, 0);
  std::size_t out = 0;
  // For example, with 100 bytes at 0, a released block of 40 at 100 and 60 bytes at 140, the last
  // block moves to 100 and the table follows at 160. Source and target may overlap, which is why
  // memmove is used.
  for (const Record& r : kept) {
    if (r.size) std::memmove(data.data() + out, data.data() + r.offset, r.size);
    newOffset[r.handle] = std::uint32_t(out);
    newSize[r.handle] = r.size;
    out += r.size;
  }
  const std::size_t table = out;
  const std::size_t end = table + std::size_t(count) * kHandleRecordSize;
  if (data.size() < end) data.resize(end);
  // Dead handles keep a record with offset, size and count 0, so the remaining handles keep their
  // numbers and references stored inside the blocks stay valid. The table is written only after
  // all blocks have moved, as its new place may cover their old bytes.
  for (std::uint32_t h = 0; h < count; ++h) {
    std::uint8_t* r = data.data() + table + std::size_t(h) * kHandleRecordSize;
    StoreLE32(r + kRecordOffset, newOffset[h]);
    StoreLE32(r + kRecordSize, newSize[h]);
    StoreLE32(r + kRecordRefs, refs[h]);
    StoreLE32(r + kRecordUser, 0);
  }
  StoreLE32(data.data() + kHeaderRecordTable, std::uint32_t(table));
  StoreLE32(data.data() + kHeaderFreeOffset, std::uint32_t(end));
  return end;
}

bool ZPrimDataBlock::Install(std::vector<std::uint8_t> data, std::size_t capacity) {
  m_Error.clear();
  m_Notes.clear();
  std::vector<Record> live;
  std::vector<std::uint32_t> refs;
  const std::size_t used = data.size() >= kHeaderSize ? std::min<std::size_t>(LoadLE32(data.data() + kHeaderFreeOffset), data.size()) : data.size();
  // Limiting the size to the capacity refuses data whose used end would not fit. The check comes
  // before Clear, so a refusal leaves an earlier installation in place.
  if (!Check(data.data(), std::min(data.size(), capacity), live, refs)) return false;
  Clear();
  // The block gets its final size before any pointer into it is stored; it is not resized again
  // while installed.
  data.resize(std::max(capacity, used));
  m_Block = std::move(data);
  m_nHandles = std::uint32_t(refs.size());
  // With a used end of 1,000, a capacity of 5,000 and 12 handles, the bottom end starts at byte
  // 1,000 with handle 12 and the top end at byte 5,000.
  m_UsedEnd = LoadLE32(m_Block.data() + kHeaderFreeOffset);
  m_Bottom = m_UsedEnd;
  m_Top = m_Block.size();
  m_BottomCounter = m_nHandles;
  m_TopCounter = kTopHandle;
  for (const Record& r : live) {
    g_PrimHandleTable[r.handle] = m_Block.data() + r.offset;
    m_Sizes[r.handle] = r.size;
  }
  g_PrimHandleTable[0] = nullptr;
  m_Sizes[0] = 0;
  return true;
}

void ZPrimDataBlock::Clear() {
  // The handle table is global, so an object without installed data leaves it alone; destroying
  // such an object does not empty another one's handles. Pending releases are kept here and wait
  // for the next Compact.
  if (!m_Block.empty() || m_nHandles) {
    std::fill(g_PrimHandleTable, g_PrimHandleTable + kHandleTableSize, nullptr);
    std::fill(m_Sizes.begin(), m_Sizes.end(), 0);
  }
  m_Block = std::vector<std::uint8_t>();
  m_UsedEnd = m_Bottom = m_Top = 0;
  m_nHandles = m_BottomCounter = m_TopCounter = 0;
}

bool ZPrimDataBlock::IsInPrimData(const void* address) const {
  if (m_Block.empty() || !address) return false;
  const auto* p = static_cast<const std::uint8_t*>(address);
  return p >= m_Block.data() && p < m_Block.data() + m_Block.size();
}

PrimRef ZPrimDataBlock::AddPrimData(const void* data, std::uint32_t size, bool toBottom) {
  if (!IsInstalled()) return 0;
  // Testing the space before either end moves keeps m_Bottom <= m_Top, on which the unsigned
  // FreeSpace depends.
  if (FreeSpace() < size) {
    std::printf("ERROR: Dynamic prim buffer too small! (requested datasize: %d, CpB: %x, PbE: %x)\n", int(size),
                unsigned(m_Bottom), unsigned(m_Block.size()));
    return 0;
  }
  // Equal counters still leave one handle, usable from either end; after it is given out the
  // counters have crossed.
  if (m_BottomCounter > m_TopCounter) {
    std::printf("ERROR: Dynamic prim buffer is out of handles! Max of %d has been reached.\n", int(m_BottomCounter));
    return 0;
  }
  std::size_t at;
  PrimRef handle;
  // The bottom end takes its position before advancing, the top end after moving down. With ends
  // at 1,000 and 5,000, a prim of 100 bytes lands at 1,000 or at 4,900.
  if (toBottom) {
    at = m_Bottom;
    m_Bottom += size;
    handle = m_BottomCounter++;
  } else {
    m_Top -= size;
    at = m_Top;
    handle = m_TopCounter--;
  }
  if (size) std::memcpy(m_Block.data() + at, data, size);
  g_PrimHandleTable[handle] = m_Block.data() + at;
  m_Sizes[handle] = size;
  return handle;
}

bool ZPrimDataBlock::ReleaseHandle(PrimRef handle) {
  if (handle == 0) return true;
  if (m_pCompactRefs) {
    std::vector<std::uint32_t>& refs = *m_pCompactRefs;
    if (handle >= refs.size() || refs[handle] == 0) {
      Note("a release reaches handle " + std::to_string(handle) + ", which holds no live block; it is skipped");
      return false;
    }
    --refs[handle];
    return true;
  }
  if (m_Pending.size() >= kMaxPendingReleases) {
    Log("Prim data: 256 releases wait already; the release of handle %u is dropped\n", unsigned(handle));
    return false;
  }
  // The handle still resolves and its block stays in place. The same handle may be queued more
  // than once, and each entry later lowers the count by one.
  m_Pending.push_back(handle);
  return true;
}

ZPrimRunTimeState ZPrimDataBlock::SaveRunTimeState() const {
  ZPrimRunTimeState state;
  if (!IsInstalled()) return state;
  // Only the bottom end is saved; prims at the top end are not part of the state. Offsets are
  // stored instead of pointers because the block's address can differ on restoring: prims of 100
  // and 50 bytes behind a used end of 1,000 give 150 bytes and the offsets 1,000 and 1,100.
  state.bytes.assign(m_Block.begin() + std::ptrdiff_t(m_UsedEnd), m_Block.begin() + std::ptrdiff_t(m_Bottom));
  state.firstHandle = m_nHandles;
  for (std::uint32_t h = m_nHandles; h < m_BottomCounter; ++h)
    state.offsets.push_back(std::uint32_t(g_PrimHandleTable[h] - m_Block.data()));
  return state;
}

// All checks come before the first write, so a refused state changes nothing. Without installed
// data an empty state still counts as restored, although the error text is set.
bool ZPrimDataBlock::RestoreRunTimeState(const ZPrimRunTimeState& state, std::string& error) {
  if (!IsInstalled()) {
    error = "no prim data is installed";
    return state.bytes.empty() && state.offsets.empty();
  }
  // The bottom end may only grow up to what the top end has taken.
  if (state.bytes.size() > m_Top - m_UsedEnd) {
    error = std::to_string(state.bytes.size()) + " bytes do not fit the " + std::to_string(m_Top - m_UsedEnd) +
            " bytes of the dynamic area";
    return false;
  }
  if (state.firstHandle != m_nHandles) {
    error = "the first handle " + std::to_string(state.firstHandle) + " is not the prim data's " +
            std::to_string(m_nHandles);
    return false;
  }
  if (state.offsets.size() > m_TopCounter - m_nHandles) {
    error = std::to_string(state.offsets.size()) + " handles run into the top end's handles";
    return false;
  }
  const std::size_t start = m_UsedEnd, stop = m_UsedEnd + state.bytes.size();
  for (std::uint32_t offset : state.offsets) {
    // A state without bytes makes start equal to stop, so any offset in it is refused.
    if (offset < start || offset >= stop) {
      error = "a handle's offset " + std::to_string(offset) + " lies outside the run-time prims";
      return false;
    }
  }
  // The handles made after the data was installed go; the saved ones take their place.
  for (std::uint32_t h = m_nHandles; h < m_BottomCounter; ++h) {
    g_PrimHandleTable[h] = nullptr;
    m_Sizes[h] = 0;
  }
  if (!state.bytes.empty()) std::memcpy(m_Block.data() + start, state.bytes.data(), state.bytes.size());
  m_Bottom = stop;
  m_BottomCounter = m_nHandles + std::uint32_t(state.offsets.size());
  // For saved offsets 1,000 and 1,100 with stop at 1,150, the sizes become 150 and 50: the first
  // is an upper bound, the second exact.
  for (std::size_t i = 0; i < state.offsets.size(); ++i) {
    const PrimRef h = m_nHandles + std::uint32_t(i);
    g_PrimHandleTable[h] = m_Block.data() + state.offsets[i];
    // A saved handle's size is not kept: its block reaches at most to the end of the bottom end.
    m_Sizes[h] = std::uint32_t(stop - state.offsets[i]);
  }
  return true;
}

}  // namespace vq
