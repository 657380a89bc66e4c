// Option elements (toggles, check boxes, sliders) made by the standard factory from menu XML,
// bound to the default options store, shown through the view builder of the element test
// scene and driven through the menu system's window stack.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/zwindows/controls/ZSlider.h"
#include "engine/zwindows/windows/ZWINDOW.h"
#include "engine/zwindows/windows/ZWINPIC.h"
#include "engine/zwindows/xmlinterface/elements/ZCheckBox.h"
#include "engine/zwindows/xmlinterface/elements/ZCloseWindow.h"
#include "engine/zwindows/xmlinterface/elements/ZGUISlider.h"
#include "engine/zwindows/xmlinterface/elements/ZGUIToggle.h"
#include "engine/zwindows/xmlinterface/elements/ZTextBlock.h"
#include "engine/zwindows/xmlinterface/elements/ZToggleText.h"
#include "engine/zwindows/xmlinterface/system/IMenuFactoryInterface.h"
#include "engine/zwindows/xmlinterface/system/IMenuSystemLinks.h"
#include "engine/zwindows/xmlinterface/system/ZGUIXMLReader2.h"
#include "engine/zwindows/xmlinterface/system/ZStandardWindow.h"
#include "engine/zwindows/xmlinterface/system/ZXMLGUISystem.h"
#include "tests/engine/zwindows/xmlinterface/elements/ElementTestScene.h"
#include "tests/engine/zwindows/xmlinterface/options/OptionsTestRig.h"

namespace vq {
namespace {

// The registry of a game: it hands out the test's options store.
class OptionsRegistry final : public ZMenuElements {
 public:
  // Null until the fixture sets the store. The registry only passes the pointer on; the store
  // belongs to the options rig.
  IOptionsInterface* GetOptions() override { return store; }
  IOptionsInterface* store = nullptr;
};

// Records the interface sounds started; the rest does nothing.
class SoundLinks final : public IMenuSystemLinks {
 public:
  void SetWorldPaused(bool) override {}
  void SetSoundPaused(bool) override {}
  void SetMusicPaused(const char*, bool, float) override {}
  void ReleaseLevelSound(const char*) override {}
  // Keeps the indices in the order they were played and reports success, so a test can check both
  // which sounds were started and how many.
  bool PlayInterfaceSound(int index) override {
    sounds.push_back(index);
    return true;
  }
  void SetCursorValue(float) override {}
  bool IsMouseSwitchOff() const override { return false; }
  std::vector<int> sounds;
};

// A standard window shown in a window group of the test: a menu system that no scene has set
// up has no level groups to show its windows in.
class GroupWindow final : public ZStandardWindow {
 public:
  void CreateViews(ZMenuViewBuilder* builder, bool firstOpen, ZWINGROUP* parent, bool setDefaultFocus) override {
    // A parent that is given wins; only a null one is replaced by the test's group.
    ZStandardWindow::CreateViews(builder, firstOpen, parent ? parent : group, setDefaultFocus);
  }
  ZWINGROUP* group = nullptr;
};

// Answers only requests for a "Standard" window and returns null for the rest, so the elements of
// the menu files still come from the standard factory.
class GroupWindowFactory final : public IMenuFactoryInterface {
 public:
  IGUIListInterface* GetListInterface(const char*) override { return nullptr; }
  IGUITableInterface* GetTableInterface(const char*) override { return nullptr; }
  IWindowInterface* CreateWindow(const char* type, ZMenuElements*) override {
    if (std::strcmp(type, "Standard") != 0) return nullptr;
    auto* window = new GroupWindow;
    // The group is copied into the window when it is made, so the factory's own group has to be
    // set before a menu file is loaded.
    window->group = group;
    return window;
  }
  IGUIElement* CreateElement(const char*) override { return nullptr; }
  ZWINGROUP* group = nullptr;
};

// The colour set and the check box graphics every menu file of these tests starts with.
constexpr const char* kMenuHead = R"(
<ColorSetDefinition Name="Default" NormalColor="0xFF101010" FocusColor="0xFF202020" DisableColor="0xFF303030"/>
<ButtonGraphicDefinition Name="Ticked" W="20" H="20">
  <GraphicElement Name="TickMark"><Type Value="Normal"/><Type Value="Focus"/></GraphicElement>
</ButtonGraphicDefinition>
<ButtonGraphicDefinition Name="Unticked" W="20" H="20">
  <GraphicElement Name="EmptyBox"><Type Value="Normal"/><Type Value="Focus"/></GraphicElement>
</ButtonGraphicDefinition>
)";

// The element scene with the store of one start of the game (every volume 100), a registry
// that hands the store out, a menu system over it, slider templates whose value label sits in
// a group of its own, and the check box pictures "TickMark" and "EmptyBox".
class OptionElementsTest : public test::ElementTestScene, public test::OptionsRig {
 protected:
  // The slider test ends with Volume, Quality and Eax all on show, so three sliders have to be
  // available at once.
  static constexpr int kPoolSliders = 3;

