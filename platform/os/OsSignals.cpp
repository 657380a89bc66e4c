#include "platform/os/OsSignals.h"

#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/os/OsFile.h"

extern char** environ;

namespace vq::os {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t kAltStackSize = 256 * 1024;
constexpr int kMaxCapturedFrames = 128;
constexpr int kMaxLookupBatch = 64;
constexpr std::size_t kPipeBufferSize = 64 * 1024;
constexpr int kLineToolTimeoutMs = 10000;
const char kLineTool[] = "/usr/bin/addr2line";

// Everything the handler touches lives here, reserved before any fault.
struct HandlerState {
  std::atomic<FatalReportFn> report{nullptr};
  std::atomic<void*> user{nullptr};
  std::atomic<EmergencyHookFn> hooks[kMaxEmergencyHooks] = {};
  std::atomic<bool> inHandler{false};
  bool installed = false;
  struct sigaction previous[sizeof(kFatalSignals) / sizeof(kFatalSignals[0])] = {};
  alignas(16) char altStack[kAltStackSize] = {};
  void* frames[kMaxCapturedFrames] = {};
  char exePath[1024] = {};
  char pipeBuffer[kPipeBufferSize] = {};
  char hexArgs[kMaxLookupBatch][24] = {};
  char* argv[kMaxLookupBatch + 8] = {};
};

// Built with the program, so the handler never constructs it.
constinit HandlerState s_state;

HandlerState& State() { return s_state; }

void CopyText(char* out, std::size_t capacity, const char* text, std::size_t length) {
  if (capacity == 0) return;
  if (length >= capacity) length = capacity - 1;
  std::memcpy(out, text, length);
  out[length] = 0;
}

void FillExecutablePath() {
  HandlerState& s = State();
  if (s.exePath[0]) return;
  ssize_t n = readlink("/proc/self/exe", s.exePath, sizeof(s.exePath) - 1);
  s.exePath[n > 0 ? n : 0] = 0;
}

void FatalHandler(int signalNumber, siginfo_t* siginfo, void* ucontext) {
  HandlerState& s = State();
  if (!s.inHandler.exchange(true)) {
    FatalSignalInfo info;
    DescribeFault(signalNumber, siginfo, ucontext, info);
    if (FatalReportFn report = s.report.load()) report(info, s.user.load());
    for (auto& slot : s.hooks)
      if (EmergencyHookFn hook = slot.load()) hook(signalNumber);
  }
  // End the process with the default action of the signal: restore it, unblock the signal
  // and raise it again. Should the raise somehow return, returning from the handler re-runs
  // the faulting instruction (or abort() raises again), now under the default action.
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof(dfl));
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(signalNumber, &dfl, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signalNumber);
  pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(signalNumber);
}

// The start address of the module holding `address`, its path, and whether it is
// position-independent (line tables then use module-relative addresses).
bool ModuleOf(const void* address, const char*& path, std::uintptr_t& base, bool& relative) {
  Dl_info dl;
  if (!dladdr(address, &dl) || !dl.dli_fbase) return false;
  base = reinterpret_cast<std::uintptr_t>(dl.dli_fbase);
  Dl_info self;
  bool isMain = dladdr(reinterpret_cast<const void*>(&FatalHandler), &self) && self.dli_fbase == dl.dli_fbase;
  path = isMain && State().exePath[0] ? State().exePath : dl.dli_fname;
  if (!path || !path[0]) return false;
  const auto* header = static_cast<const Elf64_Ehdr*>(dl.dli_fbase);
  relative = header->e_type == ET_DYN;
  return true;
}

void HexText(std::uintptr_t value, char* out) {
  static const char digits[] = "0123456789abcdef";
  char tmp[20];
  int n = 0;
  do {
    tmp[n++] = digits[value & 15];
    value >>= 4;
  } while (value);
  out[0] = '0';
  out[1] = 'x';
  for (int i = 0; i < n; ++i) out[2 + i] = tmp[n - 1 - i];
  out[2 + n] = 0;
}

