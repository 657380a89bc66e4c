// The event buffer: the memory of every event of a loaded scene and the table of event
// handles. Events are allocated from one block by an offset heap (sizes rounded up to 4, at
// most 0x3FFFF bytes, each taking a multiple of 16 bytes) and addressed by ZEVENTREF: 8192
// slots, a handle being slot + generation × 8192 + 1, never above 0xFFFFFF. A slot whose next
// generation would need a 25th bit is retired for the rest of the scene instead of reused.
//
// Events come and go every frame, mostly of a few sizes, and the offset heap searches its
// ranges on every call. So a freed block of up to kCachedMaxBytes waits (poisoned) in a free
// list of its 16-byte size class, up to kCachedBlocks blocks in all, and the next event of
// that size takes it back at once. Waiting blocks count as free; the heap gets them all back
// when it has no room for a request, and before the buffer goes.
// A block given back twice, or memory the buffer never handed out, is a programming error
// wherever the block went first (one bit per 16 bytes marks the starts of handed-out blocks).
//
// Exhaustion of the block or of the handles is reported to the caller (null or 0, and a log
// line), never a stop.
//
// Scene state: "NumberOfEvents", "REFs" (handle − 1 of every live event, in slot order) and
// "REFTypes" ("@" for an event under a skip-save group, else its class name or ""). Loading
// reconciles slot by slot: live events in slots the save skips are deleted, a slot whose live
// handle differs gets its event deleted and, unless "@", a new event of the saved class made
// at the saved handle. A damaged save fails before anything changes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/containers/ZSlotArray.h"
#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/serializerlib/ZSerializable.h"
#include "engine/system/memory/ZOffsetAlloc.h"

namespace vq {

class ZEventBase;

class ZEventBuffer : public ZSerializable {
 public:
  static constexpr std::uint32_t kMaxEventSize = 0x3FFFF;
  static constexpr std::uint32_t kCachedMaxBytes = 2048;
  static constexpr int kCachedBlocks = 1024;

  // A block of `size` bytes (rounded up to 16); becomes the global event buffer.
  explicit ZEventBuffer(std::uint32_t size);
  // Every event must be gone (the block whole again).
  ~ZEventBuffer() override;
  ZEventBuffer(const ZEventBuffer&) = delete;
  ZEventBuffer& operator=(const ZEventBuffer&) = delete;

  // Memory for an event of `size` bytes (an event class above 0x3FFFF bytes is a programming
  // error); null when the block has no room (logged). The size in words (size / 4) is kept for
  // the event's constructor (TakeAllocatedSize).
  void* AllocEvent(std::size_t size, const char* file, int line);
  // Returns the memory of a destroyed event of `sizeWords` 4-byte words.
  void FreeEvent(void* memory, std::uint32_t sizeWords);
  // The size in words AllocEvent recorded for the memory at `event` (0 when it was not the
  // last allocation).
  std::uint16_t TakeAllocatedSize(const void* event);

  // A new handle for the event; 0 when all 8192 slots are in use (logged).
  ZEVENTREF AddEvent(ZEventBase* event);
  // Re-creates a saved handle (handle − 1 given): the slot must be free or retired.
  ZEVENTREF AddEventAt(ZEventBase* event, std::uint32_t slotHandle);
  // The next event constructed takes this saved handle (handle − 1) instead of a new one.
  void AnnounceHandle(std::uint32_t slotHandle) {
    m_nAnnounced = slotHandle;
    m_bAnnounced = true;
  }
  bool TakeAnnouncedHandle(std::uint32_t& slotHandle);
  // Frees a valid handle's slot (retired when its next generation would not fit 24 bits).
  void ReleaseHandle(ZEVENTREF ref);

  // The divide by 8192 (a shift) and one compare of the generation, used as a mask rather
  // than a branch; 0 and values above 24 bits are sorted out by one compare.
  ZEventBase* GetEvent(ZEVENTREF ref) const {
    const std::uint32_t h = ref - 1;
    const std::uint32_t slot = h % kEventSlots;
    const bool live = h / kEventSlots == std::uint32_t(std::int32_t(m_pStates[slot]));
    const auto event = reinterpret_cast<std::uintptr_t>(m_pSlots[slot]);
    if (h >= kMaxEventRef) [[unlikely]]
      return nullptr;
    return reinterpret_cast<ZEventBase*>(event & (std::uintptr_t(0) - std::uintptr_t(live)));
  }
  // The handle of the live event in a slot, 0 when the slot is not live.
  ZEVENTREF LiveHandleAt(std::uint32_t slot) const;
  ZEventBase* LiveEventAt(std::uint32_t slot) const;

