/*
 * Computes the byte tables and noise that the post filter copies into textures. The fills write
 * into buffers of fixed size owned by the caller and keep nothing between calls; only the grain
 * generator carries state, so its output depends on how often it has been stepped.
 */
#include "engine/drawing/_wintel/renderd3d/postfilter/ZPostFilterTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vq::postfilter {

void FillGrainDistribution(std::uint8_t out[65536]) {
  std::uint32_t written = 0;
  for (int v = 0; v < 256; ++v) {
    // The constant 5 / 78.125 is 0.064: v = 0 ends at byte 61341 and v = 1 at 63438, so zeros fill
    // about 94% of the table.
    const double share = 1.0 - 5.0 / ((double(v) + 1.0) * 78.125);
    const std::uint32_t end = std::min<std::uint32_t>(std::uint32_t(share * 65536.0), 65536);
    if (end > written) {
      std::memset(out + written, v, end - written);
      written = end;
    }
  }
  if (written < 65536) std::memset(out + written, 255, 65536 - written);
}

void FillBloomRamp(float range, float floor, std::uint8_t alpha[256]) {
  std::memset(alpha, 0, 256);
  if (range == 0.0f) return;
  const float g = 1.0f - range;
  for (int i = 0; i < 256; ++i) {
    const float o = (float(i) / 255.0f - g) / range;
    if (o > 0.0f) alpha[i] = std::uint8_t(std::min(1.0f, o * (1.0f - floor) + floor) * 255.0f);
  }
}

void FillDistortionOffsets(float strength, int (*random)(), std::int8_t out[32 * 32 * 2]) {
  const auto next = [&] {
    const float r = float(random() & 0x7FFF);
    const float value = std::trunc((r / 32767.0f * 256.0f - 128.0f) * strength * 0.1f);
    return std::int8_t(std::clamp(value, -128.0f, 127.0f));
  };
  for (int y = 0; y < 32; ++y) {
    // Drawn before the row's 32 dv values, so a row takes 33 random numbers; reordering the draws
    // changes the pattern.
    const std::int8_t du = next();
    for (int x = 0; x < 32; ++x) {
      out[(y * 32 + x) * 2] = du;
      out[(y * 32 + x) * 2 + 1] = next();
    }
  }
}

std::uint32_t ZGrainGenerator::Next() {
  // Two words added into each other with the carry of the first feeding the second.
  const std::uint32_t a = m_lA + 0x01010101u;
  // An unsigned sum smaller than its operand has wrapped.
  const std::uint32_t carry = a < m_lA ? 1u : 0u;
  m_lA = a + m_lB;
  m_lB = m_lB + m_lA + carry + 0x01010101u;
  return m_lA ^ (m_lB >> 7);
}

void ZGrainGenerator::FillNoise(std::uint8_t out[64 * 64]) {
  for (int i = 0; i < 64 * 64; i += 8) {
    const std::uint32_t w0 = Next(), w1 = Next();
    for (int k = 0; k < 4; ++k) {
      out[i + k] = std::uint8_t(w0 >> (8 * k));
      out[i + 4 + k] = std::uint8_t(w1 >> (8 * k));
    }
  }
}

}  // namespace vq::postfilter
