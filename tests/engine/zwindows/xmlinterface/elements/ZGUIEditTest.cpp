// The edit field: read from menu text through the standard factory, its character rules, the
// password form, the UTF-8 text, the 255-character bound, PixelLimit and the caret, and the
// characters the window manager hands its focused button.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/zwindows/manager/ZWindowEvent.h"
#include "engine/zwindows/text/ZCHAROBJ.h"
#include "engine/zwindows/text/ZLINEOBJ.h"
#include "engine/zwindows/xmlinterface/elements/ZElementHelpers.h"
#include "engine/zwindows/xmlinterface/elements/ZGUIEdit.h"
#include "engine/zwindows/xmlinterface/elements/ZOpenWindow.h"
#include "engine/zwindows/xmlinterface/system/IWindowInterface.h"
#include "tests/engine/zwindows/xmlinterface/elements/ZTextEntryTestScene.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Every text of the text objects below the group, at any depth.
void CollectTexts(ZGROUP* group, std::vector<std::string>& out) {
  for (ZBaseGeom* c = group->GetFirstChild(); c; c = c->GetNextSibling()) {
    ZGEOM* geom = c->GetGeom();
    if (!geom) continue;
    if (geom->IsKindOf<ZCHAROBJ>()) {
      if (const char* text = static_cast<ZCHAROBJ*>(geom)->GetText()) out.emplace_back(text);
    }
    if (geom->IsKindOf<ZGROUP>()) CollectTexts(static_cast<ZGROUP*>(geom), out);
  }
}

class EditTest : public test::TextEntryTestScene {
 protected:
  // An edit field "Field" with the attributes (markup text), its views shown in the page.
  ZGUIEdit* ShowField(const std::string& attributes) {
    auto* edit = Load<ZGUIEdit>("<GuiElement Type=\"ZGuiEdit\" Name=\"Field\" " + attributes + "/>", "Field");
    EXPECT_NE(edit, nullptr) << attributes;
    if (!edit) return nullptr;
    ZGUILayout layout;
    edit->CreateViews(&layout, 10.0f, 40.0f, &builder, page);
    EXPECT_NE(edit->GetButtonView(), nullptr);
    return edit;
  }
  static void Type(ZGUIEdit* edit, const std::vector<std::int32_t>& codes) {
    for (std::int32_t code : codes) edit->HandleAction(code, 0, nullptr);
  }
  static std::vector<std::int32_t> Codes(const char* text) {
    std::vector<std::int32_t> codes;
    for (const char* c = text; *c; ++c) codes.push_back(std::int32_t(static_cast<unsigned char>(*c)));
    return codes;
  }
  // The texts of the lines that show the field's text.
  static std::vector<std::string> Shown(ZGUIEdit* edit) {
    std::vector<std::string> texts;
    for (int i = 0; i < edit->m_nTextLines; ++i) {
      const char* text = edit->m_TextLines[i]->GetText();
      texts.push_back(text ? text : "");
    }
    return texts;
  }
};

