#include "platform/os/OsSignals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace vq::os {
namespace {

struct FaultCase {
  const char* what;
  int signalNumber;
  int code;
  std::uintptr_t address;
  long errorBits;
  std::uint32_t exceptionCode;
  int senderPid = 0;  // for a signal a process sent: si_pid, in place of an address
  unsigned senderUid = 1000;
};

TEST(OsSignalsTest, FaultsTranslateToExceptionCodes) {
  const std::uintptr_t sp = 0x7ffd00100000;
  const FaultCase cases[] = {
      {"write to 0x10", SIGSEGV, SEGV_MAPERR, 0x10, 2 | 4, kExceptionAccessViolation},
      {"read from 0x20", SIGSEGV, SEGV_ACCERR, 0x20, 4, kExceptionAccessViolation},
      {"touch below the stack pointer", SIGSEGV, SEGV_MAPERR, sp - 64, 6, kExceptionStackOverflow},
      {"misaligned", SIGBUS, BUS_ADRALN, 0x1001, 0, kExceptionDatatypeMisalignment},
      {"mapped past the file end", SIGBUS, BUS_ADRERR, 0x5000, 0, kExceptionInPageError},
      {"undefined opcode", SIGILL, ILL_ILLOPN, 0, 0, kExceptionIllegalInstruction},
      {"privileged opcode", SIGILL, ILL_PRVOPC, 0, 0, kExceptionPrivilegedInstruction},
      {"integer divide", SIGFPE, FPE_INTDIV, 0, 0, kExceptionIntDivideByZero},
      {"integer overflow", SIGFPE, FPE_INTOVF, 0, 0, kExceptionIntOverflow},
      {"float divide", SIGFPE, FPE_FLTDIV, 0, 0, kExceptionFltDivideByZero},
      {"float overflow", SIGFPE, FPE_FLTOVF, 0, 0, kExceptionFltOverflow},
      {"float underflow", SIGFPE, FPE_FLTUND, 0, 0, kExceptionFltUnderflow},
      {"float inexact", SIGFPE, FPE_FLTRES, 0, 0, kExceptionFltInexactResult},
      {"float invalid", SIGFPE, FPE_FLTINV, 0, 0, kExceptionFltInvalidOperation},
      {"abort", SIGABRT, SI_TKILL, 0, 0, kExceptionAbort, getpid()},
      // Sent by another process: its id, not a fault address, whatever the signal.
      {"SIGSEGV from kill", SIGSEGV, SI_USER, 0, 2, kExceptionAccessViolation, 4321},
      {"SIGSEGV from sigqueue", SIGSEGV, SI_QUEUE, 0, 2, kExceptionAccessViolation, 4322},
      {"SIGSEGV from tgkill", SIGSEGV, SI_TKILL, 0, 2, kExceptionAccessViolation, 4323},
      // Read as an address, this sender's ids would be a touch just below the stack pointer.
      {"SIGSEGV from kill, ids like a stack address", SIGSEGV, SI_USER, 0, 2, kExceptionAccessViolation, 0xFFFC0, 0x7ffd},
      {"SIGBUS from kill", SIGBUS, SI_USER, 0, 0, kExceptionInPageError, 4324},
      {"SIGFPE from kill", SIGFPE, SI_USER, 0, 0, kExceptionFltInvalidOperation, 4325},
  };
  for (const FaultCase& c : cases) {
    siginfo_t si;
    std::memset(&si, 0, sizeof(si));
    si.si_signo = c.signalNumber;
    si.si_code = c.code;
    if (c.senderPid) {
      si.si_pid = c.senderPid;
      si.si_uid = c.senderUid;
    } else {
      si.si_addr = reinterpret_cast<void*>(c.address);
    }
    ucontext_t uc;
    std::memset(&uc, 0, sizeof(uc));
    uc.uc_mcontext.gregs[REG_RIP] = 0x401000;
    uc.uc_mcontext.gregs[REG_RSP] = static_cast<greg_t>(sp);
    uc.uc_mcontext.gregs[REG_ERR] = c.errorBits;
    FatalSignalInfo info;
    DescribeFault(c.signalNumber, &si, &uc, info);
    EXPECT_EQ(info.exceptionCode, c.exceptionCode) << c.what;
    EXPECT_EQ(info.signalNumber, c.signalNumber) << c.what;
    EXPECT_EQ(info.exceptionAddress, reinterpret_cast<void*>(0x401000)) << c.what;
    EXPECT_EQ(info.sent, c.senderPid != 0) << c.what;
    EXPECT_EQ(info.senderPid, c.senderPid) << c.what;
    EXPECT_EQ(info.sentBySelf, c.senderPid == getpid()) << c.what;
    if (c.senderPid) {
      EXPECT_EQ(info.faultAddress, nullptr) << c.what;
      EXPECT_EQ(info.paramCount, 0) << c.what;
    } else if (c.exceptionCode == kExceptionAccessViolation) {
      ASSERT_EQ(info.paramCount, 2) << c.what;
      EXPECT_EQ(info.params[0], (c.errorBits & 2) ? 1u : 0u) << c.what;
      EXPECT_EQ(info.params[1], c.address) << c.what;
    }
  }
}

void HookA(int) {}
void HookB(int) {}

TEST(OsSignalsTest, EmergencyHooksAreBoundedAndUnique) {
  EXPECT_FALSE(AddEmergencyHook(nullptr));
  EXPECT_TRUE(AddEmergencyHook(&HookA));
  EXPECT_TRUE(AddEmergencyHook(&HookA));  // already there
  EXPECT_TRUE(AddEmergencyHook(&HookB));
  RemoveEmergencyHook(&HookA);
  RemoveEmergencyHook(&HookB);
}

TEST(OsSignalsTest, StackCaptureStartsAtTheGivenAddress) {
  void* frames[8];
  const int captureLine = __LINE__ + 1;
  int n = CaptureStackTrace(nullptr, frames, 8);
  ASSERT_GT(n, 1);
  // Starting from a known return address drops the frames above it.
  void* again[8];
  int m = CaptureStackTrace(frames[1], again, 8);
  ASSERT_GT(m, 0);
  EXPECT_EQ(again[0], frames[1]);
  SymbolInfo symbol;
  ASSERT_TRUE(LookupSymbol(frames[0], symbol));
  EXPECT_STREQ(symbol.module, "test_platform_os");
  // The crash report's source lines: the build records paths relative to the checkout (so a
  // compile cache serves any folder) and keeps only line tables; they must still name this
  // file, as a path that leads to it from the checkout, and the calling line. Without the
  // host's line-table reader, or in a build without line tables, there is nothing to check.
  if (!VQ_LINE_TABLES) GTEST_SKIP() << "built without line tables (VQ_DEBUG_INFO none)";
  if (access("/usr/bin/addr2line", X_OK) != 0) GTEST_SKIP() << "no addr2line";
  LineInfo line;
  ASSERT_EQ(LookupLines(const_cast<const void* const*>(frames), 1, true, &line), 1);
  const std::string file = line.file;
  const std::string tail = "tests/platform/os/OsSignalsTest.cpp";
  ASSERT_GE(file.size(), tail.size()) << file;
  EXPECT_EQ(file.substr(file.size() - tail.size()), tail) << file;
  EXPECT_NE(file[0], '/') << file;
  const char* checkout = std::getenv("VQ_SOURCE_DIR");
  ASSERT_NE(checkout, nullptr);
  EXPECT_EQ(access((std::string(checkout) + "/" + file).c_str(), R_OK), 0) << file;
  EXPECT_EQ(line.line, captureLine);
  EXPECT_NE(std::strstr(line.function, "StackCaptureStartsAtTheGivenAddress"), nullptr) << line.function;
}

}  // namespace
}  // namespace vq::os
