#include "engine/zstdlib/zscriptc/ZScriptState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/zstdlib/zscriptc/ZScriptCatalogue.h"
#include "engine/zstdlib/zscriptc/ZScriptHeap.h"
#include "engine/zstdlib/zscriptc/ZScriptModule.h"
#include "platform/os/OsModule.h"
#include "tests/engine/zstdlib/zscriptc/ScriptTestScene.h"

namespace vq {
namespace {

using scripttest::TestEvent;
using scripttest::TestHost;
using scripttest::Trace;

struct ScriptStateFixture : ::testing::Test {
  // A run is cut by the time slice only when the tests say so: with the real cycle counter a
  // slow machine cuts runs at other places in the two courses compared.
  void SetUp() override {
    scripttest::g_FakeCycles = 0;
    scripttest::g_FakeCycleStep = 0;
    SetScriptCycleCounter(scripttest::FakeCycleCounter);
    Load();
  }
  void TearDown() override {
    host.reset();
    SetScriptCycleCounter(nullptr);
    while (GetScriptModuleUsers() > 0) UnloadScriptModule();
  }
  void Load() {
    ASSERT_TRUE(LoadScriptModule(scripttest::ModulePath("vqtestscripts").c_str()));
    std::string error;
    os::OsModule* same = os::OpenModule(scripttest::ModulePath("vqtestscripts").c_str(), error);
    counterTotal = reinterpret_cast<std::int32_t* (*)()>(os::FindModuleSymbol(same, "vq_test_counter_total"))();
    os::CloseModule(same);
  }
  // A fresh scene: the old one and the module go, the module loads again (its heap reset).
  void FreshScene() {
    host.reset();
    while (GetScriptModuleUsers() > 0) UnloadScriptModule();
    Load();
    host = std::make_unique<TestHost>();
    host->m_Now = savedAt;
    // Shift every address the restore hands out.
    ScriptHeapAllocZeroed(1000);
  }
  // The scene every test starts from: three scripts part-way through their work.
  void BuildScene() {
    scripttest::TestParameters params;
    params.ints = {1, 2, 3};
    params.floats = {0.5f};
    params.texts = {"North", "North"};
    params.refs = {0x77};
    ASSERT_NE(host->AddEvent("test_counter", 5, &params), nullptr);
    ASSERT_NE(host->AddEvent("test_spawner", 8), nullptr);
    TestEvent* mailbox = host->AddEvent("test_mailbox", 3);
    ASSERT_NE(mailbox, nullptr);
    host->Pump();  // counter 1, spawner spawns and yields, mailbox waits
    host->Advance(600);
    // Counter 2; the spawner suspends itself while its child waits for its first run.
    host->m_Events[0]->Run(host->m_Events[0]->First());
    host->m_Events[1]->Run(host->m_Events[1]->First());
    const std::int32_t a = 1, b = 2;
    mailbox->OnMessage(2051, &a, 4);
    mailbox->OnMessage(2100, &b, 4);
    host->Advance(100);
    savedAt = host->m_Now;
    host->TakeTraces();
  }
  std::vector<std::uint8_t> Save() {
    ZScriptStateSaver saver;
    for (auto& event : host->m_Events) saver.Collect(*event);
    ZScriptStateBuffer out;
    for (auto& event : host->m_Events) saver.Save(*event, out);
    return out.Bytes();
  }
  // Restores into empty events of the same classes; false when any restore fails.
  bool Restore(const std::vector<std::uint8_t>& bytes, const std::vector<std::pair<const char*, std::uint32_t>>& events) {
    ZScriptStateBuffer in(bytes.data(), bytes.size());
    ZScriptStateLoader loader;
    bool ok = true;
    for (auto [name, owner] : events) ok = loader.Restore(*host->AddEmptyEvent(name, owner), in) && ok;
    loader.Finish();
    return ok;
  }
  // The same later course for either scene.
  std::vector<Trace> Continue() {
    for (int step = 0; step < 6; ++step) {
      if (step == 2) host->m_Events[2]->First()->SetWake(0);  // open the mailbox
      host->Pump();
      host->Advance(300);
    }
    return host->TakeTraces();
  }

