/*
 * Checks that a run can be recorded to a file and played back with the same values, from the byte
 * packing up to frame clocks and device input. The packing tests call PackRuns and UnpackRuns
 * directly; the others pass values through a recorder, then compare the bytes it wrote or start
 * another recorder on its file. A file is a chain of entries, each a four-byte little-endian
 * length and packed bytes holding the difference from the previous entry of the same id. Playback
 * therefore needs the same requests in the same order, and several tests break the order or the
 * file to see live values take over.
 */
#include "engine/system/frame/ZValueRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"
#include "engine/system/frame/ZFrameTimer.h"
#include "engine/system/input/ZSysInput.h"
#include "platform/os/OsFile.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using Bytes = std::vector<std::uint8_t>;

// PackRuns returns the number of bytes written or a negative code. A negative code fails the
// expectation and is then clamped to 0, because cast to size_t it would ask resize for an enormous
// buffer.
Bytes Pack(const Bytes& in) {
  Bytes out(in.size() * 2 + 16);
  int n = ZValueRecorder::PackRuns(out.data(), out.data() + out.size(), in.data(), in.data() + in.size());
  EXPECT_GE(n, 0);
  out.resize(static_cast<std::size_t>(n < 0 ? 0 : n));
  return out;
}

// A chunk starts with a signed 16-bit little-endian count. A positive count is followed by the one
// byte to repeat, a negative one by that many literal bytes: 0xFD, 0xFF is -3, so three literals
// follow. Three equal bytes still go out as literals, and from four on they become a run.
TEST(PackRunsTest, ChunkTable) {
  struct Case {
    const char* what;
    Bytes in;
    Bytes packed;
  };
  const std::vector<Case> cases = {
      {"ten equal bytes", Bytes(10, 7), {10, 0, 7}},
      {"three distinct bytes", {1, 2, 3}, {0xFD, 0xFF, 1, 2, 3}},
      {"three equal then five equal", {9, 9, 9, 4, 4, 4, 4, 4}, {0xFD, 0xFF, 9, 9, 9, 5, 0, 4}},
      {"run of four", {1, 1, 1, 1}, {4, 0, 1}},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Pack(c.in), c.packed) << c.what;

  // The count is a signed 16-bit number, so 40000 equal bytes need two runs: 0x7FFF is 32767 and
  // 0x1C41 is the remaining 7233.
  Bytes big(40000, 0xAB);
  EXPECT_EQ(Pack(big), (Bytes{0xFF, 0x7F, 0xAB, 0x41, 0x1C, 0xAB}));  // 32767 + 7233
}

// The generator has a fixed seed, so a failing trial fails again in the next run. Input sizes lie
// between 0 and 69999 bytes.
TEST(PackRunsTest, RoundTripsMixedDataIncludingLongLiterals) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 40; ++trial) {
    Bytes in(rng() % 70000);
    std::size_t i = 0;
    while (i < in.size()) {
      // Odd trials use stretches of 1 to 9 bytes, which mix short runs and literals. Even trials
      // go up to 40000 bytes, beyond the 32767 that one chunk can count, so literals have to be
      // split as well as runs. The minimum keeps the last stretch inside the buffer.
      const std::size_t len = std::min<std::size_t>(in.size() - i, 1 + rng() % (trial % 2 ? 9 : 40000));
      const bool run = rng() % 2;
      const std::uint8_t v = static_cast<std::uint8_t>(rng());
      for (std::size_t k = 0; k < len; ++k) in[i + k] = run ? v : static_cast<std::uint8_t>(rng());
      i += len;
    }
    Bytes packed = Pack(in);
    Bytes back(in.size());
    int n = ZValueRecorder::UnpackRuns(back.data(), back.data() + back.size(), packed.data(),
                                       packed.data() + packed.size());
    ASSERT_EQ(n, static_cast<int>(in.size()));
    ASSERT_EQ(back, in);
  }
}

