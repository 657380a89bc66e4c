/*
 * Gives the engine its disk files, save games, save slots and built-in modules on top of the os
 * layer. Lookups by path ask the mounted archives first unless diskOnly is set, then turn to the
 * disk, while writes go straight to the disk. Handles are heap-allocated OsFile objects that must
 * go back through CloseHandle. Both kinds of save check the name, build a path and hand the data
 * to WriteFile, which puts a finished temporary file in place of the old one. Modules have to be
 * registered before they are loaded, and loads are counted by file name.
 */
#include "engine/system/_wintel/ZSysFileWintel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"
#include "platform/os/OsFile.h"
#include "platform/os/OsProcess.h"

namespace vq {

// ---- built-in modules ----

static std::vector<const ZBuiltinModule*>& BuiltinModules() {
  // Built on first use, so a module may register itself from a static initializer in another
  // source file whatever order those run in.
  static std::vector<const ZBuiltinModule*> s_modules;
  return s_modules;
}

// Keeps the pointer and copies nothing, so the module and its strings must live as long as the
// table is used. Names are compared case-blind because LoadModule looks them up the same way; two
// entries differing only in case would be ambiguous there.
void RegisterBuiltinModule(const ZBuiltinModule* module) {
  VQ_ASSERT(module && module->fileName);
  for (const ZBuiltinModule* m : BuiltinModules())
    VQ_ASSERT_MSG(CompareNoCase(m->fileName, module->fileName) != 0, "built-in module registered twice");
  BuiltinModules().push_back(module);
}

// ---- handles ----

static os::OsFile* FileOf(ZFileHandle h) { return static_cast<os::OsFile*>(h); }

// Shared by the four open methods, which differ only in the mode they pass. A null path or a
// failed open gives null with the OsFile already deleted, so a caller has something to close only
// when it gets a handle.
static ZFileHandle OpenHandle(const char* path, os::OpenMode mode) {
  if (!path) return nullptr;
  auto* f = ZNEW os::OsFile();
  if (!f->Open(path, mode)) {
    ZDelete(f);
    return nullptr;
  }
  if (mode == os::OpenMode::Append) f->Seek(0, 2);
  return f;
}

ZSysFileWintel::ZSysFileWintel() {
  VQ_ASSERT_MSG(!g_pSysFile, "a second file system object");
  g_pSysFile = this;
}

// The global is still set while the archives are unmounted, and it is cleared only if it points at
// this object, so another instance's registration is left alone.
ZSysFileWintel::~ZSysFileWintel() {
  m_modules.clear();
  UnmountAll();
  if (g_pSysFile == this) g_pSysFile = nullptr;
}

ZFileHandle ZSysFileWintel::OpenRead(const char* path) { return OpenHandle(path, os::OpenMode::Read); }
ZFileHandle ZSysFileWintel::OpenAppend(const char* path) { return OpenHandle(path, os::OpenMode::Append); }
ZFileHandle ZSysFileWintel::OpenRandomRead(const char* path) { return OpenHandle(path, os::OpenMode::Read); }
ZFileHandle ZSysFileWintel::CreateWrite(const char* path) { return OpenHandle(path, os::OpenMode::Write); }

// CloseHandle runs before the test, which is fine because only the pointer's value is compared
// afterwards; the deleted object is not touched.
bool ZSysFileWintel::CreateEmptyFile(const char* path) {
  ZFileHandle h = CreateWrite(path);
  CloseHandle(h);
  return h != nullptr;
}

// No Close call comes before the delete, so releasing the host's file is left to the OsFile
// destructor. ZDelete has to accept null, since CreateEmptyFile and AppendFile pass on the result
// of a failed open unchecked.
void ZSysFileWintel::CloseHandle(ZFileHandle handle) { ZDelete(FileOf(handle)); }

// A short write counts as a failure, though the bytes that were written stay in the file. A null
// handle gives false, which AppendFile relies on when the open fails.
bool ZSysFileWintel::WriteHandle(ZFileHandle handle, const void* data, std::uint32_t size) {
  return handle && FileOf(handle)->Write(data, size) == std::int64_t(size);
}

// The end of the file, a null handle and a read error all return 0; only the error leaves a line
// in the log. ReadFile needs to tell them apart and therefore reads from the OsFile directly.
std::int64_t ZSysFileWintel::ReadHandle(ZFileHandle handle, void* buffer, std::uint32_t size) {
  if (!handle) return 0;
  std::int64_t n = FileOf(handle)->Read(buffer, size);
  if (n < 0) {
    Log("file read of %u bytes failed\n", size);
    return 0;
  }
  return n;
}

void ZSysFileWintel::SeekHandle(ZFileHandle handle, std::int64_t offset) {
  if (handle) FileOf(handle)->Seek(offset, 0);
}

// ---- files by path ----

bool ZSysFileWintel::GetFileTime(const char* path, ZFileTime& fileTimeOut, bool diskOnly) {
  // When an archive holds the name, its answer is final, even a failure; the disk is asked only
  // when no archive claims the file.
  std::string name;
  if (!diskOnly && GetArchiveName(path, name))
    if (IOFilesystem_t* a = FindArchive(name.c_str())) return a->GetFileTime(name.c_str(), fileTimeOut);
  os::FileInfo info;
  if (!path || !os::GetFileInfo(path, info)) return false;
  fileTimeOut = FileTimeFromUnix(info.modifiedUnix);
  return true;
}

// Folds failure into the value 0, so a caller cannot tell a missing file from a file time of 0.
std::uint64_t ZSysFileWintel::GetFileTime64(const char* path, bool diskOnly) {
  ZFileTime t = 0;
  return GetFileTime(path, t, diskOnly) ? t : 0;
}

std::uint64_t ZSysFileWintel::GetSystemTime64() { return FileTimeNow(); }

bool ZSysFileWintel::FileTimeToLocal(ZFileTime fileTime, int& year, int& month, int& day, int& hour,
                                     int& minute, int& second) {
  os::LocalTime t;
  // On failure none of the output arguments is written.
  if (!os::UnixToLocalTime(FileTimeToUnix(fileTime), t)) return false;
  year = t.year;
  month = t.month;
  day = t.day;
  hour = t.hour;
  minute = t.minute;
  second = t.second;
  return true;
}

std::int64_t ZSysFileWintel::GetFileSize(const char* path, bool diskOnly) {
  std::string name;
  // As in GetFileTime, the archive that holds the name has the last word. On the disk the file is
  // really opened to learn its size, so one that exists but cannot be opened also gives -1.
  if (!diskOnly && GetArchiveName(path, name))
    if (IOFilesystem_t* a = FindArchive(name.c_str())) return a->GetFileSize(name.c_str());
  os::OsFile f;
  if (!path || !f.Open(path, os::OpenMode::Read)) return -1;
  return f.Size();
}

bool ZSysFileWintel::Exists(const char* path, bool diskOnly) {
  std::string name;
  if (!diskOnly && GetArchiveName(path, name) && FindArchive(name.c_str())) return true;
  os::FileInfo info;
  return path && os::GetFileInfo(path, info);  // a plain lookup: '*' and '?' are literal
}

bool ZSysFileWintel::SetCurrentDirectory(const char* path) { return path && os::SetCurrentDirectory(path); }

bool ZSysFileWintel::CreateDirectories(const char* path) {
  // A path of exactly 260 characters still passes; 261 is refused before the host is asked.
  if (!path || std::strlen(path) > 260) return false;
  return os::CreateDirectories(path);
}

// Uses the rename that does not replace, so an existing target makes the move fail. WriteFile
// calls the other rename because it has to replace the old file.
bool ZSysFileWintel::MoveFile(const char* from, const char* to) {
  return from && to && os::RenameNoReplace(from, to);
}

bool ZSysFileWintel::CopyFile(const char* from, const char* to) {
  return from && to && os::CopyFile(from, to, true);
}

bool ZSysFileWintel::DeleteFile(const char* path) { return path && os::RemoveFile(path); }

std::int64_t ZSysFileWintel::ReadFile(const char* path, void* buffer, std::uint32_t size,
                                      std::int64_t offset, bool diskOnly) {
  std::string name;
  if (!diskOnly && GetArchiveName(path, name)) {
    if (IOFilesystem_t* a = FindArchive(name.c_str())) {
      std::int64_t n = a->ReadFile(name.c_str(), buffer, size, offset);
      // Unlike the time and size lookups, a -1 from the archive is not final: the same path is
      // then tried on the disk.
      if (n != -1) return n;
    }
  }
  ZFileHandle h = OpenRead(path);
  if (!h) return -1;
  if (offset) SeekHandle(h, offset);
  // Bypasses ReadHandle, which would turn an error into 0 and make it look like an empty read.
  // Fewer bytes than asked for is a normal result and is returned as the count.
  std::int64_t n = FileOf(h)->Read(buffer, size);
  CloseHandle(h);
  if (n < 0) Log("file '%s': read failed\n", path);
  return n < 0 ? -1 : n;
}

bool ZSysFileWintel::WriteFile(const char* path, const void* data, std::uint32_t size,
                               std::uint32_t step) {
  if (!path) return false;
  std::string host;
  // The temporary file and the final rename both use the resolved path, so the two names lie in
  // the same folder and the rename does not have to cross volumes.
  os::ResolvePath(path, host);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  os::OsFile file;
  std::string temp;
  bool ok = os::CreateTempBeside(host.c_str(), file, temp);
  if (ok && (step == 0 || step >= size)) {
    ok = file.Write(bytes, size) == std::int64_t(size);
  } else {
    // Writes pieces of step bytes with a shorter last one: size 10 and step 4 give 4, 4 and 2. The
    // test of ok comes first because a failed temporary file also lands in this branch, possibly
    // with step 0, and must not start the loop.
    for (std::uint32_t at = 0; ok && at < size; at += step) {
      const std::uint32_t piece = std::min(step, size - at);
      ok = file.Write(bytes + at, piece) == std::int64_t(piece);
    }
  }
  // Flushed before the rename, so the old file is given up only after the new contents were handed
  // over without an error.
  ok = ok && file.Flush();
  // Must come before the rename and the removal below, since a host such as Windows normally
  // refuses both for a file that is still open.
  file.Close();
  if (ok) ok = os::RenameFile(temp.c_str(), host.c_str());
  if (!ok) {
    // The name is still empty when no temporary file could be made, and then there is nothing to
    // remove.
    if (!temp.empty()) os::RemoveFile(temp.c_str());
    Log("file '%s': write of %u bytes failed; the previous file is unchanged\n", path, size);
  }
  return ok;
}

bool ZSysFileWintel::AppendFile(const char* path, const void* data, std::uint32_t size) {
  ZFileHandle h = OpenAppend(path);
  bool ok = WriteHandle(h, data, size);
  CloseHandle(h);
  return ok;
}

// ---- modules ----

const ZBuiltinModule* ZSysFileWintel::LoadModule(const char* path) {
  if (!path) return nullptr;
  // Only the file name counts and any folder in the path is dropped, so the same module asked for
  // through two different folders shares one record.
  const char* fileName = os::FileNamePart(path);
  for (ModuleRecord& m : m_modules) {
    if (CompareNoCase(m.name.c_str(), fileName) == 0) {
      ++m.references;
      return m.handle;
    }
  }
  const ZBuiltinModule* handle = nullptr;
  for (const ZBuiltinModule* b : BuiltinModules())
    if (CompareNoCase(b->fileName, fileName) == 0) handle = b;
  if (!handle) Log("module '%s' is not built in\n", fileName);
  // A name that is not built in gets a record too, with a null handle. Later loads of that name
  // find the record, return null again and do not repeat the log line.
  m_modules.push_back(ModuleRecord{fileName, handle, 1});
  return handle;
}

// False means either that references remain or that the handle is unknown. For example, after two
// loads the first call returns false and the second erases the record and returns true.
bool ZSysFileWintel::FreeModule(const ZBuiltinModule* handle) {
  for (auto it = m_modules.begin(); it != m_modules.end(); ++it) {
    if (it->handle != handle) continue;
    if (--it->references > 0) return false;
    m_modules.erase(it);
    return true;
  }
  return false;
}

// The classification both export scans share.
static void SortExportName(const char* name, ZNameReceiver* classInfoNames, ZNameReceiver* exportedFunctionNames) {
  std::size_t length = std::strlen(name);
  const char* at = std::strchr(name, '@');
  // Checking the distance first keeps at - 10 inside the string. In "Foo_ClassInfo@8" the '@' is
  // at index 13 and the ten characters from index 3 match. A name that matches is not tried as a
  // function, even when no class receiver was given.
  if (at && at - name >= 10 && std::strncmp(at - 10, "_ClassInfo", 10) == 0) {
    if (classInfoNames) classInfoNames->AddName(name);
  } else if (exportedFunctionNames && name[0] != '?' && length > 7 &&
             std::strcmp(name + length - 8, "_ExpFunc") == 0) {
    exportedFunctionNames->AddName(name);
  }
}

void ZSysFileWintel::ScanExports(const ZBuiltinModule* module, ZNameReceiver* classInfoNames,
                                 ZNameReceiver* exportedFunctionNames) {
  if (!module || !module->exports) return;
  for (const ZModuleExport* e = module->exports; e->name; ++e)
    SortExportName(e->name, classInfoNames, exportedFunctionNames);
}

// Reads a little-endian 32-bit value byte by byte, so neither alignment nor host byte order
// matters. The offset is 64 bits wide so that at + 4 cannot wrap for offsets built from 32-bit
// file values; v is untouched on failure.
static bool Word32(const std::vector<std::uint8_t>& f, std::uint64_t at, std::uint32_t& v) {
  if (at + 4 > f.size()) return false;
  v = std::uint32_t(f[at]) | std::uint32_t(f[at + 1]) << 8 | std::uint32_t(f[at + 2]) << 16 |
      std::uint32_t(f[at + 3]) << 24;
  return true;
}

// Walks the 40-byte section headers and shifts the address by the section's position in the file.
// With a section at 0x1000 of raw size 0x200 stored at 0x400, address 0x1010 gives 0x410, while
// 0x1200 is already outside. The result is not compared with the file size, so callers must check
// it before reading.
std::uint32_t ZSysFileWintel::RvaToFileOffset(const std::vector<std::uint8_t>& file,
                                              std::uint32_t sectionTableOffset, std::uint32_t rva) {
  for (std::uint64_t at = sectionTableOffset; at + 40 <= file.size(); at += 40) {
    std::uint32_t name, virtualAddress, rawSize, rawOffset;
    Word32(file, at, name);
    // Four zero bytes where a section name should start end the walk; otherwise it runs until no
    // whole header fits in the file.
    if (name == 0) break;
    Word32(file, at + 12, virtualAddress);
    Word32(file, at + 16, rawSize);
    Word32(file, at + 20, rawOffset);
    if (rva >= virtualAddress && std::uint64_t(rva) < std::uint64_t(virtualAddress) + rawSize)
      return rawOffset + (rva - virtualAddress);
  }
  return 0;
}

void ZSysFileWintel::ScanModuleExports(const char* module, ZNameReceiver* classInfoNames,
                                       ZNameReceiver* exportedFunctionNames) {
  if (!module) return;
  std::string path;
  std::string exe = os::GetExecutablePath();
  if (CompareNoCase(module, "Corvane.dlc") == 0) {
    path = exe;
  } else if (std::strchr(module, '\\')) {
    path = module;
  } else {
    std::size_t slash = exe.find_last_of("/\\");
    path = (slash == std::string::npos ? std::string() : exe.substr(0, slash + 1)) + module;
  }
  std::vector<std::uint8_t> file;
  if (path.empty() || !os::ReadWholeFile(path.c_str(), file)) return;
  std::uint32_t header, signature, exportRva, count, namesRva;
  // In the PE format the 32-bit value at offset 60 locates the header, which starts with the bytes
  // "PE" and two zeros. Anything else is not a module image and is quietly left alone.
  if (!Word32(file, 60, header) || !Word32(file, header, signature) || signature != 0x00004550) return;
  if (std::uint64_t(header) + 22 > file.size()) return;
  std::uint32_t optionalSize = std::uint32_t(file[header + 20] | file[header + 21] << 8);
  std::uint64_t sections = std::uint64_t(header) + 24 + optionalSize;
  // The section table follows the optional header, whose size was read above. Offset 120 from the
  // signature is where the 32-bit image layout keeps the address of the export directory.
  if (sections > file.size() || !Word32(file, std::uint64_t(header) + 120, exportRva)) return;
  if (exportRva == 0) return;  // no exports: nothing to report
  std::uint32_t directory = RvaToFileOffset(file, std::uint32_t(sections), exportRva);
  // The export directory holds the number of names at offset 24 and the address of the name table
  // at offset 32.
  if (!directory || !Word32(file, std::uint64_t(directory) + 24, count) ||
      !Word32(file, std::uint64_t(directory) + 32, namesRva))
    return;
  std::uint32_t names = RvaToFileOffset(file, std::uint32_t(sections), namesRva);
  if (!names) return;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t nameRva;
    if (!Word32(file, std::uint64_t(names) + 4ull * i, nameRva)) break;  // the table ends with the file
    std::uint32_t at = RvaToFileOffset(file, std::uint32_t(sections), nameRva);
    // One name whose address cannot be mapped is skipped and the rest are still reported.
    if (!at || at >= file.size()) continue;
    std::string name;
    // The terminating zero, a space or any control character ends the name; the limit of 1024
    // bounds the work when no terminator follows.
    for (std::uint64_t k = at; k < file.size() && file[k] > ' ' && name.size() < 1024; ++k) name += char(file[k]);
    SortExportName(name.c_str(), classInfoNames, exportedFunctionNames);
  }
}

