// Scalar helpers and the random-number seam of the math types.
#include "engine/zstdlib/math/ZMath.h"

#include "common/basic/ZAssert.h"

namespace vq {

namespace {
const ZMathRandomSource* g_randomSource = nullptr;
}  // namespace

float Angle2D(float x, float y) {
  if (x == 0.0f) return y > 0.0f ? kHalfPi : 3.0f * kHalfPi;
  float a = std::atan(y / x);
  if (x < 0.0f) {
    a += kPi;
  } else if (y < 0.0f) {
    a += kTwoPi;
  }
  return a;
}

const ZMathRandomSource* SetMathRandomSource(const ZMathRandomSource* source) {
  const ZMathRandomSource* previous = g_randomSource;
  g_randomSource = source;
  return previous;
}

float MathRandomUnit() {
  VQ_ASSERT_MSG(g_randomSource != nullptr, "no random source installed");
  return g_randomSource->unit(g_randomSource->self);
}

float MathRandomSigned() {
  VQ_ASSERT_MSG(g_randomSource != nullptr, "no random source installed");
  return g_randomSource->signedUnit(g_randomSource->self);
}

int RandomInt(int a, int b) {
  // Formed in double so that b - a + 1 and the product cannot overflow for wide ranges.
  const double r = static_cast<double>(MathRandomUnit()) * (static_cast<double>(b) - a + 1.0) + a;
  const int value = static_cast<int>(r >= static_cast<double>(b) ? static_cast<double>(b) : r);
  return value > b ? b : value;
}

}  // namespace vq
