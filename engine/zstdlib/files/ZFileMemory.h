// IOFSMemoryAccess_t: a container read whole into one memory block at Open; reads are
// copies. One object serves one open file; its handle points at the object's own state.
// Seeks clamp into [0, size]; origin 2 goes to size + offset.
#pragma once

#include "engine/zstdlib/files/ZFile.h"

namespace vq {

class IOFSMemoryAccess_t : public IOFSAccess_t {
 public:
  IOFSMemoryAccess_t() = default;
  ~IOFSMemoryAccess_t() override;
  IOFSMemoryAccess_t(const IOFSMemoryAccess_t&) = delete;
  IOFSMemoryAccess_t& operator=(const IOFSMemoryAccess_t&) = delete;

  // Null when the file cannot be opened or read completely. Only reading modes are served.
  void* Open(const char* name, const char* mode) override;
  void Close(void* handle) override;
  bool IsValid(void* handle) override;
  std::int64_t Tell(void* handle) override;
  std::int64_t Seek(void* handle, std::int64_t offset, int origin) override;
  std::int64_t Read(void* destination, std::int64_t size, void* handle) override;
  std::int64_t Write(const void*, std::int64_t, void*) override { return 0; }
  bool IsAtEnd(void* handle) override;
  bool ProvidesBuffers() override { return false; }
  std::int64_t ReadInPlace(const std::uint8_t** pointerOut, std::int64_t size,
                           void* handle) override;
  std::int64_t GetSize(void* handle) override;

  // The whole file while open (for callers that parse it in place).
  const std::uint8_t* Data() const { return m_state.buffer; }

 private:
  struct State {
    std::uint8_t* buffer = nullptr;
    std::int64_t position = 0;
    std::int64_t size = 0;
  };
  State* Own(void* handle) { return handle == &m_state && m_state.buffer ? &m_state : nullptr; }
  State m_state;
};

}  // namespace vq
