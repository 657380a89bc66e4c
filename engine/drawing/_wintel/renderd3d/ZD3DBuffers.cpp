/*
 * Wraps device vertex and index buffers for two ways of filling them. The static wrapper locks its
 * whole buffer once and returns that same pointer until it is unlocked for drawing. The dynamic
 * wrapper treats its buffer as a ring: each lock takes the range behind a write offset, and a
 * range that would pass the end starts again at 0. In both, one of the two buffer pointers is set
 * at construction, and later calls pick whichever is not null.
 */
#include "engine/drawing/_wintel/renderd3d/ZD3DBuffers.h"

#include "common/basic/ZAssert.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"

namespace vq {

ZD3DStaticBuffer::ZD3DStaticBuffer(ZDirect3DDevice& device, Kind kind, std::uint32_t size, std::uint32_t usage,
                                   d3d9::Pool pool)
    : m_lSize(size) {
  if (kind == Kind::Vertex)
    device.CreateVertexBuffer(size, usage, 0, pool, &m_pVertices);
  else
    device.CreateIndexBuffer(size, usage, d3d9::Format::Index16, pool, &m_pIndices);
}

std::uint8_t* ZD3DStaticBuffer::Lock() {
  if (m_pLocked) return m_pLocked;
  void* data = nullptr;
  // With neither buffer made, the result is an invalid-call error, so a failed creation shows up
  // here as a null pointer.
  const d3d9::Result result = m_pVertices ? m_pVertices->Lock(0, 0, &data, 0)
                              : m_pIndices ? m_pIndices->Lock(0, 0, &data, 0)
                                           : d3d9::kErrInvalidCall;
  if (d3d9::Failed(result)) return nullptr;
  m_pLocked = static_cast<std::uint8_t*>(data);
  return m_pLocked;
}

d3d9::Resource* ZD3DStaticBuffer::Unlock() {
  // Safe to call when not locked: the device's Unlock is then skipped, so each device lock is
  // matched by one unlock.
  if (m_pLocked) {
    m_pLocked = nullptr;
    if (m_pVertices) m_pVertices->Unlock();
    if (m_pIndices) m_pIndices->Unlock();
  }
  return m_pVertices ? static_cast<d3d9::Resource*>(m_pVertices) : m_pIndices;
}

void ZD3DStaticBuffer::Release() {
  Unlock();
  if (m_pVertices) m_pVertices->Release();
  if (m_pIndices) m_pIndices->Release();
  m_pVertices = nullptr;
  m_pIndices = nullptr;
}

ZD3DDynamicBuffer::ZD3DDynamicBuffer(ZDirect3DDevice& device, Kind kind, std::uint32_t size, std::uint32_t usage,
                                     d3d9::Pool pool)
    : m_lSize(size) {
  if (kind == Kind::Vertex)
    device.CreateVertexBuffer(size, usage, 0, pool, &m_pVertices);
  else
    device.CreateIndexBuffer(size, usage, kind == Kind::Index16 ? d3d9::Format::Index16 : d3d9::Format::Index32,
                             pool, &m_pIndices);
}

// Rounding gives a start that is a whole number of strides, which a vertex index needs. With
// stride 32, offset 40 becomes 40 + 32 - 8 = 64, so `first` is 2; offset 64 becomes 96.
void* ZD3DDynamicBuffer::LockVertices(std::uint32_t count, std::uint32_t stride, std::uint32_t& first) {
  VQ_ASSERT_MSG(!m_pLocked && stride > 0, "dynamic buffer locked twice");
  // Multiplied in 64 bits, so a huge count cannot wrap round and pass the size check.
  const std::uint64_t bytes = std::uint64_t(count) * stride;
  if (bytes > m_lSize) return nullptr;
  // The next multiple of the stride strictly above the offset.
  m_lOffset = m_lOffset + stride - m_lOffset % stride;
  return Append(std::uint32_t(bytes), stride, first);
}

void* ZD3DDynamicBuffer::LockIndices16(std::uint32_t count, std::uint32_t& first) {
  VQ_ASSERT_MSG(!m_pLocked, "dynamic buffer locked twice");
  if (std::uint64_t(count) * 2 > m_lSize) return nullptr;
  return Append(count * 2, 2, first);
}

void* ZD3DDynamicBuffer::LockIndices32(std::uint32_t count, std::uint32_t& first) {
  VQ_ASSERT_MSG(!m_pLocked, "dynamic buffer locked twice");
  if (std::uint64_t(count) * 4 > m_lSize) return nullptr;
  return Append(count * 4, 4, first);
}

// The offset must already be a multiple of `unit`, or the division for `first` would name an
// earlier element than the one locked.
void* ZD3DDynamicBuffer::Append(std::uint32_t bytes, std::uint32_t unit, std::uint32_t& first) {
  std::uint32_t flags = kAppendFlags;
  // With size 100 and offset 80, 40 bytes would end at 120, so the range moves to 0. Discard is
  // needed there because the card may still be reading the old contents.
  if (std::uint64_t(m_lOffset) + bytes > m_lSize) {
    m_lOffset = 0;
    flags = kWrapFlags;
  }
  void* data = nullptr;
  const d3d9::Result result = m_pVertices ? m_pVertices->Lock(m_lOffset, bytes, &data, flags)
                              : m_pIndices ? m_pIndices->Lock(m_lOffset, bytes, &data, flags)
                                           : d3d9::kErrInvalidCall;
  if (d3d9::Failed(result)) return nullptr;
  first = m_lOffset / unit;
  m_lOffset += bytes;
  m_pLocked = data;
  return data;
}

void ZD3DDynamicBuffer::Unlock() {
  VQ_ASSERT_MSG(m_pLocked, "dynamic buffer unlocked while not locked");
  m_pLocked = nullptr;
  if (m_pVertices) m_pVertices->Unlock();
  if (m_pIndices) m_pIndices->Unlock();
}

d3d9::Resource* ZD3DDynamicBuffer::GetBuffer() const {
  VQ_ASSERT_MSG(!m_pLocked, "dynamic buffer handed out while locked");
  return m_pVertices ? static_cast<d3d9::Resource*>(m_pVertices) : m_pIndices;
}

void ZD3DDynamicBuffer::Release() {
  VQ_ASSERT_MSG(!m_pLocked, "dynamic buffer released while locked");
  if (m_pVertices) m_pVertices->Release();
  if (m_pIndices) m_pIndices->Release();
  m_pVertices = nullptr;
  m_pIndices = nullptr;
}

}  // namespace vq
