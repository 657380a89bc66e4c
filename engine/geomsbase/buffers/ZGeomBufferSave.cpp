// Saving and loading the geom buffer with the scene state.
#include <cstring>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/serializerlib/ISerializerStream.h"

namespace vq {

namespace {

// Writes the geoms and the event buffer into a scene state and brings the buffer back to such a
// state. Save and ReadSavedGeoms go through the same keys in the same order, so a field added to
// one must be added to the other at the same place. Load reads and checks both parts into local
// copies, and only then does ApplySavedGeoms delete, keep or re-create geoms slot by slot, with
// the events applied last. DeleteUnclaimedEvents is a separate step for after the geoms have
// loaded their event lists.
ZSerializerKey s_NumberOfGeoms("NumberOfGeoms");
ZSerializerKey s_NameIsStatic("NameIsStatic");
ZSerializerKey s_NameIndex("NameIndex");
ZSerializerKey s_Name("Name");
ZSerializerKey s_REF("REF");
ZSerializerKey s_GeomType("GeomType");
ZSerializerKey s_Prim("Prim");
ZSerializerKey s_EventBuffer("EventBuffer");

// Stands for a null name in the saved state; ApplySavedGeoms turns this text back into null.
constexpr const char* kNoName = "<NONAME>";

// One field; false when a keyed stream holds another key there or the stream is damaged.
template <class T, class Op>
bool Field(ISerializerStream* stream, ZSerializerKey& key, int type, T& value, Op op) {
  // The value is serialized even when the key differs, and EndField still follows, so the field is
  // closed in either case; the caller must look at the result before using the value.
  const bool sameKey = stream->BeginField(key.Id(stream), type);
  (stream->*op)(value);
  stream->EndField(type);
  return sameKey && !stream->HasError();
}

bool IntField(ISerializerStream* stream, ZSerializerKey& key, std::uint32_t& value) {
  // The bits pass through a signed int unchanged, so 0xFFFFFFFF travels as -1 and comes back the
  // same. The value is written back after the call, which is why callers hand in a variable.
  std::int32_t v = std::int32_t(value);
  const bool ok = Field(stream, key, kFieldInt, v, &ISerializerStream::SerializeInt);
  value = std::uint32_t(v);
  return ok;
}

// The event buffer's saved state read without applying it, so a damaged event part fails the
// load before any geom changed.
class SavedEventsReader final : public ZSerializable {
 public:
  SavedEventsReader(ZEventBuffer& buffer, ZEventBuffer::SavedState& state)
      : m_buffer(buffer), m_state(state) {}
  // Stays false until the stream really calls Load, so an object that was never read counts as
  // damaged.
  void Load(ISerializerStream* stream) override { ok = m_buffer.ReadSaved(stream, m_state); }
  bool ok = false;