  // Builds the scene in dependent steps: first the options store, then the registry and window
  // factory that hand things out, then the pooled templates, and last the menu system that is tied
  // to the registry and the view builder.
  OptionElementsTest() {
    // The result is kept and not asserted here, because ASSERT macros cannot be used in a
    // constructor. SetUp turns a failure into a failed test before its body runs.
    prepared = Prepare(prepareError);
    Start();
    m_pOptions->ReadMainIni();
    menus.store = m_pOptions.get();
    // The links in place before are remembered so that the destructor can put them back.
    previousLinks = SetMenuSystemLinks(&links);

    window = MakeWindowGroup();
    // Set before the factory is registered, since each window takes its group from here.
    windowFactory.group = window;
    menus.AddFactory(&windowFactory);

    ZWINGROUP* sliders = builder.GetPool(ZMenuViewBuilder::kPoolSliders);
    // Without a slider pool the loop does nothing; the tests then fail on their checks for a null
    // slider view.
    for (int i = 0; sliders && i < kPoolSliders; ++i) {
      auto* slider = MakeObject<ZSlider>(sliders, "slider");
      MakeObject<ZBUTTON>(slider, "thumb")->OnInitStage0();
      // SliderValue finds the label through this group's name, so the two have to stay the same.
      auto* values = MakeObject<ZWINGROUP>(slider, "values");
      auto* label = MakeObject<ZLINEOBJ>(values, "value");
      label->SetFont(builder.GetFont(IGUIElement::kFontMenu));
      slider->OnInitStage0();
      slider->AddLabel(label);
    }
    ZWINGROUP* pictures = builder.GetPool(ZMenuViewBuilder::kPoolButtonGraphic);
    // These names match the GraphicElement names in kMenuHead. A check box borrows its picture
    // from this pool by that name, so a picture renamed in one place only would no longer be
    // found.
    for (const char* name : {"TickMark", "EmptyBox"}) MakeObject<ZWINPIC>(pictures, name);

    LinkXMLGUISystem();
    auto* menu = static_cast<ZWINDOW*>(windows->CreateChildGeom("menu", ZWINDOW::kClassConstant, 0));
    menu->m_WindowsRef = Ref(windows);
    const ZRoutClassEntry* entry = FindRoutClass(GetRoutClassRegistry(), "ZXMLGUISystem");
    // The menu system is created through its class entry, found by name. If the class is not
    // registered the pointer stays null, and SetUp stops the test.
    system = entry ? static_cast<ZXMLGUISystem*>(entry->Create()) : nullptr;
    if (system && menu->AttachEvent(system)) {
      // The menu system and the registry refer to each other: the system looks up its windows and
      // elements in menus, and menus knows the system in turn. The destructor cuts the second
      // link.
      system->SetElements(&menus);
      system->SetViewBuilder(&builder);
      menus.SetGUISystem(system);
    }
  }
  ~OptionElementsTest() override {
    // Both pointers are undone while their targets still exist. The links object is a member of
    // this fixture, so leaving it installed would leave a dangling pointer for the next test.
    menus.SetGUISystem(nullptr);
    SetMenuSystemLinks(previousLinks);
  }
  void SetUp() override {
    ASSERT_TRUE(prepared) << prepareError;
    ASSERT_TRUE(templatesFound);
    ASSERT_NE(system, nullptr);
  }

  // Reads the menu file text (after the common head) into the registry.
  bool Load(const std::string& body) {
    const std::string text = std::string(kMenuHead) + body;
    // The buffer holds exactly the characters of the text without a terminating zero; the reader
    // gets the length with it. The file name passed below is the one that the log checks for bad
    // menu data look for.
    std::vector<char> buffer(text.begin(), text.end());
    ZGUIXMLReader2 reader;
    return reader.LoadText("Menu/options.xml", buffer.data(), buffer.size(), &menus);
  }
  // Loads one element in a window of its own and returns it.
  template <class T>
  T* LoadElement(const std::string& element) {
    // Each call adds another window and element to the same registry; what was loaded before stays
    // there.
    EXPECT_TRUE(Load("<Window Name=\"Holder\"><Navigation>" + element + "</Navigation></Window>"));
    // The element just made is the last one in the registry, so its name is read from there and
    // then looked up. Elements loaded in one test should therefore have different names.
    IGUIElement* made = menus.GetCount() > 0 ? menus.FindElement(LastElementName().c_str()) : nullptr;
    EXPECT_NE(made, nullptr);
    // Null if the factory made an element of another class, so callers check the result before
    // using it.
    return dynamic_cast<T*>(made);
  }
  template <class T>
  T* Element(const char* name) {
    // A missing name and an element of the wrong class both end up as null and are reported with
    // the name.
    auto* element = dynamic_cast<T*>(menus.FindElement(name));
    EXPECT_NE(element, nullptr) << name;
    return element;
  }
  ZGUILayout Show(IGUIElement* element) {
    ZGUILayout layout;
    element->CreateViews(&layout, 0.0f, 0.0f, &builder, window);
    return layout;
  }
  // The first text line's text of the button (its lines all show the same).
  static std::string ButtonText(ZWINGROUP* button) {
    const std::vector<std::string> texts = LineTexts(button);
    return texts.empty() ? std::string("<no line>") : texts.front();
  }
  // The direct child of that name, or null.
  static ZGEOM* ChildNamed(ZGROUP* group, const char* name) {
    for (ZBaseGeom* c = group ? group->GetFirstChild() : nullptr; c; c = c->GetNextSibling())
      if (std::strcmp(c->GetName(), name) == 0) return c->GetGeom();
    return nullptr;
  }
  // The value label's text of a slider.
  static std::string SliderValue(ZSlider* slider) {
    // The texts in angle brackets stand in for a missing part, so a comparison fails with a
    // readable value instead of a crash.
    if (!slider) return "<no slider>";
    auto* values = static_cast<ZWINGROUP*>(ChildNamed(slider, "values"));
    return values ? ButtonText(values) : "<no label>";
  }
  // The names of the window objects lent into the button.
  static std::vector<std::string> Pictures(ZWINGROUP* button) {
    std::vector<std::string> names;
    // The button also holds its text lines and perhaps other geoms, so the children are filtered
    // by class.
    for (ZBaseGeom* c = button ? button->GetFirstChild() : nullptr; c; c = c->GetNextSibling())
      if (c->GetGeom() && c->GetGeom()->IsKindOf<ZWINPIC>()) names.push_back(c->GetName());
    return names;
  }

