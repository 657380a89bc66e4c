#include "engine/system/frame/ZFrameTimer.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "engine/serializerlib/ZPackedInput.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "engine/system/input/ZActionManager.h"
#include "engine/system/frame/ZValueRecorder.h"
#include "engine/system/input/ZSysInput.h"
#include "platform/os/OsFile.h"
#include "tests/engine/zstdlib/streams/StreamTestUtil.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// A scripted host clock: the counter counts nanoseconds, the wall clock milliseconds.
class FakeTimerSource : public ZTimerSource {
 public:
  bool ReadPerformanceCounter(std::int64_t& counter) override {
    counter = m_counter;
    return m_perfWorks;
  }
  bool ReadPerformanceFrequency(std::int64_t& frequency) override {
    frequency = 1000000000;
    return m_perfWorks;
  }
  std::uint64_t ReadCycleCounter() override { return static_cast<std::uint64_t>(m_cycles); }
  double ClockMilliseconds() override { return m_ms; }
  void SleepMilliseconds(int ms) override { m_cycles += static_cast<std::int64_t>(ms) * 3000000; }

  // Advances both clocks by the given seconds.
  void Advance(double seconds) {
    m_counter += static_cast<std::int64_t>(seconds * 1e9);
    m_ms += seconds * 1000.0;
  }

  std::int64_t m_counter = 5000000000LL;
  std::int64_t m_cycles = 0;
  double m_ms = 100000.0;
  bool m_perfWorks = true;
};

// The scripted clock whose counter reads, while m_reads holds values, those values in turn
// (a counter read on another core, or stepped back).
class ScriptedCounterSource : public FakeTimerSource {
 public:
  bool ReadPerformanceCounter(std::int64_t& counter) override {
    if (m_reads.empty()) return FakeTimerSource::ReadPerformanceCounter(counter);
    counter = m_reads.front();
    m_reads.erase(m_reads.begin());
    return true;
  }
  std::vector<std::int64_t> m_reads;
};

class FrameTimerTest : public ::testing::Test {
 protected:
  FrameTimerTest() : timer(&source, nullptr) {
    timer.CalibrateTimer();
    timer.ResetTimerBase();
  }
  FakeTimerSource source;
  ZFrameTimer timer;
};

TEST_F(FrameTimerTest, CalibrationTakesTheCounterFrequencyOrMeasuresCycles) {
  EXPECT_TRUE(timer.m_bHasPerfCounter);
  EXPECT_EQ(timer.CycSec, 1e9f);

  FakeTimerSource noPerf;
  noPerf.m_perfWorks = false;
  ZFrameTimer fallback(&noPerf, nullptr);
  fallback.CalibrateTimer();
  EXPECT_FALSE(fallback.m_bHasPerfCounter);
  EXPECT_FLOAT_EQ(fallback.CycSec, 3e9f);  // 300e6 cycles in the 100 ms sleep, times 10
  noPerf.m_cycles += 1;
  fallback.CalibrateTimer();  // runs only once
  EXPECT_FLOAT_EQ(fallback.CycSec, 3e9f);
}

TEST_F(FrameTimerTest, FirstFrameSeedsTheSmoothingAndLongFramesAreCapped) {
  source.Advance(0.5);
  timer.UpdateTime();
  EXPECT_DOUBLE_EQ(timer.m_dSmoothedFrame, 0.5 * double(0.3f) + 0.5 * double(0.7f));
  EXPECT_FLOAT_EQ(timer.m_fActualTimeDelta, 0.1f);
  EXPECT_EQ(timer.m_lGameTicks, 102);  // truncate(0.1 * 1024)

  const double before = timer.m_dSmoothedFrame;
  source.Advance(3.0);  // counts as one second
  timer.UpdateTime();
  EXPECT_DOUBLE_EQ(timer.m_dSmoothedFrame, 1.0 * double(0.3f) + before * double(0.7f));
  EXPECT_FLOAT_EQ(timer.m_fActualTimeDelta, 0.1f);
  EXPECT_NEAR(timer.m_fRealTimeDelta, 3.0f, 1e-4);
  EXPECT_EQ(timer.m_lRealTicks, static_cast<std::int32_t>(3.5 * 1024));
}