// ---- save games ----

bool ZSysFileWintel::SaveGameFolder(const char* name, std::string& folder) const {
  if (!IsSafeSaveName(name)) {
    Log("save game name '%s' refused: a single name is needed\n", name ? name : "");
    return false;
  }
  // Only builds the text and creates nothing, so lookups and deletions can use it without leaving
  // folders behind.
  MakeAbsolutePath(folder, "Savegame");
  folder += "\\";
  folder += name;
  return true;
}

// Appends the names in the folder that the list (and what this call added) does not hold
// yet, compared case-blind.
static void AppendNewNames(std::vector<std::string>& list, const std::string& folder) {
  std::vector<os::DirEntry> entries;
  os::ListDirectory(folder.c_str(), entries);
  // Entries are not filtered by kind, so plain files are listed beside folders.
  for (const os::DirEntry& e : entries) {
    bool known = false;
    for (const std::string& s : list) known = known || CompareNoCase(s.c_str(), e.name.c_str()) == 0;
    if (!known) list.push_back(e.name);
  }
}

// The list is added to, not cleared, so names the caller already holds stay in front and are not
// repeated.
void ZSysFileWintel::ListSaveGames(int device, int unit, std::vector<std::string>& list) {
  if (!IsSaveDeviceReady(device, unit)) return;
  std::string folder;
  MakeAbsolutePath(folder, "Savegame");
  if (!os::DirectoryExists(folder.c_str())) CreateDirectories(folder.c_str());
  AppendNewNames(list, folder);
}

