// The lookup tables and noise a post filter fills on the CPU and uploads into small managed
// textures, so that every pass on the device is one pixel program over one quad. Each is a pure
// function of its parameters (the grain generator of its own state), which the tests use as the
// oracle for what the device draws.
#pragma once

#include <cstdint>

namespace vq::postfilter {

// Blur radius of a blur parameter (glow, depth of field, trail, bloom).
constexpr float kRadiusScale = 3.7999f;
// The deepest level of the blur pyramid: radii above it are clamped to it.
constexpr int kMaxBlurLevel = 6;
constexpr float kMaxBlurRadius = float(kMaxBlurLevel + 1);

// The grain distribution: 256 × 256 bytes, row after row; value v occupies the bytes up to
// floor((1 − 5 / ((v + 1) × 78.125)) × 65536), every byte after value 255 is 255. A texel drawn
// at random is then at most v with chance 1 − 0.064 / (v + 1).
void FillGrainDistribution(std::uint8_t out[65536]);

// The bloom threshold ramp's 256 alpha bytes: with g = 1 − range, o = (i / 255 − g) / range, the
// alpha is floor(min(1, o × (1 − floor) + floor) × 255) where o > 0, else 0. Range 0 gives an
// all-zero ramp (bloom does not run then).
void FillBloomRamp(float range, float floor, std::uint8_t alpha[256]);

// The heat-distortion offsets (32 × 32 pairs du, dv, signed bytes, rows from the top): one du
// per row, a dv per texel, each trunc((r / 32767 × 256 − 128) × strength × 0.1) with r the
// next value of `random` (0..32767), clamped to the byte's range.
void FillDistortionOffsets(float strength, int (*random)(), std::int8_t out[32 * 32 * 2]);

// The grain noise generator: a lagged pair of 32-bit words advanced by adding 0x01010101 with
// carries. Its start state is fixed, so two generators give the same sequence.
class ZGrainGenerator {
 public:
  std::uint32_t Next();
  // 64 × 64 noise bytes, two words (eight bytes) per step.
  void FillNoise(std::uint8_t out[64 * 64]);

 private:
  std::uint32_t m_lA = 0x3C6EF372u;
  std::uint32_t m_lB = 0x9E3779B9u;
};

}  // namespace vq::postfilter
