// Writes the "snd" block of a description's definition statements (SoundDescription.txt).
// Layout: word 0 the header offset, the header, the per-kind tables, the records, then the
// arrays they name (list variations, group sub-groups and members, sequence segments,
// controller tables), the mapping matrix and the names, each 4-byte aligned.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "common/basic/ZByteOrder.h"
#include "engine/audio/soundengine/ZAudioControllerRecords.h"
#include "engine/audio/soundengine/ZSoundDefinitions.h"
#include "tools/vqtool/sound/VqSoundDefinitions.h"
#include "tools/vqtool/text/VqDescriptionTokens.h"

namespace vq::tool {
namespace {

// Builds the binary block in three passes over shared state. The first parses the text into
// Records and Maps that still refer to each other by name, so a statement may use a name defined
// further down. The second checks those names and their kinds, numbers the materials, collects
// sub-groups and refuses parent cycles. The third gives every record its offset through Writer
// before filling any, because that offset is the record's id and the others store it. The order
// matters: the filling step looks names up without checking them again.
struct Segment {
  std::uint32_t type = 1;
  std::uint32_t ms = 0;
  std::string sound;       // a record's name, or for type 3 a number
  std::uint32_t number = 0;
};

// One described record of whichever kind, with the fields of all kinds side by side; the defaults
// here are what ends up in the block when an option is omitted. Integers are 64-bit because the
// parser's range check works on std::int64_t; they are narrowed when written.
struct Record {
  std::string name;
  // A kSndKind value, or 100 for a controller record, which is a marker of this builder and never
  // reaches the block.
  std::uint32_t kind = 0;
  int line = 0;
  // Names as written in the description, resolved to ids only when the block is filled.
  std::vector<std::string> controllers;
  // sound
  std::string sample;
  float distance = 1.0f;
  std::int64_t pitch = 0, inner = 0, outer = 0, outerVolume = 0, copied = 0, category = 0, volume = 100;
  std::int64_t loop = 0, nearField = 0, repeat = 0;
  // sample
  std::int64_t wave = 0, waveFlag = 0, streamed = 0;
  float length = 0.0f;
  // list
  std::int64_t mode = 0, capacity = 0;
  std::vector<std::string> variations;
  // sequence
  std::int64_t seqVolume = 0, seqRepeat = 0;
  std::vector<Segment> segments;
  // material: its 1-based matrix index
  std::uint32_t index = 0;
  // group
  std::string parent;
  float groupVolume = 1.0f, groupPitch = 0.0f;
  // user, fade, accumulate and limit are 0 or 1. members is the number of slots to reserve, not a
  // count of members, which starts at 0 in the block.
  std::int64_t maxMembers = 8, user = 0, fade = 0, style = 0, accumulate = 0, limit = 0, members = 16;
  // controller record: type number and its fields in layout order (an id field's group by name)
  std::int64_t type = 0;
  // Set for kind 100 and null otherwise; RecordSize and the filling loop use it unchecked for that
  // kind.
  const ZAudioControllerLayout* layout = nullptr;
  // Raw 32-bit words, one for each layout field; a float is kept as its bit pattern.
  std::vector<std::uint32_t> params;
  // Parallel to params. A non-empty entry wins over the number in params and is written as that
  // group's id.
  std::vector<std::string> groups;
};

// One map statement, kept by name until the materials have their indices; the line is for errors
// found then.
struct Map {
  std::string a, b, sound;
  int line;
};

// The growing block. Places are handed out as offsets rather than pointers, because an Alloc can
// move the bytes.
class Writer {
 public:
  std::vector<std::uint8_t> bytes;
  std::uint32_t Alloc(std::uint32_t size) {
    // Rounds up to a multiple of 4: with 13 bytes used, the new piece starts at 16. The gap and
    // the piece are zero-filled, so fields nobody writes read as 0.
    const std::uint32_t at = std::uint32_t((bytes.size() + 3) & ~std::size_t(3));
    bytes.resize(at + size, 0);
    return at;
  }
  void U32(std::uint32_t at, std::uint32_t v) { StoreLE32(&bytes[at], v); }
  void U16(std::uint32_t at, std::uint32_t v) { StoreLE16(&bytes[at], std::uint16_t(v)); }
  void U8(std::uint32_t at, std::int64_t v) { bytes[at] = std::uint8_t(v); }
  std::uint32_t U32Get(std::uint32_t at) const { return LoadLE32(&bytes[at]); }
  void F32(std::uint32_t at, float v) {
    // Copies the bit pattern, so the float goes through the same little-endian store as an
    // integer.
    std::uint32_t w;
    std::memcpy(&w, &v, 4);
    U32(at, w);
  }
  std::uint32_t Text(const std::string& s) {
    // The extra byte stays 0 from Alloc and ends the string; it also gives an empty string a byte
    // of its own.
    const std::uint32_t at = Alloc(std::uint32_t(s.size() + 1));
    std::memcpy(&bytes[at], s.data(), s.size());
    return at;
  }
};

std::uint32_t RecordSize(const Record& r) {
  // Controller sizes come from the layout and are rounded up to whole words, so a size of 18 takes
  // 20 bytes.
  if (r.kind == 100) return (r.layout->size + 3) & ~3u;
  switch (r.kind) {
    case kSndKindSound: return 44;
    case kSndKindList: return 36;
    case kSndKindSequence: return 32;
    case kSndKindSample: return 28;
    case kSndKindMaterialA:
    case kSndKindMaterialB: return 24;
    case kSndKindGroup: return 76;
  }
  return 20;
}

}  // namespace

bool BuildSoundDefinitions(const std::string& text, const std::string& name, SoundDefinitionBlock& out,
                           std::string& error, const std::function<bool(const std::string&)>& otherSection,
                           const std::map<std::string, std::uint32_t>* waves) {
  // Records are referred to by their position here, never by pointer, since the vector grows while
  // parsing.
  std::vector<Record> records;  // kind 100: a controller record
  std::vector<Map> maps;
  std::string streamFile, defaultGroup;
  int defaultLine = 0;
  // One name space for all kinds, controllers included, giving the position in records.
  std::map<std::string, std::size_t> byName;
  int line = 0;
  std::string what;
  // Returns false so that a caller can report and leave in one return statement.
  auto fail = [&](int at, const std::string& why) {
    error = name + ":" + std::to_string(at) + ": " + why;
    return false;
  };
  // The callback returns false to stop and leaves the reason in what; the line number is added
  // once, after the loop.
  const bool parsed = ForEachDescriptionLine(text, line, what, [&](const std::vector<DescriptionToken>& t) {
    const std::string& word = t[0].text;
    // A statement claimed by another section is skipped here, so one description can hold both. An
    // empty std::function must not be called, hence the test before it.
    if (otherSection && otherSection(word)) return true;
    // An index past the end of the line is reported like a malformed value, so callers may pass
    // ++i without checking that a token follows.
    auto integer = [&](std::size_t i, std::int64_t low, std::int64_t high, std::int64_t& v) {
      if (i >= t.size() || !ParseDescriptionInt(t[i].text, low, high, v)) {
        what = "'" + word + "': " + (i < t.size() ? "'" + t[i].text + "'" : std::string("a value")) +
               " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high);
        return false;
      }
      return true;
    };
    auto real = [&](std::size_t i, float& v) {
      if (i >= t.size() || !ParseDescriptionFloat(t[i].text, v)) {
        what = "'" + word + "': a number is missing or malformed";
        return false;
      }
      return true;
    };
    if (word == "stream") {
      // The comma expression sets the message and yields false. A later stream statement replaces
      // an earlier one, as does a later default-group.
      if (t.size() != 2) return (what = "stream takes one file name", false);
      if (t[1].text.size() > kSndMaxNameLength) return (what = "the stream file name is longer than 255 bytes", false);
      streamFile = t[1].text;
      return true;
    }
    if (word == "default-group") {
      if (t.size() != 2) return (what = "default-group takes one group name", false);
      defaultGroup = t[1].text;
      // The group may be defined further down, so the line is kept for an error found after
      // parsing.
      defaultLine = line;
      return true;
    }
    if (word == "map") {
      if (t.size() != 4) return (what = "map takes two material sounds and a sound", false);
      maps.push_back({t[1].text, t[2].text, t[3].text, line});
      return true;
    }
    if (word == "segment") {
      // A segment belongs to the latest record. A map, stream or default-group line in between
      // does no harm, as those add no record.
      if (records.empty() || records.back().kind != kSndKindSequence)
        return (what = "a segment follows its sequence", false);
      if (t.size() != 4) return (what = "segment takes a type, milliseconds and a sound", false);
      Segment s;
      std::int64_t type, ms;
      if (!integer(1, 1, 4, type) || !integer(2, 0, 0xFFFFFFFFll, ms)) return false;
      s.type = std::uint32_t(type);
      s.ms = std::uint32_t(ms);
      // For type 3 the last token is a number and not a name, so it is parsed now and skipped when
      // names are resolved.
      if (type == 3) {
        std::int64_t number;
        if (!integer(3, 0, 0xFFFFFFFFll, number)) return false;
        s.number = std::uint32_t(number);
      } else {
        s.sound = t[3].text;
      }
      // The count is stored in 16 bits.
      if (records.back().segments.size() >= 0xFFFF) return (what = "a sequence holds at most 65535 segments", false);
      records.back().segments.push_back(s);
      return true;
    }
    // The 0 for material is a placeholder, replaced below once A or B has been read.
    static const std::map<std::string, std::uint32_t> kinds = {
        {"sound", kSndKindSound},    {"list", kSndKindList},  {"sequence", kSndKindSequence},
        {"sample", kSndKindSample},  {"material", 0},         {"group", kSndKindGroup},
        {"controller", 100}};
    auto kind = kinds.find(word);
    if (kind == kinds.end()) return (what = "unknown statement '" + word + "'", false);
    if (t.size() < 2 || t[1].text.empty()) return (what = word + " needs a name", false);
    Record r;
    r.name = t[1].text;
    r.kind = kind->second;
    r.line = line;
    if (r.name.size() > kSndMaxNameLength) return (what = "the name is longer than 255 bytes", false);
    if (byName.count(r.name)) return (what = "'" + r.name + "' is named twice", false);
    // The first token not yet consumed; material and list move it past their extra word, and
    // controller past its values.
    std::size_t i = 2;
    if (word == "material") {
      if (t.size() < 3 || (t[2].text != "A" && t[2].text != "B")) return (what = "material takes A or B", false);
      r.kind = t[2].text == "A" ? kSndKindMaterialA : kSndKindMaterialB;
      i = 3;
    } else if (word == "list") {
      if (t.size() < 3) return (what = "list takes a play mode", false);
      const std::string& m = t[2].text;
      r.mode = m == "sequential" ? 0 : m == "random" ? 1 : m == "norepeat" ? 2 : -1;
      if (r.mode < 0) return (what = "play mode '" + m + "' is not sequential, random or norepeat", false);
      i = 3;
    } else if (word == "controller") {
      if (!integer(2, 1, 32, r.type)) return false;
      r.layout = FindAudioControllerLayout(std::int32_t(r.type));
      if (!r.layout) return (what = "controller type " + std::to_string(r.type) + " names no controller", false);
      // The type was parsed from token 2, so there are at least 3 tokens and the subtraction
      // cannot wrap. A line of 5 tokens carries 2 values.
      if (t.size() - 3 > std::size_t(r.layout->fieldCount)) {
        std::string fields;
        for (int f = 0; f < r.layout->fieldCount; ++f) fields += std::string(" ") + r.layout->fields[f].name;
        return (what = "controller type " + std::to_string(r.type) + " (" + r.layout->name + ") takes at most " +
                       std::to_string(r.layout->fieldCount) + " values:" + (fields.empty() ? " none" : fields),
                false);
      }
      // Fields whose values are omitted at the end of the line stay 0, with no group.
      r.params.assign(std::size_t(r.layout->fieldCount), 0);
      r.groups.assign(std::size_t(r.layout->fieldCount), std::string());
      for (i = 3; i < t.size(); ++i) {
        const std::size_t f = i - 3;
        std::int64_t v = 0;
        float real32 = 0.0f;
        bool ok = true;
        switch (r.layout->fields[f].format) {
          case EAudioControllerField::kU8: ok = integer(i, 0, 0xFF, v); break;
          case EAudioControllerField::kU16: ok = integer(i, 0, 0xFFFF, v); break;
          case EAudioControllerField::kI32: ok = integer(i, -0x80000000ll, 0x7FFFFFFFll, v); break;
          case EAudioControllerField::kU32: ok = integer(i, 0, 0xFFFFFFFFll, v); break;
          case EAudioControllerField::kF32:
            ok = real(i, real32);
            // Stores the bits, not a converted integer: 1.0 becomes 0x3F800000.
            std::memcpy(&r.params[f], &real32, 4);
            break;
          case EAudioControllerField::kId: r.groups[f] = t[i].text; break;
        }
        if (!ok) return false;
        // Floats are left out because v is still 0 for them and would wipe the bits just copied. A
        // negative I32 wraps to its two's complement word, so -1 is kept as 0xFFFFFFFF.
        if (r.layout->fields[f].format != EAudioControllerField::kF32) r.params[f] = std::uint32_t(v);
      }
    }
    // Options are matched by word and record kind together, as the same word differs by kind:
    // volume is -128 to 127 for a sound, 0 to 255 for a sequence and a float for a group. A
    // controller line has no tokens left here, so the loop does not run for it.
    for (; i < t.size(); ++i) {
      const std::string& o = t[i].text;
      const bool sound = r.kind == kSndKindSound, sample = r.kind == kSndKindSample, group = r.kind == kSndKindGroup;
      bool ok = true;
      // Takes the whole rest of the line as names, so it must be the last option: in "controllers
      // c1 volume 50" the words volume and 50 would be looked up as controllers too.
      if (o == "controllers" && r.kind != 100 && !sample) {
        while (i + 1 < t.size()) r.controllers.push_back(t[++i].text);
        if (r.controllers.empty()) return (what = "controllers names at least one controller record", false);
        if (r.controllers.size() > 0xFFFF) return (what = "at most 65535 controllers", false);
      } else if (sound && o == "sample" && i + 1 < t.size()) {
        r.sample = t[++i].text;
      } else if (sound && o == "distance") {
        ok = real(++i, r.distance);
      } else if (sound && o == "pitch") {
        ok = integer(++i, -32768, 32767, r.pitch);
      } else if (sound && o == "cone") {
        // The && runs the three reads from left to right and stops at the first fault, so the
        // token index and the message match the value at fault.
        ok = integer(++i, -32768, 32767, r.inner) && integer(++i, -32768, 32767, r.outer) &&
             integer(++i, -128, 127, r.outerVolume);
      } else if (sound && o == "copied") {
        ok = integer(++i, -32768, 32767, r.copied);
      } else if (sound && o == "category") {
        ok = integer(++i, 0, 255, r.category);
      } else if (sound && o == "volume") {
        ok = integer(++i, -128, 127, r.volume);
      } else if (sound && o == "loop") {
        r.loop = 1;
      } else if (sound && o == "nearfield") {
        ok = integer(++i, 0, 255, r.nearField);
      } else if (sound && o == "repeat") {
        ok = integer(++i, 0, 255, r.repeat);
      } else if (sample && o == "wave") {
        const std::string word = i + 1 < t.size() ? t[i + 1].text : std::string();
        // Without a map of bank sounds the iterator is only a default-made filler; the test of
        // waves before each comparison keeps it from being used.
        const auto named = waves ? waves->find(word) : std::map<std::string, std::uint32_t>::const_iterator();
        // A bank sound's name comes before a number, so a sound called "128" hides the offset 128.
        if (waves && named != waves->end()) {
          r.wave = named->second;
          ++i;
        } else if (waves && !word.empty() && !ParseDescriptionInt(word, 0, 0xFFFFFFFEll, r.wave)) {
          return (what = "'wave': '" + word + "' is neither a sound of the banks nor an offset", false);
        } else {
          // Parses the number with the shared helper, which also moves past the token and words
          // the range error. An odd offset is refused because bit 0 of the stored word is the
          // flag.
          ok = integer(++i, 0, 0xFFFFFFFEll, r.wave);
          if (ok && (r.wave & 1)) return (what = "a wave offset is even (bit 0 is the flag)", false);
        }
      } else if (sample && o == "flag") {
        r.waveFlag = 1;
      } else if (sample && o == "streamed") {
        r.streamed = 1;
      } else if (sample && o == "length") {
        ok = real(++i, r.length);
      } else if (r.kind == kSndKindList && o == "capacity") {
        ok = integer(++i, 0, 0xFFFF, r.capacity);
      } else if (r.kind == kSndKindList && o == "variations") {
        // The variations end at the line's end or at the list's controllers.
        while (i + 1 < t.size() && t[i + 1].text != "controllers") r.variations.push_back(t[++i].text);
      } else if (r.kind == kSndKindSequence && o == "volume") {
        ok = integer(++i, 0, 255, r.seqVolume);
      } else if (r.kind == kSndKindSequence && o == "repeat") {
        ok = integer(++i, 0, 255, r.seqRepeat);
      } else if (group && o == "parent" && i + 1 < t.size()) {
        r.parent = t[++i].text;
      } else if (group && o == "volume") {
        ok = real(++i, r.groupVolume);
      } else if (group && o == "pitch") {
        ok = real(++i, r.groupPitch);
      } else if (group && o == "max") {
        ok = integer(++i, 0, 0xFFFF, r.maxMembers);
      } else if (group && o == "members") {
        // Sets how many member slots to reserve; max, above, is a separate limit and does not
        // change the storage.
        ok = integer(++i, 0, 0xFFFF, r.members);
      } else if (group && o == "user") {
        r.user = 1;
      } else if (group && o == "fade") {
        r.fade = 1;
      } else if (group && o == "style") {
        ok = integer(++i, 0, 255, r.style);
      } else if (group && o == "accumulate") {
        r.accumulate = 1;
      } else if (group && o == "limit") {
        r.limit = 1;
      } else {
        return (what = "unknown option '" + o + "' of " + word, false);
      }
      if (!ok) return false;
    }
    // The variation count is stored in 16 bits.
    if (r.kind == kSndKindList && r.variations.size() > 0xFFFF)
      return (what = "a list holds at most 65535 variations", false);
    // The position must be noted before the push, and the name read before r is moved from.
    byName[r.name] = records.size();
    records.push_back(std::move(r));
    return true;
  });
  if (!parsed) return fail(line, what.empty() ? "stopped" : what);

  // Resolve names now that every record is known.
  auto find = [&](const std::string& n, int at, std::initializer_list<std::uint32_t> kinds, const char* role,
                  std::size_t& index) {
    auto it = byName.find(n);
    if (it == byName.end()) return fail(at, std::string(role) + " '" + n + "' is not defined");
    const std::uint32_t k = records[it->second].kind;
    // An empty kinds list accepts any kind. index is set only on success, so callers must leave on
    // false before using it.
    if (kinds.size() && std::find(kinds.begin(), kinds.end(), k) == kinds.end())
      return fail(at, std::string(role) + " '" + n + "' is of the wrong kind");
    index = it->second;
    return true;
  };
  // The description names parents, but the block also lists each group's sub-groups, so the links
  // are turned round here, in description order.
  std::vector<std::vector<std::size_t>> children(records.size());
  std::uint32_t materials = 0;
  std::size_t unused;
  for (std::size_t i = 0; i < records.size(); ++i) {
    Record& r = records[i];
    // Materials of both kinds are numbered together from 1 in description order: A, B, A get 1, 2
    // and 3.
    if (r.kind == kSndKindMaterialA || r.kind == kSndKindMaterialB) r.index = ++materials;
    for (const std::string& c : r.controllers)
      if (!find(c, r.line, {100}, "controller", unused)) return false;
    for (const std::string& g : r.groups)
      if (!g.empty() && !find(g, r.line, {kSndKindGroup}, "controller group", unused)) return false;
    if (!r.sample.empty() && !find(r.sample, r.line, {kSndKindSample}, "sample", unused)) return false;
    // find runs first, so the kind test reads the record just found. Either failure ends in this
    // one message, which replaces the one find set.
    for (const std::string& v : r.variations)
      if (!find(v, r.line, {}, "variation", unused) || records[unused].kind == 100)
        return fail(r.line, "variation '" + v + "' is not a definition");
    for (const Segment& s : r.segments)
      if (s.type != 3 && !find(s.sound, r.line, {}, "segment sound", unused)) return false;
    if (!r.parent.empty()) {
      std::size_t p;
      if (!find(r.parent, r.line, {kSndKindGroup}, "parent", p)) return false;
      children[p].push_back(i);
    }
  }
  // Follows the parents up from every record. A chain without a cycle cannot take more steps than
  // there are records, so exceeding that proves a cycle; two groups naming each other are caught
  // on the fourth pass of the loop. This needs all parents resolved above.
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::size_t at = i;
    for (std::size_t steps = 0; !records[at].parent.empty(); ++steps) {
      if (steps > records.size()) return fail(records[i].line, "the parent chain of '" + records[i].name + "' is a cycle");
      at = byName[records[at].parent];
    }
  }
  std::size_t defaultIndex = 0;
  if (!defaultGroup.empty() && !find(defaultGroup, defaultLine, {kSndKindGroup}, "default group", defaultIndex))
    return false;
  // A square table, row by row, where 0 means no mapping; that is why cells hold the record
  // position plus 1, as position 0 is a valid record.
  std::vector<std::uint32_t> matrix(std::size_t(materials) * materials, 0);
  for (const Map& m : maps) {
    std::size_t a, b, s;
    if (!find(m.a, m.line, {kSndKindMaterialA, kSndKindMaterialB}, "material sound", a) ||
        !find(m.b, m.line, {kSndKindMaterialA, kSndKindMaterialB}, "material sound", b) ||
        !find(m.sound, m.line, {}, "sound", s))
      return false;
    const std::uint32_t i = records[a].index - 1, j = records[b].index - 1;
    // The smaller index picks the row, so both orders of a pair land in the same cell: with 3
    // materials, indices 3 and 1 give 3 * 0 + 2 = 2. A later map of the same pair replaces the
    // earlier one.
    matrix[std::size_t(materials) * std::min(i, j) + std::max(i, j)] = std::uint32_t(s) + 1;  // record + 1 for now
  }

