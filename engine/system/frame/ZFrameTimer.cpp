#include "engine/system/frame/ZFrameTimer.h"

#include <cmath>

#include "common/basic/ZLog.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "engine/system/input/ZActionManager.h"
#include "engine/system/frame/ZValueRecorder.h"

namespace vq {
namespace {

constexpr double kMaxFrame = 1.0;    // a single measured frame counts at most this long
constexpr double kMaxStep = 0.1;     // the smoothed step used is at most this long
// The smoothing weights are single-precision constants widened to double.
const double kNewWeight = static_cast<double>(0.3f);
const double kOldWeight = static_cast<double>(0.7f);

// Ticks wrap modulo 2^32, for any clock value: a clock restored from a damaged saved state
// can hold seconds that no 64-bit integer holds, and a non-number counts as 0.
std::int32_t ToTicks(double seconds) {
  const double ticks = std::fmod(seconds * 1024.0, 4294967296.0);
  if (!std::isfinite(ticks)) return 0;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(ticks)));
}

// Moves a clock in seconds by whole ticks so that it reads `ticks`, keeping its part of a tick
// where it can: a clock whose ticks were played from a recording goes on from them.
void FollowTicks(double& seconds, std::int32_t ticks) {
  const std::uint32_t off = static_cast<std::uint32_t>(ticks) - static_cast<std::uint32_t>(ToTicks(seconds));
  if (std::isfinite(seconds)) seconds += static_cast<double>(static_cast<std::int32_t>(off)) / 1024.0;
  if (ToTicks(seconds) != ticks) seconds = static_cast<double>(ticks) / 1024.0;
}

}  // namespace

ZFrameTimer::ZFrameTimer(ZTimerSource* source, ZValueRecorder* recorder)
    : m_pSource(source), m_pRecorder(recorder) {}

bool ZFrameTimer::Record(void* value, int size, int id, int line) {
  if (!m_pRecorder) return false;
  m_pRecorder->RecordOrPlayValue(value, size, id, __FILE__, line);
  // Playback never starts inside the call, so still replaying means the value was played.
  return m_pRecorder->IsReplaying();
}

std::int64_t ZFrameTimer::ReadCounter() {
  std::uint64_t live = 0;
  std::int64_t counter = 0;
  if (m_bHasPerfCounter && m_pSource->ReadPerformanceCounter(counter)) {
    live = static_cast<std::uint64_t>(counter);
  } else {
    m_bHasPerfCounter = false;
    live = m_pSource->ReadCycleCounter();
  }
  return static_cast<std::int64_t>(live + m_llCounterShift);
}

double ZFrameTimer::ReadClockSeconds() { return m_pSource->ClockMilliseconds() * 0.001 + m_fClockShift; }

void ZFrameTimer::FollowPlayedClock(double reading) { m_fClockShift += m_fRealTimeOffset - reading; }

void ZFrameTimer::FollowPlayedCounter(std::int64_t reading) {
  m_llCounterShift += static_cast<std::uint64_t>(m_llCounter) - static_cast<std::uint64_t>(reading);
}

void ZFrameTimer::CalibrateTimer() {
  if (CycSec != 0.0f) return;
  std::int64_t counter = 0, frequency = 0;
  if (m_pSource->ReadPerformanceCounter(counter) && m_pSource->ReadPerformanceFrequency(frequency) && frequency > 0) {
    m_bHasPerfCounter = true;
    CycSec = static_cast<float>(frequency);
  } else {
    m_bHasPerfCounter = false;
    std::uint64_t before = m_pSource->ReadCycleCounter();
    m_pSource->SleepMilliseconds(100);
    std::uint64_t after = m_pSource->ReadCycleCounter();
    m_fCpuCyclesPerSec = static_cast<float>(after - before) * 10.0f;
    CycSec = m_fCpuCyclesPerSec;
  }
  Record(&m_bHasPerfCounter, 1, kRecHasPerfCounter, __LINE__);
  Record(&CycSec, 4, kRecCounterFrequency, __LINE__);
}

void ZFrameTimer::ResetTimerBase() {
  const std::int64_t counter = ReadCounter();
  const double clock = ReadClockSeconds();
  m_llCounter = counter;
  m_fRealTimeOffset = clock;
  if (Record(&m_fRealTimeOffset, 8, kRecRealTimeOffset, __LINE__)) FollowPlayedClock(clock);
  if (Record(&m_llCounter, 8, kRecCounter, __LINE__)) FollowPlayedCounter(counter);
}

