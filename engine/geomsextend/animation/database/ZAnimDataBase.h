// ZAnimDataBase: the level's animations, read in place from the "anm" resource the scene load
// keeps for the life of the scene. The resource is a chunk tree; its root's children of tag 4
// (the database block), 7 (animation-name table), 8 (event tables) and 9 (event names) are used
// where they lie, nothing is copied. Loading checks every size, offset, name and track stream
// against its area first and refuses the whole resource on the first fault.
//
// Database block (tag 4): 13 head words (N, key-data size, area-2 size, name-area size,
// facial-list size, three counts, five kept words), then N 64-byte headers, the key data,
// area 2, the N animation names and the facial channel names, packed without padding.
//
// There is one current database at a time: the constructor records it, the destructor clears
// the record. The Animation:: look-ups and the samplers go through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/animation/database/ZPackedNameList.h"

namespace vq {

class ZAnimBlockCache;

class ZAnimDataBase {
 public:
  // Root children the database reads.
  static constexpr std::uint32_t kTagDataBase = 4;
  static constexpr std::uint32_t kTagNameTable = 7;
  static constexpr std::uint32_t kTagEvents = 8;
  static constexpr std::uint32_t kTagEventNames = 9;
  static constexpr int kHeadWords = 13;
  static constexpr int kFacialNotFound = 127;

  // Zeroes every field and becomes the current database.
  ZAnimDataBase();
  // Clear(); the current database becomes null when it was this one.
  ~ZAnimDataBase();
  ZAnimDataBase(const ZAnimDataBase&) = delete;
  ZAnimDataBase& operator=(const ZAnimDataBase&) = delete;

  // The current database, or null.
  static ZAnimDataBase* Current();

  // Reads the tag-4 block (`block`, `size` bytes) in place; `root` is the whole resource
  // (`rootSize` bytes), whose tag-8 and tag-9 children give the event areas (null: no
  // events). Both buffers must outlive the database. On a fault nothing stays loaded, the
  // message says what is wrong and false is returned.
  bool Load(const std::uint8_t* block, std::size_t size, const std::uint8_t* root, std::size_t rootSize,
            std::string* error);
  // The whole resource: finds the first tag-4 child of the root and loads it as above. A
  // resource without one loads as an empty database.
  bool LoadResource(const std::uint8_t* root, std::size_t rootSize, std::string* error);
  // Forgets the areas (frees them only when the database owns them) and the block cache.
  void Clear();

  // ---- headers ----
  int GetHeaderCount() const { return m_nHeaders; }
  const Animation::Header* GetHeaders() const { return m_pHeaders; }
  // As the Animation:: functions, on this database.
  int GetHeaderIndex(const Animation::Header* header) const;
  const Animation::Header* GetHeader(int index) const;
  const Animation::Header* GetHeaderById(int id) const { return GetHeader(id - 1); }
  int GetHeaderId(const Animation::Header* header) const { return GetHeaderIndex(header) + 1; }
  // The animation's name from the name area, or null for a header not in the array.
  const char* GetHeaderName(const Animation::Header* header) const;
  const char* GetHeaderName(int index) const;

  // ---- key data ----
  const std::uint8_t* GetKeyData() const { return m_pKeyData; }
  std::uint32_t GetKeyDataSize() const { return m_nKeyDataSize; }
  // Whether the compressed track stream at key-data offset `offset` holds a track `id`.
  bool StreamHasTrack(std::int32_t offset, int id) const;

  // ---- block cache (made by the sampling side; null after loading) ----
  ZAnimBlockCache* GetBlockCache() const { return m_pBlockCache; }
  // Takes the cache; Clear() hands it to `destroy`.
  void SetBlockCache(ZAnimBlockCache* cache, void (*destroy)(ZAnimBlockCache*));
  // When set, the bone-track sampler reads the header after the playing one.
  bool UsesAlternateHeader() const { return m_bAlternateHeader; }
  void SetAlternateHeader(bool on) { m_bAlternateHeader = on; }

  // ---- events (offsets are header event offsets into the tag-8 area) ----
  bool HasEvents() const { return m_pEvents != nullptr; }
  int GetEventCount(int eventOffset) const;
  // The first 16-byte entry of the table.
  const Animation::Event* GetEvents(int eventOffset) const;
  // From the iterator's index (0 without one), the frame of the first entry with `key`; the
  // iterator then holds the next index. None left: iterator -1, returns -1.
  int FindEvent(int eventOffset, int key, int* iterator) const;
  // Frame of the first named event called `name` (byte-wise, case-sensitive); -1 when none.
  int FindNamedEvent(int eventOffset, const char* name) const;
  // The name of a named event; null for any other key.
  const char* GetEventName(const Animation::Event* event) const;

  // ---- names ----
  const ZPackedNameList& GetFacialNames() const { return m_FacialNames; }
  int FindFacialName(const char* name) const { return m_FacialNames.FindIndex(name, kFacialNotFound); }

  // ---- the resource and its kept parts ----
  const std::uint8_t* GetResource() const { return m_pResource; }
  std::size_t GetResourceSize() const { return m_nResourceSize; }
  const std::uint8_t* GetArea2() const { return m_pArea2; }
  std::uint32_t GetArea2Size() const { return m_nArea2Size; }
  std::uint32_t GetHeadWord(int word) const;

 private:
  bool Check(const std::uint8_t* block, std::size_t size, const std::uint8_t* events, std::size_t eventsSize,
             const std::uint8_t* eventNames, std::size_t eventNamesSize, const std::uint8_t* nameTable,
             std::size_t nameTableSize, std::string* error) const;

  const Animation::Header* m_pHeaders = nullptr;  // in the block; null when N = 0
  std::int32_t m_nHeaders = 0;
  std::uint32_t m_Zero[2] = {0, 0};
  const std::uint8_t* m_pKeyData = nullptr;  // null when its size is 0
  std::uint32_t m_nKeyDataSize = 0;
  std::uint32_t m_OwnsAreas = 0;                // set only when the areas were allocated separately
  std::uint32_t m_KeptWords[4] = {0, 0, 0, 0};  // head words 9-12
  bool m_bAlternateHeader = false;
  const std::uint8_t* m_pArea2 = nullptr;
  std::uint32_t m_nArea2Size = 0;
  std::uint32_t m_nArea2Count = 0;  // head word 5
  const char* m_pNames = nullptr;
  std::uint32_t m_nNamesSize = 0;
  std::uint32_t m_nNamesCount = 0;  // head word 6
  ZPackedNameList m_FacialNames;
  std::uint32_t m_nFacialCount = 0;  // head word 7
  ZAnimBlockCache* m_pBlockCache = nullptr;
  void (*m_pDestroyBlockCache)(ZAnimBlockCache*) = nullptr;
  std::uint32_t m_HeadWord8 = 0;
  const std::uint8_t* m_pEvents = nullptr;  // tag-8 data
  std::size_t m_nEventsSize = 0;
  const std::uint8_t* m_pEventNames = nullptr;  // tag-9 data
  std::size_t m_nEventNamesSize = 0;
  const std::uint8_t* m_pResource = nullptr;  // the whole "anm" chunk tree
  std::size_t m_nResourceSize = 0;
  // Name of header i; the file's 32-bit slot stays untouched.
  std::vector<const char*> m_HeaderNames;
};

}  // namespace vq
