// Shared test fixtures: scratch folders, assertion capture, source-tree paths.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vq::test {

// A fresh folder under the system temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return m_path; }
  // Path of a name inside the folder ("a/b.txt" -> "<dir>/a/b.txt").
  std::string File(const std::string& name) const { return m_path + "/" + name; }
  // Writes a file (creating folders on the way) and returns its path.
  std::string Write(const std::string& name, const std::string& contents) const;

 private:
  std::string m_path;
};

// Thrown by the assertion handler that ScopedAssertThrow installs.
struct AssertionFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// While alive, a failed VQ_ASSERT throws AssertionFailure instead of stopping the program,
// so `EXPECT_THROW(op(), vq::test::AssertionFailure)` tests a programming-error check.
class ScopedAssertThrow {
 public:
  ScopedAssertThrow();
  ~ScopedAssertThrow();
};

// Collects every log line while alive.
class ScopedLogCapture {
 public:
  ScopedLogCapture();
  ~ScopedLogCapture();
  const std::vector<std::string>& Lines() const { return m_lines; }
  bool Contains(const std::string& fragment) const;

 private:
  static void Sink(const char* text, void* user);
  std::vector<std::string> m_lines;
};

// While alive, no file of this process can grow past `bytes`: a write beyond it fails (the
// signal that would end the process is ignored meanwhile). Makes a save fail partway
// without special folders or permissions, which a test running as root would bypass.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(std::uint64_t bytes);
  ~ScopedFileSizeLimit();
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  std::uint64_t m_previousLimit;
  void (*m_previousHandler)(int);
};

// Runs `fn` on a thread of its own that may not lower any thread's nice value (raise its
// priority): the privilege to do so is dropped from that thread alone and the process's nice
// limit is 0 while it runs (both as before afterwards). Threads `fn` starts inherit the
// restriction. False, without running `fn`, when the restriction cannot be put in place.
bool RunWithoutNicePrivilege(const std::function<void()>& fn);

// Lets this process map at most `bytes` more address space than it holds now, for good: an
// allocation past that fails (std::bad_alloc). For a child process of a death test; false
// where the limit cannot be set or read, or in the address sanitizer build, whose shadow
// memory needs an unbounded address space.
bool LimitAddressSpaceGrowth(std::uint64_t bytes);

// The source tree's root (tests run from the build tree).
std::string SourceDir();

std::vector<std::uint8_t> ReadFileBytes(const std::string& path);
std::string ReadFileText(const std::string& path);

// Runs a shell command and returns what it wrote to standard output. *exitCode (when given)
// is its exit status, or -1 when it could not be started or did not exit normally.
std::string RunCommand(const std::string& command, int* exitCode = nullptr);

}  // namespace vq::test
