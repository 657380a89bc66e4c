/*
 * Tests the handler that builds window parts from templates and settings: frames, texts, text
 * buttons and whole dialogs. The placement arithmetic is a static function and is checked alone
 * with plain numbers. The other tests use a scene in which a picture piece makes up a frame
 * template, and the handler refers to that template and to a font by geom reference. CreateDialog
 * combines the other builders, so its tests check the layout of the parts and that a failure
 * half-way leaves nothing in the parent group.
 */
#include "engine/zwindows/handler/ZWinGfxHandler.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "engine/zwindows/controls/ZBUTTON.h"
#include "engine/zwindows/text/ZCHAROBJ.h"
#include "engine/zwindows/text/ZLINEOBJ.h"
#include "engine/zwindows/windows/ZFRAME.h"
#include "engine/zwindows/windows/ZPANEL.h"
#include "engine/zwindows/windows/ZWINPIC.h"
#include "tests/engine/zwindows/text/TextGeomFont.h"
#include "tests/engine/zwindows/windows/WindowsTestScene.h"

namespace vq {
namespace {

// Each coordinate is half of what remains after the parent's offset and the frame are taken from
// the screen: (640 - 100 - 200) / 2 = 170. A negative remainder gives 0. In the extreme case
// INT32_MAX - INT32_MIN is 4294967295, whose half is just INT32_MAX, so the sum needs more than 32
// bits while the result still fits.
TEST(ZWinGfxHandlerPlacement, ADialogIsCentredInWhatIsLeftAndNeverOffTheScreen) {
  struct Case {
    const char* what;
    std::int32_t screenW, screenH, parentX, parentY, frameW, frameH;
    std::int32_t x, y;
  } const cases[] = {
      {"centred", 640, 480, 0, 0, 200, 100, 220, 190},
      {"beside a parent", 640, 480, 100, 40, 200, 100, 170, 170},
      {"an odd room rounds down", 641, 481, 0, 0, 200, 100, 220, 190},
      // Where the parent and frame reach past the screen there is no room: 0, not a wrapped
      // coordinate far off the screen.
      {"a frame wider than the screen", 640, 480, 0, 0, 900, 100, 0, 190},
      {"a parent past the screen", 640, 480, 600, 500, 200, 100, 0, 0},
      {"extremes", INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, 0, 0, INT32_MAX, INT32_MAX},
  };
  for (const Case& c : cases) {
    // Starting at -1 makes sure that an expected 0 was really written by PlaceDialog.
    std::int32_t x = -1, y = -1;
    ZWinGfxHandler::PlaceDialog(c.screenW, c.screenH, c.parentX, c.parentY, c.frameW, c.frameH, x, y);
    EXPECT_EQ(x, c.x) << c.what;
    EXPECT_EQ(y, c.y) << c.what;
  }
}

// Sets up a one-sprite picture, a frame template made of it and a handler. The handler's
// references are left for each test to fill in, so tests can also leave them unset.
class HandlerTest : public test::WindowsTest {
 protected:
  void SetUp() override {
    root = MakeRoot();
    const PrimRef sprite = writer.AddSprite(21, 5, 0);
    const PrimRef data = writer.Add(ZPictureData::Write({{sprite, {test::Sprite2D(0, 0, 8, 8)}}}));
    // The writer's prims must be installed before the piece is given its picture, since
    // SetPicturePrim looks the reference up in the module.
    ASSERT_TRUE(module.Install(writer));
    piece = static_cast<ZWINPIC*>(root->CreateChildGeom("Piece", ZWINPIC::kClassConstant, 0));
    ASSERT_TRUE(piece && piece->SetPicturePrim(data));
    templ = static_cast<ZFRAME*>(root->CreateChildGeom("FrameTemplate", ZFRAME::kClassConstant, 0));
    ASSERT_NE(templ, nullptr);
    const ZGEOMREF ref = Ref(piece);
    // One piece is given for the whole frame. The clone test below finds it in slot 8 and counts
    // nine sprites, so a single piece fills the nine places.
    ASSERT_TRUE(templ->SetPieces(&ref, 1));
    handler = static_cast<ZWinGfxHandler*>(root->CreateChildGeom("Handler", ZWinGfxHandler::kClassConstant, 0));
    ASSERT_NE(handler, nullptr);
  }
  ZPrimDataWriter writer;
  ZGROUP* root = nullptr;
  ZWINPIC* piece = nullptr;
  ZFRAME* templ = nullptr;
  ZWinGfxHandler* handler = nullptr;
};

TEST_F(HandlerTest, CopiesItsSettingsAndClonesItsFrameTemplates) {
  handler->m_FrameTemplate = Ref(templ);
  handler->m_Font = 77;
  for (int i = 0; i < ZWinGfxHandler::kStateColors; ++i) handler->m_StateColors[i] = 0xFF000000u + std::uint32_t(i);
  static const char kOk[] = "OK";
  handler->m_pButtonText = kOk;
  handler->m_Reserved[5] = 9;
  auto* copy = static_cast<ZWinGfxHandler*>(root->CreateChildGeom("Copy", ZWinGfxHandler::kClassConstant, 0));
  copy->CopyFrom(handler);
  EXPECT_EQ(copy->m_FrameTemplate, Ref(templ));
  EXPECT_EQ(copy->m_Font, 77u);
  EXPECT_EQ(copy->m_StateColors[5], 0xFF000005u);
  // This compares pointers, not characters: the copy refers to the same string, so the text has to
  // outlive both handlers.
  EXPECT_EQ(copy->m_pButtonText, kOk);
  EXPECT_EQ(copy->m_Reserved[5], 9u);

  ZFRAME* frame = handler->CreateFrame(root, 50, 30, false);
  ASSERT_NE(frame, nullptr);
  // The handler must clone the template and size the clone. Handing out the template itself would
  // let one frame's size change every later one.
  EXPECT_NE(frame, templ);
  EXPECT_EQ(frame->m_nWidth, 50);
  EXPECT_EQ(frame->m_nHeight, 30);
  EXPECT_EQ(frame->m_Pieces[8], Ref(piece));
  EXPECT_EQ(frame->m_nSprites, 9);
  // No alternative template: nothing.
  EXPECT_EQ(handler->CreateFrame(root, 50, 30, true), nullptr);
}

// The builders, in a scene that runs every init stage, with the test table font (letters
// advance 8, the space 5; font height 15, line height 15).
class HandlerBuildTest : public HandlerTest {
 protected:
  void SetUp() override {
    HandlerTest::SetUp();
    // The stage count is set before any font, menu or built part is created in this fixture.
    scene->SetInitStageCount(5);
    font = root->CreateChildGeom("font", testing_text::kTableFontConstant, 0);
    ASSERT_NE(font, nullptr);
    menu = static_cast<ZWINGROUP*>(root->CreateChildGeom("Menu", ZWINGROUP::kClassConstant, 0));
    ASSERT_NE(menu, nullptr);
    handler->m_FrameTemplate = Ref(templ);
    handler->m_Font = Ref(font);
    // The colours differ by one per state, so a colour read back from a button or a label tells
    // which state it came from.
    for (int i = 0; i < ZWinGfxHandler::kStateColors; ++i) handler->m_StateColors[i] = 0xFF102030u + std::uint32_t(i);
    handler->m_pButtonText = "ok";
  }
  // The direct children of a group, first to last.
  static std::vector<ZGEOM*> Children(ZGROUP* group) {
    std::vector<ZGEOM*> out;
    // Walks the sibling chain, so the order is that of the group's child list, which need not be
    // the order of creation. An entry may be null if a node has no geom, which ChildrenOf checks.
    for (ZBaseGeom* r = group->GetFirstChild(); r; r = r->GetNextSibling()) out.push_back(r->GetGeom());
    return out;
  }
  template <class T>
  static std::vector<T*> ChildrenOf(ZGROUP* group) {
    std::vector<T*> out;
    for (ZGEOM* g : Children(group)) {
      // IsKindOf also accepts derived classes, and the static_cast is valid only after this check.
      if (g && g->IsKindOf<T>()) out.push_back(static_cast<T*>(g));
    }
    return out;
  }
  static ZVec3 PositionOf(const ZGEOM* geom) {
    ZVec3 p;
    geom->m_pBaseGeom->GetPosition(p);
    return p;
  }
  ZGEOM* font = nullptr;
  ZWINGROUP* menu = nullptr;
};

TEST_F(HandlerBuildTest, WithoutAFontNothingIsMade) {
  for (const ZGEOMREF fontRef : {ZGEOMREF(0), Ref(piece)}) {  // none, and a geom that is no font
    handler->m_Font = fontRef;
    EXPECT_EQ(handler->CreateText(menu, "abc", ZCHAROBJ::kClassConstant), nullptr);
    EXPECT_EQ(handler->CreateMultiLineText(menu, "abc", 100), nullptr);
    EXPECT_EQ(handler->CreateTextButton(menu, "abc", 3, 0x11), nullptr);
    EXPECT_EQ(handler->CreateDialog(menu, "abc", 1, 2, 100), nullptr);
    // The child count shows that the builders check the font before they attach anything, or
    // remove what they made.
    EXPECT_EQ(menu->GetChildCount(), 0);
  }
}

TEST_F(HandlerBuildTest, TextsShowTheirTextInTheFontAndTextColourWithoutALeadingPercent) {
  // Just one percent sign is removed, and only at the start: "%%a" shows as "%a" and "a%b" stays
  // as it is.
  const struct {
    const char* given;
    const char* shown;
  } cases[] = {{"%abc", "abc"}, {"abc", "abc"}, {"a%b", "a%b"}, {"%%a", "%a"}};
  for (const auto& c : cases) {
    ZCHAROBJ* text = handler->CreateText(menu, c.given, ZCHAROBJ::kClassConstant);
    ASSERT_NE(text, nullptr) << c.given;
    EXPECT_STREQ(text->GetText(), c.shown) << c.given;
    EXPECT_STREQ(text->m_pBaseGeom->GetName(), "Text");
    EXPECT_EQ(text->GetFont(), font);
    EXPECT_EQ(text->m_nColor, 0xFF102030u);
    ZLINEOBJ* lines = handler->CreateMultiLineText(menu, c.given, 40);
    ASSERT_NE(lines, nullptr) << c.given;
    EXPECT_STREQ(lines->GetRawText(), c.shown) << c.given;
    EXPECT_STREQ(lines->m_pBaseGeom->GetName(), "MultiLineText");
    // The width passed in becomes the wrap width. The single-line text above has no such
    // parameter.
    EXPECT_EQ(lines->m_nWrapWidth, 40);
    EXPECT_EQ(lines->m_nColor, 0xFF102030u);
  }
  // A class that is no text object makes nothing.
  const std::int32_t before = menu->GetChildCount();
  EXPECT_EQ(handler->CreateText(menu, "abc", ZWINPIC::kClassConstant), nullptr);
  EXPECT_EQ(menu->GetChildCount(), before);
}

TEST_F(HandlerBuildTest, ATextButtonRecoloursItsTextInEveryStateButToggledOn) {
  ZBUTTON* button = handler->CreateTextButton(menu, "%go", 42, 0x21);
  ASSERT_NE(button, nullptr);
  EXPECT_STREQ(button->m_pBaseGeom->GetName(), "TextButton");
  EXPECT_EQ(button->m_bColorMode, 1);
  for (int i = 0; i < ZWinGfxHandler::kStateColors; ++i)
    EXPECT_EQ(button->m_StateColors.colors[i], 0xFF102030u + std::uint32_t(i)) << i;
  EXPECT_EQ(button->GetCommand(), 42);
  EXPECT_EQ(button->GetState(), kControlNormal);
  EXPECT_TRUE(button->IsVisible());
  const std::vector<ZCHAROBJ*> texts = ChildrenOf<ZCHAROBJ>(button);
  ASSERT_EQ(texts.size(), 1u);
  ZCHAROBJ* label = texts[0];
  EXPECT_STREQ(label->GetText(), "go");
  // 0x2F is 101111 in binary, so of the six low state bits only bit 4 is clear. That is the state
  // in which the label is not recoloured.
  EXPECT_EQ(label->m_nStateMask, 0x2F);
  EXPECT_EQ(label->GetAlignment(), 0x21);
  // Colour mode shows each state in its colour.
  button->SetState(kControlFocused);
  // The focused state uses colour 2, so the low bytes must be 0x102032. The mask leaves the top
  // byte out of the comparison.
  EXPECT_EQ(label->m_nColor & 0xFFFFFFu, (0xFF102030u + 2) & 0xFFFFFFu);
  button->SetState(kControlNormal);
  // Going back to normal must restore colour 0, so the recolouring depends on the current state
  // and not on what was shown before.
  EXPECT_EQ(label->m_nColor & 0xFFFFFFu, 0x102030u);
}

// The frame is the wrap width plus 20 by the text height plus 40: 200 and one line of 15 give 220
// x 55. On the 640 x 480 screen the dialog then stands at (640 - 220) / 2 = 210 and (480 - 55) / 2
// = 212, rounded down. In the second case a word is 4 x 8 = 32 wide and two words with a space are
// 69, more than 40, so each word gets its own line.
TEST_F(HandlerBuildTest, ADialogLaysItsPartsOutAroundItsText) {
  struct Case {
    const char* text;
    std::int32_t width;
    float parentX, parentY;
    std::int32_t lines, frameW, frameH;
    float dialogX, dialogY;
  } const cases[] = {
      // One line is the font's height (15): frame 220 x 55.
      {"%yes", 200, 0, 0, 1, 220, 55, 210, 212},
      // Three lines of 15 wrapped to 40 pixels: frame 60 x 85; beside a parent at (100, 40).
      {"aaaa bbbb cccc", 40, 100, 40, 3, 60, 85, 240, 177},
      // A parent past the screen's edge: the dialog stays at 0, not far off the screen.
      {"yes", 200, 600, 0, 1, 220, 55, 0, 212},
  };
  for (const Case& c : cases) {
    // The menu is moved before the dialog is made, because CreateDialog takes the parent's
    // position into account at that moment.
    menu->SetPosition(ZVec3{c.parentX, c.parentY, 0.0f});
    ZPANEL* dialog = handler->CreateDialog(menu, c.text, 7, 9, c.width);
    ASSERT_NE(dialog, nullptr) << c.text;
    EXPECT_STREQ(dialog->m_pBaseGeom->GetName(), "Dialog");
    const ZVec3 at = PositionOf(dialog);
    EXPECT_EQ(at.x, c.dialogX) << c.text;
    EXPECT_EQ(at.y, c.dialogY) << c.text;

    const std::vector<ZLINEOBJ*> texts = ChildrenOf<ZLINEOBJ>(dialog);
    const std::vector<ZFRAME*> frames = ChildrenOf<ZFRAME>(dialog);
    const std::vector<ZBUTTON*> buttons = ChildrenOf<ZBUTTON>(dialog);
    ASSERT_EQ(texts.size(), 1u);
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(buttons.size(), 2u);
    ZLINEOBJ* message = texts[0];
    EXPECT_EQ(message->m_nLines, c.lines) << c.text;
    EXPECT_EQ(message->m_nWrapWidth, c.width);
    EXPECT_EQ(message->GetAlignment(), 0x44);
    const ZVec3 textAt = PositionOf(message);
    // The text stands at the middle of the frame, raised by 8 pixels. The halves are integer
    // divisions: a height of 55 gives 27 - 8 = 19 and 85 gives 42 - 8 = 34.
    EXPECT_EQ(textAt.x, float(c.frameW / 2)) << c.text;
    EXPECT_EQ(textAt.y, float(c.frameH / 2 - 8)) << c.text;
    EXPECT_EQ(textAt.z, 80.0f);

    EXPECT_EQ(frames[0]->m_nWidth, c.frameW) << c.text;
    EXPECT_EQ(frames[0]->m_nHeight, c.frameH) << c.text;
    EXPECT_EQ(PositionOf(frames[0]).z, 100.0f);

    // Buttons: the child groups come first, so find each by its command.
    const ZBUTTON* first = buttons[0]->GetCommand() == 7 ? buttons[0] : buttons[1];
    const ZBUTTON* second = first == buttons[0] ? buttons[1] : buttons[0];
    EXPECT_EQ(first->GetCommand(), 7);
    EXPECT_EQ(second->GetCommand(), 9);
    // The buttons stand 8 pixels to either side of the frame's middle and 12 above its lower edge:
    // a 220 x 55 frame puts them at x 102 and 118, y 43. Their alignments differ, so a swapped
    // pair would fail here even with the right commands.
    const struct {
      const ZBUTTON* button;
      float x;
      std::uint8_t alignment;
    } expect[] = {{first, float(c.frameW / 2 - 8), 0x21}, {second, float(c.frameW / 2 + 8), 0x22}};
    for (const auto& e : expect) {
      const ZVec3 p = PositionOf(e.button);
      EXPECT_EQ(p.x, e.x) << c.text;
      EXPECT_EQ(p.y, float(c.frameH - 12)) << c.text;
      EXPECT_EQ(p.z, 80.0f);
      const std::vector<ZCHAROBJ*> labels = ChildrenOf<ZCHAROBJ>(const_cast<ZBUTTON*>(e.button));
      ASSERT_EQ(labels.size(), 1u);
      // Both labels take the handler's one button text, so the buttons differ only by command,
      // place and alignment.
      EXPECT_STREQ(labels[0]->GetText(), "ok");
      EXPECT_EQ(labels[0]->GetAlignment(), e.alignment);
    }
    // The dialog is deleted with its parts before the menu moves for the next case.
    ZGEOM::DeleteGeom(dialog);
  }
}

TEST_F(HandlerBuildTest, ADialogWhosePartsCannotBeMadeGoesWhole) {
  // No frame template: the text was made, then the frame fails.
  handler->m_FrameTemplate = 0;
  // The message text already hangs under the new dialog when the frame fails, so the count of 0
  // proves that the whole dialog is removed and not just the missing part.
  EXPECT_EQ(handler->CreateDialog(menu, "yes", 1, 2, 100), nullptr);
  EXPECT_EQ(menu->GetChildCount(), 0);
  // A template that is no frame fails the same way.
  handler->m_FrameTemplate = Ref(piece);
  EXPECT_EQ(handler->CreateDialog(menu, "yes", 1, 2, 100), nullptr);
  EXPECT_EQ(menu->GetChildCount(), 0);
  // With the template back the same dialog is made.
  handler->m_FrameTemplate = Ref(templ);
  // The same handler succeeds once the template is valid again, so the failed attempts left
  // nothing behind in it. The menu then has one child, because the parts belong to the dialog and
  // not to the menu.
  EXPECT_NE(handler->CreateDialog(menu, "yes", 1, 2, 100), nullptr);
  EXPECT_EQ(menu->GetChildCount(), 1);
}

}  // namespace
}  // namespace vq