TEST_F(EditTest, MenuTextMakesTheFieldWithItsAttributesAndBounds) {
  auto* plain = Load<ZGUIEdit>("<GuiElement Type=\"ZGuiEdit\" Name=\"Plain\"/>", "Plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_STREQ(plain->m_Cursor, "");
  EXPECT_EQ(plain->m_nTextLimit, 32);
  EXPECT_EQ(plain->m_nPixelLimit, 0);
  EXPECT_FALSE(plain->m_bPassword);
  EXPECT_TRUE(plain->m_InfoText.empty());
  EXPECT_TRUE(plain->m_bDisableAnimateAlpha);
  EXPECT_FALSE(plain->m_bUseCharList);

  auto* full = Load<ZGUIEdit>(
      "<GuiElement Type=\"ZGuiEdit\" Name=\"Full\" Cursor=\"Caret\" TextLimit=\"12\" PixelLimit=\"60\" "
      "Password=\"True\" InfoText=\"%Name\" DisableAnimateAlpha=\"False\" UseCharList=\"True\"/>",
      "Full");
  ASSERT_NE(full, nullptr);
  EXPECT_STREQ(full->m_Cursor, "Caret");
  EXPECT_EQ(full->m_nTextLimit, 12);
  EXPECT_EQ(full->m_nPixelLimit, 60);
  EXPECT_TRUE(full->m_bPassword);
  EXPECT_EQ(full->m_InfoText, "%Name");
  EXPECT_FALSE(full->m_bDisableAnimateAlpha);
  EXPECT_TRUE(full->m_bUseCharList);

  // Password is on only for the exact text "True".
  auto* lower = Load<ZGUIEdit>("<GuiElement Type=\"ZGuiEdit\" Name=\"Lower\" Password=\"true\"/>", "Lower");
  ASSERT_NE(lower, nullptr);
  EXPECT_FALSE(lower->m_bPassword);

  // A TextLimit beyond the text's room, or below 0, is bounded with a line naming the field.
  const struct {
    const char* limit;
    std::int32_t used;
  } limits[] = {{"255", 255}, {"256", 255}, {"100000", 255}, {"-4", 0}};
  for (const auto& c : limits) {
    test::ScopedLogCapture log;
    const std::string name = std::string("Limit") + c.limit;
    auto* edit = Load<ZGUIEdit>(
        "<GuiElement Type=\"ZGuiEdit\" Name=\"" + name + "\" TextLimit=\"" + c.limit + "\"/>", name.c_str());
    ASSERT_NE(edit, nullptr) << c.limit;
    EXPECT_EQ(edit->m_nTextLimit, c.used) << c.limit;
    EXPECT_EQ(log.Contains("\"" + name + "\" asks for a TextLimit"), c.used != std::atoi(c.limit)) << c.limit;
  }
}

TEST_F(EditTest, TypedCodesFollowTheCharacterRules) {
  const std::int32_t kBack = ZGUIEdit::kBackspace;
  const struct {
    const char* attributes;
    std::vector<std::int32_t> codes;
    const char* text;   // UTF-8
    const char* shown;  // UTF-8
  } cases[] = {
      {"TextLimit=\"3\"", Codes("abcd"), "abc", "abc"},
      {"", {kBack}, "", ""},
      {"", {'a', 'b', kBack}, "a", "a"},
      {"", Codes(" a b"), "a b", "a b"},
      {"", {' ', ' ', 'x', ' '}, "x ", "x "},
      // Without the list only 32..122: not the window actions' codes, no Latin-1 letters.
      {"", {31, '{', '|', '}', '~', 127, 134, 233, 'z', 0x20AC}, "z", "z"},
      // With the list only its codes, Latin-1 letters shown as UTF-8.
      {"UseCharList=\"True\"", {233, 123, '.', 191, 'Q', 223, 0x20AC, ' ', '5'}, "\xC3\xA9\xC2\xBFQ\xC3\x9F 5",
       "\xC3\xA9\xC2\xBFQ\xC3\x9F 5"},
      {"UseCharList=\"True\" TextLimit=\"2\"", {233, 232, 231}, "\xC3\xA9\xC3\xA8", "\xC3\xA9\xC3\xA8"},
      // A password field: letters, digits and its marks, each shown as '*'.
      {"Password=\"True\"", Codes("ab"), "ab", "**"},
      {"Password=\"True\"", Codes("a%<b^`\\?"), "a%b\\?", "*****"},
      {"Password=\"True\" UseCharList=\"True\"", {'k', 233, '#', '!'}, "k#!", "***"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "Rule" + std::to_string(n++);
    auto* edit = Load<ZGUIEdit>("<GuiElement Type=\"ZGuiEdit\" Name=\"" + name + "\" " + c.attributes + "/>",
                                name.c_str());
    ASSERT_NE(edit, nullptr) << c.attributes;
    ZGUILayout layout;
    edit->CreateViews(&layout, 0.0f, 0.0f, &builder, page);
    ASSERT_GT(edit->m_nTextLines, 0) << c.attributes;
    Type(edit, c.codes);
    EXPECT_EQ(edit->GetText(), c.text) << name << " " << c.attributes;
    for (const std::string& shown : Shown(edit)) EXPECT_EQ(shown, c.shown) << name << " " << c.attributes;
    edit->DestroyViews(&builder);
  }
}

TEST_F(EditTest, PasswordTextReachesNoViewAndNoLogLine) {
  test::ScopedLogCapture log;
  ZGUIEdit* edit = ShowField("Password=\"True\" InfoText=\"%PIN\" Cursor=\"Missing\" TextLimit=\"900\"");
  ASSERT_NE(edit, nullptr);
  Type(edit, Codes("hunter2"));
  EXPECT_EQ(edit->GetText(), "hunter2");
  edit->SetText((std::string("swordfish") + std::string(300, 'x')).c_str());
  EXPECT_EQ(edit->GetLength(), ZGUIEdit::kMaxTextLength);
  EXPECT_EQ(edit->GetText().substr(0, 9), "swordfish");
  for (const std::string& shown : Shown(edit)) EXPECT_EQ(shown, std::string(255, '*'));

  // The label stays on the button's lines; no text object anywhere holds the password.
  std::vector<std::string> texts = LineTexts(edit->GetButtonView());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "PIN"), texts.end());
  std::vector<std::string> everyText;
  CollectTexts(root, everyText);
  EXPECT_GE(everyText.size(), 3u);
  for (const std::string& text : everyText) {
    EXPECT_EQ(text.find("swordfish"), std::string::npos) << text;
    EXPECT_EQ(text.find("hunter"), std::string::npos) << text;
  }
  edit->DestroyViews(&builder);

  // What went wrong is logged, naming the field, without its text.
  EXPECT_TRUE(log.Contains("\"Field\" asks for a TextLimit of 900"));
  EXPECT_TRUE(log.Contains("\"Field\" finds no caret graphic \"Missing\""));
  EXPECT_TRUE(log.Contains("\"Field\" is given a text of more than 255 characters"));
  for (const std::string& line : log.Lines()) {
    EXPECT_EQ(line.find("swordfish"), std::string::npos) << line;
    EXPECT_EQ(line.find("hunter"), std::string::npos) << line;
    EXPECT_EQ(line.find("xxxx"), std::string::npos) << line;
  }
}