  bool prepared = false;
  std::string prepareError;
  OptionsRegistry menus;
  GroupWindowFactory windowFactory;
  SoundLinks links;
  IMenuSystemLinks* previousLinks = nullptr;
  ZWINGROUP* window = nullptr;
  // Created in the constructor and attached to the "menu" window; null if its class was not found.
  ZXMLGUISystem* system = nullptr;

 private:
  // The name of the registry's last element.
  std::string LastElementName() const {
    // Goes down from the highest id and skips ids that have no element. With no element at all the
    // name is empty.
    for (std::int32_t id = menus.GetCount() - 1; id >= 0; --id)
      if (IGUIElement* element = menus.GetElementById(id)) return element->GetName();
    return std::string();
  }
};

TEST_F(OptionElementsTest, TheStandardFactoryMakesEveryOptionElementWithItsAttributes) {
  ASSERT_TRUE(Load(R"(
<Window Name="Options">
  <Navigation>
    <GuiElement Type="ToggleTextSimple" Name="Detail" Text="%Detail" UpperBound="2" TakeFocus="False">
      <ToggleTextItem Text="%Low"/><ToggleTextItem Text="%Mid"/><ToggleTextItem Text="%High"/>
    </GuiElement>
    <GuiElement Type="ToggleText" Name="Mode" SingleResource="True" Text="%Off"/>
    <GuiElement Type="GUIToggle" Name="Badge" UpperBound="1">
      <GuiElement Type="TextBlock" Name="BadgeA" Text="%A"/>
      <GuiElement Type="TextBlock" Name="BadgeB" Text="%B"/>
    </GuiElement>
    <GuiElement Type="CheckBox" Name="Subtitles" Option="Subtitles" BGChecked="Ticked" BGUnchecked="Unticked"/>
    <GuiElement Type="Slider" Name="Music" Text="%Music" Option="Audio_Volume_Music" Step="10" SliderSize="200"
                SliderOffset="30" TextAlignment="Right" DisplayAsFloat="True" FloatMultiplier="0.5"/>
    <GuiElement Type="SliderText" Name="Quality" UpperBound="1" UseOptionText="True">
      <ToggleTextItem Text="%Fast"/><ToggleTextItem Text="%Fine"/>
    </GuiElement>
  </Navigation>
</Window>)"));
  auto* detail = Element<ZToggleTextSimple>("Detail");
  auto* mode = Element<ZToggleText>("Mode");
  auto* badge = Element<ZGUIToggle>("Badge");
  auto* subtitles = Element<ZCheckBox>("Subtitles");
  auto* music = Element<ZGUISlider>("Music");
  auto* quality = Element<ZGUISliderText>("Quality");
  ASSERT_TRUE(detail && mode && badge && subtitles && music && quality);

  EXPECT_EQ(detail->m_nItemCount, 3);
  EXPECT_EQ(detail->m_Items[2], "%High");
  EXPECT_FALSE(detail->m_bTakeFocus);
  // The bounds are inclusive, so the three items belong to the values 0, 1 and 2.
  EXPECT_EQ(detail->m_nUpperBound, 2);
  EXPECT_EQ(detail->m_nStep, 1);
  EXPECT_EQ(mode->m_ItemKeys, (std::vector<std::string>{"%Off"}));  // the Text is the one item key
  ASSERT_EQ(badge->m_Children.size(), 2u);
  EXPECT_STREQ(badge->m_Children[1]->GetName(), "BadgeB");
  // The graphics are compared by address: the check box points at the registry's own definition
  // and keeps no copy of it.
  EXPECT_EQ(subtitles->m_pBGChecked, menus.FindButtonGraphic("Ticked"));
  EXPECT_EQ(subtitles->m_pBGUnchecked, menus.FindButtonGraphic("Unticked"));
  // The element takes the store from the registry's GetOptions, so the store has to be set in
  // menus before the file is read.
  EXPECT_EQ(subtitles->m_pOptions, m_pOptions.get());
  EXPECT_EQ(music->m_Option, "Audio_Volume_Music");
  EXPECT_EQ(music->m_nStep, 10);
  EXPECT_EQ(music->m_fSliderSize, 200.0f);
  EXPECT_EQ(music->m_fSliderOffset, 30.0f);
  EXPECT_EQ(music->m_nTextAlignment, IGUIElement::kAlignRight);
  EXPECT_TRUE(music->m_bDisplayAsFloat);
  EXPECT_EQ(music->m_fFloatMultiplier, 0.5f);
  EXPECT_TRUE(quality->m_bUseOptionText);
  EXPECT_EQ(quality->m_nItemCount, 2);
  // Defaults of an element that sets nothing.
  EXPECT_EQ(mode->m_nLowerBound, 0);
  EXPECT_TRUE(mode->m_bTakeFocus);
  // SliderSize, TextAlignment and DisplayAsFloat are absent from the Quality element, so these are
  // the values it starts with.
  EXPECT_EQ(quality->m_fSliderSize, ZGUISlider::kDefaultSliderSize);
  EXPECT_EQ(quality->m_nTextAlignment, IGUIElement::kAlignLeft);
  EXPECT_FALSE(quality->m_bDisplayAsFloat);
}

// Up adds the step and goes to the lower bound when the result is out of range; down subtracts it
// and goes to the upper bound. From 9 in 0..10 with step 3, up gives 12 and so 0; from 1, down
// gives -2 and so 10. Both bounds are checked in both directions: in 5..7, up from 0 gives 1,
// which is below 5, and lands on 5.
TEST_F(OptionElementsTest, SteppingWrapsAtBothEndsAndOnlyTheArrowsAndRightMouseSound) {
  struct Case {
    std::int32_t lower, upper, step, start, action, expected;
    bool sound;
  } cases[] = {
      // Select and right step up; left and the right mouse button step down.
      {0, 2, 1, 0, 127, 1, false},  {0, 2, 1, 1, 127, 2, false}, {0, 2, 1, 2, 127, 0, false},
      {0, 2, 1, 0, 125, 2, true},   {0, 2, 1, 2, 125, 1, true},  {0, 2, 1, 1, 125, 0, true},
      {0, 2, 1, 2, 126, 0, true},   {0, 2, 1, 0, 137, 2, true},
      // A step that jumps past an end lands on the other end.
      {0, 10, 3, 9, 127, 0, false}, {0, 10, 3, 1, 125, 10, true}, {-5, 5, 5, 0, 126, 5, true},
      // A value outside the bounds (a hand-edited setting) steps back inside them.
      {5, 7, 1, 0, 127, 5, false},  {5, 7, 1, 9, 125, 7, true},  {5, 7, 1, 9, 127, 5, false},
      // Other actions change nothing.
      {0, 2, 1, 1, 123, 1, false},  {0, 2, 1, 1, 134, 1, false},
  };
  for (const Case& c : cases) {
    const std::string lower = std::to_string(c.lower), upper = std::to_string(c.upper), step = std::to_string(c.step);
    // The toggle is made directly, without Option and without a view, so stepping works on its
    // local value alone.
    ZToggle toggle;
    // Name and value pairs closed by a null pointer. The entries point into the three strings
    // above, which have to live until the attributes have been read.
    const char* attributes[] = {"LowerBound", lower.c_str(), "UpperBound", upper.c_str(), "Step", step.c_str(), nullptr};
    toggle.ReadAttributes(attributes, &menus);
    // Set after the attributes are read, so that a start value outside the bounds reaches
    // HandleAction as it is.
    toggle.m_nLocalValue = c.start;
    links.sounds.clear();
    toggle.HandleAction(c.action, 0, system);
    const std::string where = lower + ".." + upper + " step " + step + " from " + std::to_string(c.start) +
                              " action " + std::to_string(c.action);
    EXPECT_EQ(toggle.GetValue(), c.expected) << where;
    // The whole list is compared, so a second sound for one step would fail as well. Select steps
    // upward like right does, but without a sound.
    EXPECT_EQ(links.sounds, c.sound ? std::vector<int>{ZToggle::kStepSound} : std::vector<int>{}) << where;
  }
}

TEST_F(OptionElementsTest, TogglesShowTheirValueAsLabelItemLineOrChildElement) {
  // The text of "Lines" is joined from an ordinary literal so that it can mix line endings: Slow,
  // LF, Steady, CR LF, Quick, CR LF. The break at the end does not start a fourth, empty value,
  // and the single percent sign at the front marks the whole text as literal.
  ASSERT_TRUE(Load(std::string(R"(
<Window Name="Options">
  <Navigation>
    <GuiElement Type="ToggleTextSimple" Name="Detail" Text="%Detail" UpperBound="2">
      <ToggleTextItem Text="%Low"/><ToggleTextItem Text="%Mid"/><ToggleTextItem Text="%High"/>
    </GuiElement>
    <GuiElement Type="ToggleText" Name="Lines" SingleResource="True" Text="%Slow)") +
                   "\nSteady\r\nQuick\r\n" + R"("/>
    <GuiElement Type="ToggleText" Name="Items"><ToggleTextItem Text="%Off"/><ToggleTextItem Text="%On"/></GuiElement>
    <GuiElement Type="GUIToggle" Name="Badge" UpperBound="1">
      <GuiElement Type="TextBlock" Name="BadgeA" Text="%A"/>
      <GuiElement Type="TextBlock" Name="BadgeB" Text="%B"/>
    </GuiElement>
  </Navigation>
</Window>)"));
  auto* detail = Element<ZToggleTextSimple>("Detail");
  auto* lines = Element<ZToggleText>("Lines");
  auto* items = Element<ZToggleText>("Items");
  auto* badge = Element<ZGUIToggle>("Badge");
  ASSERT_TRUE(detail && lines && items && badge);
  for (IGUIElement* element : std::vector<IGUIElement*>{detail, lines, items, badge}) {
    const ZGUILayout layout = Show(element);
    EXPECT_TRUE(layout.linkable) << element->GetName();
    EXPECT_NE(layout.top, nullptr) << element->GetName();
  }

  // The simple toggle shows its own text, a colon and a space, and then the item of its value,
  // which starts at 0.
  EXPECT_EQ(ButtonText(detail->GetButtonView()), "Detail: Low");
  detail->HandleAction(ZToggle::kActionSelect, 0, system);
  EXPECT_EQ(ButtonText(detail->GetButtonView()), "Detail: Mid");

  // One value per line, a CR LF pair one break; the upper bound follows the count.
  EXPECT_EQ(lines->m_ValueTexts, (std::vector<std::string>{"Slow", "Steady", "Quick"}));
  // No UpperBound is given in the file; three lines make the highest value 2.
  EXPECT_EQ(lines->m_nUpperBound, 2);
  EXPECT_EQ(ButtonText(lines->GetButtonView()), "Slow");
  // Left from 0 wraps to the upper bound 2, so this also shows that the bound taken from the line
  // count is in force.
  lines->HandleAction(ZToggle::kActionLeft, 0, system);
  EXPECT_EQ(ButtonText(lines->GetButtonView()), "Quick");
  EXPECT_EQ(lines->FindValueIndex("Steady"), 1);
  EXPECT_EQ(lines->FindValueIndex("Fast"), -1);

  EXPECT_EQ(items->m_ValueTexts, (std::vector<std::string>{"Off", "On"}));
  // Steps up by one without an action; the button's text follows at once.
  items->StepValue();
  EXPECT_EQ(ButtonText(items->GetButtonView()), "On");
  EXPECT_EQ(items->GetValueLabel(), "On");

  // The child of the value shows inside the button; stepping swaps it for the next one.
  auto* first = Element<ZTextBlock>("BadgeA");
  auto* second = Element<ZTextBlock>("BadgeB");
  ASSERT_TRUE(first && second);
  // Only the child that belongs to the current value has a view, and that view sits inside the
  // toggle's button and not in the window.
  ASSERT_NE(first->GetTextView(), nullptr);
  EXPECT_EQ(first->GetTextView()->GetBaseGeom()->GetParentGroup(), badge->GetButtonView());
  EXPECT_EQ(second->GetTextView(), nullptr);
  badge->HandleAction(ZToggle::kActionRight, 0, system);
  EXPECT_EQ(first->GetTextView(), nullptr);
  ASSERT_NE(second->GetTextView(), nullptr);
  EXPECT_EQ(second->GetTextView()->GetBaseGeom()->GetParentGroup(), badge->GetButtonView());
  // The toggle has to return the view of its current child along with its own button, otherwise
  // the child would keep a view whose parent is gone.
  badge->DestroyViews(&builder);
  EXPECT_EQ(second->GetTextView(), nullptr);
  EXPECT_EQ(badge->GetButtonView(), nullptr);
}

TEST_F(OptionElementsTest, ACheckBoxTogglesBetweenZeroAndOneAndShowsTheGraphicOfItsValue) {
  auto* box = LoadElement<ZCheckBox>(
      R"(<GuiElement Type="CheckBox" Name="Box" Text="%Show hints" LowerBound="3" UpperBound="9" Step="4"
                      BGChecked="Ticked" BGUnchecked="Unticked"/>)");
  ASSERT_NE(box, nullptr);
  Show(box);
  ZBUTTON* button = box->GetButtonView();
  ASSERT_NE(button, nullptr);
  // The bounds 3 and 9 from the file are not used: a check box has only the values 0 and 1.
  EXPECT_EQ(box->m_nLowerBound, 0);
  EXPECT_EQ(box->m_nUpperBound, 1);
  EXPECT_EQ(Pictures(button), (std::vector<std::string>{"EmptyBox"}));
  EXPECT_EQ(ButtonText(button), "Show hints");  // the label alone, no value text

  // The Step of 4 cannot be in force either: 0 + 4 would pass the upper bound 1 and wrap to 0, and
  // the box would never be ticked.
  const std::vector<std::int32_t> expected = {1, 0, 1};
  const std::vector<std::vector<std::string>> pictures = {{"TickMark"}, {"EmptyBox"}, {"TickMark"}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    box->HandleAction(ZToggle::kActionSelect, 0, system);
    EXPECT_EQ(box->GetValue(), expected[i]) << i;
    EXPECT_EQ(Pictures(button), pictures[i]) << i;
  }
  EXPECT_EQ(ButtonText(button), "Show hints");
  // The picture not shown is back in its pool.
  EXPECT_NE(ChildNamed(builder.GetPool(ZMenuViewBuilder::kPoolButtonGraphic), "EmptyBox"), nullptr);
  // After three presses the value is 1, so TickMark is the picture on the button and has to return
  // to the pool with it.
  box->DestroyViews(&builder);
  EXPECT_NE(ChildNamed(builder.GetPool(ZMenuViewBuilder::kPoolButtonGraphic), "TickMark"), nullptr);
}

TEST_F(OptionElementsTest, ASliderShowsItsValueAsTextAndWritesOnlyWhatTheSliderChanges) {
  // With DisplayAsFloat the label is the value times the multiplier with one decimal: 3 times 2.5
  // gives "7.5", and -4 times 1 gives "-4.0". Without it the whole number is shown and the
  // multiplier has no effect, so 5 with 0.1 stays "5".
  struct Case {
    const char* display;  // DisplayAsFloat
    const char* multiplier;
    std::int32_t value;
    const char* shown;
  } cases[] = {
      {"True", "0.1", 5, "0.5"}, {"True", "2.5", 3, "7.5"}, {"True", "1", -4, "-4.0"},
      {"False", "0.1", 5, "5"},  {"False", "1", 10, "10"},
  };
  for (const Case& c : cases) {
    // The expected text is part of the name, as in "S7.5", which gives each element its own name
    // for the lookup in LoadElement.
    auto* slider = LoadElement<ZGUISlider>(std::string("<GuiElement Type=\"Slider\" Name=\"S") + c.shown +
                                           "\" LowerBound=\"-10\" UpperBound=\"10\" DisplayAsFloat=\"" + c.display +
                                           "\" FloatMultiplier=\"" + c.multiplier + "\"/>");
    ASSERT_NE(slider, nullptr);
    slider->m_nLocalValue = c.value;
    Show(slider);
    EXPECT_EQ(SliderValue(slider->GetSliderView()), c.shown) << c.display << " x" << c.multiplier;
    // Returns the slider to its pool of a few, so that the next case can borrow it.
    slider->DestroyViews(&builder);
  }

  // Positions: one per step; the slider's own moves write through.
  auto* volume = LoadElement<ZGUISlider>(R"(<GuiElement Type="Slider" Name="Volume" UpperBound="100" Step="10"/>)");
  ASSERT_NE(volume, nullptr);
  volume->m_nLocalValue = 130;  // outside the bounds: shown at the end, not written back
  Show(volume);
  ZSlider* view = volume->GetSliderView();
  ASSERT_NE(view, nullptr);
  // Both ends count as positions: 0 to 100 in steps of 10 makes 100 / 10 + 1 = 11.
  EXPECT_EQ(view->m_nSteps, 11);
  EXPECT_EQ(view->GetValue(), 100);
  EXPECT_EQ(SliderValue(view), "100");
  EXPECT_EQ(volume->m_nLocalValue, 130);
  view->Navigate(ZToggle::kActionLeft);  // the slider broadcasts; the menu system hands it on
  // The element was shown directly and not in a window opened by the menu system, so the test
  // passes the value on itself. The move starts from the 100 on display and not from the stored
  // 130, which is why one step left gives 90.
  volume->OnValue(view->GetValue());
  EXPECT_EQ(volume->m_nLocalValue, 90);
  EXPECT_EQ(SliderValue(view), "90");
  // A refresh follows the value without writing it.
  volume->m_nLocalValue = 40;
  // The opposite direction to OnValue: the element's value is pushed into the slider and its
  // label.
  volume->Refresh();
  EXPECT_EQ(view->GetValue(), 40);
  EXPECT_EQ(SliderValue(view), "40");
  EXPECT_TRUE(volume->SetFocus(false));
  // The focus goes to the slider control itself, not to its thumb button.
  EXPECT_EQ(windows->GetFocus(), view);

  // The slider text shows the item of its value, or the store's text of its key.
  auto* quality = LoadElement<ZGUISliderText>(
      R"(<GuiElement Type="SliderText" Name="Quality" UpperBound="1"><ToggleTextItem Text="%Fast"/><ToggleTextItem Text="%Fine"/></GuiElement>)");
  ASSERT_NE(quality, nullptr);
  Show(quality);
  EXPECT_EQ(SliderValue(quality->GetSliderView()), "Fast");
  // One call changes both the element's value and the label on the slider.
  quality->OnValue(1);
  EXPECT_EQ(SliderValue(quality->GetSliderView()), "Fine");
  EXPECT_EQ(quality->GetValue(), 1);
  auto* eax = LoadElement<ZGUISliderText>(
      R"(<GuiElement Type="SliderText" Name="Eax" Option="UseEAX" UseOptionText="True"/>)");
  ASSERT_NE(eax, nullptr);
  // This element has no items. With UseOptionText the label is asked from the store by the option
  // key, and the store of these tests answers with the key and its value.
  Show(eax);
  EXPECT_EQ(SliderValue(eax->GetSliderView()), "UseEAX=1");
}

TEST_F(OptionElementsTest, OptionsOnStoreKeysChangeTheSettingsAndCancelRestoresTheValuesOfTheFreshOpen) {
  ASSERT_TRUE(Load(R"(
<Window Name="Options">
  <Navigation>
    <GuiElement Type="Slider" Name="Music" Text="%Music" Option="Audio_Volume_Music" Step="5"/>
    <GuiElement Type="CheckBox" Name="Subtitles" Text="%Subtitles" Option="Subtitles"
                BGChecked="Ticked" BGUnchecked="Unticked"/>
    <GuiElement Type="ToggleTextSimple" Name="Speed" Text="%Mouse" Option="MouseSensitivity"/>
    <GuiElement Type="OpenWindow" Name="More" Text="%More" Window="Cover"/>
    <GuiElement Type="CloseWindow" Name="Cancel" Text="%Cancel" Cancel="True"/>
  </Navigation>
</Window>
<Window Name="Cover"><Navigation><GuiElement Type="CloseWindow" Name="Back" Text="%Back"/></Navigation></Window>
)"));
  auto* music = Element<ZGUISlider>("Music");
  auto* subtitles = Element<ZCheckBox>("Subtitles");
  auto* speed = Element<ZToggleTextSimple>("Speed");
  ASSERT_TRUE(music && subtitles && speed);
  // The settings are given known values before the window opens, because a fresh open saves them
  // as the values that Cancel goes back to.
  g_UserOptions.subtitles = false;
  g_UserOptions.mouseSpeed = 1.0f;  // sensitivity 5
  EXPECT_NEAR(CategoryVolume("Music_User"), 1.0f, 1e-5f);

  // Opening the window creates the views and binds the elements to the store: their ranges and
  // current values are checked right after this.
  system->OpenWindow("Options", true, false);
  ZSlider* slider = music->GetSliderView();
  ASSERT_NE(slider, nullptr);
  // The store's range and value: 0..100 in steps of 5.
  EXPECT_EQ(music->m_nUpperBound, 100);
  // Neither bound is in the file. The store's 0..100 in steps of 5 gives 100 / 5 + 1 = 21
  // positions.
  EXPECT_EQ(slider->m_nSteps, 21);
  EXPECT_EQ(slider->GetValue(), 100);
  EXPECT_EQ(speed->m_nLowerBound, 1);
  EXPECT_EQ(speed->m_nUpperBound, 10);

  slider->Navigate(ZToggle::kActionLeft);
  slider->Navigate(ZToggle::kActionLeft);
  // Two steps of 5 moved the slider from 100 to 90, but only this call brings the value to the
  // element. The menu system finds the element by its slider, and the value is then written
  // through to the store, the sound category and the saved settings, which the next three checks
  // follow.
  EXPECT_TRUE(system->OnControlValue(Ref(slider), slider->GetValue()));
  EXPECT_EQ(m_pOptions->GetByName("Audio_Volume_Music", 0), 90);
  EXPECT_NEAR(CategoryVolume("Music_User"), 0.9f, 1e-5f);
  EXPECT_STREQ(m_pSys->settings.GetString("Audio_Volume_Music"), "90");
  subtitles->HandleAction(ZToggle::kActionSelect, 0, system);
  EXPECT_TRUE(g_UserOptions.subtitles);
  // The sensitivity goes from 5 to 6. With 5 standing for a speed of 1.0, 6 gives 6 / 5 = 1.2.
  speed->HandleAction(ZToggle::kActionRight, 0, system);
  EXPECT_NEAR(g_UserOptions.mouseSpeed, 1.2f, 1e-5f);

  // Covered and shown again: the values chosen so far are kept, the saved ones too.
  system->OpenWindow("Cover", true, false);
  // A covered window gives its views back, so pointers to its controls must be fetched again after
  // it is uncovered; the local slider pointer is not used from here on.
  EXPECT_EQ(music->GetSliderView(), nullptr);
  system->CloseWindow(false);
  ASSERT_NE(music->GetSliderView(), nullptr);
  EXPECT_EQ(music->GetSliderView()->GetValue(), 90);
  // Showing the window again must not save anew. Otherwise 90 would replace 100 here, and Cancel
  // would restore the changed value.
  EXPECT_EQ(music->m_nSavedValue, 100);
  EXPECT_EQ(subtitles->m_nSavedValue, 0);
  EXPECT_EQ(Pictures(subtitles->GetButtonView()), (std::vector<std::string>{"TickMark"}));

  // Cancel: every option goes back to the value of the fresh open, inside the store's bracket.
  m_pOptions->brackets.clear();
  auto* cancel = Element<ZCloseWindow>("Cancel");
  ASSERT_NE(cancel, nullptr);
  // The button has Cancel="True", so selecting it restores the options as well as closing the
  // window, which was the last one open.
  cancel->HandleAction(ZNavigator::kSelectAction, 0, system);
  EXPECT_EQ(system->GetWindowCount(), 0);
  EXPECT_EQ(m_pOptions->GetByName("Audio_Volume_Music", 0), 100);
  EXPECT_NEAR(CategoryVolume("Music_User"), 1.0f, 1e-5f);
  EXPECT_FALSE(g_UserOptions.subtitles);
  EXPECT_NEAR(g_UserOptions.mouseSpeed, 1.0f, 1e-5f);
  // Three pairs, one for each element bound to an option: Music, Subtitles and Speed. Each value
  // is restored in a bracket of its own.
  EXPECT_EQ(m_pOptions->brackets, (std::vector<int>{0, 1, 0, 1, 0, 1}));
}

TEST_F(OptionElementsTest, ADisabledKeyDisablesItsButtonOrSlider) {
  // The keys are disabled before the elements are shown, so the first checks cover the state that
  // CreateViews sets; the later ones cover Refresh.
  m_pOptions->disabled = {"Vibration", "Audio_Volume_Sfx"};
  auto* vibration = LoadElement<ZToggle>(R"(<GuiElement Type="CheckBox" Name="Rumble" Option="Vibration"/>)");
  auto* sfx = LoadElement<ZGUISlider>(R"(<GuiElement Type="Slider" Name="Sfx" Option="Audio_Volume_Sfx"/>)");
  ASSERT_TRUE(vibration && sfx);
  Show(vibration);
  Show(sfx);
  ASSERT_TRUE(vibration->GetButtonView() && sfx->GetSliderView());
  EXPECT_TRUE(vibration->GetButtonView()->IsDisabled());
  EXPECT_TRUE(sfx->GetSliderView()->IsDisabled());
  m_pOptions->disabled.clear();
  // Refresh asks the store again, so a key that has become available enables its control without
  // the view being made anew.
  vibration->Refresh();
  sfx->Refresh();
  EXPECT_FALSE(vibration->GetButtonView()->IsDisabled());
  EXPECT_FALSE(sfx->GetSliderView()->IsDisabled());
  // The toggle's own switch holds whatever the store says.
  vibration->SetEnabled(false);
  vibration->Refresh();
  EXPECT_TRUE(vibration->GetButtonView()->IsDisabled());
}

TEST_F(OptionElementsTest, BadMenuDataAndValuesAreBoundedWithALogLineNamingTheElement) {
  // Makes the items %I0 to %I8, one more than the 8 an element can hold. The ninth has to be
  // dropped and logged.
  const std::string nineItems = [] {
    std::string items;
    for (int i = 0; i < 9; ++i) items += "<ToggleTextItem Text=\"%I" + std::to_string(i) + "\"/>";
    return items;
  }();
  // Longer than ZToggleText::kMaxLineLength, so the line has to be cut.
  const std::string longLine(300, 'x');
  // One faulty element each: its XML, its name for the log line, the message expected while
  // loading, and a check of what is left of it. The message is null where the fault shows only
  // when the view is created; the check then captures the log itself.
  struct Case {
    std::string element;
    const char* name;
    const char* logged;
    std::function<void(IGUIElement*)> check;
  } cases[] = {
      {R"(<GuiElement Type="Slider" Name="NoStep" UpperBound="4" Step="0"/>)", "NoStep", "Step 0 is below 1",
       [&](IGUIElement* e) {
         auto* slider = static_cast<ZGUISlider*>(e);
         EXPECT_EQ(slider->m_nStep, 1);
         Show(slider);
         // An ASSERT inside a check leaves only that lambda; the loop below goes on with the next
         // case.
         ASSERT_NE(slider->GetSliderView(), nullptr);
         // The step was raised to 1, so 0 to 4 makes five positions. A step of 0 could not be used
         // to count them.
         EXPECT_EQ(slider->GetSliderView()->m_nSteps, 5);
       }},
      {R"(<GuiElement Type="ToggleTextSimple" Name="Backwards" LowerBound="4" UpperBound="1" Step="-2"/>)",
       "Backwards", "UpperBound 1 from the menu file is below LowerBound 4",
       [](IGUIElement* e) {
         auto* toggle = static_cast<ZToggle*>(e);
         // An upper bound below the lower one is raised to it, which leaves the single value 4;
         // the negative step becomes 1.
         EXPECT_EQ(toggle->m_nUpperBound, 4);
         EXPECT_EQ(toggle->m_nStep, 1);
       }},
      {R"(<GuiElement Type="CheckBox" Name="Unknown" Option="Fullscreen"/>)", "Unknown",
       "the options store has no option \"Fullscreen\"",
       [&](IGUIElement* e) {
         auto* box = static_cast<ZCheckBox*>(e);
         // The unknown key is dropped while reading, which turns the box into one without a store
         // option.
         EXPECT_TRUE(box->m_Option.empty());
         Show(box);
         // Counted before the step, so that a setting added by the unbound box would show up as a
         // difference.
         const std::size_t settings = m_pSys->settings.GetSettingCount();
         box->HandleAction(ZToggle::kActionSelect, 0, system);
         EXPECT_EQ(box->m_nLocalValue, 1);  // its own value, the store untouched
         EXPECT_EQ(m_pSys->settings.GetSettingCount(), settings);
       }},
      {"<GuiElement Type=\"ToggleTextSimple\" Name=\"Nine\">" + nineItems + "</GuiElement>", "Nine",
       "holds 8 items already",
       [](IGUIElement* e) { EXPECT_EQ(static_cast<ZToggleTextSimple*>(e)->m_nItemCount, 8); }},
      {"<GuiElement Type=\"SliderText\" Name=\"NineToo\">" + nineItems + "</GuiElement>", "NineToo",
       "holds 8 items already",
       [](IGUIElement* e) { EXPECT_EQ(static_cast<ZGUISliderText*>(e)->m_nItemCount, 8); }},
      {R"(<GuiElement Type="ToggleTextSimple" Name="Beyond" Text="%Size" UpperBound="5"><ToggleTextItem Text="%S"/><ToggleTextItem Text="%M"/></GuiElement>)",
       "Beyond", nullptr,
       [&](IGUIElement* e) {
         auto* toggle = static_cast<ZToggleTextSimple*>(e);
         // 5 lies within the bounds but there are only two items. The label keeps its front part,
         // the value part stays empty, and the value itself is not changed.
         toggle->m_nLocalValue = 5;
         test::ScopedLogCapture log;
         Show(toggle);
         EXPECT_TRUE(log.Contains("element \"Beyond\": the value 5 names no item (it has 2)"));
         EXPECT_EQ(ButtonText(toggle->GetButtonView()), "Size: ");
         // A value that names an item again is shown after UpdateValueText alone, without creating
         // the view a second time.
         toggle->m_nLocalValue = 1;
         toggle->UpdateValueText();
         EXPECT_EQ(ButtonText(toggle->GetButtonView()), "Size: M");
       }},
      {R"(<GuiElement Type="SliderText" Name="Under" LowerBound="-3" UpperBound="1"><ToggleTextItem Text="%S"/></GuiElement>)",
       "Under", nullptr,
       [&](IGUIElement* e) {
         auto* slider = static_cast<ZGUISliderText*>(e);
         // -2 is allowed by the LowerBound of -3, so a negative value can reach the item lookup.
         // It must be treated like one beyond the end, giving an empty label and a log line.
         slider->m_nLocalValue = -2;
         test::ScopedLogCapture log;
         Show(slider);
         EXPECT_TRUE(log.Contains("element \"Under\": the value -2 names no item (it has 1)"));
         EXPECT_EQ(SliderValue(slider->GetSliderView()), "");
       }},
      {"<GuiElement Type=\"ToggleText\" Name=\"Long\" SingleResource=\"True\" Text=\"%" + longLine + "\nshort\"/>",
       "Long", nullptr,
       [&](IGUIElement* e) {
         auto* toggle = static_cast<ZToggleText*>(e);
         test::ScopedLogCapture log;
         Show(toggle);
         EXPECT_TRUE(log.Contains("element \"Long\": a line of"));
         ASSERT_EQ(toggle->m_ValueTexts.size(), 2u);
         // Only the line that is too long is cut. The one after the break is kept whole and stays
         // the second value.
         EXPECT_EQ(toggle->m_ValueTexts[0], std::string(ZToggleText::kMaxLineLength, 'x'));
         EXPECT_EQ(toggle->m_ValueTexts[1], "short");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IGUIElement* element = nullptr;
    {
      // This capture ends before the check runs, since several checks open one of their own and
      // must see only what showing the element logs.
      test::ScopedLogCapture log;
      element = LoadElement<IGUIElement>(c.element);
      if (c.logged) {
        EXPECT_TRUE(log.Contains("options.xml")) << "the file is named";
        // The element's name has to come directly before the message, so that a log line leads to
        // the faulty entry in the menu file.
        EXPECT_TRUE(log.Contains(std::string("element \"") + c.name + "\": " + c.logged));
      }
    }
    ASSERT_NE(element, nullptr);
    c.check(element);
  }
}

}  // namespace
}  // namespace vq