// Five distinct bytes need a count and five literals, 7 bytes in all, and only 4 are there: the
// answer is -2. A run needs 3 bytes and gets 2: the answer is -1. Both are negative because 0 is
// the proper result for empty input.
TEST(PackRunsTest, FullOutputIsReportedAsAFailureNotAnEmptyResult) {
  Bytes in = {1, 2, 3, 4, 5};
  Bytes out(4);
  EXPECT_EQ(ZValueRecorder::PackRuns(out.data(), out.data() + out.size(), in.data(), in.data() + in.size()), -2);
  Bytes run(10, 1);
  EXPECT_EQ(ZValueRecorder::PackRuns(out.data(), out.data() + 2, run.data(), run.data() + run.size()), -1);
}

// UnpackRuns accepts packed bytes only if they fill the output exactly and are used up exactly. In
// the first case 0xF6, 0xFF is -10, which promises ten literals where two follow; in the last two
// cases the chunks themselves are well formed but their total does not match the output size.
TEST(PackRunsTest, DamagedPackedBytesAreRefused) {
  struct Case {
    const char* what;
    Bytes packed;
    std::size_t outSize;
  };
  const std::vector<Case> cases = {
      {"literal runs past the packed end", {0xF6, 0xFF, 1, 2}, 10},
      {"run without its byte", {10, 0}, 10},
      {"run larger than the output", {20, 0, 1}, 10},
      {"half a count", {10}, 10},
      {"bytes left after the output is full", {10, 0, 1, 5, 0, 1}, 10},
      {"output not filled", {5, 0, 1}, 10},
  };
  for (const Case& c : cases) {
    Bytes out(c.outSize);
    EXPECT_EQ(ZValueRecorder::UnpackRuns(out.data(), out.data() + out.size(), c.packed.data(),
                                         c.packed.data() + c.packed.size()),
              -1)
        << c.what;
  }
}

// Pins the file layout, since a change to it would make existing recordings unplayable. Unpacked,
// an entry is the id (4 bytes), the value's size (4), the source name (16), the line (4) and then
// the value, so a four-byte value gives 32 bytes.
TEST(ValueRecorderTest, RecordFileIsByteExact) {
  test::TempDir dir;
  const std::string path = dir.File("run.rec");
  {
    ZValueRecorder rec;
    rec.StartRecording(path.c_str());
    std::int32_t v = 0x01020304;
    EXPECT_GT(rec.RecordOrPlayValue(&v, 4, kRecRandomNumber, "abc/ZFoo.cpp", 7), 0);
    // The same id is used again with a value one higher. Everything else cancels out against the
    // first entry, which leaves 28 zero bytes and the four value bytes 1, 0, 0, 0.
    v = 0x01020305;
    rec.RecordOrPlayValue(&v, 4, kRecRandomNumber, "abc/ZFoo.cpp", 7);
    std::int64_t c = 1;
    rec.RecordOrPlayValue(&c, 8, kRecCounter, "a/very/long/path/to/ZFrameTimer.cpp", 300);
    rec.StopRecording();
  }
  const Bytes file = test::ReadFileBytes(path);
  Bytes expected = {35, 0, 0, 0,
                    // literal of 20: id, size, "abc/ZFoo.cpp"
                    0xEC, 0xFF, 18, 0, 0, 0, 4, 0, 0, 0, 'a', 'b', 'c', '/', 'Z', 'F', 'o', 'o', '.', 'c', 'p', 'p',
                    4, 0, 0,  // the name field's four zero bytes
                    0xF8, 0xFF, 7, 0, 0, 0, 4, 3, 2, 1,
                    // second record: only the value's low byte differs
                    9, 0, 0, 0, 28, 0, 0, 0xFC, 0xFF, 1, 0, 0, 0};
  // Third record: the last 15 characters of the long path are kept.
  const char* tail = "o/ZFrameTimer.cpp";
  ASSERT_EQ(std::strlen(tail), 17u);
  ASSERT_GT(file.size(), expected.size());
  EXPECT_EQ(Bytes(file.begin(), file.begin() + static_cast<long>(expected.size())), expected);
  // The extra 4 steps over the third entry's own length, so that only packed bytes reach
  // UnpackRuns.
  const Bytes third(file.begin() + static_cast<long>(expected.size()) + 4, file.end());
  // 28 bytes of id, size, name and line plus the eight-byte counter make 36.
  Bytes rebuilt(36);
  ASSERT_EQ(ZValueRecorder::UnpackRuns(rebuilt.data(), rebuilt.data() + 36, third.data(), third.data() + third.size()), 36);
  // The name can be read directly although two entries precede this one: they have another id, and
  // the first entry of an id is the difference from zeros.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&rebuilt[8]), 15), std::string("ZFrameTimer.cpp"));
  // The name field covers bytes 8 to 23, so 15 characters leave its last byte as the terminator.
  // The line number starts at byte 24.
  EXPECT_EQ(rebuilt[23], 0);
  EXPECT_EQ(rebuilt[24], 300 & 0xFF);
}

