// What the prim data tests share: the bytes a written prim file stores under a handle.
#pragma once

#include <cstdint>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/drawing/prim/ZPrimData.h"

namespace vq::test {

inline std::vector<std::uint8_t> StoredBlock(const std::vector<std::uint8_t>& file, std::uint32_t handle) {
  using namespace primdata;
  const std::uint8_t* r = file.data() + LoadLE32(file.data() + kHeaderRecordTable) + kHandleRecordSize * handle;
  const std::uint32_t at = LoadLE32(r + kRecordOffset), size = LoadLE32(r + kRecordSize);
  return {file.begin() + at, file.begin() + at + size};
}

}  // namespace vq::test
