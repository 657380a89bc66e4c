// FsZip_t: opening, the directory, lookups and reads.
#include "engine/zstdlib/files/ZFileZip.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"
#include "engine/zstdlib/core/ZExternMemory.h"
#include "engine/zstdlib/files/ZFileAsync.h"
#include "engine/zstdlib/files/ZFileMemory.h"
#include "engine/zstdlib/files/ZFilePhysical.h"
#include "engine/zstdlib/files/ZFileZipFormat.h"
#include "platform/os/OsFile.h"
#include "engine/zstdlib/streams/ZInflateWhole.h"

namespace vq {

using namespace zipformat;

// The most input ReadEntry hands to one inflate call, and therefore the size of m_readBuffer.
static constexpr std::uint32_t kInflatePiece = 0x20000;
static constexpr std::uint32_t kStreamInput = 1024;
// Kept apart from -1, which means the entry itself is bad: this value lets ReadEntry try again
// piece by piece.
static constexpr std::int64_t kNotDecodedWhole = -2;

// The state of an open stream (kind 3: inflating read).
struct IOFSStream_t {
  int kind;
  FsZipCentral entry;
  std::uint64_t position;   // container position of the next compressed byte
  std::uint64_t dataStart;  // container position of the entry's data
  z_stream inflater;
  std::uint64_t remaining;  // compressed bytes not yet taken from the container
  std::uint8_t input[kStreamInput];
  // Bytes at the front of input that inflate has not consumed yet; ReadStream tops the buffer up
  // behind them.
  std::uint32_t inputLength;
  // The zlib code of the last read. A negative one other than Z_BUF_ERROR makes each later
  // ReadStream call fail at once.
  int lastResult;
  std::uint64_t delivered;  // uncompressed bytes handed out
  // Runs over the delivered bytes from call to call and is compared with the entry's CRC-32 at the
  // end.
  std::uint32_t crc;
  // Set when inflate reports the end of the stream. Stored entries leave it false; they end when
  // remaining reaches 0.
  bool ended;
};

// '*' matches any run of characters; letters compare without regard to case, '\' as '/'.
static bool WildcardMatch(const char* pattern, const char* name) {
  // The last '*' met, and the place in the name where the text after that star was last tried.
  // Going back to the latest star is enough, because an earlier one could not match more.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern && FoldPathChar(*pattern) == FoldPathChar(*name)) {
      ++pattern;
      ++name;
    } else if (star) {
      // On a mismatch the star swallows one more character and the rest of the pattern starts
      // over. For "*.tga" and "a.b.tga" the first '.' fails at 'b', the star then takes "a.b", and
      // ".tga" matches.
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == 0;
}

// Takes lengths because names inside the directory block have no terminating zero.
static bool SameName(const char* a, std::size_t aLength, const char* b, std::size_t bLength) {
  if (aLength != bLength) return false;
  for (std::size_t i = 0; i < aLength; ++i)
    if (FoldPathChar(a[i]) != FoldPathChar(b[i])) return false;
  return true;
}

// Writes one log line with the archive's path, cutting text that does not fit the buffer. It
// changes no state: the caller still has to return its own failure.
void FsZip_t::Fail(const char* format, ...) const {
  char text[kLogLineMax];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Log("zip '%s': %s\n", m_path.c_str(), text);
}

FsZip_t::FsZip_t() : m_access(&GetPhysicalAccess()) {}

FsZip_t::~FsZip_t() {
  // An archive being written that is destroyed without Close was given up part way: it
  // writes nothing, as Release, and the previous file stays as it was.
  if (m_mode == 1 && m_handle) {
    Fail("not written: given up before it was closed; the previous file is unchanged");
    Release();
  }
  // After Release the mode is still 1 but the handle is null, so Close takes this for no writing
  // and leaves out WriteDirectories.
  if (m_mode) Close();
  FreeState();
  if (m_handle) m_access->Close(m_handle);
  m_handle = nullptr;
  ZDelete(m_ownAccess);
}

// Drops everything learned from or collected for the directory. The entries hold offsets into
// m_directory, so the two are cleared together. The container handle and the access object stay,
// and callers close the handle through m_access afterwards.
void FsZip_t::FreeState() {
  m_mainEntries.clear();
  m_extraEntries.clear();
  m_deleted.clear();
  m_directory.clear();
  m_directory.shrink_to_fit();
  m_entries.clear();
  m_entries.shrink_to_fit();
  ZDelete(m_cache);
  m_cache = nullptr;
  ExternFree(m_readBuffer);
  m_readBuffer = nullptr;
}

// Picks the access object for the mode and opens the container with it: 5 loads the file into
// memory, 6 reads ahead, the rest use the shared physical object. The previous handle must be
// closed before this call, since the object that made it is deleted here.
bool FsZip_t::OpenContainer(const char* path, int mode) {
  ZDelete(m_ownAccess);
  m_ownAccess = nullptr;
  m_memory = nullptr;
  m_access = &GetPhysicalAccess();
  if (mode == 5) {
    m_memory = ZNEW IOFSMemoryAccess_t();
    m_ownAccess = m_memory;
  } else if (mode == 6) {
    m_ownAccess = ZNEW IOFSAsyncAccess_t();
  }
  if (m_ownAccess) m_access = m_ownAccess;
  if (mode == 1) {
    // A fresh name beside the target, created exclusively ("x"): never a file or a link
    // that was there before.
    for (int attempt = 0; attempt < 16 && !m_handle; ++attempt) {
      m_writePath = os::TempNameBeside(path);
      m_handle = m_access->Open(m_writePath.c_str(), "wb+x");
      // Only a name that is already taken is worth another attempt; any other error, such as a
      // missing folder, ends the loop.
      if (!m_handle && errno != EEXIST) break;
    }
    if (!m_handle) m_writePath.clear();
  } else {
    m_handle = m_access->Open(path, "rb");
  }
  return m_handle != nullptr;
}

// Mode 1 starts an empty archive in a temporary file; the other modes load and check the directory
// before returning true. On failure the object is back in its closed state with m_mode 0, so it
// can be opened again.
bool FsZip_t::Open(const char* path, int mode) {
  // Closing an archive that is still being written finishes it: its directory is written and the
  // target replaced before the new path is taken.
  if (m_mode) Close();
  if (!path) return false;
  m_path = path;
  if (mode != 1 && mode != 2 && mode != 3 && mode != 5 && mode != 6) {
    Fail("unknown open mode %d", mode);
    m_mode = 0;
    return false;
  }
  if (!OpenContainer(path, mode)) {
    Fail(mode == 1 ? "cannot be created" : "cannot be opened (missing, a folder or unreadable)");
    m_mode = 0;
    ZDelete(m_ownAccess);
    m_ownAccess = nullptr;
    m_memory = nullptr;
    m_access = &GetPhysicalAccess();
    return false;
  }
  m_open = true;
  m_mode = mode;
  m_error = false;
  // ReadEndRecords fills the extra record only if it finds one, so the zeros left here are how
  // ReadDirectory learns that there is no extra directory.
  std::memset(m_endRecord, 0, sizeof m_endRecord);
  std::memset(m_extraEndRecord, 0, sizeof m_extraEndRecord);
  m_mainEntries.reserve(256);
  m_extraEntries.reserve(8);
  m_deleted.reserve(256);
  m_containerSize = mode == 1 ? 0 : m_access->GetSize(m_handle);
  m_cache = ZNEW CFastLookupFileCache_t();
  // The order matters: ReadEndRecords leaves the raw end records and m_endPosition that
  // ReadDirectory works from.
  if (mode != 1 && !(ReadEndRecords() && ReadDirectory())) m_open = false;
  if (!m_open) {
    // Nothing of a damaged archive stays usable.
    FreeState();
    m_access->Close(m_handle);
    m_handle = nullptr;
    ZDelete(m_ownAccess);
    m_ownAccess = nullptr;
    m_memory = nullptr;
    m_access = &GetPhysicalAccess();
    m_mode = 0;
    return false;
  }
  return true;
}

// Reads exactly size bytes or fails. It moves the one position of the container, so code that
// reads on in sequence has to seek again after any other read.
bool FsZip_t::ReadAt(std::uint64_t at, void* destination, std::size_t size) {
  return m_access->Seek(m_handle, std::int64_t(at), 0) == std::int64_t(at) &&
         m_access->Read(destination, std::int64_t(size), m_handle) == std::int64_t(size);
}

bool FsZip_t::ReadEndRecords() {
  if (m_containerSize < std::int64_t(kEndRecordSize)) {
    Fail("%lld bytes: too short for a zip archive", (long long)m_containerSize);
    return false;
  }
  // The end record lies within the last 22 bytes plus a comment of at most 65535 bytes and
  // the extra end record.
  std::int64_t tailLength = std::min<std::int64_t>(m_containerSize, 0xFFFF + 2 * kEndRecordSize);
  std::int64_t tailStart = m_containerSize - tailLength;
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(tailLength));
  if (!ReadAt(std::uint64_t(tailStart), tail.data(), tail.size())) {
    Fail("cannot read its end");
    return false;
  }
  // Starts at the last place where a whole record fits and goes backwards, so the signature
  // nearest the end of the file wins. In a 100-byte archive without a comment the first try is at
  // 78.
  for (std::int64_t p = tailLength - kEndRecordSize; p >= 0; --p) {
    if (LoadLE32(&tail[std::size_t(p)]) != kEndSignature) continue;
    std::memcpy(m_endRecord, &tail[std::size_t(p) + 4], 18);
    // This is the position just after the signature, 82 for a signature at 78; ReadDirectory
    // subtracts the 4 again.
    m_endPosition = std::uint64_t(tailStart + p + 4);
    // The extra end record is ours only where the writer puts it: right after this one.
    std::int64_t extraAt = p + kEndRecordSize;
    if (extraAt + std::int64_t(kEndRecordSize) <= tailLength &&
        LoadLE32(&tail[std::size_t(extraAt)]) == kExtraEndMagic)
      std::memcpy(m_extraEndRecord, &tail[std::size_t(extraAt) + 4], 18);
    return true;
  }
  Fail("no end record: not a zip archive, or truncated");
  return false;
}