// A counter that moves by varying steps, and a pseudo-random sequence, as a run sees them.
class ScriptedSource : public ZTimerSource {
 public:
  explicit ScriptedSource(unsigned seed) : m_rng(seed) {}
  bool ReadPerformanceCounter(std::int64_t& c) override {
    // At the frequency of 1000000000 below, a step lies between 10 milliseconds and just under 50.
    m_counter += 10000000 + static_cast<std::int64_t>(m_rng() % 40000000);
    c = m_counter;
    return true;
  }
  bool ReadPerformanceFrequency(std::int64_t& f) override {
    f = 1000000000;
    return true;
  }
  // Draws from the same generator as the other clocks, so a reading depends on how many readings
  // of any clock came before it. Two sources with different seeds soon disagree, which is what the
  // replay test needs.
  std::uint64_t ReadCycleCounter() override { return m_rng(); }
  double ClockMilliseconds() override { return m_ms += 10 + m_rng() % 40; }
  void SleepMilliseconds(int) override {}

 private:
  std::mt19937 m_rng;
  std::int64_t m_counter = 0;
  double m_ms = 0;
};

struct RunTrace {
  std::vector<std::int32_t> gameTicks;
  std::vector<std::int32_t> frameTimes;
  std::vector<std::int32_t> randoms;
};

// Runs the timer and a stream of 15-bit random numbers through one recorder and notes what the run
// saw. The timer's readings and the random numbers share a single file, so recording and playback
// must both go through this function to make their requests in the same order.
RunTrace RunFrames(ZValueRecorder& rec, unsigned seed, int frames) {
  ScriptedSource source(seed);
  ZFrameTimer timer(&source, &rec);
  timer.CalibrateTimer();
  timer.ResetTimerBase();
  std::mt19937 rng(seed * 31 + 1);
  RunTrace trace;
  for (int f = 0; f < frames; ++f) {
    timer.UpdateFrameTime(f % 7 == 3);
    std::int32_t r = static_cast<std::int32_t>(rng() & 0x7FFF);
    // During playback this call overwrites r with the recorded number, which is why the trace
    // stores r only afterwards. The call site is the same for both runs, so the source name
    // matches.
    rec.RecordOrPlayValue(&r, 4, kRecRandomNumber, __FILE__, __LINE__);
    trace.gameTicks.push_back(timer.m_lGameTicks);
    trace.frameTimes.push_back(timer.m_lFrameTime);
    trace.randoms.push_back(r);
  }
  return trace;
}

