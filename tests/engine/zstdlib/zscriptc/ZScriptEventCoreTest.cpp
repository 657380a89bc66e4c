/*
 * Drives compiled test scripts through the script event core and checks what they do. Each test
 * adds an event of a named script class to a host, then moves it on by running a schedule, sending
 * messages, pumping the host or calling the module services. The scripts report back as traces of
 * owner, tag and value. Taking the traces also empties them, so each check covers only what
 * happened since the last one. Wake ticks, priorities, flags and free heap bytes are read straight
 * from the schedules, the instances and the heap.
 */
#include "engine/zstdlib/zscriptc/ZScriptEventCore.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/zstdlib/zscriptc/ZScriptCatalogue.h"
#include "engine/zstdlib/zscriptc/ZScriptHeap.h"
#include "engine/zstdlib/zscriptc/ZScriptModule.h"
#include "platform/os/OsModule.h"
#include "tests/engine/zstdlib/zscriptc/ScriptTestScene.h"

namespace vq {
namespace {

using scripttest::TestEvent;
using scripttest::TestHost;
using scripttest::TestParameters;
using scripttest::Trace;

// Every test starts with one user of the test module and a fake cycle counter whose step is 0, so
// no time passes during a run and the time slice cannot cut it unless a test raises the step. The
// module, the counter and the slice are global state, so they are set again for each test.
struct ScriptRunFixture : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(LoadScriptModule(scripttest::ModulePath("vqtestscripts").c_str()));
    scripttest::g_FakeCycles = 0;
    scripttest::g_FakeCycleStep = 0;
    SetScriptCycleCounter(scripttest::FakeCycleCounter);
    SetScriptTimeSlice(kScriptTimeSlice);
  }
  void TearDown() override {
    // The events go before the module, because their instances point at class records and
    // descriptors inside its image.
    host.reset();
    SetScriptCycleCounter(nullptr);
    while (GetScriptModuleUsers() > 0) UnloadScriptModule();
  }
  // The integers are too wide for their fields on purpose, to show the truncation: 0x1FF keeps
  // 0xFF and 0x12345 keeps 0x2345. The two texts are equal so that sharing can be checked.
  TestParameters CounterParameters() {
    TestParameters p;
    p.ints = {0x1FF, 0x12345, -7};  // stored as one byte, sixteen bits, 32 bits
    p.floats = {2.5f};
    p.texts = {"Alpha", "Alpha"};
    p.refs = {0x4242};
    return p;
  }
  std::unique_ptr<TestHost> host = std::make_unique<TestHost>();
};

// No Run comes before the traces are taken, so adding the event is enough to make the script read
// its parameters and report them.
TEST_F(ScriptRunFixture, ParametersArePackedByTheLayoutAndEqualTextsShareACopy) {
  TestParameters params = CounterParameters();
  TestEvent* event = host->AddEvent("test_counter", 5, &params);
  ASSERT_NE(event, nullptr);
  // small 0xFF as a signed byte (-1), medium 0x2345, ratio 2.5.
  const std::vector<Trace> expected = {{5, 4, -1 + 0x2345 * 1000 + 25 * 100000}, {5, 5, -7}, {5, 6, 0x4242}};
  // The first trace packs three fields into one number: 0x2345 is 9029, so the value is -1 +
  // 9029000 + 2500000 = 11528999. A wrong width or sign in any field changes it.
  EXPECT_EQ(host->TakeTraces(), expected);
  ASSERT_EQ(host->m_SharedTexts.size(), 1u);
  const char* shared = host->m_SharedTexts.begin()->second;
  // The script data begins with the two text pointers. The instance list is taken from the event's
  // first list when there is one, otherwise from its schedule.
  const char* const* texts = static_cast<const char* const*>(event->GetFirstList()
                                                                 ? event->GetFirstList()->first->scriptData
                                                                 : event->GetSchedule()->m_pList->first->scriptData);
  // Pointer equality is the point here: both fields must hold the host's single copy, not two
  // copies with the same letters.
  EXPECT_EQ(texts[0], shared);
  EXPECT_EQ(texts[1], shared);
  EXPECT_STREQ(shared, "Alpha");

  // Data short of the layout: no script.
  TestParameters shortParams = CounterParameters();
  // The class layout wants two texts, so one is too few and the event is refused rather than
  // started with a field left unset.
  shortParams.texts = {"only one"};
  EXPECT_EQ(host->AddEvent("test_counter", 6, &shortParams), nullptr);
}

