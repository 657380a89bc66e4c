// A resumable routine: a function that runs on a machine stack of its own, can suspend itself
// part way through, and continues where it stopped when its owner resumes it, possibly many
// frames later. Shaped for a scheduler that keeps one per scheduled event.
//
// Stacks. Every start runs on one of the calling thread's spare stacks, or on a newly mapped
// one when the thread has none left. A routine that returns without suspending hands its stack
// straight back, so only suspended routines hold a stack of their own: it becomes theirs at the
// first suspension, and goes back to the thread's spares (up to kSpareStacks, the rest to the
// system) when the routine returns or is abandoned. Reusing a spare saves a start the mapping,
// the guard page and the first-touch page faults, which under load cost far more than the
// routine's own run. Each stack is kStackSize bytes with an inaccessible guard page below it,
// so running off the end faults at once instead of writing over a neighbour.
//
// What a routine may keep across a suspension:
//   - its locals of any type, RAII owners included (strings, containers, unique_ptr), and
//     pointers or references into its own frames: the stack stays where it is while the
//     routine sleeps, and abandoning the routine unwinds it, running every destructor;
//   - pointers to objects that outlive the suspension and stay where they are. Game objects
//     may be deleted between frames: keep their handles and look them up again after resuming.
// What it must not keep or do:
//   - pointers into the caller's stack (the frame that resumed it is gone by the next run);
//   - a held lock, or a thread_local address taken before the suspension (resume a routine
//     only on the thread that started it);
//   - swallow OsFiberUnwind: a `catch (...)` inside a routine rethrows it, so an abandoned
//     routine can finish unwinding.
// Suspend refuses (answers false and keeps running) outside a routine, while the thread is in
// a catch handler (the routine's or its resumer's) and while an exception unwinds: the
// thread's exception bookkeeping cannot be shared between stacks.
//
// An exception that leaves the routine ends it: the stack is given back, then the exception
// is rethrown from the Start or Resume that ran it.
//
// Fibers may nest (a routine may start or resume another); each returns to whoever resumed it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>

namespace vq::os {

struct OsFiberStack;

// Thrown from Suspend inside a routine that is being abandoned, to unwind its stack.
struct OsFiberUnwind {};

enum class OsFiberRun : std::uint8_t {
  kFinished,   // the routine returned (or was unwound); its stack is given back
  kSuspended,  // the routine called Suspend and keeps its stack until resumed or abandoned
  kRefused,    // nothing ran: wrong state for the call, or no stack could be mapped
};

class OsFiber {
 public:
  using Entry = void (*)(void* user);
  // Usable bytes per stack; the guard page comes on top of this.
  static constexpr std::size_t kStackSize = 256 * 1024;
  // Stacks a thread keeps for later starts once their routines have ended.
  static constexpr std::size_t kSpareStacks = 16;

  OsFiber() = default;
  // Abandons a suspended routine. A fiber is never destroyed from inside its own routine.
  ~OsFiber();
  OsFiber(const OsFiber&) = delete;
  OsFiber& operator=(const OsFiber&) = delete;

  // Runs entry(user) until it returns or suspends. Refused unless the fiber is idle (never
  // started, or its last routine finished).
  OsFiberRun Start(Entry entry, void* user);
  // Continues a suspended routine from its Suspend call. Refused unless suspended.
  OsFiberRun Resume();
  // Ends a suspended routine without letting it continue: its Suspend call throws
  // OsFiberUnwind, the stack unwinds (destructors run), the stack is given back and the
  // routine is never resumed. An exception the routine throws while unwinding is dropped.
  // Does nothing unless suspended.
  void Abandon();

  bool IsSuspended() const { return m_state == State::kSuspended; }
  bool IsRunning() const { return m_state == State::kRunning; }

  // Called by a routine: returns control to the Start or Resume that ran it, and returns true
  // when resumed. Throws OsFiberUnwind when the routine is abandoned instead. Answers false at
  // once (nothing suspended) in the cases listed at the top of this file.
  static bool Suspend();
  // The routine running on this thread, null on an ordinary stack.
  static OsFiber* Current();

 private:
  enum class State : std::uint8_t { kIdle, kRunning, kSuspended };
  struct Switch;  // the context-switch side, which sees the host's context type

  // Runs the routine until it suspends or finishes; a finished routine's stack is given back.
  OsFiberRun SwitchIn();
  // Rethrows (and forgets) the exception that ended the routine.
  void RethrowExit();

  void* m_context = nullptr;  // where the routine continues (while suspended or before its start)
  void* m_caller = nullptr;   // where Suspend returns to (while running)
  OsFiberStack* m_stack = nullptr;  // owned while the routine runs or is suspended
  OsFiber* m_previous = nullptr;  // the routine that was current when this one was switched in
  Entry m_entry = nullptr;
  void* m_user = nullptr;
  std::exception_ptr m_exception;  // left the routine; rethrown by the Start/Resume that ran it
  // Sanitizer bookkeeping: the resumer's stack bounds and the fake stacks of both sides.
  const void* m_callerBottom = nullptr;
  std::size_t m_callerSize = 0;
  void* m_callerFakeStack = nullptr;
  State m_state = State::kIdle;
  bool m_abandoning = false;
};

// Stacks currently mapped by all threads, spare stacks included.
std::size_t FiberStacksMapped();
// Gives the calling thread's spare stacks back to the system (thread exit does this too).
void ReleaseSpareFiberStacks();

}  // namespace vq::os
