// Skeletons in prim data. A model with bones reaches a bone record through its bone link; the
// record's seven arrays hold the bone data in the encoding the animation code reads
// (ZSkeletonPrim.h):
//   definitions   the bone definitions (64 bytes a bone)
//   default pose  the default pose (rotation quaternion and position, 28 bytes a bone)
//   rest          the rest transforms (48 bytes a bone)
//   array B       the per-bone orientation matrices (36 bytes a bone)
//   channels      the channel table (60 bytes)
//   array A       the parent table (one byte a bone)
//   array C       the constraint list, the facial set and the bone remap, each as u32 size
//                 then its bytes (a size of 0: none)
// The bone count is the record's own. A record whose arrays break a rule of the skeleton
// encoding gives no skeleton (the reason is said).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/drawing/prim/ZPrimDataWriter.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"

namespace vq {

// The bone record description of a skeleton (for the writer).
ZPrimDataWriter::BoneRecordDesc BoneRecordOfSkeleton(const ZSkeletonPrim& skeleton);

// The skeleton of a bone record: `count` bones and the seven arrays (address and size each,
// in record order: definitions, default pose, rest, B, channels, A, C; a null address is an
// array the record does not have).
bool ReadPrimSkeleton(std::uint32_t count, const std::uint8_t* const arrays[7], const std::uint32_t sizes[7],
                      ZSkeletonPrim& out, std::string& error);

class ZPrimControlWintel;

// Adds a model with the skeleton's bone record (none for a null skeleton) to the bottom of the
// dynamic area, its bone record counting bones at `detailLevels` levels of detail (1 to 8):
// how tests, benchmarks and tools give objects a skinned prim without a scene file. A control
// without prim data gets an empty scene's first. Returns the model's handle (0 when the
// dynamic area is full).
PrimRef AddSkinnedModel(ZPrimControlWintel& prims, const ZSkeletonPrim* skeleton, int detailLevels = 1);

}  // namespace vq
