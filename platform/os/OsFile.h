// Files and directories on the host. The engine speaks Windows-style paths: '\' and '/' are
// both separators, and a name that does not exist exactly is looked up without regard to
// case, component by component. Everything here takes such engine paths and maps them once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vq::os {

// '\' becomes '/'; runs of separators are kept (the host tolerates them).
std::string NormalizeSeparators(const char* path);

// The part of a path after its last separator ('\' or '/'), the whole path when it has none.
// Points into path; touches nothing else, so crash handlers may call it.
inline const char* FileNamePart(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  return name;
}

// Maps an engine path to an existing host path: exact components first, then a case-blind
// match in the parent folder. When the whole path cannot be matched, the result is the
// best-effort path (matched prefix + the rest as given), suitable for creating a new file.
// Returns true when the result names something that exists.
bool ResolvePath(const char* path, std::string& hostPath);

struct FileInfo {
  std::uint64_t size = 0;
  std::int64_t modifiedUnix = 0;  // seconds since 1970 (UTC)
  bool isDirectory = false;
};

bool GetFileInfo(const char* path, FileInfo& info);
bool FileExists(const char* path);       // a regular file
bool DirectoryExists(const char* path);  // a folder
bool RemoveFile(const char* path);
bool RenameFile(const char* from, const char* to);  // replaces an existing target
// Renames only when nothing (not even a link) is at `to`, decided by the host in the same
// step as the rename, so a target that appears meanwhile is never replaced. False with both
// names untouched when the target exists.
bool RenameNoReplace(const char* from, const char* to);
// Copies through a temporary file beside the target, renamed onto it at the end; with
// failIfExists the rename refuses an existing target (RenameNoReplace).
bool CopyFile(const char* from, const char* to, bool failIfExists);
bool CreateDirectory(const char* path);   // one level; true when it exists afterwards
bool CreateDirectories(const char* path); // every missing level
bool RemoveDirectory(const char* path);   // an empty folder

struct DirEntry {
  std::string name;
  bool isDirectory = false;
  std::uint64_t size = 0;
  std::int64_t modifiedUnix = 0;
};
// The entries of a folder, without "." and "..". False when it cannot be read.
bool ListDirectory(const char* path, std::vector<DirEntry>& entries);

// Changes the process's working folder. False when it does not exist.
bool SetCurrentDirectory(const char* path);

// Free bytes on the volume that holds the path, or -1.
std::int64_t DiskFreeSpace(const char* path);

enum class OpenMode {
  Read,       // existing file, read only
  Write,      // create or truncate, write only
  ReadWrite,  // existing file, read and write
  Append,     // create if missing, writes go to the end
  CreateNew,  // a file that must not exist yet (nor a link under its name); read and write
};

// An open host file. Moves, never copies; closes itself.
class OsFile {
 public:
  OsFile() = default;
  ~OsFile();
  OsFile(OsFile&& other) noexcept;
  OsFile& operator=(OsFile&& other) noexcept;
  OsFile(const OsFile&) = delete;
  OsFile& operator=(const OsFile&) = delete;

  bool Open(const char* path, OpenMode mode);
  void Close();
  bool IsOpen() const { return m_fd >= 0; }

  // Byte counts actually moved, or -1 on error.
  std::int64_t Read(void* buffer, std::uint64_t size);
  std::int64_t Write(const void* buffer, std::uint64_t size);
  std::int64_t ReadAt(std::uint64_t offset, void* buffer, std::uint64_t size) const;
  bool Seek(std::int64_t offset, int origin);  // origin 0 start, 1 current, 2 end
  std::int64_t Tell() const;
  std::int64_t Size() const;
  bool Flush();

 private:
  int m_fd = -1;
};

// Local calendar time (the host's time zone), as file times are shown to people and stored
// in archive entries.
struct LocalTime {
  int year = 1980;  // four digits
  int month = 1;    // 1-12
  int day = 1;      // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
};
bool UnixToLocalTime(std::int64_t unixSeconds, LocalTime& out);
std::int64_t LocalTimeToUnix(const LocalTime& local);
std::int64_t UnixNow();  // seconds since 1970 (UTC)

// A host path beside path (same folder, so renaming it onto path is atomic) under a name no
// one can predict: "<name>.<random>.tmp~". Creating it is left to the caller, exclusively.
std::string TempNameBeside(const char* path);
// Creates a new empty temporary file beside path, exclusively (OpenMode::CreateNew under a
// fresh TempNameBeside name, retried on a clash), so it is never an existing file or a link
// planted under a guessed name. tempPath receives its host path.
bool CreateTempBeside(const char* path, OsFile& file, std::string& tempPath);

// Reads a whole file; false when it cannot be opened or read completely.
bool ReadWholeFile(const char* path, std::vector<std::uint8_t>& bytes);
// Writes a whole file through a new temporary file beside it (CreateTempBeside) and a rename,
// so a failed write never loses the previous contents.
bool WriteFileAtomically(const char* path, const void* bytes, std::uint64_t size);

}  // namespace vq::os
