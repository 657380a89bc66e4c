// Standard windows: elements stacked in navigation groups and linked for the arrow keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/zwindows/controls/ZControlStates.h"
#include "engine/zwindows/xmlinterface/system/ZStandardWindow.h"
#include "tests/engine/zwindows/xmlinterface/windows/MenuWindowTestScene.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using test::FakeElement;

class StandardWindowTest : public test::MenuWindowTest {
 protected:
  ZStandardWindow* MakeStandard(std::vector<const char*> attributes = {}) {
    return MakeWindow<ZStandardWindow>("Standard", "Main", std::move(attributes));
  }
  void Show(ZStandardWindow* window, bool setDefaultFocus = false) {
    window->CreateViews(nullptr, true, menu, setDefaultFocus);
  }
};

// Checks that `ring` is a closed loop of down links and the reverse loop of up links.
void ExpectVerticalRing(const std::vector<FakeElement*>& ring) {
  const std::size_t n = ring.size();
  for (std::size_t i = 0; i < n; ++i) {
    FakeElement* next = ring[(i + 1) % n];
    FakeElement* before = ring[(i + n - 1) % n];
    EXPECT_EQ(ring[i]->button->GetLink(kFocusDown), next->button) << "down from " << ring[i]->GetName();
    EXPECT_EQ(ring[i]->button->GetLink(kFocusUp), before->button) << "up from " << ring[i]->GetName();
  }
}

TEST_F(StandardWindowTest, AVerticalGroupStacksItsElementsAndWrapsAround) {
  ZStandardWindow* window = MakeStandard({"LineSpace", "4"});
  FakeElement* a = MakeElement("a");
  FakeElement* b = MakeElement("b");
  FakeElement* c = MakeElement("c");
  b->height = 30.0f;
  for (FakeElement* e : {a, b, c}) window->ReadChild("GuiElement", e);
  Show(window);

  EXPECT_TRUE(window->m_bViewsBuilt);
  EXPECT_EQ(a->shownY, 0.0f);
  EXPECT_EQ(b->shownY, 24.0f);  // 20 + line space 4
  EXPECT_EQ(c->shownY, 58.0f);  // + 30 + 4
  for (FakeElement* e : {a, b, c}) EXPECT_EQ(e->shownIn, menu);
  // Down from the last goes to the first, up from the first to the last.
  ExpectVerticalRing({a, b, c});
  EXPECT_EQ(a->button->GetLink(kFocusLeft), nullptr);
  EXPECT_EQ(a->button->GetLink(kFocusRight), nullptr);
}

TEST_F(StandardWindowTest, AVerticalGroupPlacesElementsByAlignmentAndExplicitPositions) {
  ZStandardWindow* window = MakeStandard({"W", "300"});
  FakeElement* left = MakeElement("left");
  FakeElement* right = MakeElement("right");
  FakeElement* centre = MakeElement("centre");
  FakeElement* atY = MakeElement("atY", {"Y", "100"});
  FakeElement* below = MakeElement("below");
  FakeElement* atX = MakeElement("atX", {"X", "7"});
  right->m_nAlignment = IGUIElement::kAlignRight;
  centre->m_nAlignment = IGUIElement::kAlignCenter;
  for (FakeElement* e : {left, right, centre, atY, below, atX}) window->ReadChild("GuiElement", e);
  Show(window);

  const struct {
    FakeElement* element;
    float x, y;
  } expected[] = {
      {left, 0, 0},       // line space 3 by default
      {right, 300, 23},   // the window's width
      {centre, 150, 46},  // half of it
      {atY, 0, 100},      // an explicit Y moves the cursor there...
      {below, 0, 123},    // ...and the stacking continues below it
      {atX, 7, 146},      // an explicit X alone keeps the cursor's y
  };
  for (const auto& e : expected) {
    EXPECT_EQ(e.element->shownX, e.x) << e.element->GetName();
    EXPECT_EQ(e.element->shownY, e.y) << e.element->GetName();
  }
}

TEST_F(StandardWindowTest, UnlinkableElementsAreSkippedAndInactiveOnesNotShown) {
  ZStandardWindow* window = MakeStandard();
  FakeElement* a = MakeElement("a");
  FakeElement* text = MakeElement("text");
  FakeElement* hidden = MakeElement("hidden");
  FakeElement* b = MakeElement("b");
  text->linkable = false;
  hidden->active = false;
  for (FakeElement* e : {a, text, hidden, b}) window->ReadChild("GuiElement", e);
  Show(window);

  EXPECT_EQ(hidden->creates, 0);
  EXPECT_EQ(b->shownY, 46.0f);  // below the text; the inactive element takes no room
  ASSERT_NE(text->button, nullptr);
  EXPECT_EQ(text->button->GetLink(kFocusDown), nullptr);
  ExpectVerticalRing({a, b});
  ASSERT_NE(window->GetActiveElements(), nullptr);
  EXPECT_EQ(window->GetActiveElements()->count, 3);
}

