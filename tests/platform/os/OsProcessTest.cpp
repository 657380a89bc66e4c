/*
 * Exercises process, path, instance lock, thread, clock and processor affinity calls against the
 * real system. The path tests point environment variables at temporary folders, so the result does
 * not depend on the user's own settings. The lock test forks to get a second process, and the
 * thread test shares one struct between two workers that are joined before it goes out of scope.
 * Affinity results are compared with the kernel's own list, and the pinned thread gets its earlier
 * set back at the end.
 */
#include <gtest/gtest.h>
#include <sched.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/OsFile.h"
#include "platform/os/OsInstance.h"
#include "platform/os/OsPaths.h"
#include "platform/os/OsProcess.h"
#include "platform/os/OsThread.h"
#include "platform/os/OsTime.h"
#include "tests/support/VqScopedEnv.h"
#include "tests/support/VqTestSupport.h"

namespace vq::os {
namespace {

TEST(OsProcess, ExecutablePathAndDebuggerState) {
  std::string exe = GetExecutablePath();
  ASSERT_FALSE(exe.empty());
  // The running binary's name is expected here, so renaming the test program breaks this check.
  EXPECT_NE(exe.find("test_platform_os"), std::string::npos);
  EXPECT_FALSE(IsDebuggerPresent());  // the test runner does not trace us
  EXPECT_FALSE(GetCurrentDirectory().empty());
}

TEST(OsPaths, UserDirsValueParsing) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n", "/home/u/Documents"},
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"/data/docs/\"\n", "/data/docs"},
      {"XDG_DOCUMENTS_DIR=$HOME/Documents\n", ""},     // unquoted: malformed
      {"XDG_DOCUMENTS_DIR=\"relative/docs\"\n", ""},   // neither absolute nor $HOME
      {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", ""},
      {"", ""},
  };
  // $HOME is replaced by the last argument, so "$HOME/Documents" gives "/home/u/Documents". A
  // trailing slash is dropped, other keys are passed over, and a missing or malformed value gives
  // an empty string.
  for (const Case& c : cases) EXPECT_EQ(ParseUserDirsValue(c.text, "XDG_DOCUMENTS_DIR", "/home/u"), c.expected) << c.text;
}

