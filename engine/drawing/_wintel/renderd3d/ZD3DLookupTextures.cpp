/*
 * Computes single texels of lookup tables, so that costly lighting terms can be read from a
 * texture instead of being worked out for each pixel. Each texel function turns its column and row
 * into coordinates between -1 and 1, evaluates a formula there and packs the result into a 32-bit
 * word. The functions share small helpers for centring, clamping and packing, and keep no state,
 * so texels can be computed in any order.
 */
#include "engine/drawing/_wintel/renderd3d/ZD3DLookupTextures.h"

#include <cmath>

namespace vq::lookup {

namespace {

// Size 4 gives -0.75, -0.25, 0.25 and 0.75. An odd size has a texel at exactly 0, which the
// formulas that divide by the coordinate must handle apart.
float Centre(int index, int size) { return 2.0f * (float(index) + 0.5f) / float(size) - 1.0f; }

// Clamped while still signed, so a negative value becomes 0 and not a huge unsigned number.
std::uint32_t Byte(float x) {
  const int value = int(x * 255.0f + 0.5f);
  return std::uint32_t(value < 0 ? 0 : value > 255 ? 255 : value);
}

std::uint32_t Argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

float Clamp(float x, float lo, float hi) { return x < lo ? lo : x > hi ? hi : x; }

float SmoothStep(float lo, float hi, float y) {
  const float t = (Clamp(y, lo, hi) - lo) / (hi - lo);
  return 3.0f * t * t - 2.0f * t * t * t;
}

std::uint32_t Replicated(float value) { return Byte(value) * 0x01010101u; }

bool OnBorder(int i, int j, int width, int height) { return i == 0 || j == 0 || i == width - 1 || j == height - 1; }

}  // namespace

std::uint32_t NormalisationTexel(int face, int i, int j, int edge) {
  const float s = Centre(i, edge), t = Centre(j, edge);
  float x = 0, y = 0, z = 0;
  switch (face) {
    case 0: x = 1, y = -t, z = -s; break;
    case 1: x = -1, y = -t, z = s; break;
    case 2: x = s, y = 1, z = t; break;
    case 3: x = s, y = -1, z = -t; break;
    case 4: x = s, y = -t, z = 1; break;
    default: x = -s, y = -t, z = -1; break;
  }
  // One component is always 1 or -1, so the length is at least 1 and the division cannot fail.
  const float length = std::sqrt(x * x + y * y + z * z);
  x /= length, y /= length, z /= length;
  return Argb(255, Byte(0.5f * x + 0.5f), Byte(0.5f * y + 0.5f), Byte(0.5f * z + 0.5f));
}

std::uint32_t ScatterTexel(int i, int j, int width, int height) {
  const float u = Centre(i, width), v = Centre(j, height);
  if (u == 0.0f || v == 0.0f) return 0xFF000000u;
  const float au = std::fabs(u), av = std::fabs(v);
  const float f = 1.0f - std::exp(-0.5f * (1.0f / au + 1.0f / av));
  const float weights[3] = {0.8f, 0.5f, 0.4f};
  std::uint32_t channel[3];
  for (int c = 0; c < 3; ++c) {
    // At u = v = 0.5, f is about 0.865 and red comes to 44. Near the centre lines the quotient
    // grows large, hence the cap at 255 below.
    const float value = f * weights[c] / (au + av) * 63.75f + 0.5f;
    channel[c] = value >= 256.0f ? 255u : std::uint32_t(int(value));
  }
  return Argb(255, channel[0], channel[1], channel[2]);
}

std::uint32_t PhaseTexel(int j, int height) {
  const float x = Centre(j, height);
  const float asymmetry[3] = {0.8f, 0.3f, 0.0f};
  std::uint32_t channel[3];
  for (int c = 0; c < 3; ++c) {
    const float g = asymmetry[c];
    // The scale 63.75 is 255 / 4, so a phase value of 4 or more saturates. Blue, with g = 0, has p
    // = 1 and is 63 everywhere.
    const float p = (1.0f - g * g) / std::pow(1.0f + g * g - 2.0f * g * x, 1.5f);
    channel[c] = std::uint32_t(int(Clamp(p * 63.75f, 0.0f, 255.0f)));
  }
  return Argb(255, channel[0], channel[1], channel[2]);
}

std::uint32_t RefractionTexel(int i, int width) {
  const float x = Centre(i, width);
  if (x == 0.0f) return 0;
  const float eta = 1.0f / 1.4f;
  const float eta2 = eta * eta;
  // Cannot fall below about 0.49, as eta2 is about 0.51, so the square root is always real.
  const float k = 1.0f - eta2 * (1.0f - x * x);
  const float c = std::sqrt(k);
  const float a = -x;
  const float q1 = (c / a - eta) / (c / a + eta);
  const float q2 = (a / c - eta) / (a / c + eta);
  const float fresnel = Clamp(0.5f * (q1 * q1 + q2 * q2), 0.0f, 1.0f);
  const float s = SmoothStep(0.0f, 0.5f, fresnel);
  return Argb(255, std::uint32_t(int(255.0f * eta)), std::uint32_t(int(255.0f * Clamp(eta * x + c, 0.0f, 1.0f))),
              std::uint32_t(int(255.0f * (1.0f - s))));
}

std::uint32_t RadialAttenuationTexel(int i, int j, int width, int height, float inner) {
  if (OnBorder(i, j, width, height)) return 0;
  const float u = Centre(i, width), v = Centre(j, height);
  const float d = std::sqrt(u * u + v * v);
  float value;
  // Testing the outer edge first means the division below runs only when inner <= d < 1, so its
  // divisor is above zero. With inner 0.5 and d 0.75, h is 0.5 and each byte is 128.
  if (d >= 1.0f) {
    value = 0.0f;
  } else if (d < inner) {
    value = 1.0f;
  } else {
    const float h = 1.0f - (d - inner) / (1.0f - inner);
    value = h * h * (3.0f - 2.0f * h);
  }
  return Replicated(value);
}

std::uint32_t BoxAttenuationTexel(int i, int j, int width, int height, float inner) {
  if (OnBorder(i, j, width, height)) return 0;
  const float u = Centre(i, width), v = Centre(j, height);
  // Here `inner` must be below 1, since it is divided by at every texel inside the border. Each
  // axis fades separately, and the product gives the corners less light than the sides.
  const float p = Clamp((std::fabs(u) - inner) / (1.0f - inner), 0.0f, 1.0f);
  const float q = Clamp((std::fabs(v) - inner) / (1.0f - inner), 0.0f, 1.0f);
  const float r = (1.0f - p) * (1.0f - q);
  return Replicated(r * r * (3.0f - 2.0f * r));
}

}  // namespace vq::lookup
