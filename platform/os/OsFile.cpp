/*
 * Maps engine paths onto a host file system that cares about letter case, and does file, folder
 * and time work on the result. Calls that take a path go through ResolvePath, which tries the
 * exact name, then a cache of earlier answers, then a walk that asks FindNoCase for each component
 * that does not match. Both caches are shared by the process's threads under one mutex. New file
 * contents are built in a temporary file beside the target, flushed, closed and only then renamed
 * onto it, so a reader sees the old file or the complete new one.
 */
#include "platform/os/OsFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/random.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <ctime>

namespace vq::os {

// A null path becomes an empty string, which ResolvePath then reports as not found.
std::string NormalizeSeparators(const char* path) {
  std::string out = path ? path : "";
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

// Uses lstat, so a link whose target is gone still counts as a taken name. RenameNoReplace and the
// CreateNew mode depend on that.
static bool HostExists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

// Folds ASCII letters only ('A' 65 becomes 'a' 97). Bytes of multi-byte characters pass unchanged,
// so accented letters must match exactly.
static std::string Lowered(const char* s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return out;
}

// Folder listings by lower-case name, kept while the folder's change time stays the same,
// so a case-blind lookup costs a stat and a hash probe instead of a folder scan.
namespace {
struct FolderListing {
  struct timespec changed;
  ino_t inode;
  // False while the folder's change time was recent when it was read: change times are
  // coarse, so a name added in the same tick would not show as a change. A miss in such a
  // listing reads the folder again.
  bool settled;
  std::unordered_map<std::string, std::string> names;  // lower case -> real name
};
// Guards both maps below. It is not recursive and FindNoCase locks it itself, so ResolvePath must
// not hold it while walking a path.
std::mutex g_listingMutex;
std::unordered_map<std::string, FolderListing> g_listings;
// Entries are hints: the host path is checked again before use and dropped when it no longer
// exists.
std::unordered_map<std::string, std::string> g_resolved;  // request -> host path
}  // namespace

// Finds `name` in folder `dir` without regard to case; fills `found` with the real name.
static bool FindNoCase(const std::string& dir, const std::string& name, std::string& found) {
  std::string folder = dir.empty() ? "." : dir;
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  std::lock_guard<std::mutex> lock(g_listingMutex);
  auto it = g_listings.find(folder);
  std::string key = Lowered(name.c_str());
  // The inode is compared as well because one key can come to mean another folder, as "." does
  // after SetCurrentDirectory.
  bool stale = it == g_listings.end() || it->second.inode != st.st_ino ||
               it->second.changed.tv_sec != st.st_mtim.tv_sec || it->second.changed.tv_nsec != st.st_mtim.tv_nsec;
  // A hit in an unsettled listing is still used; ResolvePath checks that the final path exists
  // before it reports success.
  if (!stale && !it->second.settled && !it->second.names.count(key)) stale = true;
  if (stale) {
    DIR* d = ::opendir(folder.c_str());
    if (!d) return false;
    // Bounds the cache by dropping it whole. This invalidates `it`, which is looked up again after
    // the scan.
    if (g_listings.size() > 4096) g_listings.clear();
    FolderListing& listing = g_listings[folder];
    // The time comes from the stat made before the scan. A name added during the scan changes the
    // folder's time again, so the next lookup sees a difference and rereads.
    listing.changed = st.st_mtim;
    listing.inode = st.st_ino;
    // Whole seconds are compared: a folder changed at second 100 and read at 102 is unsettled, at
    // 103 it is settled.
    listing.settled = ::time(nullptr) - st.st_mtim.tv_sec > 2;
    listing.names.clear();
    while (dirent* e = ::readdir(d)) listing.names.emplace(Lowered(e->d_name), e->d_name);
    ::closedir(d);
    it = g_listings.find(folder);
  }
  auto n = it->second.names.find(key);
  if (n == it->second.names.end()) return false;
  found = n->second;
  return true;
}

bool ResolvePath(const char* path, std::string& hostPath) {
  std::string p = NormalizeSeparators(path);
  // Set before any return, so callers that ignore the result still get a usable path.
  hostPath = p;
  if (p.empty()) return false;
  // An exact match wins over the cache, so a file created later under the requested spelling takes
  // precedence over an earlier case-blind answer.
  if (HostExists(p)) return true;
  {
    // Paths resolved before, checked to still exist.
    std::lock_guard<std::mutex> lock(g_listingMutex);
    auto hit = g_resolved.find(p);
    if (hit != g_resolved.end()) {
      if (HostExists(hit->second)) {
        hostPath = hit->second;
        return true;
      }
      g_resolved.erase(hit);
    }
  }

  // Walk component by component, keeping what matches.
  std::string out;
  std::size_t pos = 0;
  if (p[0] == '/') {
    out = "/";
    pos = 1;
  }
  // Once a component is missing, nothing below it can exist, so the rest is appended as given.
  // With only "data" on disk, "Data/New/A.txt" becomes "data/New/A.txt" and the call returns
  // false.
  bool allFound = true;
  while (pos <= p.size()) {
    std::size_t slash = p.find('/', pos);
    std::string comp = p.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    // Empty components come from doubled or trailing separators and add nothing to the path.
    if (!comp.empty()) {
      std::string candidate = out.empty() || out.back() == '/' ? out + comp : out + "/" + comp;
      if (allFound && !HostExists(candidate)) {
        std::string real;
        std::string dir = out.empty() ? std::string(".") : out;
        if (comp != "." && comp != ".." && FindNoCase(dir, comp, real)) {
          candidate = out.empty() || out.back() == '/' ? out + real : out + "/" + real;
        } else {
          allFound = false;
        }
      }
      out = candidate;
    }
    if (slash == std::string::npos) break;
    if (!out.empty() && out.back() != '/') out += '/';
    pos = slash + 1;
  }
  hostPath = out;
  // Only successful lookups are cached; a missing path is walked again each time, so a file
  // created later is found.
  if (!allFound || !HostExists(out)) return false;
  std::lock_guard<std::mutex> lock(g_listingMutex);
  if (g_resolved.size() > 16384) g_resolved.clear();
  g_resolved[p] = out;
  return true;
}

bool GetFileInfo(const char* path, FileInfo& info) {
  std::string host;
  // The result is ignored because stat decides. It follows links, so a link without a target fails
  // here although ResolvePath found it.
  ResolvePath(path, host);
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) return false;
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.modifiedUnix = static_cast<std::int64_t>(st.st_mtime);
  info.isDirectory = S_ISDIR(st.st_mode);
  return true;
}

bool FileExists(const char* path) {
  FileInfo info;
  return GetFileInfo(path, info) && !info.isDirectory;
}

bool DirectoryExists(const char* path) {
  FileInfo info;
  return GetFileInfo(path, info) && info.isDirectory;
}

bool RemoveFile(const char* path) {
  std::string host;
  if (!ResolvePath(path, host)) return false;
  return ::unlink(host.c_str()) == 0;
}

bool RenameFile(const char* from, const char* to) {
  std::string src, dst;
  if (!ResolvePath(from, src)) return false;
  // If the target exists under another letter case, dst is that existing name, so the file is
  // replaced and keeps its old spelling.
  ResolvePath(to, dst);
  return ::rename(src.c_str(), dst.c_str()) == 0;
}

bool RenameNoReplace(const char* from, const char* to) {
  std::string src, dst;
  if (!ResolvePath(from, src)) return false;
  if (ResolvePath(to, dst)) return false;  // taken, perhaps under another letter case
  if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return true;
  // These two errors mean that the file system or the kernel does not support the flag. Any other
  // error, a taken name included, is final.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system that cannot rename without replacing: a hard link is refused just as
  // atomically when the name is taken; then the old name goes.
  if (::link(src.c_str(), dst.c_str()) != 0) return false;
  // The file has two names at this point. If the old one cannot be removed, the new one is taken
  // back so that a failure leaves only the source name.
  if (::unlink(src.c_str()) != 0) {
    ::unlink(dst.c_str());
    return false;
  }
  return true;
}

bool CopyFile(const char* from, const char* to, bool failIfExists) {
  OsFile in;
  if (!in.Open(from, OpenMode::Read)) return false;
  std::string dst;
  // An early refusal that saves the copying. The rename at the end decides again, since the target
  // may appear meanwhile.
  if (ResolvePath(to, dst) && failIfExists) return false;
  OsFile out;
  std::string temp;
  if (!CreateTempBeside(dst.c_str(), out, temp)) return false;
  std::vector<char> buffer(1 << 16);
  bool ok = true;
  for (;;) {
    const std::int64_t n = in.Read(buffer.data(), buffer.size());
    // Zero is the end of the source and a good copy; a negative count is a read error.
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    if (out.Write(buffer.data(), static_cast<std::uint64_t>(n)) != n) {
      ok = false;
      break;
    }
  }
  ok = ok && out.Flush();
  out.Close();
  if (ok) ok = failIfExists ? RenameNoReplace(temp.c_str(), dst.c_str()) : RenameFile(temp.c_str(), dst.c_str());
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool CreateDirectory(const char* path) {
  std::string host;
  // An existing folder is success, an existing file under that name is failure.
  if (ResolvePath(path, host)) return DirectoryExists(host.c_str());
  // EEXIST covers another thread or process creating the folder between the lookup and this call.
  return ::mkdir(host.c_str(), 0777) == 0 || errno == EEXIST;
}

bool CreateDirectories(const char* path) {
  std::string p = NormalizeSeparators(path);
  // Tries each prefix that ends before a separator, then the whole path: "a/b/c" gives "a", "a/b",
  // "a/b/c". Starting at 1 skips a leading '/', and an empty path succeeds without doing anything.
  for (std::size_t i = 1; i <= p.size(); ++i) {
    if (i == p.size() || p[i] == '/') {
      std::string prefix = p.substr(0, i);
      if (!prefix.empty() && prefix.back() != ':' && !DirectoryExists(prefix.c_str()) &&
          !CreateDirectory(prefix.c_str()))
        return false;
    }
  }
  return true;
}

bool RemoveDirectory(const char* path) {
  std::string host;
  if (!ResolvePath(path, host)) return false;
  return ::rmdir(host.c_str()) == 0;
}

bool ListDirectory(const char* path, std::vector<DirEntry>& entries) {
  std::string host;
  if (!ResolvePath(path && *path ? path : ".", host)) return false;
  DIR* d = ::opendir(host.c_str());
  if (!d) return false;
  entries.clear();
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    DirEntry entry;
    entry.name = e->d_name;
    struct stat st;
    std::string full = host + "/" + e->d_name;
    // An entry that cannot be examined, such as a link without a target, is still listed with the
    // default size, time and type.
    if (::stat(full.c_str(), &st) == 0) {
      entry.isDirectory = S_ISDIR(st.st_mode);
      entry.size = static_cast<std::uint64_t>(st.st_size);
      entry.modifiedUnix = static_cast<std::int64_t>(st.st_mtime);
    }
    entries.push_back(std::move(entry));
  }
  ::closedir(d);
  return true;
}

bool SetCurrentDirectory(const char* path) {
  std::string host;
  if (!ResolvePath(path, host)) return false;
  return ::chdir(host.c_str()) == 0;
}

std::int64_t DiskFreeSpace(const char* path) {
  std::string host;
  ResolvePath(path && *path ? path : ".", host);
  struct statvfs vfs;
  if (::statvfs(host.c_str(), &vfs) != 0) return -1;
  // f_bavail counts blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096 bytes
  // give 4096000.
  return static_cast<std::int64_t>(vfs.f_bavail) * static_cast<std::int64_t>(vfs.f_frsize);
}

OsFile::~OsFile() { Close(); }

// The source is left at -1, so its destructor does not close the descriptor that moved here.
OsFile::OsFile(OsFile&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }

OsFile& OsFile::operator=(OsFile&& other) noexcept {
  if (this != &other) {
    Close();
    m_fd = other.m_fd;
    other.m_fd = -1;
  }
  return *this;
}

bool OsFile::Open(const char* path, OpenMode mode) {
  // The previous file is closed first, even when the new open then fails.
  Close();
  std::string host;
  bool exists = ResolvePath(path, host);
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::Read: flags |= O_RDONLY; break;
    case OpenMode::Write: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case OpenMode::ReadWrite: flags |= O_RDWR; break;
    case OpenMode::Append: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
    case OpenMode::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
  }
  if (!exists && (mode == OpenMode::Read || mode == OpenMode::ReadWrite)) return false;
  // O_EXCL only notices the exact spelling, so a name differing in case is refused here.
  // CreateTempBeside reads errno to tell a clash from other failures.
  if (exists && mode == OpenMode::CreateNew) {
    errno = EEXIST;  // taken, perhaps under another letter case
    return false;
  }
  m_fd = ::open(host.c_str(), flags, 0666);
  if (m_fd < 0) return false;
  struct stat st;
  // The host lets a folder be opened read-only, so folders are rejected after opening.
  if (::fstat(m_fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    Close();
    return false;
  }
  return true;
}

void OsFile::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

// Repeats short reads until the buffer is full or the file ends, so a count below size means end
// of file. An error after some bytes still returns -1, with the file position already advanced.
std::int64_t OsFile::Read(void* buffer, std::uint64_t size) {
  std::uint64_t done = 0;
  auto* out = static_cast<char*>(buffer);
  while (done < size) {
    ssize_t n = ::read(m_fd, out + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::uint64_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

std::int64_t OsFile::Write(const void* buffer, std::uint64_t size) {
  std::uint64_t done = 0;
  auto* in = static_cast<const char*>(buffer);
  while (done < size) {
    ssize_t n = ::write(m_fd, in + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // A zero count is treated as an error; retrying it could loop forever.
    if (n <= 0) return -1;
    done += static_cast<std::uint64_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

std::int64_t OsFile::ReadAt(std::uint64_t offset, void* buffer, std::uint64_t size) const {
  std::uint64_t done = 0;
  auto* out = static_cast<char*>(buffer);
  while (done < size) {
    // pread leaves the file position alone. With offset 100 and 30 bytes already read, the next
    // piece comes from 130.
    ssize_t n = ::pread(m_fd, out + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::uint64_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

bool OsFile::Seek(std::int64_t offset, int origin) {
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  return ::lseek(m_fd, static_cast<off_t>(offset), whence) >= 0;
}

std::int64_t OsFile::Tell() const { return ::lseek(m_fd, 0, SEEK_CUR); }

std::int64_t OsFile::Size() const {
  struct stat st;
  if (::fstat(m_fd, &st) != 0) return -1;
  return st.st_size;
}

bool OsFile::Flush() { return ::fsync(m_fd) == 0; }

bool ReadWholeFile(const char* path, std::vector<std::uint8_t>& bytes) {
  OsFile f;
  if (!f.Open(path, OpenMode::Read)) return false;
  std::int64_t size = f.Size();
  if (size < 0) return false;
  bytes.resize(static_cast<std::size_t>(size));
  // A file that shrinks after its size was taken yields fewer bytes and fails; bytes added after
  // that are not read.
  return f.Read(bytes.data(), bytes.size()) == size;
}

std::string TempNameBeside(const char* path) {
  static std::atomic<std::uint64_t> s_counter{0};
  std::uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits)) {
    // No entropy source: still unique within this process and hard to guess from outside;
    // the exclusive create catches whatever clash remains.
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    bits = static_cast<std::uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(::getpid());
  }
  // The multiplier is odd, so successive counter values change the low 48 bits differently even if
  // the bits above repeat.
  bits ^= s_counter.fetch_add(1) * 0xBF58476D1CE4E5B9ull;
  std::string host;
  ResolvePath(path, host);
  char suffix[32];
  // Keeps 48 bits as 12 hex digits: 0x1A gives ".00000000001a.tmp~", 18 characters, which fits the
  // buffer.
  std::snprintf(suffix, sizeof suffix, ".%012llx.tmp~", static_cast<unsigned long long>(bits & 0xFFFFFFFFFFFFull));
  return host + suffix;
}

bool CreateTempBeside(const char* path, OsFile& file, std::string& tempPath) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    tempPath = TempNameBeside(path);
    if (file.Open(tempPath.c_str(), OpenMode::CreateNew)) return true;
    // Only a name clash is worth a new name; a missing folder or denied access would fail again.
    if (errno != EEXIST) break;
  }
  tempPath.clear();
  return false;
}

bool WriteFileAtomically(const char* path, const void* bytes, std::uint64_t size) {
  std::string host;
  ResolvePath(path, host);
  std::string temp;
  {
    OsFile f;
    if (!CreateTempBeside(host.c_str(), f, temp)) return false;
    // The flush must precede the rename, or a crash could leave the final name on contents that
    // never reached the disk.
    if (f.Write(bytes, size) != static_cast<std::int64_t>(size) || !f.Flush()) {
      f.Close();
      ::unlink(temp.c_str());
      return false;
    }
  }
  if (::rename(temp.c_str(), host.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

bool UnixToLocalTime(std::int64_t unixSeconds, LocalTime& out) {
  time_t t = static_cast<time_t>(unixSeconds);
  struct tm tmv;
  if (!::localtime_r(&t, &tmv)) return false;
  out.year = tmv.tm_year + 1900;
  out.month = tmv.tm_mon + 1;
  out.day = tmv.tm_mday;
  out.hour = tmv.tm_hour;
  out.minute = tmv.tm_min;
  out.second = tmv.tm_sec;
  return true;
}

std::int64_t LocalTimeToUnix(const LocalTime& local) {
  struct tm tmv = {};
  tmv.tm_year = local.year - 1900;
  tmv.tm_mon = local.month - 1;
  tmv.tm_mday = local.day;
  tmv.tm_hour = local.hour;
  tmv.tm_min = local.minute;
  tmv.tm_sec = local.second;
  // A negative value lets mktime work out whether daylight saving time applies on that date.
  tmv.tm_isdst = -1;
  // mktime returns -1 for a time it cannot represent, the same value as one second before 1970.
  return static_cast<std::int64_t>(::mktime(&tmv));
}

std::int64_t UnixNow() { return static_cast<std::int64_t>(::time(nullptr)); }

}  // namespace vq::os
