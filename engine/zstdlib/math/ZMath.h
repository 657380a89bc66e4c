// Scalar helpers and constants shared by the vector, quaternion and matrix types.
//
// Conventions of all engine geometry: right-handed frame, x right, y up, z forward
// (right x up = forward); angles in radians unless a name says degrees. The small-length
// tolerance is 1/8192; two unit vectors count as parallel when |dot| > 1 - 1/8192.
//
// Random numbers come from the system interface's generator, which lives in a layer above
// this library; it installs itself here through SetMathRandomSource at start-up.
#pragma once

#include <cmath>

namespace vq {

constexpr float kSmallLength = 1.0f / 8192.0f;    // 0.0001220703125
constexpr float kParallelDot = 0.9998779f;         // 1 - 1/8192
constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;
constexpr float kHalfPi = 1.57079632679490f;
constexpr float kDegToRad = 0.017453292f;
constexpr float kSqrtHalf = 0.70710677f;

// acos with the argument clamped: above 1 gives 0, below -1 gives pi.
inline float SafeAcos(float c) {
  if (c >= 1.0f) return 0.0f;
  if (c <= -1.0f) return kPi;
  return std::acos(c);
}

inline void SinCos(float angle, float* s, float* c) {
  *s = std::sin(angle);
  *c = std::cos(angle);
}

// Angle of (x, y) in [0, 2pi). x exactly 0 gives pi/2 when y > 0 and 3pi/2 otherwise,
// so (0, 0) gives 3pi/2.
float Angle2D(float x, float y);

// The system interface's random generator, as this library sees it.
struct ZMathRandomSource {
  float (*unit)(void* self);        // [0, 1], may return exactly 1
  float (*signedUnit)(void* self);  // [-1, 1]
  void* self;
};

// Installs a source (null removes it); returns the previous one. Drawing a random number
// without a source is a programming error.
const ZMathRandomSource* SetMathRandomSource(const ZMathRandomSource* source);
float MathRandomUnit();
float MathRandomSigned();

// Integer in [a, b]: trunc(RandomUnit * (b - a + 1) + a), limited to b.
int RandomInt(int a, int b);

}  // namespace vq
