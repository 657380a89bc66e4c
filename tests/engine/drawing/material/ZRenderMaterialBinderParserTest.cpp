/*
 * Material blocks built in memory are run through ZRenderMaterialBinderParser, and the binders it
 * requests are compared as plain text. RecordingParser overrides the Add functions and turns a
 * request into a NamedBinder whose text spells out the arguments; Parse places the results in the
 * material or object list of a ZRenderBinderListPair, and Texts reads them back in order. Block,
 * instance and parser are set up before Parse, and any texture ids that count as animated must be
 * set by then too. Further tests check the table of engine constants, the error and log output for
 * invalid data, and the limit on the number of binders.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/drawing/material/ZRenderMaterialBinderParser.h"
#include "engine/drawing/material/ZRenderMaterialInstance.h"
#include "tests/engine/drawing/material/MaterialDataBuilder.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using test::MatRecord;
using List = ZRenderMaterialBinderParser::List;

// A binder that only says what made it.
class NamedBinder : public ZRenderBinder {
 public:
  // The base class gets a null name, so the text is the one thing that tells these binders apart;
  // the kind is passed through unchanged.
  NamedBinder(std::string text, std::uint32_t kind) : ZRenderBinder(nullptr, kind), m_Text(std::move(text)) {}
  void Apply(ZMaterialDrawContext&) override {}
  const std::string& Text() const { return m_Text; }

 private:
  std::string m_Text;
};

// Cuts the six decimals of to_string down to four characters, so 0.5 becomes "0.50". That leaves
// two decimals for values from 0 up to but not including 10; a minus sign or a second digit before
// the point would cost a decimal.
std::string Floats(const float* v, std::uint32_t n) {
  std::string s;
  for (std::uint32_t i = 0; i < n; ++i) s += (i ? "," : "") + std::to_string(v[i]).substr(0, 4);
  return s;
}
// Spells out a null pointer, so the expected texts can tell an item that was not given from an
// empty string.
std::string Str(const char* s) { return s ? s : "null"; }

// The effect layer's part: every request becomes a binder named after it, except the engine
// constants, which are only counted, and the names the effect does not use.
class RecordingParser : public ZRenderMaterialBinderParser {
 public:
  using ZRenderMaterialBinderParser::ZRenderMaterialBinderParser;
  // Indexed by the List value, so Material and Object have to be 0 and 1.
  int constants[2] = {};
  // Texture ids that IsTextureAnimated reports as animated. Fill it before Parse, which asks while
  // it places the texture binders.
  std::vector<std::int32_t> animated;
  // A binder requested under this name is refused with null, as an effect would refuse a parameter
  // it does not have.
  std::string unused = "unused";

 protected:
  BinderPtr Make(const char* name, std::string text, std::uint32_t kind) {
    // The null test must come first: sprite, render state and scroll binders have no name, and
    // comparing a std::string with a null pointer is undefined.
    if (name && unused == name) return nullptr;
    return std::make_unique<NamedBinder>(std::move(text), kind);
  }
  BinderPtr AddTextureBinder(List list, const char* name, std::int32_t id, const char* fmin, const char* fmag,
                             const char* fmip, const char* u, const char* v, const char* w) override {
    // The suffix records which list the parser asked for, so a texture sent to the wrong one shows
    // up in the text as well as in the list it lands in.
    return Make(name,
                "TEXT " + Str(name) + " " + std::to_string(id) + " " + Str(fmin) + " " + Str(fmag) + " " +
                    Str(fmip) + " " + Str(u) + " " + Str(v) + " " + Str(w) +
                    (list == List::Object ? " object" : ""),
                ZRenderBinder::kTexture);
  }
  BinderPtr AddFloatBinder(const char* name, const float* values, std::uint32_t count) override {
    return Make(name, "FLTV " + Str(name) + " " + Floats(values, count), ZRenderBinder::kFloatValues);
  }
  // The text starts with BOOL although the values are printed as whole uint32 numbers, so a value
  // other than 0 or 1 would show up unchanged.
  BinderPtr AddIntBinder(const char* name, const std::uint32_t* values, std::uint32_t count) override {
    std::string s = "BOOL " + Str(name);
    for (std::uint32_t i = 0; i < count; ++i) s += " " + std::to_string(values[i]);
    return Make(name, s, ZRenderBinder::kIntValues);
  }
  BinderPtr AddEnumBinder(const char* name, const char* value) override {
    return Make(name, "ENUM " + Str(name) + " " + Str(value), ZRenderBinder::kIntValues);
  }
  BinderPtr AddColourBinder(const char* name, const float* rgba) override {
    return Make(name, "COLO " + Str(name) + " " + Floats(rgba, 4), ZRenderBinder::kFloatValues);
  }
  BinderPtr AddEngineConstantBinder(List list, const char* name, std::uint32_t id) override {
    // Ids 34 to 37 do not come from the table but from texture definitions: in the test below,
    // TXID 0x80000000 gives 34 and 0x80000003 gives 37. They keep a full text of their own. Other
    // ids are counted by list and share the text "const", which Texts can leave out.
    if (id < 34 || id > 37) {  // a table row
      ++constants[int(list)];
      return Make(name, "const", ZRenderBinder::kEngineConstant);
    }
    return Make(name, "CONST " + Str(name) + " " + std::to_string(id), ZRenderBinder::kEngineConstant);
  }
  BinderPtr AddSpriteBinder() override { return Make(nullptr, "SPRI", ZRenderBinder::kSpriteState); }
  BinderPtr AddRenderStateBinder(bool blend, const char* mode, float opacity, bool alphaTest,
                                 std::uint32_t aref, bool fog, const char* cull, std::uint32_t zbias,
                                 float zoff) override {
    // The order is blend, blend mode, opacity, alpha test, alpha reference, fog, cull, z bias and
    // z offset. The flags print as 0 or 1, and the expected strings in the tests depend on this
    // order.
    return Make(nullptr,
                "RSTA " + std::to_string(blend) + " " + Str(mode) + " " + Floats(&opacity, 1) + " " +
                    std::to_string(alphaTest) + " " + std::to_string(aref) + " " + std::to_string(fog) + " " +
                    Str(cull) + " " + std::to_string(zbias) + " " + Floats(&zoff, 1),
                ZRenderBinder::kRenderState);
  }
  BinderPtr AddScrollBinder(const float* speeds, std::uint32_t count) override {
    return Make(nullptr, "SCRL " + Floats(speeds, count), ZRenderBinder::kRenderState);
  }
  // A texture reported here is bound through the object list instead of the material list.
  bool IsTextureAnimated(std::int32_t id) const override {
    return std::find(animated.begin(), animated.end(), id) != animated.end();
  }
};

// The cast relies on the lists holding nothing but binders created by RecordingParser::Make. Pass
// false for skipConstants to see the engine constants in their place in the list.
std::vector<std::string> Texts(const ZRenderBinderList& list, bool skipConstants = true) {
  std::vector<std::string> out;
  for (std::uint32_t i = 0; i < list.Count(); ++i) {
    const std::string& t = static_cast<NamedBinder*>(list.Get(i))->Text();
    if (!skipConstants || t != "const") out.push_back(t);
  }
  return out;
}

// The table ends at a row whose kind is 0, so asking for kind 0 would give 0. The comparison adds
// 1 for a matching row.
int RowsOfKind(std::uint32_t kind) {
  int n = 0;
  for (const ZShaderConstantRow* row = g_ShaderConstantTable; row->kind; ++row) n += row->kind == kind;
  return n;
}

TEST(ShaderConstantTable, HoldsEveryConstantButTheReservedIds) {
  int rows = 0;
  // Seventy entries let ids up to 69 serve directly as indices.
  std::vector<bool> seen(70, false);
  for (const ZShaderConstantRow* row = g_ShaderConstantTable; row->kind; ++row, ++rows) {
    // This has to be an ASSERT: a failure must leave the test before the next line writes outside
    // the vector.
    ASSERT_LT(row->id, seen.size());
    seen[row->id] = true;
  }
  // Rows and ids are counted apart. Leaving out six of the ids 1 to 69 gives 63, fewer than the 67
  // rows, so some ids stand in more than one row, and seen records only that an id occurs.
  EXPECT_EQ(rows, 67);
  for (std::uint32_t id = 1; id <= 69; ++id) {
    const bool reserved = id == 23 || id == 24 || (id >= 34 && id <= 37);
    EXPECT_EQ(seen[id], !reserved) << id;
  }
}

TEST(RenderMaterialBinderParser, EveryEnabledDefinitionOfEveryBindListInOrder) {
  test::MaterialDataBuilder b;
  // Four of these ten definitions leave no binder and raise no error: "off" is disabled, "bits" is
  // a colour made of uint32 values, XTRA is an unknown kind, and "unused" is refused by
  // RecordingParser. The other six must appear in the order written here.
  MatRecord first =
      b.List("BIND", {
                         b.Def("FLTV", {b.Text("NAME", "gloss"), b.Float("VALU", {0.5f})}),
                         b.Def("FLTV", {b.Text("NAME", "pair"), b.Float("VALU", {1.0f, 2.0f})}),
                         b.List("FLTV", {b.UInt("ENAB", {0}), b.Text("NAME", "off")}),
                         b.Def("BOOL", {b.Text("NAME", "SPECULAR"), b.UInt("VALU", {1})}),
                         b.Def("ENUM", {b.Text("NAME", "mode"), b.Text("VALU", "Add")}),
                         b.Def("COLO", {b.Text("NAME", "tint"), b.Float("VALU", {0.25f, 0.5f, 0.75f, 1.0f})}),
                         b.Def("COLO", {b.Text("NAME", "bits"), b.UInt("VALU", {1, 2, 3, 4})}),
                         b.Def("SPRI", {}),
                         b.Def("XTRA", {b.Text("NAME", "ignored")}),
                         b.Def("FLTV", {b.Text("NAME", "unused"), b.Float("VALU", {1.0f})}),
                     });
  // The first RSTA has blending off and leaves out BMOD and OPAC, so the parser passes a null mode
  // and opacity 1. The first TEXT leaves out most of its filter and tiling items, which arrive as
  // null, so those are optional.
  MatRecord second = b.List(
      "BIND",
      {
          b.Def("RSTA", {b.UInt("BENA", {0}), b.UInt("ATST", {1}), b.UInt("AREF", {127}), b.UInt("FENA", {0}),
                         b.Text("CULL", "TwoSided"), b.UInt("ZBIA", {2}), b.Float("ZOFF", {0.5f})}),
          b.Def("RSTA", {b.UInt("BENA", {1}), b.Text("BMOD", "TRANS"), b.Float("OPAC", {0.5f}),
                         b.UInt("ATST", {0}), b.UInt("AREF", {0}), b.UInt("FENA", {1}),
                         b.Text("CULL", "None"), b.UInt("ZBIA", {0}), b.Float("ZOFF", {0.0f})}),
          b.Def("SCRL", {b.Float("SPED", {0.1f, 0.2f})}),
          b.Def("TEXT", {b.Text("NAME", "diffuse"), b.UInt("TXID", {12}), b.Text("FMIN", "Bilinear"),
                         b.Text("TILU", "Mirrored")}),
          b.Def("TEXT", {b.Text("NAME", "water"), b.UInt("TXID", {40})}),
          b.Def("TEXT", {b.Text("NAME", "builtin0"), b.UInt("TXID", {0x80000000u})}),
          b.Def("TEXT", {b.Text("NAME", "builtin3"), b.UInt("TXID", {0x80000003u})}),
      });
  MatRecord name = b.Text("NAME", "stone");
  // NAME and MISC stand around the first BIND list to show that other root items are passed over
  // and that the search goes on to the second list.
  b.Root(b.List("ROOT", {name, first, b.UInt("MISC", {5}), second}));
  const ZRenderMaterialData data = b.Data();
  test::TestMaterialInstance instance("stone", nullptr, 0, ZRenderMaterialParam(&data, 0), 1);

  RecordingParser parser;
  parser.animated = {40};
  ZRenderBinderListPair pair;
  ASSERT_TRUE(parser.Parse(pair, instance)) << parser.GetError();
  EXPECT_EQ(Texts(pair.material), (std::vector<std::string>{
                                      "FLTV gloss 0.50",
                                      "FLTV pair 1.00,2.00",
                                      "BOOL SPECULAR 1",
                                      "ENUM mode Add",
                                      "COLO tint 0.25,0.50,0.75,1.00",
                                      "SPRI",
                                      "RSTA 0 null 1.00 1 127 0 TwoSided 2 0.50",
                                      "RSTA 1 TRANS 0.50 0 0 1 None 0 0.00",
                                      "SCRL 0.10,0.20",
                                      "TEXT diffuse 12 Bilinear null null Mirrored null null",
                                      "CONST builtin0 34",
                                      "CONST builtin3 37",
                                  }));
  // The animated texture binds per object; the engine constants follow the material's own.
  EXPECT_EQ(Texts(pair.object),
            (std::vector<std::string>{"TEXT water 40 null null null null null null object"}));
  // Rows of kind 1 are requested for the material list and rows of kind 2 for the object list,
  // once per row.
  EXPECT_EQ(parser.constants[int(List::Material)], RowsOfKind(1));
  EXPECT_EQ(parser.constants[int(List::Object)], RowsOfKind(2));
  // The 12 binders are six from each BIND list; "water" is not among them because it went to the
  // object list. A constant at the very end shows that the table rows are added after the
  // definitions.
  EXPECT_EQ(pair.material.Count(), 12u + std::uint32_t(RowsOfKind(1)));
  EXPECT_EQ(Texts(pair.material, false).back(), "const");
}

TEST(RenderMaterialBinderParser, InvalidMaterialDataFailsWithEmptyListsAndSaysWhy) {
  struct Case {
    const char* what;
    const char* error;  // a fragment of the reason
    // The lambdas capture nothing, so they convert to plain function pointers. Each gets the
    // builder of its own case, because the payload offsets in the returned record are valid in
    // that block only.
    MatRecord (*make)(test::MaterialDataBuilder&);
  } cases[] = {
      {"colour of three floats", "COLO does not hold 4 floats",
       [](test::MaterialDataBuilder& b) {
         // A float colour of the wrong length is an error, unlike the uint32 colour in the test
         // above, which is passed over.
         return b.Def("COLO", {b.Text("NAME", "tint"), b.Float("VALU", {1, 2, 3})});
       }},
      {"DMAP", "DMAP binders are not supported",
       [](test::MaterialDataBuilder& b) {
         return b.Def("DMAP", {b.Text("NAME", "d"), b.UInt("TXID", {1})});
       }},
      {"no NAME", "missing item NAME",
       [](test::MaterialDataBuilder& b) { return b.Def("FLTV", {b.Float("VALU", {1})}); }},
      {"no ENAB", "missing item ENAB",
       [](test::MaterialDataBuilder& b) {
         // Built with List because Def would put the ENAB item in front.
         return b.List("FLTV", {b.Text("NAME", "x"), b.Float("VALU", {1})});
       }},
      {"BOOL of floats", "VALU is not a uint32 array",
       [](test::MaterialDataBuilder& b) {
         return b.Def("BOOL", {b.Text("NAME", "x"), b.Float("VALU", {1})});
       }},
      {"TXID as a string", "TXID is not a uint32",
       [](test::MaterialDataBuilder& b) {
         return b.Def("TEXT", {b.Text("NAME", "x"), b.Text("TXID", "7")});
       }},
      {"FMIN as a number", "FMIN is not a string",
       [](test::MaterialDataBuilder& b) {
         return b.Def("TEXT", {b.Text("NAME", "x"), b.UInt("TXID", {7}), b.UInt("FMIN", {1})});
       }},
      {"blending without BMOD", "missing item BMOD",
       [](test::MaterialDataBuilder& b) {
         // BMOD becomes required once BENA is 1; the test above leaves it out with BENA 0 and
         // parses.
         return b.Def("RSTA",
                      {b.UInt("BENA", {1}), b.Float("OPAC", {1}), b.UInt("ATST", {0}), b.UInt("AREF", {0}),
                       b.UInt("FENA", {0}), b.Text("CULL", "x"), b.UInt("ZBIA", {0}), b.Float("ZOFF", {0})});
       }},
      {"definition items past the end", "not a list inside",
       [](test::MaterialDataBuilder&) {
         // Four records of 16 bytes would run from 0xFFFFFF00 to 0xFFFFFF40, far beyond this small
         // block. The record is made by hand because the builder's own offsets always point at
         // data it has written.
         return MatRecord{MakeFourCC("FLTV"), 0xFFFFFF00u, 4, 3};
       }},
  };
  for (const Case& c : cases) {
    test::MaterialDataBuilder b;
    const MatRecord def = c.make(b);
    b.Root(b.List("ROOT", {b.List("BIND", {def})}));
    const ZRenderMaterialData data = b.Data();
    test::TestMaterialInstance instance("broken", nullptr, 0, ZRenderMaterialParam(&data, 0), 1);
    RecordingParser parser;
    ZRenderBinderListPair pair;
    // The capture has to exist before Parse runs, or the messages would be missed.
    test::ScopedLogCapture log;
    EXPECT_FALSE(parser.Parse(pair, instance)) << c.what;
    EXPECT_NE(parser.GetError().find(c.error), std::string::npos) << c.what << ": " << parser.GetError();
    // Binders collected before the error must not remain in either list.
    EXPECT_TRUE(pair.material.IsEmpty() && pair.object.IsEmpty()) << c.what;
    // The log names the material and shows the definition.
    EXPECT_TRUE(log.Contains("\"broken\"")) << c.what;
    EXPECT_TRUE(log.Contains("Name:")) << c.what;
  }
}

TEST(RenderMaterialBinderParser, ARootThatIsNoListOrTooManyBindersIsInvalid) {
  {
    test::MaterialDataBuilder b;
    // A single uint32 as root: there is a valid record, but it has no items to search for BIND.
    b.Root(b.UInt("ROOT", {1}));
    const ZRenderMaterialData data = b.Data();
    test::TestMaterialInstance instance("flat", nullptr, 0, ZRenderMaterialParam(&data, 0), 1);
    RecordingParser parser;
    ZRenderBinderListPair pair;
    test::ScopedLogCapture log;
    EXPECT_FALSE(parser.Parse(pair, instance));
  }
  // The material's own binders and the engine constants share a list of 256.
  const int room = ZRenderMaterialBinderParser::kMaxBinders - RowsOfKind(1);
  // With extra 0 the definitions and the constants fill the list to exactly 256 and Parse
  // succeeds. One more definition makes it fail, and the list ends up empty rather than cut off at
  // 256.
  for (int extra : {0, 1}) {
    test::MaterialDataBuilder b;
    const MatRecord one = b.Def("FLTV", {b.Text("NAME", "v"), b.Float("VALU", {1})});
    // The same record is repeated, so all definitions share one payload and the block grows by
    // just 16 bytes for each.
    b.Root(b.List("ROOT", {b.List("BIND", std::vector<MatRecord>(std::size_t(room + extra), one))}));
    const ZRenderMaterialData data = b.Data();
    test::TestMaterialInstance instance("many", nullptr, 0, ZRenderMaterialParam(&data, 0), 1);
    RecordingParser parser;
    ZRenderBinderListPair pair;
    test::ScopedLogCapture log;
    EXPECT_EQ(parser.Parse(pair, instance), extra == 0) << extra;
    EXPECT_EQ(pair.material.Count(), extra == 0 ? 256u : 0u);
  }
}

}  // namespace
}  // namespace vq
