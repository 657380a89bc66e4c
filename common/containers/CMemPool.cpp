#include "common/containers/CMemPool.h"

#include "common/basic/ZAssert.h"
#include "common/basic/ZMemory.h"

namespace vq {

CMemPool::~CMemPool() { Release(); }

void CMemPool::Setup(std::uint32_t elementSize, std::uint32_t count, std::uint32_t alignment) {
  VQ_ASSERT_MSG(m_storage == nullptr && m_freeStack == nullptr, "pool already initialised");
  VQ_ASSERT_MSG(alignment >= 1 && (alignment & (alignment - 1)) == 0, "bad pool alignment");
  VQ_ASSERT_MSG(count >= 1 && count <= kMaxCount, "pool count out of range");
  m_stride = elementSize + ((alignment - elementSize) & (alignment - 1));
  if (m_stride == 0) m_stride = alignment;  // a zero-size element still needs its own address
  m_count = count;
  m_top = 0;
}

void CMemPool::Init(std::uint32_t elementSize, std::uint32_t count, std::uint32_t alignment) {
  Setup(elementSize, count, alignment);
  std::uint64_t bytes = std::uint64_t(count) * m_stride;
  if (bytes & 1) ++bytes;  // keeps the free stack 16-bit aligned
  auto* block =
      static_cast<std::uint8_t*>(DebugNew(bytes + 2ull * count, __FILE__, __LINE__));
  m_storage = block;
  m_freeStack = reinterpret_cast<std::uint16_t*>(block + bytes);
  for (std::uint32_t i = 0; i < count; ++i) m_freeStack[i] = static_cast<std::uint16_t>(i);
  m_ownsStorage = true;
}

void CMemPool::InitOnBuffer(std::uint32_t elementSize, std::uint32_t count, void* storage,
                            std::uint32_t alignment) {
  VQ_ASSERT(storage != nullptr);
  Setup(elementSize, count, alignment);
  m_freeStack = static_cast<std::uint16_t*>(DebugNew(2ull * count, __FILE__, __LINE__));
  for (std::uint32_t i = 0; i < count; ++i) m_freeStack[i] = static_cast<std::uint16_t>(i);
  m_storage = static_cast<std::uint8_t*>(storage);
  m_ownsStorage = false;
}

void* CMemPool::AllocIndexed(int& index) {
  VQ_ASSERT_MSG(m_storage != nullptr, "allocation from a pool without storage");
  if (m_top == m_count) {
    index = -1;
    return nullptr;
  }
  // A 65536-element pool stores index 65535 as 0xFFFF; every stored index is < count.
  std::uint32_t i = m_freeStack[m_top++];
  VQ_ASSERT(i < m_count);
  index = static_cast<int>(i);
  return m_storage + std::uint64_t(i) * m_stride;
}

void* CMemPool::Alloc() {
  int index;
  return AllocIndexed(index);
}

void CMemPool::Free(void* element) {
  VQ_ASSERT_MSG(m_storage != nullptr, "free into a pool without storage");
  VQ_ASSERT_MSG(m_top > 0, "free with nothing handed out");
  auto* p = static_cast<std::uint8_t*>(element);
  VQ_ASSERT_MSG(p >= m_storage, "address outside the pool");
  std::uint64_t index = std::uint64_t(p - m_storage) / m_stride;
  VQ_ASSERT_MSG(index < m_count, "address outside the pool");
  m_freeStack[--m_top] = static_cast<std::uint16_t>(index);
}

void CMemPool::Release() {
  if (m_ownsStorage) {
    SysFree(m_storage);
  } else {
    SysFree(m_freeStack);
  }
  m_storage = nullptr;
  m_freeStack = nullptr;
  m_ownsStorage = false;
  m_count = m_top = 0;
}

}  // namespace vq
