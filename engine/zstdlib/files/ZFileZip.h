// FsZip_t: the engine's zip archive, read and written with its own code over zlib.
//
// A written archive holds every added file as local header, name and data in the order of
// adding; then the extra directory (entries standard zip tools do not see); then the main
// directory; then the standard end record; then the extra end record, whose signature is the
// word 'Pelk' (bytes "kleP"), as the last 22 bytes of the file. The extra end record is
// written even when the extra directory is empty. Deflated data is zlib's stream without its
// 2-byte header and with its Adler-32 trailer (counted in the compressed size); a file whose
// deflated form does not shrink is stored.
//
// Open modes: 1 new archive for writing (written out at Close, through a temporary file that
// replaces the target only when everything was written; destroyed without Close, it writes
// nothing); 2 and 3 read through buffered host
// files; 5 read with the whole file in memory; 6 read through the read-ahead access.
//
// Reading trusts nothing in the container: every record, name, offset, size and count is
// checked against the file, a damaged archive fails to open with a log line naming it, a
// whole-entry read checks the CRC-32, and data is found through the local header's own
// name and extra lengths. Every entry is checked when the archive opens: a stored entry's
// two sizes equal, its compressed data inside the file data, and no more uncompressed bytes
// than deflate can make of them; so a size read from the directory is one the entry can
// really have. An entry that is encrypted or of a method other than stored (0) or deflated
// (8) is not damage: it stays listed and the rest of the archive reads, but asking its size,
// reading it or opening a stream on it fails with a log line naming it.
//
// Archives written by other tools with the large-archive extension (more than 65,535
// entries, or past 4 GB: the 64-bit end record and its locator, and the 64-bit sizes and
// offsets of an entry's extra field) are read; this writer never needs it and never writes
// it.
//
// Names are looked up without regard to case and with '\' or '/'; a name that occurs more
// than once resolves to its last occurrence (extra directory first, then the main one).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/zstdlib/files/ZFile.h"

namespace vq {

// The fields of a central directory header (after its signature). The sizes and the offset
// are 32-bit fields in the record; reading widens them, taking the 64-bit values of the
// large-archive extension where the record holds 0xFFFFFFFF.
struct FsZipCentral {
  std::uint16_t versionMadeBy = 0x0616;
  std::uint16_t versionNeeded = 20;
  std::uint16_t flags = 0;
  std::uint16_t method = 8;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t uncompressedSize = 0;
  std::uint16_t nameLength = 0;
  std::uint16_t extraLength = 0;
  std::uint16_t commentLength = 0;
  std::uint16_t diskNumber = 0;
  std::uint16_t internalAttributes = 0;
  std::uint32_t externalAttributes = 0;
  std::uint64_t localHeaderOffset = 0;
};

// Name cache of an open archive: one query instead of a directory walk.
class FileCache_t {
 public:
  virtual ~FileCache_t() = default;
  // Replaces the record of a name already present.
  virtual void Insert(const char* name, const FsZipCentral& entry) = 0;
  virtual bool Lookup(const char* name, FsZipCentral& entryOut) const = 0;
  virtual void Remove(const char* name) = 0;
  virtual void Clear() = 0;
};

// Open-addressing hash table keyed by names folded to lower case with '/' separators; a
// lookup allocates nothing.
class CFastLookupFileCache_t : public FileCache_t {
 public:
  void Insert(const char* name, const FsZipCentral& entry) override;
  bool Lookup(const char* name, FsZipCentral& entryOut) const override;
  void Remove(const char* name) override;
  void Clear() override;
  std::size_t Count() const { return m_live; }

 private:
  struct Record {
    std::string key;  // folded
    FsZipCentral entry;
    std::uint32_t hash = 0;
  };
  std::int64_t Find(const char* name, std::uint32_t hash) const;
  void Grow();
  std::vector<Record> m_records;
  std::vector<std::int32_t> m_slots;  // -1 empty, -2 removed, else record index
  std::size_t m_live = 0;
  std::size_t m_used = 0;  // slots not empty
};

// One entry as listed by GetListing (the content tool shows both directories).
struct FsZipListing {
  std::string name;
  FsZipCentral entry;
  bool inExtraDirectory = false;
  bool deleted = false;
};

class IOFSMemoryAccess_t;

class FsZip_t : public IOFilesystem_t {
 public:
  FsZip_t();
  ~FsZip_t() override;
  FsZip_t(const FsZip_t&) = delete;
  FsZip_t& operator=(const FsZip_t&) = delete;

