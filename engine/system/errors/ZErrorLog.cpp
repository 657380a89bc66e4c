#include "engine/system/errors/ZErrorLog.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "common/basic/ZLog.h"
#include "platform/os/OsFile.h"
#include "platform/os/OsSignals.h"

namespace vq {

namespace {

// Read by the fault handler, so a fixed buffer rather than a string.
char s_errorLogPath[1024];

}  // namespace

bool StartErrorLog(bool useTryCatchMainLoop, const char* path) {
  std::string host;
  if (path && path[0]) {
    os::ResolvePath(path, host);
  } else {
    std::string exe = os::ExecutablePath();
    std::size_t slash = exe.find_last_of('/');
    host = (slash == std::string::npos ? std::string() : exe.substr(0, slash + 1)) + "error.log";
  }
  if (host.size() >= sizeof(s_errorLogPath)) {
    Log("Error log path too long: %s", host.c_str());
    s_errorLogPath[0] = 0;
    return false;
  }
  std::memcpy(s_errorLogPath, host.c_str(), host.size() + 1);
  if (!useTryCatchMainLoop) return true;

  std::time_t now = std::time(nullptr);
  // ctime's text ends in its own line feed. Start-up runs on the main thread only.
  const char* stamp = std::ctime(&now);
  if (!stamp) stamp = "?\n";
  char line[128];
  int n = std::snprintf(line, sizeof(line), "Starting error log on: %s", stamp);
  os::OsFile file;
  if (!file.Open(s_errorLogPath, os::OpenMode::Write) || file.Write(line, static_cast<std::uint64_t>(n)) != n) {
    Log("Cannot start the error log %s", s_errorLogPath);
    return false;
  }
  return true;
}

const char* ErrorLogPath() { return s_errorLogPath; }

void ResetErrorLog() { s_errorLogPath[0] = 0; }

}  // namespace vq
