/*
 * Builds one process-wide set of gradient and permutation tables and samples gradient noise from
 * it. ClothNoise calls ClothNoiseInit itself, so no caller has to prepare the tables. A sample
 * hashes the eight corners of the lattice cell around the point through the permutation, one axis
 * after another, then blends the corners' dot products along x, y and z in turn.
 */
#include "engine/varev/cloth/ZClothNoise.h"

#include <cmath>

#include "engine/system/interface/ZSysInterface.h"

namespace vq {

namespace {

constexpr int kSize = 256;
constexpr int kMask = 255;
constexpr float kOffset = 4096.0f;

struct NoiseTables {
  int permutation[kSize + kSize + 2];
  float gradient[kSize + kSize + 2][3];
  bool built = false;
};

// The process's one table set: the noise must answer the same for the same point everywhere.
NoiseTables& Tables() {
  static NoiseTables tables;
  return tables;
}

// Without a system each component is 0.5 and each swap partner 0. The tables count as built even
// then, so a system that appears later does not change them.
float UnitRandom() { return g_pSys ? g_pSys->RandomUnit(__FILE__, __LINE__) : 0.5f; }
int Random15() { return g_pSys ? int(g_pSys->Random15(__FILE__, __LINE__)) : 0; }

float SCurve(float t) { return t * t * (3.0f - 2.0f * t); }
float Lerp(float t, float a, float b) { return a + t * (b - a); }

}  // namespace

void ClothNoiseInit() {
  NoiseTables& t = Tables();
  if (t.built) return;
  for (int i = 0; i < kSize; ++i) {
    t.permutation[i] = i;
    float* g = t.gradient[i];
    for (int k = 0; k < 3; ++k) g[k] = UnitRandom();
    const float length = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
    if (length > 0.0f)
      for (int k = 0; k < 3; ++k) g[k] /= length;
  }
  for (int j = 0; j < kSize; ++j) {
    const int k = Random15() & kMask;
    const int swap = t.permutation[j];
    t.permutation[j] = t.permutation[k];
    t.permutation[k] = swap;
  }
  // The copies let a sum of two values up to 255 each, at most 510, index the tables without a
  // mask. Ascending order matters: the last two copies read entries 256 and 257, which this loop
  // wrote first.
  for (int i = 0; i < kSize + 2; ++i) {
    t.permutation[kSize + i] = t.permutation[i];
    for (int k = 0; k < 3; ++k) t.gradient[kSize + i][k] = t.gradient[i][k];
  }
  t.built = true;
}

float ClothNoise(const ZVec3& point) {
  ClothNoiseInit();
  const NoiseTables& t = Tables();
  const float in[3] = {point.x, point.y, point.z};
  int b0[3], b1[3];
  float r0[3], r1[3];
  for (int k = 0; k < 3; ++k) {
    const float v = in[k] + kOffset;
    // The cast truncates towards zero, which is the floor only while v is not negative. For -1.25,
    // v is 4094.75: whole 4094, b0 254, b1 255, r0 0.75 and r1 -0.25.
    const int whole = int(v);
    b0[k] = whole & kMask;
    b1[k] = (b0[k] + 1) & kMask;
    r0[k] = v - float(whole);
    r1[k] = r0[k] - 1.0f;
  }
  const int i = t.permutation[b0[0]];
  const int j = t.permutation[b1[0]];
  const int b00 = t.permutation[i + b0[1]];
  const int b10 = t.permutation[j + b0[1]];
  const int b01 = t.permutation[i + b1[1]];
  const int b11 = t.permutation[j + b1[1]];
  const float sx = SCurve(r0[0]), sy = SCurve(r0[1]), sz = SCurve(r0[2]);
  auto at = [&t](int index, float x, float y, float z) {
    const float* q = t.gradient[index];
    return x * q[0] + y * q[1] + z * q[2];
  };
  float a = Lerp(sx, at(b00 + b0[2], r0[0], r0[1], r0[2]), at(b10 + b0[2], r1[0], r0[1], r0[2]));
  float b = Lerp(sx, at(b01 + b0[2], r0[0], r1[1], r0[2]), at(b11 + b0[2], r1[0], r1[1], r0[2]));
  const float c = Lerp(sy, a, b);
  a = Lerp(sx, at(b00 + b1[2], r0[0], r0[1], r1[2]), at(b10 + b1[2], r1[0], r0[1], r1[2]));
  b = Lerp(sx, at(b01 + b1[2], r0[0], r1[1], r1[2]), at(b11 + b1[2], r1[0], r1[1], r1[2]));
  const float d = Lerp(sy, a, b);
  return Lerp(sz, c, d);
}

}  // namespace vq
