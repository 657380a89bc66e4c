// The sound graph statements of a sound description and the dump of a sound graph file.
#include "tools/vqtool/sound/VqSoundGraphDescription.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/audio/soundengine/ZSoundGraph.h"
#include "engine/audio/synth/_wintel/directsound/ZEaxProperties.h"
#include "tools/vqtool/text/VqJson.h"

namespace vq::tool {

namespace {

// The reverb fields a `room` line may set, by name, over the default room.
struct ReverbField {
  const char* name;
  // Selects the parser and its range when reading, and the JSON number form when dumping. Each
  // kind is copied as exactly four bytes.
  enum { kInt, kUInt, kFloat } type;
  std::size_t offset;
};

// Shared by the `room` parser and the dump, so dumped reverb keys are names a `room` line accepts,
// in this order. An entry's kind must match its member's type, because values are copied as raw
// bytes with no conversion.
const ReverbField kReverbFields[] = {
    {"environment", ReverbField::kUInt, offsetof(ZEaxListenerBlock, environment)},
    {"size", ReverbField::kFloat, offsetof(ZEaxListenerBlock, environmentSize)},
    {"diffusion", ReverbField::kFloat, offsetof(ZEaxListenerBlock, environmentDiffusion)},
    {"room", ReverbField::kInt, offsetof(ZEaxListenerBlock, room)},
    {"roomhf", ReverbField::kInt, offsetof(ZEaxListenerBlock, roomHF)},
    {"roomlf", ReverbField::kInt, offsetof(ZEaxListenerBlock, roomLF)},
    {"decaytime", ReverbField::kFloat, offsetof(ZEaxListenerBlock, decayTime)},
    {"decayhfratio", ReverbField::kFloat, offsetof(ZEaxListenerBlock, decayHFRatio)},
    {"decaylfratio", ReverbField::kFloat, offsetof(ZEaxListenerBlock, decayLFRatio)},
    {"reflections", ReverbField::kInt, offsetof(ZEaxListenerBlock, reflections)},
    {"reflectionsdelay", ReverbField::kFloat, offsetof(ZEaxListenerBlock, reflectionsDelay)},
    {"reverb", ReverbField::kInt, offsetof(ZEaxListenerBlock, reverb)},
    {"reverbdelay", ReverbField::kFloat, offsetof(ZEaxListenerBlock, reverbDelay)},
    {"echotime", ReverbField::kFloat, offsetof(ZEaxListenerBlock, echoTime)},
    {"echodepth", ReverbField::kFloat, offsetof(ZEaxListenerBlock, echoDepth)},
    {"modulationtime", ReverbField::kFloat, offsetof(ZEaxListenerBlock, modulationTime)},
    {"modulationdepth", ReverbField::kFloat, offsetof(ZEaxListenerBlock, modulationDepth)},
    {"airabsorptionhf", ReverbField::kFloat, offsetof(ZEaxListenerBlock, airAbsorptionHF)},
    {"hfreference", ReverbField::kFloat, offsetof(ZEaxListenerBlock, hfReference)},
    {"lfreference", ReverbField::kFloat, offsetof(ZEaxListenerBlock, lfReference)},
    {"roomrolloff", ReverbField::kFloat, offsetof(ZEaxListenerBlock, roomRolloffFactor)},
    {"flags", ReverbField::kUInt, offsetof(ZEaxListenerBlock, flags)},
};

bool ParseCorner(const std::string& text, float (&out)[3]) { return ParseDescriptionFloats(text, out, 3); }

}  // namespace

// Rooms are known only once their line has been read, so a portal or via must follow the rooms it
// names. On failure `index` is left as it was.
bool VqSoundGraphDescription::FindRoom(const std::string& name, std::uint32_t& index, std::string& error) const {
  const auto it = m_Rooms.find(name);
  if (it == m_Rooms.end()) {
    error = "no room '" + name + "' above this line";
    return false;
  }
  index = it->second;
  return true;
}

// The same lookup for portals, used by `link`; portal and room names live in separate maps and may
// coincide.
bool VqSoundGraphDescription::FindPortal(const std::string& name, std::uint32_t& index, std::string& error) const {
  const auto it = m_Portals.find(name);
  if (it == m_Portals.end()) {
    error = "no portal '" + name + "' above this line";
    return false;
  }
  index = it->second;
  return true;
}

// The room is built in a local and recorded only after every check passes, so a rejected line
// leaves the contents unchanged.
bool VqSoundGraphDescription::Room(const std::vector<DescriptionToken>& t, std::string& error) {
  if (t.size() < 2) {
    error = "room NAME [reverb [FIELD VALUE ...]]";
    return false;
  }
  if (m_Rooms.count(t[1].text)) {
    error = "room '" + t[1].text + "' is named twice";
    return false;
  }
  VqSoundGraphContents::Room room;
  room.name = t[1].text;
  if (t.size() > 2) {
    if (t[2].text != "reverb") {
      error = "room " + room.name + ": 'reverb' or nothing after the name, not '" + t[2].text + "'";
      return false;
    }
    // Starting from the defaults means a line need only list the fields it changes; a bare
    // `reverb` gives the default room.
    ZEaxListenerBlock eax{};
    SetDefaultReverb(eax);
    // Fields come in name and value pairs, and a repeated field takes its last value. In "room
    // hall reverb size 10 decaytime" the last name has no value after it and is refused.
    for (std::size_t i = 3; i < t.size(); i += 2) {
      const ReverbField* field = nullptr;
      for (const ReverbField& f : kReverbFields) {
        if (t[i].text == f.name) field = &f;
      }
      if (!field || i + 1 >= t.size()) {
        error = "room " + room.name + ": '" + t[i].text + "' is no reverb field with a value";
        return false;
      }
      auto* at = reinterpret_cast<std::uint8_t*>(&eax) + field->offset;
      bool ok;
      if (field->type == ReverbField::kFloat) {
        float v;
        ok = ParseDescriptionFloat(t[i + 1].text, v);
        if (ok) std::memcpy(at, &v, 4);
      } else {
        // Parsed as 64 bits because the signed and unsigned 32-bit ranges both have to fit.
        std::int64_t v;
        ok = field->type == ReverbField::kInt ? ParseDescriptionInt(t[i + 1].text, INT32_MIN, INT32_MAX, v)
                                              : ParseDescriptionInt(t[i + 1].text, 0, UINT32_MAX, v);
        if (ok) {
          // The conversion wraps modulo 2^32, which keeps a negative value's bit pattern: -1000
          // becomes 0xFFFFFC18, and reads back as -1000 through a signed field.
          const std::uint32_t bits = std::uint32_t(v);
          std::memcpy(at, &bits, 4);
        }
      }
      if (!ok) {
        error = "room " + room.name + ": " + field->name + " '" + t[i + 1].text + "' is no number of its kind";
        return false;
      }
    }
    // Runs once all pairs are applied, so the block is judged as a whole and the message cannot
    // name a single field.
    if (!ValidateEaxListener(eax)) {
      error = "room " + room.name + ": a reverb value lies outside the range the device accepts";
      return false;
    }
    room.hasEnvironment = true;
    // Cleared first so that any byte the conversion does not write has a fixed value.
    room.environment.fill(0);
    EaxToEnvironmentBlock(eax, room.environment.data());
  }
  // The index is the room's position in the list, so it is taken before the push, and the name is
  // used as key before the room is moved away.
  m_Rooms[room.name] = std::uint32_t(m_Contents.rooms.size());
  m_Contents.rooms.push_back(std::move(room));
  return true;
}

// As with rooms, the portal is stored only when the whole line is good. The eight required tokens
// are the word, the name, two rooms and four corners.
bool VqSoundGraphDescription::Portal(const std::vector<DescriptionToken>& t, std::string& error) {
  const char* usage = "portal NAME BACK FRONT X,Y,Z X,Y,Z X,Y,Z X,Y,Z [open V] [words W1 W2]";
  if (t.size() < 8) {
    error = usage;
    return false;
  }
  VqSoundGraphContents::Portal p;
  p.name = t[1].text;
  if (m_Portals.count(p.name)) {
    error = "portal '" + p.name + "' is named twice";
    return false;
  }
  // The back room is looked up first, and a failure there skips the second lookup, so its message
  // is kept.
  if (!FindRoom(t[2].text, p.back, error) || !FindRoom(t[3].text, p.front, error)) return false;
  for (int k = 0; k < 4; ++k) {
    if (!ParseCorner(t[4 + k].text, p.corners[k])) {
      error = "portal " + p.name + ": corner '" + t[4 + k].text + "' is not X,Y,Z";
      return false;
    }
  }
  // The loop has no step of its own because options differ in length. "open 0.5 words 1 2" moves
  // `i` from 8 to 10 to 13. The options may come in either order, and a repeated one overrides the
  // earlier.
  for (std::size_t i = 8; i < t.size();) {
    // An opening that does not parse or lies outside 0 to 1 falls through to the final branch,
    // which reports it. The value may already be in `p` by then, but `p` is discarded.
    if (t[i].text == "open" && i + 1 < t.size() && ParseDescriptionFloat(t[i + 1].text, p.opening) &&
        p.opening >= 0.0f && p.opening <= 1.0f) {
      i += 2;
    } else if (t[i].text == "words" && i + 2 < t.size()) {
      std::int64_t w1, w2;
      if (!ParseDescriptionInt(t[i + 1].text, 0, UINT32_MAX, w1) || !ParseDescriptionInt(t[i + 2].text, 0, UINT32_MAX, w2)) {
        error = "portal " + p.name + ": words take two unsigned 32-bit numbers";
        return false;
      }
      p.word1 = std::uint32_t(w1);
      p.word2 = std::uint32_t(w2);
      i += 3;
    } else {
      error = "portal " + p.name + ": '" + t[i].text + "' is not 'open V' (0 to 1) or 'words W1 W2'";
      return false;
    }
  }
  m_Portals[p.name] = std::uint32_t(m_Contents.portals.size());
  m_Contents.portals.push_back(std::move(p));
  return true;
}

// Dispatches on the first word, so `t` must hold at least one token. An unknown word returns
// kNotMine with `error` untouched, which lets the caller offer the line to another reader; kError
// means `error` is set and nothing was added.
VqSoundGraphDescription::EResult VqSoundGraphDescription::Statement(const std::vector<DescriptionToken>& t,
                                                                    std::string& error) {
  const std::string& word = t[0].text;
  bool ok;
  if (word == "room") {
    ok = Room(t, error);
  } else if (word == "portal") {
    ok = Portal(t, error);
  } else if (word == "link") {
    VqSoundGraphContents::Link link;
    // Either three tokens, or five with the word `value` in fourth place; four tokens are refused.
    ok = (t.size() == 3 || (t.size() == 5 && t[3].text == "value"));
    if (!ok) error = "link PORTAL PORTAL [value N]";
    // Chaining through `ok` skips the lookups after a usage error, so the first message is not
    // overwritten.
    ok = ok && FindPortal(t[1].text, link.first, error) && FindPortal(t[2].text, link.second, error);
    // A link without `value` gets zero.
    std::int64_t value = 0;
    if (ok && t.size() == 5 && !ParseDescriptionInt(t[4].text, 0, UINT32_MAX, value)) {
      error = "link: value '" + t[4].text + "' is no unsigned 32-bit number";
      ok = false;
    }
    link.value = std::uint32_t(value);
    if (ok) m_Contents.links.push_back(link);
  } else if (word == "via") {
    VqSoundGraphContents::Via via;
    ok = t.size() == 4;
    if (!ok) error = "via ROOM ROOM BETWEEN";
    // All three names must be rooms already read, the one in between included.
    ok = ok && FindRoom(t[1].text, via.a, error) && FindRoom(t[2].text, via.b, error) &&
         FindRoom(t[3].text, via.between, error);
    if (ok) m_Contents.vias.push_back(via);
  } else {
    return EResult::kNotMine;
  }
  return ok ? EResult::kRead : EResult::kError;
}

namespace {

// Writes a vector as the array [x, y, z].
void Vec(JsonWriter& j, const ZVec3& v) { j.BeginArray().Float(v.x).Float(v.y).Float(v.z).EndArray(); }

}  // namespace

// The engine's loader checks the bytes before anything is printed. `json` is assigned only at the
// end, so a refusal leaves it as the caller passed it.
bool DumpSoundGraph(const std::vector<std::uint8_t>& bytes, std::string& json, std::string& error) {
  ZSoundGraph graph;
  if (!graph.SetBlob(bytes.data(), bytes.size(), error)) return false;
  JsonWriter j;
  j.BeginObject();
  j.Key("nodes").BeginArray();
  for (std::uint32_t i = 0; i < graph.GetNodeCount(); ++i) {
    const ZSoundGraphNode& n = graph.GetNode(i);
    j.BeginObject().Key("opening").Float(n.opening);
    j.Key("words").BeginArray().UInt(n.word1).UInt(n.word2).EndArray();
    j.Key("front").UInt(n.front).Key("back").UInt(n.back);
    j.Key("centre");
    Vec(j, n.centre);
    j.Key("normal");
    Vec(j, n.normal);
    j.Key("corners").BeginArray();
    for (const ZVec3& c : n.corners) Vec(j, c);
    j.EndArray().EndObject();
  }
  j.EndArray();
  j.Key("links").BeginArray();
  for (std::uint32_t i = 0; i < graph.GetLinkCount(); ++i) {
    const ZSoundGraphLink& k = graph.GetLink(i);
    j.BeginObject().Key("nodes").BeginArray().UInt(k.node[0]).UInt(k.node[1]).EndArray();
    j.Key("value").UInt(k.value).EndObject();
  }
  j.EndArray();
  // Indexed by the top two bits of a connection word, so the four entries cover every possible
  // value.
  static const char* const kKinds[] = {"portal", "link", "via", "invalid"};
  j.Key("rooms").BeginArray();
  for (std::uint32_t r = 0; r < graph.GetRoomCount(); ++r) {
    const ZSoundGraphRoom& room = graph.GetRoom(r);
    j.BeginObject();
    j.Key("names").BeginArray();
    // The names map to room indices, so finding a room's names means scanning them all. A room may
    // have several or none, hence an array.
    for (const auto& [name, index] : graph.GetNames()) {
      if (index == r) j.String(name);
    }
    j.EndArray();
    // The room's portals run up to where the next room's begin (the map's end for the last).
    std::uint32_t end = graph.GetMapCount();
    for (std::uint32_t next = r + 1; next < graph.GetRoomCount(); ++next) {
      // The first later room that does not start before this one sets the end. With starts 0, 3, 3
      // and a map of 5 entries, the rooms get entries 0 to 2, none, and 3 to 4.
      if (graph.GetRoom(next).firstMap >= room.firstMap) {
        end = graph.GetRoom(next).firstMap;
        break;
      }
    }
    j.Key("portals").BeginArray();
    for (std::uint32_t m = room.firstMap; m < end; ++m) j.UInt(graph.GetMapEntry(m));
    j.EndArray();
    j.Key("connections").BeginArray();
    for (std::uint32_t c = 0; c < room.connectionCount; ++c) {
      // A connection packs the kind in its top 2 bits, the other room in the next 14 and an index
      // in the low 16. 0x80030005 is a via to room 3 by way of room 5.
      const std::uint32_t w = graph.GetConnection(room.firstConnection + c);
      j.BeginObject().Key("kind").String(kKinds[w >> 30]).Key("other").UInt((w >> 16) & 0x3FFF);
      // The last key is named after the kind, since the low 16 bits index a different list for
      // each; an invalid word is shown under "node".
      j.Key((w >> 30) == 2 ? "between" : (w >> 30) == 1 ? "link" : "node").UInt(w & 0xFFFF).EndObject();
    }
    j.EndArray();
    j.Key("environment");
    // A room without an environment block is dumped as null, which keeps it distinct from one
    // holding default values.
    if (const std::uint8_t* block = graph.GetEnvironmentBlock(r)) {
      const ZEaxListenerBlock eax = EaxFromEnvironmentBlock(block);
      j.BeginObject();
      for (const ReverbField& f : kReverbFields) {
        const auto* at = reinterpret_cast<const std::uint8_t*>(&eax) + f.offset;
        j.Key(f.name);
        if (f.type == ReverbField::kFloat) {
          float v;
          // Copying the bytes out avoids reading the structure through a pointer of another type.
          std::memcpy(&v, at, 4);
          j.Float(v);
        } else if (f.type == ReverbField::kInt) {
          std::int32_t v;
          std::memcpy(&v, at, 4);
          j.Int(v);
        } else {
          std::uint32_t v;
          std::memcpy(&v, at, 4);
          j.UInt(v);
        }
      }
      // Out-of-range reverb values are flagged here and do not stop the dump, so a file holding
      // them can still be inspected.
      j.Key("valid").Bool(ValidateEaxListener(eax));
      j.EndObject();
    } else {
      j.Raw("null");
    }
    j.EndObject();
  }
  j.EndArray();
  j.EndObject();
  json = j.Text();
  return true;
}

}  // namespace vq::tool
