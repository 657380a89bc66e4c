// A fixed sequence of random numbers for the math types while a test's object lives: a linear
// congruential generator from a fixed seed (12345 unless given), installed as the math random source and the
// previous source put back at the end. `onlyWhenNone` leaves a source already installed (a
// system interface's) in place.
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZMath.h"

namespace vq::test {

class ScopedFixedRandom {
 public:
  explicit ScopedFixedRandom(bool onlyWhenNone = false, std::uint32_t seed = 12345u) : m_State(seed) {
    m_pPrevious = SetMathRandomSource(nullptr);
    m_bInstalled = !(onlyWhenNone && m_pPrevious);
    SetMathRandomSource(m_bInstalled ? &m_Source : m_pPrevious);
  }
  ~ScopedFixedRandom() {
    if (m_bInstalled) SetMathRandomSource(m_pPrevious);
  }
  ScopedFixedRandom(const ScopedFixedRandom&) = delete;
  ScopedFixedRandom& operator=(const ScopedFixedRandom&) = delete;

 private:
  float Next() {
    m_State = m_State * 1664525u + 1013904223u;
    return static_cast<float>(m_State >> 8) / static_cast<float>(1u << 24);
  }
  static float Unit(void* self) { return static_cast<ScopedFixedRandom*>(self)->Next(); }
  static float Signed(void* self) { return static_cast<ScopedFixedRandom*>(self)->Next() * 2.0f - 1.0f; }

  std::uint32_t m_State;
  ZMathRandomSource m_Source{&ScopedFixedRandom::Unit, &ScopedFixedRandom::Signed, this};
  const ZMathRandomSource* m_pPrevious = nullptr;
  bool m_bInstalled = false;
};

}  // namespace vq::test
