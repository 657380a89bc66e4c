/*
 * Drives an edit control's text through appends, erases and caret moves, checking that the caret
 * counts code points while the text is stored as UTF-8.
 */
#include "engine/zwindows/controls/ZEditText.h"

#include <gtest/gtest.h>

namespace vq {
namespace {

TEST(EditTextTest, AppendsAndErasesWholeCodePoints) {
  ZEditText edit;
  // These take 1, 2, 3 and 4 bytes in UTF-8, so the text is 10 bytes long while the caret stands
  // at 4.
  for (std::uint32_t c : {0x41u, 0xE9u, 0x20ACu, 0x1F600u}) ASSERT_TRUE(edit.Append(c)) << c;
  EXPECT_EQ(edit.Text(), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(edit.Caret(), 4);
  const char* expected[] = {"A\xC3\xA9\xE2\x82\xAC", "A\xC3\xA9", "A", ""};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(edit.EraseLast());
    EXPECT_EQ(edit.Text(), expected[i]);
    EXPECT_EQ(edit.Caret(), 3 - i);
  }
}

TEST(EditTextTest, BackspaceOnEmptyTextKeepsTheCaretAtZero) {
  ZEditText edit;
  EXPECT_FALSE(edit.EraseLast());
  EXPECT_EQ(edit.Caret(), 0);
  // EraseLast takes the last character wherever the caret is, so "a" remains and SetCaret(9) below
  // clamps to 1.
  edit.Set("ab");
  edit.SetCaret(0);
  ASSERT_TRUE(edit.EraseLast());  // the caret cannot go below the start
  EXPECT_EQ(edit.Caret(), 0);
  edit.SetCaret(-5);
  EXPECT_EQ(edit.Caret(), 0);
  edit.SetCaret(9);
  EXPECT_EQ(edit.Caret(), 1);
}

TEST(EditTextTest, ControlCodesAndInvalidCodePointsAreRefused) {
  ZEditText edit;
  for (std::uint32_t c : {0u, 8u, 13u, 31u, 0x110000u}) EXPECT_FALSE(edit.Append(c)) << c;
  EXPECT_EQ(edit.Text(), "");
  EXPECT_EQ(edit.Caret(), 0);
  edit.Set(nullptr);
  EXPECT_EQ(edit.Text(), "");
}

}  // namespace
}  // namespace vq