TEST_F(FrameTimerTest, FixedFrameStepConvergesToItsLength) {
  source.Advance(0.09);
  timer.UpdateTime();
  double expected = timer.m_dSmoothedFrame;
  timer.SetFixedFrameTime(1.0f / 30.0f);
  const double step = static_cast<double>(static_cast<std::int64_t>(double(1.0f / 30.0f) * 1e9)) / 1e9;
  for (int frame = 0; frame < 80; ++frame) {
    source.Advance(0.5);  // the measured time no longer matters
    const double gameBefore = timer.m_fActualTime_;
    timer.UpdateTime();
    expected = step * double(0.3f) + expected * double(0.7f);
    ASSERT_NEAR(timer.m_dSmoothedFrame, expected, 1e-12) << frame;
    ASSERT_NEAR(timer.m_fActualTime_ - gameBefore, expected, 1e-9) << frame;
  }
  EXPECT_NEAR(timer.m_dSmoothedFrame, 1.0 / 30.0, 1e-6);
  EXPECT_EQ(timer.m_lGameTicks, static_cast<std::int32_t>(timer.m_fActualTime_ * 1024));
}

TEST_F(FrameTimerTest, TimeScaleLocksNest) {
  EXPECT_EQ(timer.SetTimeScale(2.0f), 1.0f);
  timer.LockTimeScale();
  timer.LockTimeScale();
  EXPECT_EQ(timer.SetTimeScale(5.0f), 2.0f);
  EXPECT_EQ(timer.GetTimeScale(), 2.0f);
  timer.UnlockTimeScale();
  timer.SetTimeScale(5.0f);
  EXPECT_EQ(timer.GetTimeScale(), 2.0f);  // one lock still held
  timer.UnlockTimeScale();
  timer.SetTimeScale(5.0f);
  EXPECT_EQ(timer.GetTimeScale(), 5.0f);

  for (int i = 0; i < 3; ++i) timer.LockTimeScale();
  timer.ResetTimeScaleLock();
  timer.SetTimeScale(0.5f);
  EXPECT_EQ(timer.GetTimeScale(), 0.5f);

  // An unlock without a lock must not wrap the count into a permanent lock.
  timer.UnlockTimeScale();
  EXPECT_EQ(timer.m_uTimeScaleLocks, 0);
  timer.SetTimeScale(1.0f);
  EXPECT_EQ(timer.GetTimeScale(), 1.0f);
}

// Game time never runs backwards nor leaps: a negative, non-number or huge scale (set,
// posted or written into the pending field) is refused where it is set, so no frame step
// becomes negative or wraps the tick counts.
TEST_F(FrameTimerTest, NegativeNonNumberOrHugeScalesAreRefused) {
  const float bad[] = {-1.0f, -0.5f, std::nanf(""), INFINITY, -INFINITY, 100.01f, 1e12f, FLT_MAX};
  for (float scale : bad) {
    test::ScopedLogCapture log;
    timer.SetTimeScale(0.5f);
    EXPECT_EQ(timer.SetTimeScale(scale), 0.5f) << scale;
    EXPECT_EQ(timer.GetTimeScale(), 0.5f) << scale;
    timer.PostTimeScale(scale);
    EXPECT_EQ(timer.m_fPendingTimeScale, -1.0f) << scale;
    timer.m_fPendingTimeScale = scale;  // the field is public
    for (int frame = 0; frame < 3; ++frame) {
      source.Advance(0.02);
      timer.UpdateFrameTime(false);
      EXPECT_GE(timer.DeltaFrameTime, 0.0f) << scale;
      EXPECT_LE(timer.DeltaFrameTime, 0.1f) << scale;
    }
    EXPECT_EQ(timer.GetTimeScale(), 0.5f) << scale;
    EXPECT_TRUE(log.Contains("refused")) << scale;
  }
  EXPECT_EQ(timer.SetTimeScale(0.0f), 0.5f);  // 0 stops game time
  EXPECT_EQ(timer.GetTimeScale(), 0.0f);
  // The largest scale: a long frame adds its capped step times the scale, and the tick
  // counts move on by that much, without wrapping.
  timer.PostTimeScale(ZFrameTimer::kMaxTimeScale);
  source.Advance(5.0);
  const std::int32_t realBefore = timer.m_lRealTicks;
  timer.UpdateFrameTime(false);
  EXPECT_EQ(timer.GetTimeScale(), ZFrameTimer::kMaxTimeScale);
  EXPECT_NEAR(timer.m_fRealTimeDelta, 500.0f, 1e-2);
  EXPECT_NEAR(timer.DeltaFrameTime, 10.0f, 1e-2);
  EXPECT_NEAR(double(timer.m_lRealTicks - realBefore), 500.0 * 1024, 2.0);

  for (float seconds : {-0.1f, std::nanf(""), INFINITY, 1e12f}) {
    test::ScopedLogCapture log;
    timer.SetFixedFrameTime(0.05f);
    const std::int64_t step = timer.m_llFixedFrameStep;
    timer.SetFixedFrameTime(seconds);
    EXPECT_EQ(timer.m_llFixedFrameStep, step) << seconds;
    EXPECT_TRUE(log.Contains("refused")) << seconds;
  }
}