TEST_F(ScriptRunFixture, WaitsBecomeWakeTicksAndATimeCheckGoesOnInTheSameRun) {
  TestParameters params = CounterParameters();
  TestEvent* event = host->AddEvent("test_counter", 5, &params);
  ASSERT_NE(event, nullptr);
  host->TakeTraces();
  // Empties all traces but returns only those with tag 1, the counter's counts, so each call
  // answers for the run just made.
  auto counts = [&] {
    std::vector<int> values;
    for (const Trace& t : host->TakeTraces())
      if (t.tag == 1) values.push_back(t.value);
    return values;
  };
  event->Run(event->First());
  // Waits are kept as ticks, 1024 to the second: 0.5 * 1024 = 512.
  EXPECT_EQ(event->First()->m_Wake, 512) << "0.5 s";
  EXPECT_EQ(counts(), std::vector<int>{1});
  // Run is called directly, without moving the host's clock, and the script goes on although its
  // wake is still 512. Honouring the wake time is not up to Run.
  event->Run(event->First());
  EXPECT_EQ(counts(), std::vector<int>{2});
  // Count 3 asks for a time check, which passes, so count 4 runs at once and waits.
  event->Run(event->First());
  // Two counts from one run show that a time check which passes does not end the run, while the
  // ordinary wait after count 4 does.
  EXPECT_EQ(counts(), (std::vector<int>{3, 4}));
  EXPECT_EQ(event->First()->m_Wake, 512);
}

TEST_F(ScriptRunFixture, SpawnPriorityYieldSuspendWakeAndTerminate) {
  TestEvent* event = host->AddEvent("test_spawner", 8);
  ASSERT_NE(event, nullptr);
  // A value other than the 9 the script sets later, so that the child's priority shows at which
  // moment it was copied.
  event->First()->m_Priority = 4;
  // Run 1: started, spawned (the child's schedule takes the parent's priority), the level -3
  // clamped to 0, then -6 with 9 in the register, then -7.5 yields (wake 0).
  event->Run(event->First());
  EXPECT_EQ(host->TakeTraces(), (std::vector<Trace>{{8, 10, 0}, {8, 11, 1}, {8, 12, 0}}));
  EXPECT_EQ(event->First()->m_Priority, 9);
  EXPECT_EQ(event->First()->m_Wake, 0);
  ASSERT_EQ(event->ScheduleCount(), 2);
  // A spawned schedule is linked into the ring right after its parent, which is how the test
  // reaches the child.
  auto* child = static_cast<scripttest::TestSchedule*>(event->First()->m_pRingNext);
  EXPECT_EQ(child->m_Priority, 4) << "spawned with the priority the parent had then";
  // Run 2: -1.5 truncates to a wait of -1536 ticks: suspended.
  event->Run(event->First());
  EXPECT_EQ(event->First()->m_Wake, -1536);
  // The child runs its entry function, returns through the frame-return frame into its start
  // function, wakes the parent and terminates: only its own thread ends.
  event->Run(child);
  EXPECT_EQ(host->TakeTraces(), (std::vector<Trace>{{8, 20, 0}, {8, 21, 1}}));
  // A finished thread is only marked for deletion by its run. The schedule stays in the ring until
  // RemoveSchedule takes it out, so the pointer can still be read here.
  EXPECT_EQ(child->m_Wake, kScriptWakeDelete);
  EXPECT_EQ(event->First()->m_Wake, 0) << "woken";
  EXPECT_FALSE(event->m_bEnded);
  event->RemoveSchedule(child);
  EXPECT_EQ(event->ScheduleCount(), 1);
  // Woken, the parent goes on (-5 continues) and terminates its last thread: the event ends.
  event->Run(event->First());
  EXPECT_EQ(host->TakeTraces(), (std::vector<Trace>{{8, 13, 9}, {8, 14, 0}}));
  EXPECT_TRUE(event->m_bEnded);
  // When the last thread ends, its instance list is gone but the schedule itself remains, so
  // First() may still be used.
  EXPECT_EQ(event->First()->m_pList, nullptr);
}

