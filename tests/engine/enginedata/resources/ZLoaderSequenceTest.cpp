/*
 * Feeds small XML scripts to ZLoaderSequence and checks the table of keys and pictures built from
 * them, then samples that table at chosen times. Loading fills the gaps that a script leaves, so
 * GetX, GetY and GetOpacity can read between neighbouring keys from the time passed in and the
 * last SetProgress value. Sampling carries state from call to call, so the order of SetProgress
 * and the getters matters in the hold test. The last test covers a separate global, the static
 * level data holder, which must be freed before another can be created.
 */
#include "engine/enginedata/resources/ZLoaderSequence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/enginedata/resources/ZStaticLevelData.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

bool Load(ZLoaderSequence& seq, const std::string& text) { return seq.LoadFromXml(text.data(), text.size()); }

// The script starts at time 2, so a key at 0 is put in front and the two written keys become
// indices 1 and 2. "Bar" first appears in the last key but still gets a picture index of its own,
// after "Logo".
TEST(ZLoaderSequence, FirstKeyLaterThanZeroGetsAKeyAtZeroWithDefaults) {
  ZLoaderSequence seq;
  ASSERT_TRUE(Load(seq, R"(<Loader_Sequence_Script>
    <Key_Frame Time="2"><Picture_Settings Picture="Logo" Position="10,20" Opacity="0.5"/></Key_Frame>
    <Key_Frame Time="4"><Picture_Settings Picture="LOGO" Multiply="3"/>
                        <Picture_Settings Picture="Bar"/></Key_Frame>
  </Loader_Sequence_Script>)"));
  ASSERT_EQ(seq.GetKeyCount(), 3);
  ASSERT_EQ(seq.GetPictureCount(), 2);  // "LOGO" is "Logo"
  EXPECT_STREQ(seq.GetPictureName(0), "Logo");
  EXPECT_STREQ(seq.GetPictureName(1), "Bar");
  EXPECT_EQ(seq.GetKeyTime(0), 0.0f);
  EXPECT_EQ(seq.GetKeyTime(1), 2.0f);
  EXPECT_EQ(seq.GetKeyTime(2), 4.0f);
  const auto& k0 = seq.GetEntry(0, 0);
  EXPECT_EQ(k0.x, 0.0f);
  EXPECT_EQ(k0.y, 0.0f);
  EXPECT_EQ(k0.opacity, 1.0f);
  EXPECT_EQ(k0.multiply, 1.0f);
  EXPECT_EQ(k0.mode, ZLoaderSequence::kByTime);
  const auto& k2 = seq.GetEntry(2, 0);  // values held from key 1, multiply given
  EXPECT_EQ(k2.x, 10.0f);
  EXPECT_EQ(k2.opacity, 0.5f);
  EXPECT_EQ(k2.multiply, 3.0f);
  EXPECT_EQ(seq.GetLength(), 4.0f);
  // Without a Screen element the full-progress time falls back to the length of the sequence, and
  // the screen size to 640 by 400.
  EXPECT_EQ(seq.GetFullProgressTime(), 4.0f);
  EXPECT_EQ(seq.GetScreenWidth(), 640.0f);
  EXPECT_EQ(seq.GetScreenHeight(), 400.0f);
}

// Opacity is given at times 0 and 2 only, so the key at 1 gets 0 + (1 - 0) * 1/2 = 0.5. Multiply
// has no value after the key at 1, so key 2 holds 2 instead of interpolating. The Key_Frame
// without a Time is dropped together with its picture, which is why the picture count stays 1.
TEST(ZLoaderSequence, MissingValuesInterpolateInTimeTowardsTheNextGivenKey) {
  ZLoaderSequence seq;
  ASSERT_TRUE(Load(seq, R"(<Loader_Sequence_Script>
    <Screen Screen_Size="800, 600"/>
    <Key_Frame Time="0"><Picture_Settings Picture="P" Opacity="0.0" Position="0,0"/></Key_Frame>
    <Key_Frame Time="1"><Picture_Settings Picture="P" Multiply="2"/></Key_Frame>
    <Key_Frame Time="2"><Picture_Settings Picture="P" Opacity="1.0" Opacity="9"/></Key_Frame>
    <Key_Frame><Picture_Settings Picture="Ignored" Opacity="5"/></Key_Frame>
  </Loader_Sequence_Script>)"));
  EXPECT_EQ(seq.GetKeyCount(), 3);
  EXPECT_EQ(seq.GetPictureCount(), 1);
  EXPECT_FLOAT_EQ(seq.GetEntry(1, 0).opacity, 0.5f);
  EXPECT_FLOAT_EQ(seq.GetEntry(2, 0).opacity, 1.0f);  // the first of two equal attributes
  EXPECT_FLOAT_EQ(seq.GetEntry(2, 0).multiply, 2.0f);
  EXPECT_EQ(seq.GetScreenWidth(), 800.0f);
  EXPECT_EQ(seq.GetScreenHeight(), 600.0f);
  EXPECT_FLOAT_EQ(seq.GetOpacity(0, 0.5f), 0.25f);
  EXPECT_FLOAT_EQ(seq.GetOpacity(0, 1.5f), 0.75f);
  EXPECT_FLOAT_EQ(seq.GetOpacity(0, 9.0f), 1.0f);  // clamped to the last key
}

TEST(ZLoaderSequence, HoldsAtFullProgressTimeUntilLoadingIsDone) {
  ZLoaderSequence seq;
  ASSERT_TRUE(Load(seq, R"(<Loader_Sequence_Script>
    <Screen Full_Progress_Time="3"/>
    <Key_Frame Time="0"><Picture_Settings Picture="P" Position="0,0"/></Key_Frame>
    <Key_Frame Time="10"><Picture_Settings Picture="P" Position="10,100"/></Key_Frame>
  </Loader_Sequence_Script>)"));
  seq.SetProgress(0.5f);
  // Sequence time stops at 3 while progress is below 1, so Y is 100 * 3/10 = 30 although 5 seconds
  // have passed. This sample also fixes the lag of 5 - 3 = 2 seconds that the checks after
  // SetProgress(1) rely on: 5.5 gives s = 3.5, and 12.5 gives 10.5, past the last key at 10.
  EXPECT_FLOAT_EQ(seq.GetY(0, 5.0f), 30.0f);  // s = 3
  EXPECT_FALSE(seq.IsFinished(5.0f));
  seq.SetProgress(1.0f);
  EXPECT_FLOAT_EQ(seq.GetY(0, 5.5f), 35.0f);  // continues from s = 3
  EXPECT_FALSE(seq.IsFinished(11.0f));         // 9 of 10 seconds shown
  EXPECT_TRUE(seq.IsFinished(12.5f));
}

TEST(ZLoaderSequence, ProgressModeMovesXWithTheLoadWhileYFollowsTime) {
  ZLoaderSequence seq;
  ASSERT_TRUE(Load(seq, R"(<Loader_Sequence_Script>
    <Key_Frame Time="0"><Picture_Settings Picture="Bar" Position="0,0" Position_Interpolation="Progress"/></Key_Frame>
    <Key_Frame Time="4"><Picture_Settings Picture="Bar" Position="100,40"/></Key_Frame>
  </Loader_Sequence_Script>)"));
  EXPECT_EQ(seq.GetEntry(1, 0).mode, ZLoaderSequence::kByProgress);  // carried over
  seq.SetProgress(0.25f);
  // X ignores the time: 100 * 0.25 = 25 at both 1 and 3 seconds. Y still runs on time, 40 * 3/4 =
  // 30.
  EXPECT_FLOAT_EQ(seq.GetX(0, 1.0f), 25.0f);
  EXPECT_FLOAT_EQ(seq.GetX(0, 3.0f), 25.0f);
  EXPECT_FLOAT_EQ(seq.GetY(0, 3.0f), 30.0f);
  seq.SetProgress(0.75f);
  EXPECT_FLOAT_EQ(seq.GetX(0, 3.0f), 75.0f);
}

TEST(ZLoaderSequence, DegenerateScriptsGiveFiniteValuesOrFail) {
  ZLoaderSequence seq;
  // A single key: sampling must not divide by the zero span.
  ASSERT_TRUE(Load(seq, R"(<Loader_Sequence_Script><Key_Frame Time="0"><Picture_Settings Picture="P" Opacity="0.3"/></Key_Frame></Loader_Sequence_Script>)"));
  EXPECT_FLOAT_EQ(seq.GetOpacity(0, 0.0f), 0.3f);
  EXPECT_FLOAT_EQ(seq.GetOpacity(0, 5.0f), 0.3f);
  // Two keys at one time.
  ASSERT_TRUE(Load(seq, R"(<Loader_Sequence_Script><Key_Frame Time="0"><Picture_Settings Picture="P" Opacity="0.3"/></Key_Frame><Key_Frame Time="0"><Picture_Settings Picture="P" Opacity="0.6"/></Key_Frame></Loader_Sequence_Script>)"));
  // Only finiteness is checked, so which of the two opacities wins at a shared time is left open.
  EXPECT_TRUE(std::isfinite(seq.GetOpacity(0, 0.0f)));
  // Bad numbers are left out; no key frames at all is an empty sequence.
  ASSERT_TRUE(Load(seq, R"(<Loader_Sequence_Script><Key_Frame Time="abc"/><Key_Frame Time="nan"/><Key_Frame Time="-1"/></Loader_Sequence_Script>)"));
  EXPECT_EQ(seq.GetKeyCount(), 0);
  // With no pictures loaded, index 0 is already out of range and the getter answers 0.
  EXPECT_EQ(seq.GetX(0, 1.0f), 0.0f);
  // Syntax errors fail the load and leave nothing behind.
  EXPECT_FALSE(Load(seq, R"(<Loader_Sequence_Script><Key_Frame Time="1">text</Key_Frame>)"));
  EXPECT_EQ(seq.GetKeyCount(), 0);
  EXPECT_EQ(seq.GetPictureCount(), 0);
}

// Each key holds an entry for each picture, so this short text asks for 1000 keys times 1100
// pictures, or 1,100,000 entries. The load must fail instead of building that table.
TEST(ZLoaderSequence, RefusesSequencesTooLargeToHold) {
  std::string text = "<Loader_Sequence_Script><Key_Frame Time=\"0\">";
  for (int p = 0; p < 1100; ++p) text += "<Picture_Settings Picture=\"p" + std::to_string(p) + "\"/>";
  text += "</Key_Frame>";
  for (int k = 1; k < 1000; ++k) text += "<Key_Frame Time=\"" + std::to_string(k) + "\"/>";
  text += "</Loader_Sequence_Script>";
  ZLoaderSequence seq;
  EXPECT_FALSE(Load(seq, text));
  EXPECT_EQ(seq.GetKeyCount(), 0);
}

TEST(ZStaticLevelData, OneHolderAtATime) {
  // The holder is global, so this relies on no earlier test in the process leaving one behind; the
  // free at the end keeps that true for later tests.
  ASSERT_EQ(GetStaticLevelData(), nullptr);
  ZStaticLevelData* holder = CreateStaticLevelData();
  ASSERT_EQ(GetStaticLevelData(), holder);
  EXPECT_EQ(holder->GetData(), nullptr);
  SetStaticLevelData({1, 2, 3});
  EXPECT_EQ(holder->GetSize(), 3u);
  {
    // Turns a failed assertion into an exception for this scope only, so the second create can be
    // observed without ending the test run.
    test::ScopedAssertThrow throws;
    EXPECT_THROW(CreateStaticLevelData(), test::AssertionFailure);
  }
  FreeStaticLevelData();
  EXPECT_EQ(GetStaticLevelData(), nullptr);
}

}  // namespace
}  // namespace vq