// Looks for a 64-bit locator directly before the end record. Without one it returns true and main
// keeps the values of the ordinary end record; with one, the 64-bit record it points to supplies
// the count, size and offset. False means the archive has to be refused.
bool FsZip_t::ReadEnd64(std::uint64_t endSignatureAt, MainDirectory& main) {
  if (endSignatureAt < kEnd64LocatorSize) return true;
  const std::uint64_t locatorAt = endSignatureAt - kEnd64LocatorSize;
  std::uint8_t locator[kEnd64LocatorSize];
  if (!ReadAt(locatorAt, locator, sizeof locator)) {
    Fail("cannot read its end");
    return false;
  }
  if (LoadLE32(locator) != kEnd64LocatorSignature) return true;  // no extension
  const std::uint32_t recordDisk = LoadLE32(locator + 4);
  const std::uint64_t recordAt = LoadLE64(locator + 8);
  const std::uint32_t disks = LoadLE32(locator + 16);
  if (recordDisk != 0 || disks > 1) {
    Fail("multi-disk archives are not supported");
    return false;
  }
  std::uint8_t record[kEnd64RecordSize];
  // The first test keeps the subtraction in the second from wrapping below zero, and both come
  // before the record is read.
  if (recordAt > locatorAt || locatorAt - recordAt < kEnd64RecordSize || !ReadAt(recordAt, record, sizeof record) ||
      LoadLE32(record) != kEnd64Signature) {
    Fail("no 64-bit end record at %llu, where its locator points", (unsigned long long)recordAt);
    return false;
  }
  // The record's own size counts the bytes after its first 12; it ends at the locator.
  const std::uint64_t recordSize = LoadLE64(record + 4);
  // With the record at 1000 and its locator at 1056, a size of at most 1056 - 1000 - 12 = 44 fits.
  // The test above has made sure that this subtraction cannot wrap.
  if (recordSize < kEnd64RecordSize - 12 || recordSize > locatorAt - recordAt - 12) {
    Fail("64-bit end record of %llu bytes does not fit before its locator", (unsigned long long)recordSize);
    return false;
  }
  const std::uint64_t onDisk = LoadLE64(record + 24);
  main.entries = LoadLE64(record + 32);
  main.size = LoadLE64(record + 40);
  main.offset = LoadLE64(record + 48);
  if (LoadLE32(record + 16) != 0 || LoadLE32(record + 20) != 0 || onDisk != main.entries) {
    Fail("multi-disk archives are not supported");
    return false;
  }
  // The directory now has to end where the 64-bit record starts, not at the ordinary end record.
  main.end = recordAt;
  return true;
}

