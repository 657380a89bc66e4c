/*
 * Answers look-ups on a loaded animation resource by indexing straight into its buffer: headers by
 * position, tracks by scanning id lists, events by scanning tables of 16-byte entries. The
 * offset-based look-ups do little range checking, so they hold only for offsets that passed the
 * checks in Load. The free functions in Animation reach the same methods through one shared
 * pointer to the current database, which the constructor sets. After Clear the header count is 0
 * and event and name look-ups find nothing.
 */
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"

#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZByteOrder.h"
#include "engine/geomsextend/animation/tracks/AnimTrackStream.h"

namespace vq {

namespace ZAnimDataBaseLocal {
ZAnimDataBase* s_pCurrent = nullptr;
}  // namespace ZAnimDataBaseLocal

// A newer database takes over as current even while an older one still exists.
ZAnimDataBase::ZAnimDataBase() { ZAnimDataBaseLocal::s_pCurrent = this; }

// Destroying the current database does not make an older one current again.
ZAnimDataBase::~ZAnimDataBase() {
  Clear();
  if (ZAnimDataBaseLocal::s_pCurrent == this) ZAnimDataBaseLocal::s_pCurrent = nullptr;
}

ZAnimDataBase* ZAnimDataBase::Current() { return ZAnimDataBaseLocal::s_pCurrent; }

void ZAnimDataBase::Clear() {
  // Areas read in place belong to the loaded buffer; this database never allocates them, so
  // there is nothing of theirs to free whatever m_OwnsAreas says.
  if (m_pBlockCache && m_pDestroyBlockCache) m_pDestroyBlockCache(m_pBlockCache);
  // Both are nulled so that a second Clear, such as the destructor's, does not destroy the same
  // cache twice.
  m_pBlockCache = nullptr;
  m_pDestroyBlockCache = nullptr;
  m_pHeaders = nullptr;
  m_nHeaders = 0;
  m_pKeyData = nullptr;
  m_nKeyDataSize = 0;
  m_OwnsAreas = 0;
  std::memset(m_KeptWords, 0, sizeof m_KeptWords);
  m_bAlternateHeader = false;
  m_pArea2 = nullptr;
  m_nArea2Size = m_nArea2Count = 0;
  m_pNames = nullptr;
  m_nNamesSize = m_nNamesCount = 0;
  m_FacialNames = ZPackedNameList();
  m_nFacialCount = 0;
  m_HeadWord8 = 0;
  m_pEvents = m_pEventNames = nullptr;
  m_nEventsSize = m_nEventNamesSize = 0;
  m_pResource = nullptr;
  m_nResourceSize = 0;
  m_HeaderNames.clear();
}

// Passing the cache already held only swaps the destroy function. With a null `destroy` the cache
// is never destroyed from here.
void ZAnimDataBase::SetBlockCache(ZAnimBlockCache* cache, void (*destroy)(ZAnimBlockCache*)) {
  if (m_pBlockCache && m_pDestroyBlockCache && m_pBlockCache != cache) m_pDestroyBlockCache(m_pBlockCache);
  m_pBlockCache = cache;
  m_pDestroyBlockCache = destroy;
}

// The index is a pointer difference, so `header` must be an element of this database's array; a
// copy of a header will not do.
int ZAnimDataBase::GetHeaderIndex(const Animation::Header* header) const {
  if (!header) return -1;
  VQ_ASSERT_MSG(m_pHeaders && header >= m_pHeaders && header < m_pHeaders + m_nHeaders,
                "animation header outside the database's header array");
  return static_cast<int>(header - m_pHeaders);
}

const Animation::Header* ZAnimDataBase::GetHeader(int index) const {
  // Mirrors GetHeaderIndex, which turns null into -1, so "no animation" survives the round trip.
  if (index == -1) return nullptr;
  VQ_ASSERT_MSG(index >= 0 && index < m_nHeaders, "animation index outside the database's header array");
  return m_pHeaders + index;
}

const char* ZAnimDataBase::GetHeaderName(int index) const {
  if (index < 0 || index >= static_cast<int>(m_HeaderNames.size())) return nullptr;
  return m_HeaderNames[static_cast<std::size_t>(index)];
}

// Unlike GetHeaderIndex, a header from elsewhere is an ordinary case here and gives null without
// an assert.
const char* ZAnimDataBase::GetHeaderName(const Animation::Header* header) const {
  if (!header || !m_pHeaders || header < m_pHeaders || header >= m_pHeaders + m_nHeaders) return nullptr;
  return GetHeaderName(static_cast<int>(header - m_pHeaders));
}

// Answers from the fields and not from the block, so every word reads 0 after Clear.
std::uint32_t ZAnimDataBase::GetHeadWord(int word) const {
  switch (word) {
    case 0: return static_cast<std::uint32_t>(m_nHeaders);
    case 1: return m_nKeyDataSize;
    case 2: return m_nArea2Size;
    case 3: return m_nNamesSize;
    case 4: return m_FacialNames.GetSize();
    case 5: return m_nArea2Count;
    case 6: return m_nNamesCount;
    case 7: return m_nFacialCount;
    case 8: return m_HeadWord8;
    case 9: case 10: case 11: case 12: return m_KeptWords[word - 9];
    default: return 0;
  }
}

bool ZAnimDataBase::StreamHasTrack(std::int32_t offset, int id) const {
  // Offset -1, the mark for no stream, ends here as false.
  if (!m_pKeyData || offset < 0 || std::uint32_t(offset) >= m_nKeyDataSize) return false;
  int count = 0;
  const std::uint8_t* ids = Animation::ReadTrackIds(m_pKeyData + offset, &count);
  for (int i = 0; i < count; ++i)
    if (Animation::TrackIdAt(ids, i) == id) return true;
  return false;
}

// ---- events ----
// Offsets were checked when the resource loaded: every header's table lies in the event area
// and every named entry's name in the event-name area. An offset of -1 means no table.

int ZAnimDataBase::GetEventCount(int eventOffset) const {
  if (!m_pEvents || eventOffset < 0) return 0;
  return static_cast<std::int32_t>(LoadLE32(m_pEvents + eventOffset));
}

const Animation::Event* ZAnimDataBase::GetEvents(int eventOffset) const {
  if (!m_pEvents || eventOffset < 0) return nullptr;
  // A table starts with a 16-byte head whose first word is the count. At offset 32 the count is at
  // 32 and the first entry at 48.
  return reinterpret_cast<const Animation::Event*>(m_pEvents + eventOffset + 16);
}

// With keys 5, 7, 5 and key 5, an iterator starting at 0 yields entry 0 and becomes 1, then yields
// entry 2 and becomes 3, then returns -1 and becomes -1. Further calls keep returning -1.
int ZAnimDataBase::FindEvent(int eventOffset, int key, int* iterator) const {
  const int count = GetEventCount(eventOffset);
  const Animation::Event* events = GetEvents(eventOffset);
  // The iterator is an unsigned start index: -1 (the end) starts past every entry.
  std::uint32_t i = iterator ? static_cast<std::uint32_t>(*iterator) : 0;
  for (; i < static_cast<std::uint32_t>(count); ++i) {
    if (events[i].m_nKey == key) {
      if (iterator) *iterator = static_cast<int>(i + 1);
      return events[i].m_nFrame;
    }
  }
  if (iterator) *iterator = -1;
  return -1;
}

int ZAnimDataBase::FindNamedEvent(int eventOffset, const char* name) const {
  const int count = GetEventCount(eventOffset);
  const Animation::Event* events = GetEvents(eventOffset);
  for (int i = 0; i < count; ++i) {
    const char* eventName = GetEventName(&events[i]);
    if (eventName && std::strcmp(eventName, name) == 0) return events[i].m_nFrame;
  }
  return -1;
}

const char* ZAnimDataBase::GetEventName(const Animation::Event* event) const {
  // m_nNameOffset is used as a name offset only under the named key, and Load checks it only for
  // such entries.
  if (!event || event->m_nKey != Animation::kNamedEventKey || !m_pEventNames) return nullptr;
  return reinterpret_cast<const char*>(m_pEventNames + event->m_nNameOffset);
}

// ---- Animation:: look-ups through the current database ----

namespace Animation {

static const ZAnimDataBase& CurrentDataBase() {
  const ZAnimDataBase* db = ZAnimDataBase::Current();
  VQ_ASSERT_MSG(db, "no current animation database");
  return *db;
}

int GetHeaderIndex(const Header* header) {
  // Null is answered before the current database is needed, so this works without one.
  if (!header) return -1;
  return CurrentDataBase().GetHeaderIndex(header);
}

const Header* GetHeader(int index) {
  if (index == -1) return nullptr;
  return CurrentDataBase().GetHeader(index);
}

// Ids are indices plus one, leaving 0 for "none": index 4 has id 5, and id 0 becomes index -1,
// which gives null.
const Header* GetHeaderById(int id) { return GetHeader(id - 1); }

int GetHeaderId(const Header* header) { return GetHeaderIndex(header) + 1; }

bool Header::HasBoneTrack(const ZAnimDataBase* db, int bone) const {
  // With raw keys m_Offset16 points to a bone list, a count followed by 32-bit bone ids; without
  // them the same field is the channel track's offset.
  if (m_Flags & kFlagRawKeys) {
    if (m_Offset16 < 0) return false;
    const std::uint8_t* list = db->GetKeyData() + m_Offset16;
    const std::int32_t count = static_cast<std::int32_t>(LoadLE32(list));
    for (std::int32_t i = 0; i < count; ++i)
      if (static_cast<std::int32_t>(LoadLE32(list + 4 + 4 * i)) == bone) return true;
    return false;
  }
  if (bone == kRootBone) return m_RootTrackOffset != -1;
  // Bones below kRootBone are answered from the flag alone; the stream is not searched for the id.
  if (bone < kRootBone && (m_Flags & kFlagChannelTrack)) return true;
  if (m_Offset20 != -1 && (m_Flags & kFlagBoneTracks)) return db->StreamHasTrack(m_Offset20, bone);
  return false;
}

}  // namespace Animation
}  // namespace vq
