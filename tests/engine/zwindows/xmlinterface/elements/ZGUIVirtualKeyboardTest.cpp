// The on-screen keyboard: read from menu text through the standard factory, its navigation over
// the grid and the function keys, typing into its text, the function keys, the highlights and
// the cursor, and the actions it hears from the menu system as an all-input receiver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/zwindows/text/ZLINEOBJ.h"
#include "engine/zwindows/xmlinterface/elements/ZElementHelpers.h"
#include "engine/zwindows/xmlinterface/elements/ZGUIVirtualKeyboard.h"
#include "engine/zwindows/xmlinterface/system/IMenuFactoryInterface.h"
#include "tests/engine/zwindows/xmlinterface/elements/ZTextEntryTestScene.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using Keyboard = ZGUIVirtualKeyboard;
constexpr std::int32_t kDown = Keyboard::kActionDown, kUp = Keyboard::kActionUp, kLeft = Keyboard::kActionLeft,
                       kRight = Keyboard::kActionRight, kSelect = Keyboard::kActionSelect;

std::vector<std::int32_t> Repeat(std::int32_t action, int count) { return std::vector<std::int32_t>(count, action); }
std::vector<std::int32_t> Then(std::vector<std::int32_t> a, const std::vector<std::int32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class VirtualKeyboardTest : public test::TextEntryTestScene {
 protected:
  // A keyboard "Pad" with the attributes, shown in the page.
  Keyboard* ShowKeyboard(const std::string& attributes = "") {
    auto* keyboard =
        Load<Keyboard>("<GuiElement Type=\"ZGUIVirtualKeyboard\" Name=\"Pad\" " + attributes + "/>", "Pad");
    EXPECT_NE(keyboard, nullptr) << attributes;
    if (!keyboard) return nullptr;
    ZGUILayout layout;
    keyboard->CreateViews(&layout, 50.0f, 60.0f, &builder, page);
    EXPECT_NE(keyboard->GetGroupView(), nullptr);
    return keyboard;
  }
  static void Press(Keyboard* keyboard, const std::vector<std::int32_t>& actions, std::int32_t argument = 0) {
    for (std::int32_t action : actions) keyboard->HandleAction(action, argument, nullptr);
  }
  static std::string ShownText(Keyboard* keyboard) {
    ZLINEOBJ* line = keyboard->m_pTextView ? GetFirstLineObject(keyboard->m_pTextView) : nullptr;
    const char* text = line ? line->GetText() : nullptr;
    return text ? text : "";
  }
};

// Records what its done key hands it, as the game's keyboards accept the text there.
class DoneKeyboard final : public ZGUIVirtualKeyboard {
 public:
  void Done(std::int32_t argument) override { done.push_back(std::to_string(argument) + ":" + GetText()); }
  std::vector<std::string> done;
};

// The game's side: a factory that makes its keyboard type.
class DoneKeyboardFactory final : public IMenuFactoryInterface {
 public:
  IGUIListInterface* GetListInterface(const char*) override { return nullptr; }
  IGUITableInterface* GetTableInterface(const char*) override { return nullptr; }
  IWindowInterface* CreateWindow(const char*, ZMenuElements*) override { return nullptr; }
  IGUIElement* CreateElement(const char* type) override {
    return std::string(type) == "DoneKeyboard" ? new DoneKeyboard : nullptr;
  }
};
DoneKeyboardFactory s_DoneKeyboards;

TEST_F(VirtualKeyboardTest, MenuTextMakesTheKeyboardWithItsAttributesAndBounds) {
  auto* plain = Load<Keyboard>("<GuiElement Type=\"ZGUIVirtualKeyboard\" Name=\"Plain\"/>", "Plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->m_nTextLimit, 16);
  EXPECT_EQ(plain->m_nPixelLimit, 0);
  EXPECT_TRUE(plain->m_Title.empty());
  auto* full = Load<Keyboard>(
      "<GuiElement Type=\"ZGUIVirtualKeyboard\" Name=\"Full\" Title=\"EnterName\" TextLimit=\"20\" "
      "PixelLimit=\"90\"/>",
      "Full");
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->m_Title, "EnterName");
  EXPECT_EQ(full->m_nTextLimit, 20);
  EXPECT_EQ(full->m_nPixelLimit, 90);

  test::ScopedLogCapture log;
  auto* huge = Load<Keyboard>("<GuiElement Type=\"ZGUIVirtualKeyboard\" Name=\"Huge\" TextLimit=\"5000\"/>", "Huge");
  ASSERT_NE(huge, nullptr);
  EXPECT_EQ(huge->m_nTextLimit, Keyboard::kMaxLength);
  EXPECT_TRUE(log.Contains("\"Huge\" asks for a TextLimit of 5000"));
}

TEST_F(VirtualKeyboardTest, DirectionsMoveOverTheGridAndWrapIntoTheFunctionKeys) {
  const struct {
    const char* what;
    std::vector<std::int32_t> actions;
    int area, column, row, key;
  } cases[] = {
      {"rows cycle down", Repeat(kDown, 9), Keyboard::kAreaGrid, 0, 1, 0},
      {"rows cycle up", {kUp}, Keyboard::kAreaGrid, 0, 7, 0},
      {"right along a row", Repeat(kRight, 9), Keyboard::kAreaGrid, 9, 0, 0},
      {"right from column 9 of row 5: delete", Then(Repeat(kDown, 5), Repeat(kRight, 10)), Keyboard::kAreaFunctions,
       9, 5, Keyboard::kKeyDelete},
      {"left from column 0 of row 7: done", {kUp, kLeft}, Keyboard::kAreaFunctions, 0, 7, Keyboard::kKeyDone},
      {"left from column 0 of row 2: space", {kDown, kDown, kLeft}, Keyboard::kAreaFunctions, 0, 2, 1},
      {"function keys cycle down", Then({kLeft}, Repeat(kDown, 5)), Keyboard::kAreaFunctions, 0, 0, 1},
      {"function keys cycle up", {kLeft, kUp}, Keyboard::kAreaFunctions, 0, 0, 3},
      {"right back keeps a row of the pair", Then(Repeat(kDown, 5), {kLeft, kRight}), Keyboard::kAreaGrid, 0, 5, 2},
      {"left back keeps a row of the pair", Then(Repeat(kDown, 5), {kLeft, kLeft}), Keyboard::kAreaGrid, 9, 5, 2},
      {"back beside another key: its first row", Then(Repeat(kDown, 5), {kLeft, kDown, kRight}), Keyboard::kAreaGrid,
       0, 6, 3},
      {"back beside another key from the left", {kLeft, kDown, kDown, kLeft}, Keyboard::kAreaGrid, 9, 4, 2},
      {"other actions do nothing", {128, 134, 'a'}, Keyboard::kAreaGrid, 0, 0, 0},
  };
  for (const auto& c : cases) {
    Keyboard* keyboard = ShowKeyboard();
    ASSERT_NE(keyboard, nullptr);
    Press(keyboard, c.actions);
    EXPECT_EQ(keyboard->m_nArea, c.area) << c.what;
    EXPECT_EQ(keyboard->m_nColumn, c.column) << c.what;
    EXPECT_EQ(keyboard->m_nRow, c.row) << c.what;
    EXPECT_EQ(keyboard->m_nFunctionKey, c.key) << c.what;
    // The highlights stand on the current key and function key.
    const ZVec3 key = PositionOf(keyboard->m_pKeyHighlight);
    EXPECT_EQ(key.x, Keyboard::kGridX + float(c.column) * Keyboard::kKeyStepX) << c.what;
    EXPECT_EQ(key.y, Keyboard::kGridY + float(c.row) * Keyboard::kKeyStepY) << c.what;
    EXPECT_EQ(PositionOf(keyboard->m_pFunctionHighlight).y, Keyboard::kFunctionY + 54.0f * float(c.key)) << c.what;
    keyboard->DestroyViews(&builder);
  }
}

TEST_F(VirtualKeyboardTest, KeysTypeIntoTheTextAndFunctionKeysActOnIt) {
  ASSERT_TRUE(registry.AddFactory(&s_DoneKeyboards));
  auto* keyboard = Load<DoneKeyboard>("<GuiElement Type=\"DoneKeyboard\" Name=\"Done\" TextLimit=\"4\"/>", "Done");
  ASSERT_NE(keyboard, nullptr);
  ZGUILayout layout;
  keyboard->CreateViews(&layout, 0.0f, 0.0f, &builder, page);
  ZWINGROUP* normal = keyboard->m_Backgrounds[Keyboard::kBackgroundNormal];
  ZWINGROUP* caps = keyboard->m_Backgrounds[Keyboard::kBackgroundCaps];
  ASSERT_TRUE(normal && caps);
  EXPECT_FALSE(IsHidden(normal));
  EXPECT_TRUE(IsHidden(caps));

  Press(keyboard, {kDown, kSelect});  // a
  // Caps (function key 0 beside row 1), then back to the grid at column 9 of row 1: J.
  Press(keyboard, {kLeft, kSelect, kLeft, kSelect});
  EXPECT_TRUE(IsHidden(normal));
  EXPECT_FALSE(IsHidden(caps));
  // Row 5 in caps: column 2 is 192.
  Press(keyboard, Then(Repeat(kDown, 4), Then(Repeat(kLeft, 7), {kSelect})));
  EXPECT_EQ(keyboard->GetText(), "aJ\xC3\x80");
  EXPECT_EQ(ShownText(keyboard), "aJ\xC3\x80");
  // Space (key 1), then a fifth character is beyond the limit of 4.
  Press(keyboard, {kLeft, kLeft, kLeft, kUp, kSelect, kRight, kSelect});
  EXPECT_EQ(keyboard->GetText(), "aJ\xC3\x80 ");
  // Delete (key 2) twice, then done (key 3) with the action's argument.
  Press(keyboard, {kLeft, kDown, kSelect, kSelect, kDown, kSelect}, 7);
  EXPECT_EQ(keyboard->GetText(), "aJ");
  EXPECT_EQ(keyboard->done, (std::vector<std::string>{"7:aJ"}));

  // Without space allowed the space key types nothing.
  keyboard->m_bSpaceAllowed = false;
  Press(keyboard, {kUp, kUp, kSelect});
  EXPECT_EQ(keyboard->m_nFunctionKey, Keyboard::kKeySpace);
  EXPECT_EQ(keyboard->GetText(), "aJ");
  keyboard->DestroyViews(&builder);
}

TEST_F(VirtualKeyboardTest, PressedKeysFlashAndTheCursorBlinksAtTheTextEnd) {
  SetFrameSeconds(0.125f);
  Keyboard* keyboard = ShowKeyboard("PixelLimit=\"30\"");
  ASSERT_NE(keyboard, nullptr);
  EXPECT_TRUE(IsHidden(keyboard->m_pKeyHighlight));
  EXPECT_TRUE(IsHidden(keyboard->m_pFunctionHighlight));
  Press(keyboard, {kDown, kSelect});
  EXPECT_FALSE(IsHidden(keyboard->m_pKeyHighlight)) << "flashes for 0.2 s";
  keyboard->Tick(false);
  EXPECT_FALSE(IsHidden(keyboard->m_pKeyHighlight));
  keyboard->Tick(false);
  EXPECT_TRUE(IsHidden(keyboard->m_pKeyHighlight));
  Press(keyboard, {kLeft, kDown, kDown, kSelect});  // delete
  EXPECT_FALSE(IsHidden(keyboard->m_pFunctionHighlight));
  keyboard->Tick(false);
  keyboard->Tick(false);
  EXPECT_TRUE(IsHidden(keyboard->m_pFunctionHighlight));
  EXPECT_EQ(keyboard->GetLength(), 0);

  // PixelLimit: letters advance 8 pixels, below 30 three fit; the cursor 12 pixels left of the
  // shown text's end.
  keyboard->SetText("abcdef");
  EXPECT_EQ(keyboard->GetLength(), 6);
  EXPECT_EQ(keyboard->GetText(), "abcdef");
  EXPECT_EQ(ShownText(keyboard), "def");
  EXPECT_EQ(PositionOf(keyboard->m_pCursorView).x, Keyboard::kTextX + 24.0f - 12.0f);

  // The cursor: shown 0.3 s, hidden 0.1 s; the four frames above left it shown anew for 0.3 s.
  std::vector<bool> hidden;
  for (int frame = 0; frame < 6; ++frame) {
    keyboard->Tick(false);
    hidden.push_back(IsHidden(keyboard->m_pCursorView));
  }
  EXPECT_EQ(hidden, (std::vector<bool>{false, false, true, false, false, false}));

  // A text beyond 256 code points is cut, with a line naming the keyboard.
  test::ScopedLogCapture log;
  std::string many;
  for (int i = 0; i < 300; ++i) many += "\xC3\xA9";
  keyboard->SetText(many.c_str());
  EXPECT_EQ(keyboard->GetLength(), Keyboard::kMaxLength);
  EXPECT_EQ(keyboard->GetText(), many.substr(0, 2 * Keyboard::kMaxLength));
  EXPECT_TRUE(log.Contains("\"Pad\" is given a text of more than 256 characters"));
  keyboard->DestroyViews(&builder);
}

TEST_F(VirtualKeyboardTest, TheMenuSystemsActionsReachItOnlyWhileItIsShown) {
  Keyboard* keyboard = ShowKeyboard();
  ASSERT_NE(keyboard, nullptr);
  // No button has the focus: every action goes to the all-input receivers.
  system->OnAction(kDown);
  system->OnAction(kSelect);
  EXPECT_EQ(keyboard->m_nRow, 1);
  EXPECT_EQ(keyboard->GetText(), "a");
  ZWINGROUP* group = keyboard->GetGroupView();
  keyboard->DestroyViews(&builder);
  EXPECT_EQ(group->GetBaseGeom()->GetParentGroup(), builder.GetPool(ZMenuViewBuilder::kPoolGroups));
  for (ZWINGROUP* background : keyboard->m_Backgrounds) EXPECT_EQ(background, nullptr);
  system->OnAction(kSelect);
  EXPECT_EQ(keyboard->GetText(), "a") << "no longer a receiver";

  // Shown again, its state starts anew.
  ZGUILayout layout;
  keyboard->CreateViews(&layout, 0.0f, 0.0f, &builder, page);
  EXPECT_EQ(keyboard->m_nRow, 0);
  EXPECT_EQ(keyboard->GetLength(), 0);
  keyboard->DestroyViews(&builder);
}

}  // namespace
}  // namespace vq
