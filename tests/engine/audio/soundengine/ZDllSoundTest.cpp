/*
 * Drives a sound engine whose synthesiser side is a recorder: what the engine sends is collected
 * in batches, and the clock and the synthesiser's idle state are set by hand through now and idle.
 * Sounds are created and named by handle, and a handle is looked up again on each use, so a freed
 * sound is simply not found. Load commands gather in an open batch until a call sends it, which is
 * what the batch counts check.
 */
#include "engine/audio/soundengine/ZDllSound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/engine/audio/soundengine/SoundEngineTestScene.h"

namespace vq {
namespace {

using test::SoundEngineTest;

TEST_F(SoundEngineTest, InstancesAreStartedAndStoppedByHandleAndStaleHandlesDoNothing) {
  const std::uint32_t handle = engine->Create2DInstance(Id("Ui"));
  ASSERT_NE(handle, 0u);
  ZSoundInstance* instance = Instance(handle);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->m_iState, ZSoundInstance::kStateQueued);
  EXPECT_EQ(instance->m_uFlags & (ZSoundInstance::kStarted | ZSoundInstance::kQueued),
            ZSoundInstance::kStarted | ZSoundInstance::kQueued);
  // Creation has already started the sound: it is listed although StartInstance has not been
  // called yet.
  EXPECT_EQ(engine->GetSources(), std::vector<std::uint32_t>{handle});
  // Starting it again is accepted without a second entry.
  EXPECT_TRUE(engine->StartInstance(handle));
  EXPECT_EQ(engine->GetSources().size(), 1u);

  engine->StopInstance(handle);
  engine->StopInstance(handle);
  EXPECT_EQ(engine->GetPendingStops(), std::vector<std::uint32_t>{handle});  // once
  EXPECT_FALSE(instance->m_uFlags & ZSoundInstance::kStarted);

