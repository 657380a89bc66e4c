// The binary form of a compiled effect, as the compiled-effect cache stores it. Little-endian,
// written and read field by field:
//
//   "VQFX", u32 version (1)
//   u32 parameter count, each: str name, u8 type, u8 rows, u8 columns, u32 elements,
//       annotations, u32 value count, u32 values[count]
//   u32 program count, each: str name, u8 stage (0 vertex, 1 pixel), str file, u32 line,
//       str body, u32 use count, u32 parameter indexes[count] (ascending)
//   u32 technique count, each: str name, annotations, u32 pass count, each pass:
//       str name, annotations, i32 vertex program, i32 pixel program (-1 none),
//       u32 assignment count, each: u8 kind, u8 flags (1 from a parameter, 2 float state),
//       u32 state, u32 index, u32 value
//   annotations: u32 count, each: str name, u8 type, then str text (string) or u32 bits
//   str: u32 byte count, the bytes (no terminator)
//
// The reader takes the bytes as outside input: every count is checked against the bytes that
// remain before anything is allocated, every type, index and cross reference against what it
// may name, and trailing bytes are refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3dx9/EffectData.h"

namespace vq::d3dx9 {

constexpr std::uint32_t kEffectBinaryVersion = 1;

std::vector<std::uint8_t> WriteEffectBinary(const EffectData& data);

// False with the reason in `error` (out untouched) when the bytes are not a sound effect.
bool ReadEffectBinary(const std::uint8_t* bytes, std::size_t size, EffectData* out, std::string* error);

}  // namespace vq::d3dx9