// Runs the line-table reader over one module's addresses; its output lands in the pipe
// buffer. Returns the number of bytes read, or -1.
long RunLineTool(const char* module, int count) {
  HandlerState& s = State();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  int argc = 0;
  s.argv[argc++] = const_cast<char*>("addr2line");
  s.argv[argc++] = const_cast<char*>("-f");
  s.argv[argc++] = const_cast<char*>("-C");
  s.argv[argc++] = const_cast<char*>("-e");
  s.argv[argc++] = const_cast<char*>(module);
  for (int i = 0; i < count; ++i) s.argv[argc++] = s.hexArgs[i];
  s.argv[argc] = nullptr;
  // The fork system call itself, not the C library's fork(): no fork handlers run (they
  // take heap and loader locks, which the fault may have left held) and no instrumentation
  // runs on the alternate stack. The child only redirects and execs.
  pid_t pid = static_cast<pid_t>(syscall(SYS_fork));
  if (pid == 0) {
    dup2(fds[1], 1);
    int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) dup2(devNull, 2);
    execve(kLineTool, s.argv, environ);
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return -1;
  }
  long total = 0;
  int waited = 0;
  for (;;) {
    pollfd p = {fds[0], POLLIN, 0};
    int r = poll(&p, 1, 100);
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) {
      waited += 100;
      if (waited >= kLineToolTimeoutMs) {
        kill(pid, SIGKILL);
        break;
      }
      continue;
    }
    if (r < 0) break;
    ssize_t n = read(fds[0], s.pipeBuffer + total, kPipeBufferSize - 1 - total);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += n;
    if (static_cast<std::size_t>(total) >= kPipeBufferSize - 1) break;
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  s.pipeBuffer[total] = 0;
  return total;
}

// Takes the next line of the pipe buffer (without its line feed).
const char* NextLine(char*& cursor, std::size_t& length) {
  if (!*cursor) return nullptr;
  char* start = cursor;
  while (*cursor && *cursor != '\n') ++cursor;
  length = static_cast<std::size_t>(cursor - start);
  if (*cursor) *cursor++ = 0;
  return start;
}

void ParseLocation(const char* text, LineInfo& out) {
  // "path:line" or "path:line (discriminator n)"; "??:0" or "??:?" when unknown.
  const char* colon = nullptr;
  for (const char* p = text; *p && *p != ' '; ++p)
    if (*p == ':') colon = p;
  if (!colon || text[0] == '?') return;
  int line = 0;
  for (const char* p = colon + 1; *p >= '0' && *p <= '9'; ++p) line = line * 10 + (*p - '0');
  if (line <= 0) return;
  CopyText(out.file, sizeof(out.file), text, static_cast<std::size_t>(colon - text));
  out.line = line;
}

}  // namespace

int SignalSegv() { return SIGSEGV; }
int SignalBus() { return SIGBUS; }
int SignalIll() { return SIGILL; }
int SignalFpe() { return SIGFPE; }
int SignalAbrt() { return SIGABRT; }

bool InstallFatalSignalHandlers(FatalReportFn report, void* user) {
  HandlerState& s = State();
  s.report.store(report);
  s.user.store(user);
  if (s.installed) return true;
  FillExecutablePath();
  // The first backtrace() loads the unwinder; do it now, not inside a fault.
  void* warm[4];
  backtrace(warm, 4);

  stack_t stack;
  std::memset(&stack, 0, sizeof(stack));
  stack.ss_sp = s.altStack;
  stack.ss_size = sizeof(s.altStack);
  if (sigaltstack(&stack, nullptr) != 0) return false;

  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_sigaction = &FatalHandler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  // A fault inside the report while these are blocked ends the process at once. A report
  // line written to a closed pipe (standard error of a terminal that went away) must fail
  // as a write, not end the handler before the error log and the hooks: SIGPIPE waits too,
  // and the fault's own signal ends the process first.
  for (int sig : kFatalSignals) sigaddset(&action.sa_mask, sig);
  sigaddset(&action.sa_mask, SIGPIPE);
  for (std::size_t i = 0; i < sizeof(kFatalSignals) / sizeof(kFatalSignals[0]); ++i) {
    if (sigaction(kFatalSignals[i], &action, &s.previous[i]) != 0) {
      for (std::size_t j = 0; j < i; ++j) sigaction(kFatalSignals[j], &s.previous[j], nullptr);
      return false;
    }
  }
  s.installed = true;
  s.inHandler.store(false);
  return true;
}

namespace {

// A thread's own alternate stack, switched off and freed when the thread ends.
class ThreadAltStack {
 public:
  ~ThreadAltStack() {
    if (!m_stack) return;
    stack_t off;
    std::memset(&off, 0, sizeof(off));
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    std::free(m_stack);
  }
  bool Prepare() {
    if (m_stack) return true;
    void* block = std::malloc(kAltStackSize);
    if (!block) return false;
    stack_t stack;
    std::memset(&stack, 0, sizeof(stack));
    stack.ss_sp = block;
    stack.ss_size = kAltStackSize;
    if (sigaltstack(&stack, nullptr) != 0) {
      std::free(block);
      return false;
    }
    m_stack = block;
    return true;
  }

 private:
  void* m_stack = nullptr;
};

}  // namespace

