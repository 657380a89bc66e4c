/*
 * Carries the access interface over to stdio streams. Open resolves the name to a host path and
 * returns a small heap block holding the FILE pointer; Close closes the stream and frees the
 * block, so a handle must not be used after it. StreamOf maps a null handle to a null stream,
 * which the other methods answer with -1, 0, false or, in IsAtEnd, true.
 */
#include "engine/zstdlib/files/ZFilePhysical.h"

#include <cstdio>
#include <string>

#include "common/basic/ZMemory.h"
#include "platform/os/OsFile.h"

namespace vq {

namespace {
struct PhysicalHandle {
  std::FILE* stream;
};
}  // namespace

static std::FILE* StreamOf(void* handle) {
  return handle ? static_cast<PhysicalHandle*>(handle)->stream : nullptr;
}

IOFSPhysicalAccess_t& GetPhysicalAccess() {
  static IOFSPhysicalAccess_t s_access;
  return s_access;
}

void* IOFSPhysicalAccess_t::Open(const char* name, const char* mode) {
  if (!name || !mode) return nullptr;
  std::string host;
  bool exists = os::ResolvePath(name, host);
  // Reading needs a path that exists and is no folder, since fopen can succeed on a folder on some
  // systems and fail only at the first read. For other modes a missing name is fine, as fopen may
  // create it.
  if (mode[0] == 'r' && (!exists || os::DirectoryExists(host.c_str()))) return nullptr;
  if (exists && os::DirectoryExists(host.c_str())) return nullptr;
  auto* h = static_cast<PhysicalHandle*>(DebugNew(sizeof(PhysicalHandle), __FILE__, __LINE__));
  h->stream = std::fopen(host.c_str(), mode);
  if (!h->stream) {
    SysFree(h);
    return nullptr;
  }
  return h;
}

void IOFSPhysicalAccess_t::Close(void* handle) {
  if (!handle) return;
  if (std::FILE* f = StreamOf(handle)) std::fclose(f);
  SysFree(handle);
}

bool IOFSPhysicalAccess_t::IsValid(void* handle) { return StreamOf(handle) != nullptr; }

std::int64_t IOFSPhysicalAccess_t::Tell(void* handle) {
  std::FILE* f = StreamOf(handle);
  return f ? std::ftell(f) : -1;
}

std::int64_t IOFSPhysicalAccess_t::Seek(void* handle, std::int64_t offset, int origin) {
  std::FILE* f = StreamOf(handle);
  if (!f) return -1;
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  if (std::fseek(f, long(offset), whence) != 0) return -1;
  return std::ftell(f);
}

std::int64_t IOFSPhysicalAccess_t::Read(void* destination, std::int64_t size, void* handle) {
  std::FILE* f = StreamOf(handle);
  if (!f || size <= 0) return 0;
  return std::int64_t(std::fread(destination, 1, std::size_t(size), f));
}

std::int64_t IOFSPhysicalAccess_t::Write(const void* data, std::int64_t size, void* handle) {
  std::FILE* f = StreamOf(handle);
  if (!f || size <= 0) return 0;
  return std::int64_t(std::fwrite(data, 1, std::size_t(size), f));
}

bool IOFSPhysicalAccess_t::IsAtEnd(void* handle) {
  std::FILE* f = StreamOf(handle);
  // feof turns true after a read has run into the end; a Seek to the end alone leaves it false.
  return !f || std::feof(f) != 0;
}

std::int64_t IOFSPhysicalAccess_t::ReadInPlace(const std::uint8_t** pointerOut, std::int64_t,
                                               void*) {
  if (pointerOut) *pointerOut = nullptr;
  return 0;
}

std::int64_t IOFSPhysicalAccess_t::GetSize(void* handle) {
  std::FILE* f = StreamOf(handle);
  if (!f) return -1;
  // The size is found by moving to the end, so the old position is kept and restored for the next
  // Read.
  long at = std::ftell(f);
  if (at < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
  long size = std::ftell(f);
  std::fseek(f, at, SEEK_SET);
  return size;
}

}  // namespace vq
