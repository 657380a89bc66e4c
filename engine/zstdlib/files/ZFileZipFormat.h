// Record layouts of zip archives, shared by the zip reader and writer. Every field is read
// and written one by one, little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/basic/ZByteOrder.h"
#include "engine/zstdlib/files/ZFileZip.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq::zipformat {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kExtraEndMagic = 0x50656C6B;  // 'Pelk': the file holds "kleP"
constexpr std::uint32_t kLocalHeaderSize = 30;
constexpr std::uint32_t kCentralHeaderSize = 46;
constexpr std::uint32_t kEndRecordSize = 22;

// The large-archive extension: a 64-bit end record (at least 56 bytes), a 20-byte locator
// right before the end record pointing at it, and an extra-field block in directory headers
// holding the 64-bit values of fields that read 0xFFFFFFFF.
constexpr std::uint32_t kEnd64Signature = 0x06064b50;
constexpr std::uint32_t kEnd64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kEnd64RecordSize = 56;
constexpr std::uint32_t kEnd64LocatorSize = 20;
constexpr std::uint16_t kExtra64Id = 0x0001;
constexpr std::uint32_t kSaturated32 = 0xFFFFFFFF;

inline std::uint64_t LoadLE64(const std::uint8_t* p) {
  return std::uint64_t(LoadLE32(p)) | std::uint64_t(LoadLE32(p + 4)) << 32;
}

// The 42 bytes of a central header after its signature.
inline void ParseCentral(const std::uint8_t* p, FsZipCentral& c) {
  c.versionMadeBy = LoadLE16(p + 0);
  c.versionNeeded = LoadLE16(p + 2);
  c.flags = LoadLE16(p + 4);
  c.method = LoadLE16(p + 6);
  c.time = LoadLE16(p + 8);
  c.date = LoadLE16(p + 10);
  c.crc = LoadLE32(p + 12);
  c.compressedSize = LoadLE32(p + 16);
  c.uncompressedSize = LoadLE32(p + 20);
  c.nameLength = LoadLE16(p + 24);
  c.extraLength = LoadLE16(p + 26);
  c.commentLength = LoadLE16(p + 28);
  c.diskNumber = LoadLE16(p + 30);
  c.internalAttributes = LoadLE16(p + 32);
  c.externalAttributes = LoadLE32(p + 34);
  c.localHeaderOffset = LoadLE32(p + 38);
}

inline void StoreCentral(std::uint8_t* p, const FsZipCentral& c) {
  StoreLE16(p + 0, c.versionMadeBy);
  StoreLE16(p + 2, c.versionNeeded);
  StoreLE16(p + 4, c.flags);
  StoreLE16(p + 6, c.method);
  StoreLE16(p + 8, c.time);
  StoreLE16(p + 10, c.date);
  StoreLE32(p + 12, c.crc);
  StoreLE32(p + 16, static_cast<std::uint32_t>(c.compressedSize));  // the writer stays below 4 GB
  StoreLE32(p + 20, static_cast<std::uint32_t>(c.uncompressedSize));
  StoreLE16(p + 24, c.nameLength);
  StoreLE16(p + 26, c.extraLength);
  StoreLE16(p + 28, c.commentLength);
  StoreLE16(p + 30, c.diskNumber);
  StoreLE16(p + 32, c.internalAttributes);
  StoreLE32(p + 34, c.externalAttributes);
  StoreLE32(p + 38, static_cast<std::uint32_t>(c.localHeaderOffset));
}

// The 26 bytes of a local header after its signature.
inline void StoreLocal(std::uint8_t* p, const FsZipCentral& c) {
  StoreLE16(p + 0, c.versionNeeded);
  StoreLE16(p + 2, c.flags);
  StoreLE16(p + 4, c.method);
  StoreLE16(p + 6, c.time);
  StoreLE16(p + 8, c.date);
  StoreLE32(p + 10, c.crc);
  StoreLE32(p + 14, static_cast<std::uint32_t>(c.compressedSize));
  StoreLE32(p + 18, static_cast<std::uint32_t>(c.uncompressedSize));
  StoreLE16(p + 22, c.nameLength);
  StoreLE16(p + 24, 0);
}

// End record body (after its signature, 18 bytes).
struct EndBody {
  std::uint16_t disk = 0;
  std::uint16_t directoryDisk = 0;
  std::uint16_t entriesOnDisk = 0;
  std::uint16_t entries = 0;
  std::uint32_t size = 0;
  std::uint32_t offset = 0;
  std::uint16_t commentLength = 0;
};

inline EndBody ParseEnd(const std::uint8_t* p) {
  return EndBody{LoadLE16(p), LoadLE16(p + 2), LoadLE16(p + 4), LoadLE16(p + 6), LoadLE32(p + 8), LoadLE32(p + 12),
                 LoadLE16(p + 16)};
}

inline void StoreEnd(std::uint8_t* p, const EndBody& e) {
  StoreLE16(p, e.disk);
  StoreLE16(p + 2, e.directoryDisk);
  StoreLE16(p + 4, e.entriesOnDisk);
  StoreLE16(p + 6, e.entries);
  StoreLE32(p + 8, e.size);
  StoreLE32(p + 12, e.offset);
  StoreLE16(p + 16, e.commentLength);
}

// Widens the fields of a parsed directory header that read 0xFFFFFFFF with the 64-bit
// values of the large-archive block in its extra field (in their fixed order: uncompressed
// size, compressed size, local header offset). False when such a field has no value there.
inline bool ApplyExtra64(const std::uint8_t* extra, std::size_t length, FsZipCentral& c) {
  const bool wideU = c.uncompressedSize == kSaturated32;
  const bool wideC = c.compressedSize == kSaturated32;
  const bool wideO = c.localHeaderOffset == kSaturated32;
  if (!wideU && !wideC && !wideO) return true;
  for (std::size_t at = 0; at + 4 <= length;) {
    const std::uint16_t id = LoadLE16(extra + at);
    const std::size_t size = LoadLE16(extra + at + 2);
    if (size > length - at - 4) return false;
    if (id == kExtra64Id) {
      const std::uint8_t* v = extra + at + 4;
      std::size_t left = size;
      auto take = [&](std::uint64_t& field) {
        if (left < 8) return false;
        field = LoadLE64(v);
        v += 8;
        left -= 8;
        return true;
      };
      return (!wideU || take(c.uncompressedSize)) && (!wideC || take(c.compressedSize)) &&
             (!wideO || take(c.localHeaderOffset));
    }
    at += 4 + size;
  }
  return false;
}

// CRC-32 as zlib's crc32 computes it (start with 0), folded with carry-less multiplication
// on processors that have it.
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t length);

// Mode 1 writes into a temporary file: keep renames it over the target, otherwise it is
// removed. False when the rename failed.
bool CommitWrite(const std::string& temp, const std::string& path, bool keep);

}  // namespace vq::zipformat
