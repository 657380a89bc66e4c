/*
 * Lights mesh vertices on the processor in three steps that must run in order: stage points 0 to n
 * - 1, light them, then read the words. All results stay in the batch passed in, so they must be
 * read before the next group is lit in it.
 */
#include "engine/drawing/_wintel/renderd3d/standard/ZMeshLightingD3D.h"

#include <algorithm>

#include "common/basic/ZByteOrder.h"
#include "engine/drawing/_wintel/renderd3d/standard/ZStandardVertexD3D.h"
#include "engine/drawing/lighting/ZLightingBatch.h"

namespace vq {

namespace mesh_lighting_d3d {
// A full channel of 255 becomes 0.5.
constexpr float kColourScale = 0.5f / 255.0f;
}
using namespace mesh_lighting_d3d;

void StageLightingPoint(ZLightingBatch& b, int i, const float position[3], const float normal[3],
                        std::uint32_t argb) {
  b.posX[i] = position[0];
  b.posY[i] = position[1];
  b.posZ[i] = position[2];
  b.normalX[i] = normal[0];
  b.normalY[i] = normal[1];
  b.normalZ[i] = normal[2];
  b.unused[i] = float(argb >> 24) * kColourScale;
  b.factorR[i] = float((argb >> 16) & 0xFF) * kColourScale;
  b.factorG[i] = float((argb >> 8) & 0xFF) * kColourScale;
  b.factorB[i] = float(argb & 0xFF) * kColourScale;
}

void LightStagedPoints(ZLightingBatch& b, int n, const void* lights, int lightCount, bool high) {
  // Points go in groups of four: the entries up to the next multiple of four are computed too.
  const int padded = std::min((n + 3) & ~3, ZLightingBatch::kMaxPoints);
  // With n = 5, entries 5 to 7 are filled. They would otherwise hold values from an earlier group;
  // the upward normal keeps them at unit length like real points.
  for (int i = n; i < padded; ++i) {
    b.posX[i] = b.posY[i] = b.posZ[i] = b.normalX[i] = b.normalZ[i] = 0.0f;
    b.normalY[i] = 1.0f;
    b.unused[i] = b.factorR[i] = b.factorG[i] = b.factorB[i] = 0.0f;
  }
  const auto* records = static_cast<const ZLightRecord*>(lights);
  // A null light list becomes a count of zero, and the lighting still runs so that the results
  // belong to these points.
  const int count = records ? std::clamp(lightCount, 0, ZLightingBatch::kMaxLights) : 0;
  if (high)
    ComputeLightingBatchSSE(b, n, records, count, 0, false);
  else
    LightPointsSSE(b, n, records, count, true);
}

std::uint32_t LitLightingWord(const ZLightingBatch& b, int i) {
  return LightingWord(b.unused[i], b.diffuseR[i], b.diffuseG[i], b.diffuseB[i]);
}

std::uint32_t DominantLightingWord(const ZLightingBatch& b, int i) {
  return LightingWord(b.unused[i], b.secondaryR[i], b.secondaryG[i], b.secondaryB[i]);
}

void StoreLightingWords(const ZLightingBatch& b, int i, std::uint8_t* out, bool high) {
  StoreLE32(out, LitLightingWord(b, i));
  // Low quality writes 4 bytes and high quality 12, so `high` must match the vertex layout being
  // filled and the value given to LightStagedPoints.
  if (!high) return;
  StoreLE32(out + 4, PackDirection(b.directionX[i], b.directionY[i], b.directionZ[i]));
  StoreLE32(out + 8, DominantLightingWord(b, i));
}

}  // namespace vq
