// Saving and loading the event buffer with the scene state.
#include <cstring>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/serializerlib/ISerializerStream.h"

namespace vq {

namespace {

bool LoadFailure(const char* what, std::uint32_t index, std::uint32_t value) {
  Log("Scene state: event entry %u: %s (0x%x); the load fails", index, what, value);
  return false;
}

}  // namespace

// Reads or writes one array and reports whether it went well. When reading, `values` must already
// have room for `count` elements, and a stored count that differs is refused before any element is
// read.
static bool SerializeU32ArrayChecked(ISerializerStream* stream, std::int32_t key, std::uint32_t* values,
                                     int count) {
  const std::int32_t stored = stream->BeginArray(key, count);
  if (!stream->IsWriting() && stored != count) return false;
  for (int i = 0; i < count; ++i) {
    stream->BeginField(key, kFieldInt);
    // The stream deals in signed integers; the casts there and back keep all 32 bits, so large
    // handles survive.
    std::int32_t v = std::int32_t(values[i]);
    stream->SerializeInt(v);
    values[i] = std::uint32_t(v);
    stream->EndField(kFieldInt);
  }
  stream->EndArray();
  return !stream->HasError();
}

static bool SerializeTextArrayChecked(ISerializerStream* stream, std::int32_t key, const char** texts,
                                      int count) {
  const std::int32_t stored = stream->BeginArray(key, count);
  if (!stream->IsWriting() && stored != count) return false;
  for (int i = 0; i < count; ++i) {
    stream->BeginField(key, kFieldString);
    stream->SerializeStringId(texts[i]);
    stream->EndField(kFieldString);
  }
  stream->EndArray();
  return !stream->HasError();
}

void SerializeU32Array(ISerializerStream* stream, std::int32_t key, std::uint32_t* values, int count) {
  SerializeU32ArrayChecked(stream, key, values, count);
}

void SerializeTextArray(ISerializerStream* stream, std::int32_t key, const char** texts, int count) {
  SerializeTextArrayChecked(stream, key, texts, count);
}

static ZSerializerKey s_NumberOfEvents("NumberOfEvents");
static ZSerializerKey s_REFs("REFs");
static ZSerializerKey s_REFTypes("REFTypes");

// Writes the count, the handles and the types in the order ReadSaved reads them. The two arrays
// run in parallel, entry i of each describing the same event, and going through the slots upwards
// gives the order ReadSaved insists on.
void ZEventBuffer::Save(ISerializerStream* stream) {
  std::vector<std::uint32_t> refs;
  std::vector<const char*> types;
  for (std::uint32_t slot = 0; slot < kEventSlots; ++slot) {
    ZEventBase* event = LiveEventAt(slot);
    if (!event) continue;
    refs.push_back(LiveHandleAt(slot) - 1);
    const char* name = event->GetClassName();
    // The skip-save mark takes precedence over the class name, so loading does not make such an
    // event anew.
    types.push_back(event->IsUnderSkipSaveGroup() ? "@" : (name ? name : ""));
  }
  std::int32_t count = std::int32_t(refs.size());
  stream->BeginField(s_NumberOfEvents.Id(stream), kFieldInt);
  stream->SerializeInt(count);
  stream->EndField(kFieldInt);
  SerializeU32Array(stream, s_REFs.Id(stream), refs.data(), count);
  SerializeTextArray(stream, s_REFTypes.Id(stream), types.data(), count);
}

// Reads and checks everything without touching a live event, so that ApplySaved can start from
// data whose handles, order and class names are known to be valid.
bool ZEventBuffer::ReadSaved(ISerializerStream* stream, SavedState& saved) {
  std::int32_t count = 0;
  const bool keyed = stream->BeginField(s_NumberOfEvents.Id(stream), kFieldInt);
  stream->SerializeInt(count);
  stream->EndField(kFieldInt);
  // The count is bounded before it sizes the vectors, so a damaged value cannot ask for a huge
  // allocation.
  if (!keyed || stream->HasError() || count < 0 || count > std::int32_t(kEventSlots)) {
    Log("Scene state: the event count is damaged (%d); the load fails", count);
    return false;
  }
  saved.refs.assign(std::size_t(count), 0);
  std::vector<const char*> texts(std::size_t(count), nullptr);
  if (!SerializeU32ArrayChecked(stream, s_REFs.Id(stream), saved.refs.data(), count) ||
      !SerializeTextArrayChecked(stream, s_REFTypes.Id(stream), texts.data(), count)) {
    Log("Scene state: the event handles or types are damaged; the load fails");
    return false;
  }
  saved.types.clear();
  std::int64_t previousSlot = -1;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint32_t ref = saved.refs[std::size_t(i)];
    const std::uint32_t slot = ref % kEventSlots;
    // Adding 1 to this value would wrap to 0, the reference that means no event.
    if (ref == 0xFFFFFFFFu) return LoadFailure("handle -1", std::uint32_t(i), ref);
    if (ref >= kMaxEventRef || ref / kEventSlots > HandleMaxGeneration(slot, kEventSlots, kMaxEventRef)) {
      return LoadFailure("handle beyond 24 bits", std::uint32_t(i), ref);
    }
    // Requiring each slot to be above the last also rules out two entries for one slot: 5 and 8197
    // both mean slot 5. ApplySaved walks the slots once, upwards, and depends on this.
    if (std::int64_t(slot) <= previousSlot)
      return LoadFailure("handles out of slot order", std::uint32_t(i), ref);
    previousSlot = slot;
    const char* type = texts[std::size_t(i)];
    if (!type) return LoadFailure("missing class name", std::uint32_t(i), ref);
    // An unknown class is refused here because ApplySaved uses the result of the same look-up
    // without testing it.
    if (*type && std::strcmp(type, "@") != 0 && !FindRoutClass(GetRoutClassRegistry(), type)) {
      Log("Scene state: event entry %d names the routine class \"%s\", which is not registered; the load "
          "fails",
          i, type);
      return false;
    }
    // The name is copied into a string, so the saved state does not depend on the stream's text
    // pointers.
    saved.types.emplace_back(type);
  }
  return true;
}

