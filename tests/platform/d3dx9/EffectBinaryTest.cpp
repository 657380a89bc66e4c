// The binary form of compiled effects: written and read back to the same data and the same
// bytes, the fields at their byte positions, and damaged forms refused with a reason.
#include <gtest/gtest.h>

#include "platform/d3d9/D3d9Types.h"
#include "platform/d3dx9/EffectBinary.h"
#include "tests/platform/d3dx9/EffectTestSupport.h"

namespace vq::d3dx9 {
namespace {

// Checks the binary form of compiled effects from three sides: real effects written and read back,
// one small effect compared byte by byte, and damaged data that must be refused with an exact
// message. ReadEffectBinary and WriteEffectBinary are tested against each other and also against
// CompileEffect's own data and a hand-laid byte list, so an error shared by both is still noticed.
// This helper compares annotation lists in order, and checks the sizes first so that b[i] stays in
// range.
bool SameAnnotations(const std::vector<Annotation>& a, const std::vector<Annotation>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].text != b[i].text || a[i].bits != b[i].bits) return false;
  return true;
}

TEST(EffectBinary, RoundTripKeepsEveryField) {
  for (const char* name : {"Colour.fx", "Textured.fx"}) {
    const std::vector<std::uint8_t> bytes = CompileTestEffect(name);
    EffectData d;
    std::string error;
    ASSERT_TRUE(ReadEffectBinary(bytes.data(), bytes.size(), &d, &error)) << error;
    // Equal bytes show that the reader lost nothing the writer stores. A field that both of them
    // leave out would pass here, which is why the data is also compared with a fresh compile
    // below.
    EXPECT_EQ(WriteEffectBinary(d), bytes) << name;

    // And against the compiler's own data, field by field.
    std::string text;
    ASSERT_TRUE(ReadEffectFile(name, &text));
    FolderInclude include;
    EffectData c;
    ASSERT_TRUE(CompileEffect(name, text, {}, &include, &c, &error));
    // The counts are asserted, not just expected, because the loop indexes both lists by the same
    // i. The other lists below follow the same pattern.
    ASSERT_EQ(d.parameters.size(), c.parameters.size());
    for (std::size_t i = 0; i < c.parameters.size(); ++i) {
      const Parameter &x = d.parameters[i], &y = c.parameters[i];
      EXPECT_TRUE(x.name == y.name && x.type == y.type && x.rows == y.rows && x.columns == y.columns &&
                  x.elements == y.elements && x.defaults == y.defaults && SameAnnotations(x.annotations, y.annotations))
          << y.name;
    }
    ASSERT_EQ(d.programs.size(), c.programs.size());
    for (std::size_t i = 0; i < c.programs.size(); ++i) {
      const Program &x = d.programs[i], &y = c.programs[i];
      EXPECT_TRUE(x.name == y.name && x.stage == y.stage && x.file == y.file && x.line == y.line && x.body == y.body &&
                  x.uses == y.uses)
          << y.name;
    }
    ASSERT_EQ(d.techniques.size(), c.techniques.size());
    for (std::size_t i = 0; i < c.techniques.size(); ++i) {
      const Technique &x = d.techniques[i], &y = c.techniques[i];
      EXPECT_EQ(x.name, y.name);
      EXPECT_TRUE(SameAnnotations(x.annotations, y.annotations));
      ASSERT_EQ(x.passes.size(), y.passes.size());
      for (std::size_t k = 0; k < y.passes.size(); ++k) {
        const Pass &p = x.passes[k], &q = y.passes[k];
        // Programs are named by their position in the program list, so equal numbers mean equal
        // programs only because the lists were compared in order above.
        EXPECT_TRUE(p.name == q.name && SameAnnotations(p.annotations, q.annotations) &&
                    p.vertexProgram == q.vertexProgram && p.pixelProgram == q.pixelProgram);
        ASSERT_EQ(p.assignments.size(), q.assignments.size());
        for (std::size_t j = 0; j < q.assignments.size(); ++j) {
          const Assignment &a = p.assignments[j], &b = q.assignments[j];
          EXPECT_TRUE(a.kind == b.kind && a.state == b.state && a.index == b.index &&
                      a.fromParameter == b.fromParameter && a.isFloat == b.isFloat && a.value == b.value);
        }
      }
    }
  }
}

TEST(EffectBinary, FieldsSitLittleEndianWhereTheLayoutSays) {
  EffectData d;
  Parameter p;
  p.name = "ab";
  p.type = ParamType::Int;
  p.columns = 2;
  // Every byte differs, so a swapped byte order or an exchange of the two values would show.
  // 0x01020304 is expected as 4, 3, 2, 1.
  p.defaults = {0x01020304, 0xA0B0C0D0};
  d.parameters.push_back(p);
  const std::vector<std::uint8_t> bytes = WriteEffectBinary(d);
  // Counts and lengths come before what they count, and the name has no terminator. Nothing is
  // padded: the three bytes for type, rows and columns sit at 18 to 20, so the array length starts
  // at the odd offset 21. The row count of 1 is the default of Parameter.
  const std::vector<std::uint8_t> expected = {
      'V', 'Q', 'F', 'X', 1, 0, 0, 0,       // magic, version
      1, 0, 0, 0,                           // parameters
      2, 0, 0, 0, 'a', 'b',                 // name
      1, 1, 2,                              // int, 1 row, 2 columns
      0, 0, 0, 0,                           // not an array
      0, 0, 0, 0,                           // no annotations
      2, 0, 0, 0, 4, 3, 2, 1, 0xD0, 0xC0, 0xB0, 0xA0,
      0, 0, 0, 0,                           // programs
      0, 0, 0, 0};                          // techniques
  EXPECT_EQ(bytes, expected);
}