TEST(ValueRecorderTest, RecordedRunReplaysWithIdenticalClocksAndRandomNumbers) {
  test::TempDir dir;
  const std::string path = dir.File("run.rec");
  RunTrace recorded;
  {
    ZValueRecorder rec;
    rec.StartFromSettings(path.c_str(), "", false);
    recorded = RunFrames(rec, 1, 200);
    rec.StopRecording();
  }
  ZValueRecorder play;
  play.StartFromSettings("", path.c_str(), false);
  RunTrace replayed = RunFrames(play, 99, 200);  // other live clocks and numbers
  // The 200 frames have used up the last entry, but the end is noticed only when a further value
  // is requested. The run of 201 frames below makes that request.
  EXPECT_FALSE(play.IsPlaybackEnded());
  EXPECT_EQ(replayed.gameTicks, recorded.gameTicks);
  EXPECT_EQ(replayed.frameTimes, recorded.frameTimes);
  EXPECT_EQ(replayed.randoms, recorded.randoms);

  // Past the end of the file, values are live again.
  ZValueRecorder again;
  again.StartPlayback(path.c_str());
  RunFrames(again, 5, 201);
  EXPECT_TRUE(again.IsPlaybackEnded());
}

// The cycle counter of a played run: the recording's readings while it plays, then the
// recording's last reading plus the counts the host counted since, whether the host's own
// counter lies below the recording's, far above it, or wraps past 2^64.
TEST(ValueRecorderTest, PlayedCounterGoesOnFromItsLastReadingWhenPlaybackEnds) {
  test::TempDir dir;
  const std::string path = dir.File("cycles.rec");
  const std::vector<std::uint64_t> recorded = {900000000000ULL, 900000004000ULL, 900000009000ULL};
  {
    ZValueRecorder rec;
    rec.StartRecording(path.c_str());
    // While recording, the live reading comes back unchanged, so the recorded run itself is not
    // disturbed.
    for (std::uint64_t live : recorded) EXPECT_EQ(rec.RecordOrPlayCounter(live, kRecCycleCount, "ZSys.cpp", 1), live);
    rec.StopRecording();
  }
  for (std::uint64_t base : {std::uint64_t{7}, std::uint64_t{1} << 62, ~std::uint64_t{0} - 5000}) {
    SCOPED_TRACE(base);
    ZValueRecorder play;
    test::ScopedLogCapture log;
    play.StartPlayback(path.c_str());
    std::uint64_t live = base;
    for (std::uint64_t expected : recorded) {
      // The live counter moves by 1000 per reading while the recorded one moves by 4000 and 5000,
      // so a live step leaking into the played values would show.
      live += 1000;
      EXPECT_EQ(play.RecordOrPlayCounter(live, kRecCycleCount, "ZSys.cpp", 1), expected);
    }
    // The file has ended: 250 live counts after the last played reading.
    live += 250;
    // With a base of 7 the live counter stood at 3007 when the last recorded reading was played
    // and stands at 3257 now, so the result is 900000009000 + 250.
    EXPECT_EQ(play.RecordOrPlayCounter(live, kRecCycleCount, "ZSys.cpp", 1), recorded.back() + 250);
    EXPECT_TRUE(play.IsPlaybackEnded());
    live += 40;
    // The distance is still measured from the last played reading: 250 + 40 live counts give 290.
    EXPECT_EQ(play.RecordOrPlayCounter(live, kRecCycleCount, "ZSys.cpp", 1), recorded.back() + 290);
  }
  // With nothing played, the live reading is the value.
  ZValueRecorder idle;
  EXPECT_EQ(idle.RecordOrPlayCounter(12345, kRecCycleCount, "ZSys.cpp", 1), 12345u);
}

TEST(ValueRecorderTest, SaveRecordRuntimeAppendsEachEntryAtOnce) {
  test::TempDir dir;
  const std::string path = dir.File("live.rec");
  ZValueRecorder rec;
  // The third argument asks for each entry to reach the file as it is made. The file is read below
  // while the recording is still running, and it must already equal the log in memory.
  rec.StartFromSettings(path.c_str(), nullptr, true);
  std::int32_t v = 5;
  rec.RecordOrPlayValue(&v, 4, 1, "x.cpp", 1);
  rec.RecordOrPlayValue(&v, 4, 1, "x.cpp", 1);
  EXPECT_EQ(test::ReadFileBytes(path), rec.Log());
}

