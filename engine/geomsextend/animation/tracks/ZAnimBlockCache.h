// Cache of decoded track blocks, shared by every character that plays the same animation.
//
// One list of entries per animation of the database (by header index). An entry lives from a
// miss to the first Sweep at which it was not used since the previous Sweep; Sweep runs once
// per rendered frame. Entries hold kBlockCacheFloats floats (a channel stream of 10 rotations
// and 64 values); a stream that needs more is sampled directly, through a key index the cache
// builds at its first sample and keeps until it is released. Not thread-safe: sampling runs on
// the one thread that updates the characters.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace vq {

class ZAnimDataBase;
class ZAnimTrackIndex;

// One decoded block. `values`: kBlockFramesStored frames per element, every rotation's 36
// floats then 9 floats per scalar, track after track.
struct ZAnimBlockCacheEntry {
  std::int16_t block = -1;  // block index, -1 = none
  std::int16_t trackCount = 0;
  const std::uint8_t* ids = nullptr;    // into the stream, TrackIdAt
  const std::uint8_t* types = nullptr;  // into the stream
  float* values = nullptr;              // owned by the cache (or the caller for a standalone entry)
  int useMark = 0;                      // uses since the last Sweep
  ZAnimBlockCacheEntry* next = nullptr;
  int valueCapacity = 0;  // floats at `values`
};

constexpr int kBlockCacheFloats = 936;
// The capacity the database's cache is created with: 64 entries of 3744 bytes.
constexpr int kBlockCacheDefaultEntries = 64;

class ZAnimBlockCache {
 public:
  ZAnimBlockCache();
  ~ZAnimBlockCache();
  ZAnimBlockCache(const ZAnimBlockCache&) = delete;
  ZAnimBlockCache& operator=(const ZAnimBlockCache&) = delete;

  // Sets up one list per animation and `capacity` free entries; releases what was there.
  void Create(int animationCount, int capacity);
  // Frees the arrays and the key indexes; the cache is then empty with no lists.
  void Release();

  // The entry of the animation's block (its use mark and the hit counter go up), or null
  // (the miss counter goes up).
  ZAnimBlockCacheEntry* Find(int animation, int block);
  // A free entry at the head of the animation's list for the block, use mark 1; null when
  // every entry is in use.
  ZAnimBlockCacheEntry* Allocate(int animation, int block);
  // Keeps the entries used since the last Sweep (clearing their marks), frees the others and
  // resets both counters.
  void Sweep();

  // The key index of the animation's stream (`frameCount` frames), built at the first call; one
  // that could not be built (a damaged stream's) stays unbuilt, and its stream is sampled from
  // the bits. Kept until Release.
  const ZAnimTrackIndex* BindKeyIndex(int animation, const void* stream, int frameCount);
  // The animation's key index, or null when none was bound.
  const ZAnimTrackIndex* GetKeyIndex(int animation) const;

  int GetCapacity() const { return m_nCapacity; }
  int GetUsed() const { return m_nUsed; }
  int GetHits() const { return m_nHits; }
  int GetMisses() const { return m_nMisses; }

 private:
  ZAnimBlockCacheEntry** m_pLists = nullptr;   // list heads, one per animation
  ZAnimBlockCacheEntry* m_pEntries = nullptr;  // every entry; their values follow in m_pValues
  int m_nCapacity = 0;
  ZAnimBlockCacheEntry** m_pFree = nullptr;  // stack of free entries, m_nCapacity - m_nUsed deep
  int m_nUsed = 0;
  int m_nLists = 0;
  int m_nHits = 0;
  int m_nMisses = 0;
  float* m_pValues = nullptr;
  std::vector<std::unique_ptr<ZAnimTrackIndex>> m_KeyIndexes;  // one slot per animation, null until bound
};

// Gives the loaded database a cache of `capacity` entries with one list per animation; the
// database frees it when it is cleared.
void InstallBlockCache(ZAnimDataBase* db, int capacity = kBlockCacheDefaultEntries);

}  // namespace vq