TEST_F(EditTest, TextIsUtf8AndBoundedTo255Characters) {
  ZGUIEdit* edit = ShowField("TextLimit=\"1000\" UseCharList=\"True\"");
  ASSERT_NE(edit, nullptr);
  // UTF-8 in and out: one character per code point, whatever its byte count.
  edit->SetText("Zo\xC3\xAB\xE2\x82\xAC!");
  EXPECT_EQ(edit->GetLength(), 5);
  EXPECT_EQ(edit->GetText(), "Zo\xC3\xAB\xE2\x82\xAC!");
  for (const std::string& shown : Shown(edit)) EXPECT_EQ(shown, "Zo\xC3\xAB\xE2\x82\xAC!");
  Type(edit, {ZGUIEdit::kBackspace, ZGUIEdit::kBackspace, 246});
  EXPECT_EQ(edit->GetText(), "Zo\xC3\xAB\xC3\xB6");

  // Typing stops at 255 characters of multi-byte letters, whatever the limit read.
  edit->SetText("");
  Type(edit, std::vector<std::int32_t>(300, 233));
  EXPECT_EQ(edit->GetLength(), 255);
  std::string expected;
  for (int i = 0; i < 255; ++i) expected += "\xC3\xA9";
  EXPECT_EQ(edit->GetText(), expected);
  for (const std::string& shown : Shown(edit)) EXPECT_EQ(shown, expected);
  // One line, however long: the lines do not wrap.
  for (int i = 0; i < edit->m_nTextLines; ++i) EXPECT_EQ(edit->m_TextLines[i]->m_nLines, 1);

  test::ScopedLogCapture log;
  edit->SetText(std::string(256, 'a').c_str());
  EXPECT_EQ(edit->GetLength(), 255);
  EXPECT_TRUE(log.Contains("\"Field\" is given a text of more than 255 characters"));
  edit->DestroyViews(&builder);
}

