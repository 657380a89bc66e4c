// ZSysFileWintel: the host implementation of ZSysFile over the platform layer: disk files,
// file times, folders, save games and save slots, and modules.
//
// Modules are built into the program: LoadModule finds a module by its file name in the
// table of built-in modules (RegisterBuiltinModule); no library is ever loaded from a path.
// Save-game and save-slot names are single names (no separators, "..", or drive colon), and
// saves are written through a temporary file that replaces the old one only when complete.
//
// Constructing it is cheap and needs no window or device; it sets g_pSysFile, the destructor
// clears it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/system/files/ZSysFile.h"
#include "engine/zstdlib/core/ZDllBase.h"

namespace vq {

// Adds a module to the table of built-in modules (before LoadModule looks for it). A second
// module of the same file name is refused loudly.
void RegisterBuiltinModule(const ZBuiltinModule* module);

class ZSysFileWintel : public ZSysFile {
 public:
  ZSysFileWintel();
  ~ZSysFileWintel() override;

  ZFileHandle OpenRead(const char* path) override;
  ZFileHandle OpenAppend(const char* path) override;
  ZFileHandle OpenRandomRead(const char* path) override;
  ZFileHandle CreateWrite(const char* path) override;
  bool CreateEmptyFile(const char* path) override;
  void CloseHandle(ZFileHandle handle) override;
  bool WriteHandle(ZFileHandle handle, const void* data, std::uint32_t size) override;
  std::int64_t ReadHandle(ZFileHandle handle, void* buffer, std::uint32_t size) override;
  void SeekHandle(ZFileHandle handle, std::int64_t offset) override;

  bool GetFileTime(const char* path, ZFileTime& fileTimeOut, bool diskOnly) override;
  std::uint64_t GetFileTime64(const char* path, bool diskOnly) override;
  std::uint64_t GetSystemTime64() override;
  bool FileTimeToLocal(ZFileTime fileTime, int& year, int& month, int& day, int& hour,
                       int& minute, int& second) override;
  std::int64_t GetFileSize(const char* path, bool diskOnly) override;
  bool Exists(const char* path, bool diskOnly) override;
  bool SetCurrentDirectory(const char* path) override;
  bool CreateDirectories(const char* path) override;
  bool MoveFile(const char* from, const char* to) override;
  bool CopyFile(const char* from, const char* to) override;
  bool DeleteFile(const char* path) override;
  std::int64_t ReadFile(const char* path, void* buffer, std::uint32_t size, std::int64_t offset,
                        bool diskOnly) override;
  bool WriteFile(const char* path, const void* data, std::uint32_t size, std::uint32_t step) override;
  bool AppendFile(const char* path, const void* data, std::uint32_t size) override;

  // ---- modules ----
  // The module's handle (null when no built-in module has that file name); loaded once,
  // counted per call.
  const ZBuiltinModule* LoadModule(const char* path);
  // True when the last reference went.
  bool FreeModule(const ZBuiltinModule* handle);
  // Hands the module's exported names to the receivers: names holding "_ClassInfo" right
  // before their first '@' (beyond the tenth character) to the first; names longer than 7
  // characters ending in "_ExpFunc" and not starting with '?' to the second (when given).
  // A module without exports reports nothing.
  void ScanExports(const ZBuiltinModule* module, ZNameReceiver* classInfoNames,
                   ZNameReceiver* exportedFunctionNames);

  // The same scan over a module file's export table: "Corvane.dlc" stands for the program's
  // own executable; a name holding '\' is used as given; any other is looked for beside the
  // executable. A file that is not such a module, or has no exports, reports nothing; every
  // offset and count read from the file is checked against it.
  void ScanModuleExports(const char* module, ZNameReceiver* classInfoNames,
                         ZNameReceiver* exportedFunctionNames);
  // File offset of an address of the module image, from the section table at
  // sectionTableOffset; 0 when no section holds it.
  static std::uint32_t RvaToFileOffset(const std::vector<std::uint8_t>& file,
                                       std::uint32_t sectionTableOffset, std::uint32_t rva);

  // ---- save games (device 0, unit 0 only) ----
  bool IsSaveDeviceReady(int device, int unit) const { return device == 0 && unit == 0; }
  void ListSaveGames(int device, int unit, std::vector<std::string>& list);
  void ListDirectory(std::vector<std::string>& list, const char* folder);
  void ListDirectory2(std::vector<std::string>& list, const char* folder) { ListDirectory(list, folder); }
  // 0 on success, -1 on failure (a refused name, or a write that did not complete).
  int WriteSaveGame(int device, int unit, const char* name, const void* data, std::uint32_t size);
  int QuerySaveGame(int device, int unit, const char* name);
  // 0 with the size of the save's data (-1 when absent); -1 for a refused name.
  int GetSaveGameSize(int device, int unit, const char* name, std::int64_t& sizeOut);
  int DeleteSaveGame(int device, int unit, const char* name);

  // ---- save slots: "<save path>\<save name><slot>.<part>" ----
  // False when the save name is refused.
  bool FormatSaveSlotPath(std::string& out, int slot, int part) const;
  bool WriteSaveSlot(const void* data, std::uint32_t size, int slot, int part);
  // Reads the whole slot into buffer (bufferSize bytes); false when absent, larger than
  // the buffer or unreadable.
  bool ReadSaveSlot(void* buffer, std::uint32_t bufferSize, int slot, int part);
  std::int64_t GetSaveSlotSize(int slot, int part);
  void DeleteSaveSlot(int slot);

  // Bytes available to the caller on the volume of the folder; 0 on failure.
  std::uint64_t GetFreeDiskSpace(const char* directory);

 private:
  struct ModuleRecord {
    std::string name;  // file name
    const ZBuiltinModule* handle;
    int references;
  };
  bool SaveGameFolder(const char* name, std::string& folder) const;

  std::vector<ModuleRecord> m_modules;
};

}  // namespace vq
