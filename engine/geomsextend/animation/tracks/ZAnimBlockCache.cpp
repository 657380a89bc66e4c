// Decoded-block cache: per-animation lists over a fixed pool of entries.
#include "engine/geomsextend/animation/tracks/ZAnimBlockCache.h"

#include "common/basic/ZAssert.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/tracks/ZAnimTrackIndex.h"

namespace vq {

ZAnimBlockCache::ZAnimBlockCache() = default;
ZAnimBlockCache::~ZAnimBlockCache() { Release(); }

// Releasing first makes a second call safe to size anew; entry pointers handed out earlier are
// then dangling. Each array gets one spare element, so zero animations or zero capacity still
// allocate.
void ZAnimBlockCache::Create(int animationCount, int capacity) {
  VQ_ASSERT(animationCount >= 0 && capacity >= 0);
  Release();
  m_nLists = animationCount;
  m_nCapacity = capacity;
  // The trailing () nulls the list heads, which Find and Sweep rely on as the end of a list.
  m_pLists = new ZAnimBlockCacheEntry*[std::size_t(animationCount) + 1]();
  m_pEntries = new ZAnimBlockCacheEntry[std::size_t(capacity) + 1];
  m_pFree = new ZAnimBlockCacheEntry*[std::size_t(capacity) + 1];
  m_pValues = new float[std::size_t(capacity) * kBlockCacheFloats + 1];
  for (int e = 0; e < capacity; ++e) {
    m_pEntries[e].values = m_pValues + std::size_t(e) * kBlockCacheFloats;
    m_pEntries[e].valueCapacity = kBlockCacheFloats;
    // Popped from the top: entry 0 goes out first.
    m_pFree[e] = &m_pEntries[capacity - 1 - e];
  }
}

void ZAnimBlockCache::Release() {
  delete[] m_pLists;
  delete[] m_pEntries;
  delete[] m_pFree;
  delete[] m_pValues;
  m_pLists = nullptr;
  m_pEntries = nullptr;
  m_pFree = nullptr;
  m_pValues = nullptr;
  // BindKeyIndex sizes this vector only while it is empty, so clearing it lets the next Create's
  // animation count take effect.
  m_KeyIndexes.clear();
  m_nCapacity = m_nUsed = m_nLists = m_nHits = m_nMisses = 0;
}

ZAnimBlockCacheEntry* ZAnimBlockCache::Find(int animation, int block) {
  VQ_ASSERT(animation >= 0 && animation < m_nLists);
  for (ZAnimBlockCacheEntry* e = m_pLists[animation]; e; e = e->next) {
    if (e->block == block) {
      ++e->useMark;
      ++m_nHits;
      return e;
    }
  }
  ++m_nMisses;
  return nullptr;
}

ZAnimBlockCacheEntry* ZAnimBlockCache::Allocate(int animation, int block) {
  VQ_ASSERT(animation >= 0 && animation < m_nLists);
  if (m_nUsed >= m_nCapacity) return nullptr;
  // The top of the free stack: with capacity 64 and 3 in use this is slot 60, which Create filled
  // with entry 3.
  ZAnimBlockCacheEntry* e = m_pFree[m_nCapacity - 1 - m_nUsed];
  ++m_nUsed;
  e->block = std::int16_t(block);
  e->trackCount = 0;
  // Counts as a use, so a new entry survives the next Sweep and goes at the one after unless Find
  // returns it in between.
  e->useMark = 1;
  e->next = m_pLists[animation];
  m_pLists[animation] = e;
  return e;
}

void ZAnimBlockCache::Sweep() {
  for (int a = 0; a < m_nLists; ++a) {
    // Points at the pointer that leads to the current entry, so unlinking the head needs no
    // special case.
    ZAnimBlockCacheEntry** link = &m_pLists[a];
    while (ZAnimBlockCacheEntry* e = *link) {
      if (e->useMark != 0) {
        e->useMark = 0;
        link = &e->next;
      } else {
        *link = e->next;
        e->next = nullptr;
        e->block = -1;
        // Lowered before the push: going from 4 used to 3 with capacity 64 writes slot 60, the one
        // Allocate reads next.
        --m_nUsed;
        m_pFree[m_nCapacity - 1 - m_nUsed] = e;
      }
    }
  }
  m_nHits = 0;
  m_nMisses = 0;
}

const ZAnimTrackIndex* ZAnimBlockCache::BindKeyIndex(int animation, const void* stream, int frameCount) {
  VQ_ASSERT(animation >= 0 && animation < m_nLists);
  if (m_KeyIndexes.empty()) m_KeyIndexes.resize(std::size_t(m_nLists));
  std::unique_ptr<ZAnimTrackIndex>& index = m_KeyIndexes[std::size_t(animation)];
  // Tests only that the slot is filled, so a failed Build is not retried and later calls ignore
  // their stream and frame count.
  if (!index) {
    index = std::make_unique<ZAnimTrackIndex>();
    index->Build(stream, frameCount);
  }
  return index.get();
}

const ZAnimTrackIndex* ZAnimBlockCache::GetKeyIndex(int animation) const {
  VQ_ASSERT(animation >= 0 && animation < m_nLists);
  return m_KeyIndexes.empty() ? nullptr : m_KeyIndexes[std::size_t(animation)].get();
}

void InstallBlockCache(ZAnimDataBase* db, int capacity) {
  auto* cache = new ZAnimBlockCache;
  // Reads the header count now, so the database must already be loaded.
  cache->Create(db->GetHeaderCount(), capacity);
  db->SetBlockCache(cache, [](ZAnimBlockCache* c) { delete c; });
}

}  // namespace vq
