// The engine's test module: classes that drive every command of the run loop, messages in
// both modes, activations, parameters of every kind, and script data whose pointers (texts,
// instances, module pointers, interior pointers, a table record) must survive a saved game.
//
// Every class reports what it does as geom message kTraceId to its owner: data is a
// TraceRecord {tag, value}. The tags are listed at each class.
#include <cstring>
#include <iterator>

#include "engine/zstdlib/zscriptc/VqScriptModule.h"

#define VQ_SCRIPT_VISIBLE __attribute__((visibility("default")))
#define VQ_SCRIPT_EXPORT extern "C" VQ_SCRIPT_VISIBLE

extern "C" {
VQ_SCRIPT_VISIBLE ScriptModuleServices vq_script_services;
VQ_SCRIPT_VISIBLE ScriptInstance* vq_script_current_instance;
VQ_SCRIPT_VISIBLE ScriptNative vq_script_natives[kScriptNativeCount];
}

namespace {

constexpr std::uint32_t kTraceId = 900;
// Catalogue messages the mailbox reacts to.
constexpr std::uint32_t kStartActivation = 2051;  // starts an activation
constexpr std::uint32_t kLightSwitchChanged = 2135;  // 68 bytes of data

struct TraceRecord {
  std::int32_t tag;
  std::int32_t value;
};

ScriptModuleServices& Svc() { return vq_script_services; }

void Trace(ScriptInstance* instance, std::int32_t tag, std::int32_t value = 0) {
  TraceRecord record{tag, value};
  Svc().SendGeomMessage(instance->owner, kTraceId, &record, instance->owner);
}

template <class T>
T* Data(ScriptInstance* instance) { return static_cast<T*>(instance->scriptData); }
template <class T>
T* Locals(ScriptInstance* instance) {
  return reinterpret_cast<T*>(reinterpret_cast<std::uint8_t*>(instance->frame) + sizeof(ScriptFrame));
}

// --- test_counter: tags 1 count, 2 table and interior pointers intact, 3 first letters of the
// texts, 4 the parameters (once) -----------------------------------------------------------

struct CounterData {
  const char* name;             // layout 1
  const char* label;            // layout 1
  ScriptInstance* self;         // layout 2
  const void* tick;             // layout 3
  std::intptr_t pairValue;      // layout 4: pairs (value, pointer inside the block)
  std::int32_t* pairPointer;
  std::intptr_t startValue;     // a pair whose pointer names the block's first byte
  const char** startPointer;
  ScriptTableRecord record;     // layout 6
  std::uint32_t target;
  std::int32_t count;
  std::int8_t small;
  std::int16_t medium;
  std::int32_t big;
  float ratio;
};

std::int32_t g_CounterTotal;  // a saved global
std::int32_t g_CounterLoads;  // counts load-time initialiser calls (not saved)

float CounterTick(ScriptInstance* instance);
extern const ScriptFunctionDesc kCounterTick;
extern const ScriptStateDesc kCounterState;
extern const ScriptClassRecord kCounterClass;

struct CounterLocals {
  std::int32_t calls;
};

float CounterTick(ScriptInstance* instance) {
  auto* d = Data<CounterData>(instance);
  ++Locals<CounterLocals>(instance)->calls;
  // A saved game may give back a pointer to any byte of the block: only the count is counted
  // through it.
  if (d->pairPointer == &d->count) ++*d->pairPointer;
  ++g_CounterTotal;
  Trace(instance, 1, d->count);
  const bool intact = d->record.table && d->record.table[0] == &kCounterTick &&
                      d->record.table[1] == &kCounterState && d->record.modulePointer1 == &kCounterState &&
                      d->tick == &kCounterTick && d->self == instance &&
                      d->pairPointer == &d->count && d->pairValue == 77 && d->startPointer == &d->name &&
                      d->startValue == 78;
  Trace(instance, 2, intact ? 1 : 0);
  Trace(instance, 3, (d->name ? d->name[0] : 0) * 256 + (d->label ? d->label[0] : 0));
  // Every third count goes on after a time check, the others wait half a second.
  return d->count % 3 == 0 ? float(kScriptTimeCheck) : 0.5f;
}

void CounterReader(ScriptInstance* instance) {
  auto* d = Data<CounterData>(instance);
  Svc().ReadParameters(&d->small, 1);
  Svc().ReadParameters(&d->medium, 2);
  Svc().ReadParameters(&d->big, 4);
  Svc().ReadParameters(&d->ratio, 4);
  Svc().ReadParameters(&d->name, sizeof d->name);
  Svc().ReadParameters(&d->label, sizeof d->label);
  Svc().ReadParameters(&d->target, 4);
}

void CounterInit(ScriptInstance* instance) {
  auto* d = Data<CounterData>(instance);
  instance->flags &= ~kScriptKeepRunning1;
  d->self = instance;
  d->tick = &kCounterTick;
  d->pairValue = 77;
  d->pairPointer = &d->count;
  d->startValue = 78;
  d->startPointer = &d->name;
  d->record.table = static_cast<const void**>(Svc().ScriptHeapAllocZeroed(3 * sizeof(void*)));
  d->record.table[0] = &kCounterTick;
  d->record.table[1] = &kCounterState;
  d->record.table[2] = &kCounterClass;
  d->record.modulePointer1 = &kCounterState;
  Trace(instance, 4, d->small + d->medium * 1000 + int(d->ratio * 10) * 100000);
  Trace(instance, 5, d->big);
  Trace(instance, 6, int(d->target));
}

void CounterLoad() { ++g_CounterLoads; }

const std::uint16_t kCounterLayout[] = {
    kScriptLayoutText,     offsetof(CounterData, name),      offsetof(CounterData, self),
    kScriptLayoutInstance, offsetof(CounterData, self),      offsetof(CounterData, tick),
    kScriptLayoutModule,   offsetof(CounterData, tick),      offsetof(CounterData, pairValue),
    kScriptLayoutInterior, offsetof(CounterData, pairValue), offsetof(CounterData, record),
    kScriptLayoutTableRecord, offsetof(CounterData, record), offsetof(CounterData, target),
    kScriptLayoutEnd};
const std::uint16_t kCounterParams[] = {
    ScriptParamWord(kScriptParamInt8, 1),  ScriptParamWord(kScriptParamInt16, 1),
    ScriptParamWord(kScriptParamInt32, 1), ScriptParamWord(kScriptParamFloat, 1),
    ScriptParamWord(kScriptParamText, 2),  ScriptParamWord(kScriptParamGeomPath, 1),
    kScriptParamEnd};
const ScriptSavedGlobal kCounterGlobals[] = {{0 | sizeof(g_CounterTotal) << 8, 0, &g_CounterTotal}, {5, 0, nullptr}};

const ScriptFunctionDesc kCounterTick = {CounterTick, sizeof(ScriptFrame) + sizeof(CounterLocals), {}, nullptr};
const ScriptStateDesc kCounterState = {&kCounterTick, nullptr, nullptr, nullptr, nullptr, 1, 0, 0, nullptr, kCounterLayout};
const ScriptClassRecord kCounterClass = {
    "test_counter", sizeof(CounterData), 0, &kCounterState, nullptr, nullptr, nullptr, CounterLoad,
    kCounterGlobals, CounterReader, nullptr, CounterInit, nullptr, kCounterParams};

// --- test_spawner: tags 10 started, 11 spawned (1 when an instance came back), 12 priority
// after a clamped negative level, 13 woken, 14 ending; child: 20 entry, 21 start ---------

struct SpawnerData {
  ScriptInstance* main;  // layout 2
};
struct SpawnerLocals {
  std::int32_t step;
};

extern const ScriptStateDesc kChildState;

float SpawnerMain(ScriptInstance* instance) {
  auto* d = Data<SpawnerData>(instance);
  auto* l = Locals<SpawnerLocals>(instance);
  switch (l->step++) {
    case 0:
      d->main = instance;
      Trace(instance, 10);
      Svc().SetServiceRegister(reinterpret_cast<std::intptr_t>(&kChildState));
      return float(kScriptSpawn);
    case 1:
      Trace(instance, 11, Svc().GetServiceRegister() != 0);
      Svc().SetInstancePriority(instance, -3);
      Trace(instance, 12, Svc().GetInstancePriority(instance));
      Svc().SetServiceRegister(9);
      return float(kScriptSetPriority);
    case 2:
      return -7.5f;  // yield: truncates to -7
    case 3:
      return -1.5f;  // suspended until the child wakes it
    case 4:
      Trace(instance, 13, Svc().GetInstancePriority(instance));
      return float(kScriptContinue);
    default:
      Trace(instance, 14);
      d->main = nullptr;  // the child may run on, and must not wake an ended thread
      return float(kScriptTerminate);
  }
}

float ChildEntry(ScriptInstance* instance) {
  Trace(instance, 20);
  instance->frame = instance->frame->caller;  // return into the frame-return frame
  return float(kScriptContinue);
}

float ChildStart(ScriptInstance* instance) {
  auto* d = Data<SpawnerData>(instance);
  Trace(instance, 21, instance->stateTable == kChildState.stateTable);
  Svc().WakeInstance(d->main);
  return float(kScriptTerminate);
}

void SpawnerInit(ScriptInstance* instance) { instance->flags &= ~kScriptKeepRunning1; }

const std::uint16_t kSpawnerLayout[] = {kScriptLayoutInstance, 0, sizeof(ScriptInstance*), kScriptLayoutEnd};
const std::uint16_t kSpawnerLocals[] = {kScriptLayoutEnd};
const std::uint8_t kChildTable[8] = {};
const ScriptFunctionDesc kSpawnerMain = {SpawnerMain, sizeof(ScriptFrame) + sizeof(SpawnerLocals), {}, kSpawnerLocals};
const ScriptFunctionDesc kChildEntry = {ChildEntry, sizeof(ScriptFrame), {}, nullptr};
const ScriptFunctionDesc kChildStart = {ChildStart, sizeof(ScriptFrame), {}, nullptr};
const ScriptStateDesc kSpawnerState = {&kSpawnerMain, nullptr, nullptr, nullptr, nullptr, 1, 1, 0, &kChildState, kSpawnerLayout};
const ScriptStateDesc kChildState = {&kChildStart, &kChildEntry, nullptr, nullptr, kChildTable, 1, 2, 0, nullptr, nullptr};
const ScriptClassRecord kSpawnerClass = {
    "test_spawner", sizeof(SpawnerData), 8, &kSpawnerState, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, SpawnerInit, nullptr, nullptr};

// --- test_mailbox: 30 waiting for mail, 31 opened (value: queued count), 32 done;
// handler 40 message id, 41 first data word, 42 the last data word of the largest message;
// activation 50 ran ----------------------------------------------------------------------------

struct MailboxLocals {
  std::int32_t step;
};

float MailboxActivation(ScriptInstance* instance) {
  Trace(instance, 50);
  ScriptActivation* activation = instance->activations;
  instance->activations = activation->next;
  Svc().ScriptHeapFree(activation->frame);
  Svc().ScriptHeapFree(activation);
  return 0;
}

const ScriptFunctionDesc kMailboxActivation = {MailboxActivation, sizeof(ScriptFrame), {}, nullptr};

void MailboxHandler(ScriptInstance* instance, std::uint32_t id, const void* data) {
  Trace(instance, 40, std::int32_t(id));
  std::int32_t first = 0;
  if (data) std::memcpy(&first, data, sizeof first);
  Trace(instance, 41, first);
  if (id == kLightSwitchChanged && data) {
    std::int32_t last = 0;
    std::memcpy(&last, static_cast<const std::uint8_t*>(data) + 64, sizeof last);
    Trace(instance, 42, last);
  }
  // Scratch memory during a dispatch comes and goes with it.
  void* scratch = Svc().ScriptAllocZeroed(64);
  Svc().ScriptFree(scratch);
  if (id == kStartActivation) {
    auto* activation = static_cast<ScriptActivation*>(Svc().ScriptHeapAllocZeroed(sizeof(ScriptActivation)));
    auto* frame = static_cast<ScriptFrame*>(Svc().ScriptHeapAllocZeroed(sizeof(ScriptFrame)));
    frame->function = &kMailboxActivation;
    activation->frame = frame;
    activation->next = instance->activations;
    instance->activations = activation;
  }
}

float MailboxMain(ScriptInstance* instance) {
  auto* l = Locals<MailboxLocals>(instance);
  switch (l->step) {
    case 0:
      l->step = 1;
      Trace(instance, 30);
      return -1;
    case 1:
      l->step = 2;
      Trace(instance, 31, (instance->flags & kScriptQueuedCountMask) >> 12);
      instance->flags &= ~(kScriptQueueMode | kScriptBlockActivation4);
      return float(kScriptTimeCheck);
    default:
      Trace(instance, 32);
      return -1;
  }
}

void MailboxInit(ScriptInstance* instance) { instance->flags &= ~kScriptKeepRunning1; }

const ScriptFunctionDesc kMailboxMain = {MailboxMain, sizeof(ScriptFrame) + sizeof(MailboxLocals), {}, nullptr};
const ScriptStateDesc kMailboxState = {&kMailboxMain, nullptr, nullptr, nullptr, nullptr, 1, 0, 0, nullptr, nullptr};
const ScriptClassRecord kMailboxClass = {
    "test_mailbox", 0, 0, &kMailboxState, nullptr, nullptr, MailboxHandler, nullptr,
    nullptr, nullptr, nullptr, MailboxInit, nullptr, nullptr};

// --- test_busy: never waits; 60 with the number of calls when it is told to stop ------------

struct BusyData {
  std::int32_t calls;
};

float BusyMain(ScriptInstance* instance) {
  ++Data<BusyData>(instance)->calls;
  return float(kScriptTimeCheck);
}

void BusyHandler(ScriptInstance* instance, std::uint32_t, const void*) {
  Trace(instance, 60, Data<BusyData>(instance)->calls);
}

void BusyInit(ScriptInstance* instance) { instance->flags &= ~(kScriptKeepRunning1 | kScriptQueueMode); }

const ScriptFunctionDesc kBusyMain = {BusyMain, sizeof(ScriptFrame), {}, nullptr};
const ScriptStateDesc kBusyState = {&kBusyMain, nullptr, nullptr, nullptr, nullptr, 1, 0, 0, nullptr, nullptr};
// A derived class: messages reach the base's handler through the class chain.
const ScriptClassRecord kBusyBase = {
    "test_busy_base", sizeof(BusyData), 0, &kBusyState, nullptr, nullptr, BusyHandler, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
const ScriptClassRecord kBusyClass = {
    "test_busy", sizeof(BusyData), 0, &kBusyState, &kBusyBase, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, BusyInit, nullptr, nullptr};

// --- test_waiter: counts its calls and waits for the next pass on every one (no trace) ------

float WaiterMain(ScriptInstance* instance) {
  ++Data<BusyData>(instance)->calls;
  return 0;
}
void WaiterInit(ScriptInstance* instance) { instance->flags &= ~kScriptKeepRunning1; }

const ScriptFunctionDesc kWaiterMain = {WaiterMain, sizeof(ScriptFrame), {}, nullptr};
const ScriptStateDesc kWaiterState = {&kWaiterMain, nullptr, nullptr, nullptr, nullptr, 1, 0, 0, nullptr, nullptr};
const ScriptClassRecord kWaiterClass = {
    "test_waiter", sizeof(BusyData), 0, &kWaiterState, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, WaiterInit, nullptr, nullptr};

// --- test_ticker: counts its calls and waits a quarter of a second on every one (no trace) ---

float TickerMain(ScriptInstance* instance) {
  ++Data<BusyData>(instance)->calls;
  return 0.25f;
}

const ScriptFunctionDesc kTickerMain = {TickerMain, sizeof(ScriptFrame), {}, nullptr};
const ScriptStateDesc kTickerState = {&kTickerMain, nullptr, nullptr, nullptr, nullptr, 1, 0, 0, nullptr, nullptr};
const ScriptClassRecord kTickerClass = {
    "test_ticker", sizeof(BusyData), 0, &kTickerState, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, WaiterInit, nullptr, nullptr};

// --- test_turns: a first instance that hands the turn to a helper instance of its list and
// gets the helper's finished frame back; 70 helper made, 71 the helper's result as the first
// instance finds it (value: result + 1000 when it came under the activation's frame), 72
// helper call (value: its count); handler: 73 after setting the dispatch interval ---------------

struct TurnsData {
  std::int32_t handOver;  // parameter: the helper hands its frame to the activation's frame
};
struct TurnsLocals {
  std::int32_t step;
  std::int32_t result;
};

float TurnsHelper(ScriptInstance* instance);
extern const ScriptFunctionDesc kTurnsHelper;
extern const ScriptFunctionDesc kTurnsMain;

float TurnsMain(ScriptInstance* instance) {
  auto* l = Locals<TurnsLocals>(instance);
  if (l->step++ == 0) {
    auto* helper = static_cast<ScriptInstance*>(Svc().ScriptHeapAllocZeroed(sizeof(ScriptInstance)));
    auto* frame = static_cast<ScriptFrame*>(Svc().ScriptHeapAllocZeroed(kTurnsHelper.frameSize));
    frame->function = &kTurnsHelper;
    helper->scriptData = instance->scriptData;
    helper->classRecord = instance->classRecord;
    helper->owner = instance->owner;
    helper->state = instance->state;
    helper->frame = frame;
    instance->next = helper;
    instance->flags |= kScriptTakeTurns;
    if (Data<TurnsData>(instance)->handOver) {
      // The activation only holds the frame handed over: flag 4 keeps it from running.
      helper->flags |= kScriptHandOverFrame;
      instance->flags |= kScriptHandOverFrame;
      auto* activation = static_cast<ScriptActivation*>(Svc().ScriptHeapAllocZeroed(sizeof(ScriptActivation)));
      activation->frame = static_cast<ScriptFrame*>(Svc().ScriptHeapAllocZeroed(sizeof(ScriptFrame)));
      activation->frame->function = &kTurnsMain;
      instance->activations = activation;
    }
    Trace(instance, 70);
    return 0;
  }
  const ScriptFrame* handed = instance->frame->callee;
  int bonus = 0;
  if (instance->activations && instance->activations->frame && instance->activations->frame->callee) {
    handed = instance->activations->frame->callee;
    bonus = 1000;
  }
  const auto* helperLocals = handed ? reinterpret_cast<const TurnsLocals*>(handed + 1) : nullptr;
  Trace(instance, 71, helperLocals ? helperLocals->result + bonus : -1);
  return -1;
}

float TurnsHelper(ScriptInstance* instance) {
  auto* l = Locals<TurnsLocals>(instance);
  Trace(instance, 72, ++l->step);
  if (l->step == 2) {
    l->result = 42;
    instance->frame->function = nullptr;  // finished
  }
  return 0;
}

void TurnsReader(ScriptInstance* instance) { Svc().ReadParameters(&Data<TurnsData>(instance)->handOver, 4); }
void TurnsInit(ScriptInstance* instance) { instance->flags &= ~(kScriptKeepRunning1 | kScriptQueueMode); }

void TurnsHandler(ScriptInstance* instance, std::uint32_t, const void* data) {
  float seconds = 0;
  if (data) std::memcpy(&seconds, data, sizeof seconds);
  Svc().SetDispatchInterval(seconds);
  Trace(instance, 73);
}

const std::uint16_t kTurnsParams[] = {ScriptParamWord(kScriptParamInt32, 1), kScriptParamEnd};
const std::intptr_t kTurnsTable[2] = {0x1234, 0x5678};
const ScriptFunctionDesc kTurnsMain = {TurnsMain, sizeof(ScriptFrame) + sizeof(TurnsLocals), {}, nullptr};
const ScriptFunctionDesc kTurnsHelper = {TurnsHelper, sizeof(ScriptFrame) + sizeof(TurnsLocals), {}, nullptr};
const ScriptStateDesc kTurnsState = {&kTurnsMain, nullptr, nullptr, nullptr, kTurnsTable, 1, 0, 0, nullptr, nullptr};
const ScriptClassRecord kTurnsClass = {
    "test_turns", sizeof(TurnsData), 0, &kTurnsState, nullptr, nullptr, TurnsHandler, nullptr,
    nullptr, TurnsReader, nullptr, TurnsInit, nullptr, kTurnsParams};

// The classes by their place in vq_script_classes (below).
enum : std::uint16_t { kCounter = 1, kSpawner, kMailbox, kBusy, kBusyBaseClass, kWaiter, kTurns, kTicker };

const ScriptFunctionDesc* const kFunctions[] = {&kCounterTick, &kSpawnerMain, &kChildEntry, &kChildStart,
                                                &kMailboxActivation, &kMailboxMain, &kBusyMain, &kWaiterMain,
                                                &kTurnsMain, &kTurnsHelper, &kTickerMain};
// The busy class runs its base's code.
const std::uint16_t kFunctionClasses[] = {kCounter, kSpawner, kSpawner, kSpawner, kMailbox, kMailbox,
                                          kBusyBaseClass, kWaiter, kTurns, kTurns, kTicker};
const ScriptStateDesc* const kStates[] = {&kCounterState, &kSpawnerState, &kChildState, &kMailboxState, &kBusyState,
                                          &kWaiterState, &kTurnsState, &kTickerState};
const std::uint16_t kStateClasses[] = {kCounter, kSpawner, kSpawner, kMailbox, kBusyBaseClass, kWaiter, kTurns, kTicker};
static_assert(std::size(kFunctionClasses) == std::size(kFunctions) && std::size(kStateClasses) == std::size(kStates));

#ifndef VQ_TEST_MODULE_VERSION
#define VQ_TEST_MODULE_VERSION kScriptInterfaceVersion
#endif
const ScriptModuleInfo kInfo = {kScriptInterfaceMagic, VQ_TEST_MODULE_VERSION, sizeof(ScriptInstance),
                                sizeof(ScriptFrame), sizeof(ScriptFunctionDesc), sizeof(ScriptStateDesc),
                                sizeof(ScriptClassRecord), sizeof(ScriptActivation), sizeof(ScriptQueuedMessage),
                                sizeof(ScriptModuleServices), kScriptNativeCount,
                                std::size(kFunctions), kFunctions, std::size(kStates), 0, kStates,
#ifdef VQ_TEST_MODULE_NO_OWNERS
                                nullptr, nullptr};
#else
                                kFunctionClasses, kStateClasses};
#endif

}  // namespace

VQ_SCRIPT_EXPORT const void* const vq_script_classes[] = {&kInfo, &kCounterClass, &kSpawnerClass, &kMailboxClass,
                                                          &kBusyClass, &kBusyBase, &kWaiterClass, &kTurnsClass,
                                                          &kTickerClass, nullptr};

// For tests: the load-time initialiser count and the saved global.
VQ_SCRIPT_EXPORT std::int32_t* vq_test_counter_loads() { return &g_CounterLoads; }
VQ_SCRIPT_EXPORT std::int32_t* vq_test_counter_total() { return &g_CounterTotal; }
