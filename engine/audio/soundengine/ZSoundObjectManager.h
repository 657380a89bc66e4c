// The pool of sound instance records. Game code holds handles (index | generation << 9, 0 =
// none), never records: a handle's index names a slot of the handle table, whose entry names
// the record; freeing advances the slot's generation, so an old handle resolves to nothing.
//
// At most 511 records are live; the free chain runs through the 512 records and record 511
// closes it. The save keeps the allocator's state and every handle's record position, so
// handles saved anywhere else in the game resolve to the same sounds after a load.
//
// Record is the instance type. It is default-constructible (idle, handle 0) and provides
//   void Reset();                     // as freshly allocated: empty lists, no owner
//   void Release();                   // drops what it holds (end of the pool)
//   std::uint32_t GetHandle() const;  void SetHandle(std::uint32_t);
//   void ResetVoice();                // no voice
//   void ShiftPausedDelay(float seconds);
//   bool Save(ISerializerStream&);    bool Load(ISerializerStream&);  // its own fields, lists
//                                     // and controllers; Load restores its handle
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/basic/ZLog.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/zstdlib/containers/ZRefTabAlloc.h"

namespace vq {

namespace sound_object {

constexpr int kGenerationShift = 9;
constexpr int kSlots = 512;
constexpr int kMaxLive = kSlots - 1;
constexpr std::uint32_t kIndexMask = kSlots - 1;
constexpr std::int32_t kFreed = -1;

// The saved allocator and table; false when the stream or any value is damaged.
bool SaveAllocator(ISerializerStream& stream, std::int32_t liveCount, ALLOCREF& allocator,
                   const std::int32_t* remap);
// Reads back what SaveAllocator wrote into a freshly built allocator and table. Checks the
// count (0..511), the allocator's counters and tables, and that the remap gives the live
// handles distinct positions below the count; every other table entry becomes kFreed.
bool LoadAllocator(ISerializerStream& stream, std::int32_t& liveCount, ALLOCREF& allocator, std::int32_t* table);

// A notification list: a signed count, then that many 32-bit values. Reading refuses a
// negative count or one above `capacity`.
void SaveNodeList(ISerializerStream& stream, const std::vector<std::uint32_t>& values);
bool LoadNodeList(ISerializerStream& stream, std::vector<std::uint32_t>& values, int capacity);

// The timing block an instance saves. start time is in engine ticks, the others in seconds.
struct ZSavedTiming {
  float startDelay = 0;
  std::int32_t startTime = 0;
  float remaining = 0;
  float startOffset = 0;
  std::int32_t state = 0;
};

constexpr std::uint32_t kSaveRestart = 0x80;         // comes back from its start
constexpr std::uint32_t kSaveAtPlayPosition = 0x100;  // comes back where it was
constexpr std::int32_t kStateQueued = 10;
constexpr std::int32_t kStateStopping = 11;

// What an instance with these flags saves: one saved at its play position (for a paused one,
// the position at the pause) or from its start is queued again from `now`; any other keeps its
// own values and is queued again only when it loops, so a one-off sound does not replay after
// a load.
ZSavedTiming ChooseSavedTiming(const ZSavedTiming& own, std::uint32_t flags, bool looping, std::int32_t now,
                               float playPosition, float sampleLength);

}  // namespace sound_object

template <class Record>
class TSoundObjectManager {
 public:
  TSoundObjectManager() = default;
  ~TSoundObjectManager() { Shutdown(); }
  TSoundObjectManager(const TSoundObjectManager&) = delete;
  TSoundObjectManager& operator=(const TSoundObjectManager&) = delete;

  void Init() {
    using namespace sound_object;
    m_pRecords = std::make_unique<Record[]>(kSlots);
    for (int i = 0; i < kSlots; ++i) {
      m_aiNext[i] = i + 1 < kSlots ? i + 1 : -1;
      m_aiTable[i] = 0;
    }
    m_pAllocator = std::make_unique<ALLOCREF>(kGenerationShift, kSlots);
    // Sounds start and end all through play, while the scene keeps allocations locked.
    m_pAllocator->SetCheckFlag(false);
    m_iLive = 0;
    m_iHead = 0;
  }

  // 0 when the pool is full (511 live) or not set up.
  std::uint32_t Alloc() {
    if (!m_pAllocator || m_iLive >= sound_object::kMaxLive) return 0;
    const int index = m_iHead;
    const std::uint32_t handle = m_pAllocator->Alloc();
    if (handle == 0) return 0;
    m_iHead = m_aiNext[index];
    m_aiTable[handle & sound_object::kIndexMask] = index;
    Record& record = m_pRecords[index];
    record.Reset();
    record.SetHandle(handle);
    ++m_iLive;
    return handle;
  }

