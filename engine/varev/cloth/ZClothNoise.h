// Three-dimensional gradient noise for the cloth's noise wind: a lattice of 256 unit gradients
// permuted by a 256-entry table (both extended by 258 wrap-around copies), coordinates offset
// by 4096 so that negative ones stay on the lattice, the s-curve 3t^2 - 2t^3 between lattice
// points, and a trilinear blend of the eight corners' dot products. Values lie in about -1..1.
//
// The tables are built once per process, on first use (ClothNoiseInit): gradients from the
// system's unit random numbers (0..1 per component, then normalised) and 256 swaps of entry j
// with entry rand & 255 of the system's 15-bit generator.
#pragma once

#include "engine/zstdlib/math/ZVec.h"

namespace vq {

void ClothNoiseInit();
float ClothNoise(const ZVec3& point);

}  // namespace vq
