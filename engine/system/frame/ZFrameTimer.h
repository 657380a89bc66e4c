// The frame timer: turns a high-resolution counter into the engine's clocks.
//   real time   - wall-clock seconds since the last reset, times the time scale;
//   game time   - the smoothed frame length (0.3 x new + 0.7 x old, a frame counting at
//                 most 1 s, the step used at most 0.1 s) times the time scale;
//   frame time  - game ticks with the scene's pauses removed.
// Ticks are EngineTicks (1/1024 s, int32, wrapping after 2^31). Every reading passes
// through the value recorder so a recorded run replays with identical clocks.
//
// The time source is injected: the host counter in the program, a scripted one in tests.
//
// While a recorded run plays, the counter and wall-clock readings follow the played ones:
// the live readings are shifted by the distance from the host's values to the recording's,
// and the seconds clocks follow the played ticks. When playback ends the clocks therefore
// go on from the recording's last readings, whatever the host's own counter reads (a machine
// booted later reads a lower one). No frame step is negative: a counter that runs backwards
// rebases, a measured frame counts 0 to 1 s, and a wall clock stepped back adds no real time.
#pragma once

#include <cstdint>

namespace vq {

class ISerializerStream;
class ZValueRecorder;

class ZTimerSource {
 public:
  virtual ~ZTimerSource() = default;
  // High-resolution counter and its frequency; false when unavailable.
  virtual bool ReadPerformanceCounter(std::int64_t& counter) = 0;
  virtual bool ReadPerformanceFrequency(std::int64_t& frequency) = 0;
  // The processor cycle counter (the fallback counter).
  virtual std::uint64_t ReadCycleCounter() = 0;
  // Wall-clock milliseconds of a monotonic clock.
  virtual double ClockMilliseconds() = 0;
  virtual void SleepMilliseconds(int ms) = 0;
};

// Receives the clocks by name for the scene state (save and load exchange in place).
class ZClockExchange {
 public:
  virtual ~ZClockExchange() = default;
  virtual void Double(const char* name, double& value) = 0;
  virtual void Float(const char* name, float& value) = 0;
  virtual void Int(const char* name, std::int32_t& value) = 0;
  virtual void Bool(const char* name, bool& value) = 0;
  // An unnamed time value in ticks (stored as seconds).
  virtual void Time(std::int32_t& ticks) = 0;
};

// The clock exchange over a serializer stream, as the scene state saves and loads the
// clocks: each named value is a field of its own type under its name, each time value an
// unnamed engine time ("secs"). Damaged input is the stream's to report (HasError).
class ZClockStreamExchange final : public ZClockExchange {
 public:
  explicit ZClockStreamExchange(ISerializerStream& stream) : m_stream(stream) {}
  void Double(const char* name, double& value) override;
  void Float(const char* name, float& value) override;
  void Int(const char* name, std::int32_t& value) override;
  void Bool(const char* name, bool& value) override;
  void Time(std::int32_t& ticks) override;

 private:
  ISerializerStream& m_stream;
};

class ZFrameTimer {
 public:
  ZFrameTimer(ZTimerSource* source, ZValueRecorder* recorder);

  void SetSource(ZTimerSource* source) { m_pSource = source; }
  void SetRecorder(ZValueRecorder* recorder) { m_pRecorder = recorder; }

  // Measures the counter frequency once (only while CycSec is 0).
  void CalibrateTimer();
  // Rebases the counter and the wall clock so time spent away never reaches the clocks.
  void ResetTimerBase();
  // Zeroes every clock, rebases, and lifts any input block of the action manager.
  void ResetClock();
  // Advances real and game time; returns the game ticks.
  std::int32_t UpdateTime();
  // Once per frame: advances the clocks and frame time (frozen while the scene is paused);
  // returns the frame-time tick difference.
  std::int32_t UpdateFrameTime(bool scenePaused);
  void SkipNextFrameTime() { m_bSkipNextFrameTime = true; }
  // Every frame advances by exactly this many seconds; 0 returns to measured time. A
  // negative or non-number time is refused (logged, the step unchanged).
  void SetFixedFrameTime(float seconds);
  void SetRawFrameTime(bool raw) { m_bRawFrameTime = raw; }

  // Game time runs at most this many times as fast as real time: a frame then adds at most
  // 10 s of game time, and a clock's tick count cannot wrap from one frame to the next.
  static constexpr float kMaxTimeScale = 100.0f;
  // Returns the previous scale; the new one is stored only while no lock is held. A scale
  // must be a number from 0 (game time never runs backwards) to kMaxTimeScale; any other
  // is refused with a log line (the scale unchanged), here and when posted.
  float SetTimeScale(float scale);
  float GetTimeScale() const { return m_fTimeScale; }
  // The scale takes effect at the next UpdateTime.
  void PostTimeScale(float scale);
  static bool IsValidTimeScale(float scale);
  void LockTimeScale() { ++m_uTimeScaleLocks; }
  // Releases one lock; without a lock the count stays at 0.
  void UnlockTimeScale();
  void ResetTimeScaleLock() { m_uTimeScaleLocks = 0; }

  // Exchanges the clocks in their saved order; the event-walk time, the random seed and
  // the seeded flag are the system interface's and are passed in.
  void SerializeClocks(ZClockExchange& x, std::int32_t& eventWalkTime, std::int32_t& randSeed, bool& sRandDone);

  // Clock fields (read directly by other subsystems).
  double m_fRealTime_ = 0.0;
  double m_fRealTimeOffset = 0.0;
  double m_fActualTime_ = 0.0;
  std::int32_t m_lRealTicks = 0;
  std::int32_t m_lPrevRealTicks = 0;
  std::int32_t m_lGameTicks = 0;
  std::int32_t m_lFrameTime = 0;       // ticks, pauses removed
  std::int32_t m_lPrevFrameTime = 0;
  std::int32_t m_lPauseOffset = 0;
  std::int32_t m_lFrameCount = 1;
  float m_fRealTimeDelta = 0.0f;
  float m_fActualTimeDelta = 0.0f;
  float DeltaFrameTime = 0.0f;        // seconds
  float CycSec = 0.0f;                // counter counts per second; 0 until calibrated
  float m_fCpuCyclesPerSec = 0.0f;
  float m_fPendingTimeScale = -1.0f;  // -1 = none posted
  float m_fTimeScale = 1.0f;
  std::uint8_t m_uTimeScaleLocks = 0;
  bool m_bRawFrameTime = false;

  // Host timer state.
  bool m_bHasPerfCounter = false;
  std::int64_t m_llFixedFrameStep = 0;  // counts per frame, 0 = measured
  std::int64_t m_llCounter = 0;
  double m_dSmoothedFrame = 0.0;        // seconds; 0 = nothing measured yet
  bool m_bSkipNextFrameTime = false;

 private:
  // The live counter and wall clock (seconds), carried on from a played recording.
  std::int64_t ReadCounter();
  double ReadClockSeconds();
  // Records or plays the value; true when it was replaced from the play file.
  bool Record(void* value, int size, int id, int line);
  // After m_fRealTimeOffset or m_llCounter was played in place of this live reading: the
  // next live readings go on from the played value.
  void FollowPlayedClock(double reading);
  void FollowPlayedCounter(std::int64_t reading);

  ZTimerSource* m_pSource;
  ZValueRecorder* m_pRecorder;
  // Added to the live counter (counts, wrapping) and wall clock (seconds); 0 until a
  // recording plays, then the distance from the live readings to the last played ones.
  std::uint64_t m_llCounterShift = 0;
  double m_fClockShift = 0.0;
};

}  // namespace vq