TEST(ValueRecorderTest, PlayFileWinsOverRecordFileAndMatchesFileNamesCaseBlind) {
  test::TempDir dir;
  const std::string recPath = dir.File("a.rec");
  {
    ZValueRecorder rec;
    rec.StartRecording(recPath.c_str());
    std::int32_t v = 42;
    rec.RecordOrPlayValue(&v, 4, 3, "src/Engine/ZThing.cpp", 10);
    rec.StopRecording();
  }
  const std::string other = dir.File("b.rec");
  ZValueRecorder play;
  play.StartFromSettings(other.c_str(), recPath.c_str(), false);
  std::int32_t v = 0;
  // The caller's line is 99 and the recorded one 10, and the value is still accepted. The id, the
  // size and the name without regard to case decide the match.
  EXPECT_GT(play.RecordOrPlayValue(&v, 4, 3, "SRC/ENGINE/ZTHING.CPP", 99), 0);
  EXPECT_EQ(v, 42);
  // Playing was chosen over recording, so the record file must not even have been created.
  EXPECT_FALSE(os::FileExists(other.c_str()));
}

// Writes a valid file of two values of id 2 (size 4), then damages it.
TEST(ValueRecorderTest, DamagedOrForeignPlayFileEndsPlaybackAndValuesStayLive) {
  test::TempDir dir;
  const std::string good = dir.File("good.rec");
  {
    ZValueRecorder rec;
    rec.StartRecording(good.c_str());
    std::int32_t v = 1000;
    rec.RecordOrPlayValue(&v, 4, 2, "f.cpp", 1);
    v = 2000;
    rec.RecordOrPlayValue(&v, 4, 2, "f.cpp", 1);
    rec.StopRecording();
  }
  const Bytes bytes = test::ReadFileBytes(good);
  // The lowest byte of the length is enough here, because the 32 bytes of such an entry pack into
  // far fewer than 256.
  const std::uint32_t firstLength = bytes[0];

  struct Case {
    const char* what;
    Bytes file;
    int id = 2;
    int size = 4;
    const char* caller = "f.cpp";
    int goodValues = 0;  // values that still come from the file
  };
  std::vector<Case> cases;
  cases.push_back({"intact", bytes, 2, 4, "f.cpp", 2});
  cases.push_back({"empty file", {}, 2, 4, "f.cpp", 0});
  cases.push_back({"two bytes", Bytes(bytes.begin(), bytes.begin() + 2), 2, 4, "f.cpp", 0});
  {
    Bytes b = bytes;
    b[0] = 0xFF;
    b[3] = 0x7F;  // a length far beyond the file
    cases.push_back({"length past the end", b, 2, 4, "f.cpp", 0});
  }
  {
    Bytes b = bytes;
    // The 6 bytes are the second entry's length and two of its packed bytes. The first entry stays
    // whole, so one value still plays.
    b.resize(4 + firstLength + 6);  // the second entry is cut short
    cases.push_back({"truncated second entry", b, 2, 4, "f.cpp", 1});
  }
  {
    Bytes b = bytes;
    // 0x80, 0xFF is -128 and replaces the first chunk's count, right behind the four length bytes.
    b[4] = 0x80;
    b[5] = 0xFF;  // a literal of 128 bytes inside a short entry
    cases.push_back({"literal count past the entry", b, 2, 4, "f.cpp", 0});
  }
  cases.push_back({"other identifier", bytes, 3, 4, "f.cpp", 0});
  cases.push_back({"other size", bytes, 2, 8, "f.cpp", 0});
  cases.push_back({"other source file", bytes, 2, 4, "g.cpp", 0});

  for (const Case& c : cases) {
    const std::string path = dir.Write("case.rec", std::string(c.file.begin(), c.file.end()));
    ZValueRecorder play;
    play.StartPlayback(path.c_str());
    const std::int32_t played[2] = {1000, 2000};
    // Three requests are made for at most two recorded values, so even the intact file has ended
    // by the last of them.
    for (int i = 0; i < 3; ++i) {
      std::uint8_t value[8] = {};
      // The buffer holds a live pattern as wide as the largest size tried. A refused request must
      // leave all eight bytes as they were, with nothing half written from a bad entry.
      std::memcpy(value, "livelive", 8);
      const int used = play.RecordOrPlayValue(value, c.size, c.id, c.caller, 1);
      if (i < c.goodValues) {
        EXPECT_GT(used, 0) << c.what << " value " << i;
        std::int32_t got;
        std::memcpy(&got, value, 4);
        EXPECT_EQ(got, played[i]) << c.what;
      } else {
        EXPECT_EQ(used, 0) << c.what << " value " << i;
        EXPECT_EQ(std::memcmp(value, "livelive", 8), 0) << c.what << " value " << i;
      }
    }
    EXPECT_TRUE(play.IsPlaybackEnded()) << c.what;
  }
}

