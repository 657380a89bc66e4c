// Open-addressing hash table with double hashing over a power-of-two table and an occupancy
// bitmap. Key kinds: ZIntHash (32-bit integer keys, both hashes = the key), ZPStrHash (C string
// keys, borrowed: the caller keeps the texts alive) and ZStrHash (MYSTR keys, owned copies).
//
// Probe k of a key sits at (start + k × step) mod capacity with start = Fibonacci hash of h1
// and step = h2 | 1, so every slot is visited before the sequence repeats. The table fills to
// 100% before it doubles. Entries are never removed singly (only Reset), so a lookup may stop
// at the first free slot; it also stops after longest probe + 2 positions.
//
// Each slot also records how far the keys that start there had to probe (its reach), so a
// lookup stops once it has passed every position a key of its start slot can occupy; in a
// nearly full table a missing key then costs a probe or two instead of a long walk.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "common/basic/ZAssert.h"
#include "common/basic/ZMemory.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

class ZHashBase {
 public:
  // Minimum size = smallest power of two >= max(requested, 32).
  explicit ZHashBase(std::uint32_t requestedSize);
  virtual ~ZHashBase();
  ZHashBase(const ZHashBase&) = delete;
  ZHashBase& operator=(const ZHashBase&) = delete;

  virtual void Resize(std::uint32_t newCapacity) = 0;

  // h1 = rotl(h1 ^ c, 8), h2 = rotl(h2 ^ c, 9) over the bytes, each sign-extended.
  static void HashString(const char* text, std::uint32_t& h1, std::uint32_t& h2);
  static std::uint32_t StartSlot(std::uint32_t h1, std::uint32_t capacity) {
    return static_cast<std::uint32_t>(
        (std::uint64_t(std::uint32_t(h1 * 0x9E3779B9u)) * capacity) >> 32);
  }

  void Grow() { Resize(m_capacity * 2); }
  void Shrink() {
    if (m_capacity > m_minimumSize && m_capacity > 32) Resize(m_capacity / 2);
  }

  std::uint32_t Capacity() const { return m_capacity; }
  std::uint32_t MinimumSize() const { return m_minimumSize; }
  std::uint32_t Count() const { return m_count; }
  std::uint32_t LongestProbe() const { return m_longestProbe; }
  bool IsOccupied(std::uint32_t slot) const { return (m_bitmap[slot >> 5] >> (slot & 31)) & 1; }

 protected:
  void SetOccupied(std::uint32_t slot) { m_bitmap[slot >> 5] |= 1u << (slot & 31); }
  static std::uint32_t* NewBitmap(std::uint32_t capacity);
  // Reach of a start slot: 0 when no key starts there, else 1 + the longest probe of its keys;
  // kReachUnknown when that does not fit a byte (the longest probe then bounds the lookup).
  static constexpr std::uint8_t kReachUnknown = 0xFF;
  static std::uint8_t* NewReach(std::uint32_t capacity);
  void NoteReach(std::uint32_t start, std::uint32_t steps) {
    std::uint32_t reach = steps + 1 < kReachUnknown ? steps + 1 : kReachUnknown;
    if (reach > m_reach[start]) m_reach[start] = static_cast<std::uint8_t>(reach);
  }
  // Probe positions a lookup from `start` needs to look at.
  std::uint32_t ProbeLimit(std::uint32_t start) const {
    std::uint32_t reach = m_reach[start];
    return reach == kReachUnknown ? m_longestProbe + 2 : reach;
  }

  std::uint32_t* m_bitmap = nullptr;
  std::uint8_t* m_reach = nullptr;  // one byte per start slot
  std::uint32_t m_capacity = 0;
  std::uint32_t m_minimumSize;
  std::uint32_t m_count = 0;
  std::uint32_t m_longestProbe = 0;
};

// Key kinds: how a key hashes and compares. kCacheHash keeps both hashes beside each entry so
// a probe rejects non-matching keys without touching their text (similar names often share
// h1, rarely both).
template <class K>
struct ZHashWordKey {
  static constexpr bool kCacheHash = false;
  static void Hash(const K& key, std::uint32_t& h1, std::uint32_t& h2) {
    std::uint32_t w = 0;
    std::memcpy(&w, &key, sizeof(K) < 4 ? sizeof(K) : 4);
    h1 = h2 = w;
  }
  static bool Equals(const K& a, const K& b) { return std::memcmp(&a, &b, sizeof(K)) == 0; }
};

struct ZHashIntKey {
  static constexpr bool kCacheHash = false;
  static void Hash(std::int32_t key, std::uint32_t& h1, std::uint32_t& h2) {
    h1 = h2 = static_cast<std::uint32_t>(key);
  }
  static bool Equals(std::int32_t a, std::int32_t b) { return a == b; }
};