// Stored or deflated, and not encrypted: the entries this reader can decode.
static bool IsDecodable(const FsZipCentral& c) { return !(c.flags & 1) && (c.method == 0 || c.method == 8); }

// Logs the reason and returns true when the entry cannot be decoded. ReadEntry, OpenStreamFor and
// GetFileSize ask it before they use the entry's data or size; the entry can still be found and
// listed.
bool FsZip_t::RefuseUndecodable(const FsZipCentral& c, const char* name) const {
  if (c.flags & 1) {
    Fail("'%s' is encrypted", name);
    return true;
  }
  if (c.method != 0 && c.method != 8) {
    Fail("'%s': compression method %u is not supported", name, c.method);
    return true;
  }
  return false;
}

// Judges one directory entry while the archive is being opened, and a single refusal rejects the
// whole archive. Entries that cannot be decoded skip the two size comparisons but still have to
// lie within the file data.
bool FsZip_t::CheckEntry(const DirEntry& e) const {
  const FsZipCentral& c = e.central;
  auto name = [&] { return EntryName(e); };  // made only for a refusal
  // An encrypted stored entry's data holds its encryption header too.
  if (c.method == 0 && IsDecodable(c) && c.compressedSize != c.uncompressedSize) {
    Fail("'%s': stored entry with %llu bytes of data for %llu", name().c_str(), (unsigned long long)c.compressedSize,
         (unsigned long long)c.uncompressedSize);
    return false;
  }
  // The local header, the name and the data lie before the directory (the local extra
  // field, checked when the data is located, can only move the data further).
  const std::uint64_t room = m_directoryStart;
  // Each part is subtracted from what is left, so no sum can overflow. With the directory at 1000,
  // a header at 900 and a 10-byte name, 100 - 30 - 10 leaves room for 60 bytes of data.
  if (c.localHeaderOffset > room || room - c.localHeaderOffset < kLocalHeaderSize + std::uint64_t(c.nameLength) ||
      room - c.localHeaderOffset - kLocalHeaderSize - c.nameLength < c.compressedSize) {
    Fail("entry '%s': its data (%llu bytes at %llu) runs past the file data", name().c_str(),
         (unsigned long long)c.compressedSize, (unsigned long long)c.localHeaderOffset);
    return false;
  }
  // One deflate length/distance pair of at least two bits gives at most 258 bytes.
  std::uint64_t most = 0;
  // If the product does not fit 64 bits, the limit lies above any size the field can hold, and the
  // test is skipped.
  if (c.method == 8 && IsDecodable(c) && !__builtin_mul_overflow(c.compressedSize, kMaxInflateRatio, &most) && c.uncompressedSize > most) {
    Fail("'%s' claims %llu bytes from %llu deflated ones, more than deflate can make", name().c_str(),
         (unsigned long long)c.uncompressedSize, (unsigned long long)c.compressedSize);
    return false;
  }
  return true;
}

