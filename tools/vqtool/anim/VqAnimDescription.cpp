/*
 * Turns the text description of an animation resource into a ZAnimResourceDesc, one line at a
 * time. A stack of open blocks decides which handler reads a line: the innermost block owns it,
 * and a lone '}' pops it. An animation is gathered in pending form with the line numbers of its
 * parts, then checked against its frame count and encoded when its block closes, so its statements
 * may come in any order. Sets name their animations, and those names become indices only after the
 * last line, so a set may stand before the animations it uses. The first error ends the parse with
 * a "file:line: what" message.
 */
#include "tools/vqtool/anim/VqAnimDescription.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/animation/tracks/AnimTrackEncoder.h"
#include "engine/geomsextend/animation/tracks/AnimTrackStream.h"
#include "tools/vqtool/anim/VqGaitGenerator.h"
#include "tools/vqtool/text/VqDescriptionTokens.h"

namespace vq::tool {

namespace VqAnimDescriptionLocal {

using Token = DescriptionToken;

// Quoted words are texts, never numbers.
bool ParseInt(const Token& t, std::int64_t low, std::int64_t high, std::int64_t& value) {
  return !t.quoted && ParseDescriptionInt(t.text, low, high, value);
}

bool ParseFloat(const Token& t, float& value) { return !t.quoted && ParseDescriptionFloat(t.text, value); }

// A track as written: its keys, checked and encoded when its animation closes.
struct PendingTrack {
  // For a track made by a gait this is the line of the gait statement, so a message always points
  // at something written.
  int line = 0;
  Animation::TrackKeys keys;
};

// Replaced by a fresh one at each animation statement, so nothing carries over from the animation
// before.
struct PendingAnimation {
  int line = 0;
  ZAnimResourceDesc::Animation anim;
  // Looked at only when the block closes, since frames may be written after the tracks that depend
  // on it.
  bool framesGiven = false;
  std::vector<PendingTrack> streams[4];  // bones, channel, facial, root
  // The keys of all raw bones lie one after another in anim.rawKeys, 7 floats each. A bone's keys
  // end where the next bone's firstFloat begins, and the last bone's at the end of the vector.
  struct RawBone {
    std::int32_t bone;
    int line;
    std::size_t firstFloat;  // in anim.rawKeys
  };
  std::vector<RawBone> rawBones;
  int gaitLine = 0;  // the line of a gait statement, 0 without one
  // Until AddGait runs, travel may hold a speed and a heading in place of a vector; a NaN in
  // travel[2] marks that form.
  GaitRequest gait;
  // The line of a displacement statement, 0 without one; AddGait refuses a gait beside it.
  int displacementLine = 0;
};

// The values index PendingAnimation::streams and kStreamNames, so the order of all three must stay
// the same.
enum Stream { kBones, kChannel, kFacial, kRoot };
const char* const kStreamNames[4] = {"bones", "channel", "facial", "root"};

// The animation stays a name until Resolve. The word is 0 where none is written, which cannot be
// mistaken for a written one, as Slot takes those from 1 up.
struct PendingVariant {
  std::string animation;
  std::uint32_t word = 0;
};

// Borrows the description and the error text, which must outlive it. The block stack and the
// pending state are not reset by Run, so one parser serves one text.
class Parser {
 public:
  Parser(const std::string& fileName, ZAnimResourceDesc& desc, std::string& error)
      : m_FileName(fileName), m_Desc(desc), m_Error(error) {}

  bool Run(const std::string& text);

 private:
  // kTop lies at the bottom of the stack and is never popped, so m_Blocks.back() is valid
  // throughout the parse.
  enum class Block { kTop, kAnimation, kStream, kTrack, kRaw, kSet };

  // Returns false so that a handler can report and leave in one statement.
  bool Fail(int line, const std::string& what) {
    m_Error = m_FileName + ":" + std::to_string(line) + ": " + what;
    return false;
  }
  bool Top(int line, const std::vector<Token>& t);
  bool InAnimation(int line, const std::vector<Token>& t);
  bool InStream(int line, const std::vector<Token>& t);
  bool Key(int line, const std::vector<Token>& t);
  bool RawKey(int line, const std::vector<Token>& t);
  bool Slot(int line, const std::vector<Token>& t);
  bool Track(int line, const std::vector<Token>& t, std::size_t from, int id, Stream stream);
  bool FinishAnimation();
  bool AddGait();
  bool Resolve();

