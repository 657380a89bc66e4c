/*
 * Moves a sound pool's handle allocator, handle table and notification lists to and from a saved
 * stream, and picks the timing an instance saves. LoadAllocator reads the fields in the order
 * SaveAllocator writes them, then checks them against each other before it reports a count. After
 * a false result the allocator and table may be partly filled and must be thrown away.
 */
#include "engine/audio/soundengine/ZSoundObjectManager.h"

#include <vector>

#include "engine/serializerlib/ZSerializeHelpers.h"
#include "engine/zstdlib/containers/ZRefTab.h"

namespace vq::sound_object {

namespace {

void UnnamedUInt(ISerializerStream& stream, std::uint32_t& value) {
  stream.BeginField(kNoKey, kFieldUInt);
  stream.SerializeUInt(value);
  stream.EndField(kFieldUInt);
}

void UnnamedInt(ISerializerStream& stream, std::int32_t& value) {
  stream.BeginField(kNoKey, kFieldInt);
  stream.SerializeInt(value);
  stream.EndField(kFieldInt);
}

class LiveHandles final : public ALLOCREF::Visitor {
 public:
  void Visit(std::uint32_t handle) override { handles.push_back(handle); }
  std::vector<std::uint32_t> handles;
};

}  // namespace

bool SaveAllocator(ISerializerStream& stream, std::int32_t liveCount, ALLOCREF& allocator,
                   const std::int32_t* remap) {
  SerializeKeyedInt(stream, "ObjectCount", liveCount);
  std::uint32_t next = allocator.GetNextNewIndex();
  std::uint32_t mask = allocator.GetIndexMask();
  std::uint32_t shift = allocator.GetGenerationShift();
  UnnamedUInt(stream, next);
  UnnamedUInt(stream, mask);
  UnnamedUInt(stream, shift);
  stream.SerializeRefList(kNoKey, allocator.GetFreeList());
  const std::uint32_t* generations = allocator.GetGenerationTable();
  // Both tables are written whole, all 512 entries, so the reader needs no stored length for them.
  for (int i = 0; i < kSlots; ++i) {
    std::uint32_t word = generations[i];
    UnnamedUInt(stream, word);
  }
  for (int i = 0; i < kSlots; ++i) {
    std::int32_t entry = remap[i];
    UnnamedInt(stream, entry);
  }
  return !stream.HasError();
}

bool LoadAllocator(ISerializerStream& stream, std::int32_t& liveCount, ALLOCREF& allocator, std::int32_t* table) {
  liveCount = 0;
  // Minus one fails the range check below, so a count the stream never filled in is refused.
  std::int32_t count = -1;
  SerializeKeyedInt(stream, "ObjectCount", count);
  std::uint32_t next = 0, mask = 0, shift = 0;
  UnnamedUInt(stream, next);
  UnnamedUInt(stream, mask);
  UnnamedUInt(stream, shift);
  REFTAB freeList(128, 0);
  stream.SerializeRefList(kNoKey, freeList);
  std::vector<std::uint32_t> generations(kSlots);
  for (auto& word : generations) UnnamedUInt(stream, word);
  std::vector<std::int32_t> remap(kSlots);
  for (auto& entry : remap) UnnamedInt(stream, entry);
  if (stream.HasError()) {
    Log("Sound save: the sound objects are truncated or damaged");
    return false;
  }
  if (count < 0 || count > kMaxLive) {
    Log("Sound save: %d sound objects stored, at most %d fit", count, kMaxLive);
    return false;
  }
  if (!allocator.SetCounters(next, mask, shift) || !allocator.SetFreeList(&freeList) ||
      !allocator.SetGenerationTable(generations.data(), kSlots)) {
    Log("Sound save: the sound objects' handle allocator is damaged");
    return false;
  }
  LiveHandles live;
  allocator.ForEachLive(&live);
  // With as many live handles as records and no position taken twice, each position below the
  // count belongs to exactly one handle. For a count of 3, positions 0, 2, 1 pass, while 0, 1, 1
  // or a position of 3 is refused.
  if (static_cast<std::int32_t>(live.handles.size()) != count) {
    Log("Sound save: %zu live handles for %d sound objects", live.handles.size(), count);
    return false;
  }
  std::vector<bool> taken(kSlots, false);
  for (int i = 0; i < kSlots; ++i) table[i] = kFreed;
  for (std::uint32_t handle : live.handles) {
    // The low nine bits pick the slot: handle 0x405 is generation 2 of index 5.
    const std::uint32_t index = handle & kIndexMask;
    const std::int32_t position = remap[index];
    if (position < 0 || position >= count || taken[position]) {
      Log("Sound save: handle 0x%x maps to record %d of %d", handle, position, count);
      return false;
    }
    taken[position] = true;
    table[index] = position;
  }
  liveCount = count;
  return true;
}

// The play position flag is tested first and wins when both are set. With a length of 5 s and a
// position of 2 s it saves offset 2 and remaining 3. The restart flag saves offset 0 and remaining
// 5, and keeps the instance's own start delay. With neither flag only the state is replaced, by 10
// when looping and 11 when not.
ZSavedTiming ChooseSavedTiming(const ZSavedTiming& own, std::uint32_t flags, bool looping, std::int32_t now,
                               float playPosition, float sampleLength) {
  ZSavedTiming saved = own;
  if (flags & kSaveAtPlayPosition) {
    saved.startDelay = 0;
    saved.startTime = now;
    saved.startOffset = playPosition;
    saved.remaining = sampleLength - playPosition;
    saved.state = kStateQueued;
  } else if (flags & kSaveRestart) {
    saved.startTime = now;
    saved.startOffset = 0;
    saved.remaining = sampleLength;
    saved.state = kStateQueued;
  } else {
    saved.state = looping ? kStateQueued : kStateStopping;
  }
  return saved;
}

void SaveNodeList(ISerializerStream& stream, const std::vector<std::uint32_t>& values) {
  std::int32_t count = static_cast<std::int32_t>(values.size());
  UnnamedInt(stream, count);
  for (std::uint32_t value : values) UnnamedUInt(stream, value);
}

bool LoadNodeList(ISerializerStream& stream, std::vector<std::uint32_t>& values, int capacity) {
  values.clear();
  std::int32_t count = 0;
  UnnamedInt(stream, count);
  // The count is checked before the resize, so a damaged one cannot ask for a huge allocation.
  if (stream.HasError() || count < 0 || count > capacity) {
    Log("Sound save: a list of %d entries where at most %d fit", count, capacity);
    return false;
  }
  values.resize(static_cast<std::size_t>(count));
  for (auto& value : values) UnnamedUInt(stream, value);
  // A stream error here leaves the list at its full size, so callers must go by the result.
  return !stream.HasError();
}

}  // namespace vq::sound_object
