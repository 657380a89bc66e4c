// Field-by-field helpers over the buffered streams: multi-byte values in the stream's byte
// order (little-endian, or reversed when the stream's swap flag is set), and bounded reads
// whose allocation grows only with the bytes that actually arrive.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/zstdlib/streams/ZStream.h"

namespace vq {

// Writes `size` (1, 2, 4 or 8) bytes of a host value in the stream's byte order.
inline void WriteValue(ZOutputStreamBase& out, const void* value, unsigned size) {
  if (out.m_swap && size > 1) {
    out.WriteSwapped(value, size, size - 1);
  } else {
    out.Write(value, size);
  }
}

inline void WriteI32(ZOutputStreamBase& out, std::int32_t v) { WriteValue(out, &v, 4); }

// Reads `size` bytes of a value in the stream's byte order; false when the stream ended.
inline bool ReadValue(ZInputStreamBase& in, void* value, unsigned size) {
  const std::int64_t got = (in.m_swap && size > 1) ? in.ReadSwapped(value, size, size - 1) : in.Read(value, size);
  if (got != static_cast<std::int64_t>(size)) {
    std::memset(value, 0, size);
    return false;
  }
  return true;
}

inline bool ReadI32(ZInputStreamBase& in, std::int32_t& v) { return ReadValue(in, &v, 4); }

// Reads exactly `size` bytes into `out`. The buffer grows in steps of at most 64 KB as the
// bytes arrive, so a size declared by damaged data never becomes one huge allocation.
inline bool ReadBytesBounded(ZInputStreamBase& in, std::vector<std::uint8_t>& out, std::size_t size) {
  constexpr std::size_t kStep = 64 * 1024;
  out.clear();
  std::size_t done = 0;
  while (done < size) {
    const std::size_t n = (size - done < kStep) ? size - done : kStep;
    out.resize(done + n);
    if (in.Read(out.data() + done, n) != static_cast<std::int64_t>(n)) {
      out.clear();
      return false;
    }
    done += n;
  }
  return true;
}

// Reads `count` 32-bit values in the stream's byte order, growing as they arrive.
inline bool ReadI32ArrayBounded(ZInputStreamBase& in, std::vector<std::int32_t>& out, std::size_t count) {
  constexpr std::size_t kStep = 16 * 1024;
  out.clear();
  std::size_t done = 0;
  while (done < count) {
    const std::size_t n = (count - done < kStep) ? count - done : kStep;
    out.resize(done + n);
    for (std::size_t i = 0; i < n; ++i) {
      if (!ReadI32(in, out[done + i])) {
        out.clear();
        return false;
      }
    }
    done += n;
  }
  return true;
}

}  // namespace vq