struct ZHashPStrKey {
  static constexpr bool kCacheHash = true;
  static void Hash(const char* key, std::uint32_t& h1, std::uint32_t& h2) {
    ZHashBase::HashString(key, h1, h2);
  }
  static bool Equals(const char* a, const char* b) { return a == b || std::strcmp(a, b) == 0; }
};

struct ZHashMystrKey {
  static constexpr bool kCacheHash = true;
  static void Hash(const MYSTR& key, std::uint32_t& h1, std::uint32_t& h2) {
    ZHashBase::HashString(key.c_str(), h1, h2);
  }
  static bool Equals(const MYSTR& a, const MYSTR& b) { return std::strcmp(a.c_str(), b.c_str()) == 0; }
};

template <class K, class V, class Kind = ZHashWordKey<K>>
class ZHash : public ZHashBase {
 public:
  struct Entry {
    K key;
    V value;
  };

  explicit ZHash(std::uint32_t minimumSize = 32) : ZHashBase(minimumSize) { Reset(); }
  ~ZHash() override { FreeArrays(m_entries, m_hashes, m_bitmap, m_reach, m_capacity); }

  Entry* GetEntries() const { return m_entries; }
  static constexpr std::uint32_t GetEntrySize() { return sizeof(Entry); }
  float AverageProbe() const { return m_averageProbe; }

  // Stores or replaces; false only when growth is not allowed and no slot is free.
  bool Insert(const K& key, const V& value, bool mayGrow = true) {
    for (;;) {
      if (mayGrow && m_count >= m_capacity) Grow();
      std::uint32_t h1, h2;
      Kind::Hash(key, h1, h2);
      if (Entry* found = FindHashed(key, h1, h2)) {
        found->value = value;
        return true;
      }
      const std::uint32_t mask = m_capacity - 1;
      const std::uint32_t step = h2 | 1;
      const std::uint32_t start = StartSlot(h1, m_capacity);
      std::uint32_t slot = start;
      std::uint32_t steps = 0;
      while (IsOccupied(slot)) {
        if (++steps >= m_capacity) break;
        slot = (slot + step) & mask;
      }
      if (steps >= m_capacity) {
        if (!mayGrow) return false;
        Grow();
        continue;
      }
      if (steps > m_longestProbe) m_longestProbe = steps;
      m_averageProbe = 0.9f * m_averageProbe + 0.1f * float(steps);
      NoteReach(start, steps);
      Place(slot, key, value, h1, h2);
      return true;
    }
  }

  Entry* Find(const K& key) {
    std::uint32_t h1, h2;
    Kind::Hash(key, h1, h2);
    return FindHashed(key, h1, h2);
  }
  V* GetValue(const K& key) {
    Entry* e = Find(key);
    return e ? &e->value : nullptr;
  }

  // Next occupied entry in slot order at or after the cursor (start at 0), or null.
  Entry* NextEntry(std::uint32_t& cursor) const {
    while (cursor < m_capacity) {
      std::uint32_t slot = cursor++;
      if (IsOccupied(slot)) return &m_entries[slot];
    }
    return nullptr;
  }

  // Back to the minimum capacity, every slot free.
  void Reset() {
    if (m_capacity != m_minimumSize) {
      FreeArrays(m_entries, m_hashes, m_bitmap, m_reach, m_capacity);
      m_capacity = m_minimumSize;
      AllocArrays(m_capacity, m_entries, m_hashes, m_bitmap, m_reach);
    } else {
      DestroyEntries(m_entries, m_bitmap, m_capacity);
      std::memset(m_bitmap, 0, m_capacity / 8);
      std::memset(m_reach, 0, m_capacity);
    }
    m_count = 0;
    m_longestProbe = 0;
    m_averageProbe = 0.0f;
  }

  void Resize(std::uint32_t newCapacity) override {
    if (newCapacity < m_count || newCapacity == 0) return;
    VQ_ASSERT_MSG((newCapacity & (newCapacity - 1)) == 0, "hash capacity must be a power of two");
    Entry* oldEntries = m_entries;
    SlotHash* oldHashes = m_hashes;
    std::uint32_t* oldBitmap = m_bitmap;
    std::uint8_t* oldReach = m_reach;
    std::uint32_t oldCapacity = m_capacity;
    m_capacity = newCapacity;
    AllocArrays(m_capacity, m_entries, m_hashes, m_bitmap, m_reach);
    m_count = 0;
    m_longestProbe = 0;
    m_averageProbe = 0.0f;
    for (std::uint32_t slot = 0; slot < oldCapacity; ++slot) {
      if ((oldBitmap[slot >> 5] >> (slot & 31)) & 1) {
        Insert(oldEntries[slot].key, oldEntries[slot].value, false);
      }
    }
    FreeArrays(oldEntries, oldHashes, oldBitmap, oldReach, oldCapacity);
  }

