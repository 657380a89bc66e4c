#include "engine/audio/soundengine/_wintel/ZSynthRunner.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "engine/audio/soundengine/_wintel/ZSoundWintelSettings.h"
#include "engine/audio/synth/ZSynthCommands.h"
#include "platform/os/OsThread.h"
#include "tests/engine/audio/soundengine/_wintel/SoundWintelRig.h"
#include "tests/engine/audio/synth/SoundBank.h"
#include "tests/engine/audio/synth/_wintel/NullDeviceRig.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Back-ends probed on a scripted null device; `deviceOpens` false makes the device vanish
// between the probe and the start.
struct Backends {
  test::ScopedBackendDescriptors keep;
  test::NullDeviceRig rig;
  std::shared_ptr<std::atomic<bool>> deviceOpens = std::make_shared<std::atomic<bool>>(true);
  ZSynthBackendList list;
  ZSynthDeviceOpeners openers;

  explicit Backends(std::uint32_t hardwareVoices = 128, bool dieselPower = true) {
    rig.script->hardwareVoices = hardwareVoices;
    auto open = rig.Opener();
    auto opens = deviceOpens;
    openers.directSound = openers.dieselPower = [open, opens]() -> dsound::Device* {
      return opens->load() ? open() : nullptr;
    };
    ZSoundIniSettings settings;
    settings.enableDieselPower = dieselPower;
    list.Probe(settings, openers);
  }
};

ZSynthStartChoice Choice(const char* backend, std::int32_t buffers = 0, bool eax = true, bool hardware = true) {
  ZSynthStartChoice c;
  c.backend = backend;
  c.useEax = c.eax = eax;
  c.buffers = buffers;
  c.allowHardware = hardware;
  return c;
}

// Waits up to five seconds for the synthesiser to hand the command area back.
bool WaitIdle(ZSynthRunner& runner) {
  for (int i = 0; i < 5000; ++i) {
    if (runner.IsSynthIdle()) return true;
    os::SleepMs(1);
  }
  return false;
}

TEST(SynthRunner, StartsTheChosenBackendWithItsVoices) {
  struct Case {
    const char* backend;
    std::int32_t buffers;
    bool forceSoft;
    const char* started;
    int voices;
    bool hardware, eax;
  };
  const Case cases[] = {
      {"DirectSound", 0, false, "DirectSound", 124, true, true},   // the most less four
      {"directsound", 20, false, "DirectSound", 16, true, true},
      {"DirectSound", 4, false, "DirectSound", 0, true, true},     // nothing left to play on
      {"DirectSound", 2, false, "DirectSound", 0, true, true},
      {"DirectSound", 500, false, "DirectSound", 124, true, true}, // no more than the most
      {"DirectSound", 0, true, "DirectSound", 124, false, false},  // soft buffers forced
      {"DieselPower", 0, false, "DieselPower", 28, false, false},
      {"OpenAL", 0, false, "DirectSound", 124, true, true},        // never registered
      {"Unknown", 0, false, "DirectSound", 124, true, true},
      {"", 0, false, "DirectSound", 124, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.backend) + ", " + std::to_string(c.buffers) + " buffers");
    Backends backends;
    ZSynthRunner runner;
    runner.SetOpeners(backends.openers);
    test::ScopedLogCapture log;
    ZSynthStartChoice choice = Choice(c.backend, c.buffers, !c.forceSoft, !c.forceSoft);
    ASSERT_TRUE(runner.Start(backends.list, choice, 3));
    ASSERT_NE(runner.GetSynth(), nullptr);
    EXPECT_STREQ(runner.GetBackend()->name, c.started);
    EXPECT_EQ(runner.GetSynth()->GetVoiceCount(), c.voices);
    EXPECT_EQ(runner.GetSynth()->GetStreamCount(), 3);
    EXPECT_TRUE(runner.GetSynth()->IsThreadRunning());
    EXPECT_EQ(log.Contains("leave no voice to play on"), c.voices == 0);
    if (auto* ds = dynamic_cast<ZSynthDS*>(runner.GetSynth())) {
      EXPECT_EQ(ds->UsesHardware(), c.hardware);
      EXPECT_EQ(ds->IsEaxInUse(), c.eax);
      EXPECT_EQ(ZSynthDS::PublishedDevice(), ds->GetDevice());
    }
    runner.Stop();
    EXPECT_EQ(runner.GetSynth(), nullptr);
    EXPECT_EQ(runner.GetBackend(), nullptr);
    EXPECT_EQ(ZSynthDS::PublishedDevice(), nullptr);
    EXPECT_EQ(runner.GetAbandonedCount(), 0);
  }
}

