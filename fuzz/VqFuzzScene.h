// The scene fuzz input: the files of one package in memory, as records
//   kind (u8, a ZSceneDataKind) | size (u32, little-endian) | size bytes
// A size past the end of the input takes the rest; a kind out of range is skipped; a later
// record of the same kind replaces the earlier one. The seed generator writes this form.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/package/ZScenePackage.h"
#include "engine/system/ZSysInterface.h"

namespace vq::fuzz {

inline ZScenePackageFiles ReadSceneRecords(const std::uint8_t* data, std::size_t size) {
  ZScenePackageFiles files;
  std::size_t at = 0;
  while (at < size) {
    const std::uint8_t kind = data[at++];
    std::uint32_t n = 0;
    for (int i = 0; i < 4 && at < size; ++i) n |= std::uint32_t(data[at++]) << (8 * i);
    const std::size_t take = n < size - at ? n : size - at;
    if (kind > 0 && kind < static_cast<std::uint8_t>(ZSceneDataKind::kCount))
      files.Set(static_cast<ZSceneDataKind>(kind), std::vector<std::uint8_t>(data + at, data + at + take));
    at += take;
  }
  return files;
}

inline void WriteSceneRecords(const ZScenePackageFiles& files, std::vector<std::uint8_t>& out) {
  for (int k = 1; k < static_cast<int>(ZSceneDataKind::kCount); ++k) {
    const auto kind = static_cast<ZSceneDataKind>(k);
    if (!files.Has(kind)) continue;
    const std::vector<std::uint8_t>& bytes = files.Get(kind);
    out.push_back(std::uint8_t(k));
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(bytes.size() >> (8 * i)));
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
}

// One frame of a scene, `frame` thirtieths of a second after its start.
inline void TickSceneFrame(ZSysInterface& sys, ZEngineDataBase& db, int frame) {
  ZFrameTimer& timer = sys.Timer();
  const std::int32_t ticks = std::int32_t(std::int64_t(frame) * 1024 / 30);
  timer.m_lPrevFrameTime = timer.m_lFrameTime;
  timer.m_lFrameTime = ticks;
  timer.m_lGameTicks = ticks;
  db.Tick(1);
}

// The clock back to the start, so that every input sees the same clock.
inline void ResetSceneClock(ZSysInterface& sys) {
  sys.Timer().m_lFrameTime = sys.Timer().m_lPrevFrameTime = sys.Timer().m_lGameTicks = 0;
}

}  // namespace vq::fuzz
