// The effect compiler: what good sources compile to, the message (file and line) each kind
// of bad source gives, includes through the handler and #ifdef on the caller's macros.
#include <gtest/gtest.h>


#include "platform/d3d9/D3d9Types.h"
#include "platform/d3dx9/EffectCompiler.h"
#include "tests/platform/d3dx9/EffectTestSupport.h"

namespace vq::d3dx9 {
namespace {

const char* const kProgramPair = R"(
vertexprogram Vs { void main() { gl_Position = vec4(0.0); } }
pixelprogram Ps { out vec4 c; void main() { c = vec4(1.0); } }
)";

// One source runs through the whole grammar, and the checks below then read the result by index.
// Parameters are numbered in declaration order: m44World 0, v4Colour 1, i3Counts 2, bFlag 3,
// afWeights 4, mapEnvironment 5. Adding or moving a declaration shifts these numbers, and with
// them the expected uses, the bFlag reference and the line number near the end.
TEST(EffectCompiler, ParametersTechniquesPassesAndPrograms) {
  const std::string source = std::string(R"(// a comment
float4x4 m44World;
float4 v4Colour < string UIName = "Colour"; int Order = -3; float Scale = 0.5; bool Shown = true; > = {0.25, -1, 2e1, 0};
int3 i3Counts = {1, 2, 0x10};
bool bFlag = true;
float afWeights[3] = {1, 2, 3};
textureCUBE mapEnvironment;
/* a block
   comment */
technique Main < string Identifier = "Base"; string Quality = "High"; >
{
  pass First
  {
    CullMode = none;
    AlphaRef = 128;
    FogStart = 2.5;
    AlphaBlendEnable = bFlag;
    Texture[2] = mapEnvironment;
    AddressU[2] = Clamp;
    VertexProgram = Vs;
    PixelProgram = Ps;
  }
  pass { ZEnable = false; }
}
)") + R"(
vertexprogram Vs { void main() { gl_Position = m44World * vec4(0.0); /* v4Colour */ } }
pixelprogram Ps {
  out vec4 c;
  void main() { c = texture(mapEnvironment, vec3(afWeights[0])); } // bFlag in a comment
}
)";
  EffectData d;
  std::string error;
  // ASSERT stops the test here, since the indexing that follows would run past empty vectors after
  // a failed compile.
  ASSERT_TRUE(CompileEffect("main.fx", source, {}, nullptr, &d, &error)) << error;
  ASSERT_EQ(d.parameters.size(), 6u);
  const Parameter& colour = d.parameters[1];
  EXPECT_EQ(colour.name, "v4Colour");
  EXPECT_EQ(colour.columns, 4);
  ASSERT_EQ(colour.defaults.size(), 4u);
  // Defaults are kept as raw 32-bit patterns, so a float has to be turned back from its bits. The
  // parameter's type decides the encoding, not the way the literal is written: -1 has no decimal
  // point, yet it is stored as -1.0f, and 2e1 becomes 20.0f.
  EXPECT_EQ(BitsFloat(colour.defaults[0]), 0.25f);
  EXPECT_EQ(BitsFloat(colour.defaults[1]), -1.0f);
  EXPECT_EQ(BitsFloat(colour.defaults[2]), 20.0f);
  ASSERT_EQ(colour.annotations.size(), 4u);
  EXPECT_EQ(colour.annotations[0].text, "Colour");
  // Annotations share the same raw 32-bit field for int, float and bool, so the signed value shows
  // only after the cast. Strings go into text instead.
  EXPECT_EQ(std::int32_t(colour.annotations[1].bits), -3);
  EXPECT_EQ(BitsFloat(colour.annotations[2].bits), 0.5f);
  EXPECT_EQ(colour.annotations[3].bits, 1u);
  // Slots counts 32-bit values over all elements: 4 x 4 = 16 for the matrix, and 3 elements x 1 =
  // 3 for the float array below.
  EXPECT_EQ(d.parameters[0].Slots(), 16u);
  // An int parameter keeps plain integers, not float bits, and hexadecimal is accepted: 0x10 is
  // 16.
  EXPECT_EQ(d.parameters[2].defaults, (std::vector<std::uint32_t>{1, 2, 16}));
  EXPECT_EQ(d.parameters[4].elements, 3u);
  EXPECT_EQ(d.parameters[4].Slots(), 3u);
  EXPECT_EQ(d.parameters[5].type, ParamType::TextureCube);

  ASSERT_EQ(d.techniques.size(), 1u);
  const Technique& t = d.techniques[0];
  ASSERT_EQ(t.annotations.size(), 2u);
  EXPECT_EQ(t.annotations[1].name, "Quality");
  ASSERT_EQ(t.passes.size(), 2u);
  const Pass& p = t.passes[0];
  // The pass has eight lines but only six assignments, because VertexProgram and PixelProgram fill
  // fields of the pass itself. The assignments keep source order, which the indices below rely on.
  ASSERT_EQ(p.assignments.size(), 6u);
  // The source spells the value as lower-case none, so value names match whatever their case.
  EXPECT_EQ(p.assignments[0].state, d3d9::rs::kCullMode);
  EXPECT_EQ(p.assignments[0].value, d3d9::cull::kNone);
  EXPECT_EQ(p.assignments[1].value, 128u);
  // FogStart is a float state, so its value holds the bits of 2.5f. The flag tells it apart from
  // AlphaRef, whose value is the plain integer 128.
  EXPECT_TRUE(p.assignments[2].isFloat);
  EXPECT_EQ(BitsFloat(p.assignments[2].value), 2.5f);
  // With fromParameter set, value is no longer the state's value but the index of the parameter to
  // read it from when the pass is applied.
  EXPECT_TRUE(p.assignments[3].fromParameter);
  EXPECT_EQ(p.assignments[3].value, 3u);  // bFlag
  EXPECT_EQ(p.assignments[4].kind, StateKind::Texture);
  // For textures and sampler states the bracketed number is the sampler, kept apart from the
  // value.
  EXPECT_EQ(p.assignments[4].index, 2u);
  EXPECT_EQ(p.assignments[5].kind, StateKind::Sampler);
  EXPECT_EQ(p.assignments[5].value, d3d9::address::kClamp);
  EXPECT_EQ(t.passes[1].name, "");
  // A pass without programs carries the marker kNoProgram, since 0 is a real program index.
  EXPECT_EQ(t.passes[1].vertexProgram, kNoProgram);

  ASSERT_EQ(d.programs.size(), 2u);
  // Programs are numbered in declaration order, so the pass refers to Vs as 0 and Ps as 1.
  EXPECT_EQ(p.vertexProgram, 0);
  EXPECT_EQ(p.pixelProgram, 1);
  // Names in comments do not count as uses.
  EXPECT_EQ(d.programs[0].uses, (std::vector<std::uint32_t>{0}));
  // The uses come in parameter order, not in order of appearance: the body names mapEnvironment
  // (5) before afWeights (4). bFlag (3) is missing because only a comment mentions it.
  EXPECT_EQ(d.programs[1].uses, (std::vector<std::uint32_t>{4, 5}));
  EXPECT_EQ(d.programs[1].file, "main.fx");
  EXPECT_EQ(d.programs[1].line, 27u);
  EXPECT_NE(d.programs[1].body.find("texture(mapEnvironment"), std::string::npos);
}

// Each kept line declares one parameter, so the list of parameter names shows exactly which
// branches survived. The MESH block is nested in the #ifndef, so defining MESH adds fMesh only
// while SPECULAR is undefined: a dropped outer branch drops everything inside it.
TEST(EffectCompiler, IfdefKeepsOrDropsLinesByTheCallersMacros) {
  const std::string source = R"(
#ifdef SPECULAR
float fSpecular = 1;
#else
float fMatte = 1;
#endif
#ifndef SPECULAR
float fNoSpecular = 1;
#ifdef MESH
float fMesh = 1;
#endif
#endif
float fAfter = 1;
)";
  struct Case {
    std::vector<Macro> macros;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {{}, {"fMatte", "fNoSpecular", "fAfter"}},
      {{{"SPECULAR", "1"}}, {"fSpecular", "fAfter"}},
      {{{"MESH", "1"}}, {"fMatte", "fNoSpecular", "fMesh", "fAfter"}},
      {{{"MESH", "1"}, {"SPECULAR", "0"}}, {"fSpecular", "fAfter"}},  // defined is defined, whatever its value
  };
  for (const Case& c : cases) {
    EffectData d;
    std::string error;
    ASSERT_TRUE(CompileEffect("m.fx", source, c.macros, nullptr, &d, &error)) << error;
    std::vector<std::string> names;
    for (const Parameter& p : d.parameters) names.push_back(p.name);
    // Comparing whole vectors checks the order as well as the presence of the names.
    EXPECT_EQ(names, c.names);
  }
}

