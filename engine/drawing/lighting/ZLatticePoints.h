// Lattice points: coloured sample points spread through boxes by lattice coordinates, kept
// where they lie inside a set of clip planes and handed on in batches.
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZGeomQuery.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

// A sample of a box: lattice coordinates 0..1 along the box's x, y and z edges, its colour,
// and the mask of the boxes it belongs to.
struct ZLatticeSample {
  float lattice[3];
  float colour[3];
  std::uint32_t mask;
  std::uint32_t reserved;
};
static_assert(sizeof(ZLatticeSample) == 32);

// A box of samples: its eight corners (bit 0 x, bit 1 y, bit 2 z high), its mask and samples.
struct ZLatticeBox {
  ZVec3 corners[8];
  std::uint32_t mask = 0;
  const ZLatticeSample* samples = nullptr;
  int sampleCount = 0;
};

struct ZLatticePoint {
  ZVec3 position;
  float colour[3];
};

class ILatticePointSink {
 public:
  virtual ~ILatticePointSink() = default;
  // `count` points, valid during the call.
  virtual void FlushLatticePoints(const ZLatticePoint* points, int count) = 0;
};

// Points are handed on this many at a time (the last batch may be smaller).
constexpr int kLatticeBatch = 2048;

// For each box, the first (sample count × density, truncated) samples whose mask covers the
// box's mask are placed by trilinear interpolation of the corners; those inside every plane
// (at most 32; in front of none) go to the sink, in batches of kLatticeBatch and a last
// smaller one. `buffer` holds kLatticeBatch points.
void BuildLatticePoints(const ZLatticeBox* boxes, int boxCount, const ZPlane* planes, int planeCount, float density,
                        ZLatticePoint* buffer, ILatticePointSink& sink);
// The same, four samples placed at once (SSE); the same points in the same order.
void BuildLatticePointsSSE(const ZLatticeBox* boxes, int boxCount, const ZPlane* planes, int planeCount,
                           float density, ZLatticePoint* buffer, ILatticePointSink& sink);

}  // namespace vq
