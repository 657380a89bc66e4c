// Window views lent by a real view builder: backgrounds kept at the screen origin whatever the
// window's position, stretched frame backgrounds, and component windows placing their
// sub-windows in a group of their own.
#include <gtest/gtest.h>

#include <string>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/zwindows/objects/ZWINOBJ.h"
#include "engine/zwindows/text/ZLINEOBJ.h"
#include "engine/zwindows/controls/ZSlider.h"
#include "engine/zwindows/windows/ZFRAME.h"
#include "engine/zwindows/controls/ZControlStates.h"
#include "engine/zwindows/xmlinterface/elements/ZNavigator.h"
#include "engine/zwindows/xmlinterface/system/ZComponentWindow.h"
#include "engine/zwindows/xmlinterface/system/ZMenuViewBuilder.h"
#include "engine/zwindows/xmlinterface/system/ZStandardWindow.h"
#include "tests/engine/zwindows/text/TextGeomFont.h"
#include "tests/engine/zwindows/xmlinterface/windows/MenuWindowTestScene.h"

namespace vq {
namespace {

using test::FakeElement;

// Builds a small pool of template views by hand, gives it to a real ZMenuViewBuilder, and shows
// windows through CreateViews to see which pooled views are lent, whose children they become and
// where they sit. The constructor has to create the templates and fonts before FindTemplates runs,
// and the background group has to be set before a window with a background is shown. DestroyViews
// ends each loan, which the tests check through parent pointers, child counts and cleared view
// pointers. The level group sits at 100, 50, so an offset that was missed or added twice shows up
// in the numbers.
class WindowViewsTest : public test::MenuWindowTest {
 protected:
  WindowViewsTest() {
    ZWINGROUP* templates = Group("Templates", root);
    ZWINGROUP* lines = Group("LineObjs", templates);
    for (int i = 0; i < 16; ++i) Make<ZLINEOBJ>(("line" + std::to_string(i)).c_str(), lines);
    buttons = Group("Buttons", templates);
    // The pool holds four buttons, and the navigation test borrows all four at once; a test with
    // more buttons needs a larger pool here.
    for (int i = 0; i < 4; ++i) Make<ZBUTTON>(("button" + std::to_string(i)).c_str(), buttons);
    Make<ZSlider>("slider", Group("Sliders", templates));
    ZWINGROUP* groups = Group("Groups", templates);
    for (int i = 0; i < 4; ++i) Group(("group" + std::to_string(i)).c_str(), groups);
    ZWINGROUP* graphic = Group("Graphic", templates);
    picture = Group("MenuBack", graphic);
    Make<ZWINOBJ>("sky", picture);
    Make<ZWINOBJ>("part", Group("ButtonGraphic", templates));
    frame = Make<ZFRAME>("BackFrame", Group("Frames", templates));
    ZGROUP* fonts = Group("Fonts", root);
    for (const char* name : {"Header", "Menu", "Text"}) fonts->CreateChildGeom(name, testing_text::kTableFontConstant, 0);
    // This is an EXPECT because a fatal assertion returns from its function, which a constructor
    // does not allow.
    EXPECT_TRUE(builder.FindTemplates(templates, fonts));
    background = Group("Background", menu);
    builder.SetBackgroundGroup(background);
    level = Group("Level", menu);
    level->SetPosition(ZVec3{100.0f, 50.0f, 0.0f});
  }
  ZWINGROUP* Group(const char* name, ZGROUP* parent) {
    return static_cast<ZWINGROUP*>(parent->CreateChildGeom(name, ZWINGROUP::kClassConstant, 0));
  }
  // The cast is unchecked, so T::kClassConstant must be the constant that really creates a T.
  template <class T>
  T* Make(const char* name, ZGROUP* parent) {
    return static_cast<T*>(parent->CreateChildGeom(name, T::kClassConstant, 0));
  }
  static ZVec3 Position(const ZGEOM* geom) {
    ZVec3 p;
    geom->GetBaseGeom()->GetPosition(p);
    return p;
  }
  // Parent links run between the base geoms, so both sides are compared there and not as ZGEOM
  // pointers.
  static bool IsChildOf(const ZGEOM* geom, const ZGEOM* group) {
    return geom->GetBaseGeom()->GetParent() == group->GetBaseGeom();
  }

