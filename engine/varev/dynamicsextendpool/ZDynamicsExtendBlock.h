// The scene's dynamics-extension block ("FDX", version 4), little-endian, read in order:
//
//   header, 16 bytes: "FDX", version byte 4, bone extension count u16, vertex extension count
//     u16, 8 reserved bytes
//   entries, bone count + vertex count of them in any mix:
//     kind u8 (0 bone extension, else vertex extension), reserved u8, mapper count u16;
//     bone extension: per mapper bone u16, particle u16, parent u16, child count u16, then the
//       child mapper indices u16; one filler u16 after all mappers when the children are odd
//       in number (vertex extensions carry no mapper data: their mappers are empty);
//     reserved u32, sleep energy f32;
//     description header, 32 bytes: gravity 3 × f32, slot factor u16, iterations u16,
//       velocity retention f32, particle count u16, group count u16, constraint count u16,
//       body count u16, extra particles per body u32;
//     particles, 24 bytes each: position 3 × f32, mass f32, radius f32, pinned u32;
//     groups, 16 bytes each: kind u16, enabled u16, stiffness f32, slack f32, stretch f32;
//     constraints, 8 bytes each: group u32, particle a u16, particle b u16;
//     bodies, 48 bytes each: position 3 × f32, rotation rows right, up, forward (3 × f32 each).
//
// The block is outside input: every count is checked against the bytes that remain before
// anything is allocated, the entry kinds against the header's counts, and what the block
// makes the engine reserve beyond its own bytes (particle blocks with their reserves, per-body
// copies of the constraint pairs, empty vertex mappers) and the work a step asks (rounds ×
// constraints) against fixed budgets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/varev/dynamicsextend/ZDynamicsExtend.h"

namespace vq {

struct ZDynamicsExtendEntry {
  std::uint8_t kind = 0;  // 0 bone extension, else vertex extension
  std::uint8_t reserved = 0;
  std::uint32_t reservedWord = 0;
  float sleepEnergy = 0.0f;
  ZExtendMappers mappers;  // bone mappers, or the vertex mapper count
  ZConstraintDesc desc;
};

struct ZDynamicsExtendBlock {
  static constexpr std::size_t kHeaderBytes = 16;
  static constexpr std::uint8_t kVersion = 4;
  // Budgets of what a block may make the engine allocate beyond its own bytes.
  static constexpr std::uint64_t kMaxParticles = 262144;     // particles of all bodies, reserves included
  static constexpr std::uint64_t kMaxPairCopies = 1u << 20;  // constraint slots copied per body
  static constexpr std::uint64_t kMaxEmptyMappers = 65535;   // vertex mappers made without data
  // Work one body's step may ask: projection rounds × constraints (a frame runs up to five
  // steps of every awake body).
  static constexpr std::uint64_t kMaxProjectionsPerStep = 1u << 20;

  std::uint16_t boneCount = 0;
  std::uint16_t vertexCount = 0;
  std::vector<ZDynamicsExtendEntry> entries;

  // False with the reason in `error` for a block that is not one; `out` is then unspecified.
  static bool Read(const std::uint8_t* data, std::size_t size, ZDynamicsExtendBlock& out, std::string& error);
  // The block of the entries (counts from their kinds); bone mappers' child counts are their
  // children's.
  static std::vector<std::uint8_t> Write(const std::vector<ZDynamicsExtendEntry>& entries);
};

}  // namespace vq
