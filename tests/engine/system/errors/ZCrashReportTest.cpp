/*
 * Checks the crash reporter at two levels. The first tests call its formatting functions directly
 * and collect the lines they emit in a shared vector through a sink that WriteReportHeader
 * installs, so the header call has to come before source lines or stack frames are written. The
 * later tests fork a child that installs the signal handlers, redirects its standard error and
 * then faults or is sent a signal. The parent waits for it, checks which signal ended it, and
 * reads the report, log and hook output back from files in a temporary directory.
 */
#include "engine/system/errors/ZCrashReport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/system/errors/ZErrorLog.h"
#include "platform/os/OsFile.h"
#include "platform/os/OsSignals.h"
#include "platform/os/OsThread.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Shared by the formatting tests. It outlives a single test, so each user clears it before the
// lines it wants to examine.
std::vector<std::string> g_lines;

void CollectSink(const char* line, void*) { g_lines.push_back(line); }

std::string Joined() {
  std::string all;
  for (const std::string& l : g_lines) all += l + "\n";
  return all;
}

// The parameters follow the access violation layout: the first is 1 for a write and 0 for a read,
// the second is the address. With a count of 0 the name stands alone. Addresses are padded to 16
// hex digits and unknown codes to 8, so 0x1A prints as 0000001A.
TEST(ZCrashReportTest, ExceptionNames) {
  std::uintptr_t writeTo10[2] = {1, 0x10};
  std::uintptr_t readFrom[2] = {0, 0xDEADBEEF};
  EXPECT_STREQ(ExceptionName(0xC0000005u, 2, writeTo10), "ACCESS_VIOLATION (write to 0000000000000010)");
  EXPECT_STREQ(ExceptionName(0xC0000005u, 2, readFrom), "ACCESS_VIOLATION (read from 00000000DEADBEEF)");
  EXPECT_STREQ(ExceptionName(0xC0000005u, 0, nullptr), "ACCESS_VIOLATION");
  EXPECT_STREQ(ExceptionName(0x12345678u, 0, nullptr), "Unknown exception 12345678");
  EXPECT_STREQ(ExceptionName(0x0000001Au, 0, nullptr), "Unknown exception 0000001A");
  struct Case {
    std::uint32_t code;
    const char* name;
  } cases[] = {
      {0x00000000u, "WAIT_0"},          {0x80000003u, "BREAKPOINT"},
      {0xC000001Du, "ILLEGAL_INSTRUCTION"}, {0xC0000094u, "INTEGER_DIVIDE_BY_ZERO"},
      {0xC00000FDu, "STACK_OVERFLOW"},  {0xC00002B5u, "FLOAT_MULTIPLE_TRAPS"},
      {0xC0000006u, "IN_PAGE_ERROR"},   {0x80000002u, "DATATYPE_MISALIGNMENT"},
  };
  for (const Case& c : cases) EXPECT_STREQ(ExceptionName(c.code, 0, nullptr), c.name) << std::hex << c.code;
}

// Lines count from 1 and the last one is also terminated, so a count of 12 gives exactly 12
// complete lines.
std::string NumberedLines(int count, const char* eol) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "code line " + std::to_string(i) + eol;
  return text;
}