  ZMenuViewBuilder builder;
  ZWINGROUP* buttons = nullptr;
  ZWINGROUP* picture = nullptr;
  ZFRAME* frame = nullptr;
  ZWINGROUP* background = nullptr;
  ZWINGROUP* level = nullptr;
};

TEST_F(WindowViewsTest, TheBackgroundStaysAtTheScreenOriginAndGoesBackWithTheViews) {
  auto* window = MakeWindow<ZStandardWindow>("Standard", "Main", {"Background", "MenuBack"});
  window->CreateViews(&builder, true, level, false);
  // The view must be the pooled graphic itself, found by its name "MenuBack", not a copy of it.
  ASSERT_EQ(window->m_pBackgroundView, picture);
  EXPECT_TRUE(IsChildOf(picture, background));
  // The window's offset is cancelled: 0 - 100 across and 0 - 50 down, the negative of the level's
  // position.
  EXPECT_EQ(Position(picture).x, -100.0f);
  EXPECT_EQ(Position(picture).y, -50.0f);
  window->DestroyViews(&builder, true);
  EXPECT_EQ(window->m_pBackgroundView, nullptr);
  EXPECT_FALSE(IsChildOf(picture, background)) << "the graphic went back to its pool";

  // Dialogs and TRC windows show no background.
  auto* dialog = MakeWindow<ZStandardWindow>("Standard", "Ask", {"Background", "MenuBack", "Dialog", "True"});
  dialog->CreateViews(&builder, true, level, false);
  EXPECT_EQ(dialog->m_pBackgroundView, nullptr);
  // Shows that the missing background is a choice, not the result of a build that stopped early.
  EXPECT_TRUE(dialog->m_bViewsBuilt);
  dialog->DestroyViews(&builder, true);
}

TEST_F(WindowViewsTest, AFrameBackgroundIsStretchedToTheWindowsSize) {
  auto* window = MakeWindow<ZStandardWindow>("Standard", "Main",
                                             {"Background", "BackFrame", "Frame", "True", "W", "300", "H", "200"});
  window->CreateViews(&builder, true, level, false);
  // With "Frame" set, the name is looked up as a ZFRAME and kept in the stretched pointer; the
  // plain background pointer stays null.
  ASSERT_EQ(window->m_pStretchedBackgroundView, frame);
  EXPECT_EQ(window->m_pBackgroundView, nullptr);
  EXPECT_TRUE(IsChildOf(frame, background));
  EXPECT_EQ(frame->m_nWidth, 300);
  EXPECT_EQ(frame->m_nHeight, 200);
  EXPECT_EQ(Position(frame).x, -100.0f);
  window->DestroyViews(&builder, true);
  EXPECT_FALSE(IsChildOf(frame, background));
}

TEST_F(WindowViewsTest, AComponentWindowShowsItsSubwindowAtItsPlaceInItsOwnGroup) {
  FakeElement* browse = MakeElement("browse");
  // The link name equals the page window's name, which is how the browser element finds the
  // sub-window to show.
  browse->linkName = "Page";
  auto* window = MakeWindow<ZComponentWindow>("Component", "Options", {"W", "600", "H", "400"});
  window->ReadChild("Browser", MakeGroup("Browser", {browse}));
  auto* page = MakeWindow<ZStandardWindow>(
      "Standard", "Page", {"W", "300", "H", "100", "AlignH", "Right", "AlignV", "Top", "AlignMode", "Border", "X", "10", "Y", "40"});
  FakeElement* item = MakeElement("item");
  page->ReadChild("GuiElement", item);

  window->CreateViews(&builder, true, level, true);
  ZWINGROUP* own = window->m_pGroupView;
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(IsChildOf(own, level));
  // The browser element is drawn straight into the window's own group, while the page's item gets
  // a further group inside it: level, own, page group.
  EXPECT_EQ(browse->shownIn, own);
  ASSERT_NE(item->shownIn, nullptr);
  EXPECT_TRUE(IsChildOf(item->shownIn, own));
  EXPECT_EQ(Position(item->shownIn).x, 290.0f);  // 600 - 10 - 300
  // Top alignment with a border takes Y as it stands, so 40 is measured from the window's top.
  EXPECT_EQ(Position(item->shownIn).y, 40.0f);

  window->DestroyViews(&builder, true);
  EXPECT_EQ(window->m_pGroupView, nullptr);
  EXPECT_EQ(item->button, nullptr);
  // The window's own group was a direct child of level, so a count of zero shows that it was
  // handed back.
  EXPECT_EQ(level->GetChildCount(), 0) << "every group view went back";
}

TEST_F(WindowViewsTest, NavigationButtonsOfAWindowAreStackedAndLinkedRoundTheirButtons) {
  auto* window = MakeWindow<ZStandardWindow>("Standard", "Main");
  auto make = [&](const char* name, std::vector<const char*> attributes) {
    // The reader takes a flat list of name and value pairs ended by null. For "off" it becomes
    // Name, off, Text, %Go, Disable, True, null.
    attributes.insert(attributes.begin(), {"Name", name, "Text", "%Go"});
    attributes.push_back(nullptr);
    auto* element = static_cast<ZNavigator*>(registry->CreateElement("OpenWindow"));
    element->ReadAttributes(attributes.data(), registry.get());
    window->ReadChild("GuiElement", element);
    return element;
  };
  ZNavigator* start = make("start", {});
  ZNavigator* off = make("off", {"Disable", "True"});
  ZNavigator* load = make("load", {});
  ZNavigator* quit = make("quit", {});
  window->CreateViews(&builder, true, level, false);

  ZBUTTON* a = start->GetButtonView();
  ZBUTTON* b = load->GetButtonView();
  ZBUTTON* c = quit->GetButtonView();
  // The disabled element gets a button view too, so it still takes up a row.
  ASSERT_TRUE(a && b && c && off->GetButtonView());
  for (ZBUTTON* button : {a, b, c}) EXPECT_TRUE(IsChildOf(button, level));
  // The first two rows give the step, so the test does not depend on the font's exact height.
  const float step = Position(off->GetButtonView()).y - Position(a).y;
  EXPECT_GT(step, 3.0f) << "the text's height and the line space";
  // Load is in the third row, two steps below start, because the disabled button keeps its place
  // between them.
  EXPECT_EQ(Position(b).y, Position(a).y + 2 * step);
  EXPECT_EQ(Position(c).y, Position(a).y + 3 * step);
  // The disabled button is passed over; the ring closes from the last to the first.
  EXPECT_EQ(a->GetLink(kFocusDown), b);
  EXPECT_EQ(b->GetLink(kFocusDown), c);
  EXPECT_EQ(c->GetLink(kFocusDown), a);
  EXPECT_EQ(a->GetLink(kFocusUp), c);
  EXPECT_EQ(b->GetLink(kFocusUp), a);
  EXPECT_EQ(off->GetButtonView()->GetLink(kFocusDown), nullptr);

  window->DestroyViews(&builder, true);
  // The pool started with four buttons and all of them were lent, so one that was not returned
  // would lower this count.
  EXPECT_EQ(buttons->GetChildCount(), 4) << "every button went back to its pool";
  EXPECT_EQ(start->GetButtonView(), nullptr);
}

}  // namespace
}  // namespace vq