// While the script waits for mail its messages are stored instead of handled. A message equal in
// both id and data to one already queued is dropped, and the queue stops at fifteen.
TEST_F(ScriptRunFixture, QueueModeKeepsOneOfEqualMessagesAndAtMostFifteen) {
  TestEvent* event = host->AddEvent("test_mailbox", 3);
  ASSERT_NE(event, nullptr);
  event->Run(event->First());  // waits for mail, suspended
  EXPECT_EQ(host->TakeTraces(), (std::vector<Trace>{{3, 30, 0}}));
  const std::int32_t alarm[2] = {11, 12};
  event->OnMessage(2048, alarm, sizeof alarm);
  event->OnMessage(2048, alarm, sizeof alarm);  // equal: dropped
  const std::int32_t other[2] = {11, 13};
  event->OnMessage(2048, other, sizeof other);  // differs in its data: queued
  event->OnMessage(100, nullptr, 0);            // a dynamic id cannot be queued
  // Two messages are already queued, so of these twenty ids only 2100 to 2112 find room. The other
  // seven are dropped.
  for (std::uint16_t id = 2100; id < 2120; ++id) event->OnMessage(id, nullptr, 0);  // 13 fit
  ScriptInstance* instance = event->First()->m_pList->first;
  // The number of queued messages is held in the instance's flags from bit 12 up, hence the shift.
  EXPECT_EQ((instance->flags & kScriptQueuedCountMask) >> 12, 15);
  EXPECT_TRUE(host->TakeTraces().empty()) << "nothing handled while queued";

  // Opened: the queued messages reach the class handler in order, one per step.
  event->First()->SetWake(0);
  // One run is enough to deliver all fifteen messages, since the fake clock stands still and the
  // time slice does not cut in.
  event->Run(event->First());
  std::vector<std::int32_t> handled;
  for (const Trace& t : host->TakeTraces())
    if (t.tag == 40) handled.push_back(t.value);
  // Id 2048 appears twice because the two alarms differed in their second data word. The ids from
  // 2100 follow in the order they were sent.
  std::vector<std::int32_t> expected = {2048, 2048};
  for (int id = 2100; id < 2113; ++id) expected.push_back(id);
  EXPECT_EQ(handled, expected);
  // Once drained, the queue is unlinked and the scratch arena is released, so neither outlives the
  // run that used it.
  EXPECT_EQ(instance->queue, nullptr);
  EXPECT_EQ(GetScriptScratchArena(), nullptr);
}

TEST_F(ScriptRunFixture, DirectMessagesStartActivationsAndIgnoredOnesDoNothing) {
  TestEvent* event = host->AddEvent("test_mailbox", 3);
  ASSERT_NE(event, nullptr);
  event->Run(event->First());
  event->First()->SetWake(0);
  event->Run(event->First());  // opens the box, then waits (suspended)
  host->TakeTraces();
  // Measured once the box is open and waiting, as the level the heap must return to when the
  // activation started by the message has finished.
  const std::size_t heapFree = GetScriptHeap().FreeBytes();

  const std::int32_t word = 77;
  event->OnMessage(2051, &word, sizeof word);
  // The handler runs inside OnMessage itself: tag 40 reports the message id and tag 41 the first
  // word of its data.
  EXPECT_EQ(host->TakeTraces(), (std::vector<Trace>{{3, 40, 2051}, {3, 41, 77}}));
  EXPECT_EQ(GetScriptScratchArena(), nullptr) << "released by the outermost dispatch";
  EXPECT_EQ(event->First()->m_Wake, 0) << "the new activation runs at the next pass";
  event->Run(event->First());
  std::vector<Trace> traces = host->TakeTraces();
  ASSERT_FALSE(traces.empty());
  EXPECT_EQ(traces[0], (Trace{3, 50, 0}));
  // The activation and whatever it allocated are freed again when it ends. A leak of a single
  // block would show here.
  EXPECT_EQ(GetScriptHeap().FreeBytes(), heapFree);

  ScriptInstance* instance = event->First()->m_pList->first;
  // The flag is set by hand on the instance. From then on the same message that was handled above
  // leaves no trace.
  instance->flags |= kScriptIgnoreMessages;
  event->OnMessage(2051, &word, sizeof word);
  EXPECT_TRUE(host->TakeTraces().empty());
}

