// A zip archive split into its entries (deflated ones inflated) and written back with every
// entry stored, for the scene target's mutator: it damages one entry of a package at a time
// and keeps the archive around it whole, so that the readers of each kind see single-entry
// damage instead of an archive the zip reader refuses. Only what the package writer produces
// is taken apart (local headers with their sizes, stored or deflated entries); anything else
// is not split.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

namespace vq::fuzz {

struct ZipEntry {
  std::string name;
  std::uint16_t time = 0, date = 0;
  std::vector<std::uint8_t> data;  // unpacked
};

// The raw-deflated bytes inflated to exactly `size` bytes; false when they do not.
inline bool InflateRaw(const std::uint8_t* packed, std::size_t packedSize, std::size_t size,
                       std::vector<std::uint8_t>& out) {
  if (size > (64u << 20)) return false;
  out.assign(size + 1, 0);
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(packed);
  z.avail_in = uInt(packedSize);
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  const int status = inflate(&z, Z_FINISH);
  const std::size_t produced = z.total_out;
  inflateEnd(&z);
  if (status != Z_STREAM_END || produced != size) return false;
  out.resize(size);
  return true;
}

inline std::uint32_t ZipCrc32(const std::uint8_t* p, std::size_t n) {
  static const auto table = [] {
    std::vector<std::uint32_t> t(256);
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// The entries in file order; false when the bytes are not a run of local headers that ends at
// the central directory.
inline bool SplitZip(const std::uint8_t* data, std::size_t size, std::vector<ZipEntry>& entries) {
  auto u16 = [&](std::size_t at) { return std::uint16_t(data[at] | data[at + 1] << 8); };
  auto u32 = [&](std::size_t at) { return std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16; };
  entries.clear();
  std::size_t at = 0;
  while (at + 30 <= size && u32(at) == 0x04034B50u) {
    const std::uint16_t flags = u16(at + 6), method = u16(at + 8);
    const std::uint32_t packed = u32(at + 18), unpacked = u32(at + 22);
    const std::size_t nameSize = u16(at + 26), extraSize = u16(at + 28);
    if (flags & 8) return false;  // sizes after the data
    const std::size_t dataAt = at + 30 + nameSize + extraSize;
    if (dataAt > size || packed > size - dataAt) return false;
    ZipEntry e;
    e.name.assign(reinterpret_cast<const char*>(data + at + 30), nameSize);
    e.time = u16(at + 10);
    e.date = u16(at + 12);
    if (method == 0) {
      e.data.assign(data + dataAt, data + dataAt + packed);
    } else if (method != 8 || !InflateRaw(data + dataAt, packed, unpacked, e.data)) {
      return false;
    }
    entries.push_back(std::move(e));
    at = dataAt + packed;
  }
  return !entries.empty() && at + 4 <= size && u32(at) == 0x02014B50u;
}

// The archive of the entries, every one stored: local headers, central directory and its end
// record.
inline std::vector<std::uint8_t> JoinZip(const std::vector<ZipEntry>& entries) {
  std::vector<std::uint8_t> out, central;
  auto put16 = [](std::vector<std::uint8_t>& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
  };
  auto put32 = [&](std::vector<std::uint8_t>& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
  };
  for (const ZipEntry& e : entries) {
    const std::uint32_t offset = std::uint32_t(out.size());
    const std::uint32_t crc = ZipCrc32(e.data.data(), e.data.size());
    const std::uint32_t n = std::uint32_t(e.data.size());
    put32(out, 0x04034B50u), put16(out, 20), put16(out, 0), put16(out, 0), put16(out, e.time);
    put16(out, e.date), put32(out, crc), put32(out, n), put32(out, n);
    put16(out, std::uint32_t(e.name.size())), put16(out, 0);
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.insert(out.end(), e.data.begin(), e.data.end());
    put32(central, 0x02014B50u), put16(central, 20), put16(central, 20), put16(central, 0);
    put16(central, 0), put16(central, e.time), put16(central, e.date), put32(central, crc);
    put32(central, n), put32(central, n), put16(central, std::uint32_t(e.name.size()));
    put16(central, 0), put16(central, 0), put16(central, 0), put16(central, 0), put32(central, 0);
    put32(central, offset);
    central.insert(central.end(), e.name.begin(), e.name.end());
  }
  const std::uint32_t centralAt = std::uint32_t(out.size());
  out.insert(out.end(), central.begin(), central.end());
  put32(out, 0x06054B50u), put16(out, 0), put16(out, 0), put16(out, std::uint32_t(entries.size()));
  put16(out, std::uint32_t(entries.size())), put32(out, std::uint32_t(central.size())), put32(out, centralAt);
  put16(out, 0);
  return out;
}

}  // namespace vq::fuzz
