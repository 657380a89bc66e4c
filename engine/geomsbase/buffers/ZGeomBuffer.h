// The geom buffer: all memory of a loaded scene's geoms. It holds the record array (ZBaseGeom
// slots with a generation each, addressed by ZGEOMREF), the element memory of the ZGEOM
// objects, the memory of the record range lists, the pool of 510 room lists, two static tables
// of the scene's gms file, and the event buffer. One instance exists while a scene does; the
// scene database creates it when a scene loads and deletes it when the scene goes.
//
// Record range lists: a group's contiguous children of one draw kind are kept as one
// (first, last) range. A list is a chain of blocks in the range-list memory, known by its first
// block (null = empty): 8 per-kind range counts, a used-word count (odd when the first word
// links to the next block), a capacity in words, then the ranges. A range word holds the record
// index shifted left by 3 with the draw kind in the low 3 bits; a block takes capacity × 4 + 16
// bytes.
//
// Exhaustion of the records, the element memory, the range-list memory or the room lists is
// reported to the caller (null and a log line), never a stop.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "common/containers/ZSlotArray.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/buffers/ZQStaticMemBlock.h"
#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/serializerlib/ZSerializable.h"

namespace vq {

class ZEventBuffer;
class ZGEOM;
class ZGeomEventListNodes;
struct ZGeomClassRegistry;

// The 12-byte head of one block of a record range list (memory only); its words follow it.
// Word 0 is the offset of the next block in the range-list memory when the used count is odd.
struct ZRangeListBlock {
  std::uint8_t m_KindCounts[8];
  std::uint8_t m_nUsed;      // words in use, the link word included
  std::uint8_t m_nCapacity;  // words (8 to 255)
  std::uint8_t m_Pad[2];

  static constexpr std::uint32_t BytesFor(std::uint32_t capacity) { return capacity * 4 + 16; }
  std::uint32_t* Words() { return reinterpret_cast<std::uint32_t*>(this + 1); }
  const std::uint32_t* Words() const { return reinterpret_cast<const std::uint32_t*>(this + 1); }
  bool HasLink() const { return (m_nUsed & 1) != 0; }
  std::uint32_t* Pairs() { return Words() + (HasLink() ? 1 : 0); }
  const std::uint32_t* Pairs() const { return Words() + (HasLink() ? 1 : 0); }
  int PairCount() const { return (m_nUsed - (HasLink() ? 1 : 0)) / 2; }
};
static_assert(sizeof(ZRangeListBlock) == 12, "a range-list block head is 12 bytes");

using ZRangeList = ZRangeListBlock*;

// Walks the ranges of every block in chain order.
class ZBaseGeomRangeIterator {
 public:
  void Begin(const ZRangeList list);
  bool Done() const { return m_pBlock == nullptr; }
  void Next();
  // The current range's first and last record index and its kind.
  std::uint32_t FirstIndex() const { return m_pPair[0] >> 3; }
  std::uint32_t LastIndex() const { return m_pPair[1] >> 3; }
  int Kind() const { return int(m_pPair[0] & 7u); }

 private:
  void SkipEmpty();
  const ZRangeListBlock* m_pBlock = nullptr;
  const std::uint32_t* m_pPair = nullptr;
  const std::uint32_t* m_pEnd = nullptr;
};

class ZGeomBuffer : public ZSerializable {
 public:
  static constexpr int kRoomLists = 510;

  // recordBytes / 112 records; element memory of geomBytes; range-list memory of listBytes;
  // an event buffer of 3 × eventBase bytes. Creates the global geom-event-list node pool and
  // becomes the global geom buffer. `classes` is the registry CreateGeom looks classes up in.
  ZGeomBuffer(std::uint32_t recordBytes, std::uint32_t geomBytes, std::uint32_t listBytes,
              std::uint32_t eventBase, ZGeomClassRegistry* classes = nullptr);
  // Deletes what is still alive (geoms, then events, then records), then the memory.
  ~ZGeomBuffer() override;
  ZGeomBuffer(const ZGeomBuffer&) = delete;
  ZGeomBuffer& operator=(const ZGeomBuffer&) = delete;

  // Creates a geom of the class with that constant on `record` (a new record when null) and
  // returns the record. Unknown constants and classes without code create nothing and are
  // logged: a record the call took itself is freed again and null returned. Null too when
  // records or element memory run out. Not re-entrant, and not while the loader's creating
  // flag is set.
  ZBaseGeom* CreateGeom(const char* name, std::int32_t classConstant, ZBaseGeom* record);
  void SetCreating(bool creating) { m_bCreating = creating; }
  bool IsCreating() const { return m_bCreating; }
  // The name and record put aside for the geom under construction (ZGEOM's constructor).
  ZBaseGeom* TakePendingRecord(const char*& name);