// A run that reads its values in another order than the recorded one parts from the recording:
// the log names the value it asked for, which tells a reading the recorded run did not make.
// A file that merely ends says only that playback ended.
TEST(ValueRecorderTest, APartedRunSaysWhichValueItAskedFor) {
  test::TempDir dir;
  const std::string path = dir.File("run.rec");
  {
    ZValueRecorder rec;
    rec.StartRecording(path.c_str());
    std::uint64_t counter = 5;
    rec.RecordOrPlayValue(&counter, 8, kRecCycleCount, "sched.cpp", 23);
    std::int32_t random = 9;
    rec.RecordOrPlayValue(&random, 4, kRecRandomNumber, "crowd.cpp", 255);
    rec.StopRecording();
  }
  {
    test::ScopedLogCapture log;
    ZValueRecorder play;
    play.StartPlayback(path.c_str());
    std::int32_t random = 0;
    // The file begins with an eight-byte cycle count, but the run asks for a random number first.
    // They part at the first entry, hence byte 0 in the message, and 18 is the number of the id
    // asked for.
    EXPECT_EQ(play.RecordOrPlayValue(&random, 4, kRecRandomNumber, "crowd.cpp", 255), 0);
    EXPECT_TRUE(play.IsPlaybackEnded());
    EXPECT_TRUE(log.Contains("Playback of " + path + " parts from the run at byte 0:"));
    EXPECT_TRUE(log.Contains("no value 18 of 4 bytes for crowd.cpp:255"));
    EXPECT_TRUE(log.Contains("ended; values are live from now on"));
  }
  {
    test::ScopedLogCapture log;
    ZValueRecorder play;
    play.StartPlayback(path.c_str());
    std::uint64_t counter = 0;
    std::int32_t random = 0;
    play.RecordOrPlayValue(&counter, 8, kRecCycleCount, "sched.cpp", 23);
    play.RecordOrPlayValue(&random, 4, kRecRandomNumber, "crowd.cpp", 255);
    EXPECT_EQ(counter, 5u);
    EXPECT_EQ(random, 9);
    // Both entries have been played, so this request meets the end of the file and not an entry
    // that differs.
    play.RecordOrPlayValue(&random, 4, kRecRandomNumber, "crowd.cpp", 255);
    EXPECT_TRUE(play.IsPlaybackEnded());
    EXPECT_FALSE(log.Contains("parts from the run"));
    EXPECT_TRUE(log.Contains("ended; values are live from now on"));
  }
}

