// ZSysFile: the engine's one file-system object. Every subsystem opens, reads, writes, lists
// and deletes files through it, and it decides whether a name is served from a mounted
// archive or from the disk.
//
// Rules:
// - GetFileSize, Exists, ReadFile and GetFileTime ask the mounted archives first (unless
//   diskOnly, or the load filter sends the name to the disk), head of the mount list first,
//   then the disk.
// - MountZip links a new archive at the head after reconciling it with every zip already
//   mounted: for a name both hold, the entry with the older DOS date and time is hidden, on
//   equal times the new archive's. So the newest version of a name wins whatever the mount
//   order, and among equal dates the one mounted first.
// - Engine paths use '\' (or '/'); the disk is reached through the platform layer, which
//   finds names without regard to case.
//
// The host implementation is ZSysFileWintel (engine/system/_wintel); one instance exists,
// reached through g_pSysFile.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/zstdlib/files/ZFile.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

class CHUNK;
class FsZip_t;

// An open disk file; null on failure.
using ZFileHandle = void*;

// Receives names (module export scans).
class ZNameReceiver {
 public:
  virtual ~ZNameReceiver() = default;
  virtual void AddName(const char* name) = 0;
};

class ZSysFile {
 public:
  ZSysFile();
  virtual ~ZSysFile();  // unmounts every archive
  // Called once a frame by the system interface's service update; nothing to do here.
  virtual void Update() {}
  ZSysFile(const ZSysFile&) = delete;
  ZSysFile& operator=(const ZSysFile&) = delete;

  // ---- disk handles (host implementation) ----
  virtual ZFileHandle OpenRead(const char* path) = 0;
  virtual ZFileHandle OpenAppend(const char* path) = 0;
  virtual ZFileHandle OpenRandomRead(const char* path) = 0;
  virtual ZFileHandle CreateWrite(const char* path) = 0;
  virtual bool CreateEmptyFile(const char* path) = 0;
  virtual void CloseHandle(ZFileHandle handle) = 0;
  virtual bool WriteHandle(ZFileHandle handle, const void* data, std::uint32_t size) = 0;
  // Bytes read. A failed read is logged; it never stops the program or asks the user.
  virtual std::int64_t ReadHandle(ZFileHandle handle, void* buffer, std::uint32_t size) = 0;
  virtual void SeekHandle(ZFileHandle handle, std::int64_t offset) = 0;

  // ---- files by path, archives first unless diskOnly ----
  bool IsFiltered(const char* path) const;
  virtual bool GetFileTime(const char* path, ZFileTime& fileTimeOut, bool diskOnly) = 0;
  virtual std::uint64_t GetFileTime64(const char* path, bool diskOnly) = 0;
  virtual std::uint64_t GetSystemTime64() = 0;
  virtual bool FileTimeToLocal(ZFileTime fileTime, int& year, int& month, int& day, int& hour,
                               int& minute, int& second) = 0;
  virtual std::int64_t GetFileSize(const char* path, bool diskOnly) = 0;
  // '*' and '?' in the name are ordinary characters on the disk.
  virtual bool Exists(const char* path, bool diskOnly) = 0;
  virtual bool SetCurrentDirectory(const char* path) = 0;
  virtual bool CreateDirectories(const char* path) = 0;
  void CreatePath(const char* path);
  // Fails when the target exists; the host decides that in the same step as the move, so a
  // target that appears meanwhile is never replaced.
  virtual bool MoveFile(const char* from, const char* to) = 0;
  // Fails when the target exists. The copy is written beside the target and moved onto it
  // the same way, so a failed copy leaves nothing under the target's name.
  virtual bool CopyFile(const char* from, const char* to) = 0;
  virtual bool DeleteFile(const char* path) = 0;
  // Bytes read, or -1. With an offset, reading starts there.
  virtual std::int64_t ReadFile(const char* path, void* buffer, std::uint32_t size,
                                std::int64_t offset, bool diskOnly) = 0;
  // Writes the whole file, in pieces of step bytes when step is not 0, into a new temporary
  // file beside the target (a fresh name, created exclusively) that replaces the target only
  // when everything was written. False on failure, with the previous file unchanged.
  virtual bool WriteFile(const char* path, const void* data, std::uint32_t size,
                         std::uint32_t step) = 0;
  virtual bool AppendFile(const char* path, const void* data, std::uint32_t size) = 0;

