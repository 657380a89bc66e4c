// Loading the animation resource: every size, offset and name is checked against its area
// before the database points into the buffer, so the look-ups and samplers may read in place
// without checks of their own.
#include <cmath>
#include <cstring>

#include "common/basic/ZByteOrder.h"
#include "engine/geomsextend/animation/database/ZAnimChunkTree.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/tracks/AnimTrackStream.h"

namespace vq {

namespace ZAnimDataBaseLoadLocal {

// Layout of the database block as byte offsets from its start, filled by ReadAreas. The offsets
// are 64-bit so that sums of 32-bit sizes from the file cannot wrap and pass the size check.
struct Areas {
  std::uint32_t count = 0;
  std::uint64_t headers = 0, keyData = 0, area2 = 0, names = 0, facial = 0, end = 0;  // offsets
  std::uint32_t keySize = 0, area2Size = 0, namesSize = 0, facialSize = 0;
};

// Returns false so that a check can report and leave in one statement. `error` may be null, and
// the message is then dropped.
bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// Reads without a bounds check; the caller must have shown that 4 bytes lie at `at`.
std::int32_t Word(const std::uint8_t* p, std::uint64_t at) {
  return static_cast<std::int32_t>(LoadLE32(p + at));
}

// Length of the NUL-terminated string at `at` within [at, end); -1 without a NUL.
std::int64_t TerminatedLength(const std::uint8_t* at, const std::uint8_t* end) {
  const void* nul = std::memchr(at, 0, static_cast<std::size_t>(end - at));
  return nul ? static_cast<const std::uint8_t*>(nul) - at : -1;
}

// Works out where each area starts from the head words alone and checks only that their sum fits
// the block. What the areas contain is left to Check.
bool ReadAreas(const std::uint8_t* block, std::size_t size, Areas* a, std::string* error) {
  if (size < ZAnimDataBase::kHeadWords * 4u)
    return Fail(error, "the database block of " + std::to_string(size) + " bytes is shorter than its head");
  const std::int32_t n = Word(block, 0);
  // Checked while still signed, since the cast below would turn -1 into a count of over four
  // billion.
  if (n < 0) return Fail(error, "the animation count " + std::to_string(n) + " is negative");
  a->count = static_cast<std::uint32_t>(n);
  a->keySize = LoadLE32(block + 4);
  a->area2Size = LoadLE32(block + 8);
  a->namesSize = LoadLE32(block + 12);
  a->facialSize = LoadLE32(block + 16);
  a->headers = ZAnimDataBase::kHeadWords * 4u;
  // Each area starts where the previous one ends. With 2 headers of 64 bytes and 100 bytes of key
  // data, the headers start at 52, the key data at 180 and area 2 at 280.
  a->keyData = a->headers + std::uint64_t(a->count) * sizeof(Animation::Header);
  a->area2 = a->keyData + a->keySize;
  a->names = a->area2 + a->area2Size;
  a->facial = a->names + a->namesSize;
  a->end = a->facial + a->facialSize;
  // A block longer than its areas is accepted; the bytes after the end are ignored.
  if (a->end > size)
    return Fail(error, "the database areas take " + std::to_string(a->end) + " bytes of a block of " +
                           std::to_string(size));
  return true;
}

// The name a message gives the stream of animation `index`: "animation 12: its bone track". Built
// only when a check fails, so a good resource's load allocates nothing per animation.
std::string StreamName(std::uint32_t index, const char* kind) {
  return "animation " + std::to_string(index) + ": its " + kind + " track";
}

// The compressed track stream at `offset` of the key data: its head, global part, block table
// and every bit read of the decoders (the 24-bit windows near the end included) inside the key
// data from `offset` on.
bool CheckStream(const std::uint8_t* keyData, std::uint32_t keySize, std::int32_t offset, int frames,
                 std::uint32_t index, const char* kind, std::string* error) {
  std::string why;
  // The subtraction needs an offset already known to lie inside the key data, otherwise it would
  // wrap to a huge length. Check's `stream` helper tests that before calling.
  if (!Animation::ValidateTrackStream(keyData + offset, keySize - std::uint32_t(offset), frames,
                                      error ? &why : nullptr))
    return Fail(error, StreamName(index, kind) + ": " + why);
  return true;
}

// Every track of a channel or facial stream fits the slot of its id.
bool CheckTrackKinds(const std::uint8_t* stream, Animation::TrackSlots slots, std::uint32_t index,
                     const char* kind, std::string* error) {
  int count = 0;
  // Reads the id list without a size, so CheckStream must have accepted this stream first. Both
  // uses in Check join the two calls with || in that order.
  const std::uint8_t* ids = Animation::ReadTrackIds(stream, &count);
  // The ids take two bytes each and are followed by one type byte per track: with 3 tracks the
  // types start 6 bytes after the ids.
  const std::uint8_t* types = ids + 2 * count;
  for (int k = 0; k < count; ++k) {
    const int id = Animation::TrackIdAt(ids, k);
    const int trackKind = Animation::TrackKind(types[k]);
    if (const char* wanted = Animation::TrackSlotMisfit(slots, id, trackKind))
      return Fail(error, StreamName(index, kind) + ": track " + std::to_string(id) + " is of kind " +
                             std::to_string(trackKind) + ", where its slot takes " + wanted);
  }
  return true;
}

// The event table at `offset` of the event area: its head and entries inside the area, each
// named entry's name inside the event-name area and terminated there.
bool CheckEventTable(const std::uint8_t* events, std::size_t eventsSize, const std::uint8_t* names,
                     std::size_t namesSize, std::int32_t offset, std::uint32_t index, std::string* error) {
  const auto which = [index] { return "animation " + std::to_string(index); };
  // The offset must be a multiple of 4 because GetEvents reads the entries in place. The 16 bytes
  // are the table's head, which must fit before its count can be read.
  if (offset < 0 || offset % 4 || std::uint64_t(offset) + 16 > eventsSize)
    return Fail(
        error, which() + ": its event table offset " + std::to_string(offset) + " lies outside the event area");
  const std::int32_t count = Word(events, std::uint64_t(offset));
  // The negative test comes first so that the widening cast sees a real count. A table at offset
  // 32 with 3 events needs 32 + 16 + 48 = 96 bytes.
  if (count < 0 || std::uint64_t(offset) + 16 + 16 * std::uint64_t(count) > eventsSize)
    return Fail(error, which() + ": its " + std::to_string(count) + " events run past the event area");
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint64_t entry = std::uint64_t(offset) + 16 + 16 * std::uint64_t(i);
    // The key is the entry's second word and the name offset its fourth. Without an event-name
    // area the names go unchecked, which is harmless because GetEventName then returns null before
    // using the offset.
    if (Word(events, entry + 4) != Animation::kNamedEventKey || !names) continue;
    const std::int32_t nameOffset = Word(events, entry + 12);
    if (nameOffset < 0 || std::uint64_t(nameOffset) >= namesSize)
      return Fail(error, which() + ": event " + std::to_string(i) + "'s name offset " +
                             std::to_string(nameOffset) + " lies outside the event-name area");
    // GetEventName hands out a bare pointer and FindNamedEvent runs strcmp on it, so the NUL must
    // lie inside the area.
    if (TerminatedLength(names + nameOffset, names + namesSize) < 0)
      return Fail(error, which() + ": event " + std::to_string(i) + "'s name runs past the event-name area");
  }
  return true;
}

// The animation-name table: count, pairs and names inside the table, names terminated and
// sorted as unsigned bytes (the binary search relies on the order).
bool CheckNameTable(const std::uint8_t* table, std::size_t size, std::string* error) {
  if (size < 4) return Fail(error, "the animation-name table is shorter than its count");
  const std::int32_t count = Word(table, 0);
  // Each entry is a pair of 32-bit words, 8 bytes, after the 4-byte count. The negative test must
  // precede the cast.
  if (count < 0 || 4 + 8 * std::uint64_t(count) > size)
    return Fail(error, "the animation-name table's " + std::to_string(count) + " entries run past the table");
  // Name offsets count from the end of the pairs, not from the start of the table: with 3 entries,
  // offset 0 is byte 28.
  const std::uint8_t* names = table + 4 + 8 * std::uint64_t(count);
  const std::uint8_t* end = table + size;
  const char* previous = nullptr;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t offset = Word(table, 4 + 8 * std::uint64_t(i));
    // The range tests come before TerminatedLength, which needs a start inside the table to get a
    // valid length.
    if (offset < 0 || offset >= end - names || TerminatedLength(names + offset, end) < 0)
      return Fail(error, "the animation-name table's name " + std::to_string(i) + " lies outside the table");
    const char* name = reinterpret_cast<const char*>(names + offset);
    // Only a descending step is refused, so equal names may follow each other. strcmp is usable
    // here because the name has just been shown to end inside the table.
    if (previous && std::strcmp(previous, name) > 0)
      return Fail(error, "the animation-name table is not sorted at name " + std::to_string(i));
    previous = name;
  }
  return true;
}

}  // namespace ZAnimDataBaseLoadLocal

