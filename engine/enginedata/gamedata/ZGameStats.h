// ZGameStats, the base of the game's statistics: how many timed activities run and when the
// current one started, and the time rating of a mission (100 at its start, falling to 0 at 55
// seconds, never below 50 unless the first player's state flag 0x400 is set).
#pragma once

#include <cstdint>

namespace vq {

// The level of an intensity value: 0 up to 34, 1 from 35 to 74, 2 from 75.
inline int IntensityLevel(std::int32_t intensity) { return intensity <= 34 ? 0 : intensity <= 74 ? 1 : 2; }

class ZGameStats {
 public:
  static constexpr float kNoStart = -1.0f;
  static constexpr std::uint32_t kPlayerNoRatingFloor = 0x400;

  ZGameStats() = default;
  virtual ~ZGameStats() = default;
  ZGameStats(const ZGameStats&) = delete;
  ZGameStats& operator=(const ZGameStats&) = delete;

  // 0 without a start time; else truncate((55 - elapsed seconds, capped at 55) × 1.8181819),
  // at least 50 unless the game data's first player has the state flag 0x400.
  virtual int GetTimeRating() const;

  // One more activity; the start time becomes the frame time.
  void Start();
  void Stop();

  // A projectile was launched; one of them hit something. The base counts the shots that have
  // hit nothing yet (never below 0); the game keeps its own figures.
  virtual void AddShot() { ++m_nOpenShots; }
  virtual void RemoveShot() {
    if (m_nOpenShots > 0) --m_nOpenShots;
  }

  // The game's current intensity, 0 to 255 (how tense the moment is; sounds choose by it). The
  // game sets it; 0 until it does.
  virtual std::int32_t GetIntensity() const { return m_nIntensity; }

  std::int32_t m_nActive = 0;
  std::int32_t m_nIntensity = 0;
  float m_fStartTime = kNoStart;  // seconds of frame time
  std::int32_t m_nOpenShots = 0;   // launched shots that hit nothing yet
};

}  // namespace vq
