/*
 * Supports the tests with scratch folders, captured assertions and logs, process limits, file
 * reading and shell commands on Linux. The scoped classes change process-wide state in their
 * constructors and undo it in their destructors, so their lifetimes must nest around the code
 * under test. The free functions report failure through their results, whereas the constructors
 * throw.
 */
#include "tests/support/VqTestSupport.h"

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"

namespace vq::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vqtest-XXXXXX").string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  // mkdtemp writes the chosen name over the X's, so it needs a writable buffer with a terminating
  // zero.
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  m_path = buf.data();
}

TempDir::~TempDir() {
  // The error_code form reports a failed removal without throwing, which a destructor must not do.
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

std::string TempDir::Write(const std::string& name, const std::string& contents) const {
  std::filesystem::path p = std::filesystem::path(m_path) / name;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << contents;
  return p.string();
}

static void ThrowingHandler(const char* condition, const char* message, const char* file, int line) {
  std::ostringstream s;
  // A null message drops its colon as well: "x > 0 (a.cpp:12)" against "x > 0: too small
  // (a.cpp:12)".
  s << condition << (message ? ": " : "") << (message ? message : "") << " (" << file << ":" << line << ")";
  throw AssertionFailure(s.str());
}

// One slot for the process, so two ScopedAssertThrow objects must not be alive together.
static AssertHandler g_previousHandler;
ScopedAssertThrow::ScopedAssertThrow() { g_previousHandler = SetAssertHandler(&ThrowingHandler); }
ScopedAssertThrow::~ScopedAssertThrow() { SetAssertHandler(g_previousHandler); }

// The sink gets `this` as its user pointer, so the object must stay at its address while it
// captures.
ScopedLogCapture::ScopedLogCapture() { SetLogSink(&Sink, this); }
ScopedLogCapture::~ScopedLogCapture() { SetLogSink(nullptr); }
void ScopedLogCapture::Sink(const char* text, void* user) {
  static_cast<ScopedLogCapture*>(user)->m_lines.emplace_back(text);
}
bool ScopedLogCapture::Contains(const std::string& fragment) const {
  for (const auto& l : m_lines)
    if (l.find(fragment) != std::string::npos) return true;
  return false;
}

ScopedFileSizeLimit::ScopedFileSizeLimit(std::uint64_t bytes) {
  struct rlimit limit;
  ::getrlimit(RLIMIT_FSIZE, &limit);
  m_previousLimit = limit.rlim_cur;
  // Ignored before the limit drops, so an oversized write returns an error instead of raising a
  // fatal signal.
  m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  limit.rlim_cur = bytes;
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit failed");
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
  struct rlimit limit;
  ::getrlimit(RLIMIT_FSIZE, &limit);
  // Only the soft limit was lowered; the hard one is untouched, so raising it back needs no
  // privilege.
  limit.rlim_cur = m_previousLimit;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, m_previousHandler);
}

// Either the nice limit or the capability alone would allow a raise, so both are taken away. An
// exception leaving `fn` ends the program, as it runs on a std::thread.
bool RunWithoutNicePrivilege(const std::function<void()>& fn) {
  struct rlimit previous {};
  if (::getrlimit(RLIMIT_NICE, &previous) != 0) return false;
  struct rlimit none = previous;
  none.rlim_cur = 0;
  if (::setrlimit(RLIMIT_NICE, &none) != 0) return false;
  bool ran = false;
  // Capabilities are the calling thread's own: dropping one here leaves the rest of the
  // process as it was.
  std::thread worker([&] {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return;
    // Capabilities lie in 32-bit words: CAP_SYS_NICE is 23, so word 0, bit 23.
    data[CAP_SYS_NICE / 32].effective &= ~(1u << (CAP_SYS_NICE % 32));
    if (::syscall(SYS_capset, &header, data) != 0) return;
    // Set before the call: the result says that `fn` was run, not how it went.
    ran = true;
    fn();
  });
  // The join must come before the limit is restored and before `ran` is read.
  worker.join();
  ::setrlimit(RLIMIT_NICE, &previous);
  return ran;
}

bool LimitAddressSpaceGrowth(std::uint64_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
  (void)bytes;
  return false;
#else
  // The first field of statm: the address space mapped now, in pages.
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  if (!(statm >> pages)) return false;
  struct rlimit limit;
  if (::getrlimit(RLIMIT_AS, &limit) != 0) return false;
  // With 1000 pages of 4096 bytes mapped and `bytes` 1048576, the limit is 5144576.
  limit.rlim_cur = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) + bytes;
  return ::setrlimit(RLIMIT_AS, &limit) == 0;
#endif
}

std::string SourceDir() {
  const char* dir = std::getenv("VQ_SOURCE_DIR");
  return dir ? dir : VQ_SOURCE_DIR_DEFAULT;
}

// A file that cannot be opened gives an empty result, just like an empty file.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string RunCommand(const std::string& command, int* exitCode) {
  std::string out;
  int rc = -1;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    rc = ::pclose(p);
  }
  // pclose gives a wait status, not the exit code: exit 3 arrives as 768 and is unpacked to 3,
  // while death by a signal gives -1.
  if (exitCode) *exitCode = rc != -1 && WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

}  // namespace vq::test