// Checks the end records against each other, loads the extra and main directories as one block and
// walks its records into m_entries. Names go into the cache after the whole walk has passed, so a
// refused directory adds nothing to it.
bool FsZip_t::ReadDirectory() {
  const EndBody end = ParseEnd(m_endRecord);
  const EndBody extra = ParseEnd(m_extraEndRecord);
  const std::uint64_t endSignatureAt = m_endPosition - 4;
  if (end.disk != 0 || end.directoryDisk != 0 || end.entriesOnDisk != end.entries) {
    Fail("multi-disk archives are not supported");
    return false;
  }
  MainDirectory main{end.entries, end.size, end.offset, endSignatureAt};
  if (!ReadEnd64(endSignatureAt, main)) return false;
  // The offset is tested first so that the subtraction cannot wrap.
  if (main.offset > main.end || main.size > main.end - main.offset) {
    Fail("directory (%llu bytes at %llu) lies past its end record", (unsigned long long)main.size,
         (unsigned long long)main.offset);
    return false;
  }
  // The extra directory has to end exactly where the main one begins, which lets one read cover
  // both: offset 5000 and size 300 require a main offset of 5300. Size 0 means that there is none.
  if (extra.size && std::uint64_t(extra.offset) + extra.size != main.offset) {
    Fail("extra directory (%u bytes at %u) does not precede the main one", extra.size,
         extra.offset);
    return false;
  }
  // Also the upper limit for file data, which CheckEntry and LocateData test against.
  m_directoryStart = extra.size ? extra.offset : main.offset;
  // Bounded by the file: the directory lies between its start and the end records.
  const std::size_t length = std::size_t(main.end - m_directoryStart);
  m_directory.resize(length);
  if (!ReadAt(m_directoryStart, m_directory.data(), length)) {
    Fail("cannot read its directory");
    return false;
  }

  std::size_t pos = 0;
  std::uint64_t mainCount = 0, extraCount = 0;
  m_entries.clear();
  // The count claimed by the end records is capped by the number of headers the block can hold:
  // 4600 bytes at 46 each reserve at most 100 entries, whatever the records say.
  m_entries.reserve(std::size_t(std::min<std::uint64_t>(main.entries + extra.entries, length / kCentralHeaderSize)));
  while (pos < length) {
    if (length - pos < 4) break;
    std::uint32_t signature = LoadLE32(&m_directory[pos]);
    // Leaving the loop early is no error in itself; the comparison of the counts after the loop
    // catches a directory that stopped too soon.
    if (signature == kEndSignature || signature == kExtraEndMagic) break;
    if (signature != kCentralSignature) {
      Fail("damaged directory: unknown record 0x%08x at %llu", signature, (unsigned long long)(m_directoryStart + pos));
      return false;
    }
    if (length - pos < kCentralHeaderSize) {
      Fail("damaged directory: truncated header at %llu", (unsigned long long)(m_directoryStart + pos));
      return false;
    }
    DirEntry e;
    ParseCentral(&m_directory[pos + 4], e.central);
    // The container position just after the record's signature. It differs for each record, even
    // under equal names, so m_deleted uses it to tell entries apart.
    e.dirPos = m_directoryStart + pos + 4;
    e.nameOffset = pos + kCentralHeaderSize;
    // The extra directory comes first in the block, so a record that starts below its size belongs
    // to it.
    e.inExtra = extra.size && pos < extra.size;
    std::uint64_t recordLength = std::uint64_t(kCentralHeaderSize) + e.central.nameLength +
                                 e.central.extraLength + e.central.commentLength;
    // This has to hold before the name and the extra field are touched, as both lie behind the
    // fixed header.
    if (recordLength > length - pos) {
      Fail("damaged directory: entry at %llu runs past the directory", (unsigned long long)(m_directoryStart + pos));
      return false;
    }
    // Comes before CheckEntry, which tests the sizes and the offset in e.central.
    if (!ApplyExtra64(&m_directory[e.nameOffset + e.central.nameLength], e.central.extraLength, e.central)) {
      Fail("entry '%s': its 64-bit sizes are missing", EntryName(e).c_str());
      return false;
    }
    if (!CheckEntry(e)) return false;
    if (e.inExtra && pos + recordLength > extra.size) {
      Fail("damaged directory: an entry straddles the two directories");
      return false;
    }
    (e.inExtra ? extraCount : mainCount)++;
    m_entries.push_back(e);
    pos += std::size_t(recordLength);
  }
  // Both counts must agree exactly, which also catches a walk that ended early at a signature or
  // in the last few bytes.
  if (mainCount != main.entries || extraCount != extra.entries) {
    Fail("directory holds %llu + %llu entries, its end records say %llu + %u", (unsigned long long)mainCount,
         (unsigned long long)extraCount, (unsigned long long)main.entries, extra.entries);
    return false;
  }
  for (const DirEntry& e : m_entries) m_cache->Insert(EntryName(e).c_str(), e.central);
  return true;
}

std::string FsZip_t::EntryName(const DirEntry& e) const {
  return std::string(reinterpret_cast<const char*>(&m_directory[e.nameOffset]), e.central.nameLength);
}

bool FsZip_t::IsDeleted(std::uint64_t dirPos) const {
  return std::find(m_deleted.begin(), m_deleted.end(), dirPos) != m_deleted.end();
}

// The order is fixed: the directories are written while the container is open and the written
// entries still exist, then the state is freed and the container closed, and only then does the
// temporary file take the target's place.
void FsZip_t::Close() {
  const bool writing = m_mode == 1 && m_handle;  // not after Release
  if (writing) WriteDirectories();
  FreeState();
  if (m_handle) m_access->Close(m_handle);
  m_handle = nullptr;
  if (writing) {
    // A single failed write is enough to give up the new file, because m_error stays set from then
    // on.
    bool keep = !m_error && m_open;
    if (!keep) Fail("not written: writing failed; the previous file is unchanged");
    // The container has to be closed by now, since fclose is what pushes out the bytes stdio still
    // buffers.
    if (!CommitWrite(m_writePath, m_path, keep) && keep) {
      Fail("cannot replace the archive");
      m_error = true;
    }
    m_writePath.clear();
  }
  // The handle was made by this object, so it can go only after the handle is closed.
  ZDelete(m_ownAccess);
  m_ownAccess = nullptr;
  m_memory = nullptr;
  m_access = &GetPhysicalAccess();
  m_mode = 0;
  m_open = false;
}

// Lets go of the container and the memory but keeps m_path and m_mode, which Reopen needs. For an
// archive being written, the temporary file is given up and not put in place. Lookups fail from
// here on because m_open is false.
void FsZip_t::Release() {
  FreeState();
  if (m_handle) m_access->Close(m_handle);
  m_handle = nullptr;
  if (m_mode == 1) CommitWrite(m_writePath, m_path, false);
  m_writePath.clear();
  m_open = false;
}

// Opens the same path in the same mode again after Release. In mode 1 that begins a new, empty
// archive. It returns false when there is no mode or path to go back to, or when the path is
// longer than 260 characters.
bool FsZip_t::Reopen() {
  if (!m_mode || m_path.empty() || m_path.size() > 260) return false;
  // A copy, because Open assigns m_path from the pointer it is given.
  std::string path = m_path;
  int mode = m_mode;
  m_mode = 0;  // Release already closed the container
  return Open(path.c_str(), mode);
}