// A handler reads as much data as its message's catalogue size says, whatever the sender
// gave (a scene message carries one word): what was not given reads as zeros.
TEST_F(ScriptRunFixture, AHandlerReadsTheWholeDataOfItsMessage) {
  TestEvent* event = host->AddEvent("test_mailbox", 3);
  ASSERT_NE(event, nullptr);
  event->Run(event->First());
  event->First()->SetWake(0);
  event->Run(event->First());  // opens the box: messages are handled as they come
  host->TakeTraces();
  const std::uint16_t id = FindCatalogueMessage("levelctrl_lightswitchchanged");
  // The handler reads its last word from the end of these 68 bytes, so the test rests on this
  // size.
  ASSERT_EQ(GetCatalogueMessageSize(id), 68);
  std::uint8_t data[68];
  std::memset(data, 0xAB, sizeof data);
  // With 4 bytes given, the first word is 0xABABABAB and the last is zero. With all 68 given, both
  // are 0xABABABAB. The first case fails if bytes beyond the given size are left unset.
  for (auto [given, last] : {std::pair{std::size_t(4), std::int32_t(0)}, std::pair{std::size_t(68), std::int32_t(0xABABABAB)}}) {
    event->OnMessage(id, data, given);
    std::vector<Trace> traces = host->TakeTraces();
    ASSERT_EQ(traces.size(), 3u) << given;
    EXPECT_EQ(traces[1], (Trace{3, 41, std::int32_t(0xABABABAB)})) << given;
    EXPECT_EQ(traces[2], (Trace{3, 42, last})) << given;
  }
}

TEST_F(ScriptRunFixture, EnteringTheCameraCapsThePriorityAtSix) {
  TestEvent* event = host->AddEvent("test_mailbox", 3);
  ASSERT_NE(event, nullptr);
  // The message lowers a priority above 6 and leaves a smaller one alone: 9 becomes 6, 4 stays 4.
  for (auto [before, after] : {std::pair{9, 6}, std::pair{4, 4}}) {
    event->First()->m_Priority = before;
    event->OnMessage(FindCatalogueMessage("cam_entercamera"), nullptr, 0);
    EXPECT_EQ(event->First()->m_Priority, after);
  }
}

TEST_F(ScriptRunFixture, AFullHeapRefusesANewScriptWithAMessage) {
  // Large blocks use up most of the heap quickly, then 16-byte blocks fill the holes that are
  // left, until even the smallest request fails.
  std::vector<void*> taken;
  while (void* block = ScriptHeapAllocZeroed(4096)) taken.push_back(block);
  while (void* block = ScriptHeapAllocZeroed(16)) taken.push_back(block);
  TestParameters params = CounterParameters();
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(host->AddEvent("test_counter", 0x2A, &params), nullptr);
  const std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("Out of script memory creating script test_counter (script data size:"), std::string::npos) << said;
  // The owner is printed in hexadecimal, so 0x2A must appear as 2a.
  EXPECT_NE(said.find("ref:2a)"), std::string::npos) << said;
  // The script heap is global, so the blocks are given back before the fixture tears the scene
  // down.
  for (void* block : taken) ScriptHeapFree(block);
}