  Writer w;
  // These 16 bytes come first, so the header lies at 16 and word 0 holds 16. No record or array
  // can then lie at offset 0, which leaves 0 free to mean none.
  const std::uint32_t headerAt = w.Alloc(16);
  const std::uint32_t header = w.Alloc(kSndHeaderSize);
  w.U32(headerAt, header);
  std::vector<std::vector<std::size_t>> perKind(kSndKindCount);
  // Controller records get no per-kind table; other records reach them by the ids in their
  // controller tables.
  for (std::size_t i = 0; i < records.size(); ++i)
    if (records[i].kind < kSndKindCount) perKind[records[i].kind].push_back(i);
  std::vector<std::uint32_t> tables(kSndKindCount, 0);
  for (std::uint32_t k = 0; k < kSndKindCount; ++k) {
    // A kind without records keeps a count and a table offset of 0.
    if (perKind[k].empty()) continue;
    tables[k] = w.Alloc(std::uint32_t(4 * perKind[k].size()));
    // The counts start at byte 12 of the header and the table offsets at byte 112, both indexed by
    // kind.
    w.U32(header + 12 + 4 * k, std::uint32_t(perKind[k].size()));
    w.U32(header + 112 + 4 * k, tables[k]);
  }
  std::vector<std::uint32_t> at(records.size());
  // All offsets are fixed before any record is filled, so a record can store the id of one that
  // comes after it.
  for (std::size_t i = 0; i < records.size(); ++i) {
    at[i] = w.Alloc(RecordSize(records[i]));
    out.ids[records[i].name] = at[i];
  }
  // The tables were placed before the records and can be filled only now that the offsets are
  // known.
  for (std::uint32_t k = 0; k < kSndKindCount; ++k)
    for (std::size_t n = 0; n < perKind[k].size(); ++n) w.U32(tables[k] + std::uint32_t(4 * n), at[perKind[k][n]]);
  // For names that passed find: operator[] would quietly add an unknown name and give the first
  // record's offset.
  auto id = [&](const std::string& n) { return at[byName[n]]; };
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Record& r = records[i];
    const std::uint32_t a = at[i];
    if (r.kind == 100) {
      // Controller records begin with their type where others have their kind, and have no name
      // field; their name lives on only in out.ids.
      w.U32(a, std::uint32_t(r.type));
      for (int f = 0; f < r.layout->fieldCount; ++f) {
        const ZAudioControllerFieldLayout& field = r.layout->fields[f];
        const std::uint32_t at = a + field.offset;
        // The id lambda reads the outer table of offsets, although the local at hides it here. The
        // default case below stores whole words: I32, U32, ids and float bits.
        const std::uint32_t value = r.groups[f].empty() ? r.params[f] : id(r.groups[f]);
        switch (field.format) {
          case EAudioControllerField::kU8: w.U8(at, value); break;
          case EAudioControllerField::kU16: w.U16(at, value); break;
          default: w.U32(at, value); break;
        }
      }
      continue;
    }
    w.U32(a, r.kind);
    // Passing offsets matters here: Text may move the bytes before U32 stores into them.
    w.U32(a + snd::kName, w.Text(r.name));
    if (!r.controllers.empty()) {
      const std::uint32_t table = w.Alloc(std::uint32_t(4 * r.controllers.size()));
      for (std::size_t c = 0; c < r.controllers.size(); ++c) w.U32(table + std::uint32_t(4 * c), id(r.controllers[c]));
      w.U16(a + snd::kControllerCount, std::uint32_t(r.controllers.size()));
      w.U32(a + snd::kControllerTable, table);
    }
    // Writes an array field of this record. The capacity is raised to hold the values, so capacity
    // 4 with 6 values reserves 6, and unused slots stay 0. With neither values nor capacity there
    // is no storage and the offset is 0.
    auto handleArray = [&](std::uint32_t field, const std::vector<std::uint32_t>& values, std::uint32_t capacity) {
      capacity = std::max<std::uint32_t>(capacity, std::uint32_t(values.size()));
      const std::uint32_t storage = capacity ? w.Alloc(4 * capacity) : 0;
      for (std::size_t v = 0; v < values.size(); ++v) w.U32(storage + std::uint32_t(4 * v), values[v]);
      w.U32(a + field + snd::kArrayStorage, storage);
      w.U16(a + field + snd::kArrayCount, std::uint32_t(values.size()));
      w.U16(a + field + snd::kArrayCapacity, capacity);
    };
    switch (r.kind) {
      case kSndKindSound:
        w.U32(a + snd::kSoundSample, r.sample.empty() ? 0 : id(r.sample));
        w.F32(a + snd::kSoundDistance, r.distance);
        // Negative values survive the narrowing: -100 becomes 0xFFFFFF9C and is stored as 0xFF9C,
        // which reads back as -100 when taken as signed.
        w.U16(a + snd::kSoundPitch, std::uint32_t(r.pitch));
        w.U16(a + snd::kSoundInnerCone, std::uint32_t(r.inner));
        w.U16(a + snd::kSoundOuterCone, std::uint32_t(r.outer));
        w.U8(a + snd::kSoundOuterVolume, r.outerVolume);
        w.U16(a + snd::kSoundCopied, std::uint32_t(r.copied));
        w.U8(a + snd::kSoundCategory, r.category);
        w.U8(a + snd::kSoundVolume, r.volume);
        // Writes the whole flags byte; loop is 0 or 1 and so sets bit 0.
        w.U8(a + snd::kSoundFlags, r.loop);
        w.U8(a + snd::kSoundNearField, r.nearField);
        w.U8(a + snd::kSoundRepeat, r.repeat);
        break;
      case kSndKindSample:
        w.U8(a + snd::kSampleFlags, r.streamed);
        // The offset is even, so the flag fits in bit 0 without disturbing it: 4660 with the flag
        // is stored as 4661.
        w.U32(a + snd::kSampleWave, std::uint32_t(r.wave) | std::uint32_t(r.waveFlag));
        w.F32(a + snd::kSampleLength, r.length);
        break;
      case kSndKindList: {
        std::vector<std::uint32_t> v;
        for (const std::string& n : r.variations) v.push_back(id(n));
        handleArray(snd::kListVariations, v, std::uint32_t(r.capacity));
        w.U32(a + snd::kListPlayMode, std::uint32_t(r.mode));
        break;
      }
      case kSndKindSequence: {
        // An empty sequence stores offset 0 and count 0.
        const std::uint32_t segments =
            r.segments.empty() ? 0 : w.Alloc(std::uint32_t(kSndSegmentSize * r.segments.size()));
        for (std::size_t s = 0; s < r.segments.size(); ++s) {
          const std::uint32_t sa = segments + std::uint32_t(kSndSegmentSize * s);
          w.U32(sa, r.segments[s].type);
          w.U32(sa + 4, r.segments[s].ms);
          // Type 3 stores the number itself; looking up its empty name would be wrong, as it never
          // went through find.
          w.U32(sa + 8, r.segments[s].type == 3 ? r.segments[s].number : id(r.segments[s].sound));
        }
        w.U32(a + snd::kSequenceSegments, segments);
        w.U16(a + snd::kSequenceCount, std::uint32_t(r.segments.size()));
        w.U8(a + snd::kSequenceVolume, r.seqVolume);
        w.U8(a + snd::kSequenceRepeat, r.seqRepeat);
        break;
      }
      case kSndKindMaterialA:
      case kSndKindMaterialB: w.U32(a + snd::kMaterialIndex, r.index); break;
      case kSndKindGroup: {
        std::vector<std::uint32_t> subs;
        for (std::size_t c : children[i]) subs.push_back(at[c]);
        if (subs.size() > 0xFFFF) return fail(r.line, "a group holds at most 65535 sub-groups");
        handleArray(snd::kGroupSubGroups, subs, 0);
        // No members are written, but the slots are reserved: the default of 16 takes 64 zeroed
        // bytes with a count of 0.
        handleArray(snd::kGroupMembers, {}, std::uint32_t(r.members));
        w.F32(a + snd::kGroupVolume, r.groupVolume);
        w.F32(a + snd::kGroupPitch, r.groupPitch);
        w.U16(a + snd::kGroupMaxMembers, std::uint32_t(r.maxMembers));
        // Bytes 48 to 59 repeat the group's volume, pitch and maximum, with the volume capped at
        // 1.0 (1.5 is stored as 1.0) and the maximum widened to a full word.
        w.F32(a + 48, std::min(r.groupVolume, 1.0f));
        w.F32(a + 52, r.groupPitch);
        w.U32(a + 56, std::uint32_t(r.maxMembers));
        // Shares the text already written for the record's name, so the name field must have been
        // filled first.
        w.U32(a + snd::kGroupName, w.U32Get(a + snd::kName));
        w.U32(a + snd::kGroupParent, r.parent.empty() ? 0 : id(r.parent));
        w.U8(a + snd::kGroupUserOption, r.user);
        w.U8(a + snd::kGroupFadeOnSteal, r.fade);
        w.U8(a + snd::kGroupStealStyle, r.style);
        w.U8(a + snd::kGroupPitchAccumulates, r.accumulate);
        w.U8(a + snd::kGroupLimiting, r.limit);
        break;
      }
    }
  }
  // Without any map statement the matrix is left out and its header word stays 0. Otherwise the
  // full square is written, and the plus 1 of each used cell is undone to find the sound's offset.
  if (materials && !maps.empty()) {
    const std::uint32_t m = w.Alloc(std::uint32_t(4 * matrix.size()));
    for (std::size_t e = 0; e < matrix.size(); ++e)
      w.U32(m + std::uint32_t(4 * e), matrix[e] ? at[matrix[e] - 1] : 0);
    w.U32(header + 0, m);
  }
  if (!streamFile.empty()) w.U32(header + 4, w.Text(streamFile));
  // Tested by name, because position 0 is both the initial value and a valid record.
  if (!defaultGroup.empty()) w.U32(header + 8, at[defaultIndex]);
  if (w.bytes.size() > 0x7FFFFFFF) return fail(line, "the block grows beyond 2 GiB");
  // Reached only when everything succeeded, so out.bytes is unchanged on a failure, whereas
  // out.ids may already have been filled.
  out.bytes = std::move(w.bytes);
  return true;
}

}  // namespace vq::tool