// A plain name is answered by the cache alone, and a miss there is final. A name with '*', or a
// caller that wants the directory position, which the cache does not store, leads to a walk over
// m_entries. The walk skips deleted entries and the first match wins, so the extra directory goes
// before the main one.
bool FsZip_t::FindEntry(const char* name, FsZipCentral& entry, std::uint64_t* dirPosOut) {
  if (!name || !m_open) return false;
  bool wildcard = std::strchr(name, '*') != nullptr;
  if (!wildcard && m_cache && !dirPosOut) return m_cache->Lookup(name, entry);
  std::size_t nameLength = std::strlen(name);
  for (const DirEntry& e : m_entries) {
    if (IsDeleted(e.dirPos)) continue;
    const char* stored = reinterpret_cast<const char*>(&m_directory[e.nameOffset]);
    bool match;
    if (wildcard) {
      // WildcardMatch stops at a zero byte, which the name in the directory block does not have,
      // so it gets a copy.
      std::string s(stored, e.central.nameLength);
      match = WildcardMatch(name, s.c_str());
    } else {
      match = SameName(name, nameLength, stored, e.central.nameLength);
    }
    if (!match) continue;
    entry = e.central;
    if (dirPosOut) *dirPosOut = e.dirPos;
    if (m_cache) m_cache->Insert(name, e.central);
    return true;
  }
  return false;
}

// Finds where an entry's data starts by reading its local header, from memory in mode 5 and from
// the container otherwise. In the second case the container position moves, so the caller has to
// seek to the data itself.
bool FsZip_t::LocateData(const FsZipCentral& entry, const char* name, std::uint64_t& dataPos) {
  std::uint8_t header[kLocalHeaderSize];
  std::uint64_t at = entry.localHeaderOffset;
  bool ok = false;
  if (m_memory) {
    if (at + kLocalHeaderSize <= std::uint64_t(m_containerSize)) {
      std::memcpy(header, m_memory->Data() + at, kLocalHeaderSize);
      ok = true;
    }
  } else {
    ok = ReadAt(at, header, kLocalHeaderSize);
  }
  if (!ok || LoadLE32(header) != kLocalSignature) {
    Fail("'%s': no local header at %llu", name, (unsigned long long)at);
    return false;
  }
  // The local header's own name and extra lengths give the real data position.
  std::uint64_t pos = at + kLocalHeaderSize + LoadLE16(header + 26) + LoadLE16(header + 28);
  // With the header at 1000, an 8-byte name and a 20-byte extra field, the data starts at 1000 +
  // 30 + 8 + 20 = 1058. If the directory begins at 1100, 42 bytes fit. Testing pos first keeps the
  // subtraction from wrapping.
  if (pos > m_directoryStart || entry.compressedSize > m_directoryStart - pos) {
    Fail("'%s': data (%llu bytes at %llu) runs past the file data", name,
         (unsigned long long)entry.compressedSize, (unsigned long long)pos);
    return false;
  }
  dataPos = pos;
  return true;
}

// A deflated entry with room for all of it: its compressed bytes in one piece (in place for
// an archive held in memory) and one whole-buffer decode. kNotDecodedWhole when the piece
// cannot be had (no memory, a short read), so the caller inflates it step by step instead.
std::int64_t FsZip_t::InflateEntryWhole(const FsZipCentral& entry, const char* name, std::uint64_t dataPos,
                                        std::uint8_t* out) {
  // Entries too large for one block are streamed instead.
  if (entry.compressedSize > kWholeReadLimit || entry.uncompressedSize > 0xFFFFFFFFull) return kNotDecodedWhole;
  const std::uint8_t* input = nullptr;
  std::uint8_t* owned = nullptr;
  if (m_memory) {
    // LocateData has shown that the data ends before the directory, so all of it lies inside the
    // memory block.
    input = m_memory->Data() + dataPos;
  } else {
    // At least one byte is requested, so that null means a lack of memory even for an entry
    // without data.
    owned = static_cast<std::uint8_t*>(ExternAlloc(std::max<std::size_t>(std::size_t(entry.compressedSize), 1)));
    if (!owned) return kNotDecodedWhole;
    if (!ReadAt(dataPos, owned, std::size_t(entry.compressedSize))) {
      ExternFree(owned);
      return kNotDecodedWhole;
    }
    input = owned;
  }
  const ZInflateWholeResult r = InflateWhole(input, entry.compressedSize, out, entry.uncompressedSize);
  if (owned) ExternFree(owned);
  // Only a lack of memory sends the caller on to the stepwise path. Bad data is final, since
  // decoding it again would fail as well.
  if (r == ZInflateWholeResult::kNoMemory) return kNotDecodedWhole;
  // The result is translated to zlib's codes because the stepwise path stores those in the same
  // field.
  m_lastInflateResult = r == ZInflateWholeResult::kOk ? Z_STREAM_END : Z_DATA_ERROR;
  if (r != ZInflateWholeResult::kOk) {
    Fail("'%s': inflate failed (%s; the directory says %llu bytes)", name, InflateWholeResultText(r),
         (unsigned long long)entry.uncompressedSize);
    return -1;
  }
  if (Crc32(0, out, std::size_t(entry.uncompressedSize)) != entry.crc) {
    Fail("'%s': CRC-32 mismatch", name);
    return -1;
  }
  return std::int64_t(entry.uncompressedSize);
}