// A device without EAX or hardware voices gives a synthesiser without either, whatever the
// user wishes.
TEST(SynthRunner, WishesStopAtWhatTheBackendCanDo) {
  Backends backends(0);
  ZSynthRunner runner;
  runner.SetOpeners(backends.openers);
  ASSERT_TRUE(runner.Start(backends.list, Choice("DirectSound"), 4));
  auto* ds = dynamic_cast<ZSynthDS*>(runner.GetSynth());
  ASSERT_NE(ds, nullptr);
  EXPECT_FALSE(ds->UsesHardware());
  EXPECT_FALSE(ds->IsEaxInUse());
  EXPECT_EQ(ds->GetVoiceCount(), 60);
}

TEST(SynthRunner, ASynthesiserThatCannotStartIsReported) {
  // Nothing registered.
  {
    ZSynthRunner runner;
    ZSynthBackendList empty;
    test::ScopedLogCapture log;
    EXPECT_FALSE(runner.Start(empty, Choice(""), 4));
    EXPECT_TRUE(log.Contains("no sound back-end is available"));
  }
  // The device has gone since the probe.
  {
    Backends backends;
    ZSynthRunner runner;
    runner.SetOpeners(backends.openers);
    *backends.deviceOpens = false;
    test::ScopedLogCapture log;
    EXPECT_FALSE(runner.Start(backends.list, Choice("DirectSound"), 4));
    EXPECT_TRUE(log.Contains("synthesiser of the back-end \"DirectSound\" did not start"));
    EXPECT_EQ(runner.GetSynth(), nullptr);
    // Nothing runs that the engine would wait on: the area stays the engine's.
    EXPECT_TRUE(runner.IsSynthIdle());
    runner.Stop();
  }
  // The synthesiser cannot be made.
  {
    Backends backends;
    ZSynthRunner runner;
    runner.SetSynthMaker([](const ZSynthDeviceInfo&) { return std::unique_ptr<ZSynthWintel>(); });
    test::ScopedLogCapture log;
    EXPECT_FALSE(runner.Start(backends.list, Choice("DirectSound"), 4));
    EXPECT_TRUE(log.Contains("could not be made"));
  }
}

// A synthesiser that counts its lives, and whose batches wait for a gate the test opens.
struct Lives {
  std::atomic<int> made{0}, destroyed{0};
  std::atomic<int> mostAliveAtMake{0};  // synthesisers still alive when another was made
  os::OsEvent gate{true, true};
};

class CountedSynth : public ZSynthDS {
 public:
  CountedSynth(DeviceOpener opener, Lives& lives) : ZSynthDS(std::move(opener)), m_Lives(lives) {
    const int alive = m_Lives.made - m_Lives.destroyed;
    if (alive > m_Lives.mostAliveAtMake) m_Lives.mostAliveAtMake = alive;
    ++m_Lives.made;
  }
  ~CountedSynth() override { ++m_Lives.destroyed; }
  void ExecuteCommands() override {
    m_Lives.gate.Wait();
    ZSynthDS::ExecuteCommands();
  }

 private:
  Lives& m_Lives;
};

ZSynthRunner::SynthMaker CountedMaker(Backends& backends, Lives& lives) {
  return [&backends, &lives](const ZSynthDeviceInfo&) -> std::unique_ptr<ZSynthWintel> {
    return std::make_unique<CountedSynth>(backends.openers.directSound, lives);
  };
}