TEST_F(FrameTimerTest, ScaleScalesGameTimeAndPostedScaleAppliesAtNextUpdate) {
  timer.PostTimeScale(0.5f);
  EXPECT_EQ(timer.GetTimeScale(), 1.0f);
  source.Advance(0.05);
  timer.UpdateTime();
  EXPECT_EQ(timer.GetTimeScale(), 0.5f);
  EXPECT_EQ(timer.m_fPendingTimeScale, -1.0f);
  EXPECT_NEAR(timer.m_fActualTimeDelta, 0.025f, 1e-6);
  EXPECT_NEAR(timer.m_fRealTimeDelta, 0.025f, 1e-6);
}

TEST_F(FrameTimerTest, PauseFreezesFrameTimeWithoutAJumpAfterwards) {
  std::int32_t delta = 0;
  for (int i = 0; i < 5; ++i) {
    source.Advance(0.05);
    delta = timer.UpdateFrameTime(false);
  }
  EXPECT_GE(delta, 51);  // 0.05 s, truncated to ticks
  EXPECT_LE(delta, 52);
  const std::int32_t frozen = timer.m_lFrameTime;
  for (int i = 0; i < 10; ++i) {
    source.Advance(0.05);
    const std::int32_t gameBefore = timer.m_lGameTicks;
    EXPECT_EQ(timer.UpdateFrameTime(true), 0);
    EXPECT_EQ(timer.m_lFrameTime, frozen);
    EXPECT_EQ(timer.DeltaFrameTime, 0.0f);
    EXPECT_GT(timer.m_lGameTicks, gameBefore);
  }
  source.Advance(0.05);
  delta = timer.UpdateFrameTime(false);
  EXPECT_GE(delta, 51);
  EXPECT_LE(delta, 52);
  EXPECT_EQ(timer.m_lFrameTime, frozen + delta);
  EXPECT_NEAR(timer.DeltaFrameTime, delta / 1024.0f, 1e-7);
}

TEST_F(FrameTimerTest, BackwardsCounterRebasesInsteadOfStepping) {
  source.Advance(0.05);
  timer.UpdateTime();
  const double game = timer.m_fActualTime_;
  source.m_counter -= 2000000000LL;  // the counter jumps back two seconds
  source.m_ms += 50;
  timer.UpdateTime();
  EXPECT_GE(timer.m_fActualTime_, game);
  EXPECT_LE(timer.m_fActualTime_ - game, 0.1 + 1e-9);
  EXPECT_EQ(timer.m_llCounter, source.m_counter);
}

// The longest frame step: 0.1 s, plus a tick where the truncated tick counts round it up.
constexpr float kMaxFrameStep = 0.1f + 1.0f / 1024.0f;

