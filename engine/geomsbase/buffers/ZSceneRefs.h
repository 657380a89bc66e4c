// Handles of the scene's pooled objects. Objects of a loaded scene refer to one another only
// through these integers, which survive in saved scene state; a handle whose object has gone
// away resolves to nothing, never to whatever reuses the memory.
//
//   ZEVENTREF  0 = none; else slot + generation × 8192 + 1, never above 0xFFFFFF (24 bits, so
//              a geom's event list stores it in 3 bytes).
//   ZGEOMREF   0 = none; with bit 0x40000000 a static reference whose low 30 bits are the
//              record's byte offset in the record array, counted in 112-byte records whatever
//              the size of a record in memory; else slot + generation × capacity + 1, always
//              below 0x40000000.
//
// A slot whose next generation the encoding could not carry is retired instead of reused
// (HandleMaxGeneration), so a handle never aliases a later object.
#pragma once

#include <cmath>
#include <cstdint>

namespace vq {

using ZEVENTREF = std::uint32_t;
using ZGEOMREF = std::uint32_t;

// Game time in ticks of 1/1024 s.
using EngineTicks = std::int32_t;

// Seconds as EngineTicks, truncated toward zero. Times come from scene data, so the result is
// held to +-2^30 ticks (about twelve days) and a value that is not a number counts as 0.
inline EngineTicks SecondsToTicks(float seconds) {
  constexpr float kLimit = 1073741824.0f;
  const float t = seconds * 1024.0f;
  if (std::isnan(t)) return 0;
  if (t >= kLimit) return EngineTicks(1) << 30;
  if (t <= -kLimit) return -(EngineTicks(1) << 30);
  return EngineTicks(t);
}

constexpr std::uint32_t kEventSlots = 8192;
constexpr ZEVENTREF kMaxEventRef = 0xFFFFFF;

// The most geom records a scene's geom buffer holds, and the records of them a stored scene
// leaves free: one for the root and 274 for the geoms made while the scene runs (the default
// camera among them). A package may hold kMaxGeomRecords - kSpareGeomRecords geoms.
constexpr std::uint32_t kMaxGeomRecords = 0xFFFF;
constexpr std::uint32_t kSpareGeomRecords = 1 + 274;

constexpr ZGEOMREF kStaticGeomRef = 0x40000000u;
constexpr ZGEOMREF kStaticGeomOffsetMask = 0x3FFFFFFFu;
// The stride of the static encoding and of record counts in scene data; the record in memory
// may be larger.
constexpr std::uint32_t kBaseGeomStride = 112;

// The largest generation a slot may carry while every handle slot + generation × capacity + 1
// stays at or below `maxHandle` and the slot array can still store the generation (32767).
constexpr std::uint32_t HandleMaxGeneration(std::uint32_t slot, std::uint32_t capacity,
                                            std::uint32_t maxHandle) {
  const std::uint32_t byEncoding = (maxHandle - 1 - slot) / capacity;
  return byEncoding < 0x7FFFu ? byEncoding : 0x7FFFu;
}

}  // namespace vq