// Input passed through the recorder: a run of four polls with W held for three and a stick
// pushed, then played into devices whose host reports nothing.
TEST(ValueRecorderTest, RecordedInputPlaysBackAndACutOrDamagedFileReleasesEveryControl) {
  constexpr int kW = 17;
  test::TempDir dir;
  const std::string path = dir.File("input.rec");
  std::int32_t clock = 0;
  auto tick = [](void* user) { return *static_cast<std::int32_t*>(user); };
  {
    ZValueRecorder rec;
    rec.StartRecording(path.c_str());
    ZSysInput input;
    input.SetClock(tick, &clock);
    input.AddDevice(std::make_unique<ZKeyboardDevice>());
    input.AddDevice(std::make_unique<ZGameControlDevice>());
    input.SetRecorder(&rec);
    for (int frame = 0; frame < 4; ++frame) {
      clock = frame * 17;
      input.GetDevice(0)->SetControlState(kW, frame < 3 ? 1 : 0, clock);
      // The stick goes through 0, -0.5 and -1 in the first three polls and returns to the centre
      // in the fourth, together with the release of W.
      static_cast<ZGameControlDevice*>(input.GetDevice(1))->SetAxisValue(1, frame < 3 ? -0.5f * float(frame) : 0.0f);
      input.Poll();
    }
    rec.StopRecording();
  }
  const Bytes bytes = test::ReadFileBytes(path);
  // Entries: keyboard, controller per poll. The offset of poll 2's keyboard entry:
  std::size_t poll2 = 0;
  // Each poll writes one entry per device, so skipping four entries passes polls 0 and 1. An entry
  // takes its four length bytes plus the length they hold.
  for (int entry = 0; entry < 4; ++entry) poll2 += 4 + LoadLE32(bytes.data() + poll2);

  struct Case {
    const char* what;
    Bytes file;
    int playedPolls;  // polls whose input comes from the file
  };
  std::vector<Case> cases;
  cases.push_back({"intact", bytes, 4});
  // Five bytes of poll 2 remain: the complete length and a single packed byte.
  cases.push_back({"cut inside poll 2", Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(poll2 + 5)), 2});
  {
    Bytes b = bytes;
    b[poll2 + 3] = 0x40;  // poll 2's entry claims a length far past the end
    cases.push_back({"damaged length at poll 2", b, 2});
  }
  for (const Case& c : cases) {
    std::vector<std::string> logged;
    LogSink previous = SetLogSink([](const char* text, void* user) {
      static_cast<std::vector<std::string>*>(user)->push_back(text);
    }, &logged);
    const std::string file = dir.Write("play.rec", std::string(c.file.begin(), c.file.end()));
    ZValueRecorder play;
    play.StartPlayback(file.c_str());
    ZSysInput input;
    input.SetClock(tick, &clock);
    input.AddDevice(std::make_unique<ZKeyboardDevice>());
    input.AddDevice(std::make_unique<ZGameControlDevice>());
    input.SetRecorder(&play);
    // Nothing sets a control here, so a key that is down can only come from the file. Six polls go
    // past the four recorded ones, which also shows that the controls stay released after the end.
    for (int frame = 0; frame < 6; ++frame) {
      clock = frame * 17;
      input.Poll();
      const bool played = frame < c.playedPolls;
      const bool held = played && frame < 3;
      EXPECT_EQ(input.GetDevice(0)->IsDown(kW), held ? 1 : 0) << c.what << " poll " << frame;
      // In poll 0 the expected value is -0.0, which compares equal to 0.
      EXPECT_EQ(input.GetDevice(1)->GetAxis(1), held ? -0.5f * float(frame) : 0.0f) << c.what << " poll " << frame;
    }
    // The sink holds the address of `logged`, so it has to be replaced before that vector goes out
    // of scope at the end of the pass.
    SetLogSink(previous, nullptr);
    EXPECT_TRUE(play.IsPlaybackEnded()) << c.what;
    bool released = false;
    for (const std::string& line : logged) released |= line.find("every control is released") != std::string::npos;
    // The release is logged for the intact file too, since it ends at the fifth poll.
    EXPECT_TRUE(released) << c.what;
  }
}

