/*
 * Hands out equal elements of one block through a stack of free indices split by m_top. Allocation
 * reads the entry at m_top and moves up; Free moves down and writes the index there. A separate
 * bit per element records what is handed out, because the stack alone cannot tell. Init or
 * InitOnBuffer must come first, and Release must come before either is used again.
 */
#include "common/containers/CMemPool.h"

#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZMemory.h"
#include "common/basic/ZSanitizer.h"

namespace vq {

CMemPool::~CMemPool() { Release(); }

void CMemPool::Setup(std::uint32_t elementSize, std::uint32_t count, std::uint32_t alignment) {
  VQ_ASSERT_MSG(m_storage == nullptr && m_freeStack == nullptr, "pool already initialised");
  VQ_ASSERT_MSG(alignment >= 1 && (alignment & (alignment - 1)) == 0, "bad pool alignment");
  VQ_ASSERT_MSG(count >= 1 && count <= kMaxCount, "pool count out of range");
  // Rounds the size up to a multiple of the alignment; the unsigned wrap is harmless under the
  // mask. Size 10 with alignment 8 adds 6, giving a stride of 16.
  m_stride = elementSize + ((alignment - elementSize) & (alignment - 1));
  if (m_stride == 0) m_stride = alignment;  // a zero-size element still needs its own address
  m_elementSize = elementSize;
  m_count = count;
  m_top = 0;
}

void CMemPool::SetupBookkeeping(std::uint8_t* at) {
  m_freeStack = reinterpret_cast<std::uint16_t*>(at);
  for (std::uint32_t i = 0; i < m_count; ++i) m_freeStack[i] = static_cast<std::uint16_t>(i);
  // The 16-bit stack comes first for its alignment and the bits follow: 10 elements take 20 bytes
  // of stack and 2 bytes of bits.
  m_handedOut = at + 2ull * m_count;
  std::memset(m_handedOut, 0, (m_count + 7) / 8);
  PoisonMemory(m_storage, std::size_t(m_count) * m_stride);
}

void CMemPool::Init(std::uint32_t elementSize, std::uint32_t count, std::uint32_t alignment) {
  Setup(elementSize, count, alignment);
  std::uint64_t bytes = std::uint64_t(count) * m_stride;
  if (bytes & 1) ++bytes;  // keeps the free stack 16-bit aligned
  auto* block = static_cast<std::uint8_t*>(DebugNew(bytes + BookkeepingBytes(count), __FILE__, __LINE__));
  m_storage = block;
  m_ownsStorage = true;
  SetupBookkeeping(block + bytes);
}

void CMemPool::InitOnBuffer(std::uint32_t elementSize, std::uint32_t count, void* storage,
                            std::uint32_t alignment) {
  VQ_ASSERT(storage != nullptr);
  Setup(elementSize, count, alignment);
  m_storage = static_cast<std::uint8_t*>(storage);
  m_ownsStorage = false;
  SetupBookkeeping(static_cast<std::uint8_t*>(DebugNew(BookkeepingBytes(count), __FILE__, __LINE__)));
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
  m_handedOut[i / 8] |= std::uint8_t(1u << (i % 8));
  index = static_cast<int>(i);
  std::uint8_t* element = m_storage + std::uint64_t(i) * m_stride;
  // Only the requested size is opened; the slack up to the stride stays poisoned.
  UnpoisonMemory(element, m_elementSize);
  return element;
}

void* CMemPool::Alloc() {
  int index;
  return AllocIndexed(index);
}

void CMemPool::Free(void* element) {
  VQ_ASSERT_MSG(m_storage != nullptr, "free into a pool without storage");
  VQ_ASSERT_MSG(m_top > 0, "free with nothing handed out");
  auto* p = static_cast<std::uint8_t*>(element);
  // Checked before the subtraction, since a lower address would become a huge unsigned offset.
  VQ_ASSERT_MSG(p >= m_storage, "address outside the pool");
  const std::uint64_t offset = std::uint64_t(p - m_storage);
  const std::uint64_t index = offset / m_stride;
  VQ_ASSERT_MSG(index < m_count, "address outside the pool");
  VQ_ASSERT_MSG(offset % m_stride == 0, "address inside a pool element, not at its start");
  // A second free of an element would put it on the free stack twice: handed out twice.
  std::uint8_t& word = m_handedOut[index / 8];
  const auto bit = std::uint8_t(1u << (index % 8));
  VQ_ASSERT_MSG(word & bit, "pool element not handed out (freed twice?)");
  word &= std::uint8_t(~bit);
  PoisonMemory(p, m_stride);
  // Entries below m_top are stale. With 0 and 1 handed out, freeing 0 writes it to slot 1, and the
  // next allocation returns 0 again.
  m_freeStack[--m_top] = static_cast<std::uint16_t>(index);
}

void CMemPool::Release() {
  // The caller's storage is the caller's again; an owned block goes back clean.
  if (m_storage) UnpoisonMemory(m_storage, std::size_t(m_count) * m_stride);
  // After Init the bookkeeping lies in the same block as the elements, so one free covers both.
  // After InitOnBuffer only the bookkeeping is the pool's. A pool that was never set up passes
  // null, which SysFree ignores.
  if (m_ownsStorage) {
    SysFree(m_storage);
  } else {
    SysFree(m_freeStack);
  }
  m_storage = nullptr;
  m_freeStack = nullptr;
  m_handedOut = nullptr;
  m_ownsStorage = false;
  m_count = m_top = 0;
}

}  // namespace vq
