// IOFSPhysicalAccess_t: containers as buffered host files. It has no state of its own, so
// one shared instance (GetPhysicalAccess) serves every archive that names no other access
// object. Names go through the case-blind host path resolution first.
#pragma once

#include "engine/zstdlib/files/ZFile.h"

namespace vq {

class IOFSPhysicalAccess_t : public IOFSAccess_t {
 public:
  void* Open(const char* name, const char* mode) override;
  void Close(void* handle) override;
  bool IsValid(void* handle) override;
  std::int64_t Tell(void* handle) override;
  std::int64_t Seek(void* handle, std::int64_t offset, int origin) override;
  std::int64_t Read(void* destination, std::int64_t size, void* handle) override;
  std::int64_t Write(const void* data, std::int64_t size, void* handle) override;
  bool IsAtEnd(void* handle) override;
  bool ProvidesBuffers() override { return false; }
  std::int64_t ReadInPlace(const std::uint8_t** pointerOut, std::int64_t size,
                           void* handle) override;
  std::int64_t GetSize(void* handle) override;
};

// The shared instance.
IOFSPhysicalAccess_t& GetPhysicalAccess();

}  // namespace vq