 private:
  ZEventBuffer& m_buffer;
  ZEventBuffer::SavedState& m_state;
};

}  // namespace

// One geom entry as read, before anything is applied. nameIndex holds the name when nameIsStatic
// is set, otherwise the string does. With 1000 records, ref 2005 means slot 5 in generation 2,
// handle 2006.
struct ZGeomBuffer::SavedGeom {
  bool nameIsStatic = false;
  std::uint32_t nameIndex = 0;
  std::string name;
  std::uint32_t ref = 0;  // handle − 1
  std::uint32_t type = 0;
  std::uint32_t prim = 0;
};

void ZGeomBuffer::Save(ISerializerStream* stream) {
  std::vector<ZBaseGeom*> records;
  // A record without geom (a plain static object) is not part of the saved state; loading
  // leaves such records as they are.
  for (ZSlotArray::Iterator it(m_pRecords.get()); !it.Done(); it.Next()) {
    auto* record = static_cast<ZBaseGeom*>(it.Get());
    if (record->m_pGeom) records.push_back(record);
  }
  // The load accepts entries only in strictly rising slot order, so the records must be gathered
  // in that order.
  std::uint32_t count = std::uint32_t(records.size());
  IntField(stream, s_NumberOfGeoms, count);
  std::uint32_t blockSize = 0;
  const std::uint8_t* block = FindSceneServices() ? GetSceneServices().GetSceneDataBlock(blockSize) : nullptr;
  for (ZBaseGeom* record : records) {
    VQ_ASSERT_MSG(record->m_pGeom->m_pBaseGeom == record, "a geom that does not point back at its record");
    bool nameIsStatic = record->NameIsInSceneData();
    Field(stream, s_NameIsStatic, kFieldBool, nameIsStatic, &ISerializerStream::SerializeBool);
    if (nameIsStatic) {
      // A name inside the scene data is saved as its offset, because the block may lie at another
      // address when the state is loaded.
      std::uint32_t index = std::uint32_t(reinterpret_cast<const std::uint8_t*>(record->m_pName) - block);
      IntField(stream, s_NameIndex, index);
    } else {
      std::string name = record->m_pName ? record->m_pName : kNoName;
      Field(stream, s_Name, kFieldString, name, &ISerializerStream::SerializeString);
    }
    std::uint32_t ref = GetRefFromBaseGeom(record) - 1;
    IntField(stream, s_REF, ref);
    std::uint32_t type = std::uint32_t(record->m_pGeom->GetClassConstant());
    IntField(stream, s_GeomType, type);
    IntField(stream, s_Prim, record->m_RenderPrim);
  }
  stream->BeginField(s_EventBuffer.Id(stream), kFieldObject);
  stream->SerializeObject(*m_pEventBuffer);
  stream->EndField(kFieldObject);
}

bool ZGeomBuffer::ReadSavedGeoms(ISerializerStream* stream, std::vector<SavedGeom>& saved) {
  std::uint32_t count = 0;
  // The count is checked before the resize below, so a damaged one cannot ask for a huge
  // allocation.
  if (!IntField(stream, s_NumberOfGeoms, count) || count > m_nRecordCapacity) {
    Log("Scene state: the geom count is damaged (%u, %u records); the load fails", count, m_nRecordCapacity);
    return false;
  }
  std::uint32_t blockSize = 0;
  const std::uint8_t* block = FindSceneServices() ? GetSceneServices().GetSceneDataBlock(blockSize) : nullptr;
  // Starts below slot 0 and is signed, so that a first entry in slot 0 passes the rising-order
  // test.
  std::int64_t previousSlot = -1;
  saved.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    SavedGeom& g = saved[i];
    bool ok = Field(stream, s_NameIsStatic, kFieldBool, g.nameIsStatic, &ISerializerStream::SerializeBool);
    if (ok && g.nameIsStatic) {
      ok = IntField(stream, s_NameIndex, g.nameIndex);
    } else if (ok) {
      ok = Field(stream, s_Name, kFieldString, g.name, &ISerializerStream::SerializeString);
    }
    ok = ok && IntField(stream, s_REF, g.ref) && IntField(stream, s_GeomType, g.type) &&
         IntField(stream, s_Prim, g.prim);
    if (!ok) {
      Log("Scene state: geom entry %u is damaged; the load fails", i);
      return false;
    }
    // The name will be used as a C string in place, so its offset must lie in the block and a
    // terminating zero must follow before the block ends.
    if (g.nameIsStatic && (!block || g.nameIndex >= blockSize ||
                           !std::memchr(block + g.nameIndex, 0, blockSize - g.nameIndex))) {
      Log("Scene state: geom entry %u names offset %u, outside the %u bytes of scene data; the load fails", i,
          g.nameIndex, blockSize);
      return false;
    }
    // The all-ones value is tested first because adding 1 would wrap it to handle 0 and slip past
    // the static limit. Strictly rising slots also rule out two entries for one slot: with 1000
    // records, refs 3 and 1003 both mean slot 3, and the second is refused.
    const std::uint32_t slot = g.ref % m_nRecordCapacity;
    if (g.ref == 0xFFFFFFFFu || g.ref + 1 >= kStaticGeomRef ||
        g.ref / m_nRecordCapacity > MaxGeneration(slot) || std::int64_t(slot) <= previousSlot) {
      Log("Scene state: geom entry %u has the impossible reference 0x%x; the load fails", i, g.ref);
      return false;
    }
    previousSlot = slot;
    // Classes are checked here, while refusing the state still costs nothing; by the time
    // CreateGeom runs, other geoms may already be deleted.
    const ZGeomClassEntry* cls = FindGeomClass(*m_pClasses, std::int32_t(g.type));
    if (!cls || !cls->create) {
      Log("Scene state: geom entry %u has the %s class constant 0x%x; the load fails", i,
          cls ? "not yet creatable" : "unknown", g.type);
      return false;
    }
  }
  // Applying deletes what the save does not hold at its handle; the scene root must survive.
  const ZGEOM* root = FindSceneServices() ? GetSceneServices().GetRootGeom() : nullptr;
  // Without scene services or a root geom there is nothing to protect, and the test is skipped.
  if (root) {
    const std::uint32_t rootRef = GetRefFromGeom(root) - 1;
    bool held = false;
    for (const SavedGeom& g : saved) held = held || g.ref == rootRef;
    if (!held) {
      Log("Scene state: the save does not hold the scene root at its handle 0x%x; the load fails",
          rootRef + 1);
      return false;
    }
  }
  return true;
}

