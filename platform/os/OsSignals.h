// Fatal faults of the process: segmentation faults, bus errors, illegal instructions,
// arithmetic faults and aborts. One handler, installed once, runs on an alternate stack (so
// a stack overflow can still be reported). It first calls the report callback, then every
// emergency hook, then restores the default action and raises the signal again, so the
// process ends exactly as it would have without the handler (core dump, exit status).
// A second fault while the handler runs skips straight to the default action.
//
// Everything reachable from the handler works on buffers built with the program and writes
// with write(2); SIGPIPE is held while it runs, so a write to a closed pipe only fails. The
// helpers below marked "handler-safe" may be called from a report callback. Each fault is
// described in the Windows exception vocabulary the crash report speaks (exception code,
// access kind and address), so the report needs no host header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vq::os {

// Windows-style exception codes the fault translation produces.
constexpr std::uint32_t kExceptionAccessViolation = 0xC0000005u;
constexpr std::uint32_t kExceptionInPageError = 0xC0000006u;
constexpr std::uint32_t kExceptionDatatypeMisalignment = 0x80000002u;
constexpr std::uint32_t kExceptionBreakpoint = 0x80000003u;
constexpr std::uint32_t kExceptionIllegalInstruction = 0xC000001Du;
constexpr std::uint32_t kExceptionPrivilegedInstruction = 0xC0000096u;
constexpr std::uint32_t kExceptionIntDivideByZero = 0xC0000094u;
constexpr std::uint32_t kExceptionIntOverflow = 0xC0000095u;
constexpr std::uint32_t kExceptionFltDivideByZero = 0xC000008Eu;
constexpr std::uint32_t kExceptionFltOverflow = 0xC0000091u;
constexpr std::uint32_t kExceptionFltUnderflow = 0xC0000093u;
constexpr std::uint32_t kExceptionFltInexactResult = 0xC000008Fu;
constexpr std::uint32_t kExceptionFltInvalidOperation = 0xC0000090u;
constexpr std::uint32_t kExceptionArrayBoundsExceeded = 0xC000008Cu;
constexpr std::uint32_t kExceptionStackOverflow = 0xC00000FDu;
// An abort has no exception code of its own; it is reported as this (unlisted) one.
constexpr std::uint32_t kExceptionAbort = 0x40000015u;

// Portable signal numbers of the faults handled here (the host's own values).
int SignalSegv();
int SignalBus();
int SignalIll();
int SignalFpe();
int SignalAbrt();

constexpr int kMaxFaultParams = 2;

// What the handler knows about one fault.
struct FatalSignalInfo {
  int signalNumber = 0;                    // host signal number
  int signalCode = 0;                      // host si_code
  std::uint32_t exceptionCode = 0;         // Windows-style code, see above
  int paramCount = 0;                      // 2 for access violations: write flag, address
  std::uintptr_t params[kMaxFaultParams] = {};
  void* exceptionAddress = nullptr;        // instruction that faulted
  void* faultAddress = nullptr;            // data address for memory faults, else null
  // A signal sent by a process (kill, sigqueue, tgkill, raise, abort) is no fault: it has no
  // fault address and no access parameters. The sender's process id, 0 when the signal came
  // from a fault or the sender is not known; this process's own id for raise and abort.
  bool sent = false;
  std::int32_t senderPid = 0;
  bool sentBySelf = false;                 // senderPid is this process
  void* stackPointer = nullptr;
  void* framePointer = nullptr;
};

// Called once per fatal fault, on the alternate stack, before the emergency hooks.
using FatalReportFn = void (*)(const FatalSignalInfo& info, void* user);
// Called after the report with the host signal number: stop devices, release what must not
// outlive the process. Runs in the signal handler.
using EmergencyHookFn = void (*)(int signalNumber);

// Installs the handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT on an alternate
// stack and reserves the handler's buffers. A second call replaces the report callback.
// The alternate stack belongs to the calling thread (the main thread); other threads get
// their own through PrepareThreadForFatalSignals. False when the host refuses the alternate
// stack or a handler.
bool InstallFatalSignalHandlers(FatalReportFn report, void* user);
// Gives the calling thread an alternate stack of its own, so a stack overflow on a thread
// other than the installing one is reported too. Threads the platform layer starts call it
// themselves; the stack is released when the thread ends. False when the host refuses it.
bool PrepareThreadForFatalSignals();

// Puts the default actions back (tests, shut-down).
void UninstallFatalSignalHandlers();
// Adds a hook (at most kMaxEmergencyHooks; duplicates are ignored). False when full.
constexpr int kMaxEmergencyHooks = 8;
bool AddEmergencyHook(EmergencyHookFn hook);
void RemoveEmergencyHook(EmergencyHookFn hook);

// Fills `info` from a host siginfo_t / ucontext_t pair (both passed as void*); used by the
// handler and by tests that build a fault description by hand.
void DescribeFault(int signalNumber, const void* siginfo, const void* ucontext, FatalSignalInfo& info);

// --- handler-safe helpers for the report ---------------------------------------------

// Return addresses of the current call chain starting at `from` (the faulting instruction,
// or the caller when null): frames above it (the handler's own) are dropped and `from`
// is the first entry. Returns the number stored.
int CaptureStackTrace(const void* from, void** frames, int maxFrames);

struct SymbolInfo {
  char module[256] = {};  // file name of the module, without folders ("" when unknown)
  char symbol[512] = {};  // raw (linker) name of the enclosing symbol ("" when unknown)
  std::uintptr_t symbolOffset = 0;  // address - symbol start
};
// Module and symbol of a code address (the loader's exported names); false when the
// address is in no module. Asks the loader, so a fault inside the loader itself may hang.
bool LookupSymbol(const void* address, SymbolInfo& info);

struct LineInfo {
  char function[512] = {};  // readable name of the enclosing function ("" when unknown)
  char file[1024] = {};     // source path as the build recorded it ("" when unknown)
  int line = 0;
  std::uintptr_t displacement = 0;  // bytes past the first instruction of the line (0: unknown)
};
// Source file and line of code addresses of this process, through the host's line-table
// reader when it exists. `isReturnAddress` looks up address - 1 (the call, not the next
// instruction). Returns the number of addresses given a file and line (0 when no line
// tables can be read); entries without one are left empty.
int LookupLines(const void* const* addresses, int count, bool isReturnAddress, LineInfo* out);

// Writes all bytes to a host file descriptor (2 is standard error); false on failure.
bool WriteAll(int fd, const void* bytes, std::size_t size);
// Opens a file for appending (created when missing); -1 on failure. Close with CloseFd.
int OpenAppend(const char* path);
void CloseFd(int fd);
// Reads at most `capacity` bytes of a file into `buffer`; the count read, or -1.
long ReadFilePrefix(const char* path, char* buffer, std::size_t capacity);
// The running executable's path, or "" (cached at install time).
const char* ExecutablePath();

}  // namespace vq::os
