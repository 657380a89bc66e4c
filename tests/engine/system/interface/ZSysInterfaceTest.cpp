/*
 * Exercises the system interface layer: random numbers, bounded formatting, path building, the
 * global pointer, the scene database and the automatic exit. Constructing a ZSysInterface
 * publishes it through g_pSys and feeds the math library's random functions, and destroying it
 * undoes both, so the tests keep one interface alive at a time and use inner scopes to look at the
 * state afterwards. Tests that set variables clear the shared CGlobalCom table, which outlives the
 * interface.
 */
#include "engine/system/interface/ZSysInterface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/basic/ZAllocationLock.h"
#include "common/basic/ZMemory.h"
#include "engine/system/modules/ZEngineDataModule.h"
#include "engine/system/interface/ZSysInterfacePack.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "engine/zstdlib/math/ZMath.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// The first draws after a seed, computed independently of the engine.
std::vector<std::int32_t> ReferenceDraws(std::uint32_t seed, int n) {
  std::vector<std::int32_t> out;
  for (int i = 0; i < n; ++i) {
    // Unsigned arithmetic wraps modulo 2^32, which the sequence relies on. From seed 0 the states
    // are 1 and then 69070, and 69070 >> 8 gives 269, the second draw expected below.
    seed = seed * 69069u + 1u;
    out.push_back(static_cast<std::int32_t>((seed >> 8) & 0x7FFF));
  }
  return out;
}

// A seed whose next draw is `value`.
std::int32_t SeedForDraw(std::int32_t value) {
  // The multiplier is odd, so the step maps the 32-bit seeds one to one and each draw from 0 to
  // 32767 has a seed. A value outside that range would keep the loop running forever.
  for (std::uint32_t s = 0;; ++s)
    if ((((s * 69069u + 1u) >> 8) & 0x7FFF) == static_cast<std::uint32_t>(value)) return static_cast<std::int32_t>(s);
}

TEST(ZSysInterfaceRandom, SequencesAndRanges) {
  ZSysInterface sys(nullptr);
  sys.SetRandomSeed(0, nullptr, 0);
  EXPECT_TRUE(sys.m_bSRandDone);
  std::vector<std::int32_t> draws;
  for (int i = 0; i < 6; ++i) draws.push_back(sys.Random15(nullptr, 0));
  EXPECT_EQ(draws, (std::vector<std::int32_t>{0, 269, 22915, 22839, 4874, 8965}));

  sys.SetRandomSeed(12345, __FILE__, __LINE__);
  draws.clear();
  for (int i = 0; i < 1000; ++i) draws.push_back(sys.Random15(nullptr, 0));
  EXPECT_EQ(draws, ReferenceDraws(12345, 1000));

  struct Case {
    std::int32_t draw;
    float unit;    // base layer: draw / 32768
    float signed_;  // (draw - 16384) / 16384
  } cases[] = {
      {0, 0.0f, -1.0f},
      {16384, 0.5f, 0.0f},
      {32767, 32767.0f / 32768.0f, 16383.0f / 16384.0f},
  };
  for (const Case& c : cases) {
    // Every draw advances the state, so the seed is set again before the second function. The
    // expected values divide by powers of two and are exact in a float, which allows EXPECT_EQ.
    sys.SetRandomSeed(SeedForDraw(c.draw), nullptr, 0);
    EXPECT_EQ(sys.RandomUnit(nullptr, 0), c.unit) << c.draw;
    sys.SetRandomSeed(SeedForDraw(c.draw), nullptr, 0);
    EXPECT_EQ(sys.RandomSigned(nullptr, 0), c.signed_) << c.draw;
  }
}

TEST(ZSysInterfaceRandom, MathLibraryDrawsFromTheInterfaceWhileItLives) {
  {
    ZSysInterface sys(nullptr);
    sys.SetRandomSeed(SeedForDraw(16384), nullptr, 0);
    EXPECT_EQ(MathRandomUnit(), 0.5f);
    sys.SetRandomSeed(SeedForDraw(0), nullptr, 0);
    EXPECT_EQ(MathRandomSigned(), -1.0f);
  }
  // Turns a failed assertion into an exception, so the call without a generator can be tested
  // without ending the program.
  test::ScopedAssertThrow asserts;
  EXPECT_THROW(MathRandomUnit(), test::AssertionFailure);  // no generator once it is gone
}

