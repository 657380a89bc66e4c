// The draw list as a geom's CustomDraw sees it: one call queues one batch for the frame. A
// batch is a record the geom owns and keeps alive until the frame is drawn (the renderer reads
// it in place); the rotation and position place it in the world, the render kind says how the
// renderer reads the record, and the two flags are the kind's own options.
#pragma once

#include <cstdint>

namespace vq {

struct ZMat3;
struct ZVec3;

class ZDrawBufferSimple {
 public:
  virtual ~ZDrawBufferSimple() = default;
  // `material` is the render material handle; `batch` the record (borrowed for the frame).
  virtual void AddBatch(std::uint32_t material, const void* batch, const ZMat3& rotation, const ZVec3& position,
                        int renderKind, int flag0, int flag1) = 0;
  // A screen rectangle in the renderer's 2D units, colour 0xAARRGGBB; `kind` picks how it is
  // drawn (1: blended over the picture).
  virtual void AddRect2D(float x0, float y0, float x1, float y1, std::uint32_t argb, int kind) {
    (void)x0, (void)y0, (void)x1, (void)y1, (void)argb, (void)kind;
  }
};

}  // namespace vq