TEST(OsPaths, DocumentsFolderFromSettingsElseHomeNeverRoot) {
  test::TempDir home;
  test::ScopedEnv envHome("HOME", home.Path().c_str());
  test::ScopedEnv envConfig("XDG_CONFIG_HOME", nullptr);
  test::ScopedEnv envDocs("XDG_DOCUMENTS_DIR", nullptr);

  // No settings file: the home folder.
  EXPECT_EQ(UserDocumentsFolder(), home.Path());

  // Settings naming a folder that does not exist: still the home folder.
  home.Write(".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
  EXPECT_EQ(UserDocumentsFolder(), home.Path());

  // Once it exists, the settings win.
  mkdir(home.File("Papers").c_str(), 0700);
  EXPECT_EQ(UserDocumentsFolder(), home.File("Papers"));

  // A settings file that says "/" is never taken, nor a home of "/".
  home.Write(".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/\"\n");
  EXPECT_EQ(UserDocumentsFolder(), home.Path());
  {
    test::ScopedEnv rootHome("HOME", "/");
    // Only the root is ruled out here; which folder is used instead is left open.
    EXPECT_NE(UserDocumentsFolder(), "/");
    EXPECT_NE(HomeFolder(), "/");
  }
}

TEST(OsInstance, SecondHolderIsRefusedUntilTheFirstReleases) {
  test::TempDir dir;
  OsInstanceLock first;
  ASSERT_EQ(first.Acquire("Morlet", dir.Path().c_str()), InstanceLockResult::kAcquired);

  // Another process must see it held (flock locks are per open file, so a child also counts).
  pid_t child = fork();
  if (child == 0) {
    OsInstanceLock second;
    // The child reports through its exit status, 0 meaning the lock was refused. _exit skips the
    // exit handlers and stdio buffers inherited from the parent, which would otherwise run or be
    // flushed twice.
    _exit(second.Acquire("Morlet", dir.Path().c_str()) == InstanceLockResult::kAlreadyRunning ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  OsInstanceLock again;
  EXPECT_EQ(again.Acquire("Morlet", dir.Path().c_str()), InstanceLockResult::kAlreadyRunning);
  first.Release();
  // The object that was refused a moment ago can acquire once the holder releases, so a failed
  // attempt leaves it usable.
  EXPECT_EQ(again.Acquire("Morlet", dir.Path().c_str()), InstanceLockResult::kAcquired);

  // Names that could leave the folder are refused.
  OsInstanceLock bad;
  EXPECT_EQ(bad.Acquire("../x", dir.Path().c_str()), InstanceLockResult::kUnavailable);
  EXPECT_EQ(bad.Acquire("", dir.Path().c_str()), InstanceLockResult::kUnavailable);
}

TEST(OsPaths, CacheFolderFromTheEnvironmentElseBelowHome) {
  test::TempDir home;
  test::ScopedEnv envHome("HOME", home.Path().c_str());
  {
    test::ScopedEnv envCache("XDG_CACHE_HOME", (home.Path() + "/elsewhere/").c_str());
    EXPECT_EQ(UserCacheFolder(), home.File("elsewhere"));  // made, without the trailing '/'
    EXPECT_TRUE(DirectoryExists(home.File("elsewhere").c_str()));
  }
  // Unset or relative: the home's .cache, made private.
  for (const char* value : {static_cast<const char*>(nullptr), "relative/cache"}) {
    test::ScopedEnv envCache("XDG_CACHE_HOME", value);
    // Both rounds share one home: the first finds no .cache there, the second meets the folder
    // already made.
    EXPECT_EQ(UserCacheFolder(), home.File(".cache"));
    struct stat st;
    ASSERT_EQ(lstat(home.File(".cache").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
}

TEST(OsPaths, RuntimeFolderIsAPrivateFolder) {
  test::ScopedEnv env("XDG_RUNTIME_DIR", nullptr);
  std::string folder = UserRuntimeFolder();
  ASSERT_FALSE(folder.empty());
  struct stat st;
  // lstat does not follow links, so a symbolic link to a folder would fail the directory check
  // below.
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, getuid());
}

TEST(OsThread, ThreadsEventsAndCriticalSection) {
  struct Shared {
    OsCriticalSection cs;
    // The first argument selects manual reset, the second the starting state: both events begin
    // unset.
    OsEvent go{true, false};
    OsEvent done{true, false};
    int counter = 0;
  } shared;
  auto entry = [](void* user) {
    auto* s = static_cast<Shared*>(user);
    // Both workers wait here, so they start together and contend for the lock.
    s->go.Wait();
    for (int i = 0; i < 10000; ++i) {
      OsLockGuard lock(s->cs);
      OsLockGuard again(s->cs);  // recursive entry by the owner
      ++s->counter;
    }
    s->done.Set();
  };
  OsThread a, b;
  ASSERT_TRUE(a.Start(entry, &shared));
  ASSERT_TRUE(b.Start(entry, &shared));
  // No worker can pass the first event yet, so this wait has to time out.
  EXPECT_FALSE(shared.done.Wait(10));
  shared.go.Set();  // manual reset: releases both
  a.Join();
  b.Join();
  // Two workers add 10000 each. The counter is a plain int, so a lock that failed to exclude could
  // lose increments and leave the sum short.
  EXPECT_EQ(shared.counter, 20000);
  EXPECT_TRUE(shared.done.Wait(0));
  EXPECT_TRUE(shared.done.Wait(0));  // manual reset stays set
}

TEST(OsThread, AutomaticResetEventReleasesOneWait) {
  OsEvent event(false, true);
  EXPECT_TRUE(event.Wait(0));
  EXPECT_FALSE(event.Wait(0));  // cleared by the first wait
  event.Set();
  event.Reset();
  // The reset withdrew the signal before anyone waited, so nothing is left to consume.
  EXPECT_FALSE(event.Wait(5));
}

TEST(OsTime, CounterIsMonotonicAndSleepAdvancesIt) {
  std::int64_t a = 0, b = 0;
  ASSERT_TRUE(QueryPerformanceCounter(a));
  SleepMs(20);
  ASSERT_TRUE(QueryPerformanceCounter(b));
  // Ticks divided by ticks per second give seconds. The lower bound sits 1 ms under the 20 ms
  // sleep, and the wide upper one tolerates a busy machine while still catching a badly wrong
  // frequency.
  double seconds = double(b - a) / double(PerformanceFrequency());
  EXPECT_GE(seconds, 0.019);
  EXPECT_LT(seconds, 2.0);
}

// The processor numbers of the kernel's own list, "0-3,8,10-11".
std::vector<int> AllowedListOfThisProcess() {
  std::ifstream status("/proc/self/status");
  std::string line;
  std::vector<int> out;
  while (std::getline(status, line)) {
    if (line.rfind("Cpus_allowed_list:", 0) != 0) continue;
    // The label is 18 characters long; the whitespace after it is skipped by stoi.
    std::stringstream items(line.substr(18));
    std::string item;
    while (std::getline(items, item, ',')) {
      const std::size_t dash = item.find('-');
      // stoi stops at the dash, so "10-11" gives 10 here and 11 below, while a lone "8" is a range
      // of one.
      const int first = std::stoi(item);
      const int last = dash == std::string::npos ? first : std::stoi(item.substr(dash + 1));
      for (int p = first; p <= last; ++p) out.push_back(p);
    }
  }
  return out;
}

TEST(OsThread, AffinitySetsCoverProcessorsAbove63) {
  // Mask words hold 64 bits, so 63 and 64 fall on either side of a word boundary, and 299 is the
  // last processor a set of 300 can hold. Results are expected in ascending order.
  const std::vector<std::vector<int>> cases = {{0}, {3, 5}, {63, 64}, {64, 65, 130, 299}, {}};
  for (const std::vector<int>& processors : cases) {
    cpu_set_t* set = CPU_ALLOC(300);
    const std::size_t size = CPU_ALLOC_SIZE(300);
    // CPU_ALLOC does not clear the memory, so stray bits would show up as processors without this.
    CPU_ZERO_S(size, set);
    for (int p : processors) CPU_SET_S(p, size, set);
    EXPECT_EQ(ProcessorsInSet(set, size), processors) << ::testing::PrintToString(processors);
    CPU_FREE(set);
  }
}

TEST(OsThread, AffinityPinsToOneAllowedProcessor) {
  const std::vector<int> allowed = ProcessProcessors();
  ASSERT_FALSE(allowed.empty());
  EXPECT_EQ(allowed, AllowedListOfThisProcess());
  // Kept so that later tests on this thread do not inherit the pin.
  const std::vector<int> before = CurrentThreadProcessors();
  ASSERT_TRUE(SetCurrentThreadProcessors({allowed.back()}));
  EXPECT_EQ(CurrentThreadProcessors(), std::vector<int>{allowed.back()});
  EXPECT_EQ(ProcessProcessors(), allowed);  // the process's set is not the thread's
  EXPECT_FALSE(SetCurrentThreadProcessors({}));
  EXPECT_FALSE(SetCurrentThreadProcessors({-1}));
  EXPECT_FALSE(SetCurrentThreadProcessors({100000}));  // no such processor here
  // The three refused requests must leave the earlier pin in force.
  EXPECT_EQ(CurrentThreadProcessors(), std::vector<int>{allowed.back()});
  ASSERT_TRUE(SetCurrentThreadProcessors(before));
  EXPECT_EQ(CurrentThreadProcessors(), before);
}

}  // namespace
}  // namespace vq::os