TEST(ZCrashReportTest, SourceDumpWindowAndMarker) {
  struct Case {
    int lines;
    int faultLine;
    const char* eol;
    std::vector<std::string> expected;
  };
  // Builds the expected body for lines first to last inclusive, with the arrow added only to the
  // marked line.
  auto range = [](int first, int last, int marked) {
    std::vector<std::string> out;
    for (int i = first; i <= last; ++i)
      out.push_back("code line " + std::to_string(i) + (i == marked ? "    <<-----" : ""));
    return out;
  };
  std::vector<Case> cases = {
      {20, 3, "\n", range(1, 11, 3)},
      {20, 8, "\n", range(1, 16, 8)},
      {30, 15, "\r\n", range(7, 23, 15)},  // carriage returns are dropped
      {12, 10, "\n", range(2, 12, 10)},     // the text ends before the last line
  };
  for (const Case& c : cases) {
    g_lines.clear();
    // WriteSourceLines takes no sink, so this call is what directs its output to CollectSink. The
    // header's own lines are then thrown away.
    WriteReportHeader(nullptr, &CollectSink, nullptr);
    g_lines.clear();
    std::string text = NumberedLines(c.lines, c.eol);
    WriteSourceLines("src/f.cpp", text.data(), text.size(), c.faultLine, 8);
    ASSERT_FALSE(g_lines.empty());
    int first = c.faultLine - 8 < 1 ? 1 : c.faultLine - 8;
    // The heading states the requested range, not what the text could supply: the 12-line case
    // still says 2 to 18. It also carries its own newline, unlike the body lines.
    EXPECT_EQ(g_lines[0], "src/f.cpp (line " + std::to_string(first) + " to " + std::to_string(c.faultLine + 8) +
                              "):\n");
    std::vector<std::string> body(g_lines.begin() + 1, g_lines.end());
    EXPECT_EQ(body, c.expected) << "fault line " << c.faultLine;
  }
  // A file shorter than the first dumped line gives nothing at all.
  g_lines.clear();
  std::string shortText = NumberedLines(5, "\n");
  WriteSourceLines("f.cpp", shortText.data(), shortText.size(), 20, 8);
  EXPECT_TRUE(g_lines.empty());
}

// Entries 1 and 2 are equal, which ends the walk: two frames are printed, then the break message,
// and the fourth entry never appears.
TEST(ZCrashReportTest, RepeatedFrameBreaksTheWalk) {
  WriteReportHeader(nullptr, &CollectSink, nullptr);
  g_lines.clear();
  // Real function addresses from this binary are used so that the reporter can resolve a module
  // and a symbol name for them.
  void* frames[4] = {reinterpret_cast<void*>(&CollectSink), reinterpret_cast<void*>(&Joined),
                     reinterpret_cast<void*>(&Joined), reinterpret_cast<void*>(&CollectSink)};
  WriteStackFrames(frames, 4, 20);
  ASSERT_EQ(g_lines.size(), 3u);
  EXPECT_EQ(g_lines[2], "Breaking stack walk");
  // Room for 16 hex digits and the terminator.
  char addr[17];
  FormatAddress(frames[1], addr);
  EXPECT_NE(g_lines[1].find(addr), std::string::npos) << g_lines[1];
  // The module column is at least 16 wide, right-aligned, before ": ".
  EXPECT_EQ(g_lines[0].rfind("test_system_crash: ", 0), 0u) << g_lines[0];
  EXPECT_NE(g_lines[0].find("CollectSink"), std::string::npos) << g_lines[0];
}

TEST(ZCrashReportTest, HeaderLines) {
  os::FatalSignalInfo info;
  info.exceptionCode = 0xC0000005u;
  info.paramCount = 2;
  info.params[0] = 1;
  info.params[1] = 0x10;
  info.exceptionAddress = reinterpret_cast<void*>(0x1234);
  g_lines.clear();
  WriteReportHeader(&info, &CollectSink, nullptr);
  ASSERT_EQ(g_lines.size(), 4u);
  EXPECT_EQ(g_lines[0], std::string(61, '-'));
  EXPECT_EQ(g_lines[1], std::string("CrashLog for: ") + BuildIdentification());
  EXPECT_EQ(g_lines[2], std::string(61, '-'));
  EXPECT_EQ(g_lines[3], "Exception at 0000000000001234: ACCESS_VIOLATION (write to 0000000000000010)");
}

TEST(ZCrashReportTest, ErrorLogStartLine) {
  test::TempDir dir;
  std::string path = dir.File("error.log");
  // Succeeds without creating a file, yet the path is still recorded for ErrorLogPath.
  ASSERT_TRUE(StartErrorLog(false, path.c_str()));
  EXPECT_EQ(std::string(ErrorLogPath()), path);
  EXPECT_FALSE(os::FileExists(path.c_str())) << "the log is only started by the option";

  dir.Write("error.log", "old contents\n");
  // Starting the log replaces an existing file, so exactly one line, the start line, remains.
  ASSERT_TRUE(StartErrorLog(true, path.c_str()));
  std::string text = test::ReadFileText(path);
  EXPECT_EQ(text.rfind("Starting error log on: ", 0), 0u) << text;
  EXPECT_EQ(text.find("old contents"), std::string::npos);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);

  // Without a path a default is chosen, of which only the last 10 characters, "/error.log", are
  // fixed.
  ASSERT_TRUE(StartErrorLog(false, nullptr));
  std::string def = ErrorLogPath();
  EXPECT_EQ(def.substr(def.size() - 10), "/error.log");
  // The log path is process-wide state, so it is put back for the tests that follow.
  ResetErrorLog();
}