TEST(SynthRunner, StartingAgainStopsTheRunningSynthesiserFirst) {
  Backends backends;
  Lives lives;
  ZSynthRunner runner;
  runner.SetSynthMaker(CountedMaker(backends, lives));
  runner.Stop();  // none runs: nothing happens
  ASSERT_TRUE(runner.Start(backends.list, Choice("DirectSound"), 4));
  ZSynthWintel* first = runner.GetSynth();
  ASSERT_TRUE(runner.Start(backends.list, Choice("DirectSound"), 4));
  EXPECT_EQ(lives.made, 2);
  EXPECT_EQ(lives.destroyed, 1);
  EXPECT_EQ(lives.mostAliveAtMake, 0);  // the first was gone before the second was made
  EXPECT_NE(runner.GetSynth(), nullptr);
  EXPECT_TRUE(runner.GetSynth()->IsThreadRunning());
  (void)first;
  runner.Stop();
  EXPECT_EQ(lives.destroyed, 2);
}

// The update thread asks for the highest priority. Where the process may raise it, the
// thread runs at it; where it may not, the synthesiser starts all the same at the priority it
// had, and the log says so once however often it starts.
TEST(SynthRunner, TheUpdateThreadAsksForTheHighestPriority) {
  Backends backends;
  {
    ZSynthRunner runner;
    runner.SetOpeners(backends.openers);
    ASSERT_TRUE(runner.Start(backends.list, Choice("DirectSound"), 4));
    const os::ThreadPriorityResult& r = runner.GetThreadPriorityResult();
    EXPECT_EQ(os::NiceForPriority(getpriority(PRIO_PROCESS, 0), os::kThreadPriorityHighest), r.niceAsked);
    EXPECT_NE(os::ThreadPriorityOutcome::kNoThread, r.outcome);
    EXPECT_EQ(r.niceGiven, runner.GetSynth()->GetThreadNice());
  }
  const bool ran = test::RunWithoutNicePrivilege([&] {
    const int normal = getpriority(PRIO_PROCESS, 0);
    ZSynthRunner runner;
    runner.SetOpeners(backends.openers);
    test::ScopedLogCapture log;
    for (int start = 0; start < 2; ++start) {
      ASSERT_TRUE(runner.Start(backends.list, Choice("DirectSound"), 4));
      EXPECT_TRUE(runner.GetSynth()->IsThreadRunning());
      EXPECT_EQ(os::ThreadPriorityOutcome::kRefused, runner.GetThreadPriorityResult().outcome);
      EXPECT_EQ(normal, runner.GetSynth()->GetThreadNice());
    }
    int said = 0;
    for (const std::string& line : log.Lines()) said += line.find("keeps the normal priority") != std::string::npos;
    EXPECT_EQ(1, said);
    runner.Stop();
  });
  if (!ran) GTEST_SKIP() << "the privilege to raise priorities could not be dropped";
}

// A batch handed over just before the stop is executed, then the quit batch ends the thread.
TEST(SynthRunner, StopsWhileABatchIsPending) {
  Backends backends;
  ZSynthRunner runner;
  runner.SetOpeners(backends.openers);
  ASSERT_TRUE(runner.Start(backends.list, Choice("DirectSound"), 4));
  ASSERT_TRUE(WaitIdle(runner));
  ZSynthRecordWriter writer(runner.GetCommandArea(), synthrec::kCommandAreaSize);
  ASSERT_TRUE(writer.SetMasterVolume(40));
  writer.End();
  runner.MarkCommandsPending();
  const auto begin = std::chrono::steady_clock::now();
  runner.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
  EXPECT_EQ(runner.GetSynth(), nullptr);
  EXPECT_EQ(runner.GetAbandonedCount(), 0);
  EXPECT_TRUE(runner.IsSynthIdle());
}