void ZSysFileWintel::ListDirectory(std::vector<std::string>& list, const char* folder) {
  std::string path;
  MakeAbsolutePath(path, folder ? folder : "");
  AppendNewNames(list, path);
}

int ZSysFileWintel::WriteSaveGame(int device, int unit, const char* name, const void* data,
                                  std::uint32_t size) {
  std::string folder;
  if (!IsSaveDeviceReady(device, unit) || !SaveGameFolder(name, folder)) return -1;
  std::string root;
  MakeAbsolutePath(root, "Savegame");
  // The results are not checked: if a folder is still missing, WriteFile cannot create its
  // temporary file there and the call returns -1.
  CreateDirectories(root.c_str());
  CreateDirectories(folder.c_str());
  return WriteFile((folder + "\\savedata.bin").c_str(), data, size, 0) ? 0 : -1;
}

int ZSysFileWintel::QuerySaveGame(int device, int unit, const char* name) {
  std::int64_t size;
  return GetSaveGameSize(device, unit, name, size) == 0 ? 0 : -1;
}

// A missing save is reported through sizeOut, not through the return value. When -1 is returned
// sizeOut has not been written and must not be read.
int ZSysFileWintel::GetSaveGameSize(int device, int unit, const char* name, std::int64_t& sizeOut) {
  std::string folder;
  if (!IsSaveDeviceReady(device, unit) || !SaveGameFolder(name, folder)) return -1;
  sizeOut = GetFileSize((folder + "\\savedata.bin").c_str(), false);
  return 0;
}