TEST_F(ScriptRunFixture, ARunThatNeverWaitsStopsAfterTheTimeSlice) {
  TestEvent* event = host->AddEvent("test_busy", 4);
  ASSERT_NE(event, nullptr);
  // Asks the script how many steps it has made: the base class's handler answers with a trace. The
  // result is -1 when nothing answered, so a missing handler cannot pass for a count.
  auto calls = [&] {
    event->OnMessage(2100, nullptr, 0);  // the derived class has no handler: the base answers
    std::vector<Trace> traces = host->TakeTraces();
    return traces.empty() ? -1 : traces.back().value;
  };
  scripttest::g_FakeCycleStep = 1000;
  // A wake other than 0, so that the 0 checked below must have been written by the run. It puts
  // the interrupted script in line for the next pass.
  event->First()->SetWake(99);
  event->Run(event->First());
  EXPECT_EQ(event->First()->m_Wake, 0);
  EXPECT_EQ(calls(), 5) << "reads at 1000 (start), 2000 ... 6000: stops when 5000 have passed";
  SetScriptTimeSlice(20000);
  event->Run(event->First());
  // Each step costs 1000 cycles, so a slice of 20000 allows 20 more steps, and the script's count
  // carries on from 5 to 25.
  EXPECT_EQ(calls(), 5 + 20);
}

TEST_F(ScriptRunFixture, FindScriptEventMatchesTheClassChainFoldingCaseAndDots) {
  TestEvent* busy = host->AddEvent("test_busy", 4);
  ASSERT_NE(busy, nullptr);
  // The lookup takes an owner and a class name. Both must fit, and the answer is 0 when either
  // does not.
  const ScriptModuleServices* services = GetModuleServices();
  EXPECT_EQ(services->FindScriptEvent(4, "TEST.BUSY"), busy->GetEventRef());
  EXPECT_EQ(services->FindScriptEvent(4, "test_busy_base"), busy->GetEventRef()) << "a base class";
  EXPECT_EQ(services->FindScriptEvent(4, "test_counter"), 0u);
  EXPECT_EQ(services->FindScriptEvent(9, "test_busy"), 0u);
  EXPECT_EQ(services->GetFirstInstance(busy->GetEventRef()), busy->First()->m_pList->first);
}

TEST_F(ScriptRunFixture, TheLoadTimeInitialiserRunsOncePerRealLoad) {
  std::string error;
  // A handle of the test's own, apart from the counted module users, gives access to the module's
  // exported load counter. It must therefore be closed by hand.
  os::OsModule* same = os::OpenModule(scripttest::ModulePath("vqtestscripts").c_str(), error);
  ASSERT_NE(same, nullptr) << error;
  auto loads = reinterpret_cast<std::int32_t* (*)()>(os::FindModuleSymbol(same, "vq_test_counter_loads"));
  ASSERT_NE(loads, nullptr);
  const std::int32_t before = *loads();
  // This adds a second user, which the fixture's unload loop takes away again.
  EXPECT_TRUE(LoadScriptModule(scripttest::ModulePath("vqtestscripts").c_str()));
  EXPECT_EQ(*loads(), before) << "a counted user loads nothing";
  os::CloseModule(same);
}

// The first instance passes the turn to a helper of its list; the helper, once finished,
// leaves the list and its frame goes under the first instance's frame, or with flag 2048
// under the frame of the first instance's head activation.
TEST_F(ScriptRunFixture, TakingTurnsHandsTheFinishedHelpersFrameBack) {
  for (std::int32_t handOver : {0, 1}) {
    SCOPED_TRACE(handOver ? "handed to the activation" : "handed to the frame");
    TestParameters params;
    params.ints = {handOver};
    // Each course gets its own owner number, since the first event is still in the host while the
    // second one runs.
    const std::uint32_t owner = 20 + std::uint32_t(handOver);
    TestEvent* event = host->AddEvent("test_turns", owner, &params);
    ASSERT_NE(event, nullptr);
    host->Pump();
    ScriptInstanceList* list = event->First()->m_pList;
    ScriptInstance* first = list->first;
    ASSERT_NE(first->next, nullptr);
    EXPECT_EQ(list->current, first->next) << "the helper has the turn";
    host->Pump();
    host->Pump();
    EXPECT_EQ(first->next, nullptr) << "the finished helper left the list";
    EXPECT_EQ(list->current, first);
    // Both flags are used up by the hand-over. Left set, they would still ask for a turn that is
    // already over.
    EXPECT_EQ(first->flags & (kScriptTakeTurns | kScriptHandOverFrame), 0);
    ScriptFrame* under = handOver ? first->activations->frame : first->frame;
    ASSERT_NE(under->callee, nullptr);
    // Frames are linked both ways, so the frame placed underneath must also name its new caller.
    EXPECT_EQ(under->callee->caller, under);
    host->Pump();
    // The helper makes its two steps before the first instance goes on. The last value tells the
    // two ways apart: 42 through the frame, 1042 through the activation.
    const std::vector<Trace> expected = {
        {owner, 70, 0}, {owner, 72, 1}, {owner, 72, 2}, {owner, 71, handOver ? 1042 : 42}};
    EXPECT_EQ(host->TakeTraces(), expected);
  }
}