// A counter read on another core or a host clock stepped back: whether the counter runs
// backwards once (it rebases) or on two reads in a row (the reading is taken as it is), or
// the wall clock runs backwards, no step of real, game or frame time is negative or larger
// than a frame may be, in measured and in raw frame time.
TEST_F(FrameTimerTest, ClocksThatRunBackwardsNeverMakeANegativeOrHugeStep) {
  struct Case {
    const char* what;
    std::vector<std::int64_t> counterReads;  // read in place of the counter, in turn
    double wallBack;                         // seconds the wall clock is stepped back
  };
  const std::vector<Case> cases = {
      {"counter back once", {-2000000000LL}, 0.0},
      {"counter back twice in a row", {-2000000000LL, -3000000000LL}, 0.0},
      {"counter back to near zero", {-4999999000LL, -4999999000LL}, 0.0},
      {"wall clock back", {}, 30.0},
      {"both back", {-2000000000LL, -2000000000LL}, 100.0},
  };
  for (const Case& c : cases) {
    for (bool raw : {false, true}) {
      ScriptedCounterSource src;
      ZFrameTimer t(&src, nullptr);
      t.CalibrateTimer();
      t.ResetTimerBase();
      t.SetRawFrameTime(raw);
      for (int frame = 0; frame < 6; ++frame) {
        src.Advance(0.04);
        if (frame == 3) {
          for (std::int64_t back : c.counterReads) src.m_reads.push_back(src.m_counter + back);
          src.m_ms -= c.wallBack * 1000.0;
        }
        const std::int32_t gameBefore = t.m_lGameTicks, realBefore = t.m_lRealTicks;
        t.UpdateFrameTime(false);
        SCOPED_TRACE(std::string(c.what) + (raw ? ", raw" : ", measured") + ", frame " + std::to_string(frame));
        EXPECT_GE(t.m_fRealTimeDelta, 0.0f);
        EXPECT_LE(t.m_fRealTimeDelta, 0.05f);
        EXPECT_GE(t.m_lRealTicks - realBefore, 0);
        EXPECT_GE(t.m_fActualTimeDelta, 0.0f);
        EXPECT_LE(t.m_fActualTimeDelta, 0.1f);
        EXPECT_GE(t.m_lGameTicks - gameBefore, 0);
        EXPECT_GE(t.DeltaFrameTime, 0.0f);
        EXPECT_LE(t.DeltaFrameTime, kMaxFrameStep);
      }
      EXPECT_TRUE(src.m_reads.empty()) << c.what;
    }
  }
}

// A recorded run is played on a machine whose counter and wall clock lie far below the
// recording's (booted later) or far above it, and its play file is whole or cut inside an
// entry. While it plays the clocks are the recording's; when it ends the live clocks go on
// from its last readings: every step stays a frame's step, never negative, never a leap.
TEST(FrameTimerPlaybackTest, LiveClocksContinueFromTheLastPlayedReading) {
  test::TempDir dir;
  const std::string path = dir.File("run.rec");
  constexpr int kRecorded = 40;
  std::vector<std::int32_t> recordedTicks;
  {
    FakeTimerSource src;
    src.m_counter = 7000000000000LL;  // a machine up for about two hours
    src.m_ms = 7000000.0;
    ZValueRecorder rec;
    rec.StartRecording(path.c_str());
    ZFrameTimer t(&src, &rec);
    t.CalibrateTimer();
    t.ResetTimerBase();
    for (int frame = 0; frame < kRecorded; ++frame) {
      src.Advance(0.02 + 0.01 * (frame % 4));
      t.UpdateFrameTime(false);
      recordedTicks.push_back(t.m_lGameTicks);
    }
    rec.StopRecording();
  }
  const std::vector<std::uint8_t> whole = test::ReadFileBytes(path);
  ASSERT_GT(whole.size(), 100u);

  struct Live {
    const char* what;
    std::int64_t counter;
    double ms;
  };
  const Live lives[] = {
      {"counter below the recording's", 1000, 20.0},
      {"counter far above the recording's", 4000000000000000000LL, 9.0e12},
  };
  const std::size_t cuts[] = {whole.size(), whole.size() * 2 / 5, whole.size() * 2 / 5 + 3};
  for (const Live& live : lives) {
    for (std::size_t cut : cuts) {
      SCOPED_TRACE(std::string(live.what) + ", play file cut at " + std::to_string(cut) + " of " +
                   std::to_string(whole.size()));
      const std::string cutPath = dir.File("cut.rec");
      ASSERT_TRUE(os::WriteFileAtomically(cutPath.c_str(), whole.data(), cut));
      FakeTimerSource src;
      src.m_counter = live.counter;
      src.m_ms = live.ms;
      ZValueRecorder play;
      test::ScopedLogCapture log;
      play.StartPlayback(cutPath.c_str());
      ZFrameTimer t(&src, &play);
      t.CalibrateTimer();
      t.ResetTimerBase();
      int played = 0;
      for (int frame = 0; frame < kRecorded + 20; ++frame) {
        src.Advance(0.03);
        const std::int32_t gameBefore = t.m_lGameTicks, realBefore = t.m_lRealTicks;
        t.UpdateFrameTime(false);
        if (play.IsReplaying()) {
          ASSERT_EQ(t.m_lGameTicks, recordedTicks[static_cast<std::size_t>(frame)]) << frame;
          ++played;
          continue;
        }
        EXPECT_GE(t.DeltaFrameTime, 0.0f) << frame;
        EXPECT_LE(t.DeltaFrameTime, kMaxFrameStep) << frame;
        EXPECT_GE(t.m_lGameTicks - gameBefore, 0) << frame;
        EXPECT_LE(t.m_lGameTicks - gameBefore, 103) << frame;
        EXPECT_GE(t.m_fRealTimeDelta, 0.0f) << frame;
        EXPECT_LE(t.m_fRealTimeDelta, 0.05f) << frame;
        EXPECT_GE(t.m_lRealTicks - realBefore, 0) << frame;
        EXPECT_LE(t.m_lRealTicks - realBefore, 52) << frame;
      }
      EXPECT_TRUE(play.IsPlaybackEnded());
      EXPECT_GT(played, cut == whole.size() ? kRecorded - 1 : 5);
    }
  }
}

