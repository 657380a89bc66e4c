#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "platform/os/OsInstance.h"
#include "platform/os/OsPaths.h"
#include "platform/os/OsProcess.h"
#include "platform/os/OsThread.h"
#include "platform/os/OsTime.h"
#include "tests/support/VqTestSupport.h"

namespace vq::os {
namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) {
      m_had = true;
      m_old = old;
    }
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (m_had)
      setenv(m_name.c_str(), m_old.c_str(), 1);
    else
      unsetenv(m_name.c_str());
  }

 private:
  std::string m_name, m_old;
  bool m_had = false;
};

TEST(OsProcess, ExecutablePathAndDebuggerState) {
  std::string exe = GetExecutablePath();
  ASSERT_FALSE(exe.empty());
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
  for (const Case& c : cases) EXPECT_EQ(ParseUserDirsValue(c.text, "XDG_DOCUMENTS_DIR", "/home/u"), c.expected) << c.text;
}

TEST(OsPaths, DocumentsFolderFromSettingsElseHomeNeverRoot) {
  test::TempDir home;
  ScopedEnv envHome("HOME", home.Path().c_str());
  ScopedEnv envConfig("XDG_CONFIG_HOME", nullptr);
  ScopedEnv envDocs("XDG_DOCUMENTS_DIR", nullptr);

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
    ScopedEnv rootHome("HOME", "/");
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
    _exit(second.Acquire("Morlet", dir.Path().c_str()) == InstanceLockResult::kAlreadyRunning ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  OsInstanceLock again;
  EXPECT_EQ(again.Acquire("Morlet", dir.Path().c_str()), InstanceLockResult::kAlreadyRunning);
  first.Release();
  EXPECT_EQ(again.Acquire("Morlet", dir.Path().c_str()), InstanceLockResult::kAcquired);

  // Names that could leave the folder are refused.
  OsInstanceLock bad;
  EXPECT_EQ(bad.Acquire("../x", dir.Path().c_str()), InstanceLockResult::kUnavailable);
  EXPECT_EQ(bad.Acquire("", dir.Path().c_str()), InstanceLockResult::kUnavailable);
}

TEST(OsPaths, RuntimeFolderIsAPrivateFolder) {
  ScopedEnv env("XDG_RUNTIME_DIR", nullptr);
  std::string folder = UserRuntimeFolder();
  ASSERT_FALSE(folder.empty());
  struct stat st;
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, getuid());
}

TEST(OsThread, ThreadsEventsAndCriticalSection) {
  struct Shared {
    OsCriticalSection cs;
    OsEvent go{true, false};
    OsEvent done{true, false};
    int counter = 0;
  } shared;
  auto entry = [](void* user) {
    auto* s = static_cast<Shared*>(user);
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
  EXPECT_FALSE(shared.done.Wait(10));
  shared.go.Set();  // manual reset: releases both
  a.Join();
  b.Join();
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
  EXPECT_FALSE(event.Wait(5));
}

TEST(OsTime, CounterIsMonotonicAndSleepAdvancesIt) {
  std::int64_t a = 0, b = 0;
  ASSERT_TRUE(QueryPerformanceCounter(a));
  SleepMs(20);
  ASSERT_TRUE(QueryPerformanceCounter(b));
  double seconds = double(b - a) / double(PerformanceFrequency());
  EXPECT_GE(seconds, 0.019);
  EXPECT_LT(seconds, 2.0);
}

TEST(OsThread, AffinityPinsToOneAllowedProcessor) {
  std::uint64_t mask = ProcessAffinityMask();
  ASSERT_NE(mask, 0u);
  std::uint64_t lowest = mask & (~mask + 1);
  std::uint64_t before = CurrentThreadAffinity();
  ASSERT_TRUE(SetCurrentThreadAffinity(lowest));
  EXPECT_EQ(CurrentThreadAffinity(), lowest);
  EXPECT_EQ(ProcessAffinityMask(), mask);  // the process mask is not the thread's
  SetCurrentThreadAffinity(before);
}

}  // namespace
}  // namespace vq::os