// Writes at most room bytes of the entry and returns their number, or -1. Stored data is copied;
// deflated data is decoded in one go if room holds all of it, and piece by piece otherwise. Size
// and CRC-32 can be checked only when the whole entry is produced, so a shorter read is returned
// unchecked.
std::int64_t FsZip_t::ReadEntry(const FsZipCentral& entry, const char* name, void* destination,
                                std::int64_t room) {
  if (RefuseUndecodable(entry, name)) return -1;
  std::uint64_t dataPos;
  if (!LocateData(entry, name, dataPos)) return -1;
  auto* out = static_cast<std::uint8_t*>(destination);
  // The checks at Open keep this far below 2^63.
  const std::int64_t size = std::int64_t(entry.uncompressedSize);

  if (entry.method == 0) {
    if (entry.compressedSize != entry.uncompressedSize) {
      Fail("'%s': stored entry with %llu bytes of data for %lld", name,
           (unsigned long long)entry.compressedSize, (long long)size);
      return -1;
    }
    // Never past the entry, whatever room the caller has.
    std::int64_t n = std::min<std::int64_t>(room, size);
    if (m_memory) {
      std::memcpy(out, m_memory->Data() + dataPos, std::size_t(n));
    } else if (!ReadAt(dataPos, out, std::size_t(n))) {
      Fail("'%s': short read", name);
      return -1;
    }
    // The CRC-32 covers the complete entry: 200 bytes read from an entry of 500 have nothing to be
    // compared with.
    if (n == size && Crc32(0, out, std::size_t(n)) != entry.crc) {
      Fail("'%s': CRC-32 mismatch", name);
      return -1;
    }
    return n;
  }

  if (room >= size) {
    const std::int64_t n = InflateEntryWhole(entry, name, dataPos, out);
    if (n != kNotDecodedWhole) return n;
  }

  z_stream z = {};
  z.zalloc = ExternZAlloc;
  z.zfree = ExternZFree;
  // Negative window bits select raw deflate, the form zip entries have, without zlib's header and
  // trailer.
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
    Fail("'%s': cannot set up the inflater", name);
    return -1;
  }
  z.next_out = out;
  // The counter has 32 bits, so a larger room is cut rather than wrapped to a small number.
  z.avail_out = uInt(std::min<std::int64_t>(room, 0xFFFFFFFFll));
  int result = Z_OK;
  std::uint64_t remaining = entry.compressedSize;
  std::uint64_t at = dataPos;
  // One seek is enough, as the loop reads on from there. On failure remaining becomes 0, which
  // skips the loop but still passes through inflateEnd and the common error exit.
  if (!m_memory && m_access->Seek(m_handle, std::int64_t(dataPos), 0) != std::int64_t(dataPos)) {
    remaining = 0;
    result = Z_DATA_ERROR;
  }
  // With room for the whole entry, inflate on to the end of the stream so it can be checked.
  const bool whole = room >= size;
  while (remaining > 0 && result == Z_OK && (z.avail_out > 0 || whole)) {
    std::uint32_t piece = std::uint32_t(std::min<std::uint64_t>(remaining, kInflatePiece));
    const std::uint8_t* input;
    std::int64_t got;
    if (m_memory) {
      input = m_memory->Data() + at;
      got = piece;
    } else if (m_access->ProvidesBuffers()) {
      // This may give fewer bytes than asked, since a piece can be 0x20000 bytes while an
      // asynchronous buffer holds 0x8000. That is why the counters below advance by got. Inflate
      // has to be done with the pointer before the next call on the handle.
      got = m_access->ReadInPlace(&input, piece, m_handle);
    } else {
      // Allocated at the first read that needs it and kept for later ones until FreeState.
      if (!m_readBuffer) m_readBuffer = static_cast<std::uint8_t*>(ExternAlloc(kInflatePiece));
      input = m_readBuffer;
      got = m_access->Read(m_readBuffer, piece, m_handle);
    }
    // Compressed bytes are still due here, so an empty read means that the container ended too
    // soon.
    if (got <= 0) {
      result = Z_DATA_ERROR;
      break;
    }
    remaining -= std::uint64_t(got);
    at += std::uint64_t(got);
    z.next_in = const_cast<Bytef*>(input);
    z.avail_in = uInt(got);
    // Z_FINISH tells inflate that no more input follows. With 300000 compressed bytes in full
    // pieces of 131072, the first two calls use Z_PARTIAL_FLUSH and the last one, with 37856
    // bytes, uses Z_FINISH.
    result = inflate(&z, remaining ? Z_PARTIAL_FLUSH : Z_FINISH);
    // With input left over, the output is full (or the stream ended early).
    if (result == Z_BUF_ERROR && z.avail_out > 0 && remaining) result = Z_OK;
  }
  inflateEnd(&z);
  m_lastInflateResult = result;
  bool full = z.avail_out == 0;
  // Stopping short of the stream's end is a success only if the output is full, as in a partial
  // read. When there was room for the whole entry, the tests below ask for the end as well.
  bool ok = result == Z_STREAM_END || ((result == Z_BUF_ERROR || result == Z_OK) && full);
  if (!ok) {
    Fail("'%s': inflate failed (%d)", name, result);
    return -1;
  }
  std::int64_t produced = std::int64_t(z.total_out);
  if (result == Z_STREAM_END && room >= size) {
    if (produced != size) {
      Fail("'%s': inflated %lld bytes, the directory says %lld", name, (long long)produced,
           (long long)size);
      return -1;
    }
    if (Crc32(0, out, std::size_t(produced)) != entry.crc) {
      Fail("'%s': CRC-32 mismatch", name);
      return -1;
    }
  } else if (room >= size) {
    Fail("'%s': compressed data ends early", name);
    return -1;
  }
  return produced;
}

std::int64_t FsZip_t::GetFileSize(const char* name) {
  FsZipCentral e;
  // An entry that cannot be decoded has a size no check vouches for: nobody is to make room
  // for it.
  if (!FindEntry(name, e, nullptr) || RefuseUndecodable(e, name)) return -1;
  return std::int64_t(e.uncompressedSize);
}

// True for encrypted entries and unknown methods too, for which GetFileSize returns -1.
bool FsZip_t::Exists(const char* name) {
  FsZipCentral e;
  return FindEntry(name, e, nullptr);
}

// The time comes from the entry's DOS stamp, so it has two-second steps and is converted from
// local time.
bool FsZip_t::GetFileTime(const char* name, ZFileTime& fileTime) {
  FsZipCentral e;
  if (!FindEntry(name, e, nullptr)) return false;
  fileTime = DosToFileTime(e.date, e.time);
  return true;
}

// A length of 0 asks for the whole entry, so destination then has to hold its full uncompressed
// size. The last parameter is ignored. A length below the entry's size returns the first bytes
// without a CRC-32 check.
std::int64_t FsZip_t::ReadFile(const char* name, void* destination, std::int64_t length,
                               std::int64_t) {
  FsZipCentral e;
  if (!FindEntry(name, e, nullptr)) return -1;
  if (length == 0) length = e.uncompressedSize;
  if (length < 0 || !destination) return -1;
  return ReadEntry(e, name, destination, length);
}

