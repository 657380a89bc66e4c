// Record layouts of zip archives, shared by the zip reader and writer. Every field is read
// and written one by one, little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/zstdlib/ZFileZip.h"

namespace vq::zipformat {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kExtraEndMagic = 0x50656C6B;  // 'Pelk': the file holds "kleP"
constexpr std::uint32_t kLocalHeaderSize = 30;
constexpr std::uint32_t kCentralHeaderSize = 46;
constexpr std::uint32_t kEndRecordSize = 22;

inline std::uint16_t Get16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
inline std::uint32_t Get32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
         (std::uint32_t(p[3]) << 24);
}
inline void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}
inline void Put32(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
  p[2] = std::uint8_t(v >> 16);
  p[3] = std::uint8_t(v >> 24);
}

// The 42 bytes of a central header after its signature.
inline void ParseCentral(const std::uint8_t* p, FsZipCentral& c) {
  c.versionMadeBy = Get16(p + 0);
  c.versionNeeded = Get16(p + 2);
  c.flags = Get16(p + 4);
  c.method = Get16(p + 6);
  c.time = Get16(p + 8);
  c.date = Get16(p + 10);
  c.crc = Get32(p + 12);
  c.compressedSize = Get32(p + 16);
  c.uncompressedSize = Get32(p + 20);
  c.nameLength = Get16(p + 24);
  c.extraLength = Get16(p + 26);
  c.commentLength = Get16(p + 28);
  c.diskNumber = Get16(p + 30);
  c.internalAttributes = Get16(p + 32);
  c.externalAttributes = Get32(p + 34);
  c.localHeaderOffset = Get32(p + 38);
}

inline void StoreCentral(std::uint8_t* p, const FsZipCentral& c) {
  Put16(p + 0, c.versionMadeBy);
  Put16(p + 2, c.versionNeeded);
  Put16(p + 4, c.flags);
  Put16(p + 6, c.method);
  Put16(p + 8, c.time);
  Put16(p + 10, c.date);
  Put32(p + 12, c.crc);
  Put32(p + 16, c.compressedSize);
  Put32(p + 20, c.uncompressedSize);
  Put16(p + 24, c.nameLength);
  Put16(p + 26, c.extraLength);
  Put16(p + 28, c.commentLength);
  Put16(p + 30, c.diskNumber);
  Put16(p + 32, c.internalAttributes);
  Put32(p + 34, c.externalAttributes);
  Put32(p + 38, c.localHeaderOffset);
}

// The 26 bytes of a local header after its signature.
inline void StoreLocal(std::uint8_t* p, const FsZipCentral& c) {
  Put16(p + 0, c.versionNeeded);
  Put16(p + 2, c.flags);
  Put16(p + 4, c.method);
  Put16(p + 6, c.time);
  Put16(p + 8, c.date);
  Put32(p + 10, c.crc);
  Put32(p + 14, c.compressedSize);
  Put32(p + 18, c.uncompressedSize);
  Put16(p + 22, c.nameLength);
  Put16(p + 24, 0);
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
  return EndBody{Get16(p), Get16(p + 2), Get16(p + 4), Get16(p + 6), Get32(p + 8), Get32(p + 12),
                 Get16(p + 16)};
}

inline void StoreEnd(std::uint8_t* p, const EndBody& e) {
  Put16(p, e.disk);
  Put16(p + 2, e.directoryDisk);
  Put16(p + 4, e.entriesOnDisk);
  Put16(p + 6, e.entries);
  Put32(p + 8, e.size);
  Put32(p + 12, e.offset);
  Put16(p + 16, e.commentLength);
}

// Names compare without regard to case, '\' equal to '/'.
inline char FoldChar(char c) {
  if (c == '\\') return '/';
  if (c >= 'A' && c <= 'Z') return char(c + 32);
  return c;
}

// CRC-32 as zlib's crc32 computes it (start with 0), folded with carry-less multiplication
// on processors that have it.
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t length);

// Mode 1 writes into a temporary file: keep renames it over the target, otherwise it is
// removed. False when the rename failed.
bool CommitWrite(const std::string& temp, const std::string& path, bool keep);

}  // namespace vq::zipformat
