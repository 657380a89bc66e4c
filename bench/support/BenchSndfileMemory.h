// libsndfile reading a file held in memory, for the sound benchmarks' anchors: the bytes are
// the caller's and must outlive the reader.
#pragma once

#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vq::bench {

// Opens a libsndfile handle over a byte vector and closes it on destruction; the callbacks reach
// the vector and the current read position through the m_Memory pointer given at opening.
class SndfileMemory {
 public:
  explicit SndfileMemory(const std::vector<std::uint8_t>* bytes)
      : m_Memory{bytes}, file(sf_open_virtual(&m_Io, SFM_READ, &info, &m_Memory)) {}
  ~SndfileMemory() {
    if (file) sf_close(file);
  }
  // The open handle keeps the address of this object's m_Memory, and a copy would close the same
  // handle a second time.
  SndfileMemory(const SndfileMemory&) = delete;
  SndfileMemory& operator=(const SndfileMemory&) = delete;

 private:
  struct Memory {
    const std::vector<std::uint8_t>* bytes;
    sf_count_t at = 0;
  };
  static sf_count_t Length(void* user) { return sf_count_t(static_cast<Memory*>(user)->bytes->size()); }
  static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    auto* m = static_cast<Memory*>(user);
    const sf_count_t size = sf_count_t(m->bytes->size());
    const sf_count_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? m->at + offset : size + offset;
    // Keeps the position within 0 to size, which Read's subtraction relies on: with 100 bytes, 20
    // forward from 90 lands on 100.
    m->at = std::clamp<sf_count_t>(to, 0, size);
    return m->at;
  }
  static sf_count_t Read(void* out, sf_count_t count, void* user) {
    auto* m = static_cast<Memory*>(user);
    // A read near the end is cut short: 16 bytes asked at 96 of 100 gives 4, and at the end 0.
    const sf_count_t n = std::min<sf_count_t>(count, sf_count_t(m->bytes->size()) - m->at);
    std::memcpy(out, m->bytes->data() + m->at, std::size_t(n));
    m->at += n;
    return n;
  }
  static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
  static sf_count_t Tell(void* user) { return static_cast<Memory*>(user)->at; }

  Memory m_Memory;
  SF_VIRTUAL_IO m_Io{Length, Seek, Read, Write, Tell};

 public:
  SF_INFO info{};
  // Null when opening failed. Declared last because members initialise in declaration order, and
  // opening uses m_Memory, m_Io and info.
  SNDFILE* file;
};

}  // namespace vq::bench