void ZFrameTimer::ResetClock() {
  m_fRealTimeOffset = m_fRealTime_ = m_fActualTime_ = m_dSmoothedFrame = 0.0;
  m_fRealTimeDelta = 0.0f;
  m_lPrevRealTicks = m_lPrevFrameTime = m_lGameTicks = m_lRealTicks = m_lFrameTime = m_lPauseOffset = 0;
  ResetTimerBase();
  if (g_pActionManager) g_pActionManager->BlockInput(-1.0f);
}

std::int32_t ZFrameTimer::UpdateTime() {
  if (m_fPendingTimeScale != -1.0f) {
    SetTimeScale(m_fPendingTimeScale);
    m_fPendingTimeScale = -1.0f;
  }
  // A counter that runs backwards rebases the timer and the update starts over; a second
  // backwards reading in a row is taken as it is rather than looping. While a recording is
  // replayed the counter values come from the play file, so the live reading is not
  // compared: rebasing would add values the recording does not hold.
  const bool replaying = m_pRecorder && m_pRecorder->IsReplaying();
  double clockReading = 0.0;
  std::int64_t counterReading = 0;
  for (int attempt = 0;; ++attempt) {
    const double scale = m_fTimeScale;
    clockReading = ReadClockSeconds();
    double step = clockReading - m_fRealTimeOffset;
    // A wall clock stepped back (or a base that is not a number) adds no real time.
    if (!(step >= 0.0)) step = 0.0;
    m_fRealTimeOffset = clockReading;
    m_lPrevRealTicks = m_lRealTicks;
    m_fRealTimeDelta = static_cast<float>(scale * step);
    m_fRealTime_ += scale * step;
    m_lRealTicks = ToTicks(m_fRealTime_);

    const std::int64_t previous = m_llCounter;
    counterReading = ReadCounter();
    m_llCounter = counterReading;
    if (m_llCounter < previous && attempt == 0 && !replaying) {
      ResetTimerBase();
      continue;
    }

    if (!m_bSkipNextFrameTime) {
      double gameStep;
      if (m_bRawFrameTime) {
        gameStep = scale * m_fRealTimeDelta;
      } else {
        if (m_llFixedFrameStep != 0)
          m_llCounter = static_cast<std::int64_t>(static_cast<std::uint64_t>(previous) +
                                                  static_cast<std::uint64_t>(m_llFixedFrameStep));
        const auto counts =
            static_cast<std::int64_t>(static_cast<std::uint64_t>(m_llCounter) - static_cast<std::uint64_t>(previous));
        double frame = CycSec > 0.0f ? static_cast<double>(counts) / CycSec : 0.0;
        if (frame > kMaxFrame) frame = kMaxFrame;
        if (!(frame >= 0.0)) frame = 0.0;
        if (m_dSmoothedFrame == 0.0) m_dSmoothedFrame = frame;
        m_dSmoothedFrame = frame * kNewWeight + m_dSmoothedFrame * kOldWeight;
        const double used = m_dSmoothedFrame > kMaxStep ? kMaxStep : m_dSmoothedFrame;
        gameStep = scale * used;
      }
      m_fActualTime_ += gameStep;
      m_fActualTimeDelta = static_cast<float>(gameStep);
      m_lGameTicks = ToTicks(m_fActualTime_);
    }
    m_bSkipNextFrameTime = false;
    break;
  }

  // Played values replace the measured ones; the live readings and the seconds clocks then
  // follow them, so the next live update goes on from them.
  if (Record(&m_fRealTimeOffset, 8, kRecRealTimeOffset, __LINE__)) FollowPlayedClock(clockReading);
  Record(&m_lPrevRealTicks, 4, kRecPrevRealTicks, __LINE__);
  Record(&m_fRealTimeDelta, 4, kRecRealTimeDelta, __LINE__);
  if (Record(&m_lRealTicks, 4, kRecRealTicks, __LINE__)) FollowTicks(m_fRealTime_, m_lRealTicks);
  Record(&m_bHasPerfCounter, 1, kRecHasPerfCounter, __LINE__);
  if (Record(&m_llCounter, 8, kRecCounter, __LINE__)) FollowPlayedCounter(counterReading);
  Record(&m_dSmoothedFrame, 8, kRecSmoothedFrame, __LINE__);
  Record(&m_fActualTimeDelta, 4, kRecActualTimeDelta, __LINE__);
  if (Record(&m_lGameTicks, 4, kRecGameTicks, __LINE__)) FollowTicks(m_fActualTime_, m_lGameTicks);
  return m_lGameTicks;
}

