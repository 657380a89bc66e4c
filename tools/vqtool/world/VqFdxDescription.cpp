/*
 * Turns a text description of bone and vertex extensions into entries, and separately tests a
 * finished block by loading it. Lines reach the parser one at a time; it opens an entry, fills it
 * from the statements that follow and stores the counts when the brace closes. Helpers return
 * false with a message, so the first error ends the walk and gets the file name and line in front.
 * The block check instead reads bytes and initialises an extension object from each entry.
 */
#include "tools/vqtool/world/VqFdxDescription.h"

#include <cmath>
#include <cstdio>

#include "engine/varev/boneextend/ZBoneExtend.h"
#include "engine/varev/vertexextend/ZVertexExtend.h"
#include "tools/vqtool/text/VqDescriptionTokens.h"

namespace vq::tool {
namespace {

// The statements of one description, one line at a time.
class Parser {
 public:
  // Entries are built in place in the caller's vector, which must outlive the parser.
  explicit Parser(std::vector<ZDynamicsExtendEntry>& out) : m_Out(out) {}

  // The line walk skips lines without words, so w[0] exists. With no entry open only an opening
  // line is accepted; otherwise the words apply to the open entry.
  bool Statement(const std::vector<DescriptionToken>& w, std::string& what) {
    const std::string& key = w[0].text;
    if (!m_pEntry) {
      if ((key == "bone" || key == "vertex") && w.size() == 2 && w[1].text == "{") {
        m_Out.push_back(Fresh(key == "bone" ? 0 : 1));
        // The pointer into the vector stays valid because another entry is added only after this
        // one has closed.
        m_pEntry = &m_Out.back();
        return true;
      }
      what = "expected 'bone {' or 'vertex {'";
      return false;
    }
    ZConstraintDesc& d = m_pEntry->desc;
    if (key == "}") {
      if (w.size() != 1) return Bad(what, "'}' stands alone");
      // Completeness can be judged only at the closing brace, since the statements arrive one by
      // one.
      if (d.particles.empty() || d.bodies.empty())
        return Bad(what, "an extension needs a particle and a body");
      if (m_pEntry->kind == 0 && m_pEntry->mappers.boneMappers.empty())
        return Bad(what, "a bone extension needs a mapper");
      // The casts lose nothing: each list refuses to grow past 65535 elements.
      d.particleCount = std::uint16_t(d.particles.size());
      d.groupCount = std::uint16_t(d.groups.size());
      d.constraintCount = std::uint16_t(d.constraints.size());
      d.bodyCount = std::uint16_t(d.bodies.size());
      m_pEntry = nullptr;
      return true;
    }
    // One comes first in these chains because it proves that w[1] exists.
    if (key == "sleep") return One(w, what) && Float(w[1].text, m_pEntry->sleepEnergy, what);
    if (key == "gravity") {
      constexpr float g = Varev::ZConstraintSystem::kMaxGravity;
      if (!One(w, what) || !Point(w[1].text, d.gravity, what)) return false;
      // The limit holds for each axis separately, not for the length of the vector.
      if (!(std::fabs(d.gravity.x) <= g && std::fabs(d.gravity.y) <= g && std::fabs(d.gravity.z) <= g))
        return Bad(what, "gravity '" + w[1].text + "' is beyond " + Number(g) + " an axis");
      return true;
    }
    if (key == "retention") return One(w, what) && Ranged(w[1].text, 0.0f, 1.0f, d.velocityRetention, what);
    if (key == "slots") return One(w, what) && U16(w[1].text, 1, 3, d.slotFactor, what);
    if (key == "iterations") return One(w, what) && U16(w[1].text, 0, 0xFFFF, d.iterations, what);
    if (key == "extra") {
      // Int works in 64 bits and U16 fills only 16-bit fields, so this value is converted here by
      // hand.
      std::int64_t v = 0;
      if (!One(w, what) || !Int(w[1].text, 0, 0xFFFF, v, what)) return false;
      d.extraParticlesPerBody = std::uint32_t(v);
      return true;
    }
    if (key == "particle") return Particle(w, d, what);
    if (key == "group") return Group(w, d, what);
    if (key == "constraint") return Constraint(w, d, what);
    if (key == "body") return Body(w, d, what);
    if (key == "mapper") return Mapper(w, what);
    if (key == "mappers") {
      if (m_pEntry->kind == 0) return Bad(what, "'mappers' belongs to a vertex extension");
      return One(w, what) && U16(w[1].text, 0, 0xFFFF, m_pEntry->mappers.vertexMapperCount, what);
    }
    what = "unknown statement '" + key + "'";
    return false;
  }

