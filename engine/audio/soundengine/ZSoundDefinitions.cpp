/*
 * Checks a sound-definition block once, then answers lookups in it by byte offset. Attach works in
 * layers: the tables of each kind, every record's name and controllers, the fields particular to
 * its kind, and last the sound-mapping matrix and the header's references. Later layers rely on
 * the ranges and kinds that earlier ones established, so their order matters. What remains is a
 * list of records sorted by offset, which the getters search before they read the block directly.
 * The block is not copied: its owner must keep it in place until Detach or the next Attach.
 */
#include "engine/audio/soundengine/ZSoundDefinitions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/basic/ZByteOrder.h"
#include "engine/audio/soundengine/ZAudioControllerRecords.h"

namespace vq {
namespace {

// Checks a whole block; every check names the damaged place.
class BlockChecker {
 public:
  BlockChecker(const std::uint8_t* block, std::uint32_t size, std::string& error)
      : m_block(block), m_size(size), m_error(error) {}

  template <class... Args>
  bool Fail(const char* format, Args... args) {
    // A longer message is cut to fit the buffer. The false result lets a check report and leave in
    // one return statement.
    char text[300];
    std::snprintf(text, sizeof text, format, args...);
    m_error = text;
    return false;
  }
  // [offset, offset + bytes) lies inside the block.
  bool Inside(std::uint64_t offset, std::uint64_t bytes) const { return offset + bytes <= m_size; }
  // Neither reader checks its range; the caller must have established with Inside, or through the
  // record's minimum size, that the bytes exist.
  std::uint32_t U32(std::uint32_t at) const { return LoadLE32(m_block + at); }
  std::uint16_t U16(std::uint32_t at) const { return LoadLE16(m_block + at); }

  // A zero-terminated text of at most kSndMaxNameLength bytes inside the block.
  bool Name(std::uint32_t id, const char* what, std::uint32_t owner) {
    if (id == 0) return true;
    if (id >= m_size) return Fail("%s of record %u: name %u lies beyond the block", what, owner, id);
    // One byte more than the longest name is searched, to leave room for the terminator. With only
    // 10 bytes left in the block the search covers those 10, and the size of the room afterwards
    // tells an overlong name from one cut off by the block's end.
    const std::uint32_t room = std::min<std::uint32_t>(m_size - id, kSndMaxNameLength + 1);
    for (std::uint32_t i = 0; i < room; ++i)
      if (m_block[id + i] == 0) return true;
    if (room > kSndMaxNameLength) return Fail("%s of record %u: name %u is longer than 255 bytes", what, owner, id);
    return Fail("%s of record %u: name %u runs past the end of the block", what, owner, id);
  }

