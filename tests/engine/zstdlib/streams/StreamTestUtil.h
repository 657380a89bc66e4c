// Sinks and sources over plain byte vectors for the stream, dictionary and packed tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/zstdlib/streams/ZStream.h"

namespace vq::test {

// Collects everything written; remembers the size of each Write call.
class VectorSink final : public IOutputStream {
 public:
  void Write(const void* data, std::size_t size) override {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
    calls.push_back(size);
  }
  bool HasError() const override { return failAfter >= 0 && static_cast<long>(bytes.size()) > failAfter; }
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> calls;
  long failAfter = -1;  // reports an error once more than this many bytes arrived
};

// Delivers a byte vector in reads of at most `chunk` bytes.
class VectorSource final : public IInputStream {
 public:
  explicit VectorSource(std::vector<std::uint8_t> data, std::size_t chunk = 1u << 30)
      : bytes(std::move(data)), chunk(chunk) {}
  std::int64_t Read(void* buffer, std::size_t size) override {
    const std::size_t n = std::min({size, chunk, bytes.size() - pos});
    if (n) std::memcpy(buffer, bytes.data() + pos, n);
    pos += n;
    return static_cast<std::int64_t>(n);
  }
  std::vector<std::uint8_t> bytes;
  std::size_t chunk;
  std::size_t pos = 0;
};

inline std::vector<std::uint8_t> RandomBytes(std::size_t n, std::uint32_t seed, int alphabet = 256) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng() % alphabet);
  return v;
}

inline std::uint32_t LeWord(const std::vector<std::uint8_t>& v, std::size_t at) {
  return v[at] | (v[at + 1] << 8) | (v[at + 2] << 16) | (static_cast<std::uint32_t>(v[at + 3]) << 24);
}

}  // namespace vq::test