bool FsZip_t::ReadWhole(const char* name, std::vector<std::uint8_t>& bytes) {
  FsZipCentral e;
  bytes.clear();
  return FindEntry(name, e, nullptr) && ReadWholeEntry(e, name, bytes);
}

// Entries up to kWholeReadLimit are read by one ReadEntry call; larger ones go through a stream,
// so that the vector grows with data that was really decoded and not by the size the directory
// claims. What the vector holds counts only when the result is true.
bool FsZip_t::ReadWholeEntry(const FsZipCentral& entry, const char* name, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  if (entry.uncompressedSize <= kWholeReadLimit) {
    bytes.resize(std::size_t(entry.uncompressedSize));
    std::uint8_t none;  // inflate wants somewhere to write even when there is nothing
    // Room equals the entry's size exactly, which is what makes ReadEntry check the size and the
    // CRC-32.
    return ReadEntry(entry, name, bytes.empty() ? &none : bytes.data(), std::int64_t(bytes.size())) ==
           std::int64_t(bytes.size());
  }
  IOFSStream_t* s = OpenStreamFor(entry, name);
  if (!s) return false;
  constexpr std::size_t kPiece = 1 << 20;
  std::int64_t n = 0;
  do {
    const std::size_t at = bytes.size();
    bytes.resize(at + kPiece);
    n = ReadStream(s, bytes.data() + at, kPiece);
    // Trims the piece to what arrived, so the next one is appended without a gap; a failed read
    // adds nothing.
    bytes.resize(at + std::size_t(std::max<std::int64_t>(n, 0)));
    // Stops at the first excess, so the vector outgrows the stated size by less than one piece.
    if (bytes.size() > entry.uncompressedSize) {
      Fail("'%s': more data than its size of %llu", name, (unsigned long long)entry.uncompressedSize);
      n = -1;
    }
  } while (n > 0);
  CloseStream(s);
  if (n < 0) bytes.clear();
  // The loop runs until ReadStream returns 0, because the end of a deflate stream, and with it the
  // CRC-32 check, may be reached only by a call that delivers no bytes.
  return n == 0 && bytes.size() == entry.uncompressedSize;
}

// Appends to nameList without clearing it. Deleted entries are left out, and entries written
// through this object follow those read at Open.
void FsZip_t::ListFiles(std::vector<std::string>& nameList) {
  for (const DirEntry& e : m_entries)
    if (!IsDeleted(e.dirPos)) nameList.push_back(EntryName(e));
  for (const WrittenEntry& w : m_extraEntries) nameList.push_back(w.name);
  for (const WrittenEntry& w : m_mainEntries) nameList.push_back(w.name);
}

// Unlike ListFiles this keeps deleted entries, marked by the last field.
void FsZip_t::GetListing(std::vector<FsZipListing>& listing) const {
  for (const DirEntry& e : m_entries)
    listing.push_back(FsZipListing{EntryName(e), e.central, e.inExtra, IsDeleted(e.dirPos)});
  for (const WrittenEntry& w : m_extraEntries) listing.push_back(FsZipListing{w.name, w.central, true, false});
  for (const WrittenEntry& w : m_mainEntries) listing.push_back(FsZipListing{w.name, w.central, false, false});
}

// Marks the entry's directory position as deleted and leaves the container's bytes alone. Asking
// for the position forces the walk in FindEntry, so one call removes the first match, and a second
// entry of the same name stays.
bool FsZip_t::DeleteFile(const char* name) {
  FsZipCentral e;
  std::uint64_t dirPos;
  if (!FindEntry(name, e, &dirPos)) return false;
  m_deleted.push_back(dirPos);
  // Has to come after FindEntry, which has just put this name into the cache.
  if (m_cache) m_cache->Remove(name);
  return true;
}

// Compares the CRC-32 and the DOS stamps from the directory; no file data is read.
bool FsZip_t::IsSameFile(const char* nameA, const char* nameB) {
  FsZipCentral a, b;
  return FindEntry(nameA, a, nullptr) && FindEntry(nameB, b, nullptr) && a.crc == b.crc &&
         a.date == b.date && a.time == b.time;
}

// For each name in the other archive's main directory that this one has too, the older copy is
// deleted; with equal stamps the other archive loses its copy. DeleteFile adds to m_deleted and
// leaves m_entries alone, so the loop can go on over it.
void FsZip_t::RemoveDuplicates(IOLegacyFilesystem_t* otherArchive) {
  auto* other = dynamic_cast<FsZip_t*>(otherArchive);
  if (!other || other == this) return;
  for (const DirEntry& e : other->m_entries) {
    if (e.inExtra || other->IsDeleted(e.dirPos)) continue;
    std::string name = other->EntryName(e);
    FsZipCentral mine;
    if (!FindEntry(name.c_str(), mine, nullptr)) continue;
    // With the date in the upper half, one comparison orders the stamps by time. 2 January 2020
    // has the date 20514 and 31 December 2019 has 20383, so the first is newer at any time of day.
    std::uint32_t mineStamp = (std::uint32_t(mine.date) << 16) | mine.time;
    std::uint32_t otherStamp = (std::uint32_t(e.central.date) << 16) | e.central.time;
    if (mineStamp < otherStamp) {
      DeleteFile(name.c_str());
    } else {
      other->DeleteFile(name.c_str());
    }
  }
}

// ---- streams ----

IOFSStream_t* FsZip_t::OpenStream(const char* name, int kind) {
  if (kind != 3) return nullptr;
  FsZipCentral e;
  if (!FindEntry(name, e, nullptr)) return nullptr;
  return OpenStreamFor(e, name);
}