  std::unique_ptr<TestHost> host = std::make_unique<TestHost>();
  std::int32_t* counterTotal = nullptr;
  std::int32_t savedAt = 0;
  const std::vector<std::pair<const char*, std::uint32_t>> kEvents = {
      {"test_counter", 5}, {"test_spawner", 8}, {"test_mailbox", 3}};
};

TEST_F(ScriptStateFixture, ARestoredSceneHasTheSameGraphAtNewAddressesAndGoesOnAsBefore) {
  BuildScene();
  const std::vector<std::uint8_t> saved = Save();
  const std::int32_t totalAtSave = *counterTotal;
  const void* oldCounter = host->m_Events[0]->First()->m_pList->first;
  const std::vector<Trace> expected = Continue();
  auto has = [&](std::int32_t tag) {
    return std::any_of(expected.begin(), expected.end(), [&](const Trace& t) { return t.tag == tag; });
  };
  // The later course runs the spawned child, the woken parent, the queued mail, the counter.
  for (std::int32_t tag : {1, 2, 21, 13, 40, 31}) EXPECT_TRUE(has(tag)) << tag;
  for (const Trace& t : expected) EXPECT_FALSE(t.tag == 2 && t.value != 1) << "the counter's pointers hold";

  FreshScene();
  ASSERT_TRUE(Restore(saved, kEvents));
  EXPECT_EQ(*counterTotal, totalAtSave) << "saved globals come back";
  EXPECT_NE(host->m_Events[0]->First()->m_pList->first, oldCounter);
  EXPECT_EQ(host->m_Events[1]->ScheduleCount(), 2) << "the spawned thread is restored";
  // Saving the restored scene gives the same bytes: the same graph, with the same wake times.
  EXPECT_EQ(Save(), saved);
  EXPECT_EQ(Continue(), expected);
}

TEST_F(ScriptStateFixture, WakeTimesAndSuspensionsComeBack) {
  BuildScene();
  host->m_Events[0]->First()->SetWake(1536);  // 1.5 s from now
  const std::vector<std::uint8_t> saved = Save();
  FreshScene();
  ASSERT_TRUE(Restore(saved, kEvents));
  EXPECT_EQ(host->m_Events[0]->First()->m_Wake, 1536);
  EXPECT_EQ(host->m_Events[1]->First()->m_Wake, -1536) << "suspended stays suspended";
}

TEST_F(ScriptStateFixture, AnInstanceOfAnotherEventSavesAsNullAndStaysInTheGame) {
  BuildScene();
  ScriptInstance* counter = host->m_Events[0]->First()->m_pList->first;
  auto** main = static_cast<ScriptInstance**>(host->m_Events[1]->First()->m_pList->first->scriptData);
  *main = counter;
  const std::vector<std::uint8_t> saved = Save();
  EXPECT_EQ(*main, counter) << "the running game keeps its pointer";
  FreshScene();
  ASSERT_TRUE(Restore(saved, kEvents));
  auto** restored = static_cast<ScriptInstance**>(host->m_Events[1]->First()->m_pList->first->scriptData);
  EXPECT_EQ(*restored, nullptr);
}

// Offsets of the saved form, to damage it where a test wants.
struct SavedLayout {
  std::uint32_t count = 0;
  std::vector<std::uint32_t> kinds;
  std::vector<std::size_t> headerAt;  // the entry's three numbers
  std::vector<std::size_t> bytesAt;   // the entry's bytes (kind 9: none)
  explicit SavedLayout(const std::vector<std::uint8_t>& b) {
    std::memcpy(&count, b.data(), 4);
    std::size_t at = 4 + 12 * std::size_t(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t size, kind;
      std::memcpy(&size, &b[4 + 12 * i], 4);
      std::memcpy(&kind, &b[8 + 12 * i], 4);
      kinds.push_back(kind);
      headerAt.push_back(4 + 12 * i);
      bytesAt.push_back(at);
      if (kind != kScriptBlockInterior) at += size;
    }
  }
  std::size_t First(std::uint32_t kind) const {
    for (std::uint32_t i = 0; i < count; ++i)
      if (kinds[i] == kind) return i;
    return 0;
  }
};

std::uint64_t Word(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint64_t value = 0;
  std::memcpy(&value, &b[at], sizeof value);
  return value;
}
void Put(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t value, std::size_t width) {
  std::memcpy(&b[at], &value, width);
}

// The saved instance of a class (its entry), or 0.
std::size_t InstanceOf(const SavedLayout& layout, const std::vector<std::uint8_t>& b, const char* className) {
  const std::uint32_t encoded = EncodeModulePointer(FindScriptClass(className));
  for (std::uint32_t i = 0; i < layout.count; ++i)
    if (layout.kinds[i] == kScriptBlockInstance && Word(b, layout.bytesAt[i] + offsetof(ScriptInstance, classRecord)) == encoded)
      return i;
  return 0;
}

TEST_F(ScriptStateFixture, DamagedSavesFailCleanly) {
  BuildScene();
  const std::vector<std::uint8_t> saved = Save();
  const SavedLayout layout(saved);
  const std::size_t instance = layout.bytesAt[layout.First(kScriptBlockInstance)];
  const std::size_t frame = layout.bytesAt[layout.First(kScriptBlockFrame)];
  const std::uint64_t function = Word(saved, frame + offsetof(ScriptFrame, function));
  ASSERT_EQ(function, EncodeModulePointer(FindScriptClass("test_counter")->mainState->start));
  const std::size_t mailbox = layout.bytesAt[InstanceOf(layout, saved, "test_mailbox")];
  const std::size_t mailboxFrame = layout.bytesAt[Word(saved, mailbox + offsetof(ScriptInstance, frame))];
  // A frame that calls another (the spawned thread's entry chain), and the counter's data.
  std::size_t caller = 0;
  for (std::uint32_t i = 0; i < layout.count && !caller; ++i)
    if (layout.kinds[i] == kScriptBlockFrame && Word(saved, layout.bytesAt[i] + offsetof(ScriptFrame, callee)))
      caller = layout.bytesAt[i];
  ASSERT_NE(caller, 0u);
  const std::size_t callee = layout.bytesAt[Word(saved, caller + offsetof(ScriptFrame, callee))];
  const std::size_t data = layout.bytesAt[layout.First(kScriptBlockScriptData)];
  std::size_t tick = 0;  // the counter's data names its function by a module pointer
  for (std::size_t at = data; !tick && at < data + 64; at += 8)
    if (Word(saved, at) == function) tick = at;
  ASSERT_NE(tick, 0u);
  const std::size_t interior = layout.headerAt[layout.First(kScriptBlockInterior)];
  const std::size_t queued = layout.bytesAt[layout.First(kScriptBlockQueued)];
  ASSERT_NE(layout.First(kScriptBlockQueued), 0u);
  ASSERT_EQ(GetCatalogueMessageSize(2135), 68);

  const std::function<void(std::vector<std::uint8_t>&)> damages[] = {
      [&](auto& b) { Put(b, layout.headerAt[1] + 4, 10, 4); },                                  // kind 10
      [&](auto& b) { Put(b, instance + offsetof(ScriptInstance, frame), layout.count, 8); },    // index N
      [&](auto& b) { Put(b, instance + offsetof(ScriptInstance, frame), layout.First(kScriptBlockText), 8); },  // wrong kind
      [&](auto& b) { Put(b, frame + offsetof(ScriptFrame, function), 0x80000000u | 0x7FFFFFF0u, 8); },  // outside
      [&](auto& b) { Put(b, frame + offsetof(ScriptFrame, function), function + 8, 8); },       // not a descriptor
      [&](auto& b) { Put(b, frame + offsetof(ScriptFrame, function), 0x1234, 8); },             // no module bit
      [&](auto& b) { Put(b, instance + offsetof(ScriptInstance, classRecord), function, 8); },  // not a class
      [&](auto& b) { Put(b, instance + offsetof(ScriptInstance, next), layout.First(kScriptBlockInstance), 8); },  // loop
      [&](auto& b) { b.resize(b.size() / 2); },                                                 // truncated
      [&](auto& b) { Put(b, 0, 0x7FFFFFFF, 4); },                                                // huge count
      // A callee that does not name its caller back: freeing the chains frees a frame twice.
      [&](auto& b) { Put(b, callee + offsetof(ScriptFrame, caller), 0, 8); },
      // An interior pointer into the thread's own record: the script would write over it.
      [&](auto& b) {
        Put(b, interior, offsetof(ScriptInstance, frame), 4);
        Put(b, interior + 8, layout.First(kScriptBlockInstance), 4);
      },
      // The mailbox (no script data) running the counter's code, the counter in another
      // class's state.
      [&](auto& b) { Put(b, mailboxFrame + offsetof(ScriptFrame, function), function, 8); },
      [&](auto& b) {
        Put(b, instance + offsetof(ScriptInstance, state),
            EncodeModulePointer(FindScriptClass("test_spawner")->mainState), 8);
      },
      // A thread without the script data its class reads.
      [&](auto& b) { Put(b, instance + offsetof(ScriptInstance, scriptData), 0, 8); },
      // A module pointer of the script's data that names a byte inside a descriptor.
      [&](auto& b) { Put(b, tick, function + 8, 8); },
      // Listed module pointers of another kind: a class record where the script data names
      // the function it calls, a class record as the state table the engine reads values from.
      [&](auto& b) { Put(b, tick, EncodeModulePointer(FindScriptClass("test_counter")), 8); },
      [&](auto& b) {
        Put(b, instance + offsetof(ScriptInstance, stateTable), EncodeModulePointer(FindScriptClass("test_counter")), 8);
      },
      // A queued message with less data than its id carries.
      [&](auto& b) { Put(b, queued + offsetof(ScriptQueuedMessage, id), 2135, 2); },
  };
  int n = 0;
  for (const auto& damage : damages) {
    std::vector<std::uint8_t> bytes = saved;
    damage(bytes);
    FreshScene();
    const std::size_t freeBefore = GetScriptHeap().FreeBytes();
    EXPECT_FALSE(Restore(bytes, kEvents)) << "damage " << n;
    for (auto& event : host->m_Events) event->FreeAll();
    EXPECT_EQ(GetScriptHeap().FreeBytes(), freeBefore) << "damage " << n << ": every block made is freed";
    ++n;
  }
}

// A save names an instance in script data only when it is the first instance of one of the
// same event's threads: another event's instance may be gone when the script reaches it.
TEST_F(ScriptStateFixture, AnInstancePointerToAnotherEventsInstanceIsRefused) {
  BuildScene();
  std::vector<std::uint8_t> saved = Save();
  const SavedLayout layout(saved);
  const std::uint64_t spawner = InstanceOf(layout, saved, "test_spawner");
  const std::uint64_t counter = InstanceOf(layout, saved, "test_counter");
  std::size_t main = 0;  // the spawner's data names its own first instance
  for (std::uint32_t i = 0; i < layout.count && !main; ++i)
    if (layout.kinds[i] == kScriptBlockScriptData && Word(saved, layout.bytesAt[i]) == spawner) main = layout.bytesAt[i];
  ASSERT_NE(main, 0u);
  FreshScene();
  ASSERT_TRUE(Restore(saved, kEvents)) << "as saved";
  Put(saved, main, counter, 8);
  FreshScene();
  EXPECT_FALSE(Restore(saved, kEvents));
}

// A thread restored with a keep-running flag runs on past its waits; its run still ends, and
// the thread goes on at the next pass.
TEST_F(ScriptStateFixture, ARestoredKeepRunningFlagDoesNotHoldTheGame) {
  BuildScene();
  std::vector<std::uint8_t> saved = Save();
  const SavedLayout layout(saved);
  const std::size_t counter = layout.bytesAt[InstanceOf(layout, saved, "test_counter")];
  std::uint16_t flags = 0;
  std::memcpy(&flags, &saved[counter + offsetof(ScriptInstance, flags)], sizeof flags);
  flags |= kScriptKeepRunning1;
  std::memcpy(&saved[counter + offsetof(ScriptInstance, flags)], &flags, sizeof flags);
  FreshScene();
  ASSERT_TRUE(Restore(saved, kEvents));
  TestEvent* restored = host->m_Events[0].get();
  restored->Run(restored->First());
  int counts = 0;
  for (const Trace& t : host->TakeTraces()) counts += t.tag == 1;
  EXPECT_EQ(counts, kScriptMaxRunSteps);
  EXPECT_EQ(restored->First()->m_Wake, 0);
}

}  // namespace
}  // namespace vq
