// Shared helpers of the fuzz targets: a byte source over the input, a private scratch folder
// for readers that take a path, a quiet log, and a small cursor that splits one input into
// fields. Each target defines LLVMFuzzerTestOneInput; VqFuzzReplayMain.cpp replays files
// through the same function in builds without libFuzzer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/zstdlib/streams/ZStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace vq::fuzz {

// Delivers the input in reads of at most `chunk` bytes (partial reads find more paths).
class BytesSource final : public IInputStream {
 public:
  BytesSource(const std::uint8_t* data, std::size_t size, std::size_t chunk = 1u << 30)
      : m_data(data), m_size(size), m_chunk(chunk ? chunk : 1) {}
  std::int64_t Read(void* buffer, std::size_t size) override {
    const std::size_t n = std::min({size, m_chunk, m_size - m_pos});
    if (n) std::memcpy(buffer, m_data + m_pos, n);
    m_pos += n;
    return static_cast<std::int64_t>(n);
  }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_chunk;
  std::size_t m_pos = 0;
};

// Keeps every byte written to it, in order.
class BytesSink final : public IOutputStream {
 public:
  void Write(const void* data, std::size_t size) override {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
  }
  std::vector<std::uint8_t> bytes;
};

// Takes leading fields off an input; past the end every field is 0.
class Cursor {
 public:
  Cursor(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  std::uint8_t U8() { return m_pos < m_size ? m_data[m_pos++] : 0; }
  std::uint32_t U32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(U8()) << (8 * i);
    return v;
  }
  const std::uint8_t* Rest() const { return m_data + m_pos; }
  std::size_t RestSize() const { return m_size - m_pos; }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_pos = 0;
};

// The input copied into 4-byte aligned words with at least one zero word after it, for readers
// that take data in place as the engine's aligned buffers hold it.
std::vector<std::uint32_t> AlignedWords(const std::uint8_t* data, std::size_t size);

// Says that the input reached the reader the target is for and that the reader took it. What
// "loaded" means is each target's own (a package that opened and loaded, a stream read to its
// end without error, ...); the replay counts the inputs that loaded and fails when a seed the
// seed writer made to load does not.
void NoteLoaded();
// The inputs that loaded so far in this process.
std::size_t LoadedCount();

// Drops the engine's log lines (a fuzzer writes millions of them) unless VQ_FUZZ_LOG is set.
void QuietLog();
// A folder of this process under the system temporary folder ($TMPDIR), made on first use.
const std::string& ScratchDir();
// Writes the bytes to ScratchDir()/name and returns the path.
std::string WriteScratchFile(const std::string& name, const void* data, std::size_t size);

}  // namespace vq::fuzz