  bool Open(const char* path, int mode) override;
  void Close() override;
  // Closes the container without writing anything; keeps path and mode for Reopen.
  void Release() override;
  bool Reopen() override;
  const char* GetPath() const override { return m_path.c_str(); }
  int GetMode() const { return m_mode; }
  bool IsOpen() const { return m_open; }

  std::int64_t GetFileSize(const char* name) override;
  bool Exists(const char* name) override;
  bool GetFileTime(const char* name, ZFileTime& fileTime) override;
  // Reads the entry whole into destination, whose room is length bytes (0: the entry's
  // size). Returns the bytes placed, or -1. offset is not used.
  std::int64_t ReadFile(const char* name, void* destination, std::int64_t length,
                        std::int64_t offset) override;
  // Reads the entry whole into bytes. A large entry is inflated piece by piece with bytes
  // growing as the data comes, so the memory taken follows the data the entry really holds,
  // not the size its directory claims. False (logged) when absent or unreadable.
  bool ReadWhole(const char* name, std::vector<std::uint8_t>& bytes);
  void ListFiles(std::vector<std::string>& nameList) override;
  void GetListing(std::vector<FsZipListing>& listing) const;

  // Mode 1 only; 0 on success. Without a file time (or one before 1980) the current time.
  int AddFile(const char* name, const ZFileTime* fileTime, const void* data,
              std::uint32_t size) override;
  bool AddFileFromDisk(const char* diskPath, const char* name) override;
  // Hides the entry until the archive is closed.
  bool DeleteFile(const char* name) override;
  bool IsSameFile(const char* nameA, const char* nameB) override;
  // For every name of the other archive's main directory held here too, hides the older
  // entry (by DOS date and time); on equal times the other archive's.
  void RemoveDuplicates(IOLegacyFilesystem_t* otherArchive) override;
  // Mode 1 only: adds every main-directory entry of the archive at path, recompressed.
  bool MergeArchive(const char* path);

  // Only kind 3 (an inflating read stream) exists.
  IOFSStream_t* OpenStream(const char* name, int kind) override;
  // Bytes delivered; 0 at the end; -1 after an inflate or CRC error.
  std::int64_t ReadStream(IOFSStream_t* stream, void* destination, std::int64_t length) override;
  std::int64_t SeekStream(IOFSStream_t*, std::int64_t, int) override { return -1; }
  void CloseStream(IOFSStream_t* stream) override;
  bool IsStreamAtEnd(IOFSStream_t* stream) override;

  void SetCompressionLevel(int level) { m_compressionLevel = level; }
  void AddToMainDirectory() { m_extraFlag = false; }
  void AddToExtraDirectory() { m_extraFlag = true; }
  bool HasError() const { return m_error; }
  int GetLastInflateResult() const { return m_lastInflateResult; }

  void* GetRootData() override { return nullptr; }
  void Reserved3(void*) override {}

 private:
  struct DirEntry {
    FsZipCentral central;
    std::uint64_t dirPos;      // container position just after the signature
    std::size_t nameOffset;    // into m_directory
    bool inExtra;
  };
  struct WrittenEntry {
    FsZipCentral central;
    std::string name;
  };

  // Where the end records put the main directory: its entries, size and offset, and the
  // container position its records must end by.
  struct MainDirectory {
    std::uint64_t entries;
    std::uint64_t size;
    std::uint64_t offset;
    std::uint64_t end;
  };
  // No deflate stream makes more than 1032 bytes of one byte (258 bytes from a two-bit
  // length/distance pair).
  static constexpr std::uint64_t kMaxInflateRatio = 1032;

