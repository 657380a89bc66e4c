// Clip blocks for the crowd tests: clips whose keys say which clip and frame they are, so a
// baked palette can be traced back to the pose it was sampled from.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "velmor3/background/crowds/animation/ZHFlowClipWriter.h"

namespace vq::test {

// Bone b of frame f: turned (f + 1) x `step` degrees about up, at (f x 2 + b, `lift`, 0).
inline ZHFlowClipDesc MakeTestClip(const std::string& name, int frames, int bones, float lift = 0.0f,
                                   float stepDegrees = 10.0f, bool loops = true, float secondsPerFrame = 0.1f,
                                   float speed = 60.0f) {
  ZHFlowClipDesc clip;
  clip.name = name;
  clip.boneCount = bones;
  clip.loops = loops;
  clip.secondsPerFrame = secondsPerFrame;
  clip.speed = speed;
  for (int f = 0; f < frames; ++f) {
    for (int b = 0; b < bones; ++b) {
      const float half = float(f + 1) * stepDegrees * 0.5f * 3.14159265f / 180.0f;
      ZHFlowClipDesc::Key key;
      key.rotation = ZQuat{0.0f, std::sin(half), 0.0f, std::cos(half)};
      key.position = ZVec3{float(f * 2 + b), lift, 0.0f};
      clip.keys.push_back(key);
    }
  }
  return clip;
}

// The angle about up of a rotation matrix, in degrees.
inline float YawDegrees(const ZMat3& m) { return std::atan2(m.row2.z * -1.0f, m.row2.x) * 180.0f / 3.14159265f; }

}  // namespace vq::test
