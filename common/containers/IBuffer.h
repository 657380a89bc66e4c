// A block of bytes reached by offset.
#pragma once

#include <cstdint>

namespace vq {

class IBuffer {
 public:
  virtual ~IBuffer() = default;
  // Address of the byte at `offset`; the end (offset == valid length) is allowed.
  virtual std::uint8_t* GetPointer(std::uint32_t offset) = 0;
};

}  // namespace vq
