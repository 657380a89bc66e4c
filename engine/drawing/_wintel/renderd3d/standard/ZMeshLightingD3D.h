// The CPU lighting of mesh vertices for the materials that light per vertex (Standard, Old,
// WaterSurface), on the process-wide lighting batch (ZLightingBatch.h) in groups of up to 32
// points against light records (ZLightRecord) in the geom's frame.
//
// A point's colour factors are its vertex colour's channels x 0.5 / 255 (the alpha, which the
// lighting does not read, rides in the batch's spare array). Low quality lights the diffuse
// result with the lights lit on request; high quality the diffuse, dominant-light and
// secondary results without them. The results become lighting words (ZStandardVertexD3D.h).
#pragma once

#include <cstdint>

namespace vq {

struct ZLightingBatch;

// Point `i` (0..31) of `b`: its position, unit normal and vertex colour ARGB.
void StageLightingPoint(ZLightingBatch& b, int i, const float position[3], const float normal[3],
                        std::uint32_t argb);
// Lights the `n` staged points of `b` against `lights` (`lightCount` ZLightRecords, clamped to
// 0..12; null: none); the entries up to the next multiple of four are filled with finite
// values first.
void LightStagedPoints(ZLightingBatch& b, int n, const void* lights, int lightCount, bool high);
// The lit colour of point `i`, and the dominant light's colour, as lighting words.
std::uint32_t LitLightingWord(const ZLightingBatch& b, int i);
std::uint32_t DominantLightingWord(const ZLightingBatch& b, int i);
// The lighting words of point `i` at `out`: the lit colour, and in high quality the dominant
// light's packed direction and its colour.
void StoreLightingWords(const ZLightingBatch& b, int i, std::uint8_t* out, bool high);

}  // namespace vq