TEST(EffectCompiler, IncludesComeThroughTheHandlerAndKeepTheirOwnLines) {
  MapInclude include;
  // The chain is main.fx, a.fxh, b.fxh, so the error must come through two levels of include.
  include.files["a.fxh"] = "float fA = 1;\n#include \"b.fxh\"\n";
  include.files["b.fxh"] = "\n\nfloat fB = 2;\nbad here;\n";
  EffectData d;
  std::string error;
  EXPECT_FALSE(CompileEffect("main.fx", "float fMain;\n#include \"a.fxh\"\n", {}, &include, &d, &error));
  // The bad line is the fourth of b.fxh, after two blank lines and fB. The message counts from the
  // start of that file and names it, not the file that asked for it.
  EXPECT_EQ(error, "b.fxh(4): unknown type 'bad'");

  include.files["b.fxh"] = "\n\nfloat fB = 2;\n";
  ASSERT_TRUE(CompileEffect("main.fx", "float fMain;\n#include \"a.fxh\"\nfloat fLast;\n", {}, &include, &d, &error)) << error;
  // The four are fMain, fA, fB and fLast: included text takes the place of its #include line, so
  // fLast still follows everything from both headers.
  ASSERT_EQ(d.parameters.size(), 4u);
  EXPECT_EQ(d.parameters[1].name, "fA");
  EXPECT_EQ(d.parameters[2].name, "fB");

  // An include inside a dropped #ifdef branch is not asked for.
  ASSERT_TRUE(CompileEffect("main.fx", "#ifdef NOPE\n#include \"missing.fxh\"\n#endif\n", {}, &include, &d, &error)) << error;

  // An include that includes itself stops at the depth limit with a message.
  include.files["self.fxh"] = "#include \"self.fxh\"\n";
  EXPECT_FALSE(CompileEffect("main.fx", "#include \"self.fxh\"\n", {}, &include, &d, &error));
  // The message gives the place of the #include that went too deep, which by then is in self.fxh
  // and not in main.fx.
  EXPECT_EQ(error, "self.fxh(1): includes nested too deeply at \"self.fxh\"");

  // The project's test effects compile through a folder handler.
  EXPECT_FALSE(CompileTestEffect("Colour.fx").empty());
  EXPECT_FALSE(CompileTestEffect("Textured.fx").empty());
}

