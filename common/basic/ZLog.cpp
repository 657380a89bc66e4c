/*
 * Formats each message into a fixed stack buffer, then passes it to the current sink while holding
 * one mutex, so sink calls from different threads run one at a time and a sink is never swapped
 * during a call.
 */
#include "common/basic/ZLog.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace vq {

// A line standard error refuses (a closed pipe) is lost; the next one is tried afresh.
static void DefaultSink(const char* text, void*) {
  std::fputs(text, stderr);
  std::size_t n = std::strlen(text);
  if (n == 0 || text[n - 1] != '\n') std::fputc('\n', stderr);
  if (std::ferror(stderr)) std::clearerr(stderr);
}

static std::mutex g_logMutex;
static LogSink g_sink = &DefaultSink;
static void* g_sinkUser = nullptr;

LogSink SetLogSink(LogSink sink, void* user) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  LogSink previous = g_sink;
  g_sink = sink ? sink : &DefaultSink;
  g_sinkUser = sink ? user : nullptr;
  // The default sink is reported as null, which restores it when passed back in.
  return previous == &DefaultSink ? nullptr : previous;
}

void LogV(const char* format, va_list args) {
  char line[kLogLineMax];
  std::vsnprintf(line, sizeof line, format, args);
  // The sink runs with this mutex held, so it must not itself call Log or SetLogSink.
  std::lock_guard<std::mutex> lock(g_logMutex);
  g_sink(line, g_sinkUser);
}

void Log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogV(format, args);
  va_end(args);
}

}  // namespace vq
