// The two buffer wrappers of the shared device resources.
//
// ZD3DStaticBuffer: a vertex or 16-bit index buffer that static geometry is packed into. It is
// locked whole on first use and stays locked until Unlock, which hands the buffer to the
// drawing code.
//
// ZD3DDynamicBuffer: a vertex or index buffer that per-frame geometry is appended to. Each lock
// appends behind the write offset with a no-overwrite lock, so the processor never waits for
// the card; a lock that does not fit behind the offset discards the buffer and starts again at
// 0. A vertex lock first moves the offset to the next multiple of the stride strictly above it
// (a fresh buffer's first vertex lock starts at vertex 1). One lock at a time; the caller
// unlocks before the next.
#pragma once

#include <cstdint>

#include "platform/d3d9/D3d9Device.h"

namespace vq {

class ZDirect3DDevice;

class ZD3DStaticBuffer {
 public:
  enum class Kind { Vertex, Index16 };
  ZD3DStaticBuffer(ZDirect3DDevice& device, Kind kind, std::uint32_t size, std::uint32_t usage, d3d9::Pool pool);
  ~ZD3DStaticBuffer() { Release(); }
  ZD3DStaticBuffer(const ZD3DStaticBuffer&) = delete;
  ZD3DStaticBuffer& operator=(const ZD3DStaticBuffer&) = delete;

  // The whole buffer, locked on the first call; the same pointer until Unlock. Null when the
  // buffer could not be made or locked.
  std::uint8_t* Lock();
  // Unlocks when locked; the buffer (vertex or index) for drawing.
  d3d9::Resource* Unlock();
  bool IsLocked() const { return m_pLocked != nullptr; }
  std::uint32_t Size() const { return m_lSize; }
  void Release();

 private:
  d3d9::VertexBuffer* m_pVertices = nullptr;
  d3d9::IndexBuffer* m_pIndices = nullptr;
  std::uint8_t* m_pLocked = nullptr;
  std::uint32_t m_lSize;
};

class ZD3DDynamicBuffer {
 public:
  enum class Kind { Vertex, Index16, Index32 };
  static constexpr std::uint32_t kAppendFlags = d3d9::lock::kNoOverwrite | d3d9::lock::kNoSysLock;
  static constexpr std::uint32_t kWrapFlags = d3d9::lock::kDiscard | d3d9::lock::kNoSysLock;

  ZD3DDynamicBuffer(ZDirect3DDevice& device, Kind kind, std::uint32_t size, std::uint32_t usage, d3d9::Pool pool);
  ~ZD3DDynamicBuffer() { Release(); }
  ZD3DDynamicBuffer(const ZD3DDynamicBuffer&) = delete;
  ZD3DDynamicBuffer& operator=(const ZD3DDynamicBuffer&) = delete;

  // Room for `count` vertices of `stride` bytes (or indices); `first` is the first vertex (or
  // index) of the range in the buffer. A request larger than the buffer, or a lock the device
  // refuses, gives null.
  void* LockVertices(std::uint32_t count, std::uint32_t stride, std::uint32_t& first);
  void* LockIndices16(std::uint32_t count, std::uint32_t& first);
  void* LockIndices32(std::uint32_t count, std::uint32_t& first);
  void Unlock();
  d3d9::Resource* GetBuffer() const;
  std::uint32_t WriteOffset() const { return m_lOffset; }
  std::uint32_t Size() const { return m_lSize; }
  void Release();

 private:
  void* Append(std::uint32_t bytes, std::uint32_t unit, std::uint32_t& first);

  d3d9::VertexBuffer* m_pVertices = nullptr;
  d3d9::IndexBuffer* m_pIndices = nullptr;
  void* m_pLocked = nullptr;
  std::uint32_t m_lSize;
  std::uint32_t m_lOffset = 0;
};

}  // namespace vq