// Expects entries that passed ReadSavedGeoms, since slots and name offsets are used unchecked. A
// failure partway returns false and leaves the slots handled so far as they now are.
bool ZGeomBuffer::ApplySavedGeoms(const std::vector<SavedGeom>& saved) {
  std::uint32_t blockSize = 0;
  const std::uint8_t* block = FindSceneServices() ? GetSceneServices().GetSceneDataBlock(blockSize) : nullptr;
  std::uint32_t next = 0;  // first slot not yet reconciled
  for (const SavedGeom& g : saved) {
    const std::uint32_t slot = g.ref % m_nRecordCapacity;
    // Slots between two saved entries are absent from the save. With entries in slots 2 and 5, the
    // geoms of 0 and 1 go before 2 is handled, and those of 3 and 4 before 5. Records without a
    // geom stay.
    for (; next < slot; ++next) {
      ZBaseGeom* record = RecordAt(next);
      if (record && record->m_pGeom) ZGEOM::DeleteGeom(record->m_pGeom);
    }
    next = slot + 1;
    ZBaseGeom* record = RecordAt(slot);
    // A geom still living under the saved handle is kept, and only its render prim is set below.
    // An empty slot, another generation or a record without geom leads to a new geom.
    if (!record || GetRefFromBaseGeom(record) != g.ref + 1 || !record->m_pGeom) {
      if (record && record->m_pGeom) {
        ZGEOM::DeleteGeom(record->m_pGeom);
      } else if (record) {
        // A record without geom still stands in its group and its memberships: a plain free
        // would leave the group linking freed memory.
        record->Delete();
      }
      // Taking the record at the exact saved handle keeps references stored elsewhere in the state
      // valid. The slot must be free by now, hence the deletion above.
      record = AllocRecordAt(g.ref + 1);
      // A static name points into the scene data, while the other pointer lives only as long as
      // the saved entries, which go when Load returns.
      const char* name = g.nameIsStatic ? reinterpret_cast<const char*>(block + g.nameIndex)
                                        : (g.name == kNoName ? nullptr : g.name.c_str());
      if (!record || !CreateGeom(name, std::int32_t(g.type), record)) {
        Log("Scene state: the geom of slot %u could not be re-created; the load fails", slot);
        FreeRecord(record);
        return false;
      }
    }
    record->m_RenderPrim = g.prim;
  }
  // Slots above the last saved one are absent from the save as well.
  for (; next < m_nRecordCapacity; ++next) {
    ZBaseGeom* record = RecordAt(next);
    if (record && record->m_pGeom) ZGEOM::DeleteGeom(record->m_pGeom);
  }
  return true;
}

// Must run only after the geoms have loaded their event lists; before that, re-created events
// still have no owner and would be deleted here.
void ZGeomBuffer::DeleteUnclaimedEvents() {
  // Every live event is looked at, not only those a geom let go: the event buffer re-creates
  // saved events without owner, and a damaged tree may never attach one.
  for (std::uint32_t slot = 0; slot < kEventSlots; ++slot) {
    ZEventBase* event = m_pEventBuffer->LiveEventAt(slot);
    if (!event || event->GetOwner()) continue;
    Log("Scene state: event 0x%x (%s) is listed by no geom; deleted", unsigned(event->GetRef()),
        event->GetClassName() ? event->GetClassName() : "plain event");
    DeleteEvent(event);
  }
}

// The order matters: notes of an earlier load go first, then both parts are read, then geoms and
// events are applied. Each step runs only if the one before succeeded, so a damaged event part
// leaves the present geoms untouched.
void ZGeomBuffer::Load(ISerializerStream* stream) {
  std::vector<SavedGeom> saved;
  ZEventBuffer::SavedState events;
  SavedEventsReader reader(*m_pEventBuffer, events);
  m_LightListsToUpdate.clear();
  m_SavedTransformMarks.clear();
  m_bLoadOk = ReadSavedGeoms(stream, saved);
  if (m_bLoadOk) {
    const bool sameKey = stream->BeginField(s_EventBuffer.Id(stream), kFieldObject);
    if (sameKey) stream->SerializeObject(reader);
    stream->EndField(kFieldObject);
    m_bLoadOk = sameKey && reader.ok && !stream->HasError();
    if (!m_bLoadOk) Log("Scene state: the event buffer part is damaged; the load fails");
  }
  // Events are applied only once the geoms stand. The result is not final, as MarkLoadDamaged can
  // still clear it when a later part of the state turns out damaged.
  m_bLoadOk = m_bLoadOk && ApplySavedGeoms(saved) && m_pEventBuffer->ApplySaved(events);
}

}  // namespace vq