TEST_F(FrameTimerTest, SkippedFrameAddsNoGameTimeAndItsDurationIsDropped) {
  source.Advance(0.05);
  timer.UpdateTime();
  const double game = timer.m_fActualTime_;
  const double smoothed = timer.m_dSmoothedFrame;
  timer.SkipNextFrameTime();
  source.Advance(30.0);  // a long load
  timer.UpdateTime();
  EXPECT_EQ(timer.m_fActualTime_, game);
  EXPECT_EQ(timer.m_dSmoothedFrame, smoothed);
  EXPECT_FALSE(timer.m_bSkipNextFrameTime);
  source.Advance(0.05);
  timer.UpdateTime();
  EXPECT_NEAR(timer.m_fActualTime_ - game, 0.05, 1e-6);
}

TEST_F(FrameTimerTest, RawFrameTimeFollowsRealTimeTimesScale) {
  timer.SetRawFrameTime(true);
  timer.SetTimeScale(2.0f);
  source.Advance(0.25);
  timer.UpdateTime();
  // The real step already carries the scale once; raw game time applies it again.
  EXPECT_NEAR(timer.m_fRealTimeDelta, 0.5f, 1e-5);
  EXPECT_NEAR(timer.m_fActualTimeDelta, 1.0f, 1e-5);
}

TEST_F(FrameTimerTest, ResetClockZeroesTheClocksAndLiftsTheInputBlock) {
  ZSysInput input;
  input.SetClock([](void*) -> std::int32_t { return 5000; }, nullptr);
  ZActionManager manager(false);
  manager.BlockInput(10.0f);
  for (int i = 0; i < 3; ++i) {
    source.Advance(0.05);
    timer.UpdateFrameTime(false);
  }
  timer.ResetClock();
  EXPECT_EQ(timer.m_lFrameTime, 0);
  EXPECT_EQ(timer.m_lGameTicks, 0);
  EXPECT_EQ(timer.m_fActualTime_, 0.0);
  EXPECT_EQ(timer.m_dSmoothedFrame, 0.0);
  EXPECT_EQ(timer.m_fRealTimeOffset, source.m_ms * 0.001);
  EXPECT_EQ(manager.GetBlockTime(), 5000 - 1024);
}

class NameCollector : public ZClockExchange {
 public:
  void Double(const char* name, double&) override { names.push_back(name); }
  void Float(const char* name, float&) override { names.push_back(name); }
  void Int(const char* name, std::int32_t&) override { names.push_back(name); }
  void Bool(const char* name, bool&) override { names.push_back(name); }
  void Time(std::int32_t&) override { names.push_back("secs"); }
  std::vector<std::string> names;
};

TEST_F(FrameTimerTest, ClocksAreExchangedInTheirSavedOrder) {
  NameCollector names;
  std::int32_t walk = 0, seed = 0;
  bool seeded = false;
  timer.SerializeClocks(names, walk, seed, seeded);
  const std::vector<std::string> expected = {
      "m_fRealTimeOffset", "m_fRealTime_", "m_fActualTime_", "secs", "m_fRealTimeDelta", "secs", "secs",
      "m_fActualTimeDelta", "secs", "m_lFrameCount", "secs", "secs", "DeltaFrameTime", "secs", "CycSec",
      "m_lRandSeed", "m_bSRandDone"};
  EXPECT_EQ(names.names, expected);
}