  // A new constructed record, or null when every record slot is in use (logged).
  ZBaseGeom* AllocRecord();
  // Re-creates the record of a saved dynamic handle (its slot must be free); null when the
  // handle cannot belong to this buffer.
  ZBaseGeom* AllocRecordAt(ZGEOMREF ref);
  // Frees a record (its geom must be gone): name released, slot freed or retired.
  void FreeRecord(ZBaseGeom* record);

  // One divide by the capacity (a multiply by its reciprocal) and one compare of the
  // generation with the slot's state (a free or retired slot's negative state matches no
  // generation), used as a mask rather than a branch, so live and stale handles cost the
  // same; 0 and the static form are sorted out by one compare.
  ZBaseGeom* GetBaseGeom(ZGEOMREF ref) const {
    const std::uint32_t h = ref - 1;
    const auto generation = std::uint32_t((static_cast<unsigned __int128>(m_nReciprocal) * h) >> 64);
    const std::uint32_t slot = h - generation * m_nRecordCapacity;
    const bool live = generation == std::uint32_t(std::int32_t(m_pStates[slot]));
    const auto record =
        reinterpret_cast<std::uintptr_t>(m_pRecordStorage + std::size_t(slot) * sizeof(ZBaseGeom));
    if (h >= kStaticGeomRef - 1) [[unlikely]]
      return ref ? GetStaticBaseGeom(ref) : nullptr;
    return reinterpret_cast<ZBaseGeom*>(record & (std::uintptr_t(0) - std::uintptr_t(live)));
  }
  // The geom of a reference (null when it does not resolve); a resolved record must have one.
  ZGEOM* GetGeom(ZGEOMREF ref) const;
  ZGEOMREF GetRefFromBaseGeom(const ZBaseGeom* record) const;
  ZGEOMREF GetRefFromGeom(const ZGEOM* geom) const;
  // The record's index in the record array, and the record at an index (null when not live).
  std::uint32_t IndexOf(const ZBaseGeom* record) const { return m_pRecords->IndexOf(record); }
  ZBaseGeom* RecordAt(std::uint32_t index) const;
  std::uint32_t RecordCapacity() const { return m_nRecordCapacity; }
  std::uint32_t StaticRecordCount() const { return m_nStaticRecordCount; }
  std::uint32_t LiveRecordCount() const { return m_pRecords->CountUsed(); }

  ZQElemsBuffer& GeomMemory() { return *m_pGeomMemory; }
  ZBaseGeomLists& RangeListMemory() { return *m_pListMemory; }
  ZEventBuffer& Events() { return *m_pEventBuffer; }
  ZGeomClassRegistry& Classes() { return *m_pClasses; }

  // Room lists: an empty list, or null when all 510 are taken (logged).
  ZBaseGeomRoomList* AllocRoomList();
  void FreeRoomList(ZBaseGeomRoomList* list);
  std::uint16_t GetRoomListId(const ZBaseGeomRoomList* list) const;
  ZBaseGeomRoomList* GetRoomList(std::uint16_t id);
  int RoomListsInUse() const { return m_nRoomListsInUse; }

  // Record range lists. Add merges with an adjacent range of the same kind whose first record
  // has the same parent; `added` (when given) says whether the range went in (false: the
  // range-list memory is full, logged, list unchanged). Remove finds the range of the first
  // record's kind that holds [first, last]; none is a programming error.
  ZRangeList AddToRangeList(ZRangeList list, ZBaseGeom* record, ZBaseGeom* last, bool* added = nullptr);
  ZRangeList RemoveFromRangeList(ZRangeList list, ZBaseGeom* first, ZBaseGeom* last);
  bool RangeListContains(ZRangeList list, const ZBaseGeom* record) const;

  // Copies static tables A and B from the unpacked gms data (offsets from its header words 8
  // and 9). False, with a message, when an offset or count runs outside the data or table A
  // holds more than 254 entries; the tables are then empty.
  bool ReadStaticTables(const std::uint8_t* gms, std::uint32_t size);
  const std::uint8_t* StaticTableA(std::uint32_t& count) const;
  const std::uint8_t* StaticTableB(std::uint32_t& count) const;

