#include "platform/os/OsFiber.h"

#include <boost/context/detail/fcontext.hpp>
#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/os/OsMemory.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#define VQ_FIBER_ASAN 1
#else
#define VQ_FIBER_ASAN 0
#endif

namespace vq::os {

namespace ctx = boost::context::detail;

// One mapping: the guard page, the usable stack, and this record in the top bytes. The
// routine's frames grow down from just below the record.
struct OsFiberStack {
  unsigned char* mapping;
  std::size_t mappingSize;

  static constexpr std::size_t kRecordBytes = 64;  // keeps the stack top 16-byte aligned
  unsigned char* Bottom() const { return mapping + PageSize(); }
  void* Top() { return this; }
  std::size_t Size() const { return reinterpret_cast<const unsigned char*>(this) - Bottom(); }
};
static_assert(sizeof(OsFiberStack) <= OsFiberStack::kRecordBytes);

namespace {

std::atomic<std::size_t> s_stacksMapped{0};

OsFiberStack* MapStack() {
  const std::size_t page = PageSize();
  const std::size_t total = page + OsFiber::kStackSize + OsFiberStack::kRecordBytes;
  const std::size_t rounded = (total + page - 1) / page * page;
  auto* base = static_cast<unsigned char*>(ReserveAddressSpace(rounded, page));
  if (!base) return nullptr;
  if (!CommitMemory(base + page, rounded - page)) {
    ReleaseAddressSpace(base, rounded);
    return nullptr;
  }
  auto* stack = new (base + rounded - OsFiberStack::kRecordBytes) OsFiberStack{base, rounded};
  s_stacksMapped.fetch_add(1, std::memory_order_relaxed);
  return stack;
}

void UnmapStack(OsFiberStack* stack) {
  unsigned char* mapping = stack->mapping;
  const std::size_t size = stack->mappingSize;
  ReleaseAddressSpace(mapping, size);
  s_stacksMapped.fetch_sub(1, std::memory_order_relaxed);
}

// The stacks the next starts run on, most recently used first. A start that finds one skips
// the mapping, the guard page and the first-touch faults of a fresh stack; a thread keeps at
// most kSpareStacks and gives the rest back to the system.
struct SpareStacks {
  OsFiberStack* stacks[OsFiber::kSpareStacks] = {};
  std::size_t count = 0;
  void ReleaseAll() {
    while (count > 0) UnmapStack(stacks[--count]);
  }
  ~SpareStacks() { ReleaseAll(); }
};

// Initial-exec: the engine's libraries are linked into executables, so the thread's own block
// is addressed directly instead of through a look-up call on every switch.
#define VQ_FIBER_TLS __attribute__((tls_model("initial-exec")))
thread_local SpareStacks t_spare VQ_FIBER_TLS;
thread_local OsFiber* t_current VQ_FIBER_TLS = nullptr;

// The thread's exception bookkeeping as the C++ ABI of the host lays it out (the Itanium ABI,
// which both C++ runtimes of the host follow): the exceptions whose handlers are in progress,
// innermost first, and the count of exceptions thrown and not yet caught. The record stays
// where it is for the thread's life, so its address is asked of the runtime once.
struct EhGlobalsLayout {
  void* caughtExceptions;
  unsigned int uncaughtExceptions;
};
thread_local const EhGlobalsLayout* t_ehGlobals VQ_FIBER_TLS = nullptr;

// True while a handler runs or an exception unwinds on this thread: what std::current_exception
// and std::uncaught_exceptions tell, without their two calls through the runtime's
// thread-local access on every suspension.
inline bool InExceptionHandling() {
  const EhGlobalsLayout* globals = t_ehGlobals;
  if (!globals) t_ehGlobals = globals = reinterpret_cast<const EhGlobalsLayout*>(abi::__cxa_get_globals());
  return globals->caughtExceptions != nullptr || globals->uncaughtExceptions != 0;
}

OsFiberStack* TakeStack() {
  if (t_spare.count > 0) return t_spare.stacks[--t_spare.count];
  return MapStack();
}

void GiveBackStack(OsFiberStack* stack) {
#if VQ_FIBER_ASAN
  // Frames that ended by unwinding or by the final switch may leave poisoned shadow behind;
  // the next routine on this memory starts clean.
  __asan_unpoison_memory_region(stack->Bottom(), stack->Size());
#endif
  if (t_spare.count < OsFiber::kSpareStacks) {
    t_spare.stacks[t_spare.count++] = stack;
  } else {
    UnmapStack(stack);
  }
}

// The sanitizer must know which stack is live, or it takes the routine's frames for a
// corrupted thread stack. A null save slot on the way out of a finished routine lets it drop
// that routine's fake stack.
inline void StartSwitch(void** fakeStackSave, const void* bottom, std::size_t size) {
#if VQ_FIBER_ASAN
  __sanitizer_start_switch_fiber(fakeStackSave, bottom, size);
#else
  (void)fakeStackSave, (void)bottom, (void)size;
#endif
}

inline void FinishSwitch(void* fakeStackSave, const void** oldBottom, std::size_t* oldSize) {
#if VQ_FIBER_ASAN
  __sanitizer_finish_switch_fiber(fakeStackSave, oldBottom, oldSize);
#else
  (void)fakeStackSave, (void)oldBottom, (void)oldSize;
#endif
}

}  // namespace

struct OsFiber::Switch {
  // First frame on a fresh stack. Never returns: the last jump leaves the stack for good.
  static void Entry(ctx::transfer_t from) {
    auto* fiber = static_cast<OsFiber*>(from.data);
    fiber->m_caller = from.fctx;
    FinishSwitch(nullptr, &fiber->m_callerBottom, &fiber->m_callerSize);
    try {
      fiber->m_entry(fiber->m_user);
    } catch (const OsFiberUnwind&) {
    } catch (...) {
      fiber->m_exception = std::current_exception();
    }
    // Out of every handler before leaving: the thread's list of caught exceptions must not
    // keep an entry that lives on a stack about to be given back.
    fiber->m_state = State::kIdle;
    StartSwitch(nullptr, fiber->m_callerBottom, fiber->m_callerSize);
    ctx::jump_fcontext(fiber->m_caller, nullptr);
    std::abort();  // a finished routine is never resumed
  }
};

// Inlined into its callers: every call level between a resume and the switch costs a
// mispredicted return on the way back.
__attribute__((always_inline)) inline OsFiberRun OsFiber::SwitchIn() {
  m_previous = t_current;
  t_current = this;
  m_state = State::kRunning;
#if VQ_FIBER_ASAN
  StartSwitch(&m_callerFakeStack, m_stack->Bottom(), m_stack->Size());
#endif
  const ctx::transfer_t back = ctx::jump_fcontext(m_context, this);
  FinishSwitch(m_callerFakeStack, nullptr, nullptr);
  t_current = m_previous;
  m_previous = nullptr;
  if (m_state == State::kSuspended) {
    m_context = back.fctx;
    return OsFiberRun::kSuspended;
  }
  // Finished: nothing on the routine's stack is used any more.
  m_context = nullptr;
  m_caller = nullptr;
  GiveBackStack(m_stack);
  m_stack = nullptr;
  m_entry = nullptr;
  m_user = nullptr;
  m_abandoning = false;
  return OsFiberRun::kFinished;
}

OsFiber::~OsFiber() { Abandon(); }

OsFiberRun OsFiber::Start(Entry entry, void* user) {
  if (m_state != State::kIdle || !entry) return OsFiberRun::kRefused;
  OsFiberStack* stack = TakeStack();
  if (!stack) return OsFiberRun::kRefused;
  m_stack = stack;
  m_entry = entry;
  m_user = user;
  m_context = ctx::make_fcontext(stack->Top(), stack->Size(), &Switch::Entry);
  const OsFiberRun result = SwitchIn();
  if (m_exception) RethrowExit();
  return result;
}

OsFiberRun OsFiber::Resume() {
  if (m_state != State::kSuspended) return OsFiberRun::kRefused;
  const OsFiberRun result = SwitchIn();
  if (m_exception) RethrowExit();
  return result;
}

void OsFiber::Abandon() {
  if (m_state != State::kSuspended) return;
  m_abandoning = true;
  SwitchIn();
  m_exception = nullptr;
}

void OsFiber::RethrowExit() {
  std::exception_ptr exception = std::move(m_exception);
  m_exception = nullptr;
  std::rethrow_exception(exception);
}

bool OsFiber::Suspend() {
  OsFiber* fiber = t_current;
  if (!fiber) return false;
  // A handler in progress or an exception in flight belongs to the thread's exception
  // bookkeeping, which another stack would take over while this one sleeps.
  if (InExceptionHandling()) return false;
  if (fiber->m_abandoning) throw OsFiberUnwind{};
  fiber->m_state = State::kSuspended;
  void* fakeStack = nullptr;
  StartSwitch(&fakeStack, fiber->m_callerBottom, fiber->m_callerSize);
  const ctx::transfer_t back = ctx::jump_fcontext(fiber->m_caller, nullptr);
  FinishSwitch(fakeStack, &fiber->m_callerBottom, &fiber->m_callerSize);
  fiber->m_caller = back.fctx;
  if (fiber->m_abandoning) throw OsFiberUnwind{};
  return true;
}

OsFiber* OsFiber::Current() { return t_current; }

std::size_t FiberStacksMapped() { return s_stacksMapped.load(std::memory_order_relaxed); }

void ReleaseSpareFiberStacks() { t_spare.ReleaseAll(); }

}  // namespace vq::os