// Three outcomes: a damaged tree clears the database and fails; a tree without a tag-4 child
// clears it but keeps the resource pointer and succeeds; otherwise Load decides.
bool ZAnimDataBase::LoadResource(const std::uint8_t* root, std::size_t rootSize, std::string* error) {
  Animation::ChunkView block;
  // FindRootChild writes its message without testing for null, so it gets a local string and the
  // caller's `error` may still be null.
  std::string message;
  if (!Animation::FindRootChild(root, rootSize, kTagDataBase, &block, &message)) {
    Clear();
    return ZAnimDataBaseLoadLocal::Fail(error, "the chunk tree: " + message);
  }
  if (!block.chunk) {
    Clear();
    m_pResource = root;
    m_nResourceSize = rootSize;
    return true;
  }
  return Load(block.data, block.dataSize, root, rootSize, error);
}

// Works in two phases: first clear, locate the side chunks and check everything, then set the
// fields. No field is set before the last check has passed, so a failure leaves the database as
// empty as Clear made it.
bool ZAnimDataBase::Load(const std::uint8_t* block, std::size_t size, const std::uint8_t* root,
                         std::size_t rootSize, std::string* error) {
  using namespace ZAnimDataBaseLoadLocal;
  Clear();
  Animation::ChunkView events, eventNames, nameTable;
  // Without a root all three views stay null, and Check then skips the event tables and the name
  // table.
  if (root) {
    std::string message;
    if (!Animation::FindRootChild(root, rootSize, kTagEvents, &events, &message) ||
        !Animation::FindRootChild(root, rootSize, kTagEventNames, &eventNames, &message) ||
        !Animation::FindRootChild(root, rootSize, kTagNameTable, &nameTable, &message))
      return Fail(error, "the chunk tree: " + message);
  }
  if (!Check(block, size, events.data, events.dataSize, eventNames.data, eventNames.dataSize, nameTable.data,
             nameTable.dataSize, error))
    return false;

  Areas a;
  // The result can be ignored: Check has just run the same call on the same block successfully.
  ReadAreas(block, size, &a, error);
  m_nHeaders = static_cast<std::int32_t>(a.count);
  // Points into the block, which is why the buffer must outlive the database. Empty areas become
  // null here and below, so a look-up can test the pointer alone.
  m_pHeaders = a.count ? reinterpret_cast<const Animation::Header*>(block + a.headers) : nullptr;
  m_pKeyData = a.keySize ? block + a.keyData : nullptr;
  m_nKeyDataSize = a.keySize;
  m_pArea2 = a.area2Size ? block + a.area2 : nullptr;
  m_nArea2Size = a.area2Size;
  m_nArea2Count = LoadLE32(block + 20);
  m_pNames = a.namesSize ? reinterpret_cast<const char*>(block + a.names) : nullptr;
  m_nNamesSize = a.namesSize;
  m_nNamesCount = LoadLE32(block + 24);
  m_FacialNames =
      ZPackedNameList(a.facialSize ? reinterpret_cast<const char*>(block + a.facial) : nullptr, a.facialSize);
  m_nFacialCount = LoadLE32(block + 28);
  m_HeadWord8 = LoadLE32(block + 32);
  for (int i = 0; i < 4; ++i) m_KeptWords[i] = LoadLE32(block + 36 + 4 * i);

  // Header i's name starts after the NUL of header i-1's.
  m_HeaderNames.resize(a.count);
  // Null when the name area is empty, but Check refuses an empty name area unless the count is 0,
  // and the loop then does not run.
  const char* name = m_pNames;
  for (std::uint32_t i = 0; i < a.count; ++i) {
    // For the bytes "run", NUL, "walk", NUL, header 0 gets offset 0 and header 1 gets offset 4.
    // strlen stays in the area because Check found a NUL for every name.
    m_HeaderNames[i] = name;
    name += std::strlen(name) + 1;
  }
  m_pEvents = events.data;
  m_nEventsSize = events.dataSize;
  m_pEventNames = eventNames.data;
  m_nEventNamesSize = eventNames.dataSize;
  m_pResource = root;
  m_nResourceSize = root ? rootSize : 0;
  m_pBlockCache = nullptr;
  return true;
}

