/*
 * Turns two borrowed memory blocks into a decoded scene tree, or into an error text and an empty
 * view. Attach first has CheckHeader and CheckBufOffsets test the tables against their blocks,
 * then DecodeClasses fills m_classes, and DecodeGeoms walks the geom list into m_geoms and
 * compares it with the class counts. The stages must keep this order, because later ones read
 * without a new test what earlier ones have checked. The accessors go on reading the same blocks,
 * which must stay unchanged while the view is attached.
 */
#include "engine/enginedata/package/ZGmsView.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>

#include "common/basic/ZByteOrder.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"

namespace vq {

// Declared apart from the definition to carry the attribute, which lets the compiler check each
// call's arguments against its format string.
static std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
static std::string Format(const char* format, ...) {
  // vsnprintf ends the text inside the buffer, so a message with a very long geom name is cut at
  // 511 characters.
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  return line;
}

// True when [offset, offset + length) lies inside a block of `size` bytes.
static bool Fits(std::uint64_t offset, std::uint64_t length, std::size_t size) {
  // Subtracting after the first test avoids offset + length, which could wrap around. A length of
  // 0 at the very end of the block still fits.
  return offset <= size && length <= size - offset;
}

// Frees neither block, as the view does not own them. The geoms go too, since their names point
// into buf.
void ZGmsView::Clear() {
  m_gms = m_buf = nullptr;
  m_gmsSize = m_bufSize = 0;
  m_geoms.clear();
  m_classes.clear();
  m_rootChildren = 0;
  m_kindTables = 0;
}

// Makes no range test: the caller must already know that the four bytes lie inside the gms.
std::uint32_t ZGmsView::GmsWord(std::size_t byteOffset) const { return LoadLE32(m_gms + byteOffset); }

std::uint32_t ZGmsView::HeaderWord(int word) const {
  if (!m_gms || word < 0 || word >= kGmsHeaderWords) return 0;
  return GmsWord(std::size_t(word) * 4);
}

// When only the records run past the end, count keeps the value read, so the caller can name it in
// its message; it is 0 when the count word itself does not fit. With offset 72, 8-byte records and
// a count of 3, the gms needs at least 72 + 4 + 24 = 100 bytes.
bool ZGmsView::GmsTableFits(std::uint32_t offset, std::uint64_t recordSize, std::uint32_t& count) const {
  count = 0;
  if (!Fits(offset, 4, m_gmsSize)) return false;
  count = GmsWord(offset);
  return Fits(std::uint64_t(offset) + 4, std::uint64_t(count) * recordSize, m_gmsSize);
}

bool ZGmsView::CheckHeader(std::string& what) {
  // Must come first: HeaderWord checks the word number but not whether the block is long enough to
  // hold it.
  if (m_gmsSize < kGmsHeaderWords * 4) {
    what = Format("%zu bytes: too short for the %d-word header", m_gmsSize, int(kGmsHeaderWords));
    return false;
  }
  std::uint32_t count = 0;
  const std::uint32_t list = HeaderWord(kGmsGeomList);
  if (!GmsTableFits(list, 8, count)) {
    what = Format("the geom list at %u (%u entries) runs past the %zu bytes of geom data", list, count,
                  m_gmsSize);
    return false;
  }
  if (count > kGmsMaxGeoms) {
    what = Format("%u geoms are more than the %u a scene may hold (its geom buffer has %u records, %u of "
                  "them kept for the root and the geoms made while it runs)",
                  count, kGmsMaxGeoms, kMaxGeomRecords, kSpareGeomRecords);
    return false;
  }
  const std::uint32_t classes = HeaderWord(kGmsClassTable);
  if (!GmsTableFits(classes, 12, count)) {
    what = Format("the class table at %u (%u entries) runs past the %zu bytes of geom data", classes, count,
                  m_gmsSize);
    return false;
  }
  const std::uint32_t tableA = HeaderWord(kGmsStaticTableA);
  if (!GmsTableFits(tableA, 12, count) || count > kGmsMaxStaticA) {
    what = Format("static table A at %u (%u entries) %s", tableA, count,
                  count > kGmsMaxStaticA ? "holds more than 254 entries" : "runs past the geom data");
    return false;
  }
  const std::uint32_t tableB = HeaderWord(kGmsStaticTableB);
  // From here on a header word of 0 means the table is absent. The geom list, the class table and
  // static table A have no such case and must be there.
  if (tableB != 0 && !GmsTableFits(tableB, 8, count)) {
    what = Format("static table B at %u (%u entries) runs past the geom data", tableB, count);
    return false;
  }
  const std::uint32_t lights = HeaderWord(kGmsLightLists);
  if (lights != 0 && !GmsTableFits(lights, 1, count)) {
    what = Format("the light-list block at %u (%u bytes) runs past the geom data", lights, count);
    return false;
  }
  const std::uint32_t navigation = HeaderWord(kGmsNavigation);
  if (navigation != 0 && !GmsTableFits(navigation, 1, count)) {
    what = Format("the navigation block at %u (%u bytes) runs past the geom data", navigation, count);
    return false;
  }
  const std::uint32_t shadows = HeaderWord(kGmsStaticShadows);
  if (shadows != 0 && !GmsTableFits(shadows, 1, count)) {
    what = Format("the static-shadow block at %u (%u bytes) runs past the geom data", shadows, count);
    return false;
  }
  if (HeaderWord(kGmsHighestGeomId) > kGmsMaxGeomId) {
    what = Format("the highest geom id %u is beyond %u", HeaderWord(kGmsHighestGeomId), kGmsMaxGeomId);
    return false;
  }
  // The record-kind tables are not tested here, because their number follows from the group geoms;
  // DecodeGeoms tests each one when it is first used.
  return true;
}

// Checks of the buf offsets in the header; `what` names the fault.
static bool CheckBufOffsets(const ZGmsView& view, const std::uint8_t* buf, std::size_t bufSize,
                            std::string& what) {
  if (view.EventBytes() > bufSize) {
    what = Format("%u bytes of stored event data are more than the %zu bytes of the scene data block",
                  view.EventBytes(), bufSize);
    return false;
  }
  if (!Fits(view.MaterialTableOffset(), 24, bufSize)) {
    what = Format("the material table at buf offset %u runs past the %zu bytes of the scene data block",
                  view.MaterialTableOffset(), bufSize);
    return false;
  }
  const std::uint32_t dynamics = view.DynamicsBlockOffset();
  // Here 0xFFFFFFFF means none and 0 is an ordinary offset, while for the game data and the weapon
  // tables 0 means none. Only the start of the block is tested, not its length.
  if (dynamics != kGmsNoBufOffset && dynamics >= bufSize) {
    what = Format("the dynamics block at buf offset %u lies past the scene data block", dynamics);
    return false;
  }
  if (view.GameDataOffset() >= bufSize && view.GameDataOffset() != 0) {
    what =
        Format("the game-data block at buf offset %u lies past the scene data block", view.GameDataOffset());
    return false;
  }
  // Held in 64 bits so that adding table sizes cannot wrap. A table at 100 with 2 records puts the
  // next one at 100 + 4 + 24 = 128.
  std::uint64_t at = view.WeaponTablesOffset();
  if (at != 0) {
    for (int t = 0; t < 3; ++t) {
      // Each table is located by the count of the one before it, so the count word must be shown
      // to fit before it is read.
      if (!Fits(at, 4, bufSize)) {
        what = Format("weapon table %d at buf offset %llu lies past the scene data block", t,
                      static_cast<unsigned long long>(at));
        return false;
      }
      const std::uint32_t n = LoadLE32(buf + at);
      if (!Fits(at + 4, std::uint64_t(n) * 12, bufSize)) {
        what = Format("weapon table %d at buf offset %llu (%u records) runs past the scene data block", t,
                      static_cast<unsigned long long>(at), n);
        return false;
      }
      at += 4 + std::uint64_t(n) * 12;
    }
  }
  return true;
}

bool ZGmsView::DecodeClasses(std::string& what) {
  std::uint32_t count = 0;
  const std::uint32_t at = HeaderWord(kGmsClassTable);
  // CheckHeader has already accepted this table, so the call only fetches the count, and the
  // reserve below is bounded by the size of the gms.
  GmsTableFits(at, 12, count);
  m_classes.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t e = std::size_t(at) + 4 + std::size_t(i) * 12;
    const ZGmsClassCount c{static_cast<std::int32_t>(GmsWord(e)), GmsWord(e + 4), GmsWord(e + 8)};
    if (c.statics > c.instances) {
      what = Format("class table entry %u (class 0x%x) counts %u static geoms of %u", i,
                    static_cast<std::uint32_t>(c.classConstant), c.statics, c.instances);
      return false;
    }
    // A class constant may occur in several entries; they are kept apart here and summed in
    // DecodeGeoms.
    m_classes.push_back(c);
  }
  return true;
}

