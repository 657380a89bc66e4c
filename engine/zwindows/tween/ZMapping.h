// Value tweens: a float moved from a start value to a target over a duration, through a
// mapping curve, on the game-time or the real-time clock of the system interface.
//
// Callers set m_fTarget and m_nDuration directly (before or after Start), call Start with the
// value to move from, then Update once per frame and read m_fValue. Times are EngineTicks
// (1/1024 s); the elapsed time is the wrapping difference of two tick counts, so a clock that
// passes 2^31 during a tween does not stop it.
//
//   m_bReverse   - the curve runs backwards: the value follows 1 - Map(1 - g).
//   m_bSymmetric - the curve runs to the midpoint in the first half of the time and mirrored
//                  back from the target in the second half, so the value approaches the
//                  target from the far side.
//   m_bRealTime  - real time instead of game time (menus tween while the game is paused).
#pragma once

#include <cstdint>

namespace vq {

class ZMapping {
 public:
  ZMapping() = default;
  virtual ~ZMapping() = default;

  // The curve: g in [0, 1] to a fraction; the plain mapping is linear.
  virtual float Map(float t) const { return t; }

  // Value and start become value; the start time is now on the chosen clock.
  void Start(float value);
  // Moves m_fValue for the current time. Before the start time: false, value unchanged; at or
  // past the end: value = target, true (a zero duration ends at the first update at or after
  // the start); otherwise the mapped value between start and target, false.
  bool Update();

  // Now on the clock this tween runs on (0 without a system interface).
  std::int32_t Now() const;

  std::uint8_t m_bReverse = 0;
  std::uint8_t m_bSymmetric = 0;
  std::uint8_t m_bRealTime = 0;
  float m_fValue = 0.0f;
  float m_fTarget = 0.0f;
  float m_fStart = 0.0f;
  std::int32_t m_nStartTime = 0;  // EngineTicks
  std::int32_t m_nDuration = 0;   // ticks (1/1024 s)
};

// The curve t^n with n = m_nPower; t itself for n <= 1.
class ZEaseIn : public ZMapping {
 public:
  float Map(float t) const override;

  std::int32_t m_nPower = 0;
};

}  // namespace vq
