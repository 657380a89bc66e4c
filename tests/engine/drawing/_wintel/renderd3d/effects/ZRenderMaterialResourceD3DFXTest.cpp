/*
 * Exercises how a material resource turns a layer description into a compiled effect: it picks a
 * technique by identifier and quality, searches effect files down the qualities, shares what it
 * has made and keeps compiled effects on disk. The tests write small effect sources into the
 * fixture's shader folder, set the quality in the shared settings, make a resource and then
 * compare layers, counters, log text or cache files. The cache tests make a new resource for every
 * run, so a result can come from the disk but not from memory.
 */
#include "engine/drawing/_wintel/renderd3d/effects/ZRenderMaterialResourceD3DFX.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/basic/ZLog.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/drawing/_wintel/renderd3d/effects/ZRenderMaterialLayerD3DFX.h"
#include "platform/window/PlatformWindow.h"
#include "tests/engine/drawing/_wintel/renderd3d/effects/EffectTestSetup.h"

namespace vq {
namespace {

using test::EffectTest;
using test::LayerDescription;
namespace fs = std::filesystem;

// An effect with one technique per (identifier, annotations) given, each a pass of states only.
std::string EffectText(const std::vector<std::pair<std::string, std::string>>& techniques) {
  // The annotations go into the text as they are, so a caller ends each one with its own
  // semicolon. The running number makes technique names unique and shows their position: "Base"
  // given first becomes Base0, "Blend" given second becomes Blend1.
  std::string text = "float4 v4Colour = {1, 1, 1, 1};\n";
  int n = 0;
  for (const auto& [name, annotations] : techniques)
    text += "technique " + name + std::to_string(n++) + " < " + annotations + " > { pass P0 { CullMode = NONE; } }\n";
  return text;
}

using ResourceSearch = EffectTest;

// Identifiers match without regard to case, and the first technique that fits wins. "Other" at
// quality 1 fits both Medium2 and Plain3 and gives Medium2; at 2 the medium one no longer fits, so
// Plain3, which has no quality annotation, is found. "Third" has a VeryHigh technique alone, which
// fits 3 but not 2.
TEST_F(ResourceSearch, TechniqueAnnotationsFitTheQuality) {
  WriteEffect("Annotated.fx",
              EffectText({{"Base", "string Identifier = \"Base\"; string Performance = \"Fastest\";"},
                          {"Blend", "string Identifier = \"base\"; string Performance = \"Blend\";"},
                          {"Medium", "string Identifier = \"Other\"; string Quality = \"medium\";"},
                          {"Plain", "string Identifier = \"Other\";"},
                          {"VeryHigh", "string Identifier = \"Third\"; string Quality = \"VeryHigh\";"}}));
  auto resource = MakeResource();
  ZEffectEntryD3DFX* entry = resource->FindOrCompileEffect("Annotated.fx", {});
  ASSERT_NE(entry, nullptr);
  struct Case {
    const char* identifier;
    std::uint32_t quality;
    const char* technique;  // null: none
  } cases[] = {
      {"Base", 0, "Base0"},  {"BASE", 1, "Base0"},  {"Base", 2, "Blend1"}, {"Base", 3, "Blend1"},
      {"Other", 1, "Medium2"}, {"Other", 2, "Plain3"}, {"Third", 3, "VeryHigh4"}, {"Third", 2, nullptr},
      {"Missing", 0, nullptr},
  };
  for (const Case& c : cases) {
    const d3dx9::Handle t = ZRenderMaterialResourceD3DFX::FindTechnique(*entry->effect, c.identifier, c.quality);
    d3dx9::TechniqueDesc desc;
    // A miss is handle 0. The case ends here because there is no technique whose description could
    // be read.
    if (!c.technique) {
      EXPECT_EQ(t, 0u) << c.identifier << " at " << c.quality;
      continue;
    }
    // This has to stop the test on failure, since desc.name is read on the next line and is filled
    // in by this call.
    ASSERT_EQ(entry->effect->GetTechniqueDesc(t, &desc), d3d9::kOk) << c.identifier << " at " << c.quality;
    EXPECT_STREQ(desc.name, c.technique) << c.identifier << " at " << c.quality;
  }
}

TEST_F(ResourceSearch, LayerFallsBackThroughTheQualitiesToTheFirstFittingTechnique) {
  // "Low" fits neither quality 3 nor quality 1, so Water13.fx compiles in those cases but yields
  // no layer, and the search goes on to Water00.fx.
  const std::string low = EffectText({{"Low", "string Identifier = \"Base\"; string Quality = \"Low\";"}});
  const std::string any = EffectText({{"Any", "string Identifier = \"Base\";"}});
  WriteEffect("Water13.fx", low);  // no technique of quality 3
  WriteEffect("Water00.fx", any);
  WriteEffect("Lake.fx", any);
  WriteEffect("Standard00.fx", any);
  // A path without an extension gets a quality suffix: Water at 3 or 1 tries Water13.fx and then
  // Water00.fx, at 0 just Water00.fx. A path that ends in .fx is taken as the file name itself and
  // tried once. The last three cases are refused before anything is compiled, hence their empty
  // lists.
  struct Case {
    const char* name;
    const char* path;
    std::uint32_t quality;
    const char* file;                    // of the layer; null: no layer
    std::vector<std::string> compiled;   // the effects made, in order
  } cases[] = {
      {"Ambient", "Water", 3, "Water00.fx", {"Water13.fx", "Water00.fx"}},
      {"Ambient", "Water", 0, "Water00.fx", {"Water00.fx"}},
      {"Lighting", "Water", 1, "Water00.fx", {"Water13.fx", "Water00.fx"}},
      {"Ambient", "Lake.fx", 3, "Lake.fx", {"Lake.fx"}},
      {"Ambient", "Lake.fx", 0, "Lake.fx", {"Lake.fx"}},
      {"Ambient", "HeavyCloth", 0, "Standard00.fx", {"Standard00.fx"}},  // cloth draws as standard
      {"Lighting", "HeavyCloth", 0, nullptr, {}},
      {"ambient", "Water", 0, nullptr, {}},  // names match exactly
      {"Ambient", "../fx/Water", 0, nullptr, {}},
  };
  for (const Case& c : cases) {
    shared->m_lShaderQuality = c.quality;
    // A new resource per case starts without effects, so the list gathered below holds what this
    // case alone compiled.
    auto resource = MakeResource();
    LayerDescription d(c.name, c.path, "Base");
    ZRenderMaterialLayerD3DFX* layer = resource->MakeLayer(nullptr, {}, d.param);
    const std::string what = std::string(c.name) + " " + c.path + " at " + std::to_string(c.quality);
    ASSERT_EQ(layer != nullptr, c.file != nullptr) << what;
    if (layer) { EXPECT_EQ(layer->GetEffectEntry()->fileName, c.file) << what; }
    std::vector<std::string> compiled;
    // An effect stays in the resource even when it had no fitting technique, which is why
    // Water13.fx is expected in the list next to the file that gave the layer.
    for (int i = 0; i < resource->GetEffectCount(); ++i) compiled.push_back(resource->GetEffect(i)->fileName);
    EXPECT_EQ(compiled, c.compiled) << what;
  }
}

TEST_F(ResourceSearch, EffectsAndLayersAreShared) {
  WriteEffect("Water00.fx", EffectText({{"A", "string Identifier = \"A\";"}, {"B", "string Identifier = \"B\";"}}));
  auto resource = MakeResource();
  // a and a2 differ in layer name and in the case of the identifier but lead to the same technique
  // of the same file; b leads to the other technique in that file.
  LayerDescription a("Ambient", "Water", "A"), a2("Lighting", "Water", "a"), b("Ambient", "Water", "B");
  ZRenderMaterialLayerD3DFX* la = resource->MakeLayer(nullptr, {}, a.param);
  EXPECT_EQ(resource->MakeLayer(nullptr, {}, a2.param), la) << "same technique, same layer";
  ZRenderMaterialLayerD3DFX* lb = resource->MakeLayer(nullptr, {}, b.param);
  EXPECT_NE(lb, la);
  // Three calls so far have compiled the file once and made two layers, one for each technique
  // used.
  EXPECT_EQ(resource->GetEffectCount(), 1);
  EXPECT_EQ(resource->GetLayerCount(), 2);
  // Other macros make another effect.
  const std::vector<ZMaterialSwitchD3D> on{{"Specular", true}};
  EXPECT_NE(resource->MakeLayer(nullptr, on, a.param)->GetEffectEntry(), la->GetEffectEntry());
  EXPECT_EQ(resource->GetEffectCount(), 2);
  // A device reset lets the effects and layers go but keeps the sources.
  D3DState().resetting = true;
  // With the device resetting, the source text survives, and it counts as one although two effects
  // were compiled from it. The later call without the flag drops the sources as well. The pointers
  // la and lb are not used past this point.
  resource->ReleaseAll();
  D3DState().resetting = false;
  EXPECT_EQ(resource->GetEffectCount(), 0);
  EXPECT_EQ(resource->Sources().Count(), 1);
  // The resource can be used again after a release: the same description makes its effect and
  // layer anew.
  EXPECT_NE(resource->MakeLayer(nullptr, {}, a.param), nullptr);
  resource->ReleaseAll();
  EXPECT_EQ(resource->GetEffectCount(), 0);
  EXPECT_EQ(resource->GetLayerCount(), 0);
  EXPECT_EQ(resource->Sources().Count(), 0);
}

TEST_F(ResourceSearch, MacrosTellThePrimKindAndTheSwitchesThatAreOn) {
  // The smallest concrete subclass: the macros depend on the two type numbers handed to the
  // constructor, so the overrides have nothing to do.
  struct Sub : ZRenderMaterialSubClass {
    Sub(std::uint16_t type, std::uint16_t sub) : ZRenderMaterialSubClass("s", nullptr, type, sub, 0, 0) {}
    int DrawObjects(ZRenderMaterialInstance&, ZRenderObjectInstance* const*, int, ZMaterialDrawContext&) override {
      return 0;
    }
    ZRenderMaterialInstance* CreateInstance(const ZRenderMaterialRecord&, std::string&) override { return nullptr; }
    ZRenderObject* CreateRenderObject(PrimRef, ZRenderMaterialInstance&) override { return nullptr; }
  };
  // Type 8 is split by its second number: 0 is standard, 3 is weighted, and 5 falls back to plain
  // MESH. The pair 0, 0 gives the same UNDEFINED as having no subclass at all.
  const Sub sprites(2, 1), standard(8, 0), weighted(8, 3), array(8, 5), none(0, 0);
  struct Case {
    const ZRenderMaterialSubClass* sub;
    const char* kind;
  } cases[] = {{&sprites, "SPRITES"}, {&standard, "MESH_STANDARD"}, {&weighted, "MESH_WEIGHTED"},
               {&array, "MESH"},     {&none, "UNDEFINED"},         {nullptr, "UNDEFINED"}};
  const std::vector<ZMaterialSwitchD3D> switches{{"Specular", true}, {"Glow", false}, {"BlendEnabled", true}};
  for (const Case& c : cases) {
    const std::vector<d3dx9::Macro> macros = ZRenderMaterialResourceD3DFX::BuildMacros(c.sub, switches);
    std::vector<std::string> text;
    for (const d3dx9::Macro& m : macros) text.push_back(m.name + "=" + m.value);
    // The order is fixed: the kind, then BlendEnabled=0, then the switches that are on, in upper
    // case and in their given order. Glow is off and leaves no macro. BlendEnabled and
    // BLENDENABLED stand side by side because macro names are case sensitive.
    EXPECT_EQ(text, (std::vector<std::string>{std::string(c.kind) + "=1", "BlendEnabled=0", "SPECULAR=1",
                                              "BLENDENABLED=1"}));
  }
}

// A layer that cannot be made says what was tried, file by file down the qualities: a file
// that is missing, or one without a technique of the identifier.
TEST_F(ResourceSearch, ALayerNotMadeSaysWhatWasTried) {
  WriteEffect("Plain00.fx", EffectText({{"Any", "string Identifier = \"Ambient\";"}}));
  // At quality 1 the search has two steps, 13 and then 00, so a failed layer has two files to
  // report.
  shared->m_lShaderQuality = 1;
  auto resource = MakeResource();
  const struct {
    const char* path;
    const char* identifier;
    const char* why;  // empty: made
  } cases[] = {
      {"Plain", "Ambient", ""},
      {"Plain", "Base", "layer \"Ambient\" is not made: Plain13.fx (not made), Plain00.fx (no technique \"Base\")"},
      {"Gone", "Ambient", "layer \"Ambient\" is not made: Gone13.fx (not made), Gone00.fx (not made)"},
  };
  for (const auto& c : cases) {
    LayerDescription d("Ambient", c.path, c.identifier);
    // Declared inside the loop so that text from a failed case cannot carry over; a layer that is
    // made has to leave it empty.
    std::string why;
    EXPECT_EQ(resource->MakeLayer(nullptr, {}, d.param, &why) != nullptr, *c.why == 0) << c.path;
    EXPECT_EQ(why, c.why);
  }
}

TEST_F(ResourceSearch, ACompileErrorNamesFileAndLineAndMakesNoLayer) {
  WriteEffect("Broken00.fx", "float4 v4Colour;\n\ntechnique T < string Identifier = \"Base\"; > { pass { Bogus = 1; } }\n");
  std::string logged;
  SetLogSink([](const char* text, void* user) { *static_cast<std::string*>(user) += text; }, &logged);
  auto resource = MakeResource();
  LayerDescription d("Ambient", "Broken", "Base");
  EXPECT_EQ(resource->MakeLayer(nullptr, {}, d.param), nullptr);
  // The sink holds the address of the local string, so it must be taken off before that string
  // goes out of scope.
  SetLogSink(nullptr);
  EXPECT_NE(logged.find("Broken00.fx(3)"), std::string::npos) << logged;
  EXPECT_EQ(resource->GetEffectCount(), 0);
}

// Past its limits the resource makes nothing more and says so: at most 256 effects (one per
// file and macro set) and 640 layers (one per effect and technique).
TEST_F(ResourceSearch, EffectAndLayerLimitsRefuseWithAMessage) {
  WriteEffect("Many00.fx", EffectText({{"A", "string Identifier = \"A\";"},
                                       {"B", "string Identifier = \"B\";"},
                                       {"C", "string Identifier = \"C\";"}}));
  std::string logged;
  SetLogSink([](const char* text, void* user) { *static_cast<std::string*>(user) += text; }, &logged);
  auto resource = MakeResource();
  resource->SetCacheFolder("");
  LayerDescription a("Ambient", "Many", "A"), b("Lighting", "Many", "B"), c("ZFill", "Many", "C");
  int made = 0, refused = 0;
  // 215 rounds ask for 645 layers from 215 effects, so the layer limit is reached while the effect
  // limit of 256 is still far off. 213 full rounds make 639 layers and round 214 makes the 640th
  // with A. Its B is the first one refused, which is why the message names Lighting; 5 requests
  // are refused in total.
  for (int i = 0; i < 215; ++i) {
    // A switch of its own per round: a new effect each time, three techniques in each.
    const std::string name = "SWITCH" + std::to_string(i);
    const std::vector<ZMaterialSwitchD3D> own{{name.c_str(), true}};
    for (LayerDescription* d : {&a, &b, &c}) (resource->MakeLayer(nullptr, own, d->param) ? made : refused)++;
  }
  SetLogSink(nullptr);
  EXPECT_EQ(resource->GetLayerCount(), ZRenderMaterialResourceD3DFX::kMaxLayers);
  EXPECT_EQ(made, ZRenderMaterialResourceD3DFX::kMaxLayers);
  EXPECT_EQ(refused, 215 * 3 - ZRenderMaterialResourceD3DFX::kMaxLayers);
  EXPECT_NE(logged.find("more than 640 layers; Lighting of Many00.fx is not made"), std::string::npos) << logged;

  // Effects: 256 macro sets compile, the 257th is refused.
  auto second = MakeResource();
  second->SetCacheFolder("");
  // Emptied so that the check below sees messages of the second resource alone.
  logged.clear();
  SetLogSink([](const char* text, void* user) { *static_cast<std::string*>(user) += text; }, &logged);
  int effects = 0;
  // The bound is inclusive, so 257 macro sets are tried, SET0 to SET256, and just the last is over
  // the limit. Asking for effects directly makes no layers, which keeps the layer limit out of it.
  for (int i = 0; i <= ZRenderMaterialResourceD3DFX::kMaxEffects; ++i)
    if (second->FindOrCompileEffect("Many00.fx", {{"SET" + std::to_string(i), "1"}})) ++effects;
  SetLogSink(nullptr);
  EXPECT_EQ(effects, ZRenderMaterialResourceD3DFX::kMaxEffects);
  EXPECT_NE(logged.find("more than 256 effects; Many00.fx is not made"), std::string::npos) << logged;
}

// ---- the compiled-effect cache

using EffectCache = EffectTest;

TEST_F(EffectCache, FileNamesFollowQualityMacrosAndPrecision) {
  shared->m_lShaderQuality = 2;
  auto resource = MakeResource();
  const std::vector<d3dx9::Macro> macros{{"MESH_STANDARD", "1"}, {"BlendEnabled", "0"}, {"SPECULARENABLED", "1"}};
  // Macro names are joined whatever their value, so BlendEnabled=0 appears too. An upper-case
  // ENABLED is cut from a name, turning SPECULARENABLED into SPECULAR, while the mixed-case
  // BlendEnabled stays whole.
  EXPECT_EQ(resource->CacheFileName("Standard20.fx", macros), "Standard20.fxV2_Q20_MESH_STANDARD_BlendEnabled_SPECULAR");
  // The same resource is asked again after the settings change, so the name must follow the
  // current settings. Quality 7 is held to 3 and gives Q30.
  shared->m_lShaderQuality = 7;
  shared->m_bPartialPrecision = true;
  // A macro named just ENABLED shrinks to nothing and leaves two underscores in a row; the slash,
  // which cannot stand in a file name, becomes an underscore.
  EXPECT_EQ(resource->CacheFileName("Water.fx", {{"ENABLED", "1"}, {"A/B", "1"}}), "Water.fxV2_Q30__A_B_PP");
}

// What is kept of one run, copied out because the resource itself ends with the run.
struct CacheRun {
  ZRenderMaterialResourceD3DFX::Stats stats;
  bool made = false;
};

// Main00.fx takes in Inc.fxh, so there are two source files whose dates can make the cache file
// stale.
struct EffectCacheFiles : EffectCache {
  const std::vector<d3dx9::Macro> macros{{"MESH_STANDARD", "1"}};
  void SetUp() override {
    EffectCache::SetUp();
    WriteEffect("Inc.fxh", "float4 v4Tint = {1, 1, 1, 1};\n");
    WriteEffect("Main00.fx",
                "#include \"Inc.fxh\"\ntechnique T < string Identifier = \"Base\"; > { pass { CullMode = NONE; } }\n");
  }
  // A fresh resource (nothing in memory) making the effect.
  CacheRun Run() {
    auto resource = MakeResource();
    CacheRun run;
    run.made = resource->FindOrCompileEffect("Main00.fx", macros) != nullptr;
    run.stats = resource->GetStats();
    return run;
  }
  // The name is computed by a throwaway resource from the same file and macros as in Run, so both
  // mean the same cache file as long as the settings do not change between them.
  fs::path CacheFile() { return CacheFolder() / MakeResource()->CacheFileName("Main00.fx", macros); }
};

TEST_F(EffectCacheFiles, AFreshCacheFileIsReusedAndAStaleOneRebuilt) {
  CacheRun cold = Run();
  ASSERT_TRUE(cold.made);
  EXPECT_EQ(cold.stats.compiles, 1u);
  EXPECT_EQ(cold.stats.cacheWrites, 1u);
  ASSERT_TRUE(fs::exists(CacheFile()));

  CacheRun warm = Run();
  EXPECT_TRUE(warm.made);
  EXPECT_EQ(warm.stats.compiles, 0u);
  EXPECT_EQ(warm.stats.cacheLoads, 1u);

  // An include newer than the cache file makes it stale.
  const auto cacheTime = fs::last_write_time(CacheFile());
  // File times are set by hand instead of waiting, as offsets from the first cache file's time:
  // the include moves to +5 and is now newer than the cache.
  fs::last_write_time(ShaderFolder() / "Inc.fxh", cacheTime + std::chrono::seconds(5));
  CacheRun touched = Run();
  EXPECT_EQ(touched.stats.compiles, 1u);
  EXPECT_EQ(touched.stats.cacheWrites, 1u);
  // The rebuilt file carries the real current time, which may still be before the include's +5.
  // Moving it to +10 makes it the newest again, so the next run has to load it.
  fs::last_write_time(CacheFile(), cacheTime + std::chrono::seconds(10));
  EXPECT_EQ(Run().stats.compiles, 0u);

  // The source itself newer: the same.
  fs::last_write_time(ShaderFolder() / "Main00.fx", cacheTime + std::chrono::seconds(20));
  EXPECT_EQ(Run().stats.compiles, 1u);

  // No cache folder: compiled, and the folder made again.
  fs::remove_all(CacheFolder());
  EXPECT_EQ(Run().stats.compiles, 1u);
  EXPECT_TRUE(fs::exists(CacheFile()));
  // Again the rebuilt file is dated by the clock, while Main00.fx stands at +20; +30 puts the
  // cache ahead of both sources.
  fs::last_write_time(CacheFile(), cacheTime + std::chrono::seconds(30));
  EXPECT_EQ(Run().stats.compiles, 0u);
}

TEST_F(EffectCacheFiles, ADamagedOrForeignCacheFileIsRebuiltNeverTrusted) {
  ASSERT_TRUE(Run().made);
  const std::string good = test::ReadText(CacheFile());
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"cut", good.substr(0, good.size() - 7)},
      {"a body byte changed", good.substr(0, good.size() - 1) + char(good.back() ^ 0x40)},
      {"another effect's header", std::string(good).replace(good.find("Main00.fx"), 4, "Side")},
      {"empty", ""},
      {"garbage", std::string(300, '\x7F')},
  };
  for (const Case& c : cases) {
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the run. The damaged file is also newer than the sources, so its date gives no reason to
    // rebuild and the content has to.
    std::ofstream(CacheFile(), std::ios::binary) << c.bytes;
    CacheRun run = Run();
    EXPECT_TRUE(run.made) << c.what;
    EXPECT_EQ(run.stats.compiles, 1u) << c.what;
    EXPECT_EQ(run.stats.cacheLoads, 0u) << c.what;
    // Compiling the same source again must give the same bytes, so the rebuilt file can be
    // compared with the first one as a whole.
    EXPECT_EQ(test::ReadText(CacheFile()), good) << c.what << ": written again";
  }
}

TEST_F(EffectCacheFiles, DisableShaderCacheCompilesEveryEffectAndStillWrites) {
  // Leaves a good cache file behind, so that without the variable the next runs would load it
  // instead of compiling.
  ASSERT_TRUE(Run().made);
  sys->SetVariable("DisableShaderCache", "");
  for (int i = 0; i < 2; ++i) {
    CacheRun run = Run();
    EXPECT_EQ(run.stats.compiles, 1u);
    EXPECT_EQ(run.stats.cacheLoads, 0u);
    EXPECT_EQ(run.stats.cacheWrites, 1u);
  }
}

}  // namespace
}  // namespace vq
