#include "common/containers/ZBufferReader.h"

#include "common/basic/ZAssert.h"
#include "common/basic/ZMemory.h"

namespace vq {

// The reader owns its block, so destroying it frees the block rather than leaking it.
ZBufferReader::~ZBufferReader() { ZBufferReader::Release(); }

std::uint8_t* ZBufferReader::GetPointer(std::uint32_t offset) {
  VQ_ASSERT_MSG(m_data != nullptr, "buffer without data");
  VQ_ASSERT_MSG(offset <= m_validLength, "buffer offset past the valid length");
  return m_data + offset;
}

void ZBufferReader::SetData(std::uint8_t* data, std::uint32_t size, std::uint32_t capacity) {
  VQ_ASSERT_MSG(data == nullptr || data != m_data, "SetData of the block the reader already owns");
  SecondHook();
  Release();
  m_data = data;
  m_size = size;
  m_capacity = capacity;
  m_validLength = size;
}

void ZBufferReader::Release() {
  SysFree(m_data);
  m_data = nullptr;
  m_size = m_capacity = m_validLength = 0;
}

}  // namespace vq
