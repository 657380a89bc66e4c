// Writes cloth blocks and bend blocks as content stores them (ZClothData.h, ZPlant.h), field by
// field, little-endian: for vqtool's cloth statements, the tests and the fuzz seeds. A sheet
// helper lays out the common case: a grid in the x-z plane joined to its neighbours.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/varev/cloth/ZClothData.h"

namespace vq {

struct ZClothDataDesc {
  std::vector<ZVec3> rest;  // geom-local
  // Particles held in place. None: every mass is 1 and the block is untouched, so the cloth
  // that binds it takes its pins from its pin geoms. Some: these get mass 1e31 and inverse mass
  // 0, the rest 1, and the block is written with its masses set (the pin geoms are not asked).
  std::vector<std::uint16_t> pinned;
  std::vector<ZClothConstraint> constraints;
  std::vector<std::uint16_t> duplicates;  // pairs (source, copy)
  std::vector<std::uint16_t> triangles;   // three indices a triangle
  std::uint32_t meshes = 1;               // mesh records (written as zeros)
  std::uint32_t rows = 1;                 // each with a buffer of its own, in row order
};

// Byte offsets of a written block's tables.
struct ZClothDataLayout {
  std::uint32_t constraints = 0, duplicates = 0, triangles = 0, rowTable = 0, buffers = 0;
};

std::vector<std::uint8_t> WriteClothData(const ZClothDataDesc& desc, ZClothDataLayout* layout = nullptr);
// A count, then the records.
std::vector<std::uint8_t> WritePlantBends(const std::vector<ZPlantBend>& bends);
// nx x nz particles `spacing` apart at y = 0, particle (x, z) at index z * nx + x; a constraint
// of rest length `spacing` to the next particle along x and along z; two triangles a cell.
ZClothDataDesc MakeClothSheet(int nx, int nz, float spacing, std::uint32_t rows = 1);

}  // namespace vq
