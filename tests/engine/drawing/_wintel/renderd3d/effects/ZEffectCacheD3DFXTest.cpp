/*
 * Runs the shader source cache against small effect files written into a folder made fresh for the
 * test. The usual path is to write files, name the shader folder, load a main file and then
 * inspect the include tree and the source count that result. Load is what reads the disk; Open
 * then answers from the sources already loaded. The log sink stands in for the console where a
 * limit has to be reported.
 */
#include "engine/drawing/_wintel/renderd3d/effects/ZEffectCacheD3DFX.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "common/basic/ZLog.h"
#include "tests/engine/drawing/_wintel/renderd3d/effects/EffectTestSetup.h"

namespace vq {
namespace {

using EffectSources = test::EffectTest;
namespace fs = std::filesystem;

TEST_F(EffectSources, LoadingReadsIncludesRelativeToTheirFileAndServesThemFromMemory) {
  WriteEffect("Main.fx", "#include \"Shared.fxh\"\n#include \"sub/Deep.fxh\"\n#include \"Missing.fxh\"\n");
  WriteEffect("Shared.fxh", "// shared\n");
  // Deep names Deeper relative to its own folder, sub, so it has to resolve to sub/Deeper.fxh. The
  // bare #include carries no name and adds nothing to the list.
  WriteEffect("sub/Deep.fxh", "#include \"Deeper.fxh\"\n#include \"../Shared.fxh\"\n#include\n");
  WriteEffect("sub/Deeper.fxh", "deeper\n");
  ZEffectCacheD3DFX cache;
  const std::string folder = ShaderFolder().string();
  cache.SetShaderFolder(folder);
  const ZEffectSourceD3DFX* main = cache.Load(folder + "\\Main.fx");
  ASSERT_NE(main, nullptr);
  // Main, Shared, Deep and Deeper; the missing include and the one that climbs out are not read.
  EXPECT_EQ(cache.Count(), 4);
  // Missing.fxh leaves no null entry behind: the list holds Shared and Deep alone, so index 1 is
  // Deep.
  ASSERT_EQ(main->includes.size(), 2u);
  EXPECT_EQ(main->includes[1]->path, folder + "\\sub/Deep.fxh");
  ASSERT_EQ(main->includes[1]->includes.size(), 1u);
  EXPECT_EQ(main->includes[1]->includes[0]->text, "deeper\n");
  EXPECT_EQ(main->length, main->text.size());

  std::string text;
  EXPECT_TRUE(cache.Open("Shared.fxh", "Main.fx", &text));
  EXPECT_EQ(text, "// shared\n");
  EXPECT_TRUE(cache.Open("sub/Deep.fxh", "Main.fx", &text));
  // On the disk but never loaded: the handler does not read files.
  WriteEffect("Later.fxh", "later\n");
  EXPECT_FALSE(cache.Open("Later.fxh", "Main.fx", &text));
  EXPECT_FALSE(cache.Open("Missing.fxh", "Main.fx", &text));

  // Loading again reads nothing new; clearing forgets everything.
  EXPECT_EQ(cache.Load(folder + "\\Main.fx"), main);
  EXPECT_EQ(cache.Count(), 4);
  cache.Clear();
  // Shared.fxh is still on the disk, so this refusal shows that Open answers from the loaded
  // sources alone.
  EXPECT_FALSE(cache.Open("Shared.fxh", "Main.fx", &text));
}

// Past its limits the source cache reads nothing more and says so: at most 64 sources and 16
// includes a source.
TEST_F(EffectSources, SourceAndIncludeLimitsRefuseWithAMessage) {
  std::string includes;
  // Seventeen includes are one more than kMaxIncludes allows.
  for (int i = 0; i < 17; ++i) {
    WriteEffect("Inc" + std::to_string(i) + ".fxh", "// " + std::to_string(i) + "\n");
    includes += "#include \"Inc" + std::to_string(i) + ".fxh\"\n";
  }
  WriteEffect("Wide.fx", includes);
  std::string logged;
  SetLogSink([](const char* text, void* user) { *static_cast<std::string*>(user) += text; }, &logged);
  ZEffectCacheD3DFX cache;
  const std::string folder = ShaderFolder().string();
  cache.SetShaderFolder(folder);
  const ZEffectSourceD3DFX* wide = cache.Load(folder + "/Wide.fx");
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->includes.size(), std::size_t(ZEffectCacheD3DFX::kMaxIncludes));
  EXPECT_NE(logged.find("Wide.fx includes more than 16 files; "), std::string::npos) << logged;
  // 18 sources so far (the 17th include is read, then left out of the list); fill to 64.
  const int before = cache.Count();
  // From 18 this loads Own18.fx to Own63.fx, 46 files without includes, so the count rises by
  // exactly one a time and stops at 64.
  for (int i = before; i < ZEffectCacheD3DFX::kMaxSources; ++i) {
    WriteEffect("Own" + std::to_string(i) + ".fx", "\n");
    ASSERT_NE(cache.Load(folder + "/Own" + std::to_string(i) + ".fx"), nullptr) << i;
  }
  EXPECT_EQ(cache.Count(), ZEffectCacheD3DFX::kMaxSources);
  WriteEffect("OneMore.fx", "\n");
  logged.clear();
  EXPECT_EQ(cache.Load(folder + "/OneMore.fx"), nullptr);
  // The sink writes into the local `logged`, so it is taken off before that string goes out of
  // scope.
  SetLogSink(nullptr);
  EXPECT_NE(logged.find("more than 64 shader sources; "), std::string::npos) << logged;
  EXPECT_EQ(cache.Count(), ZEffectCacheD3DFX::kMaxSources);
}

// A includes B, B includes C and A, and C includes B again. A walk that did not remember where it
// had been would never end.
TEST_F(EffectSources, NewestTimeCoversIncludesOnceEvenInACycle) {
  WriteEffect("A.fx", "#include \"B.fxh\"\n");
  WriteEffect("B.fxh", "#include \"C.fxh\"\n#include \"A.fx\"\n");
  WriteEffect("C.fxh", "#include \"B.fxh\"\n");
  const auto base = fs::last_write_time(ShaderFolder() / "A.fx");
  // The explicit 30 seconds make C the newest whatever the file system's time resolution, and C is
  // reached only through B, so a look at A's direct includes would miss it.
  fs::last_write_time(ShaderFolder() / "C.fxh", base + std::chrono::seconds(30));
  ZEffectCacheD3DFX cache;
  const std::string folder = ShaderFolder().string();
  const ZEffectSourceD3DFX* a = cache.Load(folder + "/A.fx");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(cache.Count(), 3);
  const ZEffectSourceD3DFX* c = cache.Find(folder + "/C.fxh");
  ASSERT_NE(c, nullptr);
  EXPECT_GT(c->fileTime, a->fileTime);
  EXPECT_EQ(cache.NewestTime(*a), c->fileTime);
}

// Two dots count only as a whole path component: a..b.fx passes, while sub\..\x is refused
// although it would resolve inside the folder. Both kinds of slash, a drive prefix and the empty
// name are covered too.
TEST_F(EffectSources, NamesThatLeaveTheFolderAreRefused) {
  struct Case {
    const char* name;
    bool confined;
  } cases[] = {{"Water.fx", true},   {"sub/Water.fx", true},  {"a..b.fx", true},     {"..", false},
               {"../x.fx", false},   {"sub\\..\\x", false},   {"/etc/passwd", false}, {"\\x", false},
               {"C:x.fx", false},    {"", false}};
  for (const Case& c : cases) EXPECT_EQ(ZEffectCacheD3DFX::IsConfinedName(c.name), c.confined) << c.name;
}

}  // namespace
}  // namespace vq