 private:
  struct SlotHash {
    std::uint32_t h1, h2;
  };

  bool SlotHolds(std::uint32_t slot, const K& key, std::uint32_t h1, std::uint32_t h2) const {
    if constexpr (Kind::kCacheHash) {
      if (m_hashes[slot].h1 != h1 || m_hashes[slot].h2 != h2) return false;
    }
    return Kind::Equals(m_entries[slot].key, key);
  }

  // The start slot is looked at before its reach, so a key found at once costs no more.
  Entry* FindHashed(const K& key, std::uint32_t h1, std::uint32_t h2) {
    if (m_count == 0) return nullptr;
    const std::uint32_t mask = m_capacity - 1;
    const std::uint32_t step = h2 | 1;
    const std::uint32_t start = StartSlot(h1, m_capacity);
    if (!IsOccupied(start)) return nullptr;
    std::uint32_t slot = start;
    for (std::uint32_t k = 0, limit = 1;; ++k) {
      if (SlotHolds(slot, key, h1, h2)) {
        m_averageProbe = 0.9f * m_averageProbe + 0.1f * float(k);
        return &m_entries[slot];
      }
      if (k == 0) limit = ProbeLimit(start);
      if (k + 1 >= limit) return nullptr;
      slot = (slot + step) & mask;
      if (!IsOccupied(slot)) return nullptr;
    }
  }

  void Place(std::uint32_t slot, const K& key, const V& value, std::uint32_t h1, std::uint32_t h2) {
    m_entries[slot].key = key;
    m_entries[slot].value = value;
    if constexpr (Kind::kCacheHash) m_hashes[slot] = SlotHash{h1, h2};
    SetOccupied(slot);
    ++m_count;
  }

  static void AllocArrays(std::uint32_t capacity, Entry*& entries, SlotHash*& hashes,
                          std::uint32_t*& bitmap, std::uint8_t*& reach) {
    entries = static_cast<Entry*>(DebugNew(sizeof(Entry) * capacity, __FILE__, __LINE__));
    if constexpr (std::is_trivially_default_constructible_v<Entry>) {
      std::memset(static_cast<void*>(entries), 0, sizeof(Entry) * capacity);
    } else {
      for (std::uint32_t i = 0; i < capacity; ++i) ::new (&entries[i]) Entry();
    }
    hashes = nullptr;
    if constexpr (Kind::kCacheHash) {
      hashes = static_cast<SlotHash*>(DebugNew(sizeof(SlotHash) * capacity, __FILE__, __LINE__));
    }
    bitmap = NewBitmap(capacity);
    reach = NewReach(capacity);
  }

  // Entries with owned keys go back to their empty state so a reset frees their texts.
  static void DestroyEntries(Entry* entries, const std::uint32_t* bitmap, std::uint32_t capacity) {
    if constexpr (!std::is_trivially_destructible_v<Entry>) {
      for (std::uint32_t i = 0; i < capacity; ++i) {
        if ((bitmap[i >> 5] >> (i & 31)) & 1) {
          entries[i].~Entry();
          ::new (&entries[i]) Entry();
        }
      }
    }
  }

  static void FreeArrays(Entry* entries, SlotHash* hashes, std::uint32_t* bitmap,
                         std::uint8_t* reach, std::uint32_t capacity) {
    if (!entries) return;
    if constexpr (!std::is_trivially_destructible_v<Entry>) {
      for (std::uint32_t i = 0; i < capacity; ++i) entries[i].~Entry();
    }
    SysFree(entries);
    SysFree(hashes);
    SysFree(bitmap);
    SysFree(reach);
  }

  Entry* m_entries = nullptr;
  SlotHash* m_hashes = nullptr;  // both hashes per slot, string kinds only
  float m_averageProbe = 0.0f;
};

template <class V>
class ZIntHash : public ZHash<std::int32_t, V, ZHashIntKey> {
 public:
  using ZHash<std::int32_t, V, ZHashIntKey>::ZHash;
};

template <class V>
class ZPStrHash : public ZHash<const char*, V, ZHashPStrKey> {
 public:
  using ZHash<const char*, V, ZHashPStrKey>::ZHash;
};

template <class V>
class ZStrHash : public ZHash<MYSTR, V, ZHashMystrKey> {
 public:
  using ZHash<MYSTR, V, ZHashMystrKey>::ZHash;
};

}  // namespace vq
