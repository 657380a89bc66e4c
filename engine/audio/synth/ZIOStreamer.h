// ZIOStreamer: feeds long sounds from the level's stream file to the synthesiser without
// holding them in memory. A pool of fixed-size blocks serves four stream slots; each open slot
// owns a ring of blocks that a reader fills from the file (one read in flight at a time) and a
// decoder empties. A stream may carry a meta stream: pages of side data interleaved with the
// audio every `meta interval` blocks, delivered into the slot's two shared 4,096-byte pages.
//
// Everything but the read itself runs on the synthesiser's update thread: it pumps the
// streamer once a tick (Pump) and voices read their slot (Read, ReadFill) when they refill.
// The read is carried out by IssueRead, which the reader-thread class overrides; the base
// class reads nothing (a streamer without a reader never completes a request).
//
// Stream file layout of one sound (from its data offset): without a meta stream the encoded
// audio; with one a meta page, then `meta interval` bytes of audio in whole blocks, then the
// next meta page, and so on while pages remain (no interval: one meta page at the start).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace vq {

struct ZDecodeState;

class ZIOStreamer {
 public:
  static constexpr int kSlotCount = 4;
  static constexpr int kPageSize = 4096;     // one meta page in the page area
  static constexpr int kPagesPerSlot = 2;

  // Read results.
  enum ReadStatus : int {
    kStarved = 0,    // nothing buffered yet
    kOk = 1,
    kEndedNow = 2,   // this read consumed the last audio byte
    kEnded = 3,      // nothing left
  };

  struct Slot {
    ZDecodeState* decodeState = nullptr;  // given by the synthesiser at start
    int users = 0;                        // voices reading the slot; it closes at 0
    int index = 0;                        // 0..3
    std::uint32_t readOffset = 0;         // consumer position in the current block
    int currentBlock = -1;
    std::uint32_t bytesReady = 0;         // filled, not yet consumed
    std::uint32_t bytesToSkip = 0;        // discarded when the next block arrives (seek)
    std::uint32_t leftInBlock = 0;
    int blocksFree = 0;                   // blocks the producer may fill
    int blockCount = 0;
    int firstBlock = -1;
    int fillBlock = -1;
    std::uint64_t dataOffset = 0;         // of the sound's data in the stream file
    std::uint32_t loopRestart = 0;        // bytes-read value a looping stream restarts from
    std::uint64_t filePosition = 0;       // next file offset to read
    std::int64_t audioLeft = 0;           // audio bytes not yet consumed
    std::uint32_t total = 0;              // bytes to read: audio and meta pages
    std::uint32_t bytesRead = 0;
    std::uint32_t partialSize = 0;        // the last, short block
    int partialBlock = -1;
    bool loop = false;
    bool full = false;                    // the pump found no free block
    bool open = false;
    bool pageReady = false;
    bool failed = false;                  // a read failed: the slot ends with what it holds
    std::uint32_t metaPageSize = 0;       // bytes of one meta page (0 none)
    std::uint32_t metaInterval = 0;       // audio blocks between meta pages
    std::uint32_t metaPhase = 0;
    std::uint32_t metaPages = 0, metaPagesLeft = 0;
    int subPage = 0;                      // 0 or 1, toggled each time a page is reported
    std::uint8_t* pageBase = nullptr;     // the slot's two pages in the page area
  };

  // One file read, handed to the reader.
  struct Request {
    int slot = -1;
    std::uint32_t size = 0;
    std::uint64_t fileOffset = 0;
    std::uint8_t* destination = nullptr;
  };

  ZIOStreamer();
  virtual ~ZIOStreamer();
  ZIOStreamer(const ZIOStreamer&) = delete;
  ZIOStreamer& operator=(const ZIOStreamer&) = delete;