int ZSysFileWintel::DeleteSaveGame(int device, int unit, const char* name) {
  std::string folder;
  if (!IsSaveDeviceReady(device, unit) || !SaveGameFolder(name, folder)) return -1;
  // The file goes first because a folder has to be empty before it can be removed. Neither result
  // is looked at, so deleting a save that does not exist also returns 0.
  DeleteFile((folder + "\\savedata.bin").c_str());
  os::RemoveDirectory(folder.c_str());
  return 0;
}

// ---- save slots ----

bool ZSysFileWintel::FormatSaveSlotPath(std::string& out, int slot, int part) const {
  if (!IsSafeSaveName(GetSaveName())) {
    Log("save name '%s' refused: a single name is needed\n", GetSaveName());
    return false;
  }
  const char* folder = *GetSavePath() ? GetSavePath() : GetDefaultSavePath();
  char text[600];
  // With save name "game", slot 2 and part 1 the file is "game2.1" in the save folder.
  std::snprintf(text, sizeof text, "%s\\%s%d.%d", folder, GetSaveName(), slot, part);
  out = text;
  return true;
}

bool ZSysFileWintel::WriteSaveSlot(const void* data, std::uint32_t size, int slot, int part) {
  std::string path;
  if (!FormatSaveSlotPath(path, slot, part)) return false;
  CreatePath(*GetSavePath() ? GetSavePath() : GetDefaultSavePath());
  if (!WriteFile(path.c_str(), data, size, 0)) return false;
  // Asks the disk for the size instead of trusting the write alone; diskOnly keeps an archive
  // entry of the same name from answering.
  return GetFileSize(path.c_str(), true) == std::int64_t(size);
}