// --- a child process that really faults ------------------------------------------------

void EmergencyHook(int sig) {
  // Runs inside a signal handler, so the text is patched in a stack buffer and written directly,
  // with no allocation or stdio. The two zeros sit at n - 3 and n - 2, before the newline. Signal
  // 11 fills both; signal 8 fills the first, moves the newline forward and shortens the text by
  // one.
  char text[] = "emergency hook ran for signal 00\n";
  int n = sizeof(text) - 1;
  if (sig < 10) {
    text[n - 3] = static_cast<char>('0' + sig);
    text[n - 2] = '\n';
    --n;
  } else {
    text[n - 3] = static_cast<char>('0' + sig / 10);
    text[n - 2] = static_cast<char>('0' + sig % 10);
  }
  os::WriteAll(2, text, static_cast<std::size_t>(n));
}

// Kept out of line, like the other fault functions, so that its name has a frame of its own in the
// stack trace the parent searches.
__attribute__((noinline)) void FaultSegv() {
  // Both the pointer and its target are volatile, so the compiler can neither reason about the
  // constant address nor drop the store. The address 0x10 is the one expected in the report.
  volatile int* volatile target = reinterpret_cast<volatile int*>(0x10);
  *target = 1;  // FAULT-LINE-SEGV
}

// The division is written as the instruction itself so that no sanitizer check replaces
// the hardware fault.
__attribute__((noinline)) void FaultFpe() {
  int quotient = 7, remainder = 0, zero = 0;
  // cltd sign-extends the 7 in eax into edx, and idivl then divides that pair by zero, which
  // raises SIGFPE on x86.
  asm volatile("cltd\n\tidivl %2" : "+a"(quotient), "=&d"(remainder) : "r"(zero));  // FAULT-LINE-FPE
}

__attribute__((noinline)) void FaultIll() {
  __builtin_trap();  // FAULT-LINE-ILL
}

__attribute__((noinline)) void FaultAbrt() {
  std::abort();  // FAULT-LINE-ABRT
}

__attribute__((noinline)) int Recurse(int depth) {
  // The volatile array uses up stack on every call, and reading it after the recursive call keeps
  // the compiler from turning the recursion into a loop.
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (depth > 1000000000) return 0;  // never: the stack runs out long before
  return Recurse(depth + 1) + frame[0];  // FAULT-LINE-STACK
}

__attribute__((noinline)) void FaultStack() { Recurse(0); }

// The same overflow on a thread the platform layer started: it has an alternate stack too.
void FaultStackOnThread() {
  os::OsThread thread;
  // The overflow ends the whole process, so the Join below is not expected to return.
  thread.Start([](void*) { FaultStack(); }, nullptr);
  thread.Join();
}

// Fault functions take no arguments, so the path travels through this global. It is set before the
// fork and inherited by the child.
const char* g_busFile = nullptr;

__attribute__((noinline)) void FaultBus() {
  int fd = open(g_busFile, O_RDWR | O_CREAT | O_TRUNC, 0600);
  // The file was just truncated to zero length, so the mapping succeeds but its page lies wholly
  // past the end of the file. Reading it raises SIGBUS rather than SIGSEGV.
  void* map = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) _exit(3);
  volatile char c = *static_cast<volatile char*>(map);  // FAULT-LINE-BUS
  (void)c;
}

// The function name is both searched for in the trace and used to name the output files. A null
// marker means that only the arrow is checked, not the source text before it.
struct CrashCase {
  int signalNumber;
  void (*fault)();
  const char* name;
  const char* function;
  const char* marker;
};