TEST(ValueRecorderTest, RecordingStopsSilentlyNearCapacity) {
  test::TempDir dir;
  ZValueRecorder rec;
  rec.StartRecording(dir.File("cap.rec").c_str());
  rec.SetCapacity(1200);
  std::int32_t v = 0;
  int last = 0, stops = 0;
  for (int i = 0; i < 100; ++i) {
    v = i * 7919;
    // The return value is the size of the log after the entry, or 0 when the entry was refused.
    // The last non-zero value is therefore the final log size, which the end of the test compares.
    const int used = rec.RecordOrPlayValue(&v, 4, 18, "f.cpp", 1);
    if (used == 0) ++stops;
    else last = used;
  }
  EXPECT_GT(stops, 0);
  // The sum allows at most 237 bytes of log: 237 + 4 + 1008 is 1249, just below 1250.
  EXPECT_LT(static_cast<std::size_t>(last) + 4 + 1008, 1200u + 50u);
  EXPECT_EQ(rec.Log().size(), static_cast<std::size_t>(last));
}

// With asserts turned into exceptions, three misuses must be caught: id 19, a size of 0, and an id
// whose size changes between calls. The last one needs the valid call in between, which ties id 1
// to four bytes.
TEST(ValueRecorderTest, CallerMistakesAreProgrammingErrors) {
  test::ScopedAssertThrow asserts;
  test::TempDir dir;
  ZValueRecorder rec;
  rec.StartRecording(dir.File("x.rec").c_str());
  std::int32_t v = 0;
  std::int64_t w = 0;
  EXPECT_THROW(rec.RecordOrPlayValue(&v, 4, 19, "f.cpp", 1), test::AssertionFailure);
  EXPECT_THROW(rec.RecordOrPlayValue(&v, 0, 1, "f.cpp", 1), test::AssertionFailure);
  rec.RecordOrPlayValue(&v, 4, 1, "f.cpp", 1);
  EXPECT_THROW(rec.RecordOrPlayValue(&w, 8, 1, "f.cpp", 1), test::AssertionFailure);
}

// Differences are taken against the last entry of an id, so both ends must start from the same
// state. If the second recording still remembered 1234, its entry would hold a difference of
// nothing and the two files would not be equal.
TEST(ValueRecorderTest, ASecondRecordingStartsFromZeros) {
  test::TempDir dir;
  ZValueRecorder rec;
  std::int32_t v = 1234;
  rec.StartRecording(dir.File("one.rec").c_str());
  rec.RecordOrPlayValue(&v, 4, 5, "f.cpp", 1);
  rec.StopRecording();
  rec.StartRecording(dir.File("two.rec").c_str());
  rec.RecordOrPlayValue(&v, 4, 5, "f.cpp", 1);
  rec.StopRecording();
  EXPECT_EQ(test::ReadFileBytes(dir.File("one.rec")), test::ReadFileBytes(dir.File("two.rec")));

  rec.StartPlayback(dir.File("one.rec").c_str());
  std::int32_t got = 0;
  EXPECT_GT(rec.RecordOrPlayValue(&got, 4, 5, "f.cpp", 1), 0);
  rec.StopPlayback();
  // The same recorder plays again after StopPlayback. Had it kept the values of the first
  // playback, this entry would not decode to 1234.
  rec.StartPlayback(dir.File("two.rec").c_str());
  got = 0;
  EXPECT_GT(rec.RecordOrPlayValue(&got, 4, 5, "f.cpp", 1), 0);
  EXPECT_EQ(got, 1234);
}

// A recorder that was never started returns 0 and does not touch the value, so callers can pass
// their values through it unconditionally.
TEST(ValueRecorderTest, IdleRecorderLeavesValuesAlone) {
  ZValueRecorder rec;
  std::int32_t v = 17;
  EXPECT_EQ(rec.RecordOrPlayValue(&v, 4, 18, "f.cpp", 1), 0);
  EXPECT_EQ(v, 17);
}

}  // namespace
}  // namespace vq