TEST_F(EditTest, PixelLimitShowsTheEndThatFitsAndTheCaretStandsAtItsEnd) {
  // Letters advance 8 pixels: below 30 pixels three of them fit.
  ZGUIEdit* edit = ShowField("PixelLimit=\"30\" Cursor=\"Caret\"");
  ASSERT_NE(edit, nullptr);
  ZWINGROUP* caret = edit->GetCaretView();
  ASSERT_NE(caret, nullptr);
  EXPECT_EQ(caret->GetBaseGeom()->GetParentGroup(), edit->GetButtonView());
  const struct {
    const char* typed;
    const char* shown;
  } cases[] = {{"ab", "ab"}, {"abc", "abc"}, {"abcd", "bcd"}, {"abcdefg", "efg"}};
  for (const auto& c : cases) {
    edit->SetText(c.typed);
    for (const std::string& shown : Shown(edit)) EXPECT_EQ(shown, c.shown) << c.typed;
    const ZVec3 line = PositionOf(edit->m_TextLines[0]);
    const ZVec3 at = PositionOf(caret);
    EXPECT_EQ(at.x, line.x + 8.0f * float(std::strlen(c.shown)) - 11.0f) << c.typed;
    EXPECT_EQ(at.y, line.y - 20.0f) << c.typed;
  }

  // The layout: 100 x 20 without a button graphic, the button at every end; the graphic's
  // size with one.
  ZGUILayout layout;
  auto* round = Load<ZGUIEdit>("<GuiElement Type=\"ZGuiEdit\" Name=\"Round\" ButtonGraphic=\"Round\"/>", "Round");
  ASSERT_NE(round, nullptr);
  round->CreateViews(&layout, 0.0f, 0.0f, &builder, page);
  EXPECT_EQ(layout.width, 40.0f);
  EXPECT_EQ(layout.height, 24.0f);
  round->DestroyViews(&builder);
  edit->DestroyViews(&builder);
  edit->CreateViews(&layout, 0.0f, 0.0f, &builder, page);
  EXPECT_EQ(layout.width, 100.0f);
  EXPECT_EQ(layout.height, 20.0f);
  EXPECT_EQ(layout.top, edit->GetButtonView());
  EXPECT_EQ(layout.right, edit->GetButtonView());
  EXPECT_TRUE(layout.linkable);
  // Every view goes back: the caret to its pool, the button with its lines.
  edit->DestroyViews(&builder);
  EXPECT_EQ(caret->GetBaseGeom()->GetParentGroup(), builder.GetPool(ZMenuViewBuilder::kPoolGraphic));
  EXPECT_EQ(edit->GetButtonView(), nullptr);
}

TEST_F(EditTest, InfoTextStandsOnTheButtonAndTheTextBesideIt) {
  ZGUIEdit* edit = ShowField("InfoText=\"%Name\" DisableAnimateAlpha=\"False\"");
  ASSERT_NE(edit, nullptr);
  ZBUTTON* button = edit->GetButtonView();
  edit->SetText("Kim");
  ASSERT_EQ(edit->m_nTextLines, 2);
  ZLINEOBJ* label = GetFirstLineObject(button);
  ASSERT_NE(label, nullptr);
  EXPECT_STREQ(label->GetText(), "Name");
  for (int i = 0; i < edit->m_nTextLines; ++i) {
    ZLINEOBJ* line = edit->m_TextLines[i];
    EXPECT_EQ(line->GetBaseGeom()->GetParentGroup(), button);
    EXPECT_STREQ(line->GetText(), "Kim");
    EXPECT_EQ(PositionOf(line).x, PositionOf(label).x + 2.0f * label->GetBaseGeom()->GetSize().x + 5.0f);
    EXPECT_TRUE(line->m_nWinFlags & ZMenuViewBuilder::kAnimateAlphaFlag);
  }
  edit->DestroyViews(&builder);
  EXPECT_EQ(edit->m_nTextLines, 0);
}