  // Call once after the last line. Statement sees no end of text, so an entry left open shows up
  // only here.
  bool Finish(std::string& what) {
    if (m_pEntry) return Bad(what, "the last extension has no closing '}'");
    return true;
  }

 private:
  static ZDynamicsExtendEntry Fresh(std::uint8_t kind) {
    ZDynamicsExtendEntry e;
    e.kind = kind;
    // Applies when the description has no `gravity` line: 1500 downwards along y.
    e.desc.gravity = {0.0f, -1500.0f, 0.0f};
    return e;
  }
  // Returning false lets a check end in `|| Bad(...)`, setting the message only when the check
  // fails.
  static bool Bad(std::string& what, const std::string& text) {
    what = text;
    return false;
  }
  static bool One(const std::vector<DescriptionToken>& w, std::string& what) {
    return w.size() == 2 || Bad(what, "'" + w[0].text + "' takes one value");
  }
  static bool Float(const std::string& text, float& out, std::string& what) {
    return ParseDescriptionFloat(text, out) || Bad(what, "'" + text + "' is not a number");
  }
  static std::string Number(float f) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", double(f));
    return buffer;
  }
  // A number from low to high.
  static bool Ranged(const std::string& text, float low, float high, float& out, std::string& what) {
    // The value is stored before its range is tested, so `out` may hold a refused number when this
    // returns false.
    if (!Float(text, out, what)) return false;
    return (out >= low && out <= high) ||
           Bad(what, "'" + text + "' is not a number from " + Number(low) + " to " + Number(high));
  }
  static bool Point(const std::string& text, ZVec3& out, std::string& what) {
    // Writes three floats from `x` onwards, which relies on x, y and z lying next to each other in
    // ZVec3.
    return ParseDescriptionFloats(text, &out.x, 3) || Bad(what, "'" + text + "' is not a point X,Y,Z");
  }
  static bool Int(const std::string& text, std::int64_t low, std::int64_t high, std::int64_t& out,
                  std::string& what) {
    return ParseDescriptionInt(text, low, high, out) ||
           Bad(what, "'" + text + "' is not a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high));
  }
  static bool U16(const std::string& text, std::int64_t low, std::int64_t high, std::uint16_t& out,
                  std::string& what) {
    std::int64_t v = 0;
    if (!Int(text, low, high, v, what)) return false;
    out = std::uint16_t(v);
    return true;
  }
  // Keyword options after the fixed words: `flag` words stand alone, the others take a value.
  template <class Option>
  static bool Options(const std::vector<DescriptionToken>& w, std::size_t from, std::string& what,
                      Option&& option) {
    // The option handler gets `i` by reference and moves it past any value it uses, so the loop
    // always resumes at the next option word.
    for (std::size_t i = from; i < w.size(); ++i)
      if (!option(w, i, what)) return false;
    return true;
  }
  // Moves `i` from the option to its value. In "mass 2 pinned" it goes from `mass` to `2`, and the
  // loop's own step then reaches `pinned`.
  static bool Value(const std::vector<DescriptionToken>& w, std::size_t& i, std::string& what) {
    if (i + 1 < w.size()) {
      ++i;
      return true;
    }
    return Bad(what, "'" + w[i].text + "' needs a value");
  }
  static bool Particle(const std::vector<DescriptionToken>& w, ZConstraintDesc& d, std::string& what) {
    if (d.particles.size() >= 0xFFFF) return Bad(what, "more than 65535 particles");
    ZConstraintDesc::Particle p;
    p.mass = 1.0f;
    // A missing point still needs its message, while a malformed one already has it from Point.
    if (w.size() < 2 || !Point(w[1].text, p.position, what))
      return w.size() < 2 ? Bad(what, "a particle needs a point") : false;
    if (!Options(w, 2, what, [&p](const std::vector<DescriptionToken>& t, std::size_t& i, std::string& why) {
          const std::string& k = t[i].text;
          // The comma expression sets the flag and yields true; a flag uses up no further word.
          if (k == "pinned") return (p.pinned = 1), true;
          if (k == "mass") {
            if (!Value(t, i, why) || !Float(t[i].text, p.mass, why)) return false;
            // A mass from the pinned mass up would read as a pin.
            if (!(p.mass >= 0.0f && p.mass < kConstraintPinnedMass))
              return Bad(why, "mass '" + t[i].text + "' is not from 0 to below " + Number(kConstraintPinnedMass));
            return true;
          }
          if (k == "radius") return Value(t, i, why) && Float(t[i].text, p.radius, why);
          return Bad(why, "unknown particle option '" + k + "'");
        }))
      return false;
    d.particles.push_back(p);
    return true;
  }
  // Groups have no names: constraints refer to them by position, the first `group` line being 0.
  // The options start at word 1 because there is no fixed value.
  static bool Group(const std::vector<DescriptionToken>& w, ZConstraintDesc& d, std::string& what) {
    if (d.groups.size() >= 0xFFFF) return Bad(what, "more than 65535 groups");
    ZConstraintDesc::Group g;
    if (!Options(w, 1, what, [&g](const std::vector<DescriptionToken>& t, std::size_t& i, std::string& why) {
          const std::string& k = t[i].text;
          if (k == "disabled") return (g.enabled = 0), true;
          if (k == "kind") return Value(t, i, why) && U16(t[i].text, 0, 0xFFFF, g.kind, why);
          if (k == "stiffness") return Value(t, i, why) && Ranged(t[i].text, 0.0f, 1.0f, g.stiffness, why);
          if (k == "slack") return Value(t, i, why) && Ranged(t[i].text, 0.0f, 1.0f, g.compressionSlack, why);
          if (k == "stretch")
            return Value(t, i, why) &&
                   Ranged(t[i].text, 0.0f, Varev::ZConstraintSystem::kMaxStretchTolerance, g.stretchTolerance, why);
          return Bad(why, "unknown group option '" + k + "'");
        }))
      return false;
    d.groups.push_back(g);
    return true;
  }
  static bool Constraint(const std::vector<DescriptionToken>& w, ZConstraintDesc& d, std::string& what) {
    if (w.size() != 4) return Bad(what, "a constraint is GROUP A B");
    if (d.constraints.size() >= 0xFFFF) return Bad(what, "more than 65535 constraints");
    std::int64_t g = 0, a = 0, b = 0;
    // The bounds are the counts so far, so groups and particles must be described before a
    // constraint uses them. With no groups yet the upper bound is -1 and no index passes.
    if (!Int(w[1].text, 0, std::int64_t(d.groups.size()) - 1, g, what)) return false;
    if (!Int(w[2].text, 0, std::int64_t(d.particles.size()) - 1, a, what)) return false;
    if (!Int(w[3].text, 0, std::int64_t(d.particles.size()) - 1, b, what)) return false;
    d.constraints.push_back({std::int32_t(g), std::uint16_t(a), std::uint16_t(b)});
    return true;
  }
  // Only the point is required; an axis that is not given keeps the default of the Body struct.
  static bool Body(const std::vector<DescriptionToken>& w, ZConstraintDesc& d, std::string& what) {
    if (d.bodies.size() >= 0xFFFF) return Bad(what, "more than 65535 bodies");
    ZConstraintDesc::Body b;
    if (w.size() < 2) return Bad(what, "a body needs a point");
    if (!Point(w[1].text, b.position, what)) return false;
    if (!Options(w, 2, what, [&b](const std::vector<DescriptionToken>& t, std::size_t& i, std::string& why) {
          const std::string& k = t[i].text;
          if (k == "right") return Value(t, i, why) && Point(t[i].text, b.right, why);
          if (k == "up") return Value(t, i, why) && Point(t[i].text, b.up, why);
          if (k == "forward") return Value(t, i, why) && Point(t[i].text, b.forward, why);
          return Bad(why, "unknown body option '" + k + "'");
        }))
      return false;
    d.bodies.push_back(b);
    return true;
  }
  // Unlike the other list statements this is not static, because it needs the open entry's kind
  // and its mapper list.
  bool Mapper(const std::vector<DescriptionToken>& w, std::string& what) {
    if (m_pEntry->kind != 0) return Bad(what, "'mapper' belongs to a bone extension");
    auto& mappers = m_pEntry->mappers.boneMappers;
    if (mappers.size() >= 0xFFFF) return Bad(what, "more than 65535 mappers");
    SBoneMapper m;
    if (w.size() < 2 || !U16(w[1].text, 0, 0xFFFF, m.particle, what))
      return w.size() < 2 ? Bad(what, "a mapper needs its particle") : false;
    for (std::size_t i = 2; i < w.size(); ++i) {
      const std::string& k = w[i].text;
      if (k == "bone") {
        if (!Value(w, i, what) || !U16(w[i].text, 0, 0xFFFF, m.bone, what)) return false;
      } else if (k == "parent") {
        if (!Value(w, i, what) || !U16(w[i].text, 0, 0xFFFF, m.parent, what)) return false;
      } else if (k == "children") {
        // Takes every remaining word as a child index, so `children` has to be the last option: in
        // "children 4 5 bone 2" the word `bone` is refused as a number. An empty list is accepted.
        while (i + 1 < w.size()) {
          std::uint16_t c = 0;
          if (!U16(w[++i].text, 0, 0xFFFF, c, what)) return false;
          m.children.push_back(c);
        }
      } else {
        return Bad(what, "unknown mapper option '" + k + "'");
      }
    }
    // Added only once the whole line has been read, so a refused line leaves no half-filled
    // mapper.
    mappers.push_back(std::move(m));
    return true;
  }

  std::vector<ZDynamicsExtendEntry>& m_Out;
  ZDynamicsExtendEntry* m_pEntry = nullptr;  // the extension being described
};

}  // namespace

bool ParseFdxDescription(const std::string& text, const std::string& fileName,
                         std::vector<ZDynamicsExtendEntry>& out, std::string& error) {
  out.clear();
  Parser parser(out);
  int line = 0;
  std::string what;
  // The lambda writes into the same `what` the line splitter uses, so either kind of failure
  // leaves its message there.
  const bool ok = ForEachDescriptionLine(text, line, what, [&](const std::vector<DescriptionToken>& words) {
    return parser.Statement(words, what);
  });
  // Finish runs only when the walk succeeded, so it cannot replace an earlier message. `line` is
  // by then the last line of the text.
  if (!ok || !parser.Finish(what)) {
    error = fileName + ":" + std::to_string(line) + ": " + what;
    return false;
  }
  // On this or any other false return `out` still holds the entries read so far.
  if (out.size() > 0xFFFF) {
    error = fileName + ": more than 65535 extensions";
    return false;
  }
  return true;
}

// Passes only if the block can be read and every entry initialises an extension object; the
// objects serve the test alone and are dropped after each turn.
bool CheckFdxBlock(const std::vector<std::uint8_t>& bytes, std::string& error) {
  ZDynamicsExtendBlock block;
  if (!ZDynamicsExtendBlock::Read(bytes.data(), bytes.size(), block, error)) return false;
  for (std::size_t e = 0; e < block.entries.size(); ++e) {
    const ZDynamicsExtendEntry& entry = block.entries[e];
    ZBoneExtend bone;
    ZVertexExtend vertex;
    // The cast gives both branches the base type, so the reference binds to one of the two objects
    // and Init runs on the matching class. Any kind other than 0 is taken as a vertex extension.
    ZDynamicsExtend& extension = entry.kind == 0 ? static_cast<ZDynamicsExtend&>(bone) : vertex;
    if (!extension.Init(entry.desc, entry.mappers)) {
      error = "extension " + std::to_string(e) + " refuses its description (see the log)";
      return false;
    }
  }
  return true;
}

}  // namespace vq::tool
