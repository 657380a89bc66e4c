// Debug output of the engine. Every line goes to one replaceable sink; the default sink
// writes to standard error. Formatting is always bounded: a line longer than the line
// buffer is cut, never overrun.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace vq {

constexpr std::size_t kLogLineMax = 2048;

// Receives one formatted line (without a trailing newline guarantee).
using LogSink = void (*)(const char* text, void* user);

// Installs a sink and returns the previous one; null restores the default stderr sink.
LogSink SetLogSink(LogSink sink, void* user = nullptr);

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogV(const char* format, va_list args);

}  // namespace vq