  Record* Get(std::uint32_t handle) const {
    if (handle == 0 || !m_pAllocator || !m_pAllocator->IsValid(handle)) return nullptr;
    const std::int32_t index = m_aiTable[handle & sound_object::kIndexMask];
    if (index < 0 || index >= sound_object::kSlots) return nullptr;
    Record* record = &m_pRecords[index];
    return record->GetHandle() == handle ? record : nullptr;
  }

  // Nothing for a stale or foreign handle.
  void Free(std::uint32_t handle) {
    Record* record = Get(handle);
    if (!record || !m_pAllocator->Free(handle)) return;
    const int index = static_cast<int>(record - m_pRecords.get());
    m_aiNext[index] = m_iHead;
    m_iHead = index;
    record->SetHandle(0);
    m_aiTable[handle & sound_object::kIndexMask] = sound_object::kFreed;
    --m_iLive;
  }

  void FreeAll() {
    if (m_pRecords) {
      for (int i = 0; i < sound_object::kSlots; ++i) {
        if (m_pRecords[i].GetHandle() != 0) m_pRecords[i].Release();
      }
    }
    m_pRecords.reset();
    m_pAllocator.reset();
  }

  void Shutdown() {
    FreeAll();
    m_iLive = 0;
    m_iHead = 0;
  }

  void ResetAllVoices() {
    ForEachLive([](Record& record) { record.ResetVoice(); });
  }
  void ShiftPausedDelays(float seconds) {
    ForEachLive([seconds](Record& record) { record.ShiftPausedDelay(seconds); });
  }

  // "ObjectCount", the allocator and the handle remap, then each live record in pool order.
  bool Save(ISerializerStream& stream) {
    std::int32_t remap[sound_object::kSlots];
    int position = 0;
    // An index without a live record is saved as freed, as a load leaves it: a loaded pool
    // saves the bytes it was loaded from.
    for (std::int32_t& entry : remap) entry = sound_object::kFreed;
    ForEachLive([&](Record& record) { remap[record.GetHandle() & sound_object::kIndexMask] = position++; });
    if (!m_pAllocator) return false;
    if (!sound_object::SaveAllocator(stream, m_iLive, *m_pAllocator, remap)) return false;
    bool ok = true;
    ForEachLive([&](Record& record) { ok = record.Save(stream) && ok; });
    return ok && !stream.HasError();
  }

  // Replaces every record. On damaged data the pool is left empty and false returned.
  bool Load(ISerializerStream& stream) {
    Shutdown();
    Init();
    std::int32_t count = 0;
    bool ok = sound_object::LoadAllocator(stream, count, *m_pAllocator, m_aiTable);
    for (int i = 0; ok && i < count; ++i) {
      Record& record = m_pRecords[i];
      record.Reset();
      // Later records' handles already resolve (the table is loaded) for lists that name them.
      m_iLive = i + 1;
      record.SetHandle(0);
      ok = record.Load(stream) && !stream.HasError();
      const std::uint32_t handle = record.GetHandle();
      if (ok && (!m_pAllocator->IsValid(handle) || handle == 0 ||
                 m_aiTable[handle & sound_object::kIndexMask] != i)) {
        Log("Sound save: record %d carries handle 0x%x, which the saved table does not give it", i, handle);
        ok = false;
      }
    }
    if (!ok) {
      Shutdown();
      Init();
      return false;
    }
    m_iLive = count;
    m_iHead = count;
    return true;
  }

  int GetLiveCount() const { return m_iLive; }

 private:
  template <class Fn>
  void ForEachLive(Fn&& fn) {
    if (!m_pRecords) return;
    for (int i = 0; i < sound_object::kSlots; ++i) {
      if (m_pRecords[i].GetHandle() != 0) fn(m_pRecords[i]);
    }
  }

  std::unique_ptr<Record[]> m_pRecords;
  std::unique_ptr<ALLOCREF> m_pAllocator;
  std::int32_t m_aiTable[sound_object::kSlots] = {};  // handle index -> record, kFreed once freed
  std::int32_t m_aiNext[sound_object::kSlots] = {};   // free chain, -1 at the end
  int m_iLive = 0;
  int m_iHead = 0;
};

}  // namespace vq