TEST(ZSysInterfaceFormat, BoundedAndTerminated) {
  ZSysInterface sys(nullptr);
  char small[8];
  std::memset(small, 'x', sizeof small);
  // The full text, abcdefgh-42, has 11 characters. Seven fit before the terminator, and the result
  // is that stored count, not the full length snprintf would return.
  EXPECT_EQ(sys.Format(small, sizeof small, "%s-%d", "abcdefgh", 42), 7);
  EXPECT_STREQ(small, "abcdefg");

  char exact[6];
  // The array overload takes the size from the type; five digits and the terminator fill all 6
  // bytes.
  EXPECT_EQ(sys.Format(exact, "%d", 12345), 5);
  EXPECT_STREQ(exact, "12345");

  // A guard byte after the buffer is never touched.
  char guarded[5 + 1];
  guarded[5] = '#';
  // The format asks for 100 digits, but a size of 5 leaves room for four and a terminator at index
  // 4.
  sys.Format(guarded, 5, "%0100d", 7);
  EXPECT_EQ(guarded[5], '#');
  EXPECT_EQ(std::strlen(guarded), 4u);

  // A null format reports -1 yet still leaves an empty string, so the caller can read the buffer.
  // With size 0 there is no room even for the terminator.
  EXPECT_EQ(sys.Format(small, sizeof small, nullptr), -1);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(sys.Format(small, 0, "abc"), -1);
}

TEST(ZSysInterfacePaths, Table) {
  CGlobalCom::Global().Clear();
  ZSysInterfacePack sys(nullptr);
  sys.SetVariable("ProjectPath", "C:/Games/Project/");
  sys.ReadIniVariables();
  EXPECT_STREQ(sys.GetProjectPath(), "C:\\Games\\Project\\Final\\");

  EXPECT_STREQ(sys.GetScenePath("").c_str(), "");
  EXPECT_STREQ(sys.GetScenePath("D:\\x\\level.zip").c_str(), "D:\\x\\level.zip");
  EXPECT_STREQ(sys.GetScenePath("Intro").c_str(), "C:\\Games\\Project\\Final\\SCENES\\Intro");
  // A name already in the scenes folder is not joined to it again; a name that only begins
  // with the folder's letters is.
  EXPECT_STREQ(sys.GetScenePath("SCENES/Mine").c_str(), "C:\\Games\\Project\\Final\\SCENES/Mine");
  EXPECT_STREQ(sys.GetScenePath("scenes\\Mine").c_str(), "C:\\Games\\Project\\Final\\scenes\\Mine");
  EXPECT_STREQ(sys.GetScenePath("SCENESX\\Mine").c_str(), "C:\\Games\\Project\\Final\\SCENES\\SCENESX\\Mine");

  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"Data\\a.txt", "C:\\Games\\Project\\Final\\Data\\a.txt"},
      {"\\\\server\\share", "\\\\server\\share"},
      {"D:\\abs", "D:\\abs"},
      {"x", "x"},  // one character: not prefixed
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(sys.MakeAbsolutePath(c.name).c_str(), c.expected) << c.name;

  EXPECT_STREQ(sys.GetProjectName().c_str(), "Games");
  EXPECT_STREQ(sys.GetProjectRoot().c_str(), "P:\\Games");
  EXPECT_STREQ(sys.GetTextureMapsPath().c_str(), "P:\\Games\\TextureMaps");
  EXPECT_STREQ(sys.GetLocalePath().c_str(), "C:\\Games\\Project\\Final\\Locale");
  sys.SetVariable("Locale", "de");
  EXPECT_STREQ(sys.GetLocalePath().c_str(), "C:\\Games\\Project\\Final\\Locale\\de");
  // The Masters part is joined as written, so its forward slash stays.
  EXPECT_STREQ(sys.GetMastersPath().c_str(), "C:\\Games\\Project\\Final\\Geometry/Masters");

  EXPECT_STREQ(ZSysInterface::NormalisePath("a/b").c_str(), "a\\b\\");
  EXPECT_STREQ(ZSysInterface::NormalisePath("a\\").c_str(), "a\\");
  // An empty path gets no closing backslash, which would otherwise turn it into the root.
  EXPECT_STREQ(ZSysInterface::NormalisePath("").c_str(), "");
  CGlobalCom::Global().Clear();
}

