/*
 * Exercises fibers, routines that run on stacks of their own and can sleep in the middle of a
 * call, from first start to end, exception or abandonment. A test hands Start a plain function and
 * a pointer to a state struct; the routine writes its findings there, and the test checks them
 * each time control returns. Most tests also compare the number of mapped stacks with a base taken
 * at their beginning, to see that ended routines give theirs back. Ended stacks may stay with the
 * thread as spares, so a test must know whether its count includes them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/os/OsFiber.h"

namespace vq::os {
namespace {

// Stacks held by routines: the thread's spares are dropped first so they do not count.
std::size_t StacksHeld() {
  // This changes what it measures: with the spares gone, the next Start has to map a new stack.
  ReleaseSpareFiberStacks();
  return FiberStacksMapped();
}

// Fills a large piece of the caller's stack with garbage, so a routine whose frames lived
// anywhere on it would find its locals overwritten.
__attribute__((noinline)) void ScribbleCallerStack() {
  // The volatile writes cannot be optimised away, and noinline gives the buffer a frame of its own
  // below the caller's.
  volatile unsigned char junk[16 * 1024];
  for (std::size_t i = 0; i < sizeof junk; ++i) junk[i] = static_cast<unsigned char>(0xA5 ^ i);
}

// Counts live objects to show whether destructors ran. Copying is disabled so that each
// construction has exactly one matching destruction; tests reset the counter before use.
struct Tracked {
  static int s_alive;
  Tracked() { ++s_alive; }
  ~Tracked() { --s_alive; }
  Tracked(const Tracked&) = delete;
  Tracked& operator=(const Tracked&) = delete;
};
int Tracked::s_alive = 0;

struct RoundsState {
  int rounds = 0;
  // Starts at -1 so that "no round reached" differs from round 0.
  int progress = -1;
  long sum = 0;
  std::size_t textLength = 0;
  bool framesStayed = true;
};

// Sleeps once per round, so n rounds take one Start and n Resumes: Start stops in round 0, the
// i-th Resume stops in round i, and the last one leaves the loop. The totals are written only at
// the very end.
void CountRounds(void* user) {
  auto* state = static_cast<RoundsState*>(user);
  std::string text = "r";  // owns heap memory across every suspension
  long local = 0;
  long* const self = &local;
  for (int i = 0; i < state->rounds; ++i) {
    local += i;
    text += 'x';
    state->progress = i;
    // False means the suspension was refused; the routine then ends early, with the totals left at
    // zero.
    if (!OsFiber::Suspend()) return;
    if (self != &local || OsFiber::Current() == nullptr) state->framesStayed = false;
  }
  state->sum = local;
  state->textLength = text.size();
}

// With 1000 rounds, Start covers round 0, the loop covers rounds 1 to 999, and one more Resume
// finishes. The sum is then 0 + 1 + ... + 999 = 499500, and the text is the initial letter plus
// 1000 more.
TEST(OsFiber, SuspendsAndResumesAcrossManyRounds) {
  const std::size_t base = StacksHeld();
  OsFiber fiber;
  for (int run = 0; run < 2; ++run) {  // a finished fiber starts again
    RoundsState state;
    state.rounds = 1000;
    ASSERT_EQ(fiber.Start(&CountRounds, &state), OsFiberRun::kSuspended);
    EXPECT_TRUE(fiber.IsSuspended());
    // The spares were dropped when the count was taken, so the one extra stack is this fiber's.
    EXPECT_EQ(FiberStacksMapped(), base + 1);
    for (int i = 1; i < state.rounds; ++i) {
      // Overwrites the test's own stack area between resumptions, where a wrongly placed routine
      // frame would be damaged.
      ScribbleCallerStack();
      ASSERT_EQ(fiber.Resume(), OsFiberRun::kSuspended) << i;
      ASSERT_EQ(state.progress, i);
    }
    EXPECT_EQ(OsFiber::Current(), nullptr);
    EXPECT_EQ(fiber.Resume(), OsFiberRun::kFinished);
    EXPECT_EQ(state.sum, 999L * 1000 / 2);
    EXPECT_EQ(state.textLength, 1001u);
    EXPECT_TRUE(state.framesStayed);
    EXPECT_FALSE(fiber.IsSuspended());
    // A finished fiber has nothing to resume; only a new Start, as in the second run, brings it
    // back to life.
    EXPECT_EQ(fiber.Resume(), OsFiberRun::kRefused);
    EXPECT_EQ(StacksHeld(), base);
  }
}

TEST(OsFiber, RoutineThatNeverSuspendsRunsOnTheSpareStack) {
  const std::size_t base = StacksHeld();
  int calls = 0;
  OsFiber fiber;
  for (int i = 0; i < 3; ++i) {
    // A lambda without captures converts to the plain function pointer Start takes, so the counter
    // has to travel through the user pointer.
    ASSERT_EQ(fiber.Start([](void* user) { ++*static_cast<int*>(user); }, &calls), OsFiberRun::kFinished);
    EXPECT_EQ(FiberStacksMapped(), base + 1);  // the one spare, reused by every start
  }
  EXPECT_EQ(calls, 3);
}

// Routines that suspend side by side, end, and start again: the second crowd runs on the
// stacks the first one gave back, mapping none, as long as the thread's spares hold them.
TEST(OsFiber, StartsReuseTheSpareStacksOfEndedRoutines) {
  const std::size_t base = StacksHeld();
  constexpr int kCount = int(OsFiber::kSpareStacks);
  std::vector<std::unique_ptr<OsFiber>> fibers;
  // Sized once up front: sleeping routines hold pointers to these elements, so the vector must not
  // reallocate.
  std::vector<RoundsState> states(kCount);
  for (int i = 0; i < kCount; ++i) fibers.push_back(std::make_unique<OsFiber>());
  for (int pass = 0; pass < 3; ++pass) {
    for (int i = 0; i < kCount; ++i) {
      states[i] = RoundsState{};
      // Two rounds make Start and the first Resume end suspended and the second Resume finish.
      states[i].rounds = 2;
      ASSERT_EQ(fibers[i]->Start(&CountRounds, &states[i]), OsFiberRun::kSuspended) << pass << " " << i;
    }
    // The first pass maps all of these stacks; later passes must reach the same count by taking
    // spares.
    EXPECT_EQ(FiberStacksMapped(), base + kCount) << "pass " << pass;
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(fibers[i]->Resume(), OsFiberRun::kSuspended);
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(fibers[i]->Resume(), OsFiberRun::kFinished);
    EXPECT_EQ(FiberStacksMapped(), base + kCount) << "every stack kept as a spare";
  }
  // One more routine than the spares hold maps one stack, and that one goes back at its end.
  OsFiber extra;
  RoundsState extraState;
  extraState.rounds = 1;
  // These states still ask for two rounds from the last pass, so every routine sleeps at once and
  // together they use up all the spares.
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(fibers[i]->Start(&CountRounds, &states[i]), OsFiberRun::kSuspended);
  ASSERT_EQ(extra.Start(&CountRounds, &extraState), OsFiberRun::kSuspended);
  EXPECT_EQ(FiberStacksMapped(), base + kCount + 1);
  // Destroying the sleeping fibers ends their routines, and their stacks fill the spares. When the
  // extra routine finishes, no room is left for its stack, so that one is unmapped and the count
  // drops by one.
  fibers.clear();
  ASSERT_EQ(extra.Resume(), OsFiberRun::kFinished);
  EXPECT_EQ(FiberStacksMapped(), base + kCount);
  EXPECT_EQ(StacksHeld(), base);
}

// A refused call must leave the fiber as it was, which the final Resume confirms by finishing the
// original routine.
TEST(OsFiber, CallsTheFiberCannotServeAreRefused) {
  EXPECT_FALSE(OsFiber::Suspend());  // not in a routine
  OsFiber idle;
  EXPECT_EQ(idle.Resume(), OsFiberRun::kRefused);
  EXPECT_EQ(idle.Start(nullptr, nullptr), OsFiberRun::kRefused);

  struct Probe {
    OsFiber* self;
    // Both results start as kFinished, so a refusal seen later must have been stored by the
    // routine.
    OsFiberRun startWhileRunning = OsFiberRun::kFinished;
    OsFiberRun resumeWhileRunning = OsFiberRun::kFinished;
  } probe;
  OsFiber fiber;
  probe.self = &fiber;
  ASSERT_EQ(fiber.Start(
                [](void* user) {
                  auto* p = static_cast<Probe*>(user);
                  p->startWhileRunning = p->self->Start([](void*) {}, nullptr);
                  p->resumeWhileRunning = p->self->Resume();
                  OsFiber::Suspend();
                },
                &probe),
            OsFiberRun::kSuspended);
  EXPECT_EQ(probe.startWhileRunning, OsFiberRun::kRefused);
  EXPECT_EQ(probe.resumeWhileRunning, OsFiberRun::kRefused);
  // Starting over a sleeping routine would lose its frames, so the fiber must be resumed to its
  // end or abandoned first.
  EXPECT_EQ(fiber.Start([](void*) {}, nullptr), OsFiberRun::kRefused);  // still suspended
  EXPECT_EQ(fiber.Resume(), OsFiberRun::kFinished);
}

// Suspends from the bottom of a recursion; every frame checks its own local afterwards.
struct DepthState {
  int depth = 0;
  int deepest = 0;
  int intactFrames = 0;
};

// Recurses from the given level down to the wanted depth, sleeps twice there, and checks each
// frame on the way back up. It returns the number of frames from this level down: with depth 64,
// level 64 returns 1 and level 0 returns 65.
int Descend(DepthState* state, int level) {
  // Volatile forces the check after the suspensions to read the value from memory instead of
  // assuming it; level 64 stores 64 * 7 + 1 = 449.
  volatile int mine = level * 7 + 1;
  char pad[256];
  std::memset(pad, level & 0xFF, sizeof pad);
  int below = 0;
  if (level < state->depth) {
    below = Descend(state, level + 1);
  } else {
    state->deepest = level;
    OsFiber::Suspend();
    OsFiber::Suspend();
  }
  // The first and last bytes of the pad stand for the whole block, so damage at either end leaves
  // the frame uncounted.
  if (mine == level * 7 + 1 && pad[0] == static_cast<char>(level & 0xFF) &&
      pad[255] == static_cast<char>(level & 0xFF))
    ++state->intactFrames;
  return below + 1;
}

TEST(OsFiber, SuspendsFromDeepInsideNestedCalls) {
  DepthState state;
  state.depth = 64;
  OsFiber fiber;
  ASSERT_EQ(fiber.Start([](void* user) { Descend(static_cast<DepthState*>(user), 0); }, &state),
            OsFiberRun::kSuspended);
  EXPECT_EQ(state.deepest, 64);
  ScribbleCallerStack();
  ASSERT_EQ(fiber.Resume(), OsFiberRun::kSuspended);
  ScribbleCallerStack();
  ASSERT_EQ(fiber.Resume(), OsFiberRun::kFinished);
  // Levels 0 to 64 inclusive make 65 frames.
  EXPECT_EQ(state.intactFrames, 65);
}

// A routine that starts another: each suspension returns to whoever resumed that routine.
struct NestState {
  // Both fibers live in the shared state, so the outer routine can start and resume the inner one
  // through its user pointer.
  OsFiber outer, inner;
  std::vector<std::string> trace;
  bool currentRight = true;
};

// The trace records the order in which control moves, while currentRight gathers every check of
// Current and of the results seen inside the routines; one wrong answer leaves it false for good.
TEST(OsFiber, RoutinesNestAndReturnToTheirResumer) {
  NestState s;
  // Static and constexpr, so the outer lambda can name it without capturing it; a capture would
  // stop that lambda from converting to a function pointer.
  static constexpr OsFiber::Entry innerMain = [](void* user) {
    auto* st = static_cast<NestState*>(user);
    st->currentRight &= OsFiber::Current() == &st->inner;
    st->trace.push_back("inner 1");
    // Control goes back to the outer routine's Start call, not to the test.
    OsFiber::Suspend();
    st->currentRight &= OsFiber::Current() == &st->inner;
    st->trace.push_back("inner 2");
  };
  auto outerMain = [](void* user) {
    auto* st = static_cast<NestState*>(user);
    st->trace.push_back("outer 1");
    const OsFiberRun r = st->inner.Start(innerMain, st);
    st->currentRight &= r == OsFiberRun::kSuspended && OsFiber::Current() == &st->outer;
    st->trace.push_back("outer 2");
    // The outer routine sleeps while the inner one is still asleep, and this time control returns
    // to the test. The two suspensions are independent.
    OsFiber::Suspend();
    st->currentRight &= OsFiber::Current() == &st->outer;
    st->trace.push_back("outer 3");
    // The inner routine is now resumed from a later point of the outer one, runs to its end and
    // returns here, which puts "inner 2" between "outer 3" and "outer 4".
    st->currentRight &= st->inner.Resume() == OsFiberRun::kFinished;
    st->trace.push_back("outer 4");
  };
  ASSERT_EQ(s.outer.Start(outerMain, &s), OsFiberRun::kSuspended);
  EXPECT_EQ(OsFiber::Current(), nullptr);
  EXPECT_TRUE(s.inner.IsSuspended());
  ASSERT_EQ(s.outer.Resume(), OsFiberRun::kFinished);
  EXPECT_EQ(OsFiber::Current(), nullptr);
  EXPECT_TRUE(s.currentRight);
  const std::vector<std::string> expected = {"outer 1", "inner 1", "outer 2", "outer 3", "inner 2", "outer 4"};
  EXPECT_EQ(s.trace, expected);
}

TEST(OsFiber, ExceptionsInsideARoutine) {
  struct State {
    std::string caught;
    // Both flags start true, so they read false only if Suspend really returned a refusal.
    bool suspendedInHandler = true;
    bool suspendedWhileUnwinding = true;
  } state;
  OsFiber fiber;
  ASSERT_EQ(fiber.Start(
                [](void* user) {
                  auto* s = static_cast<State*>(user);
                  try {
                    OsFiber::Suspend();  // the try block spans a suspension
                    throw std::runtime_error("after resume");
                  } catch (const std::runtime_error& e) {
                    s->caught = e.what();
                    // A suspension is refused while an exception is being handled: Suspend returns
                    // false at once and the handler carries on.
                    s->suspendedInHandler = OsFiber::Suspend();
                  }
                  struct SuspendsInDestructor {
                    State* s;
                    // Runs while the thrown int is unwinding the block. The refusal has to be a
                    // return value here, since an exception leaving a destructor would terminate
                    // the program.
                    ~SuspendsInDestructor() { s->suspendedWhileUnwinding = OsFiber::Suspend(); }
                  };
                  try {
                    SuspendsInDestructor guard{s};
                    throw 7;
                  } catch (int) {
                  }
                  // Both handlers are finished by now, so suspending works again.
                  OsFiber::Suspend();
                },
                &state),
            OsFiberRun::kSuspended);
  ASSERT_EQ(fiber.Resume(), OsFiberRun::kSuspended);  // the one suspension after the two refused
  EXPECT_EQ(state.caught, "after resume");
  EXPECT_FALSE(state.suspendedInHandler);
  EXPECT_FALSE(state.suspendedWhileUnwinding);
  EXPECT_EQ(fiber.Resume(), OsFiberRun::kFinished);
}

// Covers both ways out: without a suspension the exception comes out of Start, with one it comes
// out of Resume. Either way the routine's locals are destroyed, its stack is given back and the
// fiber can be started again.
TEST(OsFiber, ExceptionLeavingTheRoutineIsRethrownToTheResumer) {
  const std::size_t base = StacksHeld();
  Tracked::s_alive = 0;
  auto routine = [](void* user) {
    Tracked held;
    const bool suspendFirst = *static_cast<bool*>(user);
    if (suspendFirst) OsFiber::Suspend();
    throw std::runtime_error("out of the routine");
  };
  for (bool suspendFirst : {false, true}) {
    OsFiber fiber;
    try {
      OsFiberRun r = fiber.Start(routine, &suspendFirst);
      // Reached only if Start returned instead of throwing, which is right only for the routine
      // that sleeps first.
      ASSERT_TRUE(suspendFirst);
      ASSERT_EQ(r, OsFiberRun::kSuspended);
      fiber.Resume();
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "out of the routine");
    }
    EXPECT_EQ(Tracked::s_alive, 0);
    EXPECT_FALSE(fiber.IsSuspended());
    EXPECT_EQ(fiber.Resume(), OsFiberRun::kRefused);
    EXPECT_EQ(StacksHeld(), base) << suspendFirst;
    // Started again, the fiber works normally.
    EXPECT_EQ(fiber.Start([](void*) { OsFiber::Suspend(); }, nullptr), OsFiberRun::kSuspended);
    EXPECT_EQ(fiber.Resume(), OsFiberRun::kFinished);
  }
}

// How a routine meets its abandonment.
enum class OnAbandon { kUnwinds, kSwallowsAndSuspendsAgain, kThrowsSomethingElse };

struct AbandonState {
  OnAbandon mode = OnAbandon::kUnwinds;
  bool continuedPastSuspend = false;
  int unwindsSeen = 0;
};

// Holds stack and heap objects while it sleeps. Abandoning the fiber makes the pending Suspend
// throw OsFiberUnwind, so the routine's own handlers and destructors run on its stack before that
// is given back.
void HoldThingsAndSleep(void* user) {
  auto* s = static_cast<AbandonState*>(user);
  Tracked onStack;
  auto onHeap = std::make_unique<Tracked>();
  std::vector<std::string> heapData(100, std::string(200, 'q'));  // freed only by unwinding
  try {
    OsFiber::Suspend();
    // Reached only if Suspend returns normally, which must not happen to an abandoned routine.
    s->continuedPastSuspend = true;
  } catch (const OsFiberUnwind&) {
    ++s->unwindsSeen;
    if (s->mode == OnAbandon::kUnwinds) throw;
    if (s->mode == OnAbandon::kThrowsSomethingElse) throw std::logic_error("dropped");
  }
  // Swallowed: trying to sleep again unwinds again instead.
  try {
    OsFiber::Suspend();
    s->continuedPastSuspend = true;
  } catch (const OsFiberUnwind&) {
    // The second unwinding is swallowed too, and the routine then ends by simply returning, which
    // also completes the abandonment.
    ++s->unwindsSeen;
  }
}

TEST(OsFiber, AbandonedRoutineIsUnwoundAndNeverResumed) {
  // The expected number counts the handlers entered. Only the swallowing mode reaches the second
  // Suspend, so it sees two unwindings and the others one.
  const struct {
    OnAbandon mode;
    int unwindsSeen;
  } cases[] = {
      {OnAbandon::kUnwinds, 1},
      {OnAbandon::kSwallowsAndSuspendsAgain, 2},
      {OnAbandon::kThrowsSomethingElse, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    const std::size_t base = StacksHeld();
    Tracked::s_alive = 0;
    AbandonState state;
    state.mode = c.mode;
    OsFiber fiber;
    ASSERT_EQ(fiber.Start(&HoldThingsAndSleep, &state), OsFiberRun::kSuspended);
    // One object on the routine's stack and one on the heap.
    EXPECT_EQ(Tracked::s_alive, 2);
    // The call returns normally in every mode, so even the logic_error thrown in place of the
    // unwinding does not reach the caller.
    fiber.Abandon();
    EXPECT_EQ(Tracked::s_alive, 0);
    EXPECT_EQ(state.unwindsSeen, c.unwindsSeen);
    EXPECT_FALSE(state.continuedPastSuspend);
    EXPECT_FALSE(fiber.IsSuspended());
    EXPECT_EQ(fiber.Resume(), OsFiberRun::kRefused);
    EXPECT_EQ(StacksHeld(), base);
  }
}

TEST(OsFiber, DestroyingASuspendedFiberAbandonsIt) {
  const std::size_t base = StacksHeld();
  Tracked::s_alive = 0;
  AbandonState state;
  {
    OsFiber fiber;
    ASSERT_EQ(fiber.Start(&HoldThingsAndSleep, &state), OsFiberRun::kSuspended);
    // Dropping the spares does not touch the stack of a sleeping routine, so it still counts.
    EXPECT_EQ(StacksHeld(), base + 1);
  }
  // The fiber's destructor has the effect of Abandon; the state's default mode lets the unwinding
  // pass, hence a single one seen.
  EXPECT_EQ(Tracked::s_alive, 0);
  EXPECT_EQ(state.unwindsSeen, 1);
  EXPECT_FALSE(state.continuedPastSuspend);
  EXPECT_EQ(StacksHeld(), base);
}

struct ManyState {
  int index = 0;
  int round = 0;
  bool ownDataKept = true;
};

// Fills an array on its own stack with its index and checks it after every wake-up, so two
// routines sharing stack memory would find each other's numbers. Three sleeps mean one Start and
// three Resumes.
void KeepOwnData(void* user) {
  auto* s = static_cast<ManyState*>(user);
  int data[64];
  for (int& d : data) d = s->index;
  for (int r = 0; r < 3; ++r) {
    s->round = r;
    OsFiber::Suspend();
    for (int d : data) {
      if (d != s->index) s->ownDataKept = false;
    }
  }
}

TEST(OsFiber, ManyRoutinesAliveAtOnce) {
  constexpr int kCount = 300;
  const std::size_t base = StacksHeld();
  std::vector<std::unique_ptr<OsFiber>> fibers;
  std::vector<ManyState> states(kCount);
  for (int i = 0; i < kCount; ++i) {
    states[i].index = i;
    fibers.push_back(std::make_unique<OsFiber>());
    ASSERT_EQ(fibers.back()->Start(&KeepOwnData, &states[i]), OsFiberRun::kSuspended);
  }
  EXPECT_EQ(FiberStacksMapped(), base + kCount);
  std::vector<int> order(kCount);
  for (int i = 0; i < kCount; ++i) order[i] = i;
  // A fixed seed repeats the same sequence of random numbers in every run, so a failure can be
  // reproduced.
  std::mt19937 rng(17);
  for (int round = 1; round <= 3; ++round) {
    std::shuffle(order.begin(), order.end(), rng);
    for (int i : order) {
      const OsFiberRun r = fibers[i]->Resume();
      // Start left each routine in round 0. The first two resumptions stop in rounds 1 and 2, and
      // the third leaves the loop and finishes.
      ASSERT_EQ(r, round < 3 ? OsFiberRun::kSuspended : OsFiberRun::kFinished) << i;
      if (round < 3) {
        ASSERT_EQ(states[i].round, round);
      }
    }
  }
  for (const ManyState& s : states) EXPECT_TRUE(s.ownDataKept) << s.index;
  EXPECT_EQ(FiberStacksMapped(), base + OsFiber::kSpareStacks);  // spares kept, the rest given back
  EXPECT_EQ(StacksHeld(), base);

  // Abandoning a crowd gives every stack back as well.
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(fibers[i]->Start(&KeepOwnData, &states[i]), OsFiberRun::kSuspended);
  // All routines are still asleep here, so destroying the fibers has to unwind each of them.
  fibers.clear();
  EXPECT_EQ(StacksHeld(), base);
}

// The mapping that holds an address, and the one right below it, from the process's map.
struct MapLine {
  // The range is half open: the end address is the first one past the mapping.
  std::uintptr_t from = 0, to = 0;
  std::string perms;
};

// Reads the start, end and permissions from each line and ignores the rest. If the file cannot be
// opened the list stays empty, which the caller must check for.
std::vector<MapLine> ReadMaps() {
  std::vector<MapLine> lines;
  FILE* f = std::fopen("/proc/self/maps", "r");
  if (!f) return lines;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, f)) {
    unsigned long from = 0, to = 0;
    char perms[8] = {};
    // The width 7 leaves room for the terminator in the 8-byte buffer; lines without all three
    // fields are skipped.
    if (std::sscanf(buffer, "%lx-%lx %7s", &from, &to, perms) == 3) lines.push_back({from, to, perms});
  }
  std::fclose(f);
  return lines;
}

TEST(OsFiber, GuardPageLiesBelowTheStack) {
  std::uintptr_t local = 0;
  OsFiber fiber;
  // The routine stores its frame address and then sleeps, so that its stack is still mapped while
  // the test reads the map.
  ASSERT_EQ(fiber.Start(
                [](void* user) {
                  // The frame, not a local: the sanitizer may keep locals on a heap-side stack.
                  *static_cast<std::uintptr_t*>(user) = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
                  OsFiber::Suspend();
                },
                &local),
            OsFiberRun::kSuspended);
  const std::vector<MapLine> maps = ReadMaps();
  ASSERT_FALSE(maps.empty());
  const auto stack = std::find_if(maps.begin(), maps.end(),
                                  [&](const MapLine& m) { return m.from <= local && local < m.to; });
  ASSERT_NE(stack, maps.end());
  EXPECT_EQ(stack->perms.substr(0, 2), "rw");
  // Allows two pages of 4096 bytes beyond the nominal size; a larger range would mean the address
  // lies in some other mapping or in one joined with a neighbour.
  EXPECT_LE(stack->to - stack->from, OsFiber::kStackSize + 2 * 4096);
  // The guard has to end exactly where the stack begins. Stacks grow downwards, so an overflow
  // runs into this range, and without any access rights it faults instead of overwriting other
  // memory.
  const auto guard = std::find_if(maps.begin(), maps.end(), [&](const MapLine& m) { return m.to == stack->from; });
  ASSERT_NE(guard, maps.end()) << "nothing mapped right below the stack";
  EXPECT_EQ(guard->perms.substr(0, 3), "---");
  EXPECT_EQ(fiber.Resume(), OsFiberRun::kFinished);
}

}  // namespace
}  // namespace vq::os