std::int32_t ZFrameTimer::UpdateFrameTime(bool scenePaused) {
  const std::int32_t t = UpdateTime();
  m_lPrevFrameTime = m_lFrameTime;
  if (scenePaused) {
    m_lPauseOffset = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_lPrevFrameTime) - static_cast<std::uint32_t>(t));
  } else {
    m_lFrameTime = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_lPauseOffset) + static_cast<std::uint32_t>(t));
  }
  const std::int32_t delta =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(m_lFrameTime) - static_cast<std::uint32_t>(m_lPrevFrameTime));
  DeltaFrameTime = static_cast<float>(delta) * (1.0f / 1024.0f);
  return delta;
}

void ZFrameTimer::SetFixedFrameTime(float seconds) {
  CalibrateTimer();
  const double counts = static_cast<double>(seconds) * CycSec;
  // A negative step would run the counter backwards; counts beyond 2^62 do not fit it.
  if (!(counts >= 0.0) || counts >= 4.6e18) {
    Log("Timer: a fixed frame time of %g s is refused", static_cast<double>(seconds));
    return;
  }
  m_llFixedFrameStep = static_cast<std::int64_t>(counts);
}

bool ZFrameTimer::IsValidTimeScale(float scale) { return scale >= 0.0f && scale <= kMaxTimeScale; }

float ZFrameTimer::SetTimeScale(float scale) {
  const float previous = m_fTimeScale;
  if (!IsValidTimeScale(scale)) {
    Log("Timer: time scale %g refused (it must be a number from 0 to %g)", static_cast<double>(scale),
        static_cast<double>(kMaxTimeScale));
    return previous;
  }
  if (m_uTimeScaleLocks == 0) m_fTimeScale = scale;
  return previous;
}

void ZFrameTimer::PostTimeScale(float scale) {
  if (!IsValidTimeScale(scale)) {
    Log("Timer: time scale %g refused (it must be a number from 0 to %g)", static_cast<double>(scale),
        static_cast<double>(kMaxTimeScale));
    return;
  }
  m_fPendingTimeScale = scale;
}

void ZFrameTimer::UnlockTimeScale() {
  if (m_uTimeScaleLocks > 0) --m_uTimeScaleLocks;
}

void ZFrameTimer::SerializeClocks(ZClockExchange& x, std::int32_t& eventWalkTime, std::int32_t& randSeed,
                                  bool& sRandDone) {
  x.Double("m_fRealTimeOffset", m_fRealTimeOffset);
  x.Double("m_fRealTime_", m_fRealTime_);
  x.Double("m_fActualTime_", m_fActualTime_);
  x.Time(m_lRealTicks);
  x.Float("m_fRealTimeDelta", m_fRealTimeDelta);
  x.Time(m_lPrevRealTicks);
  x.Time(m_lGameTicks);
  x.Float("m_fActualTimeDelta", m_fActualTimeDelta);
  x.Time(eventWalkTime);
  x.Int("m_lFrameCount", m_lFrameCount);
  x.Time(m_lFrameTime);
  x.Time(m_lPrevFrameTime);
  x.Float("DeltaFrameTime", DeltaFrameTime);
  x.Time(m_lPauseOffset);
  x.Float("CycSec", CycSec);
  x.Int("m_lRandSeed", randSeed);
  x.Bool("m_bSRandDone", sRandDone);
}

void ZClockStreamExchange::Double(const char* name, double& value) {
  m_stream.BeginField(m_stream.GetKeyId(name), kFieldDouble);
  m_stream.SerializeDouble(value);
  m_stream.EndField(kFieldDouble);
}

void ZClockStreamExchange::Float(const char* name, float& value) {
  m_stream.BeginField(m_stream.GetKeyId(name), kFieldFloat);
  m_stream.SerializeFloat(value);
  m_stream.EndField(kFieldFloat);
}

void ZClockStreamExchange::Int(const char* name, std::int32_t& value) {
  m_stream.BeginField(m_stream.GetKeyId(name), kFieldInt);
  m_stream.SerializeInt(value);
  m_stream.EndField(kFieldInt);
}

void ZClockStreamExchange::Bool(const char* name, bool& value) {
  m_stream.BeginField(m_stream.GetKeyId(name), kFieldBool);
  m_stream.SerializeBool(value);
  m_stream.EndField(kFieldBool);
}

void ZClockStreamExchange::Time(std::int32_t& ticks) {
  std::uint32_t word = static_cast<std::uint32_t>(ticks);
  SerializeTimeSecs(word, &m_stream);
  ticks = static_cast<std::int32_t>(word);
}

}  // namespace vq