TEST(ZCrashReportTest, FatalSignalsAreReportedAndEndTheProcess) {
  test::TempDir dir;
  std::string busFile = dir.File("empty.bin");
  g_busFile = busFile.c_str();
  const CrashCase cases[] = {
      {SIGSEGV, &FaultSegv, "ACCESS_VIOLATION (write to 0000000000000010)", "FaultSegv", "FAULT-LINE-SEGV"},
      {SIGFPE, &FaultFpe, "INTEGER_DIVIDE_BY_ZERO", "FaultFpe", "FAULT-LINE-FPE"},
      {SIGILL, &FaultIll, "ILLEGAL_INSTRUCTION", "FaultIll", "FAULT-LINE-ILL"},
      {SIGBUS, &FaultBus, "IN_PAGE_ERROR", "FaultBus", "FAULT-LINE-BUS"},
      {SIGABRT, &FaultAbrt, "Unknown exception 40000015", "FaultAbrt", "FAULT-LINE-ABRT"},
      // Only reportable because the handler runs on its own stack.
      {SIGSEGV, &FaultStack, "STACK_OVERFLOW", "Recurse", nullptr},
      {SIGSEGV, &FaultStackOnThread, "STACK_OVERFLOW", "Recurse", nullptr},
  };
  for (const CrashCase& c : cases) {
    SCOPED_TRACE(c.function);
    // Both stack overflow cases produce the same file names. They run one after the other and the
    // files are truncated on opening, so the second does not see the first one's report.
    std::string errPath = dir.File(std::string(c.function) + std::to_string(c.signalNumber) + ".stderr");
    std::string logPath = dir.File(std::string(c.function) + std::to_string(c.signalNumber) + ".log");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // These crashes are deliberate, so no core files should be left behind.
      rlimit noCore = {0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      int fd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 2);
      StartErrorLog(true, logPath.c_str());
      // Distinct exit codes show up in the parent's failure message: 4 means the handlers were not
      // installed, 5 that the fault function returned.
      if (!os::InstallFatalSignalHandlers(&ReportFatalSignal, nullptr)) _exit(4);
      os::AddEmergencyHook(&EmergencyHook);
      c.fault();
      _exit(5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    // The handler must not swallow the fault: after reporting, the process still has to die by the
    // original signal.
    EXPECT_EQ(WTERMSIG(status), c.signalNumber);

    std::string report = test::ReadFileText(errPath);
    EXPECT_EQ(report.rfind(std::string(61, '-') + "\nCrashLog for: ", 0), 0u) << report;
    EXPECT_NE(report.find(std::string(": ") + c.name + "\n"), std::string::npos) << report;
    // Later searches start from this position, or from the dump found after it, so they also
    // verify the order: trace, function dump, then hook output.
    std::size_t trace = report.find("\n\n----- Stack trace ----");
    ASSERT_NE(trace, std::string::npos) << report;
    EXPECT_NE(report.find(c.function, trace), std::string::npos) << report;
    std::size_t dump = report.find("----- Function dump ----", trace);
    ASSERT_NE(dump, std::string::npos) << report;
    // The source lines around the fault come from the line tables (none in a -g0 build).
    if (VQ_LINE_TABLES) {
      EXPECT_NE(report.find("ZCrashReportTest.cpp (line ", dump), std::string::npos) << report;
      std::size_t marker = report.find(std::string(c.marker ? c.marker : "") + "    <<-----\n", dump);
      EXPECT_NE(marker, std::string::npos) << report;
    }
    EXPECT_NE(report.find("emergency hook ran for signal " + std::to_string(c.signalNumber), dump),
              std::string::npos) << report;

    // The same report is kept in the error log, after its start line.
    std::string log = test::ReadFileText(logPath);
    EXPECT_EQ(log.rfind("Starting error log on: ", 0), 0u);
    if (VQ_LINE_TABLES) {
      EXPECT_NE(log.find(std::string(c.marker ? c.marker : "") + "    <<-----"), std::string::npos) << log;
    }
  }
}

// Standard error is a pipe nobody reads (a terminal that went away) and SIGPIPE has its
// default action: the report still reaches the error log, the hooks still run and the
// process still ends by the fault's own signal.
const char* g_hookFile = nullptr;

void FileHook(int sig) {
  // Standard error is unusable in this test, so the hook proves that it ran by writing to a file.
  int fd = os::OpenAppend(g_hookFile);
  char text[] = "hook ran for signal 00\n";
  // The prefix "hook ran for signal " is 20 characters long, so the digits are at 20 and 21. This
  // suits two-digit signals such as SIGSEGV, 11.
  text[20] = static_cast<char>('0' + sig / 10);
  text[21] = static_cast<char>('0' + sig % 10);
  os::WriteAll(fd, text, sizeof text - 1);
  os::CloseFd(fd);
}

TEST(ZCrashReportTest, ReportSurvivesStandardErrorBeingAClosedPipe) {
  test::TempDir dir;
  const std::string logPath = dir.File("error.log");
  const std::string hookPath = dir.File("hook.txt");
  g_hookFile = hookPath.c_str();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // An ignored SIGPIPE would be inherited through fork and hide the case under test, so the
    // default action is set explicitly.
    signal(SIGPIPE, SIG_DFL);
    int fds[2];
    if (pipe(fds) != 0) _exit(3);
    close(fds[0]);  // nobody reads
    dup2(fds[1], 2);
    StartErrorLog(true, logPath.c_str());
    if (!os::InstallFatalSignalHandlers(&ReportFatalSignal, nullptr)) _exit(4);
    os::AddEmergencyHook(&FileHook);
    FaultSegv();
    _exit(5);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  const std::string log = test::ReadFileText(logPath);
  EXPECT_NE(log.find("ACCESS_VIOLATION (write to 0000000000000010)"), std::string::npos) << log;
  if (VQ_LINE_TABLES) {
    EXPECT_NE(log.find("FAULT-LINE-SEGV    <<-----"), std::string::npos) << log;
  }
  // The hook appends to its file, so an exact match also shows that it ran only once.
  EXPECT_EQ(test::ReadFileText(hookPath), "hook ran for signal " + std::to_string(SIGSEGV) + "\n");
}

// A SIGSEGV another process sends is no memory fault: the report names the sender and shows
// no address taken from the signal (where its process id would be read as one).
TEST(ZCrashReportTest, SignalSentByAnotherProcessNamesTheSender) {
  test::TempDir dir;
  const std::string errPath = dir.File("sent.stderr");
  const std::string pidPath = dir.File("sender.pid");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    int fd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    if (!os::InstallFatalSignalHandlers(&ReportFatalSignal, nullptr)) _exit(4);
    // Held until the sender's id is written down, then taken.
    sigset_t segv, previous;
    sigemptyset(&segv);
    sigaddset(&segv, SIGSEGV);
    // While blocked, the signal stays pending. Without this the child could die before the
    // sender's id reached the file the parent reads.
    sigprocmask(SIG_BLOCK, &segv, &previous);
    pid_t sender = fork();
    if (sender < 0) _exit(6);
    if (sender == 0) {
      kill(getppid(), SIGSEGV);
      _exit(0);
    }
    const std::string text = std::to_string(sender);
    int pidFd = open(pidPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (write(pidFd, text.data(), text.size()) != ssize_t(text.size())) _exit(7);
    close(pidFd);
    // Restoring the mask delivers a signal that is already pending. If the sender has not run yet,
    // the sleep loop below waits for it.
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    for (int i = 0; i < 100; ++i) sleep(1);
    _exit(5);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  const std::string sender = test::ReadFileText(pidPath);
  ASSERT_FALSE(sender.empty());
  const std::string report = test::ReadFileText(errPath);
  EXPECT_NE(report.find(": ACCESS_VIOLATION, signal " + std::to_string(SIGSEGV) + " sent by process " + sender + "\n"),
            std::string::npos)
      << report;
  // Neither access phrase may appear, because a signal sent with kill carries no fault address.
  EXPECT_EQ(report.find("read from"), std::string::npos) << report;
  EXPECT_EQ(report.find("write to"), std::string::npos) << report;
  EXPECT_NE(report.find("----- Stack trace ----"), std::string::npos) << report;
}

}  // namespace
}  // namespace vq
