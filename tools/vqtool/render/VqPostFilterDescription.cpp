/*
 * Turns one post-filter statement of a scene description into a resource id and the bytes stored
 * for it. Begin picks the kind from the second word, checks the shape of the opening line and
 * reads the id and whatever else that line carries; Line then parses one block line by that kind,
 * and End passes what was gathered to the engine's writers. All three work on one State that Begin
 * adds to without clearing, so a builder serves a single statement, and Begin has to succeed
 * before Line or End is called. A rejected line returns false with the reason in `why`.
 */
#include "tools/vqtool/render/VqPostFilterDescription.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "engine/eventsbase/postfilter/ZPostFilterAnimEvent.h"
#include "engine/eventsbase/postfilter/ZPostFilterPalettes.h"
#include "engine/eventsbase/postfilter/ZPostFilterResourceWriter.h"

namespace vq::tool {

namespace {

using Tokens = std::vector<DescriptionToken>;

// The words from `from` on, commas splitting words further ("1,2,3" is three words).
std::vector<std::string> Words(const Tokens& t, std::size_t from) {
  // Empty parts are dropped, so "0,0" as one token and "0, 0" as two both give two words, and a
  // doubled or trailing comma adds nothing. The quoted flag of a token is lost here.
  std::vector<std::string> out;
  for (std::size_t i = from; i < t.size(); ++i) {
    const std::string& s = t[i].text;
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = s.find(',', start);
      const std::string part = s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      if (!part.empty()) out.push_back(part);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  return out;
}

// The 64-bit value lets a caller give limits as high as 0xFFFFFFFE, the largest key time, without
// wrapping. Callers narrow the result only after this range check has passed.
bool Integer(const std::string& text, std::int64_t low, std::int64_t high, std::int64_t& value) {
  return ParseDescriptionInt(text, low, high, value);
}

bool Number(const std::string& text, float& value) { return ParseDescriptionFloat(text, value); }

// A resource id: 1 .. 2^31 - 1 (the events hold ids as signed 32-bit numbers; 0 is none).
bool ResourceId(const std::string& text, std::uint32_t& id, std::string& why) {
  std::int64_t v = 0;
  if (!Integer(text, 1, 0x7FFFFFFF, v)) {
    why = "\"" + text + "\" is no resource id (1 to 2147483647)";
    return false;
  }
  id = std::uint32_t(v);
  return true;
}

// A palette row: 0 .. 32767, or "none" (0xFFFF: the identity ramp, or no mask).
bool Row(const std::string& text, std::uint16_t& row, std::string& why) {
  if (text == "none") {
    row = kPostFilterNoRow;
    return true;
  }
  std::int64_t v = 0;
  // The limit comes from the palette cache while the message spells it out as 32767, so the two
  // change together. 0xFFFF lies above it, which leaves "none" as the one way to write that value.
  if (!Integer(text, 0, ZPostFilterPaletteCache::kMaxRows - 1, v)) {
    why = "\"" + text + "\" is no palette row (0 to 32767, or none)";
    return false;
  }
  row = std::uint16_t(v);
  return true;
}

// `count` numbers from `words`, starting at `at`.
bool Numbers(const std::vector<std::string>& words, std::size_t at, int count, float* out, std::string& why) {
  // Reads words[at] up to words[at + count - 1] without a bounds check, so callers verify the word
  // count first. A bad word ends the loop, with the numbers before it already stored in `out`.
  for (int i = 0; i < count; ++i) {
    if (!Number(words[at + std::size_t(i)], out[i])) {
      why = "\"" + words[at + std::size_t(i)] + "\" is not a number";
      return false;
    }
  }
  return true;
}

// The counterpart of Numbers for palette rows, with the same precondition on the word count; each
// word may also be "none".
bool Rows(const std::vector<std::string>& words, std::size_t at, int count, std::uint16_t* out, std::string& why) {
  for (int i = 0; i < count; ++i)
    if (!Row(words[at + std::size_t(i)], out[i], why)) return false;
  return true;
}

// A set without palettes, mask or channel-5, -6 and -7 data.
ZPostFilterParameterSet BlankSet() {
  ZPostFilterParameterSet set;
  for (std::uint16_t& row : set.PaletteRows) row = kPostFilterNoRow;
  set.MaskPaletteRow = kPostFilterNoRow;
  // A first number of -1 marks each of these three groups as absent; their other numbers keep the
  // defaults of the struct.
  set.Values5[0] = set.Values6[0] = set.LevelsC[0] = -1.0f;
  return set;
}

// The numbers a key of each channel carries after its time, and what they are.
constexpr int kKeyValueCount[kPostFilterChannels] = {9, 9, 16, 12, 2, 6, 6, 2};
// Same order as kKeyValueCount: channel 2 takes 3 + 4 + 9 = 16 words and channel 3 takes 3 + 9 =
// 12. This text only feeds an error message. The switch in Line reads the words at fixed offsets,
// so a changed count has to be carried over there as well.
const char* const kKeyValueUse[kPostFilterChannels] = {
    "9 rows", "9 rows", "levelsA (3), colour (4), 9 rows", "levelsB (3), 9 rows", "mask level, mask row",
    "6 values", "3 values, a vector of 3", "2 levels"};

}  // namespace

// What Begin and Line gather for End. `kind` decides which of the members count: palettes, the set
// with its list of given fields, boxes, the channel with its keys, keyArrays or list. The others
// keep their initial values.
struct VqPostFilterBuilder::State {
  enum class Kind { kPalettes, kSet, kBoxes, kKeys, kAnimation, kList } kind = Kind::kSet;
  std::uint32_t id = 0;
  std::vector<ZPostFilterPalette> palettes;
  ZPostFilterParameterSet set = BlankSet();
  // Names of the set fields read so far, a colour group together with its number, so that a
  // repeated one is refused.
  std::vector<std::string> setFieldsGiven;
  std::vector<ZPostFilterBoxDesc> boxes;
  int channel = 0;
  std::vector<ZPostFilterKeyDesc> keys;
  // One key-array id for each channel, 0 where the animation has none.
  std::array<std::uint32_t, 8> keyArrays{};
  std::vector<std::int32_t> list;
};

VqPostFilterBuilder::VqPostFilterBuilder() : m(std::make_unique<State>()) {}
// Defaulted here and not in the header because unique_ptr needs the complete State to delete it.
VqPostFilterBuilder::~VqPostFilterBuilder() = default;

bool VqPostFilterBuilder::Begin(const Tokens& t, bool& opensBlock, std::string& why) {
  using Kind = State::Kind;
  const std::string kind = t.size() > 1 ? t[1].text : std::string();
  // A quoted "{" is an ordinary word and opens nothing.
  opensBlock = !t.empty() && t.back().text == "{" && !t.back().quoted;
  const std::size_t words = t.size() - (opensBlock ? 1 : 0);
  static const struct {
    const char* name;
    Kind kind;
    bool block;
    const char* form;
  } kinds[] = {
      {"palettes", Kind::kPalettes, true, "postfilter palettes ID {"},
      {"set", Kind::kSet, true, "postfilter set ID {"},
      {"boxes", Kind::kBoxes, true, "postfilter boxes ID {"},
      {"keys", Kind::kKeys, true, "postfilter keys ID CHANNEL {"},
      {"animation", Kind::kAnimation, false, "postfilter animation ID KEYS0 ... KEYS7"},
      {"list", Kind::kList, false, "postfilter list ID SETID..."},
  };
  for (const auto& k : kinds) {
    if (kind != k.name) continue;
    m->kind = k.kind;
    // The counts include "postfilter" and the kind: keys has 4 words with its id and channel, an
    // animation 3 + 8 = 11. A list needs only its id, so a list of no sets is accepted.
    const bool sized = k.kind == Kind::kKeys        ? words == 4
                       : k.kind == Kind::kAnimation ? words == 11
                       : k.kind == Kind::kList      ? words >= 3
                                                    : words == 3;
    // This test comes before the words are read: it guarantees that t[2], and for keys and
    // animations the words after it, exist.
    if (opensBlock != k.block || !sized) {
      why = std::string("expected: ") + k.form;
      return false;
    }
    if (!ResourceId(t[2].text, m->id, why)) return false;
    if (k.kind == Kind::kKeys) {
      std::int64_t channel = 0;
      if (!Integer(t[3].text, 0, kPostFilterChannels - 1, channel)) {
        why = "\"" + t[3].text + "\" is no channel (0 to 7)";
        return false;
      }
      m->channel = int(channel);
    } else if (k.kind == Kind::kAnimation) {
      for (std::size_t c = 0; c < 8; ++c) {
        std::int64_t id = 0;
        // Unlike ResourceId this accepts 0, which means that the channel has no key array.
        if (!Integer(t[3 + c].text, 0, 0x7FFFFFFF, id)) {
          why = "\"" + t[3 + c].text + "\" is no key-array id (0 for none)";
          return false;
        }
        m->keyArrays[c] = std::uint32_t(id);
      }
    } else if (k.kind == Kind::kList) {
      for (std::size_t i = 3; i < words; ++i) {
        std::uint32_t id = 0;
        if (!ResourceId(t[i].text, id, why)) return false;
        m->list.push_back(std::int32_t(id));
      }
    }
    return true;
  }
  why = "unknown post-filter resource \"" + kind + "\" (palettes, set, boxes, keys, animation or list)";
  return false;
}

// t[0] is read unchecked, so a line needs at least one token. Palette rows, boxes and keys are
// built in a local and stored once the whole line is valid, while a set field is written straight
// into the state.
bool VqPostFilterBuilder::Line(const Tokens& t, std::string& why) {
  using Kind = State::Kind;
  const std::string& word = t[0].text;
  const std::vector<std::string> w = Words(t, 1);
  switch (m->kind) {
    case Kind::kPalettes: {
      if (word != "row" || w.empty() || (w[0] != "identity" && w[0] != "points") ||
          (w[0] == "identity" && w.size() != 1)) {
        why = "expected: row identity, or row points IN,OUT IN,OUT...";
        return false;
      }
      ZPostFilterPalette palette{};
      // The row starts as the identity ramp, which is already the full result for "row identity".
      for (int k = 0; k < 256; ++k) palette[std::size_t(k)] = std::uint8_t(k);
      if (w[0] == "points") {
        // w[0] is the word "points", so valid sizes are odd: "row points 0,0 255,128" gives 5
        // words for two pairs, and a single pair is enough.
        if (w.size() < 3 || (w.size() - 1) % 2 != 0) {
          why = "a row's points are pairs IN,OUT";
          return false;
        }
        std::vector<std::pair<int, int>> points;
        for (std::size_t i = 1; i + 1 < w.size(); i += 2) {
          std::int64_t in = 0, out = 0;
          if (!Integer(w[i], 0, 255, in) || !Integer(w[i + 1], 0, 255, out)) {
            why = "a point's levels are 0 to 255: \"" + w[i] + "," + w[i + 1] + "\"";
            return false;
          }
          // Equal inputs are refused too, which keeps the difference x1 - x0 that is divided by
          // below at 1 or more.
          if (!points.empty() && in <= points.back().first) {
            why = "a row's points rise: " + w[i] + " follows " + std::to_string(points.back().first);
            return false;
          }
          points.emplace_back(int(in), int(out));
        }
        // Straight lines between the points; level with the end points outside them.
        for (int k = 0; k < 256; ++k) {
          // Finds the last point at or before k, or point 0 when k lies before all of them.
          std::size_t j = 0;
          while (j + 1 < points.size() && points[j + 1].first <= k) ++j;
          const auto [x0, y0] = points[j];
          int level = y0;
          // A level on a point, before the first or after the last keeps y0, because no segment
          // has to be crossed.
          if (k > x0 && j + 1 < points.size()) {
            const auto [x1, y1] = points[j + 1];
            level = y0 + ((y1 - y0) * (k - x0) * 2 + (x1 - x0)) / (2 * (x1 - x0));
          }
          palette[std::size_t(k)] = std::uint8_t(level);
        }
      }
      m->palettes.push_back(palette);
      return true;
    }
    case Kind::kSet: {
      ZPostFilterParameterSet& s = m->set;
      struct Field {
        const char* name;
        int count;
        const char* form;
      };
      static const Field fields[] = {
          {"levelsA", 3, "levelsA X,Y,Z"},         {"levelsB", 3, "levelsB X,Y,Z"},
          {"levelsC", 2, "levelsC A,B"},           {"colour", 4, "colour R,G,B,A"},
          {"mask", 2, "mask LEVEL ROW"},          {"values5", 6, "values5 A B C D E F"},
          {"values6", 6, "values6 X,Y,Z VX,VY,VZ"}, {"group", 10, "group G ROW0 ... ROW8"},
      };
      const Field* field = nullptr;
      for (const Field& f : fields)
        if (word == f.name) field = &f;
      if (!field) {
        why = "unknown set field \"" + word + "\" (levelsA, levelsB, levelsC, colour, mask, values5, values6, group)";
        return false;
      }
      // The count is settled here for all fields, so the fixed offsets below need no further
      // checks, and w[0] is there for the key of a group.
      if (int(w.size()) != field->count) {
        why = std::string("expected: ") + field->form;
        return false;
      }
      // A set has up to four groups, so the number belongs to the key: "group 1" and "group 2" may
      // both appear, "group 1" only once.
      const std::string key = word == "group" ? word + " " + w[0] : word;
      for (const std::string& given : m->setFieldsGiven) {
        if (given == key) {
          why = "the set's " + key + " is given twice";
          return false;
        }
      }
      m->setFieldsGiven.push_back(key);
      if (word == "levelsA") return Numbers(w, 0, 3, s.LevelsA, why);
      if (word == "levelsB") return Numbers(w, 0, 3, s.LevelsB, why);
      if (word == "levelsC") return Numbers(w, 0, 2, s.LevelsC, why);
      if (word == "colour") return Numbers(w, 0, 4, s.Colour, why);
      if (word == "mask") return Numbers(w, 0, 1, &s.MaskLevel, why) && Row(w[1], s.MaskPaletteRow, why);
      if (word == "values5") return Numbers(w, 0, 6, s.Values5, why);
      if (word == "values6") return Numbers(w, 0, 3, s.Values6, why) && Numbers(w, 3, 3, s.Vector6, why);
      std::int64_t group = 0;
      if (!Integer(w[0], 0, 3, group)) {
        why = "\"" + w[0] + "\" is no colour group (0 to 3)";
        return false;
      }
      // PaletteRows holds the four groups one after another, nine rows each: group 2 fills entries
      // 18 to 26.
      return Rows(w, 1, 9, s.PaletteRows + 9 * group, why);
    }
    case Kind::kBoxes: {
      if (word != "box" || w.empty()) {
        why = "expected: box SETID [priority NAME] [band X,Y,Z]";
        return false;
      }
      ZPostFilterBoxDesc box;
      std::uint32_t setId = 0;
      if (!ResourceId(w[0], setId, why)) return false;
      box.setId = std::int32_t(setId);
      // The options come in either order and i moves by what each one uses, 2 words for a priority
      // and 4 for a band. An option that lacks its values falls through to the error.
      for (std::size_t i = 1; i < w.size();) {
        if (w[i] == "priority" && i + 1 < w.size()) {
          if (!PostFilterPriorityFromName(w[i + 1].c_str(), box.priority)) {
            why = "\"" + w[i + 1] + "\" is no priority (SCENE, SCENEEFFECT, CAMERA, CAMERAEFFECT)";
            return false;
          }
          i += 2;
        } else if (w[i] == "band" && i + 3 < w.size()) {
          float band[3];
          if (!Numbers(w, i + 1, 3, band, why)) return false;
          if (band[0] < 0 || band[1] < 0 || band[2] < 0) {
            why = "a box's fade band is not negative";
            return false;
          }
          box.band = {band[0], band[1], band[2]};
          i += 4;
        } else {
          why = "expected: box SETID [priority NAME] [band X,Y,Z], found \"" + w[i] + "\"";
          return false;
        }
      }
      m->boxes.push_back(box);
      return true;
    }
    case Kind::kKeys: {
      const int c = m->channel;
      if (word != "key" || int(w.size()) != 1 + kKeyValueCount[c]) {
        why = "expected: key TIME and, for channel " + std::to_string(c) + ", " + kKeyValueUse[c];
        return false;
      }
      ZPostFilterKeyDesc key;
      // The fields of the other channels stay marked as absent, since a key carries data for its
      // own channel only.
      key.set = BlankSet();
      std::int64_t time = 0;
      if (!Integer(w[0], 0, 0xFFFFFFFE, time)) {
        why = "\"" + w[0] + "\" is no key time (0 to 4294967294)";
        return false;
      }
      // Times rise strictly, so a time equal to the one before is refused. The cast loses nothing
      // because the range was checked above.
      if (!m->keys.empty() && std::uint32_t(time) <= m->keys.back().time) {
        why = "key times rise: " + w[0] + " follows " + std::to_string(m->keys.back().time);
        return false;
      }
      key.time = std::uint32_t(time);
      ZPostFilterParameterSet& s = key.set;
      bool ok = true;
      // w[0] is the time, so values start at w[1]; channel 2 has levelsA in w[1..3], the colour in
      // w[4..7] and its rows in w[8..16]. Channels 0 to 3 each own nine palette rows, at the same
      // offsets as the groups of a set.
      switch (c) {
        case 0: ok = Rows(w, 1, 9, s.PaletteRows, why); break;
        case 1: ok = Rows(w, 1, 9, s.PaletteRows + 9, why); break;
        case 2:
          ok = Numbers(w, 1, 3, s.LevelsA, why) && Numbers(w, 4, 4, s.Colour, why) &&
               Rows(w, 8, 9, s.PaletteRows + 18, why);
          break;
        case 3: ok = Numbers(w, 1, 3, s.LevelsB, why) && Rows(w, 4, 9, s.PaletteRows + 27, why); break;
        case 4: ok = Numbers(w, 1, 1, &s.MaskLevel, why) && Row(w[2], s.MaskPaletteRow, why); break;
        case 5: ok = Numbers(w, 1, 6, s.Values5, why); break;
        case 6: ok = Numbers(w, 1, 3, s.Values6, why) && Numbers(w, 4, 3, s.Vector6, why); break;
        default: ok = Numbers(w, 1, 2, s.LevelsC, why); break;
      }
      if (!ok) return false;
      m->keys.push_back(key);
      return true;
    }
    // Animations and lists end up here: their opening line holds all their data.
    default:
      why = "this post-filter resource has no block";
      return false;
  }
}

// Called after the last line of the block, or right after Begin for a one-line statement. `id` is
// set even when the result is false.
bool VqPostFilterBuilder::End(std::uint32_t& id, std::vector<std::uint8_t>& bytes, std::string& why) {
  using Kind = State::Kind;
  id = m->id;
  switch (m->kind) {
    case Kind::kPalettes: return WritePostFilterPaletteBank(m->palettes, bytes, why);
    case Kind::kSet:
      // The encoder writes through a bare pointer, so the buffer gets its full size first.
      bytes.resize(kPostFilterSetBytes);
      EncodePostFilterParameterSet(m->set, bytes.data());
      return true;
    case Kind::kBoxes:
      if (m->boxes.empty()) {
        why = "a box table holds at least one box";
        return false;
      }
      bytes = WritePostFilterBoxTable(m->boxes);
      return true;
    case Kind::kKeys: bytes = WritePostFilterKeys(m->channel, m->keys); return true;
    case Kind::kAnimation: bytes = WritePostFilterAnimation(m->keyArrays); return true;
    case Kind::kList: bytes = WritePostFilterList(m->list); return true;
  }
  return false;
}

}  // namespace vq::tool
