// Writes crowd clip blocks and template data blocks (the layouts of ZHFlowClipBlock.h) from a
// description: the scene tool, the tests, the fuzz seeds and the benchmarks make their blocks
// here. Values are quantised as the block stores them (positions to 1/32, quaternion components
// to 1/32767).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/zstdlib/math/ZMat.h"

namespace vq {

struct ZHFlowClipDesc {
  struct Key {
    ZQuat rotation{0.0f, 0.0f, 0.0f, 1.0f};
    ZVec3 position{0.0f, 0.0f, 0.0f};
  };
  std::string name;  // cut to 15 characters
  int boneCount = 1;
  bool loops = true;
  float secondsPerFrame = 1.0f / 30.0f;
  float speed = 0.0f;
  std::vector<Key> keys;  // frames x bones, frame-major
};

struct ZHFlowAccessoryDesc {
  std::string name;  // cut to 23 characters
  std::uint32_t meshes[3] = {};
  std::uint8_t channels[3] = {};
};

// The block: clip count, set byte 0xFF, ten zero bone words, the offset table, the clips.
std::vector<std::uint8_t> WriteHFlowClipBlock(const std::vector<ZHFlowClipDesc>& clips);
std::vector<std::uint8_t> WriteHFlowTemplateData(std::uint32_t lod1, std::uint32_t lod2,
                                                 const std::vector<ZHFlowAccessoryDesc>& accessories);

}  // namespace vq