// The clocks saved to a packed stream (keyed and tagged, and bare) load back exactly, and
// a stream that ends early is reported as damaged.
TEST_F(FrameTimerTest, ClocksRoundTripThroughASerializerStream) {
  for (int i = 0; i < 5; ++i) {
    source.Advance(0.037);
    timer.UpdateFrameTime(i == 2);
  }
  timer.m_lFrameCount = 321;
  std::int32_t walk = -77, seed = 0x12345678;
  bool seeded = true;
  for (std::uint32_t flags : {0u, ZPackedStream::kTagged | ZPackedStream::kKeyed}) {
    test::VectorSink sink;
    {
      ZPackedOutput out(&sink, nullptr, flags, 0, 0);
      ZClockStreamExchange exchange(out);
      timer.SerializeClocks(exchange, walk, seed, seeded);
      ASSERT_TRUE(out.Finish()) << flags;
    }
    FakeTimerSource otherSource;
    ZFrameTimer loaded(&otherSource, nullptr);
    std::int32_t walk2 = 0, seed2 = 0;
    bool seeded2 = false;
    {
      test::VectorSource src(sink.bytes);
      ZPackedInput in(&src, nullptr);
      ZClockStreamExchange exchange(in);
      loaded.SerializeClocks(exchange, walk2, seed2, seeded2);
      EXPECT_TRUE(in.Finish()) << flags;
    }
    EXPECT_EQ(loaded.m_fRealTimeOffset, timer.m_fRealTimeOffset);
    EXPECT_EQ(loaded.m_fRealTime_, timer.m_fRealTime_);
    EXPECT_EQ(loaded.m_fActualTime_, timer.m_fActualTime_);
    EXPECT_EQ(loaded.m_lRealTicks, timer.m_lRealTicks);
    EXPECT_EQ(loaded.m_fRealTimeDelta, timer.m_fRealTimeDelta);
    EXPECT_EQ(loaded.m_lPrevRealTicks, timer.m_lPrevRealTicks);
    EXPECT_EQ(loaded.m_lGameTicks, timer.m_lGameTicks);
    EXPECT_EQ(loaded.m_fActualTimeDelta, timer.m_fActualTimeDelta);
    EXPECT_EQ(loaded.m_lFrameCount, 321);
    EXPECT_EQ(loaded.m_lFrameTime, timer.m_lFrameTime);
    EXPECT_EQ(loaded.m_lPrevFrameTime, timer.m_lPrevFrameTime);
    EXPECT_EQ(loaded.DeltaFrameTime, timer.DeltaFrameTime);
    EXPECT_EQ(loaded.m_lPauseOffset, timer.m_lPauseOffset);
    EXPECT_EQ(loaded.CycSec, timer.CycSec);
    EXPECT_EQ(walk2, -77);
    EXPECT_EQ(seed2, 0x12345678);
    EXPECT_TRUE(seeded2);

    // Clocks of any value, as a damaged state may hold them, give tick counts wrapped to
    // 32 bits (defined under the float-cast sanitizer), never a fault.
    const double wrapped = 4294967296.0 / 1024 * 3 + 1.5;  // 3 x 2^32 + 1536 ticks
    loaded.m_fRealTimeOffset = otherSource.m_ms * 0.001;
    for (double seconds : {1e300, -1e300, std::nan(""), wrapped}) {
      loaded.m_fRealTime_ = loaded.m_fActualTime_ = seconds;
      otherSource.m_ms += 16;
      loaded.UpdateFrameTime(false);
    }
    EXPECT_EQ(loaded.m_lRealTicks, 1536 + 16);  // 16 ms later: 16.4 ticks

    std::vector<std::uint8_t> cut(sink.bytes.begin(), sink.bytes.end() - 6);
    test::VectorSource src(cut);
    ZPackedInput in(&src, nullptr);
    ZClockStreamExchange exchange(in);
    loaded.SerializeClocks(exchange, walk2, seed2, seeded2);
    EXPECT_FALSE(in.Finish()) << flags;
  }
}

}  // namespace
}  // namespace vq
