// The edit control under a window manager: typing into its text child, the width limit,
// backspace, the focus keys, the caret's blink and the defaults nothing else sets.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/drawing/prim/ZPrimData.h"
#include "engine/drawing/prim/ZPrimDataWriter.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/system/modules/ZRenderModule.h"
#include "engine/zstdlib/containers/CCom.h"
#include "engine/zwindows/ZWindowClasses.h"
#include "engine/zwindows/controls/ZEditControl.h"
#include "engine/zwindows/font/ZFONT.h"
#include "engine/zwindows/manager/ZWINDOWS.h"
#include "engine/zwindows/manager/ZWindowEvent.h"
#include "engine/zwindows/objects/ZWINOBJSPRITEHOLDER.h"
#include "engine/zwindows/text/ZCHAROBJ.h"
#include "tests/engine/zwindows/SpritePrimModule.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/engine/zwindows/text/TextGeomFont.h"

namespace vq {
namespace {

using test::SpritePrimModule;  // so that text objects get bounds

// Fixture for driving edit controls without a running engine: the constructor builds one small
// scene, in which the window manager is the parent of every control a test makes. Keys go straight
// to a control's HandleInput, while focus changes go through the manager. The clock stands still
// except when a test calls Frame.
class EditControlTest : public test::SceneTest {
 protected:
  EditControlTest() {
    LinkWindowClasses();
    scene->SetLevelValues(&levelValues);
    root = MakeRoot();
    root->CreateChildGeom("holder", ZWINOBJSPRITEHOLDER::kClassConstant, 0);
    font = static_cast<ZFONT*>(root->CreateChildGeom("font", testing_text::kTableFontConstant, 0));
    windows = static_cast<ZWINDOWS*>(root->CreateChildGeom("windows", ZWINDOWS::kClassConstant, 0));
    // Previous and current time start equal, so no time has passed before the first Frame call.
    sys.Timer().m_lPrevFrameTime = sys.Timer().m_lFrameTime = 1024;
  }
  // The geoms go first: the manager's destructor reads the level values.
  ~EditControlTest() override { buffer.reset(); }

  // A shown edit control with the font (or none), through both init stages.
  ZEditControl* MakeEdit(const char* name, bool withFont = true) {
    auto* edit = static_cast<ZEditControl*>(windows->CreateChildGeom(name, ZEditControl::kClassConstant, 0));
    EXPECT_NE(edit, nullptr);
    // The font must be set before the init stages run. A control initialised without one ends up
    // with no "EditText" or "Carret" child.
    if (withFont) edit->m_pFont = font;
    edit->OnInitStage0();
    edit->m_nCtrlFlags = ZCONTROL::kCtrlVisible;
    edit->OnInitStage1();
    return edit;
  }
  // Returns HandleInput's own result, so a test can tell a handled key from one that is passed on.
  static bool Key(ZCONTROL* control, std::int32_t code, std::uint32_t kind = 4) {
    ZWindowEvent key;
    key.kind = kind;
    key.data1 = std::uint32_t(code);
    return control->HandleInput(key);
  }
  // Sends one event per byte and drops the results, so refused characters pass silently and the
  // caller checks the text afterwards. Keep the text to ASCII: where char is signed, a higher byte
  // would be sign-extended into a different code.
  static void Type(ZCONTROL* control, const char* text) {
    for (const char* p = text; *p; ++p) Key(control, *p);
  }
  // The direct child of that name, or null.
  static ZGEOM* ChildNamed(ZGROUP* group, const char* name) {
    for (ZBaseGeom* c = group->GetFirstChild(); c; c = c->GetNextSibling()) {
      ZGEOM* geom = c->GetGeom();
      if (geom && std::strcmp(geom->GetName(), name) == 0) return geom;
    }
    return nullptr;
  }
  static bool Hidden(const ZGEOM* geom) { return (geom->m_pBaseGeom->m_Flags & kGeomHidden) != 0; }
  // Maps a null text to "", because EXPECT_STREQ treats a null pointer and an empty string as
  // different.
  static const char* Shown(const ZCHAROBJ* text) { return text->GetText() ? text->GetText() : ""; }
  void Frame(std::int32_t ticks) {
    // The old time must be saved before the clock moves, so that the two differ by exactly the
    // given ticks: Frame(306) from 1024 leaves 1024 and 1330. The controls are updated last and
    // see the new time.
    sys.Timer().m_lPrevFrameTime = sys.Timer().m_lFrameTime;
    sys.Timer().m_lFrameTime += ticks;
    for (ZEditControl* edit : frameUpdated) edit->OnFrameUpdate();
  }