  std::uint32_t BlockSize() const { return m_nBlockSize; }
  std::uint32_t UsedBytes() const { return m_nUsedBytes; }
  int FreeBytes() const { return m_pAlloc->GetFreeSize() + int(m_nCachedBytes); }
  std::uint32_t LiveEventCount() const { return m_pHandles->CountUsed(); }
  bool IsSlotRetired(std::uint32_t slot) const { return m_pHandles->IsRetired(slot); }

  void Load(ISerializerStream* stream) override;
  void Save(ISerializerStream* stream) override;
  bool LastLoadSucceeded() const { return m_bLoadOk; }

  // The two phases of a load, for a caller that reads more before it changes anything.
  struct SavedState {
    std::vector<std::uint32_t> refs;
    std::vector<std::string> types;
  };
  bool ReadSaved(ISerializerStream* stream, SavedState& saved);
  bool ApplySaved(const SavedState& saved);

 private:
  friend ZEventBuffer* FindEventBuffer();
  friend ZEventBuffer& GetEventBuffer();
  friend ZEventBase* GetEventFromRef(ZEVENTREF ref);
  // The scene's buffer (null when none), read in line by GetEventFromRef on every look-up.
  static inline ZEventBuffer* s_pScene = nullptr;

  static constexpr int kSizeClasses = int(kCachedMaxBytes / 16);  // class = bytes / 16 - 1
  static constexpr std::int32_t kNoBlock = -1;
  // A waiting block's offset and the next one of its class (or of the unused nodes).
  struct CachedBlock {
    std::int32_t offset;
    std::int32_t next;
  };
  // A waiting block of exactly `bytes` (a multiple of 16), -1 when none.
  int TakeCached(std::uint32_t bytes);
  // Keeps a freed block for its class; false when it is too big or the lists are full.
  bool CacheBlock(int offset, std::uint32_t bytes);
  // Every waiting block back to the offset heap.
  void FlushCached();

  std::uint8_t* m_pBlock;
  std::uint32_t m_nBlockSize;
  std::unique_ptr<ZSlotArray> m_pHandles;  // one event pointer per slot
  const std::int16_t* m_pStates;           // m_pHandles' states and slots, for GetEvent
  ZEventBase* const* m_pSlots;
  std::unique_ptr<ZOffsetAlloc> m_pAlloc;
  std::int32_t m_ClassHeads[kSizeClasses];
  CachedBlock m_Cached[kCachedBlocks];
  std::int32_t m_nUnusedNode = 0;       // first node of m_Cached not holding a block
  std::uint32_t m_nCachedBytes = 0;
  std::vector<std::uint64_t> m_HandedOut;  // one bit per 16 bytes: a handed-out block starts there
  std::uint32_t m_nUsedBytes = 0;
  const void* m_pLastAlloc = nullptr;
  std::uint16_t m_nLastAllocWords = 0;
  std::uint32_t m_nAnnounced = 0;
  bool m_bAnnounced = false;
  bool m_bFullReported = false;
  bool m_bLoadOk = true;
};

// The scene's event buffer; GetEventBuffer treats none as a programming error.
ZEventBuffer* FindEventBuffer();
ZEventBuffer& GetEventBuffer();
// Null when there is no event buffer or the handle does not resolve.
inline ZEventBase* GetEventFromRef(ZEVENTREF ref) {
  const ZEventBuffer* buffer = ZEventBuffer::s_pScene;
  return buffer ? buffer->GetEvent(ref) : nullptr;
}

// Arrays of saved values: BeginArray, one field per element (type 8 SerializeInt, or type 11
// SerializeStringId for texts), EndArray. They read or write by the stream's direction.
void SerializeU32Array(ISerializerStream* stream, std::int32_t key, std::uint32_t* values, int count);
void SerializeTextArray(ISerializerStream* stream, std::int32_t key, const char** texts, int count);

}  // namespace vq
