// An IBuffer over one owned block. The reader owns the data given to SetData until the next
// SetData or Release; the block must come from DebugNew (it is freed with SysFree). Offsets up
// to the valid length are allowed; anything beyond, or a reader without data, is an assertion.
// Two hooks are left empty for derived buffers; SetData calls the second before it releases
// the old block.
#pragma once

#include <cstdint>

#include "common/containers/IBuffer.h"

namespace vq {

class ZBufferReader : public IBuffer {
 public:
  ZBufferReader() = default;
  ~ZBufferReader() override;
  ZBufferReader(const ZBufferReader&) = delete;
  ZBufferReader& operator=(const ZBufferReader&) = delete;

  std::uint8_t* GetPointer(std::uint32_t offset) override;
  virtual void SetData(std::uint8_t* data, std::uint32_t size, std::uint32_t capacity);
  virtual void Release();
  virtual void FirstHook() {}
  virtual void SecondHook() {}

  std::uint8_t* Data() const { return m_data; }
  std::uint32_t Size() const { return m_size; }
  std::uint32_t Capacity() const { return m_capacity; }
  std::uint32_t ValidLength() const { return m_validLength; }

 protected:
  std::uint8_t* m_data = nullptr;
  std::uint32_t m_size = 0;
  std::uint32_t m_capacity = 0;
  std::uint32_t m_validLength = 0;
};

}  // namespace vq