// Overwrites the 32-bit word at `at`.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  // Lowest byte first, as the format stores its words: Put32(b, 4, 2) writes 2, 0, 0, 0 to bytes 4
  // to 7. The caller must make sure that four bytes exist from `at` on.
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}

TEST(EffectBinary, DamagedFormsAreRefusedWithAReason) {
  const std::vector<std::uint8_t> good = CompileTestEffect("Textured.fx");
  EffectData d;
  std::string error;
  // Every cut refuses, without reading past the end (the sanitizer build watches).
  for (std::size_t n = 0; n < good.size(); ++n) {
    EXPECT_FALSE(ReadEffectBinary(good.data(), n, &d, &error)) << n;
    EXPECT_FALSE(error.empty());
  }
  // Takes the bytes by value, so callers keep theirs. The error is cleared first, so that a
  // message left from an earlier refusal cannot satisfy the comparison.
  auto refused = [&](std::vector<std::uint8_t> b, const char* reason) {
    error.clear();
    EXPECT_FALSE(ReadEffectBinary(b.data(), b.size(), &d, &error)) << reason;
    EXPECT_EQ(error, std::string("compiled effect: ") + reason);
  };
  std::vector<std::uint8_t> b = good;
  b[0] = 'X';
  refused(b, "not a compiled effect");
  b = good;
  // The version is the word after the four magic bytes.
  Put32(b, 4, 2);
  refused(b, "version 2 is not 1");
  b = good;
  // The parameter count sits at byte 8. More than 268 million parameters cannot fit in the bytes
  // that follow, and the message must name the count itself, not some later field.
  Put32(b, 8, 0x10000000);
  refused(b, "parameter count runs past the end");
  b = good;
  // The reader has to use up its input exactly, so even a single extra zero is refused.
  b.push_back(0);
  refused(b, "bytes after the end");

  // Hand-made data: each bad cross reference.
  EffectData base;
  std::string text;
  ASSERT_TRUE(ReadEffectBinary(good.data(), good.size(), &base, &error));
  struct Damage {
    const char* reason;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*apply)(EffectData&);
  };
  // Each entry breaks one rule in otherwise valid data. The indexes rely on the order in
  // Textured.fx: parameter 0 is the matrix and 1 the texture, assignment 0 binds the texture, and
  // 6 is a render state with a float value. Changing that effect can shift them. Among the rules
  // are that a program lists a parameter at most once, so {0, 0} is refused, and that a pass may
  // not have just one program of the two.
  const Damage damages[] = {
      {"parameter type out of range", [](EffectData& e) { e.parameters[0].type = ParamType(9); }},
      {"parameter 'm44ModelViewProj' has an impossible shape", [](EffectData& e) { e.parameters[0].rows = 3; }},
      {"parameter 'm44ModelViewProj' has the wrong number of values", [](EffectData& e) { e.parameters[0].defaults.pop_back(); }},
      {"parameter 'mapDiffuse' has a bad array length", [](EffectData& e) { e.parameters[1].elements = 2; }},
      {"annotation type out of range", [](EffectData& e) { e.techniques[0].annotations[0].type = AnnotationType(7); }},
      {"program 'TransformVs' uses a bad parameter", [](EffectData& e) { e.programs[0].uses = {99}; }},
      {"program 'TransformVs' uses a bad parameter", [](EffectData& e) { e.programs[0].uses = {0, 0}; }},
      {"pass 'Textured' names a bad program", [](EffectData& e) { e.techniques[0].passes[0].vertexProgram = 5; }},
      {"pass 'Textured' names a bad program", [](EffectData& e) { std::swap(e.techniques[0].passes[0].vertexProgram, e.techniques[0].passes[0].pixelProgram); }},
      {"pass 'Textured' has one program of two", [](EffectData& e) { e.techniques[0].passes[0].pixelProgram = kNoProgram; }},
      {"assignment state out of range", [](EffectData& e) { e.techniques[0].passes[0].assignments[1].index = 8; }},
      {"assignment state out of range", [](EffectData& e) { e.techniques[0].passes[0].assignments[6].state = 999; }},
      {"assignment state out of range", [](EffectData& e) { e.techniques[0].passes[0].assignments[6].isFloat = false; }},
      {"assignment state out of range", [](EffectData& e) { e.techniques[0].passes[0].assignments[6].state = d3d9::rs::kSrcBlendAlpha; }},
      {"assignment names a bad parameter", [](EffectData& e) { e.techniques[0].passes[0].assignments[1].value = 40; }},
      {"assignment names a parameter of the wrong type", [](EffectData& e) { e.techniques[0].passes[0].assignments[0].value = 0; }},
      {"assignment names a parameter of the wrong type", [](EffectData& e) { e.techniques[0].passes[0].assignments[1].value = 0; }},
      {"texture assignment without a parameter", [](EffectData& e) { e.techniques[0].passes[0].assignments[0].fromParameter = false; }},
      {"pass 'Textured' reads a texture bound to no sampler", [](EffectData& e) { e.techniques[0].passes[0].assignments.erase(e.techniques[0].passes[0].assignments.begin()); }},
  };
  for (const Damage& damage : damages) {
    // A fresh copy each time, so that one damage does not carry over into the next case.
    EffectData e = base;
    damage.apply(e);
    // The writer stores the damaged data as it is; the checks are made when reading.
    refused(WriteEffectBinary(e), damage.reason);
  }
}

}  // namespace
}  // namespace vq::d3dx9