TEST(EffectCompiler, BadSourcesGiveFileLineAndWhatIsWrong) {
  struct Case {
    const char* source;
    const char* error;
  };
  const Case cases[] = {
      {"float4 v = {1, 2, 3};", "e.fx(1): 'v' takes 4 initial values, 3 given"},
      {"float f;\nfloat f;", "e.fx(2): parameter 'f' declared twice"},
      {"half h;", "e.fx(1): unknown type 'half'"},
      {"float f = ;", "e.fx(1): initial value of 'f' must be numbers"},
      {"float f = 1e99;", "e.fx(1): '1e99' is not a number"},
      {"float a[0];", "e.fx(1): array length must be 1 to 4096"},
      {"texture t = 1;", "e.fx(1): texture parameters take no initial value"},
      {"float f < string S = 3; >;", "e.fx(1): annotation 'S' needs a quoted string"},
      {"float f < vector V = 3; >;", "e.fx(1): annotation type 'vector' is none of string, float, int, bool"},
      {"float f <\nstring S = \"x\";\nstring S = \"y\"; >;", "e.fx(3): annotation 'S' given twice"},
      {"float f < string S = \"open; >;", "e.fx(1): string without its closing quote"},
      {"technique T { }", "e.fx(1): technique 'T' has no pass"},
      {"technique T { pass { } }\ntechnique T { pass { } }", "e.fx(2): technique 'T' declared twice"},
      {"technique T {\n pass {\n  Shininess = 3;\n }\n}", "e.fx(3): unknown state 'Shininess'"},
      {"technique T { pass { CullMode = SIDEWAYS; } }", "e.fx(1): 'SIDEWAYS' is neither a value of CullMode nor a parameter"},
      {"technique T { pass { CullMode[1] = NONE; } }", "e.fx(1): render state 'CullMode' takes no index"},
      {"technique T { pass { AddressU = WRAP; } }", "e.fx(1): 'AddressU' needs a sampler index, as AddressU[0]"},
      {"technique T { pass { AddressU[8] = WRAP; } }", "e.fx(1): sampler index must be 0 to 7"},
      {"technique T { pass { ZEnable = TRUE;\n ZENABLE = FALSE; } }", "e.fx(2): 'ZENABLE' given twice in one pass"},
      {"float4 v;\ntechnique T { pass { AlphaRef = v; } }", "e.fx(2): parameter 'v' is not a scalar"},
      {"float f;\ntechnique T { pass { Texture[0] = f; } }", "e.fx(2): 'f' is not a texture parameter"},
      {"technique T { pass { VertexProgram = Vs; } }", "e.fx(1): pass '' needs both a VertexProgram and a PixelProgram, or neither"},
      {"technique T { pass { VertexProgram = Nope; PixelProgram = Nope; } }", "e.fx(1): no program 'Nope'"},
      {"technique T { pass { VertexProgram = Ps; PixelProgram = Ps; } }\nvertexprogram Vs { }\npixelprogram Ps { }",
       "e.fx(1): 'Ps' is a pixel program"},
      {"vertexprogram Vs {\n void main() {\n", "e.fx(1): program body without its closing brace"},
      {"vertexprogram Vs { }\nvertexprogram Vs { }", "e.fx(2): program 'Vs' declared twice"},
      {"texture t;\ntechnique T { pass { VertexProgram = Vs; PixelProgram = Ps; } }\n"
       "vertexprogram Vs { }\npixelprogram Ps {\n vec4 f() { return texture(t, vec2(0)); } }",
       "e.fx(4): texture 't' read by program 'Ps' has no Texture[n] in pass '' of technique 'T'"},
      {"#define X 1", "e.fx(1): preprocessor line outside a program body"},
      {"float f;\n#else", "e.fx(2): #else without #ifdef"},
      {"#endif", "e.fx(1): #endif without #ifdef"},
      {"\n#ifdef A\n#ifdef B\n#endif", "e.fx(2): #ifdef without #endif"},
      {"#ifdef\n#endif", "e.fx(1): #ifdef without a macro name"},
      {"#include <sys.fxh>", "e.fx(1): #include needs a quoted file name"},
      {"float f;\n#include \"none.fxh\"", "e.fx(2): cannot open include \"none.fxh\""},
      {"technique T { pass { ZEnable = TRUE } }", "e.fx(1): expected ';' before '}'"},
      {"float f", "e.fx(1): expected ';' at the end"},
  };
  for (const Case& c : cases) {
    EffectData d;
    // One placeholder entry marks the output, so the size check at the end of the loop notices a
    // compile that clears or fills it before failing.
    d.parameters.resize(1);  // untouched on failure
    std::string error;
    // No handler is passed, so even a well-formed #include has to end in the "cannot open"
    // message.
    EXPECT_FALSE(CompileEffect("e.fx", c.source, {}, nullptr, &d, &error)) << c.source;
    EXPECT_EQ(error, c.error) << c.source;
    EXPECT_EQ(d.parameters.size(), 1u);
  }
}

// The pass is read before either program exists, so names can only be resolved once the whole
// source has been parsed.
TEST(EffectCompiler, ProgramsMayFollowThePassesThatNameThem) {
  EffectData d;
  std::string error;
  // The first literal is wrapped in std::string because two character pointers cannot be joined
  // with +.
  ASSERT_TRUE(CompileEffect("p.fx", std::string("technique T { pass { VertexProgram = Vs; PixelProgram = Ps; } }") + kProgramPair,
                            {}, nullptr, &d, &error))
      << error;
  EXPECT_EQ(d.techniques[0].passes[0].vertexProgram, 0);
  EXPECT_EQ(d.techniques[0].passes[0].pixelProgram, 1);
}

}  // namespace
}  // namespace vq::d3dx9
