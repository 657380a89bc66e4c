/*
 * Sends each failed assertion to one atomically swappable handler and aborts if that handler
 * returns, so a handler that wants to go on has to throw.
 */
#include "common/basic/ZAssert.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace vq {

static void DefaultAssertHandler(const char* condition, const char* message, const char* file, int line) {
  std::fprintf(stderr, "Assertion failed: %s%s%s (%s:%d)\n", condition, message ? ": " : "",
               message ? message : "", file, line);
  std::fflush(stderr);
  std::abort();
}

static std::atomic<AssertHandler> g_assertHandler{&DefaultAssertHandler};

AssertHandler SetAssertHandler(AssertHandler handler) {
  // Null stands for the default handler both going in and coming out, so passing the returned
  // value back later restores what was installed.
  AssertHandler previous = g_assertHandler.exchange(handler ? handler : &DefaultAssertHandler);
  return previous == &DefaultAssertHandler ? nullptr : previous;
}

void AssertFailed(const char* condition, const char* message, const char* file, int line) {
  g_assertHandler.load()(condition, message, file, line);
  // A handler that returns has not stopped the program; the caller cannot go on safely.
  std::abort();
}

}  // namespace vq
