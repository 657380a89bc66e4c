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
  StoreLE32(p + 16, c.compressedSize);
  StoreLE32(p + 20, c.uncompressedSize);
  StoreLE16(p + 24, c.nameLength);
  StoreLE16(p + 26, c.extraLength);
  StoreLE16(p + 28, c.commentLength);
  StoreLE16(p + 30, c.diskNumber);
  StoreLE16(p + 32, c.internalAttributes);
  StoreLE32(p + 34, c.externalAttributes);
  StoreLE32(p + 38, c.localHeaderOffset);
}

// The 26 bytes of a local header after its signature.
inline void StoreLocal(std::uint8_t* p, const FsZipCentral& c) {
  StoreLE16(p + 0, c.versionNeeded);
  StoreLE16(p + 2, c.flags);
  StoreLE16(p + 4, c.method);
  StoreLE16(p + 6, c.time);
  StoreLE16(p + 8, c.date);
  StoreLE32(p + 10, c.crc);
  StoreLE32(p + 14, c.compressedSize);
  StoreLE32(p + 18, c.uncompressedSize);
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

// CRC-32 as zlib's crc32 computes it (start with 0), folded with carry-less multiplication
// on processors that have it.
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t length);

// Mode 1 writes into a temporary file: keep renames it over the target, otherwise it is
// removed. False when the rename failed.
bool CommitWrite(const std::string& temp, const std::string& path, bool keep);

}  // namespace vq::zipformat