  const std::uint8_t* m_block;
  std::uint32_t m_size;
  std::string& m_error;
};

}  // namespace

// The bytes that must remain in the block from a record's start before Attach reads its fields. A
// kind without a case of its own needs 20, enough for a name id at +8, a controller count at +12
// and a controller table id at +16.
std::uint32_t SoundRecordMinimumSize(std::uint32_t kind) {
  switch (kind) {
    case kSndKindSound: return 43;
    case kSndKindList: return 36;
    case kSndKindSequence: return 30;
    case kSndKindSample: return 28;
    case kSndKindMaterialA:
    case kSndKindMaterialB: return 24;
    case kSndKindGroup: return 76;
    default: return 20;
  }
}

// Null gives 0, so the result of a failed lookup can be passed in without a test.
std::uint32_t ZSoundDefinitions::Kind(const std::uint8_t* record) { return record ? LoadLE32(record) : 0; }

bool ZSoundDefinitions::Attach(std::uint8_t* block, std::uint32_t size, std::string& error) {
  // Detaching first and setting the members only at the very end means that a refused block leaves
  // the object empty, never half filled.
  Detach();
  BlockChecker c(block, size, error);
  if (!block || size < 4) return c.Fail("the block is empty or shorter than its header offset");
  const std::uint32_t header = c.U32(0);
  if (!c.Inside(header, kSndHeaderSize)) return c.Fail("header at %u runs past the block of %u bytes", header, size);
  std::vector<Listed> listed;
  std::uint32_t counts[kSndKindCount];
  for (std::uint32_t k = 0; k < kSndKindCount; ++k) {
    // The header holds two parallel arrays of words, counts from +12 and table offsets from +112.
    // Kind 2 has its count at +20 and its table at +120.
    counts[k] = c.U32(header + 12 + 4 * k);
    const std::uint32_t table = c.U32(header + 112 + 4 * k);
    if (counts[k] == 0) continue;
    // The product is taken in 64 bits: 1,073,741,824 records of 4 bytes would wrap to 0 in 32 bits
    // and pass the check.
    if (table == 0 || !c.Inside(table, std::uint64_t(counts[k]) * 4))
      return c.Fail("table of kind %u (%u records at %u) runs past the block", k, counts[k], table);
    const std::uint32_t least = SoundRecordMinimumSize(k);
    for (std::uint32_t i = 0; i < counts[k]; ++i) {
      const std::uint32_t at = c.U32(table + 4 * i);
      if (at == 0 || !c.Inside(at, least)) return c.Fail("record %u of kind %u at %u runs past the block", i, k, at);
      // The record's own kind word must agree with the table that lists it, because the getters
      // later decide by that word how to read the record.
      if (c.U32(at) != k) return c.Fail("record at %u is listed as kind %u but is kind %u", at, k, c.U32(at));
      listed.push_back({at, k, true});
    }
  }
  // Sorting serves two purposes: records listed twice become neighbours, and kindAt can use a
  // binary search.
  std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) { return a.offset < b.offset; });
  for (std::size_t i = 1; i < listed.size(); ++i)
    if (listed[i].offset == listed[i - 1].offset) return c.Fail("record at %u is listed twice", listed[i].offset);
  // Gives the kind of the definition record that starts exactly at this offset, or -1 for 0, an
  // offset into the middle of a record or one no table lists. The signed 64-bit result keeps -1
  // apart from every 32-bit kind.
  auto kindAt = [&](std::uint32_t id) -> std::int64_t {
    auto it = std::lower_bound(listed.begin(), listed.end(), id,
                               [](const Listed& l, std::uint32_t v) { return l.offset < v; });
    return it != listed.end() && it->offset == id ? std::int64_t(it->kind) : -1;
  };
  // The whole capacity must lie inside the block, not just the entries in use. A count of 3 with a
  // capacity of 8 needs 32 bytes of storage; a capacity of 0 needs none, and the count must then
  // be 0 too.
  auto handleArray = [&](std::uint32_t record, std::uint32_t field, const char* what) {
    const std::uint32_t storage = c.U32(record + field + snd::kArrayStorage);
    const std::uint32_t count = c.U16(record + field + snd::kArrayCount);
    const std::uint32_t capacity = c.U16(record + field + snd::kArrayCapacity);
    if (count > capacity) return c.Fail("%s of record %u counts %u above its capacity", what, record, count);
    if (capacity && (storage == 0 || !c.Inside(storage, std::uint64_t(capacity) * 4)))
      return c.Fail("%s of record %u: storage at %u runs past the block", what, record, storage);
    return true;
  };

  // Controller tables (of every kind but samples): every entry is 0 or a controller record with its type number inside the
  // block. They join the listed records so GetRecordAnyKind can find them.
  std::vector<Listed> controllers;
  // Collects each controller record whose type has no known layout, once, however many tables name
  // it. Only its type number can be checked.
  std::vector<std::uint32_t> unknown;
  for (const Listed& l : listed) {
    if (!c.Name(c.U32(l.offset + snd::kName), "name", l.offset)) return false;
    if (l.kind == kSndKindSample) continue;  // a sample's +12 holds its flags
    const std::uint32_t count = c.U16(l.offset + snd::kControllerCount);
    const std::uint32_t table = c.U32(l.offset + snd::kControllerTable);
    if (count == 0) continue;
    if (table == 0 || !c.Inside(table, std::uint64_t(count) * 4))
      return c.Fail("controller table of record %u (%u entries at %u) runs past the block", l.offset, count, table);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t at = c.U32(table + 4 * i);
      if (at == 0) continue;
      if (!c.Inside(at, 4)) return c.Fail("controller %u of record %u at %u runs past the block", i, l.offset, at);
      // Whatever the table names is read as a controller of its first word's type, a
      // definition record too.
      const std::int32_t type = std::int32_t(c.U32(at));
      if (const ZAudioControllerLayout* layout = FindAudioControllerLayout(type)) {
        if (!c.Inside(at, layout->size))
          return c.Fail("controller %u of record %u at %u (type %d, %s) runs past the block: it holds %u bytes", i,
                        l.offset, at, type, layout->name, layout->size);
      } else if (std::find(unknown.begin(), unknown.end(), at) == unknown.end()) {
        unknown.push_back(at);
      }
      // Controllers stay in a list of their own for now: adding them to the listed records would
      // invalidate the loop above and make kindAt accept them as definitions. An offset that is
      // already a definition is not added again.
      if (kindAt(at) < 0) controllers.push_back({at, c.U32(at), false});
    }
  }

  // Material records of both kinds share one numbering, which gives the matrix its number of rows
  // and columns.
  const std::uint32_t materials = counts[kSndKindMaterialA] + counts[kSndKindMaterialB];
  for (const Listed& l : listed) {
    const std::uint32_t r = l.offset;
    switch (l.kind) {
      case kSndKindSound: {
        const std::uint32_t sample = c.U32(r + snd::kSoundSample);
        // A sound may have no sample (0), but a sample it names must be a listed sample record.
        if (sample && kindAt(sample) != kSndKindSample)
          return c.Fail("sound %u: sample %u is not a sample record", r, sample);
        break;
      }
      case kSndKindList: {
        if (!handleArray(r, snd::kListVariations, "variations")) return false;
        const std::uint32_t storage = c.U32(r + snd::kListVariations);
        const std::uint32_t count = c.U16(r + snd::kListVariations + snd::kArrayCount);
        for (std::uint32_t i = 0; i < count; ++i) {
          const std::uint32_t v = c.U32(storage + 4 * i);
          const std::int64_t kind = kindAt(v);
          // An empty variation (0) is accepted; anything else must be the exact start of a
          // definition.
          if (v && (kind < 0 || kind >= kSndKindCount))
            return c.Fail("list %u: variation %u (%u) is not a definition", r, i, v);
        }
        break;
      }
      case kSndKindSequence: {
        const std::uint32_t segments = c.U32(r + snd::kSequenceSegments);
        const std::uint32_t count = c.U16(r + snd::kSequenceCount);
        // Segments lie one after another in the block itself rather than behind a table of
        // offsets, so one range check covers them all.
        if (count && (segments == 0 || !c.Inside(segments, std::uint64_t(count) * kSndSegmentSize)))
          return c.Fail("sequence %u: %u segments at %u run past the block", r, count, segments);
        for (std::uint32_t i = 0; i < count; ++i) {
          const std::uint32_t at = segments + kSndSegmentSize * i;
          const std::uint32_t type = c.U32(at);
          const std::uint32_t sound = c.U32(at + 8);
          if (type < 1 || type > 4) return c.Fail("sequence %u: segment %u has type %u", r, i, type);
          // A type-3 segment names a speech variation by number, the others a definition.
          if (type != 3 && sound && (kindAt(sound) < 0 || kindAt(sound) >= kSndKindCount))
            return c.Fail("sequence %u: segment %u names %u, not a definition", r, i, sound);
        }
        break;
      }
      case kSndKindMaterialA:
      case kSndKindMaterialB: {
        const std::uint32_t index = c.U32(r + snd::kMaterialIndex);
        // Indices start at 1; GetMappedSound subtracts 1 and relies on this range to stay inside
        // the matrix.
        if (index < 1 || index > materials)
          return c.Fail("material sound %u: index %u outside 1 to %u", r, index, materials);
        break;
      }
      case kSndKindGroup: {
        if (!handleArray(r, snd::kGroupSubGroups, "sub-groups") || !handleArray(r, snd::kGroupMembers, "members"))
          return false;
        const std::uint32_t storage = c.U32(r + snd::kGroupSubGroups);
        const std::uint32_t count = c.U16(r + snd::kGroupSubGroups + snd::kArrayCount);
        for (std::uint32_t i = 0; i < count; ++i) {
          const std::uint32_t g = c.U32(storage + 4 * i);
          // Unlike a list's variation, a sub-group entry of 0 is refused, as no record starts
          // there.
          if (kindAt(g) != kSndKindGroup) return c.Fail("group %u: sub-group %u (%u) is not a group", r, i, g);
        }
        if (!c.Name(c.U32(r + snd::kGroupName), "group name", r)) return false;
        // Walking up from any group meets a root within as many steps as there are groups.
        std::uint32_t at = r;
        for (std::uint32_t step = 0;; ++step) {
          const std::uint32_t parent = c.U32(at + snd::kGroupParent);
          if (parent == 0) break;
          if (kindAt(parent) != kSndKindGroup) return c.Fail("group %u: parent %u is not a group", at, parent);
          // With 3 groups, a chain without a cycle finds its root by step 2. Still having a parent
          // at step 3 means that four groups were visited, so one came up twice.
          if (step >= counts[kSndKindGroup]) return c.Fail("group %u: its parent chain is a cycle", r);
          at = parent;
        }
        break;
      }
      default: break;
    }
  }

  const std::uint32_t matrix = c.U32(header + 0);
  if (matrix) {
    const std::uint64_t entries = std::uint64_t(materials) * materials;
    if (!c.Inside(matrix, entries * 4))
      return c.Fail("sound-mapping matrix at %u (%u by %u) runs past the block", matrix, materials, materials);
    for (std::uint64_t i = 0; i < entries; ++i) {
      // The narrowing to 32 bits loses nothing, since the whole matrix was just found to lie
      // inside a block whose size is 32-bit.
      const std::uint32_t sound = c.U32(matrix + std::uint32_t(4 * i));
      if (sound && (kindAt(sound) < 0 || kindAt(sound) >= kSndKindCount))
        return c.Fail("sound-mapping matrix entry %u names %u, not a definition", unsigned(i), sound);
    }
  }
  if (!c.Name(c.U32(header + 4), "stream file", header)) return false;
  const std::uint32_t defaultGroup = c.U32(header + 8);
  if (defaultGroup && kindAt(defaultGroup) != kSndKindGroup)
    return c.Fail("default group %u is not a group record", defaultGroup);

  // Controllers join only now that all references to definitions are checked. Several tables may
  // name the same controller, so the list is sorted again and repeats are dropped; they share
  // offset and type, so it does not matter which one stays.
  listed.insert(listed.end(), controllers.begin(), controllers.end());
  std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) { return a.offset < b.offset; });
  listed.erase(std::unique(listed.begin(), listed.end(),
                           [](const Listed& a, const Listed& b) { return a.offset == b.offset; }),
               listed.end());
  // Every check has passed, and only from here on do lookups see the block.
  m_pBlock = block;
  m_nSize = size;
  m_nHeader = header;
  m_listed = std::move(listed);
  m_unknownControllers = std::move(unknown);
  return true;
}