  ZSysInterface sys{nullptr};
  CCom levelValues;
  SpritePrimModule module;
  ZGROUP* root = nullptr;
  ZFONT* font = nullptr;
  ZWINDOWS* windows = nullptr;
  // Controls that Frame updates, not owned here. MakeEdit doesn't add to it, so a test that needs
  // frame updates must register its control itself.
  std::vector<ZEditControl*> frameUpdated;
};

TEST_F(EditControlTest, TypedCharactersReachTheTextAndMoveTheCaret) {
  ZEditControl* edit = MakeEdit("edit");
  ASSERT_NE(edit->m_pTextObj, nullptr);
  ASSERT_NE(edit->m_pCaretText, nullptr);
  EXPECT_EQ(ChildNamed(edit, "EditText"), edit->m_pTextObj);
  // Two children have nearly the same name. "Carret" is the text child, which exists from
  // initialisation and is hidden without focus; "Caret" is a separate geom that exists only while
  // the control has the focus.
  EXPECT_EQ(ChildNamed(edit, "Carret"), edit->m_pCaretText);
  EXPECT_STREQ(Shown(edit->m_pCaretText), "I");
  EXPECT_TRUE(Hidden(edit->m_pCaretText));
  EXPECT_EQ(edit->m_pCaret, nullptr);

  windows->SetFocus(edit);
  ASSERT_NE(edit->m_pCaret, nullptr);
  EXPECT_EQ(ChildNamed(edit, "Caret"), edit->m_pCaret);
  EXPECT_FALSE(Hidden(edit->m_pCaretText));
  const float startX = edit->m_pCaret->m_pBaseGeom->m_vPosition.x;
  EXPECT_EQ(startX, 3.0f);

  // Codes below 32 and the ignored keys 9 and 14 type nothing, and every key is handled.
  for (std::int32_t code : std::initializer_list<std::int32_t>{'a', 'b', 9, 14, 1, 'c'}) EXPECT_TRUE(Key(edit, code)) << code;
  EXPECT_STREQ(edit->GetText(), "abc");
  EXPECT_STREQ(Shown(edit->m_pTextObj), "abc");
  EXPECT_FALSE(Hidden(edit->m_pTextObj));
  EXPECT_EQ(edit->m_nCaretPos, 3);
  // Three advances of 8 pixels, plus the caret's 3.
  EXPECT_EQ(edit->m_pCaret->m_pBaseGeom->m_vPosition.x, 27.0f);
  EXPECT_EQ(edit->m_pCaretText->m_pBaseGeom->m_vPosition.x, 27.0f);
  EXPECT_EQ(edit->m_pCaretText->m_pBaseGeom->m_vPosition.y, -4.0f);
  // The action key event types too.
  EXPECT_TRUE(Key(edit, 'd', 8));
  EXPECT_STREQ(edit->GetText(), "abcd");
}

TEST_F(EditControlTest, AFullFieldIgnoresTyping) {
  ZEditControl* edit = MakeEdit("edit");
  // Glyphs 6 wide on an 8-pixel advance: four letters are 30 pixels wide, and a fifth would
  // bring 30 + 6 + 4 to the limit.
  edit->m_nMaxWidth = 40;
  windows->SetFocus(edit);
  Type(edit, "abcdef");
  // The fourth letter still fits: three letters are 22 pixels wide, and 22 + 6 + 4 = 32 is below
  // 40. The fifth and sixth are dropped.
  EXPECT_STREQ(edit->GetText(), "abcd");
  EXPECT_STREQ(Shown(edit->m_pTextObj), "abcd");
  EXPECT_EQ(edit->m_nCaretPos, 4);
  EXPECT_FALSE(edit->InsertChar('x'));
  // Room again after a backspace.
  Key(edit, 12);
  EXPECT_TRUE(edit->InsertChar('x'));
  EXPECT_STREQ(edit->GetText(), "abcx");
}

TEST_F(EditControlTest, BackspaceErasesTheLastCharacterAndStopsAtAnEmptyText) {
  ZEditControl* edit = MakeEdit("edit");
  windows->SetFocus(edit);
  edit->SetText("a\xC3\xA9");  // "a" and a two-byte character
  // The caret counts characters, not bytes: three bytes give position 2.
  EXPECT_EQ(edit->m_nCaretPos, 2);
  const struct {
    const char* text;
    int caret;
  } kAfter[] = {{"a", 1}, {"", 0}, {"", 0}, {"", 0}};
  // The first backspace must remove both bytes of the last character, and the second removes the
  // "a". The other two find an empty text, yet are still handled and leave the caret at 0. Its x
  // goes from 11 to 3 and stays there.
  for (const auto& after : kAfter) {
    EXPECT_TRUE(Key(edit, 12));
    EXPECT_STREQ(edit->GetText(), after.text);
    EXPECT_STREQ(Shown(edit->m_pTextObj), after.text);
    EXPECT_EQ(edit->m_nCaretPos, after.caret);
    EXPECT_EQ(edit->m_pCaret->m_pBaseGeom->m_vPosition.x, 3.0f + 8.0f * after.caret);
  }
  // Typing after the surplus backspaces shows that they left no negative caret position behind.
  Type(edit, "z");
  EXPECT_STREQ(edit->GetText(), "z");
  EXPECT_EQ(edit->m_nCaretPos, 1);
}

TEST_F(EditControlTest, FocusKeysMoveAlongTheLinksAndEnterReleasesTheFocus) {
  ZEditControl* edit = MakeEdit("edit");
  ZEditControl* up = MakeEdit("up");
  ZEditControl* down = MakeEdit("down");
  ZEditControl* left = MakeEdit("left");
  ZEditControl* right = MakeEdit("right");
  edit->SetLink(up, kFocusUp);
  edit->SetLink(down, kFocusDown);
  edit->SetLink(left, kFocusLeft);
  edit->SetLink(right, kFocusRight);
  const struct {
    std::int32_t code;
    ZEditControl* expected;
  } kCases[] = {{5, up}, {6, down}, {7, left}, {8, right}};
  for (const auto& c : kCases) {
    // Each round has moved the focus to a neighbour, so it must come back to the linked control,
    // which also gives it a new caret to lose.
    windows->SetFocus(edit);
    EXPECT_TRUE(Key(edit, c.code));
    EXPECT_EQ(windows->GetFocus(), c.expected) << c.code;
    // Leaving deletes the caret and hides its text.
    EXPECT_EQ(edit->m_pCaret, nullptr);
    EXPECT_EQ(ChildNamed(edit, "Caret"), nullptr);
    EXPECT_TRUE(Hidden(edit->m_pCaretText));
    // The focus codes are consumed as commands and add nothing to the text.
    EXPECT_STREQ(edit->GetText(), "");
  }

  // Enter hands the focus on; with no neighbour, nothing has it.
  windows->SetFocus(edit);
  EXPECT_TRUE(Key(edit, 13));
  // All four links are set, and Enter picks the one below.
  EXPECT_EQ(windows->GetFocus(), down);
  ZEditControl* alone = MakeEdit("alone");
  windows->SetFocus(alone);
  EXPECT_NE(alone->m_pCaret, nullptr);
  EXPECT_TRUE(Key(alone, 13));
  EXPECT_EQ(windows->GetFocus(), nullptr);
  EXPECT_EQ(alone->m_pCaret, nullptr);
  EXPECT_STREQ(alone->GetText(), "");
}

TEST_F(EditControlTest, TheCaretBlinksEvery307Ticks) {
  ZEditControl* edit = MakeEdit("edit");
  frameUpdated.push_back(edit);
  Frame(1000);  // no caret yet: nothing to blink
  windows->SetFocus(edit);
  ASSERT_NE(edit->m_pCaret, nullptr);
  EXPECT_FALSE(Hidden(edit->m_pCaret));
  const struct {
    std::int32_t ticks;
    bool hidden;
  } kFrames[] = {{306, false}, {1, true}, {100, true}, {206, true}, {1, false}, {307, true}, {400, false},
                 {306, false}, {1, true}};
  // The first 306 ticks after focus leave the caret visible and one more hides it, so the 1000
  // ticks before focus don't count. The 400-tick frame toggles it once and drops the 93 ticks left
  // over: were they carried on, the next 306 would make 399 and toggle it too early.
  for (const auto& f : kFrames) {
    Frame(f.ticks);
    EXPECT_EQ(Hidden(edit->m_pCaret), f.hidden) << "at " << sys.FrameTime();
  }
}

TEST_F(EditControlTest, WithoutAFontThereAreNoTextChildrenAndKeysGoOn) {
  ZEditControl* edit = MakeEdit("edit", false);
  EXPECT_EQ(edit->m_pTextObj, nullptr);
  EXPECT_EQ(edit->m_pCaretText, nullptr);
  EXPECT_EQ(ChildNamed(edit, "EditText"), nullptr);
  windows->SetFocus(edit);
  EXPECT_EQ(edit->m_pCaret, nullptr);
  // Without a font even a printable key is reported as unhandled, whereas a control with a font
  // handles it.
  EXPECT_FALSE(Key(edit, 'a'));
  EXPECT_STREQ(edit->GetText(), "");
}

TEST_F(EditControlTest, DefaultsLetAFreshFieldTakeTextAndCopiesTakeTheFontAndColour) {
  ZEditControl* edit = MakeEdit("edit");
  // An opaque caret: a zero colour would leave it invisible.
  EXPECT_EQ(edit->m_nCaretColor, 0xFFFFFFFFu);
  EXPECT_EQ(edit->m_pCaretText->m_nColor, 0xFFFFFFFFu);
  EXPECT_GT(edit->m_nMaxWidth, 0);
  windows->SetFocus(edit);
  Type(edit, "Hello");
  EXPECT_STREQ(edit->GetText(), "Hello");

  // Created directly and not through MakeEdit, so no font has been assigned and the one found
  // below must come from CopyFrom.
  auto* copy = static_cast<ZEditControl*>(windows->CreateChildGeom("copy", ZEditControl::kClassConstant, 0));
  edit->m_nTextColor = 0xFF123456;
  copy->CopyFrom(edit);
  EXPECT_EQ(copy->m_pFont, font);
  EXPECT_EQ(copy->m_nTextColor, 0xFF123456u);
  // The source holds "Hello" by now, so the empty result shows that a copy takes the look but not
  // the typed text.
  EXPECT_STREQ(copy->GetText(), "");
}

}  // namespace
}  // namespace vq
