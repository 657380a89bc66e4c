// The archive file system interface and the byte-access interface under it.
//
// IOFilesystem_t is a set of named files inside one container, read by name. Two kinds
// implement it: the zip archive FsZip_t (ZFileZip.h) and the read-only big file ZBigFile
// (ZBigFile.h). Names inside archives use '/', requests may use '\' or '/', and names are
// compared without regard to case.
//
// IOFSAccess_t is how an archive reads and writes its container: buffered host files
// (IOFSPhysicalAccess_t), a whole file in memory (IOFSMemoryAccess_t) or read-ahead double
// buffering (IOFSAsyncAccess_t). A handle is what Open returns; origins are 0 (start),
// 1 (current position) and 2 (end). What origin 2 means differs by access object: the
// memory access goes to size + offset, the asynchronous one to size - offset.
//
// File times are 64-bit counts of 100 ns since 1601-01-01 (UTC).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vq {

using ZFileTime = std::uint64_t;

class IOFSAccess_t {
 public:
  virtual ~IOFSAccess_t() = default;
  // mode is a C stdio mode text ("rb", "wb+").
  virtual void* Open(const char* name, const char* mode) = 0;
  virtual void Close(void* handle) = 0;
  virtual bool IsValid(void* handle) = 0;
  virtual std::int64_t Tell(void* handle) = 0;
  // The new position, or -1 when the seek failed.
  virtual std::int64_t Seek(void* handle, std::int64_t offset, int origin) = 0;
  // Bytes moved; 0 at the end or on error.
  virtual std::int64_t Read(void* destination, std::int64_t size, void* handle) = 0;
  virtual std::int64_t Write(const void* data, std::int64_t size, void* handle) = 0;
  virtual bool IsAtEnd(void* handle) = 0;
  // True when ReadInPlace hands out pointers into buffers of the access object.
  virtual bool ProvidesBuffers() = 0;
  // Points pointerOut at up to size bytes at the position and advances; returns the count.
  virtual std::int64_t ReadInPlace(const std::uint8_t** pointerOut, std::int64_t size,
                                   void* handle) = 0;
  // The container's size in bytes, or -1. Readers bound every offset by it.
  virtual std::int64_t GetSize(void* handle) = 0;
};

// An open stream of an archive (OpenStream); its contents belong to the archive.
struct IOFSStream_t;

class IOLegacyFilesystem_t {
 public:
  virtual void* GetRootData() = 0;
  // 0 on success.
  virtual int AddFile(const char* name, const ZFileTime* fileTime, const void* data,
                      std::uint32_t size) = 0;
  virtual bool AddFileFromDisk(const char* diskPath, const char* name) = 0;
  virtual void Reserved3(void* argument) = 0;
  // Bytes, or -1 when absent.
  virtual std::int64_t GetFileSize(const char* name) = 0;
  virtual bool Exists(const char* name) = 0;
  virtual bool GetFileTime(const char* name, ZFileTime& fileTime) = 0;
  // Bytes placed in destination, or -1 when absent or unreadable.
  virtual std::int64_t ReadFile(const char* name, void* destination, std::int64_t length,
                                std::int64_t offset) = 0;
  virtual void ListFiles(std::vector<std::string>& nameList) = 0;
  virtual void Release() = 0;
  virtual bool Reopen() = 0;
  virtual void RemoveDuplicates(IOLegacyFilesystem_t* otherArchive) = 0;
  virtual ~IOLegacyFilesystem_t() = default;
};

class IOFilesystem_t : public IOLegacyFilesystem_t {
 public:
  virtual bool Open(const char* path, int mode) = 0;
  virtual void Close() = 0;
  virtual IOFSStream_t* OpenStream(const char* name, int kind) = 0;
  virtual std::int64_t ReadStream(IOFSStream_t* stream, void* destination, std::int64_t length) = 0;
  virtual std::int64_t SeekStream(IOFSStream_t* stream, std::int64_t offset, int origin) = 0;
  virtual void CloseStream(IOFSStream_t* stream) = 0;
  virtual bool IsStreamAtEnd(IOFSStream_t* stream) = 0;
  virtual bool IsSameFile(const char* nameA, const char* nameB) = 0;
  virtual bool DeleteFile(const char* name) = 0;
  // The container's path as given to Open (the mount key of the system file services).
  virtual const char* GetPath() const = 0;
};

// ---- file time helpers shared by the archives and the system file services ----

ZFileTime FileTimeFromUnix(std::int64_t unixSeconds);
std::int64_t FileTimeToUnix(ZFileTime fileTime);
ZFileTime FileTimeNow();
// Local DOS date and time of a file time; false when it cannot be converted (before 1980).
bool FileTimeToDos(ZFileTime fileTime, std::uint16_t& dosDate, std::uint16_t& dosTime);
ZFileTime DosToFileTime(std::uint16_t dosDate, std::uint16_t dosTime);

}  // namespace vq