// Rebuilds the tree in one pass with a stack of open groups, then compares the totals. Sets inBuf
// when the fault lies in the scene data block, so that Attach names the right kind.
bool ZGmsView::DecodeGeoms(const ZGeomClassRegistry& classes, std::string& what, bool& inBuf) {
  const std::uint32_t list = HeaderWord(kGmsGeomList);
  const std::uint32_t n = GmsWord(list);
  const std::uint32_t kindTables = HeaderWord(kGmsKindTables);
  const std::uint32_t highestId = HeaderWord(kGmsHighestGeomId);
  // Sized once up front, so g stays valid and a child can raise the childCount of a parent placed
  // earlier.
  m_geoms.resize(n);

  // The groups being filled, innermost last: their list index (-1 the root), the record-kind
  // table their children take records from, and the records taken so far per slot.
  struct Open {
    std::int32_t geom;
    std::uint32_t table;
    std::uint32_t taken[kGmsKindSlots];
  };
  std::vector<Open> open;
  open.push_back(Open{-1, 0, {}});
  std::uint32_t currentTable = 0;  // moves on at every group geom
  // True at the start because the root is itself a group waiting for its first child.
  bool newGroup = true;
  std::uint64_t recordsAsked = 0;
  std::uint32_t dynamicCount = 0;
  std::map<std::int32_t, std::uint32_t> perClass;

  for (std::uint32_t i = 0; i < n; ++i) {
    ZGmsGeom& g = m_geoms[i];
    const std::uint32_t a = GmsWord(std::size_t(list) + 4 + std::size_t(i) * 8);
    const std::uint32_t b = GmsWord(std::size_t(list) + 8 + std::size_t(i) * 8);
    // For a = 0x05000010 the description is at word 16, the has-children bit is set and climb is
    // 2.
    g.descriptionWord = a & 0xFFFFFF;
    g.hasChildren = (a >> 24) & 1;
    g.climb = a >> 25;
    g.lightListId = b & 0xFFFFFF;

    // Keeps the root entry on the stack: with three entries open, a geom may climb at most 2
    // levels.
    if (g.climb >= open.size()) {
      what = Format("geom %u climbs %u levels from depth %zu", i, g.climb, open.size() - 1);
      return false;
    }
    // A first child has to sit directly in the group just opened. For the first geom the test
    // above has already refused any climb, so i - 1 cannot wrap.
    if (newGroup && g.climb != 0) {
      what = Format("geom %u is marked as having children, but the next geom climbs out of it", i - 1);
      return false;
    }
    open.resize(open.size() - g.climb);
    // The reference holds only until the push_back at the end of this pass, so group must not be
    // used after it.
    Open& group = open.back();
    g.parent = group.geom;

    if (newGroup) {
      // The group's records are allocated from the current table when its first child comes.
      if (!Fits(kindTables + std::uint64_t(currentTable) * kGmsKindSlots * 4, kGmsKindSlots * 4, m_gmsSize)) {
        what = Format("record-kind table %u at %u runs past the geom data", currentTable, kindTables);
        return false;
      }
      // currentTable equals the number of group geoms listed so far. If geom 0 is a group without
      // children and geom 1 a group with some, geom 1's children use table 2 and table 1 is passed
      // over.
      group.table = currentTable;
      for (std::uint32_t s = 0; s < kGmsKindSlots; ++s) recordsAsked += KindCount(currentTable, s);
      if (currentTable + 1 > m_kindTables) m_kindTables = currentTable + 1;
      newGroup = false;
    }

    const std::uint64_t d = std::uint64_t(g.descriptionWord) * 4;
    // The 56 bytes cover all the reads below, the last being the row at byte 53.
    if (!Fits(d, kGmsDescriptionWords * 4, m_gmsSize)) {
      what = Format("geom %u's description at word %u runs past the %zu bytes of geom data", i,
                    g.descriptionWord, m_gmsSize);
      return false;
    }
    g.nameOffset = GmsWord(d);
    g.classConstant = static_cast<std::int32_t>(GmsWord(d + 20));
    g.word7 = GmsWord(d + 28);
    g.eventDataOffset = GmsWord(d + 32);
    g.renderPrim = GmsWord(d + 36);
    g.geomId = GmsWord(d + 48);
    g.row = m_gms[d + 53];

    // The first test keeps the subtraction from wrapping, and memchr proves that a terminator
    // follows, so the name can be used as a C string from here on.
    if (g.nameOffset >= m_bufSize || !std::memchr(m_buf + g.nameOffset, 0, m_bufSize - g.nameOffset)) {
      what = Format("geom %u's name at buf offset %u does not end inside the %zu-byte scene data block", i,
                    g.nameOffset, m_bufSize);
      inBuf = true;
      return false;
    }
    g.name = reinterpret_cast<const char*>(m_buf + g.nameOffset);

    if (g.geomId == 0 || g.geomId > highestId) {
      what = Format("geom %u (\"%s\") has geom id %u, outside 1 to the highest id %u", i, g.name, g.geomId,
                    highestId);
      return false;
    }
    // Has to precede the slot computation below, where the row picks one of three runs of eight
    // slots.
    if (g.row > 2) {
      what = Format("geom %u (\"%s\") is in record row %u; rows are 0 to 2", i, g.name, unsigned(g.row));
      return false;
    }
    const ZGeomClassEntry* entry = FindGeomClass(classes, g.classConstant);
    if (!entry) {
      what = Format("geom %u (\"%s\") has class 0x%x, which is not registered", i, g.name,
                    static_cast<std::uint32_t>(g.classConstant));
      return false;
    }
    const bool groupBit = (static_cast<std::uint32_t>(g.classConstant) & kGmsGroupClassBit) != 0;
    const bool isGroup = entry->IsKindOf(&geomclass::ZGROUP);
    // Both answers must agree, because the bit moves currentTable on while the registered class
    // decides whether children are allowed. A mismatch would shift the tables of all later groups.
    if (groupBit != isGroup) {
      what = Format("geom %u (\"%s\"): class %s %s the group bit 0x100000", i, g.name, entry->Name(),
                    isGroup ? "is a group but lacks" : "is no group but has");
      return false;
    }
    if (g.hasChildren && !isGroup) {
      what = Format("geom %u (\"%s\") of class %s has children but is no group", i, g.name, entry->Name());
      return false;
    }
    ++perClass[g.classConstant];

    g.drawKind = static_cast<std::uint8_t>(ZBaseGeom::GetClassDrawKind(entry));
    g.kindTable = group.table;
    // Row 1 with draw kind 3 gives slot 11.
    const std::uint32_t slot = std::uint32_t(g.row) * 8 + g.drawKind;
    // Counts this geom's record first, so a table entry of 2 admits two geoms and refuses the
    // third.
    if (++group.taken[slot] > KindCount(group.table, slot)) {
      what = Format(
          "geom %u (\"%s\") is record %u of row %u, draw kind %u in its group, but record-kind "
          "table %u holds %u",
          i, g.name, group.taken[slot], unsigned(g.row), unsigned(g.drawKind), group.table,
          KindCount(group.table, slot));
      return false;
    }

    if (g.eventDataOffset != 0) {
      // The 8-byte header has to fit before its second word can be read for the length.
      if (!Fits(g.eventDataOffset, 8, m_bufSize)) {
        what = Format("geom %u (\"%s\")'s event data at buf offset %u lies past the scene data block", i,
                      g.name, g.eventDataOffset);
        inBuf = true;
        return false;
      }
      // Drops the top two bits, which are not part of the length. The length includes the header,
      // so 8 is the smallest valid value.
      g.eventDataLength = LoadLE32(m_buf + g.eventDataOffset + 4) & 0x3FFFFFFFu;
      if (g.eventDataLength < 8 || !Fits(g.eventDataOffset, g.eventDataLength, m_bufSize)) {
        what =
            Format("geom %u (\"%s\")'s event data at buf offset %u declares %u bytes, which %s", i, g.name,
                   g.eventDataOffset, g.eventDataLength,
                   g.eventDataLength < 8 ? "is less than its own header" : "run past the scene data block");
        inBuf = true;
        return false;
      }
    }
    // The counter moves only for geoms with the dynamic flag; geom number 1000 of them passes and
    // the next one fails.
    if ((g.word7 & kGeomDynamic) && ++dynamicCount > kGmsMaxDynamic) {
      what = Format("more than %u dynamic geoms", kGmsMaxDynamic);
      return false;
    }

    if (g.parent < 0)
      ++m_rootChildren;
    else
      ++m_geoms[std::size_t(g.parent)].childCount;
    // Comes after the geom has taken its own record from its parent's table. It moves for groups
    // without children too, since they also own a table.
    if (groupBit) ++currentTable;
    if (g.hasChildren) {
      // The table number 0 is only a placeholder until the first child arrives and sets it.
      open.push_back(Open{std::int32_t(i), 0, {}});
      newGroup = true;
    }
  }
  // An empty list also ends with newGroup set, for the root, and is accepted.
  if (newGroup && n != 0) {
    what = Format("the last geom is marked as having children, but none follow");
    return false;
  }

  // The geom memory is sized from the class table: it must count every geom of each class,
  // and the record-kind tables may not ask for more records than the geoms it counts.
  std::map<std::int32_t, std::uint64_t> counted;
  std::uint64_t instances = 0;
  for (const ZGmsClassCount& c : m_classes) {
    // Sums repeated entries of a class, in 64 bits so that large counts cannot wrap back to a
    // matching value.
    counted[c.classConstant] += c.instances;
    instances += c.instances;
  }
  for (const auto& [constant, uses] : perClass) {
    const auto it = counted.find(constant);
    const std::uint64_t have = it == counted.end() ? 0 : it->second;
    if (have != uses) {
      what = Format("the class table counts %llu geoms of class 0x%x, the geom list has %u",
                    static_cast<unsigned long long>(have), static_cast<std::uint32_t>(constant), uses);
      return false;
    }
  }
  // The loop above visits only classes the list uses. This total catches entries that count geoms
  // of a class that never appears.
  if (instances != n) {
    what = Format("the class table counts %llu geoms, the geom list has %u",
                  static_cast<unsigned long long>(instances), n);
    return false;
  }
  // Every geom took one record within its group's counts, so the tables ask for at least n.
  // Refusing more than n therefore means that each count in the tables used is met exactly.
  if (recordsAsked > n) {
    what = Format("the record-kind tables ask for %llu records for %u geoms",
                  static_cast<unsigned long long>(recordsAsked), n);
    return false;
  }
  return true;
}

