// The static-shadow block: any block checked as a scene load checks it, then, over what is
// taken, every region and cell-index list read, a lattice of points across each region's box
// sampled into an entry (light links made, faded and dropped) and every link's projector read.
#include <vector>

#include "engine/drawing/entry/ZRenderEntryGeom.h"
#include "engine/drawing/lighting/ZStaticShadowSampling.h"
#include "engine/enginedata/resources/ZStaticShadowBlock.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "fuzz/support/VqFuzz.h"

using namespace vq;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ZStaticShadowBlock block;
  std::string what;
  if (!block.Attach(std::vector<std::uint8_t>(data, data + size), what)) return 0;
  fuzz::NoteLoaded();
  double sum = 0.0;
  const ZStaticShadowCellIndex index = block.CellIndex();
  for (std::uint32_t row = 0; row < index.rows; ++row)
    for (std::uint32_t column = 0; column < index.columns; ++column) {
      std::uint32_t count = 0;
      const std::uint8_t* regions = block.CellRegions(column, row, count);
      for (std::uint32_t n = 0; n < count; ++n) sum += block.Region(regions[n]).intensity;
    }
  ZBaseGeom record;
  ZRenderEntryGeom entry(ZRenderEntryRequest{});
  ZMat3 rotation;
  ZMat3::SetIdentity(rotation);
  int links = 0;
  for (std::uint32_t r = 0; r < block.RegionCount() && r < 64; ++r) {
    const ZStaticShadowRegion region = block.Region(r);
    for (int k = 0; k < 9; ++k) {
      const float fx = 0.125f + 0.375f * float(k % 3), fz = 0.125f + 0.375f * float(k / 3);
      const ZVec3 p{region.min.x + (region.max.x - region.min.x) * fx, region.min.y + float(k),
                    region.min.z + (region.max.z - region.min.z) * fz};
      float value = 0.0f;
      std::uint32_t payload = 0;
      sum += SampleRegion(block, p, r, value, payload) ? value + payload : 0.0f;
      entry.SetTransform(rotation, p);
      sum += UpdateEntryStaticLighting(entry, &record, &block, links, 0.25f);
      for (int i = 0; i < entry.GetLightLinkCount(); ++i) {
        ZStaticShadowProjector projector;
        if (block.ReadProjector(entry.GetLightLink(i), projector)) sum += projector.textureWord;
      }
      entry.CompactLightLinks();
    }
  }
  volatile double sink = sum + links;
  (void)sink;
  return 0;
}