bool ZSysFileWintel::ReadSaveSlot(void* buffer, std::uint32_t bufferSize, int slot, int part) {
  std::string path;
  if (!FormatSaveSlotPath(path, slot, part)) return false;
  std::int64_t size = GetSaveSlotSize(slot, part);
  // Checked before any byte is read, so a slot that is too large leaves the buffer untouched. An
  // absent slot arrives here as -1; an empty one has size 0 and reads successfully.
  if (size < 0 || size > std::int64_t(bufferSize)) return false;
  return ReadFile(path.c_str(), buffer, std::uint32_t(size), 0, true) == size;
}

std::int64_t ZSysFileWintel::GetSaveSlotSize(int slot, int part) {
  std::string path;
  if (!FormatSaveSlotPath(path, slot, part)) return -1;
  return GetFileSize(path.c_str(), true);
}

// Covers parts 1 to 3; a file written with any other part number stays. Missing parts are passed
// over without a report.
void ZSysFileWintel::DeleteSaveSlot(int slot) {
  for (int part = 1; part <= 3; ++part) {
    std::string path;
    if (FormatSaveSlotPath(path, slot, part)) DeleteFile(path.c_str());
  }
}

// A full volume and a failed query both give 0.
std::uint64_t ZSysFileWintel::GetFreeDiskSpace(const char* directory) {
  std::int64_t n = os::DiskFreeSpace(directory);
  return n < 0 ? 0 : std::uint64_t(n);
}

}  // namespace vq