  bool OpenContainer(const char* path, int mode);
  bool ReadAt(std::uint64_t at, void* destination, std::size_t size);
  bool ReadEndRecords();
  // Takes the main directory's place from the 64-bit end record when a locator precedes
  // the end record; false when they are damaged.
  bool ReadEnd64(std::uint64_t endSignatureAt, MainDirectory& main);
  bool ReadDirectory();
  // The per-entry checks made at Open (see the file comment); false, logged, when refused.
  bool CheckEntry(const DirEntry& e) const;
  // True, logged, for an encrypted entry or one of a method other than stored or deflated.
  bool RefuseUndecodable(const FsZipCentral& entry, const char* name) const;
  void FreeState();
  std::string EntryName(const DirEntry& e) const;
  bool IsDeleted(std::uint64_t dirPos) const;
  // Fills entry (and dirPosOut when given) for a name; false when absent.
  bool FindEntry(const char* name, FsZipCentral& entry, std::uint64_t* dirPosOut);
  // The container position of the entry's data, from its local header; false when the
  // header or the data does not fit the container.
  bool LocateData(const FsZipCentral& entry, const char* name, std::uint64_t& dataPos);
  // Entries up to this size are read whole into a buffer of their size; larger ones are
  // streamed into a growing one.
  static constexpr std::uint64_t kWholeReadLimit = 64ull << 20;
  bool ReadWholeEntry(const FsZipCentral& entry, const char* name, std::vector<std::uint8_t>& bytes);
  IOFSStream_t* OpenStreamFor(const FsZipCentral& entry, const char* name);
  std::int64_t InflateEntryWhole(const FsZipCentral& entry, const char* name, std::uint64_t dataPos,
                                 std::uint8_t* out);
  std::int64_t ReadEntry(const FsZipCentral& entry, const char* name, void* destination,
                         std::int64_t room);
  int AddFileDos(const char* name, std::uint16_t dosDate, std::uint16_t dosTime,
                 const void* data, std::uint32_t size);
  bool WriteBytes(const void* data, std::size_t size);
  void WriteDirectories();
  void Fail(const char* format, ...) const __attribute__((format(printf, 2, 3)));

  int m_lastInflateResult = 0;
  bool m_open = false;
  int m_mode = 0;
  std::string m_path;
  std::string m_writePath;  // mode 1: the temporary file that becomes m_path at Close
  void* m_handle = nullptr;
  IOFSAccess_t* m_access;
  IOFSAccess_t* m_ownAccess = nullptr;     // mode 5 and 6
  IOFSMemoryAccess_t* m_memory = nullptr;  // mode 5: data read in place
  std::int64_t m_containerSize = 0;
  std::uint64_t m_endPosition = 0;  // just after the end record's signature
  int m_compressionLevel = -1;
  bool m_extraFlag = false;
  std::uint8_t m_endRecord[18] = {};
  std::uint8_t m_extraEndRecord[18] = {};
  std::vector<WrittenEntry> m_mainEntries;
  std::vector<WrittenEntry> m_extraEntries;
  std::vector<std::uint64_t> m_deleted;
  CFastLookupFileCache_t* m_cache = nullptr;
  bool m_error = false;

  std::vector<std::uint8_t> m_directory;  // both directories as read at Open
  std::uint64_t m_directoryStart = 0;     // container position of m_directory[0]
  std::vector<DirEntry> m_entries;        // in directory order
  std::uint8_t* m_readBuffer = nullptr;   // 128 KB for inflating from a plain access
};

// A separately stored compressed blob: 9-byte header {uncompressed size, compressed size,
// stored flag} and the payload at offset 9.
class FsZipEntry_t {
 public:
  FsZipEntry_t() = default;
  ~FsZipEntry_t() { Release(); }
  FsZipEntry_t(const FsZipEntry_t&) = delete;
  FsZipEntry_t& operator=(const FsZipEntry_t&) = delete;

  // Takes a blob of blobSize bytes (owned unless borrowed; an owned blob is an ExternAlloc
  // block). False, keeping nothing, when the header does not fit the blob.
  bool Assign(const void* blob, std::uint32_t blobSize, bool borrowed);
  // Inflates (or copies) into a buffer of size bytes. With room for the declared size: true
  // when the payload comes to exactly that size. With less room: true when the buffer fills.
  bool ReadAll(void* buffer, std::uint32_t size) const;
  // Frees the data unless borrowed and clears the record.
  void Release();

  std::uint32_t GetUncompressedSize() const { return m_uncompressedSize; }
  std::uint32_t GetCompressedSize() const { return m_compressedSize; }
  bool IsStored() const { return m_stored; }

 private:
  bool m_borrowed = false;
  const std::uint8_t* m_data = nullptr;
  std::uint32_t m_compressedSize = 0;
  std::uint32_t m_uncompressedSize = 0;
  int m_method = 6;
  bool m_stored = false;
};

}  // namespace vq