std::uint32_t ZGmsView::KindCount(std::uint32_t table, std::uint32_t slot) const {
  const std::uint64_t at = HeaderWord(kGmsKindTables) + (std::uint64_t(table) * kGmsKindSlots + slot) * 4;
  // Tested before the read, so a detached view, a slot of 24 or more or a table past the end gives
  // 0.
  if (!m_gms || slot >= kGmsKindSlots || !Fits(at, 4, m_gmsSize)) return 0;
  return GmsWord(std::size_t(at));
}

bool ZGmsView::Attach(const std::string& sceneName, const std::uint8_t* gms, std::size_t gmsSize,
                      const std::uint8_t* buf, std::size_t bufSize, std::string& error) {
  // Uses the registry from GetGeomClassRegistry; the other overload lets the caller supply one.
  return Attach(sceneName, gms, gmsSize, buf, bufSize, GetGeomClassRegistry(), error);
}

bool ZGmsView::Attach(const std::string& sceneName, const std::uint8_t* gms, std::size_t gmsSize,
                      const std::uint8_t* buf, std::size_t bufSize, const ZGeomClassRegistry& classes,
                      std::string& error) {
  // Drops any earlier scene first, so a failed Attach never leaves the old one in place.
  Clear();
  m_gms = gms;
  m_gmsSize = gms ? gmsSize : 0;
  m_buf = buf;
  m_bufSize = buf ? bufSize : 0;
  std::string what;
  bool inBuf = false;
  bool ok = gms != nullptr && buf != nullptr;
  if (!ok) what = gms ? "no scene data block" : "no geom data";
  // Each step runs only if those before it passed, so what describes the first fault found.
  ok = ok && CheckHeader(what);
  if (ok && !CheckBufOffsets(*this, m_buf, m_bufSize, what)) ok = false;
  ok = ok && DecodeClasses(what) && DecodeGeoms(classes, what, inBuf);
  if (!ok) {
    // Built before Clear, and what holds its own copy of any geom name. On success error is left
    // as it was.
    error = "scene \"" + sceneName + "\", kind " + (inBuf ? "buf" : "gms") + ": " + what;
    Clear();
    return false;
  }
  return true;
}