// The stream keeps its own position but reads through this archive's container, so the archive has
// to stay open while it is used. The caller gives it back with CloseStream.
IOFSStream_t* FsZip_t::OpenStreamFor(const FsZipCentral& e, const char* name) {
  const int kind = 3;
  if (RefuseUndecodable(e, name)) return nullptr;
  if (e.method == 0 && e.compressedSize != e.uncompressedSize) {
    Fail("'%s': cannot be streamed (stored with %llu bytes of data for %llu)", name,
         (unsigned long long)e.compressedSize, (unsigned long long)e.uncompressedSize);
    return nullptr;
  }
  std::uint64_t dataPos;
  if (!LocateData(e, name, dataPos)) return nullptr;
  auto* s = static_cast<IOFSStream_t*>(DebugNew(sizeof(IOFSStream_t), __FILE__, __LINE__));
  // DebugNew runs no constructor, and inflateInit2 reads fields of the z_stream that are not set
  // below, such as opaque, so they have to be zero.
  std::memset(static_cast<void*>(s), 0, sizeof *s);
  s->kind = kind;
  s->entry = e;
  s->position = dataPos;
  s->dataStart = dataPos;
  s->remaining = e.compressedSize;
  s->crc = 0;
  if (e.method == 8) {
    s->inflater.zalloc = ExternZAlloc;
    s->inflater.zfree = ExternZFree;
    if (inflateInit2(&s->inflater, -MAX_WBITS) != Z_OK) {
      // Freed directly, because CloseStream would call inflateEnd on an inflater that was not set
      // up.
      SysFree(s);
      return nullptr;
    }
  }
  return s;
}

// Returns the number of bytes delivered, 0 at the end and -1 on failure. Each call goes to the
// stream's own position first, so several streams and whole reads can take turns on one container.
// A request above 0x7FFFFFFF bytes from a deflated entry is served in part.
std::int64_t FsZip_t::ReadStream(IOFSStream_t* s, void* destination, std::int64_t length) {
  if (!s || length <= 0) return 0;
  if (s->lastResult < 0 && s->lastResult != Z_BUF_ERROR) return -1;
  auto* out = static_cast<std::uint8_t*>(destination);
  std::int64_t produced = 0;
  if (s->entry.method == 0) {
    std::int64_t n = std::int64_t(std::min<std::uint64_t>(std::uint64_t(length), s->remaining));
    if (n == 0) return 0;
    if (!ReadAt(s->position, out, std::size_t(n))) {
      s->lastResult = Z_DATA_ERROR;
      return -1;
    }
    s->position += std::uint64_t(n);
    s->remaining -= std::uint64_t(n);
    produced = n;
  } else {
    if (s->ended) return 0;
    if (m_access->Seek(m_handle, std::int64_t(s->position), 0) != std::int64_t(s->position)) return -1;
    z_stream& z = s->inflater;
    z.next_out = out;
    z.avail_out = uInt(std::min<std::int64_t>(length, 0x7FFFFFFF));
    int result = Z_OK;
    while (z.avail_out > 0 && result == Z_OK) {
      // Fills up the buffer behind the leftover: with 200 bytes still unused it takes 824, or
      // fewer if the entry has less left.
      std::uint32_t take = std::uint32_t(std::min<std::uint64_t>(kStreamInput - s->inputLength, s->remaining));
      if (take) {
        std::int64_t got = m_access->Read(s->input + s->inputLength, take, m_handle);
        // The entry still owes these bytes, so even a partly filled read counts as damage.
        if (got != take) {
          result = Z_DATA_ERROR;
          break;
        }
        s->inputLength += take;
        s->remaining -= take;
        s->position += take;
      }
      // With all input taken, inflate may still hold output it had no room for: it is asked
      // again with no input, and only a call that makes no progress means the entry's data
      // ended before the deflate stream (below).
      z.next_in = s->input;
      z.avail_in = s->inputLength;
      result = inflate(&z, Z_SYNC_FLUSH);
      std::uint32_t used = s->inputLength - z.avail_in;
      // Moves what inflate left over to the front, where the next round and the next call expect
      // it.
      std::memmove(s->input, s->input + used, z.avail_in);
      s->inputLength = z.avail_in;
      if (result == Z_BUF_ERROR && used == 0 && z.avail_out > 0) result = Z_DATA_ERROR;
      // Any other Z_BUF_ERROR is harmless: input was used or the output is full, and avail_out
      // decides whether the loop goes on.
      if (result == Z_BUF_ERROR) result = Z_OK;
    }
    s->lastResult = result;
    produced = std::int64_t(std::min<std::int64_t>(length, 0x7FFFFFFF) - z.avail_out);
    if (result == Z_STREAM_END) s->ended = true;
    else if (result != Z_OK) {
      Fail("stream: inflate failed (%d)", result);
      return -1;
    }
  }
  // Continues the sum from the previous call, which works because a stream delivers its bytes in
  // order.
  s->crc = Crc32(s->crc, out, std::size_t(produced));
  s->delivered += std::uint64_t(produced);
  bool atEnd = s->entry.method == 0 ? s->remaining == 0 : s->ended;
  // The check happens at the end of the entry, when earlier pieces are already with the caller;
  // one who stops before that gets unchecked data. If the last bytes fill the output exactly,
  // inflate may not have seen the stream's end yet, and the next call does the check.
  if (atEnd && (s->delivered != s->entry.uncompressedSize || s->crc != s->entry.crc)) {
    Fail("stream: size or CRC-32 mismatch");
    s->lastResult = Z_DATA_ERROR;
    return -1;
  }
  return produced;
}

void FsZip_t::CloseStream(IOFSStream_t* s) {
  if (!s) return;
  // Stored entries had no inflateInit2, so there is nothing to end for them.
  if (s->entry.method == 8) inflateEnd(&s->inflater);
  SysFree(s);
}

// For a deflated entry this can stay false after the last byte was delivered, until one more
// ReadStream call finds the end of the stream. A null stream counts as ended, which stops a
// caller's loop.
bool FsZip_t::IsStreamAtEnd(IOFSStream_t* s) {
  if (!s) return true;
  return s->entry.method == 0 ? s->remaining == 0 : s->ended;
}

}  // namespace vq
