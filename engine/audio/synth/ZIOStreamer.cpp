/*
 * Feeds sound streams from one file through rings of fixed-size blocks cut from a shared pool.
 * OpenStream claims a slot and its ring; a Pump that finds no read in progress books the finished
 * one and issues at most one new one for all slots together; Read hands out pointers into filled
 * blocks. Meta pages interleaved with the sound land in a separate page area and are collected
 * with TakePage. Init and OpenFile must succeed before OpenStream. In a slot, total and bytesRead
 * count file bytes including pages, while bytesReady and audioLeft count sound only.
 */
#include "engine/audio/synth/ZIOStreamer.h"

#include <algorithm>
#include <cstring>

#include "common/basic/ZLog.h"

namespace vq {

namespace {
constexpr std::uint32_t kBlockAlignment = 64;
}

ZIOStreamer::ZIOStreamer() {
  for (int i = 0; i < kSlotCount; ++i) m_Slots[i].index = i;
}

ZIOStreamer::~ZIOStreamer() = default;

// The block size must be a multiple of 64, so that aligning the pool's start aligns each block
// too. Slots are reset here, so pointers from an earlier OpenStream no longer stand for a stream.
bool ZIOStreamer::Init(int blockCount, std::uint32_t blockSize, std::uint32_t leadFactor) {
  if (blockCount <= 0 || blockSize == 0 || blockSize % kBlockAlignment != 0) return false;
  m_Pool.assign(std::size_t(blockCount) * blockSize + kBlockAlignment - 1, 0);
  std::uintptr_t base = reinterpret_cast<std::uintptr_t>(m_Pool.data());
  // Rounds up to the next multiple of 64: 0x1010 becomes 0x1040. The 63 spare bytes in the pool
  // keep the last block inside it after this shift.
  base = (base + kBlockAlignment - 1) & ~std::uintptr_t(kBlockAlignment - 1);
  m_pBlocks = reinterpret_cast<std::uint8_t*>(base);
  m_Next.resize(std::size_t(blockCount));
  m_BlockBytes.assign(std::size_t(blockCount), blockSize);
  for (int i = 0; i < blockCount; ++i) m_Next[std::size_t(i)] = i + 1 < blockCount ? i + 1 : -1;
  m_nBlockCount = blockCount;
  m_nBlocksInUse = 0;
  m_nFreeHead = 0;
  m_nBlockSize = blockSize;
  m_nLeadFactor = leadFactor;
  for (int i = 0; i < kSlotCount; ++i) {
    m_Slots[i] = Slot{};
    m_Slots[i].index = i;
  }
  m_nOpen = 0;
  m_bOutstanding = false;
  m_nRoundRobin = 0;
  // The slot reset above wiped the page addresses; this hands them out again from the area already
  // set, if any.
  SetPageArea(m_pPageArea);
  return true;
}

bool ZIOStreamer::OpenFile(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  CloseFileHandle();
  m_bFileOpen = OpenFileHandle(name);
  if (!m_bFileOpen) Log("Stream file \"%s\" cannot be opened: streamed sounds stay silent", name);
  return m_bFileOpen;
}

// With these versions no file ever opens, so OpenStream returns null and no read is issued.
bool ZIOStreamer::OpenFileHandle(const char*) { return false; }
void ZIOStreamer::CloseFileHandle() { m_bFileOpen = false; }
void ZIOStreamer::IssueRead(const Request&) {}

std::uint8_t* ZIOStreamer::PageAddress(int slot) const {
  const Slot& s = m_Slots[slot];
  return s.pageBase ? s.pageBase + std::size_t(s.subPage) * kPageSize : nullptr;
}

void ZIOStreamer::SetPageArea(std::uint8_t* base) {
  m_pPageArea = base;
  for (int i = 0; i < kSlotCount; ++i)
    m_Slots[i].pageBase = base ? base + std::size_t(i) * kPagesPerSlot * kPageSize : nullptr;
}

void ZIOStreamer::CloseAll() {
  for (Slot& s : m_Slots) s.open = false;
  m_bOutstanding = false;
}

// All or nothing: the check comes before any block is taken. The blocks are chained in the order
// taken and the last links to -1; from a fresh pool, n = 3 gives 0, 1, 2 and leaves block 3 as the
// free head.
int ZIOStreamer::AllocBlocks(int n) {
  if (n <= 0 || GetFreeBlocks() < n) return -1;
  int first = -1, last = -1;
  for (int i = 0; i < n; ++i) {
    const int b = m_nFreeHead;
    m_nFreeHead = m_Next[std::size_t(b)];
    m_Next[std::size_t(b)] = -1;
    ++m_nBlocksInUse;
    if (last < 0)
      first = b;
    else
      m_Next[std::size_t(last)] = b;
    last = b;
  }
  return first;
}

// Each block is pushed onto the free list's head, so its link must be read before it is
// overwritten. A first of -1 frees nothing.
void ZIOStreamer::FreeChain(int first) {
  while (first >= 0) {
    const int next = m_Next[std::size_t(first)];
    m_Next[std::size_t(first)] = m_nFreeHead;
    m_nFreeHead = first;
    --m_nBlocksInUse;
    first = next;
  }
}

// The ring is closed here and not in the links, because FreeChain needs the -1 at the end to stop.
int ZIOStreamer::NextInRing(const Slot& slot, int block) const {
  const int next = m_Next[std::size_t(block)];
  return next >= 0 ? next : slot.firstBlock;
}

ZIOStreamer::Slot* ZIOStreamer::OpenStream(std::uint32_t byteRate, std::uint64_t dataOffset, std::uint32_t total,
                                           bool loop, std::uint32_t loopRestart, std::uint32_t metaPageSize,
                                           std::uint32_t metaIntervalBytes, std::uint32_t metaPages) {
  // Meta pages land in a shared page of 4,096 bytes, and the reader counts whole blocks
  // between them: anything else would overrun the page or read pages as sound.
  if (metaPageSize > kPageSize || metaIntervalBytes % m_nBlockSize != 0 ||
      std::uint64_t(metaPageSize) * metaPages > total || loopRestart > total) {
    Log("Stream at %llu: meta page size %u, interval %u, %u pages, loop restart %u do not fit a stream of %u bytes",
        static_cast<unsigned long long>(dataOffset), metaPageSize, metaIntervalBytes, metaPages, loopRestart, total);
    return nullptr;
  }
  // One block plus a lead that grows with the byte rate. With blocks of 4,096 bytes, 44,100 bytes
  // per second and a lead factor of 250, this is 4,096 + 44,100 = 48,196 bytes, rounded up to 12
  // blocks.
  std::uint32_t wanted = m_nBlockSize + std::uint32_t((std::uint64_t(byteRate) * m_nLeadFactor) & 0x3FFFFFFFu) / 250;
  if (!loop && total < wanted) wanted = total;
  int blocks = int((std::uint64_t(wanted) + m_nBlockSize - 1) / m_nBlockSize);
  if (blocks < 1) blocks = 1;
  // Read gives a block back only when it steps to the next filled one. A looping ring of a single
  // block would never free it and would starve for good.
  if (loop && blocks < 2) blocks = 2;
  if (m_nOpen >= kSlotCount || !m_bFileOpen) return nullptr;
  Slot* slot = nullptr;
  for (Slot& s : m_Slots)
    if (!s.open) {
      slot = &s;
      break;
    }
  if (slot == nullptr) return nullptr;
  const int first = AllocBlocks(blocks);
  if (first < 0) return nullptr;

  // These three belong to the slot's place, not to the stream, and must survive the reset.
  ZDecodeState* decode = slot->decodeState;
  std::uint8_t* pageBase = slot->pageBase;
  const int index = slot->index;
  *slot = Slot{};
  slot->decodeState = decode;
  slot->pageBase = pageBase;
  slot->index = index;
  slot->firstBlock = slot->currentBlock = slot->fillBlock = first;
  slot->blockCount = slot->blocksFree = blocks;
  slot->leftInBlock = m_nBlockSize;
  slot->dataOffset = dataOffset;
  slot->filePosition = dataOffset;
  slot->total = total;
  slot->loop = loop;
  slot->loopRestart = loopRestart;
  slot->open = true;
  slot->metaPageSize = metaPageSize;
  slot->metaInterval = metaIntervalBytes / m_nBlockSize;
  slot->metaPages = slot->metaPagesLeft = metaPages;
  slot->audioLeft = std::int64_t(total) - std::int64_t(metaPageSize) * metaPages;
  ++m_nOpen;
  return slot;
}

// Closing null or an already closed slot does nothing, so blocks cannot go back to the pool twice.
void ZIOStreamer::CloseStream(Slot* slot) {
  if (slot == nullptr || !slot->open) return;
  if (m_bOutstanding && m_Request.slot == slot->index) {
    // The read may still be writing into the slot's blocks: let it finish before they go back.
    WaitUntilIdle();
    TakeResult();
    m_bOutstanding = false;
    m_nRoundRobin = (m_nRoundRobin + 1) % kSlotCount;
  }
  FreeChain(slot->firstBlock);
  slot->firstBlock = slot->currentBlock = slot->fillBlock = -1;
  slot->open = false;
  slot->users = 0;
  --m_nOpen;
}

void ZIOStreamer::EndAfterFailedRead(Slot& slot) {
  Log("Stream file: a read of %u bytes at %llu failed; the sound of stream slot %d ends", m_Request.size,
      static_cast<unsigned long long>(m_Request.fileOffset), slot.index);
  slot.failed = true;
  // Read lowers audioLeft only for a stream that does not loop; without this the end set below
  // would never be reached.
  slot.loop = false;
  // What is buffered still plays; nothing more is read.
  slot.audioLeft = std::min<std::int64_t>(slot.audioLeft, slot.bytesReady);
  slot.total = slot.bytesRead;
}

void ZIOStreamer::CompleteRequest() {
  m_bOutstanding = false;
  const bool ok = TakeResult();
  Slot& slot = m_Slots[m_Request.slot];
  if (!slot.open) return;
  if (!ok) {
    EndAfterFailedRead(slot);
    return;
  }
  if (m_bRequestIsMeta) {
    slot.pageReady = true;
  } else {
    slot.fillBlock = NextInRing(slot, slot.fillBlock);
    slot.bytesReady += m_Request.size;
    --slot.blocksFree;
    // Uses up the part of a block that Seek could not skip in the file, before the reader sees it.
    // It has to follow the bytesReady update, or Read would report starvation.
    while (slot.bytesToSkip > 0) {
      const std::uint8_t* data = nullptr;
      std::uint32_t n = 0;
      if (Read(&slot, slot.bytesToSkip, data, n) != kOk || n == 0) break;
      slot.bytesToSkip -= n;
    }
  }
  slot.bytesRead += m_Request.size;
  slot.filePosition += m_Request.size;
  // The next pass continues at the restart offset and expects a page first, with the full page
  // count again.
  if (slot.bytesRead >= slot.total && slot.loop) {
    slot.bytesRead = slot.loopRestart;
    slot.filePosition = slot.dataOffset + slot.loopRestart;
    slot.metaPhase = 0;
    slot.metaPagesLeft = slot.metaPages;
  }
}

void ZIOStreamer::IssueRequest(int index) {
  Slot& slot = m_Slots[index];
  m_bOutstanding = true;
  m_bIssuedSinceCheck = true;
  std::uint32_t size = m_nBlockSize;
  m_bRequestIsMeta = slot.metaPhase == 0 && slot.metaPagesLeft > 0;
  if (m_bRequestIsMeta) --slot.metaPagesLeft;
  // Phase 0 is the page, 1..interval the interval's audio blocks.
  slot.metaPhase = (slot.metaPhase + 1) % (slot.metaInterval + 1);
  const std::uint32_t rest = slot.total - slot.bytesRead;
  std::uint8_t* destination = nullptr;
  if (m_bRequestIsMeta) {
    size = std::min(slot.metaPageSize, rest);
    destination = PageAddress(index);
  } else {
    if (size >= rest) {
      size = rest;
      slot.partialBlock = slot.fillBlock;
      slot.partialSize = size;
    }
    // A looping ring can hold the short last block of several passes at once: each block
    // remembers its own length. The reader's first block is filled while it waits in it.
    m_BlockBytes[std::size_t(slot.fillBlock)] = size;
    if (slot.fillBlock == slot.currentBlock && slot.readOffset == 0 && slot.bytesReady == 0) slot.leftInBlock = size;
    destination = BlockAddress(slot.fillBlock);
  }
  m_Request.slot = index;
  m_Request.size = size;
  m_Request.fileOffset = slot.filePosition;
  m_Request.destination = destination;
  IssueRead(m_Request);
}

// Stays with one slot until it wants no more data, then goes round the others. If none wants a
// read, the index ends where it began.
void ZIOStreamer::Pump() {
  if (IsBusy()) return;
  if (m_bOutstanding) CompleteRequest();
  auto wantsRead = [this](const Slot& s) {
    return s.open && !s.failed && s.blocksFree > 0 && (s.loop || s.bytesRead < s.total) &&
           !(s.metaPhase == 0 && s.metaPagesLeft > 0 && s.pageBase == nullptr);
  };
  Slot& current = m_Slots[m_nRoundRobin];
  if (wantsRead(current)) {
    IssueRequest(m_nRoundRobin);
    return;
  }
  if (current.open && current.blocksFree <= 0 && m_bIssuedSinceCheck) {
    current.full = true;
    m_bIssuedSinceCheck = false;
  }
  for (int i = 0; i < kSlotCount; ++i) {
    m_nRoundRobin = (m_nRoundRobin + 1) % kSlotCount;
    if (wantsRead(m_Slots[m_nRoundRobin])) {
      IssueRequest(m_nRoundRobin);
      return;
    }
  }
}

// Serves at most the rest of one block, so callers loop for more. kEndedNow comes with the last
// bytes, kEnded with none. A used-up block is freed only by the following call, so the returned
// pointer holds until then.
int ZIOStreamer::Read(Slot* slot, std::uint32_t size, const std::uint8_t*& data, std::uint32_t& bytes) {
  data = nullptr;
  bytes = 0;
  if (slot->audioLeft < 0) {
    Log("Left in stream less than 0");
    return kEnded;
  }
  if (slot->audioLeft == 0) return kEnded;
  // Must precede the step to the next block: only ready bytes guarantee that block is filled and
  // its length known.
  if (slot->bytesReady == 0) return kStarved;
  std::uint32_t n = std::min(size, slot->bytesReady);
  if (slot->leftInBlock == 0) {
    const int left = slot->currentBlock;
    slot->currentBlock = NextInRing(*slot, left);
    slot->readOffset = 0;
    slot->leftInBlock = m_BlockBytes[std::size_t(slot->currentBlock)];
    if (slot->loop || slot->partialBlock < 0) ++slot->blocksFree;
    if (slot->loop && left == slot->partialBlock) {
      slot->partialBlock = -1;
      slot->partialSize = 0;
    }
  }
  n = std::min(n, slot->leftInBlock);
  if (!slot->loop && std::int64_t(n) > slot->audioLeft) {
    Log("--------------------");
    Log("bytes ready    %d", int(slot->bytesReady));
    Log("left in stream %d", int(slot->audioLeft));
    Log("Cur block size %d", int(slot->leftInBlock));
    Log("Requested size %d", int(size));
    Log("--------------------");
    n = std::uint32_t(slot->audioLeft);
  }
  data = BlockAddress(slot->currentBlock) + slot->readOffset;
  slot->readOffset += n;
  slot->leftInBlock -= n;
  slot->bytesReady -= n;
  bytes = n;
  if (!slot->loop) slot->audioLeft -= n;
  return slot->audioLeft == 0 ? kEndedNow : kOk;
}

// At the end of the sound the rest is padded: 300 bytes left of 1,000 asked gives served = 300 and
// 700 fill bytes. A null destination consumes without copying.
int ZIOStreamer::ReadFill(Slot* slot, std::uint8_t* destination, std::uint32_t size, std::uint8_t fill,
                          std::uint32_t& served) {
  served = 0;
  if (size == 0) return kOk;
  while (served < size) {
    const std::uint8_t* data = nullptr;
    std::uint32_t n = 0;
    const int status = Read(slot, size - served, data, n);
    if (status == kStarved || status == kEnded) {
      served = 0;
      return status;
    }
    if (destination) std::memcpy(destination + served, data, n);
    served += n;
    if (status == kEndedNow) {
      if (destination) std::memset(destination + served, fill, size - served);
      return kEndedNow;
    }
  }
  return kOk;
}

// Moves only the file position and counters; buffered blocks stay, so it belongs before the
// stream's first read.
void ZIOStreamer::Seek(Slot* slot, std::uint32_t bytes, std::uint32_t metaIntervalBytes, std::uint32_t metaPageSize,
                       std::uint32_t metaPages) {
  if (slot->audioLeft >= 0 && std::int64_t(bytes) > slot->audioLeft) bytes = std::uint32_t(slot->audioLeft);
  if (metaPages == 0) {
    slot->filePosition += bytes;
    slot->bytesRead += bytes;
    slot->audioLeft -= bytes;
    return;
  }
  // Pages are placed by counting whole blocks, so reading must resume on a block edge. With
  // 4,096-byte blocks and an interval of 8,192, seeking to 10,000 skips 8,192 bytes and 2 pages,
  // leaves 1,808 for CompleteRequest to drop, and sets phase 1.
  const std::uint32_t whole = bytes / m_nBlockSize * m_nBlockSize;
  // Page k lies before audio byte k × interval; it is passed when it starts before `bytes`.
  std::uint32_t passed = 0;
  if (bytes > 0) passed = metaIntervalBytes ? (bytes + metaIntervalBytes - 1) / metaIntervalBytes : 1;
  passed = std::min(passed, slot->metaPagesLeft);
  const std::uint32_t skipped = whole + passed * metaPageSize;
  slot->filePosition += skipped;
  slot->bytesRead += skipped;
  slot->audioLeft -= whole;
  slot->bytesToSkip = bytes % m_nBlockSize;
  slot->metaPagesLeft -= passed;
  // At an interval's start the page comes next; else the block's place in its interval.
  if (slot->metaInterval == 0 || (metaIntervalBytes && bytes % metaIntervalBytes == 0))
    slot->metaPhase = 0;
  else
    slot->metaPhase = (bytes / m_nBlockSize) % slot->metaInterval + 1;
}

// Hands out each arrived page once; null until another has been read.
std::uint8_t* ZIOStreamer::TakePage(Slot* slot) {
  if (!slot->pageReady) return nullptr;
  slot->pageReady = false;
  return slot->pageBase;
}

}  // namespace vq