TEST_F(ScriptRunFixture, ServicesSuspendMarkRunFramesAndReadTheStateTable) {
  const ScriptModuleServices* services = GetModuleServices();
  TestParameters params;
  params.ints = {0};
  TestEvent* turns = host->AddEvent("test_turns", 7, &params);
  TestEvent* waiter = host->AddEvent("test_waiter", 8);
  ASSERT_NE(turns, nullptr);
  ASSERT_NE(waiter, nullptr);
  ScriptInstance* waiting = waiter->First()->m_pList->first;

  services->SuspendInstance(waiting);
  EXPECT_EQ(waiter->First()->m_Wake, kScriptWakeSuspend);

  const std::uint16_t flags = waiting->flags;
  services->MarkInstance(waiting);
  // A null instance is accepted and does nothing, as with RunFrames below.
  services->MarkInstance(nullptr);
  EXPECT_EQ(waiting->flags, flags | kScriptMarked);

  // RunFrames calls the instance's frame function until the function has finished.
  host->Pump();
  host->TakeTraces();
  ScriptInstance* helper = turns->First()->m_pList->first->next;
  ASSERT_NE(helper, nullptr);
  services->RunFrames(helper);
  services->RunFrames(nullptr);
  // A frame without a function is a finished one, and this is the condition on which RunFrames
  // stops. Both helper steps therefore come from a single call.
  EXPECT_EQ(helper->frame->function, nullptr);
  EXPECT_EQ(host->TakeTraces(), (std::vector<Trace>{{7, 72, 1}, {7, 72, 2}}));

  struct Read {
    std::uint32_t event;
    std::uint32_t offset;
    std::intptr_t value;
  };
  // Offsets are in bytes, so the second entry lies one pointer size further on. A missing table
  // and an unknown event both read as 0.
  for (const Read& r : {Read{turns->GetEventRef(), 0, 0x1234}, Read{turns->GetEventRef(), sizeof(std::intptr_t), 0x5678},
                        Read{waiter->GetEventRef(), 0, 0} /* no table */, Read{999, 0, 0} /* no event */})
    EXPECT_EQ(services->ReadStateTableEntry(r.event, r.offset), r.value) << r.event << " +" << r.offset;
}

// A handler sets the wake of the schedule that dispatches to it; outside a dispatch the
// service does nothing.
TEST_F(ScriptRunFixture, SetDispatchIntervalSetsTheDispatchingSchedulesWake) {
  TestParameters params;
  params.ints = {0};
  TestEvent* event = host->AddEvent("test_turns", 7, &params);
  ASSERT_NE(event, nullptr);
  // The message carries the seconds and the handler passes them on: 1.5 * 1024 = 1536, and a
  // negative time gives a negative wake, which suspends.
  for (auto [seconds, ticks] : {std::pair{1.5f, 1536}, std::pair{-1.0f, -1024}, std::pair{0.0f, 0}}) {
    event->First()->SetWake(77);
    event->OnMessage(2100, &seconds, sizeof seconds);
    EXPECT_EQ(event->First()->m_Wake, ticks) << seconds;
  }
  EXPECT_EQ(host->TakeTraces().size(), 3u) << "the handler ran each time";
  event->First()->SetWake(77);
  // Called with no handler running, so there is no schedule to set and the 77 must survive.
  GetModuleServices()->SetDispatchInterval(3.0f);
  EXPECT_EQ(event->First()->m_Wake, 77);
}

}  // namespace
}  // namespace vq