void ZSoundDefinitions::Detach() {
  m_pBlock = nullptr;
  m_nSize = 0;
  m_nHeader = 0;
  m_listed.clear();
  m_unknownControllers.clear();
}

const ZSoundDefinitions::Listed* ZSoundDefinitions::Find(ZSoundDefinitionId id) const {
  // Needs the list in offset order. An offset between two records finds the later one, and the
  // comparison then rejects it.
  auto it = std::lower_bound(m_listed.begin(), m_listed.end(), id,
                             [](const Listed& l, std::uint32_t v) { return l.offset < v; });
  return it != m_listed.end() && it->offset == id ? &*it : nullptr;
}

std::uint8_t* ZSoundDefinitions::GetBlockPointer(ZSoundDefinitionId offset) const {
  // Checks the range only, not that a record starts there. An offset equal to the block's size
  // gives the pointer just past its end, which must not be read.
  if (!m_pBlock || offset == 0 || offset > m_nSize) return nullptr;
  return m_pBlock + offset;
}

std::uint8_t* ZSoundDefinitions::GetSoundRecord(ZSoundDefinitionId id) const {
  const Listed* l = Find(id);
  // The definition flag is needed because a controller's type number can equal a definition kind;
  // without it a controller could pass for a sound record.
  if (!l || !l->definition || l->kind >= kSndKindCount) return nullptr;
  return m_pBlock + id;
}

