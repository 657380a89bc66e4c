/*
 * Keeps the geom records of a scene in a slot array and owns the memory, room lists, event list
 * nodes and event buffer that go with them. CreateGeom finds the class, gets a record, leaves it
 * pending with the name and calls the class's create function; the geom under construction
 * collects both through TakePendingRecord. A dynamic reference is generation × capacity + slot +
 * 1, so references depend on the record capacity, which is fixed at construction. One buffer
 * exists at a time, and its teardown has to take geoms first, then events, then bare records.
 */
#include "engine/geomsbase/buffers/ZGeomBuffer.h"

#include <new>

#include "common/basic/ZAssert.h"
#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"
#include "common/basic/ZSanitizer.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/buffers/ZSceneChanges.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/events/ZGeomEventList.h"

namespace vq {

namespace {

ZGeomBuffer* s_pGeomBuffer = nullptr;

// Record numbers are 16-bit and 1-based, so a scene holds at most 65535 records.
// The largest dynamic ZGEOMREF.
constexpr std::uint32_t kMaxDynamicGeomRef = kStaticGeomRef - 1;
// The smallest range-list block (capacity 8).
constexpr std::uint32_t kMinRangeBlockBytes = ZRangeListBlock::BytesFor(8);

// A partial record at the end is dropped, and the result lies between 1 and kMaxGeomRecords. It
// must not be 0, because references are divided by it.
std::uint32_t RecordCapacityFor(std::uint32_t recordBytes) {
  std::uint32_t n = recordBytes / kBaseGeomStride;
  if (n == 0) n = 1;
  if (n > kMaxGeomRecords) {
    Log("Geom buffer: %u records asked for; a scene holds at most %u", n, kMaxGeomRecords);
    n = kMaxGeomRecords;
  }
  return n;
}

// A free record keeps the slot array's link in its first bytes; the rest is poisoned in the
// sanitizer build so a record used after it was freed is reported.
constexpr std::size_t kRecordLinkBytes = 8;

// The first 8 bytes stay readable because the slot array follows its free links through them.
void PoisonRecord(void* record) {
  PoisonMemory(static_cast<std::uint8_t*>(record) + kRecordLinkBytes, sizeof(ZBaseGeom) - kRecordLinkBytes);
}

void UnpoisonRecord(void* record) { UnpoisonMemory(record, sizeof(ZBaseGeom)); }

}  // namespace

ZGeomBuffer* FindGeomBuffer() { return s_pGeomBuffer; }

ZGeomBuffer& GetGeomBuffer() {
  VQ_ASSERT_MSG(s_pGeomBuffer != nullptr, "no geom buffer: no scene is loaded");
  return *s_pGeomBuffer;
}

ZBaseGeom* GetBaseGeomFromRef(ZGEOMREF ref) {
  return s_pGeomBuffer ? s_pGeomBuffer->GetBaseGeom(ref) : nullptr;
}

// The capacity rounds recordBytes down and is clamped, while m_nStaticRecordCount rounds it up, so
// the two can differ.
ZGeomBuffer::ZGeomBuffer(std::uint32_t recordBytes, std::uint32_t geomBytes, std::uint32_t listBytes,
                         std::uint32_t eventBase, ZGeomClassRegistry* classes)
    : m_nRecordCapacity(RecordCapacityFor(recordBytes)),
      m_nStaticRecordCount((recordBytes + kBaseGeomStride - 1) / kBaseGeomStride),
      m_pClasses(classes ? classes : &GetGeomClassRegistry()) {
  VQ_ASSERT_MSG(s_pGeomBuffer == nullptr, "a second geom buffer");
  VQ_ASSERT_MSG(GetGeomEventListNodes() == nullptr, "a second geom event list node pool");
  // The limit is divided instead of multiplying eventBase, since 3 × eventBase could wrap in 32
  // bits and pass the test.
  VQ_ASSERT_MSG(eventBase <= 0x7FFFFFF0u / 3, "an event buffer beyond 2 GB");
  m_pNodes = std::make_unique<ZGeomEventListNodes>();
  SetGeomEventListNodes(m_pNodes.get());
  m_pRecords = std::make_unique<ZSlotArray>(std::uint32_t(sizeof(ZBaseGeom)), m_nRecordCapacity);
  // Exact for every 32-bit dividend: floor(h × ceil(2^64 / c) / 2^64) = floor(h / c).
  m_nReciprocal = ~std::uint64_t(0) / m_nRecordCapacity + 1;
  // Raw pointers into the record array, kept for quick look-ups; they are good only as long as
  // m_pRecords keeps this array.
  m_pStates = m_pRecords->States();
  m_pRecordStorage = m_pRecords->Storage();
  for (int i = 0; i < kRoomLists; ++i) {
    // m_FreeRoomLists works as a stack: the entries from m_nRoomListsInUse upwards are the indices
    // of free lists, at first all of them in order.
    m_FreeRoomLists[i] = std::uint16_t(i);
    m_RoomLists[i] = ZBaseGeomRoomList{};
  }
  // Every geom holds a record, so the element memory never has more pieces than records.
  m_pGeomMemory = std::make_unique<ZQElemsBuffer>(geomBytes, m_nRecordCapacity);
  // No range-list block is smaller than kMinRangeBlockBytes, which bounds how many pieces the
  // memory can be cut into.
  m_pListMemory = std::make_unique<ZBaseGeomLists>(listBytes, listBytes / kMinRangeBlockBytes + 1);
  m_pEventBuffer = std::make_unique<ZEventBuffer>(3 * eventBase);
  s_pGeomBuffer = this;
}

ZGeomBuffer::~ZGeomBuffer() {
  VQ_ASSERT_MSG(s_pGeomBuffer == this, "the geom buffer being deleted is not the scene's");
  // Whatever the scene left: geoms (with their events), then events, then bare records.
  for (bool again = true; again;) {
    // Each deletion starts the search over with a new iterator, because deleting a geom can change
    // the record array under the old one. The loop ends after a full pass that finds no geom.
    again = false;
    for (ZSlotArray::Iterator it(m_pRecords.get()); !it.Done(); it.Next()) {
      auto* record = static_cast<ZBaseGeom*>(it.Get());
      if (record->m_pGeom) {
        ZGEOM::DeleteGeom(record->m_pGeom);
        again = true;
        break;
      }
    }
  }
  // Events that belonged to no geom are still live here, and the event buffer's destructor asserts
  // that all its memory has come back.
  for (std::uint32_t slot = 0; slot < kEventSlots; ++slot) DeleteEvent(m_pEventBuffer->LiveEventAt(slot));
  for (ZSlotArray::Iterator it(m_pRecords.get()); !it.Done(); it.Next()) {
    FreeRecord(static_cast<ZBaseGeom*>(it.Get()));
  }
  // The record memory is released with m_pRecords after this body, so the poison left by
  // FreeRecord has to come off first.
  for (std::uint32_t i = 0; i < m_nRecordCapacity; ++i) UnpoisonRecord(m_pRecords->GetAt(i));
  // Deleted explicitly, while the node pool and the global geom buffer are still in place, rather
  // than later with the other members.
  m_pEventBuffer.reset();
  SetGeomEventListNodes(nullptr);
  s_pGeomBuffer = nullptr;
}

// Returns the record, not the geom, or null when the class is unknown, has no create function, no
// record is free or creation fails. A record passed in by the caller is never freed here, even on
// failure; one allocated here is.
ZBaseGeom* ZGeomBuffer::CreateGeom(const char* name, std::int32_t classConstant, ZBaseGeom* record) {
  // There is one pending name and one pending record, so a nested call would overwrite those of
  // the outer geom.
  VQ_ASSERT_MSG(!m_bCreating && !m_bInCreateGeom, "CreateGeom while another geom is being created");
  ZGeomClassEntry* cls = FindGeomClass(*m_pClasses, classConstant);
  if (!cls || !cls->create) {
    Log("Geom buffer: no geom \"%s\" made: %s class constant 0x%x", name ? name : "<NONAME>",
        cls ? "no code for the" : "unknown", unsigned(classConstant));
    return nullptr;
  }
  const bool ownRecord = record == nullptr;
  if (ownRecord && !(record = AllocRecord())) return nullptr;
  VQ_ASSERT_MSG(record->m_pGeom == nullptr, "CreateGeom on a record that has a geom");
  m_bInCreateGeom = true;
  m_pPendingName = name;
  m_pPendingRecord = record;
  ZGEOM* geom = cls->create();
  // TakePendingRecord clears the pending record, so a record still pending beside a finished geom
  // means its constructor never asked for it.
  VQ_ASSERT_MSG(!geom || m_pPendingRecord == nullptr,
                "a geom class whose constructor did not take its record");
  // Needed when create returns null without constructing anything: the record is about to be freed
  // or handed back and must not stay pending.
  m_pPendingName = nullptr;
  m_pPendingRecord = nullptr;
  m_bInCreateGeom = false;
  if (!geom) {
    if (ownRecord) FreeRecord(record);
    return nullptr;
  }
  return record;
}

// Hands over the pending name and record once; clearing them is the sign CreateGeom checks for.
ZBaseGeom* ZGeomBuffer::TakePendingRecord(const char*& name) {
  VQ_ASSERT_MSG(m_pPendingRecord != nullptr, "a geom constructed outside ZGeomBuffer::CreateGeom");
  ZBaseGeom* record = m_pPendingRecord;
  name = m_pPendingName;
  m_pPendingRecord = nullptr;
  m_pPendingName = nullptr;
  return record;
}

// The highest generation in which this slot's reference still lies below kStaticGeomRef.
std::uint32_t ZGeomBuffer::MaxGeneration(std::uint32_t slot) const {
  return HandleMaxGeneration(slot, m_nRecordCapacity, kMaxDynamicGeomRef);
}

ZBaseGeom* ZGeomBuffer::AllocRecord() {
  void* slot = m_pRecords->Alloc();
  if (!slot) {
    Log("Geom buffer: all %u records are in use", m_nRecordCapacity);
    return nullptr;
  }
  // A recycled record is still poisoned beyond its link, so this has to come before the
  // constructor writes to it.
  UnpoisonRecord(slot);
  return ::new (slot) ZBaseGeom();
}

// Brings back a record under a given reference. With a capacity of 1000, reference 2006 is h =
// 2005: slot 5, generation 2. Null means the reference cannot be a dynamic one; a slot that is
// already live is a programming error.
ZBaseGeom* ZGeomBuffer::AllocRecordAt(ZGEOMREF ref) {
  const std::uint32_t h = ref - 1;
  // Reference 0 wraps to 0xFFFFFFFF in the subtraction and is turned away here as well.
  if (h >= kMaxDynamicGeomRef) return nullptr;
  const std::uint32_t slot = h % m_nRecordCapacity;
  if (h / m_nRecordCapacity > MaxGeneration(slot)) return nullptr;
  VQ_ASSERT_MSG(!m_pRecords->IsLive(slot), "AllocRecordAt on a live record");
  void* memory = m_pRecords->AllocAt(std::int32_t(h));
  UnpoisonRecord(memory);
  return ::new (memory) ZBaseGeom();
}

void ZGeomBuffer::FreeRecord(ZBaseGeom* record) {
  if (!record) return;
  VQ_ASSERT_MSG(record->m_pGeom == nullptr, "freeing a record that still has its geom");
  record->ReleaseName();
  ZSceneChanges::Note();
  const std::uint32_t slot = m_pRecords->IndexOf(record);
  // Read while the record is live, since freeing or retiring the slot changes its state.
  const std::uint32_t generation = std::uint32_t(m_pRecords->GetState(slot));
  record->~ZBaseGeom();
  if (generation >= MaxGeneration(slot)) {
    m_pRecords->Retire(record);  // its next handle would not fit the dynamic encoding
  } else {
    m_pRecords->Free(record);
  }
  // Comes last, after the destructor and the slot array have finished with the memory.
  PoisonRecord(record);
}

ZBaseGeom* ZGeomBuffer::GetStaticBaseGeom(ZGEOMREF ref) const {
  if ((ref & 0xC0000000u) != kStaticGeomRef) return nullptr;
  // The offset counts bytes from the first record, so three strides give index 3, and an offset
  // inside a record rounds down to it.
  const std::uint32_t index = (ref & kStaticGeomOffsetMask) / kBaseGeomStride;
  return RecordAt(index);
}

ZBaseGeom* ZGeomBuffer::RecordAt(std::uint32_t index) const {
  return m_pRecords->IsLive(index) ? static_cast<ZBaseGeom*>(m_pRecords->GetAt(index)) : nullptr;
}

// An unresolved reference gives null, but a record that resolves and has no geom is a programming
// error, so bare records must be looked up with GetBaseGeom.
ZGEOM* ZGeomBuffer::GetGeom(ZGEOMREF ref) const {
  ZBaseGeom* record = GetBaseGeom(ref);
  if (!record) return nullptr;
  VQ_ASSERT_MSG(record->m_pGeom != nullptr, "a geom reference to a record without geom");
  return record->m_pGeom;
}

ZGEOMREF ZGeomBuffer::GetRefFromBaseGeom(const ZBaseGeom* record) const {
  if (!record) return 0;
  // The record array's own index and handle, worked out here from its state table: every
  // message to a geom asks for its handle.
  const auto offset = std::uint64_t(reinterpret_cast<const std::uint8_t*>(record) - m_pRecordStorage);
  const std::uint64_t slot = offset / sizeof(ZBaseGeom);
  VQ_ASSERT_MSG(offset % sizeof(ZBaseGeom) == 0 && slot < m_nRecordCapacity, "address outside the slot array");
  // A negative state marks a slot that is not live and so has no reference.
  const std::int32_t generation = m_pStates[slot];
  VQ_ASSERT_MSG(generation >= 0, "the reference of a free record");
  // The reverse of the split in AllocRecordAt: with a capacity of 1000, generation 2 and slot 5
  // give 2006.
  return ZGEOMREF(std::uint32_t(generation) * m_nRecordCapacity + std::uint32_t(slot)) + 1;
}

ZGEOMREF ZGeomBuffer::GetRefFromGeom(const ZGEOM* geom) const {
  return geom ? GetRefFromBaseGeom(geom->m_pBaseGeom) : 0;
}

ZBaseGeomRoomList* ZGeomBuffer::AllocRoomList() {
  if (m_nRoomListsInUse >= kRoomLists) {
    Log("Geom buffer: all %d room lists are in use", kRoomLists);
    return nullptr;
  }
  // Takes the index on top of the free stack and resets the list, which may still hold its
  // previous user's contents.
  ZBaseGeomRoomList* list = &m_RoomLists[m_FreeRoomLists[m_nRoomListsInUse++]];
  *list = ZBaseGeomRoomList{};
  return list;
}

void ZGeomBuffer::FreeRoomList(ZBaseGeomRoomList* list) {
  if (!list) return;
  VQ_ASSERT_MSG(list >= m_RoomLists && list < m_RoomLists + kRoomLists && m_nRoomListsInUse > 0,
                "a room list that is not the geom buffer's");
  // The freed index becomes the next one handed out. With lists 0 and 1 in use, freeing list 0
  // lowers the count to 1 and stores 0 in entry 1, where the next AllocRoomList finds it.
  m_FreeRoomLists[--m_nRoomListsInUse] = std::uint16_t(list - m_RoomLists);
}

// Ids are the index plus 1, which leaves 0 to mean no list.
std::uint16_t ZGeomBuffer::GetRoomListId(const ZBaseGeomRoomList* list) const {
  return list ? std::uint16_t(list - m_RoomLists + 1) : 0;
}

ZBaseGeomRoomList* ZGeomBuffer::GetRoomList(std::uint16_t id) {
  if (id == 0) return nullptr;
  VQ_ASSERT_MSG(id <= kRoomLists, "a room list id above 510");
  return &m_RoomLists[id - 1];
}

// Copies both tables out of the geom data, so `gms` need not outlive the call. It succeeds or
// fails as a whole: earlier tables are dropped first, and after a failure both are empty.
bool ZGeomBuffer::ReadStaticTables(const std::uint8_t* gms, std::uint32_t size) {
  m_StaticTableA.clear();
  m_StaticTableB.clear();
  m_nCountA = m_nCountB = 0;
  // The two table offsets sit at bytes 32 and 36, so 40 bytes are the least that can be read.
  if (!gms || size < 40) {
    Log("Geom buffer: the geom data is too short for its static tables");
    return false;
  }
  // A table at `offset`: a 32-bit count, then count entries of `entrySize` bytes.
  auto read = [&](std::uint32_t offset, std::uint32_t entrySize, std::uint32_t maxCount, const char* which,
                  std::vector<std::uint8_t>& out, std::uint32_t& count) {
    // Testing offset > size first keeps size - offset from wrapping below zero.
    if (offset > size || size - offset < 4) {
      Log("Geom buffer: static table %s at offset %u lies outside the %u bytes of geom data", which, offset,
          size);
      return false;
    }
    const std::uint32_t n = LoadLE32(gms + offset);
    // The product needs 64 bits: 0x20000000 entries of 8 bytes would come to 0 in 32. With 100
    // bytes of data and a table at 60, 36 bytes remain after the count, room for three 12-byte
    // entries.
    if (n > maxCount || std::uint64_t(n) * entrySize > size - offset - 4) {
      Log("Geom buffer: static table %s holds %u entries, more than %s", which, n,
          n > maxCount ? "it may" : "the geom data has room for");
      return false;
    }
    out.assign(gms + offset + 4, gms + offset + 4 + std::size_t(n) * entrySize);
    count = n;
    return true;
  };
  bool ok = read(LoadLE32(gms + 32), 12, 254, "A", m_StaticTableA, m_nCountA);
  const std::uint32_t offsetB = LoadLE32(gms + 36);
  // Table B is optional and an offset of 0 means there is none; table A is read whatever its
  // offset.
  if (ok && offsetB != 0) ok = read(offsetB, 8, 0xFFFFFFFFu, "B", m_StaticTableB, m_nCountB);
  if (!ok) {
    m_StaticTableA.clear();
    m_StaticTableB.clear();
    m_nCountA = m_nCountB = 0;
  }
  return ok;
}

// An empty table gives null and a count of 0. The pointer refers to the buffer's own copy and
// lasts until the next ReadStaticTables.
const std::uint8_t* ZGeomBuffer::StaticTableA(std::uint32_t& count) const {
  count = m_nCountA;
  return m_StaticTableA.empty() ? nullptr : m_StaticTableA.data();
}

const std::uint8_t* ZGeomBuffer::StaticTableB(std::uint32_t& count) const {
  count = m_nCountB;
  return m_StaticTableB.empty() ? nullptr : m_StaticTableB.data();
}

}  // namespace vq
