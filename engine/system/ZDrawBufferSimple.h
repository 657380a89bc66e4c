// The draw list a geom hands its per-frame primitives to while the views are built: blocks of
// small fixed-size records (particles, sprites) drawn as dynamic prims of a renderer-defined
// type under one rotation and offset. The records are borrowed for the call only; the list
// copies what it keeps. The renderer implements it; tests use a recording stand-in.
#pragma once

#include <cstdint>

namespace vq {

struct ZMat3;
struct ZVec3;

class ZDrawBufferSimple {
 public:
  virtual ~ZDrawBufferSimple() = default;
  // `count` records of `recordWords` 32-bit words each (floats or integers, as the prim type
  // lays them out), at `records`, as prims of `type`.
  virtual void AddDynamicPrims(int type, const void* records, int count, int recordWords,
                               const ZMat3& rotation, const ZVec3& offset) = 0;
};

}  // namespace vq
