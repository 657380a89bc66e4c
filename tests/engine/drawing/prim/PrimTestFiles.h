// What the prim data tests share: the bytes a written prim file stores under a handle, and
// installing a written file.
#pragma once

#include <cstdint>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/drawing/prim/ZPrimData.h"
#include "engine/drawing/prim/ZPrimDataWriter.h"

namespace vq::test {

inline std::vector<std::uint8_t> StoredBlock(const std::vector<std::uint8_t>& file, std::uint32_t handle) {
  using namespace primdata;
  const std::uint8_t* r = file.data() + LoadLE32(file.data() + kHeaderRecordTable) + kHandleRecordSize * handle;
  const std::uint32_t at = LoadLE32(r + kRecordOffset), size = LoadLE32(r + kRecordSize);
  return {file.begin() + at, file.begin() + at + size};
}

// Installs what the writer holds, with the usual dynamic area behind it.
inline bool InstallWritten(ZPrimControlWintel& prims, const ZPrimDataWriter& w) {
  const std::vector<std::uint8_t> file = w.Write();
  return prims.InstallPrimData(file, file.size() + primdata::kDynamicReserve);
}

}  // namespace vq::test