// The engine writes a batch on its thread, the synthesiser executes it on its own and answers
// in the reply block, which the engine reads and hands back.
TEST(SynthRunner, HandsBatchesOverAndReadsTheReplies) {
  test::TempDir dir;
  test::SoundBank bank;
  const std::uint32_t header = bank.Add(test::PcmHeader(64, 4400));
  const std::string headers = dir.File("bank.whd"), samples = dir.File("bank.wav");
  std::ofstream(headers, std::ios::binary).write(reinterpret_cast<const char*>(bank.bytes.data()), std::streamsize(bank.bytes.size()));
  std::ofstream(samples, std::ios::binary) << std::string(4464, '\0');

  Backends backends;
  ZSynthRunner runner;
  runner.SetOpeners(backends.openers);
  ASSERT_TRUE(runner.Start(backends.list, Choice("DirectSound", 16), 4));
  for (std::uint32_t instance : {77u, 78u}) {
    SCOPED_TRACE(instance);
    ASSERT_TRUE(WaitIdle(runner));
    ZSynthRecordWriter writer(runner.GetCommandArea(), synthrec::kCommandAreaSize);
    if (instance == 77) {
      ASSERT_TRUE(writer.Load(SYNTHCMD_LOADHEADERS, std::int32_t(bank.bytes.size()), headers.c_str()));
      ASSERT_TRUE(writer.Load(SYNTHCMD_LOADSAMPLES, 4464, samples.c_str()));
    }
    ZPlayCommand play;
    play.flags = synthrec::kPlayStartRequest;
    play.instanceId = instance;
    play.headerOffset = header;
    play.voiceHint = -1;
    ASSERT_TRUE(writer.Play(play));
    writer.End();
    runner.MarkCommandsPending();

    // Replies come a tick at a time; the one for this batch names the instance's voice.
    bool voiceIndex = false;
    for (int i = 0; i < 5000 && !voiceIndex; ++i) {
      if (!runner.HasReplies()) {
        os::SleepMs(1);
        continue;
      }
      ZSynthRecordReader reader(runner.GetReplyBlock(), synthrec::kReplyBlockSize, ZSynthRecordReader::kReplies);
      ZSynthRecord record;
      while (reader.Next(record) == ZSynthRecordReader::kRecord)
        if (record.opcode == SYNTHREPLY_VOICEINDEX && RecordWord(record, 8) == instance) voiceIndex = true;
      if (voiceIndex) {
        // Until the engine hands the block back the synthesiser neither rewrites it nor
        // signals more replies.
        const std::vector<std::uint8_t> held(runner.GetReplyBlock(), runner.GetReplyBlock() + 64);
        os::SleepMs(5 * ZSynthWintel::kTickMs);
        EXPECT_FALSE(runner.HasReplies());
        EXPECT_EQ(std::vector<std::uint8_t>(runner.GetReplyBlock(), runner.GetReplyBlock() + 64), held);
      }
      runner.ReleaseReplyBlock();
    }
    EXPECT_TRUE(voiceIndex);
  }
  runner.Stop();
}