  // Scene state: "NumberOfGeoms", per live record "NameIsStatic", "NameIndex" or "Name",
  // "REF", "GeomType", "Prim", then the event buffer as "EventBuffer". Loading reconciles slot
  // by slot; a damaged save fails before anything changes (LastLoadSucceeded).
  void Load(ISerializerStream* stream) override;
  void Save(ISerializerStream* stream) override;
  bool LastLoadSucceeded() const { return m_bLoadOk; }
  // A part of the same saved state read after the buffer (the root's subtree) was damaged: the
  // state as a whole does not load.
  void MarkLoadDamaged() { m_bLoadOk = false; }
  // Once a whole saved state is read, every event must sit in some geom's list: geoms let
  // their present events go when they load their saved lists, and the event buffer re-creates
  // saved events without owner for the geoms to take. DeleteUnclaimedEvents deletes those no
  // list took (an event without owner cannot receive messages), logging each.
  void DeleteUnclaimedEvents();
  // A dynamic record's light list does not follow it into a saved state, so loading one marks
  // it light list to update and notes it here; once every record of the state is loaded and
  // re-placed, the loader takes the notes and recomputes those lists. keepMark tells that the
  // saved state itself carried the mark (an update still pending when it was saved), which then
  // stays set. Loading the buffer forgets notes no loader took.
  struct LightListToUpdate {
    ZGEOMREF ref;
    bool keepMark;
  };
  void NoteLightListToUpdate(ZGEOMREF ref, bool keepMark) { m_LightListsToUpdate.push_back({ref, keepMark}); }
  std::vector<LightListToUpdate> TakeLightListsToUpdate() { return std::exchange(m_LightListsToUpdate, {}); }
  // A loaded record's transform-changed mark as its state carried it. Putting a group's
  // children back and re-placing the loaded records marks their groups again; once that is
  // done the loader takes the notes and puts each mark back as saved, so a loaded state saves
  // the bytes it was loaded from. Loading the buffer forgets notes no loader took.
  struct SavedTransformMark {
    ZGEOMREF ref;
    bool marked;
  };
  void NoteSavedTransformMark(ZGEOMREF ref, bool marked) { m_SavedTransformMarks.push_back({ref, marked}); }
  std::vector<SavedTransformMark> TakeSavedTransformMarks() { return std::exchange(m_SavedTransformMarks, {}); }

 private:
  struct SavedGeom;
  ZBaseGeom* GetStaticBaseGeom(ZGEOMREF ref) const;
  std::uint32_t MaxGeneration(std::uint32_t slot) const;
  ZRangeList AddRange(ZRangeList list, std::uint32_t first, std::uint32_t last, int kind, bool* added);
  void RemoveRangeAt(ZRangeList& list, ZRangeListBlock* block, ZRangeListBlock* previous, int pair);
  bool ReadSavedGeoms(ISerializerStream* stream, std::vector<SavedGeom>& saved);
  bool ApplySavedGeoms(const std::vector<SavedGeom>& saved);

  std::unique_ptr<ZGeomEventListNodes> m_pNodes;
  std::unique_ptr<ZEventBuffer> m_pEventBuffer;
  std::uint32_t m_nRecordCapacity;
  std::unique_ptr<ZSlotArray> m_pRecords;
  std::uint64_t m_nReciprocal;    // ceil(2^64 / capacity): h / capacity by one multiply
  const std::int16_t* m_pStates;  // m_pRecords' states and storage, for GetBaseGeom
  std::uint8_t* m_pRecordStorage;
  std::unique_ptr<ZQElemsBuffer> m_pGeomMemory;
  std::unique_ptr<ZBaseGeomLists> m_pListMemory;
  std::vector<std::uint8_t> m_StaticTableA;
  std::vector<std::uint8_t> m_StaticTableB;
  std::uint32_t m_nCountA = 0;
  std::uint32_t m_nCountB = 0;
  bool m_bCreating = false;
  bool m_bInCreateGeom = false;
  const char* m_pPendingName = nullptr;
  ZBaseGeom* m_pPendingRecord = nullptr;
  ZBaseGeomRoomList m_RoomLists[kRoomLists];
  std::uint16_t m_FreeRoomLists[kRoomLists];
  int m_nRoomListsInUse = 0;
  std::uint32_t m_nStaticRecordCount;
  ZGeomClassRegistry* m_pClasses;
  bool m_bLoadOk = true;
  std::vector<LightListToUpdate> m_LightListsToUpdate;
  std::vector<SavedTransformMark> m_SavedTransformMarks;
};

// The scene's geom buffer; GetGeomBuffer treats none as a programming error.
ZGeomBuffer* FindGeomBuffer();
ZGeomBuffer& GetGeomBuffer();
ZBaseGeom* GetBaseGeomFromRef(ZGEOMREF ref);

}  // namespace vq