  // ---- archives ----
  // The first mounted archive that holds the name, or null.
  IOFilesystem_t* FindArchive(const char* name);
  void ProbePacks();
  // Adds the patterns of a ';'-separated list.
  void SetLoadFilter(const char* text);
  void RemoveLoadFilter(const char* pattern);
  // The disk size of every mounted archive (0 when it cannot be measured).
  void GetArchiveSizes(std::vector<std::int64_t>& sizes);
  // Hides the name in every mounted archive, for as long as each stays mounted.
  void HideInArchives(const char* path);
  IOFilesystem_t* MountArchiveInMemory(const char* path) { return MountArchive(path, true); }
  // Mounts a big file over a chunk tree of treeSize bytes; the tree stays the caller's.
  bool MountBigFile(const void* treeData, std::size_t treeSize, const char* name);
  IOFilesystem_t* MountArchive(const char* path, bool inMemory);
  bool UnmountArchive(const char* path);
  // Reopens an archive released with ReleaseArchive; what was hidden in it while mounted
  // (older duplicates, HideInArchives) is hidden again.
  void ReopenArchive(const char* path);
  // Closes the archive's file; it stays mounted and is reopened before any other use.
  void ReleaseArchive(const char* path);
  bool IsMounted(const char* path) const;
  void UnmountAll();
  // A new archive opened for writing, its folder created; returned whatever the open gave.
  FsZip_t* CreateZip(const char* path);
  void CloseZip(FsZip_t* archive);
  int AddToZip(FsZip_t* archive, const char* name, const void* data, std::uint32_t size);
  // True when the archive mounted under path holds a file ending in one of the
  // ','-separated extensions (true also without a list).
  bool ArchiveHasType(const char* path, const char* extensions);
  // Adds every mounted file of the given extensions to a chunk tree in big-file form.
  void CollectFiles(CHUNK& chunk, const char* extensions);
  bool IsInArchive(const char* path);
  // Archive lookups: the name to ask the archives for; false when the disk is to be used.
  bool GetArchiveName(const char* path, std::string& name) const;
  virtual void TranslatePath(std::string& out, const char* path) const { out = path ? path : ""; }
  // project path + '\' + name (the name alone without a project path).
  void MakeAbsolutePath(std::string& out, const char* name) const;
  // The mount itself; null for a path without an extension, one already mounted, a missing
  // file or one that fails to open.
  FsZip_t* MountZip(const char* path, bool inMemory);
  std::size_t GetMountCount() const { return m_mountList.size(); }

  // ---- save path and name ----
  void SetSavePath(const char* path);
  void SetSaveName(const char* name);
  void LoadSavePath();
  void LoadSaveName();
  const char* GetSavePath() const { return m_savePath.c_str(); }
  const char* GetSaveName() const { return m_saveName.c_str(); }

  // Paths that the system interface owns: the project folder (archive names are taken
  // relative to it, save games live below it) and the default save folder.
  void SetProjectPath(const char* path) { m_projectPath = path ? path : ""; }
  const char* GetProjectPath() const { return m_projectPath.c_str(); }
  void SetDefaultSavePath(const char* path) { m_defaultSavePath = path ? path : ""; }

  // A single file or folder name for save games and slots: not empty, no separator, no
  // drive colon, not "." or "..".
  static bool IsSafeSaveName(const char* name);

 protected:
  const char* GetDefaultSavePath() const { return m_defaultSavePath.c_str(); }

 private:
  IOFilesystem_t* FindMounted(const char* path) const;
  void ForgetHidden(const IOFilesystem_t* archive);

  std::vector<IOFilesystem_t*> m_mountList;  // head first
  // Names hidden with HideInArchives, by archive, to hide again when one is reopened.
  std::vector<std::pair<IOFilesystem_t*, std::string>> m_hidden;
  std::vector<std::string> m_loadFilter;
  MYSTR m_savePath;
  MYSTR m_saveName;
  std::string m_projectPath;
  std::string m_defaultSavePath;
};

extern ZSysFile* g_pSysFile;

}  // namespace vq