// Without its thread the synthesiser runs a batch when it is handed over and updates only when
// stepped, all on the caller's thread: a run of the same calls does the same. Its banks come
// through the runner's file reader (here from memory, under names no disk holds).
TEST(SynthRunner, AThreadlessSynthesiserRunsOnTheCallersThread) {
  test::SoundBank bank;
  const std::uint32_t header = bank.Add(test::PcmHeader(64, 4400));
  const std::string headers = "package:bank.whd", samples = "package:bank.wav";
  std::vector<std::string> read;
  const auto reader = [&](const char* name, std::vector<std::uint8_t>& bytes) {
    read.push_back(name);
    if (name == headers) bytes = bank.bytes;
    else if (name == samples) bytes.assign(4464, 0);
    else return false;
    return true;
  };

  Backends backends;
  ZSynthRunner runner;
  runner.SetOpeners(backends.openers);
  runner.SetThreadless(true);
  runner.SetFileReader(reader);
  ASSERT_TRUE(runner.Start(backends.list, Choice("DirectSound", 16), 4));
  EXPECT_FALSE(runner.GetSynth()->IsThreadRunning());
  ZSynthRecordWriter writer(runner.GetCommandArea(), synthrec::kCommandAreaSize);
  ASSERT_TRUE(writer.Load(SYNTHCMD_LOADHEADERS, std::int32_t(bank.bytes.size()), headers.c_str()));
  ASSERT_TRUE(writer.Load(SYNTHCMD_LOADSAMPLES, 4464, samples.c_str()));
  ZPlayCommand play;
  play.flags = synthrec::kPlayStartRequest;
  play.instanceId = 77;
  play.headerOffset = header;
  play.voiceHint = -1;
  ASSERT_TRUE(writer.Play(play));
  writer.End();
  runner.MarkCommandsPending();
  EXPECT_TRUE(runner.IsSynthIdle()) << "the batch ran when it was handed over";
  EXPECT_EQ(read, (std::vector<std::string>{headers, samples}));

  // The reply naming the voice comes from an update pass: a step, never the passing of time.
  auto voiceNamed = [&runner] {
    bool named = false;
    if (!runner.HasReplies()) return false;
    ZSynthRecordReader reader(runner.GetReplyBlock(), synthrec::kReplyBlockSize, ZSynthRecordReader::kReplies);
    ZSynthRecord record;
    while (reader.Next(record) == ZSynthRecordReader::kRecord)
      if (record.opcode == SYNTHREPLY_VOICEINDEX && RecordWord(record, 8) == 77) named = true;
    runner.ReleaseReplyBlock();
    return named;
  };
  bool named = voiceNamed();
  for (int step = 0; step < 8 && !named; ++step) {
    os::SleepMs(2 * ZSynthWintel::kTickMs);
    EXPECT_FALSE(runner.HasReplies()) << "nothing happens between steps";
    runner.Step();
    named = voiceNamed();
  }
  EXPECT_TRUE(named);
  runner.Stop();
  EXPECT_EQ(runner.GetSynth(), nullptr);
  EXPECT_EQ(runner.GetAbandonedCount(), 0);
}

// A synthesiser stuck in a batch is reported and left alone; the engine goes on with a fresh
// channel and can start another. Once the stuck one answers, it is freed with the runner.
TEST(SynthRunner, ASynthesiserThatDoesNotAnswerIsLeftAlone) {
  Backends backends;
  Lives lives;
  auto runner = std::make_unique<ZSynthRunner>();
  runner->SetSynthMaker(CountedMaker(backends, lives));
  runner->SetStopTimeout(100);
  ASSERT_TRUE(runner->Start(backends.list, Choice("DirectSound"), 4));
  ASSERT_TRUE(WaitIdle(*runner));
  std::uint8_t* stuckArea = runner->GetCommandArea();
  lives.gate.Reset();
  ZSynthRecordWriter writer(stuckArea, synthrec::kCommandAreaSize);
  writer.End();
  runner->MarkCommandsPending();

  {
    test::ScopedLogCapture log;
    const auto begin = std::chrono::steady_clock::now();
    runner->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
    EXPECT_TRUE(log.Contains("did not stop"));
  }
  EXPECT_EQ(runner->GetSynth(), nullptr);
  EXPECT_EQ(runner->GetAbandonedCount(), 1);
  EXPECT_EQ(lives.destroyed, 0);  // its thread may still use it
  EXPECT_NE(runner->GetCommandArea(), stuckArea);
  EXPECT_TRUE(runner->IsSynthIdle());

  // A fresh start works while the stuck one waits.
  ASSERT_TRUE(runner->Start(backends.list, Choice("DirectSound"), 4));
  EXPECT_EQ(lives.made, 2);
  lives.gate.Set();
  runner->Stop();
  EXPECT_EQ(lives.destroyed, 1);
  EXPECT_EQ(runner->GetAbandonedCount(), 1);
  runner.reset();
  EXPECT_EQ(lives.destroyed, 2);
}

}  // namespace
}  // namespace vq
