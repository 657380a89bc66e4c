/*
 * Checks how a script module is found, loaded, counted and looked into. Module names are first
 * turned into paths, and a load then either takes effect completely or leaves no user, class or
 * services behind. With a module loaded, the tests look up classes by name, turn pointers into its
 * image into 32-bit values and back, and ask which class a descriptor belongs to. The loaded
 * module and its user count are global, so every test that loads must end with the count at 0.
 */
#include "engine/zstdlib/zscriptc/ZScriptModule.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "common/basic/ZLog.h"
#include "tests/engine/zstdlib/zscriptc/ScriptTestScene.h"

namespace vq {
namespace {

using scripttest::ModulePath;

// Collects log lines while it lives. The sink holds the address of this object, so it must not be
// moved or copied, and only one may be active at a time, because the destructor removes whatever
// sink is set.
struct LogCapture {
  std::string text;
  LogCapture() { SetLogSink([](const char* line, void* user) { static_cast<LogCapture*>(user)->text += line; }, this); }
  ~LogCapture() { SetLogSink(nullptr); }
};

// Unloads until no user is left, so a test that stops early at a failed assertion does not hand
// its module on to the next.
struct ModuleFixture : ::testing::Test {
  void TearDown() override {
    while (GetScriptModuleUsers() > 0) UnloadScriptModule();
  }
};

// A plain name may hold dots, as level_2.v1 does, but not separators, a drive colon or the name of
// the parent folder. This keeps the built path inside the chosen folder.
TEST(ScriptModulePath, OnlyPlainNamesFromTheFixedFolderOrTheOverride) {
  struct Case {
    const char* name;
    bool plain;
  } cases[] = {{"m01", true}, {"level_2.v1", true}, {"", false}, {"../m01", false}, {"a/b", false},
               {"/abs/m01", false}, {"a\\b", false}, {"..", false}, {"c:m01", false}};
  for (const Case& c : cases) EXPECT_EQ(IsPlainScriptModuleName(c.name), c.plain) << c.name;
  EXPECT_FALSE(IsPlainScriptModuleName(nullptr));
  EXPECT_EQ(MakeScriptModulePath("m01", "/game/", nullptr), "/game/scriptcs/_gamerelease/m01.so");
  EXPECT_EQ(MakeScriptModulePath("m01", "/game", nullptr), "/game/scriptcs/_gamerelease/m01.so");
  // An override replaces the whole fixed folder, not just the game's root.
  EXPECT_EQ(MakeScriptModulePath("m01", "/game/", "/tmp/mods"), "/tmp/mods/m01.so");
  LogCapture log;
  // A refused name gives an empty path and a log line, so a caller can tell it from a usable one.
  EXPECT_EQ(MakeScriptModulePath("../../lib/evil", "/game/", nullptr), "");
  EXPECT_NE(log.text.find("refused"), std::string::npos);
}

TEST_F(ModuleFixture, RefusedModulesAreReportedAndLeaveNoUser) {
  const std::string notLibrary = std::string(::testing::TempDir()) + "/not_a_library.so";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // load is tried.
  std::ofstream(notLibrary) << "this is text, not a shared library\n";
  struct Case {
    std::string path;
    const char* reason;
  } cases[] = {{ModulePath("does_not_exist"), "does_not_exist"},
               {notLibrary, "not_a_library"},
               {ModulePath("vqtestscripts_otherversion"), "another interface version"},
               {ModulePath("vqtestscripts_nonatives"), "entry is missing"},
               {ModulePath("vqtestscripts_noowners"), "belongs to no class"}};
  // The cases fail at different stages, from a file that does not exist to a library whose
  // contents are rejected. Each gets a fresh log, so a reason cannot be matched against an earlier
  // case's text.
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_FALSE(LoadScriptModule(c.path.c_str())) << c.path;
    EXPECT_EQ(GetScriptModuleUsers(), 0);
    EXPECT_NE(log.text.find(c.reason), std::string::npos) << log.text;
    // A library that opened but was rejected must not leave its classes or its services reachable.
    EXPECT_EQ(FindScriptClass("test_counter"), nullptr);
    EXPECT_EQ(GetModuleServices(), nullptr);
  }
  // The count stayed 0: the next call loads.
  EXPECT_TRUE(LoadScriptModule(ModulePath("vqtestscripts").c_str()));
}

TEST_F(ModuleFixture, LoadsOnceCountsUsersAndUnloadsWithTheLast) {
  // Unloading at 0 must not take the count below 0, or the next load would be miscounted.
  UnloadScriptModule();  // nothing loaded: nothing happens
  EXPECT_EQ(GetScriptModuleUsers(), 0);
  ASSERT_TRUE(LoadScriptModule(ModulePath("vqtestscripts").c_str()));
  // Another path while loaded counts a user and loads nothing.
  EXPECT_TRUE(LoadScriptModule("/nowhere/else.so"));
  EXPECT_EQ(GetScriptModuleUsers(), 2);
  const ScriptModuleServices* services = GetModuleServices();
  ASSERT_NE(services, nullptr);
  EXPECT_NE(services->SetInstancePriority, nullptr);
  EXPECT_NE(services->ReadParameters, nullptr);

  // Class names: '/' and '\' read as '_', any case.
  const ScriptClassRecord* counter = FindScriptClass("test_counter");
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(FindScriptClass("TEST/COUNTER"), counter);
  EXPECT_EQ(FindScriptClass("Test\\Counter"), counter);
  // The whole name has to match; a prefix of an existing class finds nothing.
  EXPECT_EQ(FindScriptClass("test_count"), nullptr);
  EXPECT_EQ(FindScriptClass(""), nullptr);

  // The first of two unloads only lowers the count, and the class must still be found. The second
  // one removes the module.
  UnloadScriptModule();
  EXPECT_NE(FindScriptClass("test_counter"), nullptr);
  UnloadScriptModule();
  EXPECT_EQ(FindScriptClass("test_counter"), nullptr);
  EXPECT_EQ(GetScriptModuleUsers(), 0);
}

// The encoded form does not depend on the address the module is loaded at. Module pointers have
// the top bit set, and null is 0.
TEST_F(ModuleFixture, ModulePointersEncodeAsOffsetsAndDecodeOnlyInsideTheImage) {
  ASSERT_TRUE(LoadScriptModule(ModulePath("vqtestscripts").c_str()));
  const ScriptClassRecord* counter = FindScriptClass("test_counter");
  const void* start = counter->mainState->start;
  const std::uint32_t encoded = EncodeModulePointer(start);
  EXPECT_NE(encoded & 0x80000000u, 0u);
  const void* decoded = nullptr;
  ASSERT_TRUE(DecodeModulePointer(encoded, decoded));
  EXPECT_EQ(decoded, start);
  EXPECT_TRUE(IsKnownFunctionDesc(decoded));
  EXPECT_TRUE(IsKnownStateDesc(counter->mainState));
  EXPECT_TRUE(IsKnownClassRecord(counter));
  // The check goes by kind and not only by address: a class record is a known pointer, but not a
  // function.
  EXPECT_FALSE(IsKnownFunctionDesc(counter));

  EXPECT_EQ(EncodeModulePointer(nullptr), 0u);
  // The frame return descriptor belongs to the engine and has no offset in the module, so it gets
  // a value of its own, with all bits set.
  EXPECT_EQ(EncodeModulePointer(GetFrameReturnDesc()), 0xFFFFFFFFu);
  ASSERT_TRUE(DecodeModulePointer(0xFFFFFFFFu, decoded));
  EXPECT_EQ(decoded, GetFrameReturnDesc());
  EXPECT_FALSE(DecodeModulePointer(0x1234u, decoded)) << "a positive value names nothing";
  // The top bit is set, but the rest, 0x7FFFFFF0, lies far past the end of the image, so decoding
  // reports failure.
  EXPECT_FALSE(DecodeModulePointer(0xFFFFFFF0u, decoded)) << "beyond the image";
}

// The directory says whose code each descriptor is; a derived class runs its base's code, a
// base not its derived class's, and every class returns through the engine's frame return.
TEST_F(ModuleFixture, DescriptorsAreTheCodeOfTheirClassAndItsDerivedClasses) {
  ASSERT_TRUE(LoadScriptModule(ModulePath("vqtestscripts").c_str()));
  const ScriptClassRecord* counter = FindScriptClass("test_counter");
  const ScriptClassRecord* busy = FindScriptClass("test_busy");
  const ScriptClassRecord* base = FindScriptClass("test_busy_base");
  const ScriptClassRecord* spawner = FindScriptClass("test_spawner");
  ASSERT_TRUE(counter && busy && base && spawner);
  ASSERT_EQ(busy->baseClass, base);
  // The spawned thread's state is reached through the next link of the main state, so it shows
  // that states other than a class's main one have an owner as well.
  const ScriptStateDesc* child = spawner->mainState->next;  // listed, not a main state
  struct Case {
    const void* descriptor;
    const ScriptClassRecord* classRecord;
    bool code;
  } cases[] = {
      {counter->mainState->start, counter, true},  {counter->mainState, counter, true},
      {counter->mainState->start, spawner, false}, {busy->mainState->start, busy, true},
      {busy->mainState->start, base, true},        {child, spawner, true},
      {child->entry, spawner, true},               {child->entry, counter, false},
      {GetFrameReturnDesc(), counter, true},       {counter, counter, false},
      {counter->mainState->start, nullptr, false},
  };
  // The table covers both directions of the class chain, an unrelated class, a record that is not
  // code at all, and a null class, which owns nothing.
  for (const Case& c : cases)
    EXPECT_EQ(IsCodeOfClass(c.descriptor, c.classRecord), c.code)
        << (c.classRecord ? c.classRecord->name : "no class");

  // What a saved game may name: descriptors, classes and state tables, no byte in between.
  EXPECT_TRUE(IsListedModulePointer(counter));
  EXPECT_TRUE(IsListedModulePointer(child));
  EXPECT_TRUE(IsListedModulePointer(child->stateTable));
  EXPECT_TRUE(IsListedModulePointer(GetFrameReturnDesc()));
  // Eight bytes into a descriptor is still inside the image, so a mere range check would accept
  // it. Only exact listed addresses may pass.
  EXPECT_FALSE(IsListedModulePointer(reinterpret_cast<const std::uint8_t*>(counter->mainState->start) + 8));
  EXPECT_FALSE(IsListedModulePointer(counter->name));
}

TEST_F(ModuleFixture, ReadParametersCopiesNoMoreThanTheBlockHolds) {
  ASSERT_TRUE(LoadScriptModule(ModulePath("vqtestscripts").c_str()));
  const std::uint8_t block[3] = {1, 2, 3};
  // The block is given as a begin and an end pointer, and later reads move on through it.
  SetScriptParameterBlock(block, block + 3);
  std::uint8_t out[8];
  std::memset(out, 0xEE, sizeof out);
  EXPECT_EQ(GetModuleServices()->ReadParameters(out, 2), 2u);
  // One byte is left of the six asked for. The call returns 1 and fills the other five with zeros,
  // which shows because the buffer held 0xEE before.
  EXPECT_EQ(GetModuleServices()->ReadParameters(out + 2, 6), 1u);
  const std::uint8_t expected[8] = {1, 2, 3, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(out, expected, 8), 0);
  // At the end of the block a read returns 0 and does not start again from the beginning.
  EXPECT_EQ(GetModuleServices()->ReadParameters(out, 4), 0u);
  // The block is a local array, so the global pointers to it are cleared before it goes out of
  // scope.
  SetScriptParameterBlock(nullptr, nullptr);
}

}  // namespace
}  // namespace vq