  std::string m_FileName;
  ZAnimResourceDesc& m_Desc;
  std::string& m_Error;
  std::vector<Block> m_Blocks{Block::kTop};
  PendingAnimation m_Anim;
  // The stream whose last track receives the keys; Track sets it, for the root track too.
  Stream m_Stream = kBones;
  // From an animation's name to its position in m_Desc.animations, entered when its block closes.
  std::map<std::string, int> m_AnimationIndex;
  // Runs parallel to m_Desc.sets and m_SetLines: Top appends to all three together, and Resolve
  // reads them by the same index.
  std::vector<std::vector<std::pair<std::int16_t, std::vector<PendingVariant>>>> m_SetSlots;
  std::vector<int> m_SetLines;
};

bool Parser::Run(const std::string& text) {
  std::size_t at = 0;
  int number = 0;
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    ++number;
    std::vector<Token> t;
    std::string what;
    if (!SplitDescriptionLine(line, t, what)) return Fail(number, what);
    if (t.empty()) continue;
    // Only a bare brace closes a block; a quoted one goes to the block's handler as text.
    if (!t[0].quoted && t[0].text == "}") {
      if (t.size() != 1) return Fail(number, "'}' stands alone on its line");
      const Block closing = m_Blocks.back();
      if (closing == Block::kTop) return Fail(number, "'}' closes no block");
      m_Blocks.pop_back();
      // Only an animation has work left at its end. FinishAnimation has already written its
      // message, so the failure is passed on as it is.
      if (closing == Block::kAnimation && !FinishAnimation()) return false;
      continue;
    }
    bool ok = true;
    switch (m_Blocks.back()) {
      case Block::kTop:
        ok = Top(number, t);
        break;
      case Block::kAnimation:
        ok = InAnimation(number, t);
        break;
      case Block::kStream:
        ok = InStream(number, t);
        break;
      case Block::kTrack:
        ok = Key(number, t);
        break;
      case Block::kRaw:
        ok = RawKey(number, t);
        break;
      case Block::kSet:
        ok = Slot(number, t);
        break;
    }
    if (!ok) return false;
  }
  // Anything above kTop is a block still open at the end of the text.
  if (m_Blocks.size() != 1) return Fail(number, "a block is not closed");
  return Resolve();
}

bool Parser::Top(int line, const std::vector<Token>& t) {
  const std::string& word = t[0].text;
  if (t[0].quoted) return Fail(line, "a statement starts with a word");
  if (word == "animation") {
    if (t.size() != 3 || t[2].text != "{" || t[2].quoted) return Fail(line, "expected: animation NAME {");
    if (t[1].text.empty()) return Fail(line, "an animation needs a name");
    // Animations cannot nest, so every earlier one has been closed and entered in the index by
    // now.
    if (m_AnimationIndex.count(t[1].text))
      return Fail(line, "animation \"" + t[1].text + "\" is named twice");
    m_Anim = PendingAnimation();
    m_Anim.line = line;
    m_Anim.anim.name = t[1].text;
    m_Blocks.push_back(Block::kAnimation);
    return true;
  }
  if (word == "facialnames") {
    // Names are appended, so several facialnames lines build one list in the order written. A
    // brace is refused as a bare word but may be a name when quoted.
    for (std::size_t i = 1; i < t.size(); ++i) {
      if (t[i].text.empty() || (!t[i].quoted && (t[i].text == "{" || t[i].text == "}")))
        return Fail(line, "facial channel names are words or quoted texts, not empty");
      m_Desc.facialNames.push_back(t[i].text);
    }
    return true;
  }
  if (word == "name") {
    std::int64_t id = 0;
    if (t.size() != 3 || !ParseInt(t[2], -32768, 32767, id))
      return Fail(line, "expected: name NAME ID (-32768 to 32767)");
    for (const auto& entry : m_Desc.nameTable)
      if (entry.name == t[1].text) return Fail(line, "\"" + t[1].text + "\" is in the name table twice");
    m_Desc.nameTable.push_back({t[1].text, std::int16_t(id)});
    return true;
  }
  if (word == "set") {
    if (t.size() != 3 || t[2].text != "{" || t[2].quoted || t[1].text.empty())
      return Fail(line, "expected: set NAME {");
    ZAnimResourceDesc::AnimationSet set;
    set.name = t[1].text;
    m_Desc.sets.push_back(set);
    // An empty slot list for this set; Slot fills the last list, which is this one until the next
    // set opens.
    m_SetSlots.emplace_back();
    m_SetLines.push_back(line);
    m_Blocks.push_back(Block::kSet);
    return true;
  }
  return Fail(line, "unknown statement \"" + word + "\" (animation, facialnames, name, set)");
}

bool Parser::InAnimation(int line, const std::vector<Token>& t) {
  ZAnimResourceDesc::Animation& a = m_Anim.anim;
  const std::string& word = t[0].text;
  if (t[0].quoted) return Fail(line, "a statement starts with a word");
  std::int64_t v = 0;
  // Takes a statement of one whole number: leaves it in v, or reports the expected form and
  // returns false.
  auto oneInt = [&](std::int64_t low, std::int64_t high, const char* what) {
    if (t.size() != 2 || !ParseInt(t[1], low, high, v)) return Fail(line, std::string("expected: ") + what);
    return true;
  };
  if (word == "frames") {
    if (!oneInt(1, 32767, "frames F (1 to 32767)")) return false;
    a.frames = std::int16_t(v);
    m_Anim.framesGiven = true;
    return true;
  }
  if (word == "rate") {
    if (!oneInt(-32768, 32767, "rate R (-32768 to 32767)")) return false;
    a.sourceRate = std::int16_t(v);
    return true;
  }
  if (word == "flags") {
    if (!oneInt(0, 0xffffffffLL, "flags N (32 bits)")) return false;
    const std::uint32_t fromTracks = Animation::kFlagBoneTracks | Animation::kFlagChannelTrack |
                                     Animation::kFlagRawKeys | Animation::kFlagFacialTrack;
    // These bits describe which tracks exist, so even one of them refuses the whole value: 0x12
    // fails because it holds 0x10 and 0x02.
    if (std::uint32_t(v) & fromTracks)
      return Fail(line, "flags 0x02, 0x04, 0x10 and 0x20 follow from the tracks given, not from flags");
    a.flags = std::uint32_t(v);
    return true;
  }
  if (word == "flags2") {
    if (!oneInt(0, 0xffffffffLL, "flags2 N (32 bits)")) return false;
    a.flags2 = std::uint32_t(v);
    return true;
  }
  if (word == "mask") {
    if (!oneInt(0, 0xffff, "mask N (16 bits)")) return false;
    a.bodyGroupMask = std::uint16_t(v);
    return true;
  }
  if (word == "blend") {
    // Written as !(x >= 0) rather than x < 0 so that a NaN is refused as well.
    if (t.size() != 2 || !ParseFloat(t[1], a.blendIn) || !(a.blendIn >= 0.0f))
      return Fail(line, "expected: blend FRAMES   (not negative)");
    return true;
  }
  if (word == "displacement") {
    if (t.size() != 4) return Fail(line, "expected: displacement X Y Z");
    for (int k = 0; k < 3; ++k)
      if (!ParseFloat(t[1 + k], a.rootDisplacement[k])) return Fail(line, "expected: displacement X Y Z");
    // AddGait looks at the line and not at the values, so a displacement of 0 0 0 also counts as
    // given.
    m_Anim.displacementLine = line;
    return true;
  }
  if (word == "gait") {
    // gait KIND, gait KIND SPEED HEADING or gait KIND move X Y Z.
    const char* usage = "expected: gait KIND [SPEED HEADING | move X Y Z]   (KIND stand, crouchstand, walk, run, "
                        "sneak or crouch)";
    if (m_Anim.gaitLine) return Fail(line, "the gait is given twice");
    GaitRequest& g = m_Anim.gait;
    if (t.size() < 2 || t[1].quoted || !GaitKindFromWord(t[1].text, &g.kind)) return Fail(line, usage);
    if (t.size() == 4) {
      float speed = 0.0f, heading = 0.0f;
      if (!ParseFloat(t[2], speed) || !ParseFloat(t[3], heading) || !(speed >= 0.0f) || !std::isfinite(speed) ||
          !std::isfinite(heading))
        return Fail(line, usage);
      // The frame count may still follow, so speed and heading are parked in travel[0] and
      // travel[1] and the NaN below marks them as such. The move form takes finite numbers only,
      // so it can never look like this one.
      m_Anim.gait.travel[0] = speed;  // made a travel once the frames are known
      m_Anim.gait.travel[1] = heading;
      m_Anim.gait.travel[2] = std::nanf("");
    } else if (t.size() == 6 && !t[2].quoted && t[2].text == "move") {
      for (int k = 0; k < 3; ++k)
        if (!ParseFloat(t[3 + k], g.travel[k]) || !std::isfinite(g.travel[k])) return Fail(line, usage);
    } else if (t.size() != 2) {
      return Fail(line, usage);
    }
    m_Anim.gaitLine = line;
    return true;
  }
  if (word == "noevents") {
    if (t.size() != 1) return Fail(line, "expected: noevents");
    a.hasEvents = false;
    return true;
  }
  if (word == "event") {
    // event FRAME KEY [VALUE] or event FRAME NAME [VALUE] (a named event, key 1024).
    std::int64_t frame = 0, key = 0, value = 0;
    // VALUE may be left out and is then 0.
    if (t.size() < 3 || t.size() > 4 || !ParseInt(t[1], INT32_MIN, INT32_MAX, frame) ||
        (t.size() == 4 && !ParseInt(t[3], INT32_MIN, INT32_MAX, value)))
      return Fail(line, "expected: event FRAME KEY [VALUE] or event FRAME NAME [VALUE]");
    ZAnimResourceDesc::Event e;
    e.frame = std::int32_t(frame);
    e.value = std::int32_t(value);
    // A number gives a plain key, and other text names the event. Quoting decides for digits:
    // event 5 12 has key 12, while event 5 "12" is an event named 12.
    if (ParseInt(t[2], INT32_MIN, INT32_MAX, key)) {
      if (key == Animation::kNamedEventKey) return Fail(line, "key 1024 is a named event: give its name");
      e.key = std::int32_t(key);
    } else {
      if (t[2].text.empty()) return Fail(line, "an event name is not empty");
      e.key = Animation::kNamedEventKey;
      e.name = t[2].text;
    }
    a.events.push_back(e);
    return true;
  }
  if (word == "bones" || word == "channel" || word == "facial") {
    if (t.size() != 2 || t[1].text != "{") return Fail(line, "expected: " + word + " {");
    m_Stream = word == "bones" ? kBones : word == "channel" ? kChannel : kFacial;
    // A stream counts as given once it holds a track, so an empty block does not bar a later one.
    if (!m_Anim.streams[m_Stream].empty()) return Fail(line, "the " + word + " tracks are given twice");
    m_Blocks.push_back(Block::kStream);
    return true;
  }
  if (word == "root") {
    if (!m_Anim.streams[kRoot].empty()) return Fail(line, "the root track is given twice");
    // The root has a single track, so its header stands on the statement itself, from the second
    // word, with a fixed id and no block around it.
    if (!Track(line, t, 1, Animation::kRootBone, kRoot)) return false;
    // Track has already limited the kind to 0 to 8, so this leaves 3 to 8, the kinds with a
    // rotation.
    if (m_Anim.streams[kRoot].back().keys.kind < 3) return Fail(line, "the root track is of kind 3 to 8");
    return true;
  }
  if (word == "raw") {
    std::int64_t bone = 0;
    if (t.size() != 3 || !ParseInt(t[1], 0, 255, bone) || t[2].text != "{")
      return Fail(line, "expected: raw BONE {   (bone 0 to 255)");
    for (const auto& raw : m_Anim.rawBones)
      if (raw.bone == bone) return Fail(line, "raw bone " + std::to_string(bone) + " is given twice");
    // The current size of rawKeys is where this bone's first key will land, and it also ends the
    // keys of the raw bone before it.
    m_Anim.rawBones.push_back({std::int32_t(bone), line, m_Anim.anim.rawKeys.size()});
    m_Blocks.push_back(Block::kRaw);
    return true;
  }
  return Fail(line, "unknown animation statement \"" + word + "\"");
}

bool Parser::InStream(int line, const std::vector<Token>& t) {
  std::int64_t id = 0;
  if (t[0].quoted || t[0].text != "track" || t.size() < 2 || !ParseInt(t[1], 0, 65534, id))
    return Fail(line, "expected: track ID KIND BITS [MIN MAX] {   (id 0 to 65534)");
  return Track(line, t, 2, int(id), m_Stream);
}

// KIND BITS [MIN MAX] { from t[from]; the keys follow, one frame a line.
bool Parser::Track(int line, const std::vector<Token>& t, std::size_t from, int id, Stream stream) {
  // Shared by the track lines of a stream block, which start at word 2 after the id, and by the
  // root statement, which starts at word 1.
  std::int64_t kind = 0, bits = 0, lo = 0, hi = 0;
  const char* usage = "expected: KIND BITS [MIN MAX] {   (kind 0 to 8, bits 0 to 15; MIN MAX for kind 2)";
  if (t.size() < from + 3 || t.back().text != "{" || t.back().quoted) return Fail(line, usage);
  if (!ParseInt(t[from], 0, 8, kind) || !ParseInt(t[from + 1], 0, 15, bits)) return Fail(line, usage);
  // The words between BITS and the brace. For "track 5 2 8 -10 10 {" there are 7 words and from is
  // 2, so rest is 2, the MIN and MAX of kind 2. The size test above keeps this unsigned
  // subtraction from wrapping.
  const std::size_t rest = t.size() - from - 3;
  if (kind == 2) {
    if (rest != 2 || !ParseInt(t[from + 2], -32768, 32767, lo) || !ParseInt(t[from + 3], -32768, 32767, hi) ||
        lo > hi)
      return Fail(line, "a kind-2 track gives MIN MAX (16-bit, MIN not above MAX) before '{'");
  } else if (rest != 0) {
    return Fail(line, usage);
  }
  const Animation::TrackSlots slots =
      stream == kChannel ? Animation::TrackSlots::kChannel : Animation::TrackSlots::kFacial;
  // Channel and facial tracks have slots with a fixed meaning, so id and kind must fit each other;
  // TrackSlotMisfit names what the slot wants, or gives null when it fits. Bone and root tracks
  // are not held to this.
  if (stream == kChannel || stream == kFacial) {
    if (const char* wanted = Animation::TrackSlotMisfit(slots, id, int(kind)))
      return Fail(line, "track " + std::to_string(id) + " of the " + (stream == kChannel ? "channel" : "facial") +
                            " tracks takes " + wanted);
  }
  PendingTrack track;
  track.line = line;
  track.keys.id = id;
  track.keys.kind = int(kind);
  track.keys.bits = int(bits);
  track.keys.rangeMin = std::int16_t(lo);
  track.keys.rangeMax = std::int16_t(hi);
  m_Anim.streams[stream].push_back(track);
  // Needed for the root track, which does not pass through a stream block; without it Key would
  // add the root's keys to the stream used last.
  m_Stream = stream;
  m_Blocks.push_back(Block::kTrack);
  return true;
}

// One key: the rotation (x y z w, normalised) for kinds 3-8, then the position (kinds 4-8) or
// the value (kinds 0-2).
bool Parser::Key(int line, const std::vector<Token>& t) {
  // The track opened last in the current stream, which is the one whose block is open.
  Animation::TrackKeys& k = m_Anim.streams[m_Stream].back().keys;
  const int rotation = Animation::TrackHasRotation(k.kind) ? 4 : 0;
  const int scalars = Animation::TrackScalarCount(k.kind);
  // The exact count is checked before v is filled, since v has room for only 7 numbers, 4 of
  // rotation and 3 of position.
  if (int(t.size()) != rotation + scalars)
    return Fail(line, "a key of kind " + std::to_string(k.kind) + " has " +
                          std::to_string(rotation + scalars) + " numbers");
  float v[7];
  for (std::size_t i = 0; i < t.size(); ++i)
    if (!ParseFloat(t[i], v[i])) return Fail(line, "\"" + t[i].text + "\" is not a number");
  if (rotation) {
    // Scales the quaternion to unit length: 0 0 3 4 has length 5 and is stored as 0 0 0.6 0.8. A
    // length near zero gives no direction and is refused, and the negated test catches NaN too.
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
    if (!(len > 1e-6f)) return Fail(line, "a rotation key is not zero");
    k.rotations.push_back(ZQuat{v[0] / len, v[1] / len, v[2] / len, v[3] / len});
  }
  // The scalars of all keys go into one flat list, key after key, without separators.
  for (int s = 0; s < scalars; ++s) k.values.push_back(v[rotation + s]);
  return true;
}

bool Parser::RawKey(int line, const std::vector<Token>& t) {
  if (t.size() != 7) return Fail(line, "a raw key has 7 numbers: qx qy qz qw px py pz");
  float v[7];
  for (std::size_t i = 0; i < 7; ++i)
    if (!ParseFloat(t[i], v[i])) return Fail(line, "\"" + t[i].text + "\" is not a number");
  // Unlike a track key, the rotation is kept as written and not normalised.
  m_Anim.anim.rawKeys.insert(m_Anim.anim.rawKeys.end(), v, v + 7);
  return true;
}

bool Parser::Slot(int line, const std::vector<Token>& t) {
  std::int64_t id = 0;
  if (t[0].quoted || t[0].text != "slot" || t.size() < 3 || !ParseInt(t[1], 0, 32767, id))
    return Fail(line, "expected: slot ID ANIMATION[:WORD]...   (id 0 to 32767)");
  auto& slots = m_SetSlots.back();
  // Ids are unique within one set; another set may use the same id.
  for (const auto& s : slots)
    if (s.first == id) return Fail(line, "slot " + std::to_string(id) + " is given twice");
  std::vector<PendingVariant> variants;
  for (std::size_t i = 2; i < t.size(); ++i) {
    PendingVariant v;
    // The last colon splits name and word, so a:b:3 is animation a:b with word 3. A quoted name is
    // taken whole, which is how a name that contains a colon is written without a word.
    const std::size_t colon = t[i].quoted ? std::string::npos : t[i].text.rfind(':');
    v.animation = t[i].text.substr(0, colon);
    if (colon != std::string::npos) {
      std::int64_t word = 0;
      if (!ParseInt(Token{t[i].text.substr(colon + 1), false}, 1, 0xffffffffLL, word))
        return Fail(line, "a variant's word is a number from 1 to 0xffffffff");
      // The list needs a last entry with word 0: "walk:5 run" gives the words 5 and 0, while
      // "walk:5 run:3" is refused.
      if (i + 1 == t.size()) return Fail(line, "the last variant ends the list: it has no word");
      v.word = std::uint32_t(word);
    }
    variants.push_back(v);
  }
  slots.push_back({std::int16_t(id), variants});
  return true;
}

bool Parser::FinishAnimation() {
  PendingAnimation& p = m_Anim;
  ZAnimResourceDesc::Animation& a = p.anim;
  const int frames = a.frames;
  if (!p.framesGiven) return Fail(p.line, "animation \"" + a.name + "\" gives no frames");
  // Runs before the streams are encoded because it adds tracks to them, and after the frames test
  // because it generates keys for that many frames.
  if (p.gaitLine && !AddGait()) return false;
  for (int s = 0; s < 4; ++s) {
    if (p.streams[s].empty()) continue;
    std::vector<Animation::TrackKeys> keys;
    for (const PendingTrack& track : p.streams[s]) {
      const std::size_t n =
          track.keys.rotations.empty()
              ? track.keys.values.size() / std::size_t(Animation::TrackScalarCount(track.keys.kind))
              : track.keys.rotations.size();
      if (n != std::size_t(frames))
        return Fail(track.line,
                    "the track has " + std::to_string(n) + " keys for " + std::to_string(frames) + " frames");
      keys.push_back(track.keys);
    }
    std::vector<std::uint8_t> stream;
    std::string why;
    // The encoder judges all the tracks of a stream together, so its message is placed at the
    // stream's first track.
    if (!Animation::EncodeTrackStream(keys, frames, &stream, &why))
      return Fail(p.streams[s].front().line, std::string("the ") + kStreamNames[s] + " tracks: " + why);
    (s == kBones     ? a.boneStream
     : s == kChannel ? a.channelStream
     : s == kFacial  ? a.facialStream
                     : a.rootStream) = stream;
  }
  if (!p.rawBones.empty()) {
    // Raw keys take the place of bone and channel tracks; facial and root tracks may still stand
    // beside them.
    if (!a.boneStream.empty() || !a.channelStream.empty())
      return Fail(p.rawBones.front().line, "raw keys do not go with bone or channel tracks");
    for (std::size_t i = 0; i < p.rawBones.size(); ++i) {
      // With two raw bones starting at floats 0 and 70, the first has (70 - 0) / 7 = 10 keys and
      // fits an animation of 10 frames. The last bone has no successor, so the size of rawKeys
      // ends it.
      const std::size_t end = i + 1 < p.rawBones.size() ? p.rawBones[i + 1].firstFloat : a.rawKeys.size();
      const std::size_t keys = (end - p.rawBones[i].firstFloat) / 7;
      if (keys != std::size_t(frames))
        return Fail(p.rawBones[i].line, "raw bone " + std::to_string(p.rawBones[i].bone) + " has " +
                                            std::to_string(keys) + " keys for " + std::to_string(frames) +
                                            " frames");
      // Pushed in the order written, which is also the order of the keys in rawKeys.
      a.rawBones.push_back(p.rawBones[i].bone);
    }
  }
  // The size before the push is the index the animation is about to take, so this line must come
  // first.
  m_AnimationIndex[a.name] = int(m_Desc.animations.size());
  m_Desc.animations.push_back(a);
  return true;
}

// The generated channel and root tracks of a gait, its displacement and root-motion flag.
bool Parser::AddGait() {
  // Fills the pending streams as if the tracks had been written out, so FinishAnimation checks and
  // encodes them like the rest. Bone and facial tracks may accompany a gait.
  PendingAnimation& p = m_Anim;
  ZAnimResourceDesc::Animation& a = p.anim;
  if (!p.streams[kChannel].empty() || !p.streams[kRoot].empty() || !p.rawBones.empty() || p.displacementLine)
    return Fail(p.gaitLine, "a gait makes the channel and root tracks and the displacement: give none of them");
  if (a.frames < 2) return Fail(p.gaitLine, "a gait needs 2 frames or more");
  GaitRequest request = p.gait;
  // Turns the parked speed and heading into a travel vector over all the frames. It works on a
  // copy, and must come before GenerateGait, which would otherwise meet the NaN.
  if (std::isnan(request.travel[2])) GaitTravel(request.travel[0], request.travel[1], a.frames, request.travel);
  const GaitKeys keys = GenerateGait(request, a.frames);
  for (const Animation::TrackKeys& k : keys.channel) p.streams[kChannel].push_back({p.gaitLine, k});
  // A gait that stays in place gets no root track, no displacement and no root-motion flag.
  const bool moves = request.travel[0] != 0.0f || request.travel[1] != 0.0f || request.travel[2] != 0.0f;
  if (moves) {
    p.streams[kRoot].push_back({p.gaitLine, keys.root});
    for (int k = 0; k < 3; ++k) a.rootDisplacement[k] = request.travel[k];
    // Added to the flags with |=, so those from a flags statement are kept.
    a.flags |= Animation::kFlagRootMotion;
  }
  // A mask of 0, even one written out, becomes 0x1ff, the nine low bits; a mask other than 0 is
  // kept.
  if (a.bodyGroupMask == 0) a.bodyGroupMask = 0x1ff;
  return true;
}

// Runs once all animations are known and turns each variant's name into an index into
// m_Desc.animations. An unknown name is reported at the line of its set, not of its slot.
bool Parser::Resolve() {
  for (std::size_t s = 0; s < m_Desc.sets.size(); ++s) {
    for (const auto& [id, pending] : m_SetSlots[s]) {
      ZAnimResourceDesc::SetSlot slot;
      slot.id = id;
      for (const PendingVariant& v : pending) {
        const auto found = m_AnimationIndex.find(v.animation);
        if (found == m_AnimationIndex.end())
          return Fail(m_SetLines[s],
                      "set \"" + m_Desc.sets[s].name + "\" names no animation \"" + v.animation + "\"");
        slot.variants.push_back({v.word, found->second});
      }
      m_Desc.sets[s].slots.push_back(slot);
    }
  }
  return true;
}

}  // namespace VqAnimDescriptionLocal

bool ParseAnimDescription(const std::string& text, const std::string& fileName, ZAnimResourceDesc& desc,
                          std::string& error) {
  // Earlier contents are dropped even if the parse then fails. After a failure desc holds whatever
  // was read up to the error, so it is of use only when this returns true; error is written only
  // on failure.
  desc = ZAnimResourceDesc();
  VqAnimDescriptionLocal::Parser parser(fileName, desc, error);
  return parser.Run(text);
}

}  // namespace vq::tool