// Walks the slots once beside the saved entries. With saved slots 2 and 5, the first entry clears
// slots 0 and 1 and settles 2, the second clears 3 and 4 and settles 5, and the last loop clears 6
// to 8191.
bool ZEventBuffer::ApplySaved(const SavedState& saved) {
  std::uint32_t next = 0;  // first slot not yet reconciled
  for (std::size_t i = 0; i < saved.refs.size(); ++i) {
    const std::uint32_t ref = saved.refs[i];
    const std::uint32_t slot = ref % kEventSlots;
    for (; next < slot; ++next) DeleteEvent(LiveEventAt(next));
    next = slot + 1;
    // An event that already has the saved handle stays, whatever type was saved, so references to
    // it go on resolving.
    if (LiveHandleAt(slot) == ref + 1) continue;
    // The slot has to be empty before the new event can claim it at the saved generation; for "@"
    // it then stays empty.
    DeleteEvent(LiveEventAt(slot));
    const std::string& type = saved.types[i];
    if (type == "@") continue;
    // The announcement must come directly before the construction, since the next event
    // constructed takes it.
    AnnounceHandle(ref);
    ZEventBase* event = nullptr;
    if (type.empty()) {
      event = new (ZSourceTag{__FILE__, __LINE__}) ZEventBase();
      if (event && !KeepNewEvent(event)) event = nullptr;
    } else {
      event = FindRoutClass(GetRoutClassRegistry(), type.c_str())->Create();
    }
    // If creation failed before the handle was taken, a leftover announcement would go to some
    // unrelated later event.
    m_bAnnounced = false;
    // An event with any other handle would leave saved references to this slot unresolved, so it
    // counts as a failure too.
    if (!event || event->m_Ref != ref + 1) {
      Log("Scene state: the event of slot %u (%s) could not be re-created; the load fails", slot,
          type.empty() ? "plain event" : type.c_str());
      return false;
    }
  }
  // Slots above the last saved one are absent from the save as well.
  for (; next < kEventSlots; ++next) DeleteEvent(LiveEventAt(next));
  return true;
}

void ZEventBuffer::Load(ISerializerStream* stream) {
  SavedState saved;
  // The && keeps ApplySaved from running unless the whole state was read and checked.
  m_bLoadOk = ReadSaved(stream, saved) && ApplySaved(saved);
}

}  // namespace vq