TEST(ZSysInterfacePaths, DocumentsFolderFallsBackToHome) {
  test::TempDir home;
  std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  const char* oldDocs = std::getenv("XDG_DOCUMENTS_DIR");
  const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
  // setenv and unsetenv may invalidate what getenv returned, so the texts are copied first. Later
  // the old pointers serve only to tell whether a variable was set.
  std::string savedDocs = oldDocs ? oldDocs : "", savedConfig = oldConfig ? oldConfig : "";
  setenv("HOME", home.Path().c_str(), 1);
  unsetenv("XDG_DOCUMENTS_DIR");
  unsetenv("XDG_CONFIG_HOME");
  ZSysInterface sys(nullptr);
  EXPECT_EQ(std::string(sys.GetUserDocumentsPath().c_str()), home.Path() + "/");
  setenv("HOME", oldHome.c_str(), 1);
  if (oldDocs) setenv("XDG_DOCUMENTS_DIR", savedDocs.c_str(), 1);
  if (oldConfig) setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
}

TEST(ZSysInterface, GlobalPointerAndAllocationLock) {
  EXPECT_EQ(g_pSys, nullptr);
  {
    ZSysInterface sys(nullptr);
    EXPECT_EQ(g_pSys, &sys);
    sys.LockAllocations();
    EXPECT_TRUE(sys.m_bAllocationsLocked);
    // The lock is process-wide; the member only mirrors it, so both are checked.
    EXPECT_TRUE(AreAllocationsLocked());
    sys.UnlockAllocations();
    EXPECT_FALSE(AreAllocationsLocked());
    EXPECT_FALSE(sys.Tick(1));  // the base has no loop
  }
  EXPECT_EQ(g_pSys, nullptr);
}

TEST(ZSysInterface, ConstructionFinalisesTheClassRegistriesOnce) {
  static int s_calls = 0;
  // Starts true so that the false expected below has to come from the callback. The values are
  // static because the lambda captures nothing.
  static bool s_published = true;
  s_calls = 0;
  SetClassRegistryFinaliser([] {
    ++s_calls;
    s_published = g_pSys != nullptr;
  });
  {
    ZSysInterfacePack sys(nullptr);
    EXPECT_EQ(s_calls, 1);        // the base layer's step, not again in the pack layer
    EXPECT_FALSE(s_published);    // before the object is published
  }
  // Setting a finaliser returns the previous one. Passing null also removes the lambda, so later
  // tests don't run it.
  EXPECT_NE(SetClassRegistryFinaliser(nullptr), nullptr);
}

// Counts its own destruction.
struct CountingDatabase : IEngineDataBase {
  // Keeps a reference to the caller's counter, which must outlive the object so that deaths can be
  // read after the owner is gone.
  explicit CountingDatabase(int& deaths) : m_deaths(deaths) {}
  ~CountingDatabase() override { ++m_deaths; }
  void Tick(int) override {}
  int& m_deaths;
};

TEST(ZSysInterfacePack, OwnsTheSceneDatabase) {
  int deaths = 0;
  {
    ZSysInterfacePack sys(nullptr);
    // The pack layer makes the global table the shared variable store.
    EXPECT_EQ(g_pSharedVariables, &CGlobalCom::Global());
    sys.SetEngineDataBase(ZNEW CountingDatabase(deaths));
    sys.SetEngineDataBase(ZNEW CountingDatabase(deaths));  // replaces: the old one goes
    EXPECT_EQ(deaths, 1);
    sys.SetEngineDataBase(nullptr);  // only deletes
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(sys.GetEngineDataBase(), nullptr);
    sys.SetEngineDataBase(ZNEW CountingDatabase(deaths));
  }
  EXPECT_EQ(deaths, 3);  // the destructor deletes the last one
}

TEST(ZSysInterfaceAutoExit, QuitsOnceGameTimePassesTheLimit) {
  ZSysInterface sys(nullptr);
  sys.m_fAutoExit = 0.5f;
  // 512 ticks are 0.5 s, so a second has 1024 ticks and 513 is the first count past the limit.
  sys.Timer().m_lGameTicks = 512;  // exactly 0.5 s: not yet past
  RunAutoExitCheck();
  EXPECT_FALSE(sys.m_bQuitRequested);
  sys.Timer().m_lGameTicks = 513;
  testing::internal::CaptureStdout();
  RunAutoExitCheck();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nAutoExit OK!\n");
  EXPECT_TRUE(sys.m_bQuitRequested);
  // Firing resets the limit to 0, which switches the check off: the last call does nothing
  // although the tick count is still past 0.5 s.
  EXPECT_EQ(sys.m_fAutoExit, 0.0f);
  sys.m_bQuitRequested = false;
  RunAutoExitCheck();  // once only
  EXPECT_FALSE(sys.m_bQuitRequested);
}

}  // namespace
}  // namespace vq
