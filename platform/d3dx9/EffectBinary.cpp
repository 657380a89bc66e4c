// Writing and reading the binary form of a compiled effect (see EffectBinary.h).
#include "platform/d3dx9/EffectBinary.h"

#include "platform/d3dx9/EffectCompiler.h"

namespace vq::d3dx9 {
namespace {

constexpr std::uint8_t kMagic[4] = {'V', 'Q', 'F', 'X'};
// Bits of an assignment's flags byte. They combine, so 3 means a float state whose value comes
// from a parameter.
constexpr std::uint8_t kFlagFromParameter = 1, kFlagFloat = 2;

class Writer {
 public:
  std::vector<std::uint8_t> bytes;
  void U8(std::uint8_t v) { bytes.push_back(v); }
  void U32(std::uint32_t v) {
    // Lowest byte first whatever the host's byte order: 0x01020304 goes out as 04 03 02 01, which
    // Reader::U32 puts back together.
    for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(v >> (8 * i)));
  }
  // The byte length goes first and no terminator follows, so text holding zero bytes survives the
  // round trip.
  void Str(const std::string& s) {
    U32(std::uint32_t(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
  }
  // The type byte precedes the payload because it tells the reader whether text or a 32-bit value
  // follows.
  void Annotations(const std::vector<Annotation>& list) {
    U32(std::uint32_t(list.size()));
    for (const Annotation& a : list) {
      Str(a.name);
      U8(std::uint8_t(a.type));
      if (a.type == AnnotationType::String) Str(a.text);
      else U32(a.bits);
    }
  }
};

// Thrown by the reading code at the first unsound field. ReadEffectBinary catches it and turns the
// text into its error message.
struct Bad {
  std::string what;
};

// A cursor over borrowed bytes, which must outlive it. Need runs before the cursor moves, so m_at
// stays at or below m_n and Left cannot wrap around.
class Reader {
 public:
  Reader(const std::uint8_t* p, std::size_t n) : m_p(p), m_n(n) {}
  std::size_t Left() const { return m_n - m_at; }
  std::uint8_t U8() {
    Need(1);
    return m_p[m_at++];
  }
  std::uint32_t U32() {
    Need(4);
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(m_p[m_at + i]) << (8 * i);
    m_at += 4;
    return v;
  }
  std::string Str() {
    const std::uint32_t n = U32();
    // The length comes from the input, so it is checked before the string is allocated and copied.
    Need(n);
    std::string s(reinterpret_cast<const char*>(m_p + m_at), n);
    m_at += n;
    return s;
  }
  // A count of records of at least `minBytes` each, checked against what remains.
  std::uint32_t Count(std::size_t minBytes, const char* what) {
    const std::uint32_t n = U32();
    // The product is taken in 64 bits: a count of 0x40000000 with 4-byte records would wrap to 0
    // in 32 bits and pass. Checking here also keeps a caller's resize in proportion to the input
    // left.
    if (std::uint64_t(n) * minBytes > Left()) throw Bad{std::string(what) + " count runs past the end"};
    return n;
  }
  std::vector<Annotation> Annotations() {
    // The smallest annotation takes 9 bytes: an empty name's length (4), the type (1), and a value
    // or an empty text's length (4).
    std::vector<Annotation> list(Count(9, "annotation"));
    for (Annotation& a : list) {
      a.name = Str();
      const std::uint8_t type = U8();
      if (type >= kAnnotationTypeCount) throw Bad{"annotation type out of range"};
      a.type = AnnotationType(type);
      if (a.type == AnnotationType::String) a.text = Str();
      else a.bits = U32();
    }
    return list;
  }

 private:
  // Compares with the remainder instead of adding n to m_at, a sum that could overflow.
  void Need(std::size_t n) {
    if (n > Left()) throw Bad{"cut short"};
  }
  const std::uint8_t* m_p;
  std::size_t m_n, m_at = 0;
};

// Parameters come first, then programs, then techniques, since later records refer to earlier ones
// by index and are checked as they are read. A new field needs the same place in
// WriteEffectBinary, and the minimum sizes given to Count must follow.
void ReadAll(Reader& r, EffectData& d) {
  for (std::uint8_t m : kMagic)
    if (r.U8() != m) throw Bad{"not a compiled effect"};
  const std::uint32_t version = r.U32();
  if (version != kEffectBinaryVersion) throw Bad{"version " + std::to_string(version) + " is not 1"};

  // 19 bytes at least: name length 4, type, rows and columns 1 each, then element, annotation and
  // value counts of 4 each.
  d.parameters.resize(r.Count(19, "parameter"));
  for (Parameter& p : d.parameters) {
    p.name = r.Str();
    const std::uint8_t type = r.U8();
    if (type >= kParamTypeCount) throw Bad{"parameter type out of range"};
    p.type = ParamType(type);
    p.rows = r.U8();
    p.columns = r.U8();
    p.elements = r.U32();
    const bool matrix = p.rows == 4 && p.columns == 4 && p.type == ParamType::Float;
    // One row of 1 to 4 columns. Only floats and integers may be wider than one column, so a bool
    // or a texture has exactly one.
    const bool vector = p.rows == 1 && p.columns >= 1 && p.columns <= 4 &&
                        (p.type == ParamType::Float || p.type == ParamType::Int || p.columns == 1);
    if (!matrix && !vector) throw Bad{"parameter '" + p.name + "' has an impossible shape"};
    if (p.elements > kMaxArrayElements || (p.IsTexture() && p.elements)) throw Bad{"parameter '" + p.name + "' has a bad array length"};
    p.annotations = r.Annotations();
    const std::uint32_t values = r.Count(4, "value");
    // The count is redundant with the shape and must agree with it, so defaults holds exactly
    // Slots() values.
    if (values != p.Slots()) throw Bad{"parameter '" + p.name + "' has the wrong number of values"};
    p.defaults.resize(values);
    for (std::uint32_t& v : p.defaults) v = r.U32();
  }

  const std::uint32_t parameterCount = std::uint32_t(d.parameters.size());
  d.programs.resize(r.Count(21, "program"));
  for (Program& p : d.programs) {
    p.name = r.Str();
    const std::uint8_t stage = r.U8();
    if (stage > 1) throw Bad{"program stage out of range"};
    p.stage = ProgramStage(stage);
    p.file = r.Str();
    p.line = r.U32();
    p.body = r.Str();
    p.uses.resize(r.Count(4, "use"));
    for (std::size_t i = 0; i < p.uses.size(); ++i) {
      p.uses[i] = r.U32();
      // Indices must rise strictly, which also rules out duplicates: 2, 5 passes, while 5, 5 and
      // 5, 2 are refused.
      if (p.uses[i] >= parameterCount || (i > 0 && p.uses[i] <= p.uses[i - 1])) throw Bad{"program '" + p.name + "' uses a bad parameter"};
    }
  }

  const std::int32_t programCount = std::int32_t(d.programs.size());
  d.techniques.resize(r.Count(12, "technique"));
  for (Technique& t : d.techniques) {
    t.name = r.Str();
    t.annotations = r.Annotations();
    t.passes.resize(r.Count(20, "pass"));
    for (Pass& p : t.passes) {
      p.name = r.Str();
      p.annotations = r.Annotations();
      p.vertexProgram = std::int32_t(r.U32());
      p.pixelProgram = std::int32_t(r.U32());
      // Having no program is allowed. Otherwise the range is tested before the index is used to
      // look up the stage.
      auto check = [&](std::int32_t index, ProgramStage stage) {
        if (index == kNoProgram) return;
        if (index < 0 || index >= programCount || d.programs[std::size_t(index)].stage != stage)
          throw Bad{"pass '" + p.name + "' names a bad program"};
      };
      check(p.vertexProgram, ProgramStage::Vertex);
      check(p.pixelProgram, ProgramStage::Pixel);
      // A pass has both programs or neither.
      if ((p.vertexProgram == kNoProgram) != (p.pixelProgram == kNoProgram)) throw Bad{"pass '" + p.name + "' has one program of two"};
      p.assignments.resize(r.Count(14, "assignment"));
      for (Assignment& a : p.assignments) {
        const std::uint8_t kind = r.U8(), flags = r.U8();
        // Unknown flag bits are refused too: 3 passes, 4 does not.
        if (kind >= kStateKindCount || (flags & ~(kFlagFromParameter | kFlagFloat))) throw Bad{"assignment kind out of range"};
        a.kind = StateKind(kind);
        a.fromParameter = flags & kFlagFromParameter;
        a.isFloat = flags & kFlagFloat;
        a.state = r.U32();
        a.index = r.U32();
        a.value = r.U32();
        bool isFloat = false;
        // IsEffectState fills isFloat, so it has to run before the comparison with the stored
        // flag. Render states take no index and must store 0; for the other kinds it is a sampler
        // number.
        const bool stateOk = IsEffectState(a.kind, a.state, &isFloat) && isFloat == a.isFloat &&
                             (a.kind == StateKind::Render ? a.index == 0 : a.index < kMaxSamplers);
        if (!stateOk) throw Bad{"assignment state out of range"};
        if (a.fromParameter) {
          if (a.value >= parameterCount) throw Bad{"assignment names a bad parameter"};
          // With the parameter flag set, value is an index into the parameters; otherwise it is
          // the state's value itself.
          const Parameter& q = d.parameters[a.value];
          // A texture assignment needs a texture parameter. Other kinds need a single number, so a
          // float fits and a float4 does not.
          if (a.kind == StateKind::Texture ? !q.IsTexture() : (q.IsTexture() || q.Slots() != 1))
            throw Bad{"assignment names a parameter of the wrong type"};
        } else if (a.kind == StateKind::Texture) {
          throw Bad{"texture assignment without a parameter"};
        }
      }
      // Every texture a pass's programs read is bound to one of its samplers.
      for (std::int32_t index : {p.vertexProgram, p.pixelProgram}) {
        if (index == kNoProgram) continue;
        for (std::uint32_t use : d.programs[std::size_t(index)].uses) {
          if (!d.parameters[use].IsTexture()) continue;
          bool bound = false;
          // Comparing value with a parameter index is sound because texture assignments without a
          // parameter were refused above.
          for (const Assignment& a : p.assignments) bound |= a.kind == StateKind::Texture && a.value == use;
          if (!bound) throw Bad{"pass '" + p.name + "' reads a texture bound to no sampler"};
        }
      }
    }
  }
  if (r.Left() != 0) throw Bad{"bytes after the end"};
}

}  // namespace

// Writes the fields in the order ReadAll expects and checks nothing itself; soundness is tested on
// reading.
std::vector<std::uint8_t> WriteEffectBinary(const EffectData& d) {
  Writer w;
  for (std::uint8_t m : kMagic) w.U8(m);
  w.U32(kEffectBinaryVersion);
  w.U32(std::uint32_t(d.parameters.size()));
  for (const Parameter& p : d.parameters) {
    w.Str(p.name);
    w.U8(std::uint8_t(p.type));
    w.U8(p.rows);
    w.U8(p.columns);
    w.U32(p.elements);
    w.Annotations(p.annotations);
    w.U32(std::uint32_t(p.defaults.size()));
    for (std::uint32_t v : p.defaults) w.U32(v);
  }
  w.U32(std::uint32_t(d.programs.size()));
  for (const Program& p : d.programs) {
    w.Str(p.name);
    w.U8(std::uint8_t(p.stage));
    w.Str(p.file);
    w.U32(p.line);
    w.Str(p.body);
    w.U32(std::uint32_t(p.uses.size()));
    for (std::uint32_t u : p.uses) w.U32(u);
  }
  w.U32(std::uint32_t(d.techniques.size()));
  for (const Technique& t : d.techniques) {
    w.Str(t.name);
    w.Annotations(t.annotations);
    w.U32(std::uint32_t(t.passes.size()));
    for (const Pass& p : t.passes) {
      w.Str(p.name);
      w.Annotations(p.annotations);
      w.U32(std::uint32_t(p.vertexProgram));
      w.U32(std::uint32_t(p.pixelProgram));
      w.U32(std::uint32_t(p.assignments.size()));
      for (const Assignment& a : p.assignments) {
        w.U8(std::uint8_t(a.kind));
        w.U8(std::uint8_t((a.fromParameter ? kFlagFromParameter : 0) | (a.isFloat ? kFlagFloat : 0)));
        w.U32(a.state);
        w.U32(a.index);
        w.U32(a.value);
      }
    }
  }
  // A member of a local is not moved implicitly on return, so without the move the whole buffer
  // would be copied.
  return std::move(w.bytes);
}

// Reads into a local and moves it out only on success, so a refused input leaves *out as it was.
// `error` may be null.
bool ReadEffectBinary(const std::uint8_t* bytes, std::size_t size, EffectData* out, std::string* error) {
  EffectData d;
  try {
    Reader r(bytes, size);
    ReadAll(r, d);
  } catch (const Bad& bad) {
    if (error) *error = "compiled effect: " + bad.what;
    return false;
  }
  *out = std::move(d);
  return true;
}

}  // namespace vq::d3dx9
