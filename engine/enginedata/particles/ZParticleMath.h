// The particle system's small numeric tools: the fast e^-x its closed-form motion uses, its
// own random generator (kept apart from the system interface's so that particle directions
// never shift the game's random sequence) and the tick comparison of collision times.
//
// Particle motion: x(t) = A + B * e^(-k t) + V t with V = acceleration / k, the terminal
// velocity, and k the drag per second; the velocity is V - B k e^(-k t).
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

// e^-x for x >= 0 as 1 / p(x)^4, p a degree-6 polynomial: never negative, absolute error
// below 1e-6 everywhere (in float); relative error below 2e-6 up to x = 2 and 2e-5 up to 5,
// growing past that where e^-x itself is negligible.
inline float FastExpNeg(float x) {
  const float p =
      1.0f +
      x * (0.24999869f +
           x * (0.031257585f + x * (0.0025913713f + x * (0.000171562f + x * (5.4302e-6f + x * 6.906e-7f)))));
  const float p2 = p * p;
  return 1.0f / (p2 * p2);
}

// s <- 69069 s + 1 from the seed 0x1234256b.
class ZParticleRandom {
 public:
  static constexpr std::uint32_t kSeed = 0x1234256bu;

  std::uint32_t Next() {
    m_State = m_State * 69069u + 1u;
    return m_State;
  }
  // ((s >> 8) & 0x7fff - 16384) / 16384: [-1, 1).
  float NextSigned() { return float(std::int32_t((Next() >> 8) & 0x7fffu) - 16384) * (1.0f / 16384.0f); }
  // A unit vector from three draws; (1, 0, 0) when the draws are nearly zero.
  ZVec3 Direction() {
    ZVec3 v;
    v.x = NextSigned();
    v.y = NextSigned();
    v.z = NextSigned();
    const float length = ZVec3::Length(v);
    if (length < 1.0f / 8192.0f) return ZVec3{1.0f, 0.0f, 0.0f};
    ZVec3::Scale(v, 1.0f / length);
    return v;
  }
  std::uint32_t State() const { return m_State; }
  void SetState(std::uint32_t state) { m_State = state; }

 private:
  std::uint32_t m_State = kSeed;
};

// True when `seconds`, as ticks (truncated toward zero), lies before `tick`.
inline bool ParticleTimeBeforeTick(float seconds, std::int32_t tick) {
  return SecondsToTicks(seconds) < tick;
}

}  // namespace vq