std::uint8_t* ZSoundDefinitions::GetRecordAnyKind(ZSoundDefinitionId id) const {
  const Listed* l = Find(id);
  // Controllers are found here as well, and for them the kind is the type number read when the
  // block was attached.
  if (!l || l->kind >= kSndAnyKindLimit) return nullptr;
  return m_pBlock + id;
}

std::uint32_t ZSoundDefinitions::GetRecordCount(std::uint32_t kind) const {
  if (!m_pBlock || kind >= kSndKindCount) return 0;
  return LoadLE32(m_pBlock + m_nHeader + 12 + 4 * kind);
}

std::uint8_t* ZSoundDefinitions::GetRecordByIndex(std::uint32_t kind, std::uint32_t i) const {
  // With no block the count is 0, so this test covers that case too. The table and its entries
  // need no further check after Attach.
  if (i >= GetRecordCount(kind)) return nullptr;
  const std::uint32_t table = LoadLE32(m_pBlock + m_nHeader + 112 + 4 * kind);
  return m_pBlock + LoadLE32(m_pBlock + table + 4 * i);
}

std::uint8_t* ZSoundDefinitions::GetSampleRecord(const std::uint8_t* record) const {
  if (!record || !m_pBlock) return nullptr;
  const std::uint32_t kind = Kind(record);
  if (kind == kSndKindSample) return const_cast<std::uint8_t*>(record);
  if (kind != kSndKindSound) return nullptr;
  // A sound without a sample gives id 0, which finds no record, so the result is null. The record
  // passed in must point into the attached block, as its fields are read without a search.
  std::uint8_t* sample = GetSoundRecord(LoadLE32(record + snd::kSoundSample));
  return Kind(sample) == kSndKindSample ? sample : nullptr;
}