  instance->Release();
  // After this the instance pointer must not be used; the handle still may, as it resolves to
  // null.
  engine->FreeInstanceByHandle(handle);
  EXPECT_EQ(engine->GetInstance(handle), nullptr);
  EXPECT_FALSE(engine->StartInstance(handle));
  engine->StopInstance(handle);
  engine->FreeInstanceByHandle(handle);
  // The one entry is from the stop before the free: the queue holds handles, so an entry can
  // outlive its instance, and the stale stop added nothing.
  EXPECT_EQ(engine->GetPendingStops().size(), 1u);
  // The record comes back under another handle; the old one still names nothing.
  const std::uint32_t again = engine->Create2DInstance(Id("Ui"));
  EXPECT_NE(again, handle);
  EXPECT_EQ(engine->GetInstance(handle), nullptr);
  EXPECT_NE(engine->GetInstance(again), nullptr);
}

// A refused creation returns 0 and must not keep a record, or each bad request would use up one of
// the pool.
TEST_F(SoundEngineTest, CreationRefusesWhatCannotPlayAndGivesTheRecordBack) {
  const int live = engine->ObjectManager().GetLiveCount();
  EXPECT_EQ(engine->Create2DInstance(0), 0u);
  EXPECT_EQ(engine->Create2DInstance(Id("Wave")), 0u);  // a sample is no playable sound
  EXPECT_EQ(engine->Create2DInstance(12345), 0u);       // no record there
  EXPECT_EQ(engine->ObjectManager().GetLiveCount(), live);
}

// The floor is 0.3 s and only lifts shorter sounds: Ui keeps its 1.0 s.
TEST_F(SoundEngineTest, AStartedSoundLastsAtLeastAThirdOfASecond) {
  struct Case {
    const char* sound;
    float remaining;
  } cases[] = {{"Short", 0.3f}, {"Ui", 1.0f}};
  for (const Case& c : cases) {
    ZSoundInstance* instance = Instance(engine->Create2DInstance(Id(c.sound)));
    ASSERT_NE(instance, nullptr) << c.sound;
    EXPECT_FLOAT_EQ(instance->m_fRemaining, c.remaining) << c.sound;
  }
}

TEST_F(SoundEngineTest, ListeningPointsTakeOnlyTheFourIndexes) {
  // -1 and 4 lie just outside the valid range of 0 to 3.
  for (int index : {-1, 4, 100}) {
    EXPECT_FALSE(engine->SetListeningPoint(index, 1, 5)) << index;
    EXPECT_FALSE(engine->ClearListeningPoint(index)) << index;
  }
  for (int index = 0; index < 4; ++index) {
    EXPECT_TRUE(engine->SetListeningPoint(index, 7, 100 + index));
    EXPECT_TRUE(engine->GetListeningPoint(index).active);
    EXPECT_EQ(engine->GetListeningPoint(index).geom, ZGEOMREF(100 + index));
    EXPECT_TRUE(engine->ClearListeningPoint(index));
    EXPECT_FALSE(engine->GetListeningPoint(index).active);
  }
}

// The second argument decides whether the call takes effect; with false, neither the engine's
// pause state nor the instance's flag changes.
TEST_F(SoundEngineTest, PauseShiftsStartTimesOnlyWhenApplied) {
  engine->now = 4096;
  ZSoundInstance* instance = Instance(engine->Create2DInstance(Id("Ui")));
  ASSERT_NE(instance, nullptr);
  engine->SetPaused(true, false);
  EXPECT_FALSE(engine->IsPaused());
  EXPECT_FALSE(instance->m_uFlags & ZSoundInstance::kPaused);

  engine->SetPaused(true, true);
  EXPECT_TRUE(instance->m_uFlags & ZSoundInstance::kPaused);
  engine->now += 2048;
  engine->SetPaused(false, false);  // not applied: still paused
  EXPECT_TRUE(engine->IsPaused());
  engine->SetPaused(false, true);
  EXPECT_FALSE(instance->m_uFlags & ZSoundInstance::kPaused);
  // The start moves by the length of the pause, to 6144, so the time played, now minus start, is 0
  // both before and after it.
  EXPECT_EQ(instance->m_lStartTime, 4096 + 2048);
}

TEST_F(SoundEngineTest, LoadCommandsGoOutAsOneBatchInTheSynthesisersLayout) {
  ASSERT_TRUE(engine->OpenStreamFile(0, "level.str"));
  ASSERT_TRUE(engine->LoadHeaders(1234, "level.whd"));
  ASSERT_TRUE(engine->LoadSamples(5678, "level.wav"));
  // No Flush is called: LoadSamples sends the batch, with the two earlier commands still waiting
  // in it.
  ASSERT_EQ(engine->batches.size(), 1u);
  const test::Batch& batch = engine->batches.back();
  ASSERT_EQ(batch.size(), 3u);
  const struct {
    std::uint32_t opcode;
    std::int32_t size;
    const char* name;
  } expected[] = {{SYNTHCMD_OPENSTREAMFILE, 0, "level.str"},
                  {SYNTHCMD_LOADHEADERS, 1234, "level.whd"},
                  {SYNTHCMD_LOADSAMPLES, 5678, "level.wav"}};
  for (int i = 0; i < 3; ++i) {
    ZSynthRecord record{batch[i].opcode, std::uint32_t(batch[i].bytes.size()), batch[i].bytes.data()};
    std::int32_t size = 0;
    char name[synthrec::kFileNameSize];
    EXPECT_EQ(record.opcode, expected[i].opcode);
    ASSERT_TRUE(ReadLoadCommand(record, size, name));
    EXPECT_EQ(size, expected[i].size);
    EXPECT_STREQ(name, expected[i].name);
  }
}

TEST_F(SoundEngineTest, LoadCommandsRefuseMissingFilesAndOverlongNamesAndWriteNothingWithoutASynthesiser) {
  EXPECT_FALSE(engine->LoadSamples(-1, "level.wav"));
  // An overlong name is refused rather than cut, since a shortened one would name another file.
  EXPECT_FALSE(engine->LoadHeaders(10, std::string(200, 'x').c_str()));
  EXPECT_TRUE(engine->batches.empty());

  test::RecordingSoundEngine silent;
  silent.startOk = false;
  EXPECT_FALSE(silent.Init());
  // With no synthesiser a well-formed load still reports success though nothing is written; a size
  // of -1 is refused all the same, so the arguments are checked in either case.
  EXPECT_TRUE(silent.OpenStreamFile(0, "level.str"));
  EXPECT_TRUE(silent.LoadSamples(10, "level.wav"));
  EXPECT_FALSE(silent.LoadSamples(-1, "level.wav"));
  EXPECT_FALSE(silent.Flush());
  EXPECT_TRUE(silent.batches.empty());
}

TEST_F(SoundEngineTest, AControlCommandWaitsForTheSynthesiserAndGivesUpWhenItHangs) {
  EXPECT_TRUE(engine->SendControl(SYNTHCMD_SCENEEND));
  ASSERT_EQ(engine->batches.size(), 1u);
  ASSERT_EQ(engine->batches.back().size(), 1u);
  EXPECT_EQ(engine->batches.back()[0].opcode, SYNTHCMD_SCENEEND);
  engine->idle = false;
  EXPECT_FALSE(engine->SendControl(SYNTHCMD_SCENESTART));
  // Size and name are good here, so the failure comes from sending: LoadSamples depends on an idle
  // synthesiser too.
  EXPECT_FALSE(engine->LoadSamples(10, "level.wav"));
  EXPECT_EQ(engine->batches.size(), 1u);
}

TEST_F(SoundEngineTest, InstancesLinkedTogetherShareOneGroupList) {
  const std::uint32_t a = engine->Create2DInstance(Id("Ui"));
  const std::uint32_t b = engine->Create2DInstance(Id("Ui"));
  // 0x7777 names no instance; it is skipped, and b after it is still linked.
  engine->LinkSoundInstances({a, 0x7777, b});
  ASSERT_TRUE(Instance(a) && Instance(b));
  EXPECT_EQ(Instance(a)->m_uGroupList, Instance(b)->m_uGroupList);
  EXPECT_TRUE(Instance(a)->m_uFlags & ZSoundInstance::kGrouped);
  std::vector<std::uint32_t> members = engine->NodePool().Values(Instance(a)->m_uGroupList);
  // Sorted on both sides because the order within the list is not part of the check.
  std::sort(members.begin(), members.end());
  std::vector<std::uint32_t> expected{a, b};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(members, expected);
}

}  // namespace
}  // namespace vq