TEST_F(StandardWindowTest, TheSecondNavigationGroupLinksBelowTheFirst) {
  ZStandardWindow* window = MakeStandard();
  FakeElement* a = MakeElement("a");
  FakeElement* b = MakeElement("b");
  FakeElement* c = MakeElement("c");
  FakeElement* d = MakeElement("d", {"Y", "200"});
  FakeElement* e = MakeElement("e");
  window->ReadChild("Navigation", MakeGroup("Navigation", {a, b, c}));
  window->ReadChild("Navigation", MakeGroup("Navigation", {d, e}));
  Show(window);

  // Each group starts at the window's origin.
  EXPECT_EQ(a->shownY, 0.0f);
  EXPECT_EQ(d->shownY, 200.0f);
  EXPECT_EQ(e->shownY, 223.0f);
  // The first of the second group is below the last of the first; the whole is one ring.
  EXPECT_EQ(Link(c, kFocusDown), d->button);
  EXPECT_EQ(Link(d, kFocusUp), c->button);
  ExpectVerticalRing({a, b, c, d, e});
}

TEST_F(StandardWindowTest, AHorizontalGroupLinksSidewaysAndHangsBelowThePreviousGroup) {
  ZStandardWindow* window = MakeStandard();
  FakeElement* p = MakeElement("p");
  FakeElement* q = MakeElement("q");
  FakeElement* a = MakeElement("a", {"Y", "100"});
  FakeElement* b = MakeElement("b");
  FakeElement* c = MakeElement("c");
  a->width = 40.0f;
  b->width = 60.0f;
  window->ReadChild("Navigation", MakeGroup("Navigation", {p, q}));
  window->ReadChild("Navigation", MakeGroup("Navigation", {a, b, c}, "Horizontal"));
  Show(window);

  EXPECT_EQ(a->shownX, 0.0f);
  EXPECT_EQ(b->shownX, 45.0f);   // 40 + 5
  EXPECT_EQ(c->shownX, 110.0f);  // + 60 + 5
  for (FakeElement* e : {b, c}) EXPECT_EQ(e->shownY, 100.0f) << e->GetName();

  const struct {
    FakeElement* from;
    int direction;
    FakeElement* to;
  } links[] = {
      // Sideways, with wrap-around.
      {a, kFocusRight, b}, {b, kFocusRight, c}, {c, kFocusRight, a},
      {a, kFocusLeft, c},  {b, kFocusLeft, a},  {c, kFocusLeft, b},
      // Down from the previous group reaches the row's first element; up from any element of
      // the row goes back to it; the previous group's top and the row link round.
      {q, kFocusDown, a},  {a, kFocusUp, q},    {b, kFocusUp, q},   {c, kFocusUp, q},
      {p, kFocusUp, a},    {a, kFocusDown, p},
      // The previous group keeps its own links.
      {p, kFocusDown, q},
  };
  for (const auto& l : links) {
    EXPECT_EQ(Link(l.from, l.direction), l.to->button)
        << l.from->GetName() << " direction " << l.direction << " should reach " << l.to->GetName();
  }
}

TEST_F(StandardWindowTest, AWindowShowsNoMoreThan44ActiveElements) {
  ZStandardWindow* window = MakeStandard();
  std::vector<FakeElement*> elements;
  for (int i = 0; i < 46; ++i) {
    const std::string name = "e" + std::to_string(i);
    elements.push_back(MakeElement(name.c_str()));
    window->ReadChild("GuiElement", elements.back());
  }
  test::ScopedLogCapture log;
  Show(window);

  for (int i = 0; i < 46; ++i) EXPECT_EQ(elements[i]->creates, i < 44 ? 1 : 0) << i;
  EXPECT_EQ(window->GetActiveElements()->count, 44);
  EXPECT_TRUE(log.Contains("\"Main\"")) << "the log names the window";
  EXPECT_TRUE(log.Contains("\"e44\""));
  // The last shown element wraps round to the first.
  EXPECT_EQ(Link(elements[43], kFocusDown), elements[0]->button);
  window->DestroyViews(nullptr, true);
  for (int i = 0; i < 46; ++i) EXPECT_EQ(elements[i]->button, nullptr) << i;
}

TEST_F(StandardWindowTest, ShownElementsAreTickedFocusedRevertedAndDestroyed) {
  ZStandardWindow* window = MakeStandard();
  FakeElement* title = MakeElement("title");
  FakeElement* first = MakeElement("first");
  FakeElement* second = MakeElement("second");
  FakeElement* off = MakeElement("off");
  title->takesFocus = false;
  off->active = false;
  for (FakeElement* e : {title, first, second, off}) window->ReadChild("GuiElement", e);
  Show(window, true);

  // The default focus: the first element that takes it.
  EXPECT_EQ(title->focusCalls, std::vector<bool>{false});
  EXPECT_EQ(first->focusCalls, std::vector<bool>{false});
  EXPECT_TRUE(second->focusCalls.empty());

  EXPECT_TRUE(window->OnFrame(second->MakeButtonId(2)));
  EXPECT_FALSE(window->OnFrame(off->MakeButtonId(0)));
  EXPECT_FALSE(window->OnFrame(-1));
  EXPECT_EQ(first->ticks, (std::vector<bool>{false, false, false}));
  EXPECT_TRUE(off->ticks.empty());

  window->UpdateElements();
  window->Refresh();
  for (FakeElement* e : {title, first, second}) {
    EXPECT_EQ(e->reverts, 1) << e->GetName();
    EXPECT_EQ(e->refreshes, 1) << e->GetName();
  }
  EXPECT_EQ(off->reverts, 0);

  window->DestroyViews(nullptr, true);
  EXPECT_FALSE(window->m_bViewsBuilt);
  for (FakeElement* e : {title, first, second}) EXPECT_EQ(e->destroys, 1) << e->GetName();
  EXPECT_EQ(off->destroys, 0);
  EXPECT_EQ(window->GetActiveElements()->count, 0);
}

}  // namespace
}  // namespace vq