bool PrepareThreadForFatalSignals() {
  thread_local ThreadAltStack stack;
  return stack.Prepare();
}

void UninstallFatalSignalHandlers() {
  HandlerState& s = State();
  if (!s.installed) return;
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof(dfl));
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig : kFatalSignals) sigaction(sig, &dfl, nullptr);
  s.installed = false;
  s.report.store(nullptr);
  s.user.store(nullptr);
}

bool AddEmergencyHook(EmergencyHookFn hook) {
  if (!hook) return false;
  HandlerState& s = State();
  for (auto& slot : s.hooks)
    if (slot.load() == hook) return true;
  for (auto& slot : s.hooks) {
    EmergencyHookFn empty = nullptr;
    if (slot.compare_exchange_strong(empty, hook)) return true;
  }
  return false;
}

void RemoveEmergencyHook(EmergencyHookFn hook) {
  for (auto& slot : State().hooks) {
    EmergencyHookFn expected = hook;
    slot.compare_exchange_strong(expected, nullptr);
  }
}

void DescribeFault(int signalNumber, const void* siginfoPtr, const void* ucontextPtr, FatalSignalInfo& info) {
  info = FatalSignalInfo();
  info.signalNumber = signalNumber;
  const auto* si = static_cast<const siginfo_t*>(siginfoPtr);
  const auto* uc = static_cast<const ucontext_t*>(ucontextPtr);
  std::uintptr_t errorBits = 0;
  if (uc) {
    const greg_t* regs = uc->uc_mcontext.gregs;
    info.exceptionAddress = reinterpret_cast<void*>(regs[REG_RIP]);
    info.stackPointer = reinterpret_cast<void*>(regs[REG_RSP]);
    info.framePointer = reinterpret_cast<void*>(regs[REG_RBP]);
    errorBits = static_cast<std::uintptr_t>(regs[REG_ERR]);
  }
  int code = si ? si->si_code : 0;
  info.signalCode = code;
  // A code of 0 or less means a process sent the signal; si_addr then shares its bytes with
  // the sender's process and user ids and means nothing.
  info.sent = si && code <= 0;
  if (info.sent) {
    if (code == SI_USER || code == SI_QUEUE || code == SI_TKILL) info.senderPid = si->si_pid;
    info.sentBySelf = info.senderPid != 0 && info.senderPid == getpid();
  }
  if (si && !info.sent &&
      (signalNumber == SIGSEGV || signalNumber == SIGBUS || signalNumber == SIGILL || signalNumber == SIGFPE))
    info.faultAddress = si->si_addr;
  if (signalNumber == SIGILL || signalNumber == SIGFPE) {
    if (!info.exceptionAddress) info.exceptionAddress = info.faultAddress;
  }

  if (info.sent && signalNumber == SIGSEGV) {
    info.exceptionCode = kExceptionAccessViolation;  // no access: no parameters
    return;
  }
  switch (signalNumber) {
    case SIGSEGV: {
      auto addr = reinterpret_cast<std::uintptr_t>(info.faultAddress);
      auto sp = reinterpret_cast<std::uintptr_t>(info.stackPointer);
      // A touch just below the stack pointer is the stack running into its guard page.
      if (sp && addr + 65536 >= sp && addr < sp + 4096 && addr > 65536) {
        info.exceptionCode = kExceptionStackOverflow;
        break;
      }
      info.exceptionCode = kExceptionAccessViolation;
      info.paramCount = 2;
      info.params[0] = (errorBits & 2) ? 1 : 0;  // page-fault error code: bit 1 = write
      info.params[1] = addr;
      break;
    }
    case SIGBUS:
      info.exceptionCode = code == BUS_ADRALN ? kExceptionDatatypeMisalignment : kExceptionInPageError;
      break;
    case SIGILL:
      info.exceptionCode = (code == ILL_PRVOPC || code == ILL_PRVREG) ? kExceptionPrivilegedInstruction
                                                                      : kExceptionIllegalInstruction;
      break;
    case SIGFPE:
      switch (code) {
        case FPE_INTDIV: info.exceptionCode = kExceptionIntDivideByZero; break;
        case FPE_INTOVF: info.exceptionCode = kExceptionIntOverflow; break;
        case FPE_FLTDIV: info.exceptionCode = kExceptionFltDivideByZero; break;
        case FPE_FLTOVF: info.exceptionCode = kExceptionFltOverflow; break;
        case FPE_FLTUND: info.exceptionCode = kExceptionFltUnderflow; break;
        case FPE_FLTRES: info.exceptionCode = kExceptionFltInexactResult; break;
        case FPE_FLTSUB: info.exceptionCode = kExceptionArrayBoundsExceeded; break;
        default: info.exceptionCode = kExceptionFltInvalidOperation; break;
      }
      break;
    case SIGTRAP:
      info.exceptionCode = kExceptionBreakpoint;
      break;
    default:
      info.exceptionCode = kExceptionAbort;
      break;
  }
}