TEST_F(EditTest, TheCaretBlinksOnlyWhileTheFieldHasTheFocus) {
  SetFrameSeconds(0.125f);
  ZGUIEdit* edit = ShowField("Cursor=\"Caret\"");
  ASSERT_NE(edit, nullptr);
  EXPECT_FALSE(IsHidden(edit->GetCaretView()));
  edit->Tick(false);
  EXPECT_TRUE(IsHidden(edit->GetCaretView())) << "not focused: hidden";
  edit->Tick(false);
  EXPECT_TRUE(IsHidden(edit->GetCaretView()));

  ASSERT_TRUE(edit->SetFocus(false));
  ASSERT_EQ(system->GetFocusedElement(), edit);
  // Focused: the timer runs down from 0.3 s; at 0 the caret shows for 0.3 s, hides for 0.1 s.
  std::vector<bool> hidden;
  for (int frame = 0; frame < 8; ++frame) {
    edit->Tick(false);
    hidden.push_back(IsHidden(edit->GetCaretView()));
  }
  EXPECT_EQ(hidden, (std::vector<bool>{true, true, false, false, false, true, false, false}));
  edit->DestroyViews(&builder);
}

// A typed character reaches the field as the window manager delivers it: a key-down event
// bubbling from the focused button to the menu window, whose menu system hands the code to the
// focused element.
TEST_F(EditTest, KeyEventsFromTheWindowManagerTypeIntoTheFocusedField) {
  ZGUIEdit* edit = ShowField("TextLimit=\"5\"");
  ASSERT_NE(edit, nullptr);
  ASSERT_TRUE(edit->SetFocus(false));
  ZGEOM* focus = windows->GetFocus();
  ASSERT_EQ(focus, edit->GetButtonView());
  for (std::int32_t code : std::vector<std::int32_t>{'K', 'i', 'm', ZGUIEdit::kBackspace, 'a'}) {
    windows->SendEvent(kWinEventKeyDown, std::uint64_t(code), 0, focus);
    windows->SendEvent(kWinEventKeyUp, std::uint64_t(code), 0, focus);
  }
  EXPECT_EQ(edit->GetText(), "Kia");
  for (const std::string& shown : Shown(edit)) EXPECT_EQ(shown, "Kia");
  edit->DestroyViews(&builder);
}

// The demo's options window: the main menu opens it, and its profile name is an edit field.
TEST_F(EditTest, TheDemoOptionsWindowHoldsAProfileNameField) {
  for (const char* file : {"MenuCommon.xml", "MenuFrontend.xml"}) {
    std::ifstream in(test::SourceDir() + "/demo/menu/" + file, std::ios::binary);
    ASSERT_TRUE(in) << file;
    std::stringstream text;
    text << in.rdbuf();
    LoadMenuText(text.str(), file);
  }
  auto* open = dynamic_cast<ZOpenWindow*>(registry.FindElement("ShowOptions"));
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->m_Window, "OptionsDemo");
  EXPECT_EQ(open->m_nAlignment, IGUIElement::kAlignCenter) << "the shared button template applies";
  EXPECT_NE(registry.FindWindow("OptionsDemo"), nullptr);
  auto* field = dynamic_cast<ZGUIEdit*>(registry.FindElement("ProfileName"));
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->m_nTextLimit, 16);
  EXPECT_TRUE(field->m_bUseCharList);

  ZGUILayout layout;
  field->CreateViews(&layout, 0.0f, 0.0f, &builder, page);
  Type(field, {'J', 'o', 233, ' ', '1', '.'});
  EXPECT_EQ(field->GetText(), "Jo\xC3\xA9 1");
  EXPECT_STREQ(GetFirstLineObject(field->GetButtonView())->GetText(), "Profile name:");
  EXPECT_EQ(field->m_pColorSet, registry.FindColorSet("Default"));
  field->DestroyViews(&builder);
}

}  // namespace
}  // namespace vq
