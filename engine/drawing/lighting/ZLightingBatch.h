// ZLightingBatch: up to 32 points of a geom lit against its light records (ZLightRecord.h).
//
// Structure of arrays, 16-byte aligned. The caller fills positions, normals (unit) and colour
// factors of its points in the geom's frame; the routines write the diffuse, dominant-direction
// and secondary results. Points are processed four at a time: a batch of n points computes the
// entries up to the next multiple of four too, so those entries must hold finite values.
//
// Two paths give the same results: the four-lane one (...SSE, reciprocal and reciprocal-root
// estimates refined by one Newton step, relative error below about 1e-6) and the scalar one
// (exact division and square root). One process-wide batch serves the materials
// (GetLightingBatch); it must not be used on two threads at once.
#pragma once

#include <cstdint>

#include "engine/drawing/lighting/ZLightRecord.h"

namespace vq {

struct alignas(16) ZLightingBatch {
  static constexpr int kMaxPoints = 32;
  static constexpr int kMaxLights = 12;

  float posX[kMaxPoints], posY[kMaxPoints], posZ[kMaxPoints];
  float normalX[kMaxPoints], normalY[kMaxPoints], normalZ[kMaxPoints];
  float unused[kMaxPoints];
  float factorR[kMaxPoints], factorG[kMaxPoints], factorB[kMaxPoints];
  float diffuseR[kMaxPoints], diffuseG[kMaxPoints], diffuseB[kMaxPoints];
  float directionX[kMaxPoints], directionY[kMaxPoints], directionZ[kMaxPoints];
  float secondaryR[kMaxPoints], secondaryG[kMaxPoints], secondaryB[kMaxPoints];
};

// Option bit of ComputeLightingBatch: no lighting, only the secondary ambient term.
constexpr std::uint32_t kLightingOptionNoLight = 0x2000u;

// The process-wide batch.
ZLightingBatch& GetLightingBatch();

// Diffuse lighting of `count` points (1..32) against `lightCount` records (0..12): the diffuse
// result is the sum of every light's contribution times the colour factor, clamped to 0..1.
// Lights flagged kLightRecordOnRequest take part only when `all` is set.
void LightPointsSSE(ZLightingBatch& batch, int count, const ZLightRecord* lights, int lightCount, bool all);
void LightPoints(ZLightingBatch& batch, int count, const ZLightRecord* lights, int lightCount, bool all);

// Diffuse, dominant light direction and secondary results of `count` points for per-pixel
// lighting: the diffuse sum is divided by the cosine between the normal and the dominant
// direction (at most doubled), so a shader that multiplies by that cosine gets the sum back.
void ComputeLightingBatchSSE(ZLightingBatch& batch, int count, const ZLightRecord* lights, int lightCount,
                             std::uint32_t options, bool all);
void ComputeLightingBatch(ZLightingBatch& batch, int count, const ZLightRecord* lights, int lightCount,
                          std::uint32_t options, bool all);

// Adds weight × colour into the diffuse result, respectively weight × vector into the dominant
// direction, of one point (0..31).
void AccumulateDiffuse(ZLightingBatch& batch, int point, const float colour[3], float weight);
void AccumulateDirection(ZLightingBatch& batch, int point, const float vector[3], float weight);

}  // namespace vq