const std::uint8_t* ZGmsView::StaticTableA(std::uint32_t& count) const {
  count = 0;
  if (!m_gms) return nullptr;
  // Attach has proved that the table fits, so the result is ignored here and in the accessors
  // below. The pointer returned skips the count word; for an empty table it is not null, but count
  // is 0.
  GmsTableFits(HeaderWord(kGmsStaticTableA), 12, count);
  return m_gms + HeaderWord(kGmsStaticTableA) + 4;
}

const std::uint8_t* ZGmsView::StaticTableB(std::uint32_t& count) const {
  count = 0;
  if (!m_gms || HeaderWord(kGmsStaticTableB) == 0) return nullptr;
  GmsTableFits(HeaderWord(kGmsStaticTableB), 8, count);
  return m_gms + HeaderWord(kGmsStaticTableB) + 4;
}

const std::uint8_t* ZGmsView::LightListBlock(std::uint32_t& size) const {
  size = 0;
  if (!m_gms || HeaderWord(kGmsLightLists) == 0) return nullptr;
  // With a record size of 1 the count is the block's length in bytes, as for the two blocks below.
  GmsTableFits(HeaderWord(kGmsLightLists), 1, size);
  return m_gms + HeaderWord(kGmsLightLists) + 4;
}

const std::uint8_t* ZGmsView::NavigationBlock(std::uint32_t& length) const {
  length = 0;
  if (!m_gms || HeaderWord(kGmsNavigation) == 0) return nullptr;
  GmsTableFits(HeaderWord(kGmsNavigation), 1, length);
  return m_gms + HeaderWord(kGmsNavigation) + 4;
}

const std::uint8_t* ZGmsView::StaticShadowBlock(std::uint32_t& length) const {
  length = 0;
  if (!m_gms || HeaderWord(kGmsStaticShadows) == 0) return nullptr;
  GmsTableFits(HeaderWord(kGmsStaticShadows), 1, length);
  return m_gms + HeaderWord(kGmsStaticShadows) + 4;
}

}  // namespace vq