// Validates the whole resource without changing the database. The order matters: the area layout
// comes first since everything else is located through it, then alignment, then contents. The
// first fault ends the check with its message.
bool ZAnimDataBase::Check(const std::uint8_t* block, std::size_t size, const std::uint8_t* events,
                          std::size_t eventsSize, const std::uint8_t* eventNames, std::size_t eventNamesSize,
                          const std::uint8_t* nameTable, std::size_t nameTableSize,
                          std::string* error) const {
  using namespace ZAnimDataBaseLoadLocal;
  Areas a;
  if (!ReadAreas(block, size, &a, error)) return false;
  // Headers, event tables and the name table are read as 32-bit words in place.
  if (reinterpret_cast<std::uintptr_t>(block) % 4 != 0)
    return Fail(error, "the database block is not 4-byte aligned");
  if (events && reinterpret_cast<std::uintptr_t>(events) % 4 != 0)
    return Fail(error, "the event area is not 4-byte aligned");
  if (nameTable && reinterpret_cast<std::uintptr_t>(nameTable) % 4 != 0)
    return Fail(error, "the animation-name table is not 4-byte aligned");

  // Names: N terminated names inside the name area.
  {
    const std::uint8_t* at = block + a.names;
    const std::uint8_t* end = at + a.namesSize;
    for (std::uint32_t i = 0; i < a.count; ++i) {
      // `at` can equal `end` when the names run out before the headers do; that counts as a
      // missing name, and an empty name area fails here for the first animation.
      const std::int64_t length = at < end ? TerminatedLength(at, end) : -1;
      if (length < 0)
        return Fail(error, "the name of animation " + std::to_string(i) + " runs past the name area");
      at += length + 1;
    }
  }
  // A final NUL is enough to keep any name in the list from running past its end.
  if (a.facialSize && block[a.facial + a.facialSize - 1] != 0)
    return Fail(error, "the last facial channel name runs past its list");

  // Headers: frame counts, track offsets and event tables.
  const Animation::Header* headers = reinterpret_cast<const Animation::Header*>(block + a.headers);
  // The key data starts at 52 + 64 * N, a multiple of 4 from the aligned block, so an offset that
  // is a multiple of 4 is aligned in memory too.
  const std::uint8_t* keyData = block + a.keyData;
  for (std::uint32_t i = 0; i < a.count; ++i) {
    const Animation::Header& h = headers[i];
    const auto which = [i] { return "animation " + std::to_string(i); };
    // At least one frame is required. The count also goes to the stream validator and sets the
    // size of the raw keys below.
    if (h.m_nFrames < 1) return Fail(error, which() + " has " + std::to_string(h.m_nFrames) + " frames");
    // A channel fades in over this many frames; a fade cannot run backwards.
    if (!(h.m_fBlendIn >= 0.0f) || !std::isfinite(h.m_fBlendIn))
      return Fail(error, which() + " has a blend-in of " + std::to_string(h.m_fBlendIn) + " frames");
    // Tests that a range of `bytes` from `offset` lies in the key data. A negative offset is
    // refused before the cast, and the 64-bit sum cannot wrap for a small length.
    auto inKeys = [&](std::int32_t offset, std::uint64_t bytes) {
      return offset >= 0 && std::uint64_t(offset) + bytes <= a.keySize;
    };
    // Checks the offset before CheckStream, which subtracts it from the key-data size. One byte is
    // asked for, so an offset equal to the size is refused.
    auto stream = [&](std::int32_t offset, const char* kind) {
      if (!inKeys(offset, 1))
        return Fail(error, which() + ": its " + kind + " track offset " + std::to_string(offset) +
                               " lies outside the key data");
      return CheckStream(keyData, a.keySize, offset, h.m_nFrames, i, kind, error);
    };
    if (h.m_Flags & Animation::kFlagRawKeys) {
      // The bone list and the raw keys take the offsets the channel and bone tracks use.
      if (h.m_Flags & (Animation::kFlagChannelTrack | Animation::kFlagBoneTracks))
        return Fail(error, which() + ": raw keys go with neither a channel track nor bone tracks");
      // The first 4 bytes hold the bone count and must be in range before it is read. HasBoneTrack
      // later walks this list with no bounds check.
      if (!inKeys(h.m_Offset16, 4) || h.m_Offset16 % 4)
        return Fail(error, which() + ": its bone list offset " + std::to_string(h.m_Offset16) +
                               " lies outside the key data");
      const std::int32_t bones = Word(keyData, std::uint64_t(h.m_Offset16));
      if (bones < 0 || !inKeys(h.m_Offset16, 4 + 4 * std::uint64_t(bones)))
        return Fail(error,
                    which() + ": its bone list of " + std::to_string(bones) + " bones runs past the key data");
      // Raw keys take 28 bytes per bone and frame: 20 bones over 30 frames need 16800 bytes from
      // m_Offset20.
      if (!inKeys(h.m_Offset20, std::uint64_t(bones) * std::uint64_t(h.m_nFrames) * 28) || h.m_Offset20 % 4)
        return Fail(error, which() + ": its raw keys run past the key data");
    } else {
      // With this flag an offset of -1 is a fault, unlike for the other tracks: HasBoneTrack
      // reports channel bones from the flag alone, so the stream has to exist.
      if ((h.m_Flags & Animation::kFlagChannelTrack) &&
          (!stream(h.m_Offset16, "channel") ||
           !CheckTrackKinds(keyData + h.m_Offset16, Animation::TrackSlots::kChannel, i, "channel", error)))
        return false;
      // Here -1 is allowed and means no bone stream; HasBoneTrack tests for it as well.
      if ((h.m_Flags & Animation::kFlagBoneTracks) && h.m_Offset20 != -1 && !stream(h.m_Offset20, "bone"))
        return false;
    }
    // A raw-key animation's root offset is left unchecked. HasBoneTrack, for one, answers from the
    // bone list in that case and does not look at it.
    if (h.m_RootTrackOffset != -1 && !(h.m_Flags & Animation::kFlagRawKeys) &&
        !stream(h.m_RootTrackOffset, "root"))
      return false;
    // Not tied to the raw-key test, so a raw-key animation's facial stream is checked as well.
    if ((h.m_Flags & Animation::kFlagFacialTrack) && h.m_FacialTrackOffset != -1 &&
        (!stream(h.m_FacialTrackOffset, "facial") ||
         !CheckTrackKinds(keyData + h.m_FacialTrackOffset, Animation::TrackSlots::kFacial, i, "facial", error)))
      return false;
    // Without an event area the offsets are not checked, and GetEventCount and GetEvents then
    // return 0 and null whatever the offset.
    if (events && h.m_EventOffset != -1 &&
        !CheckEventTable(events, eventsSize, eventNames, eventNamesSize, h.m_EventOffset, i, error))
      return false;
  }
  // The name table is optional, but a damaged one refuses the whole resource.
  if (nameTable && !CheckNameTable(nameTable, nameTableSize, error)) return false;
  return true;
}

}  // namespace vq