__attribute__((noinline)) int CaptureStackTrace(const void* from, void** frames, int maxFrames) {
  HandlerState& s = State();
  // Without a starting point the chain starts at our caller (the unwinder's own frames,
  // and any wrapper around it, come before it).
  if (!from) from = __builtin_return_address(0);
  int n = backtrace(s.frames, kMaxCapturedFrames);
  int start = -1;
  if (from) {
    for (int i = 0; i < n; ++i)
      if (s.frames[i] == from) {
        start = i;
        break;
      }
  }
  int count = 0;
  if (start < 0) {
    // Not on the unwound chain: report it first, then the chain from our caller on.
    if (count < maxFrames) frames[count++] = const_cast<void*>(from);
    start = n;
    for (int i = 0; i < n; ++i)
      if (s.frames[i] == __builtin_return_address(0)) {
        start = i;
        break;
      }
  }
  for (int i = start; i < n && count < maxFrames; ++i) frames[count++] = s.frames[i];
  return count;
}

bool LookupSymbol(const void* address, SymbolInfo& info) {
  info = SymbolInfo();
  Dl_info dl;
  if (!dladdr(address, &dl) || !dl.dli_fbase) return false;
  const char* path = dl.dli_fname;
  Dl_info self;
  if (dladdr(reinterpret_cast<const void*>(&FatalHandler), &self) && self.dli_fbase == dl.dli_fbase &&
      State().exePath[0])
    path = State().exePath;
  if (path) CopyText(info.module, sizeof(info.module), FileNamePart(path), std::strlen(FileNamePart(path)));
  if (dl.dli_sname) {
    CopyText(info.symbol, sizeof(info.symbol), dl.dli_sname, std::strlen(dl.dli_sname));
    info.symbolOffset = reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(dl.dli_saddr);
  }
  return true;
}

int LookupLines(const void* const* addresses, int count, bool isReturnAddress, LineInfo* out) {
  for (int i = 0; i < count; ++i) out[i] = LineInfo();
  if (access(kLineTool, X_OK) != 0) return 0;
  FillExecutablePath();
  HandlerState& s = State();
  bool done[kMaxLookupBatch] = {};
  int resolved = 0;
  if (count > kMaxLookupBatch) count = kMaxLookupBatch;
  // One run of the reader per module, over all of that module's addresses.
  for (int first = 0; first < count; ++first) {
    if (done[first]) continue;
    const char* module;
    std::uintptr_t base;
    bool relative;
    if (!ModuleOf(addresses[first], module, base, relative)) {
      done[first] = true;
      continue;
    }
    int batch[kMaxLookupBatch];
    int n = 0;
    for (int i = first; i < count; ++i) {
      if (done[i]) continue;
      const char* m;
      std::uintptr_t b;
      bool r;
      if (!ModuleOf(addresses[i], m, b, r) || b != base) continue;
      auto a = reinterpret_cast<std::uintptr_t>(addresses[i]);
      if (isReturnAddress && a) --a;
      HexText(relative ? a - base : a, s.hexArgs[n]);
      batch[n++] = i;
      done[i] = true;
    }
    if (RunLineTool(module, n) <= 0) continue;
    char* cursor = s.pipeBuffer;
    for (int k = 0; k < n; ++k) {
      std::size_t len;
      const char* fn = NextLine(cursor, len);
      const char* loc = fn ? NextLine(cursor, len) : nullptr;
      if (!loc) break;
      LineInfo& li = out[batch[k]];
      if (fn[0] != '?') CopyText(li.function, sizeof(li.function), fn, std::strlen(fn));
      ParseLocation(loc, li);
      if (li.line > 0) ++resolved;
    }
  }
  return resolved;
}

bool WriteAll(int fd, const void* bytes, std::size_t size) {
  const char* p = static_cast<const char*>(bytes);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

int OpenAppend(const char* path) {
  if (!path || !path[0]) return -1;
  int fd;
  do {
    fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

void CloseFd(int fd) {
  if (fd >= 0) close(fd);
}

long ReadFilePrefix(const char* path, char* buffer, std::size_t capacity) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  std::size_t total = 0;
  while (total < capacity) {
    ssize_t n = read(fd, buffer + total, capacity - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return -1;
    }
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
  }
  close(fd);
  return static_cast<long>(total);
}

const char* ExecutablePath() {
  FillExecutablePath();
  return State().exePath;
}

}  // namespace vq::os