  // Allocates the block pool (count × size, 64-byte aligned, once) and resets the slots. The
  // lead factor sets how far ahead a slot reads: factor 300 keeps about 1.2 s of sound.
  virtual bool Init(int blockCount = 128, std::uint32_t blockSize = 16384, std::uint32_t leadFactor = 300);
  // Opens the stream file (an earlier one is closed). False for a null or empty name or a
  // file that cannot be opened.
  bool OpenFile(const char* name);
  bool HasFile() const { return m_bFileOpen; }
  std::uint8_t* PageAddress(int slot) const;
  // Forgets every slot and the outstanding request; frees no blocks (voices close their slots).
  void CloseAll();
  // The page area: 4 slots × 2 pages × 4,096 bytes, owned by the caller.
  void SetPageArea(std::uint8_t* base);

  // Opens a slot for one sound. Null when four are open, there is no stream file, there are
  // not enough free blocks, or the meta values cannot describe a stream (a page larger than a
  // shared page, an interval that is not a whole number of blocks).
  Slot* OpenStream(std::uint32_t byteRate, std::uint64_t dataOffset, std::uint32_t total, bool loop,
                   std::uint32_t loopRestart, std::uint32_t metaPageSize, std::uint32_t metaIntervalBytes,
                   std::uint32_t metaPages);
  void CloseStream(Slot* slot);
  // Completes the outstanding read and issues the next one, round robin over the open slots.
  void Pump();
  // Up to `size` bytes of the slot's current block: pointer and count; the status says more.
  int Read(Slot* slot, std::uint32_t size, const std::uint8_t*& data, std::uint32_t& bytes);
  // Copies `size` bytes (null destination: consumes them). On the stream's end the rest is
  // filled with `fill`. Starved (0) and ended (3) report 0 bytes served.
  int ReadFill(Slot* slot, std::uint8_t* destination, std::uint32_t size, std::uint8_t fill,
               std::uint32_t& served);
  // Moves the slot's start `bytes` of audio on (a play command's start offset).
  void Seek(Slot* slot, std::uint32_t bytes, std::uint32_t metaIntervalBytes, std::uint32_t metaPageSize,
            std::uint32_t metaPages);
  // The page that arrived (its address), or null; clears the page-ready mark.
  std::uint8_t* TakePage(Slot* slot);

  Slot& GetSlot(int index) { return m_Slots[index]; }
  int GetOpenCount() const { return m_nOpen; }
  int GetFreeBlocks() const { return m_nBlockCount - m_nBlocksInUse; }
  std::uint32_t GetBlockSize() const { return m_nBlockSize; }
  std::uint8_t* BlockAddress(int block) const { return m_pBlocks + std::size_t(block) * m_nBlockSize; }

 protected:
  // The reader's part. IsBusy: a read is in flight. IssueRead starts the request's read;
  // TakeResult gives its outcome once not busy (false: the read failed or fell short).
  virtual bool OpenFileHandle(const char* name);
  virtual void CloseFileHandle();
  virtual bool IsBusy() const { return false; }
  // Blocks until the read in flight (if any) has finished, or a few seconds have passed.
  virtual void WaitUntilIdle() {}
  virtual void IssueRead(const Request& request);
  virtual bool TakeResult() { return false; }

  const Request& GetRequest() const { return m_Request; }

 private:
  int AllocBlocks(int n);
  void FreeChain(int first);
  void IssueRequest(int slot);
  void CompleteRequest();
  int NextInRing(const Slot& slot, int block) const;
  void EndAfterFailedRead(Slot& slot);

  std::vector<std::uint8_t> m_Pool;
  std::uint8_t* m_pBlocks = nullptr;
  std::vector<int> m_Next;  // free list and chains, -1 ends
  std::vector<std::uint32_t> m_BlockBytes;  // bytes the last read put into each block
  int m_nBlockCount = 0;
  int m_nBlocksInUse = 0;
  int m_nFreeHead = -1;
  std::uint32_t m_nBlockSize = 16384;
  std::uint32_t m_nLeadFactor = 300;
  Slot m_Slots[kSlotCount];
  Request m_Request;
  bool m_bOutstanding = false;
  bool m_bRequestIsMeta = false;
  bool m_bIssuedSinceCheck = false;
  int m_nRoundRobin = 0;
  int m_nOpen = 0;
  bool m_bFileOpen = false;
  std::uint8_t* m_pPageArea = nullptr;
};

}  // namespace vq
