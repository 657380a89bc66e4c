/*
 * Answers questions about the running process from /proc and the C library, and sets up its signal
 * handling. SIGINT and SIGTERM only set a shared flag, which stays set until ClearQuitSignal, so
 * the program has to poll it.
 */
#include "platform/os/OsProcess.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace vq::os {

std::string GetExecutablePath() {
  std::vector<char> buffer(4096);
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  // readlink writes no terminating zero, so the length comes from its result.
  return std::string(buffer.data(), static_cast<std::size_t>(n));
}

bool IsDebuggerPresent() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // "TracerPid:" is 10 characters long and atoi skips the blank after it; a value of 0 means no
    // tracer.
    if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10) != 0;
  }
  return false;
}

std::string GetCurrentDirectory() {
  std::vector<char> buffer(4096);
  if (!getcwd(buffer.data(), buffer.size())) return {};
  return buffer.data();
}

const char* GetEnvironment(const char* name) { return std::getenv(name); }

}  // namespace vq::os

#include <signal.h>

namespace vq::os {

static volatile sig_atomic_t s_quitSignal = 0;

static void OnQuitSignal(int) { s_quitSignal = 1; }

void InstallQuitSignalHandlers() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = &OnQuitSignal;
  sigemptyset(&action.sa_mask);
  // Restartable system calls interrupted by the signal resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void IgnoreBrokenPipes() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}

bool QuitSignalReceived() { return s_quitSignal != 0; }
void ClearQuitSignal() { s_quitSignal = 0; }

}  // namespace vq::os