float ZSoundDefinitions::GetSampleLength(const std::uint8_t* sample) {
  if (!sample) return 0.0f;
  // A damaged length (negative, not a number, endless) is no length: the sounds that play it
  // take the engine's shortest time instead of a remaining time that never runs out.
  const float length = LoadLEFloat(sample + snd::kSampleLength);
  return std::isfinite(length) && length > 0.0f ? length : 0.0f;
}

float ZSoundDefinitions::GetSoundLength(ZSoundDefinitionId id) const {
  // Each step passes a null on, so an unknown id, or a record that is neither a sound nor a
  // sample, ends as length 0.
  return GetSampleLength(GetSampleRecord(GetSoundRecord(id)));
}

bool ZSoundDefinitions::GetSampleFlag(ZSoundDefinitionId id) const {
  const std::uint8_t* sample = GetSampleRecord(GetSoundRecord(id));
  // The flag is the lowest bit of the word; the remaining bits are masked off.
  return sample && (LoadLE32(sample + snd::kSampleWave) & 1u) != 0;
}

ZSoundDefinitionId ZSoundDefinitions::GetMappedSound(ZSoundDefinitionId a, ZSoundDefinitionId b) const {
  if (!m_pBlock) return 0;
  const std::uint32_t matrix = LoadLE32(m_pBlock + m_nHeader);
  const std::uint8_t* ra = GetSoundRecord(a);
  const std::uint8_t* rb = GetSoundRecord(b);
  if (!matrix || !ra || !rb) return 0;
  auto material = [](const std::uint8_t* r) { return Kind(r) == kSndKindMaterialA || Kind(r) == kSndKindMaterialB; };
  if (!material(ra) || !material(rb)) return 0;
  const std::uint32_t n = GetRecordCount(kSndKindMaterialA) + GetRecordCount(kSndKindMaterialB);
  const std::uint32_t i = LoadLE32(ra + snd::kMaterialIndex) - 1;
  const std::uint32_t j = LoadLE32(rb + snd::kMaterialIndex) - 1;
  // The smaller index picks the row, so the order of the two materials does not matter and only
  // one half of the matrix is read. With 4 materials, indices 3 and 1 become 2 and 0 and give
  // entry 4 * 0 + 2 = 2, the same as 1 and 3.
  const std::uint32_t entry = n * std::min(i, j) + std::max(i, j);
  return LoadLE32(m_pBlock + matrix + 4 * entry);
}

const char* ZSoundDefinitions::GetStreamFileName() const {
  if (!m_pBlock) return "";
  const std::uint32_t name = LoadLE32(m_pBlock + m_nHeader + 4);
  // Attach has found the terminator of this name. The text stays in the block, so the pointer
  // lasts only as long as the block does.
  return name ? reinterpret_cast<const char*>(m_pBlock + name) : "";
}

ZSoundDefinitionId ZSoundDefinitions::GetDefaultGroup() const {
  return m_pBlock ? LoadLE32(m_pBlock + m_nHeader + 8) : 0;
}

const char* ZSoundDefinitions::GetName(ZSoundDefinitionId nameId) const {
  if (!m_pBlock || nameId == 0 || nameId >= m_nSize) return nullptr;
  const std::uint8_t* text = m_pBlock + nameId;
  // The id comes from the caller and need not be one that Attach checked, so the terminator is
  // searched for again within the same length limit. Null marks a missing or unterminated name,
  // where GetStreamFileName gives an empty text.
  const std::uint32_t room = std::min<std::uint32_t>(m_nSize - nameId, kSndMaxNameLength + 1);
  for (std::uint32_t i = 0; i < room; ++i)
    if (text[i] == 0) return reinterpret_cast<const char*>(text);
  return nullptr;
}

ZSoundDefinitionId ZSoundDefinitions::IdOf(const std::uint8_t* record) const {
  // The block's first byte gives 0, because offset 0 stands for no record; a pointer outside the
  // block gives 0 as well.
  if (!m_pBlock || record <= m_pBlock || record > m_pBlock + m_nSize) return 0;
  return ZSoundDefinitionId(record - m_pBlock);
}

}  // namespace vq
