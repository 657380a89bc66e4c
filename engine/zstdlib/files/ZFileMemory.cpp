/*
 * Serves reads from a heap copy of a whole file, which Open fills through the physical access
 * object; the host file is closed again before Open returns. The address of m_state is the one
 * handle, and Own accepts it while a buffer is held, so after Close the same handle yields -1, 0
 * or end of file until the next Open. Read and Seek move the single position that Tell and IsAtEnd
 * report.
 */
#include "engine/zstdlib/files/ZFileMemory.h"

#include <cstring>

#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"
#include "engine/zstdlib/files/ZFilePhysical.h"

namespace vq {

IOFSMemoryAccess_t::~IOFSMemoryAccess_t() { Close(&m_state); }

void* IOFSMemoryAccess_t::Open(const char* name, const char* mode) {
  Close(&m_state);
  if (!mode || mode[0] != 'r') return nullptr;
  IOFSPhysicalAccess_t& physical = GetPhysicalAccess();
  void* file = physical.Open(name, mode);
  if (!file) return nullptr;
  std::int64_t size = physical.Seek(file, 0, 2);
  physical.Seek(file, 0, 0);
  if (size < 0) {
    physical.Close(file);
    return nullptr;
  }
  // The extra byte keeps the request above zero for an empty file, because Own takes a null buffer
  // to mean that nothing is open.
  auto* buffer = static_cast<std::uint8_t*>(DebugNew(std::size_t(size) + 1, __FILE__, __LINE__));
  std::int64_t got = physical.Read(buffer, size, file);
  physical.Close(file);
  if (got != size) {
    // A short read would expose bytes that were never read.
    Log("file '%s': read %lld of %lld bytes\n", name, (long long)got, (long long)size);
    SysFree(buffer);
    return nullptr;
  }
  m_state.buffer = buffer;
  m_state.position = 0;
  m_state.size = size;
  return &m_state;
}

void IOFSMemoryAccess_t::Close(void* handle) {
  if (handle != &m_state) return;
  SysFree(m_state.buffer);
  // Clearing the buffer pointer keeps a second Close from freeing the same block again.
  m_state = State{};
}

bool IOFSMemoryAccess_t::IsValid(void* handle) { return Own(handle) != nullptr; }

std::int64_t IOFSMemoryAccess_t::Tell(void* handle) {
  State* s = Own(handle);
  return s ? s->position : -1;
}

std::int64_t IOFSMemoryAccess_t::Seek(void* handle, std::int64_t offset, int origin) {
  State* s = Own(handle);
  if (!s) return -1;
  // In a file of 100 bytes, origin 2 with offset -22 gives 78, and with offset 10 gives 110, which
  // is cut to 100.
  std::int64_t to = origin == 0 ? offset : origin == 1 ? s->position + offset : s->size + offset;
  if (to < 0) to = 0;
  if (to > s->size) to = s->size;
  s->position = to;
  return to;
}

std::int64_t IOFSMemoryAccess_t::Read(void* destination, std::int64_t size, void* handle) {
  State* s = Own(handle);
  if (!s || size <= 0) return 0;
  std::int64_t n = s->size - s->position;
  if (n > size) n = size;
  if (n <= 0) return 0;
  std::memcpy(destination, s->buffer + s->position, std::size_t(n));
  s->position += n;
  return n;
}

bool IOFSMemoryAccess_t::IsAtEnd(void* handle) {
  State* s = Own(handle);
  return !s || s->position >= s->size;
}

std::int64_t IOFSMemoryAccess_t::ReadInPlace(const std::uint8_t** pointerOut, std::int64_t,
                                             void*) {
  if (pointerOut) *pointerOut = nullptr;
  return 0;
}

std::int64_t IOFSMemoryAccess_t::GetSize(void* handle) {
  State* s = Own(handle);
  return s ? s->size : -1;
}

}  // namespace vq
