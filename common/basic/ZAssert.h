// Programming-error checks. A failed assertion means a container, registry or engine
// operation was misused (index out of range, foreign address, stale handle, second
// singleton). It is on in every build. The handler is replaceable so tests can turn a
// failure into an exception; the default handler prints the failure and stops the program.
#pragma once

namespace vq {

// Called with the failed condition text and its source position. Must not return for the
// default behaviour; a test handler may throw instead.
using AssertHandler = void (*)(const char* condition, const char* message, const char* file, int line);

// Installs a handler and returns the previous one; null restores the default.
AssertHandler SetAssertHandler(AssertHandler handler);

[[noreturn]] void AssertFailed(const char* condition, const char* message, const char* file, int line);

}  // namespace vq

#define VQ_ASSERT(cond) \
  ((cond) ? (void)0 : ::vq::AssertFailed(#cond, nullptr, __FILE__, __LINE__))
#define VQ_ASSERT_MSG(cond, msg) \
  ((cond) ? (void)0 : ::vq::AssertFailed(#cond, (msg), __FILE__, __LINE__))
#define VQ_FATAL(msg) ::vq::AssertFailed("fatal", (msg), __FILE__, __LINE__)
