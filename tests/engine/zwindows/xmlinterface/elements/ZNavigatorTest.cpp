/*
 * Checks a menu navigator from its attributes to its button on screen: the layout it reports, the
 * focus it takes or refuses, its links to neighbours and the text it shows. The fixture writes a
 * small resource tree into memory and loads it into the engine database, where text keys are
 * looked up. Make builds a navigator from attributes, and Show lends it a button from the
 * builder's pool and puts it in the test window; DestroyViews gives that button back. A navigator
 * needs its view before it can take the focus.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/resources/ZResourceTreeWriter.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zwindows/controls/ZBUTTON.h"
#include "engine/zwindows/manager/ZWINDOWS.h"
#include "engine/zwindows/xmlinterface/elements/ZButtonGraphic.h"
#include "engine/zwindows/xmlinterface/elements/ZElementHelpers.h"
#include "engine/zwindows/xmlinterface/elements/ZNavigator.h"
#include "engine/zwindows/xmlinterface/system/IWindowInterface.h"
#include "tests/engine/zwindows/xmlinterface/elements/ElementTestScene.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// The scene's localised texts: "AllLevels/Interface/Start" and ".../Fire" with a {token}.
class NavigatorTest : public test::ElementTestScene {
 protected:
  // Builds the resource tree, loads it and attaches the database to sys, so that texts resolve
  // before a test makes its first navigator. The checks are EXPECTs because gtest's ASSERT macros
  // return from the function, which a constructor does not allow.
  NavigatorTest() : sys(nullptr) {
    ZResourceDesc start;
    start.name = "Start";
    start.hasText = true;
    start.text = "Start game";
    ZResourceDesc fire;
    fire.name = "Fire";
    fire.hasText = true;
    fire.text = "Press {FireWeapon} to fire";
    ZResourceDesc interface;
    interface.name = "Interface";
    interface.isFolder = true;
    // The tree is put together from the leaves up: the assignment copies start and fire as they
    // are now, so a later change to them would not reach the tree.
    interface.children = {start, fire};
    ZResourceDesc levels;
    levels.name = "AllLevels";
    levels.isFolder = true;
    levels.children = {interface};
    std::vector<std::uint8_t> tree;
    std::string error;
    EXPECT_TRUE(WriteResourceTree({levels}, tree, error)) << error;
    database = ZNEW ZEngineDataBase("menu");
    EXPECT_TRUE(database->Resources().LoadFromMemory(tree.data(), tree.size()));
    sys.SetEngineDataBase(database);
    window = MakeWindowGroup();
    EXPECT_TRUE(templatesFound);
  }
  // The body runs before sys and the base scene are destroyed, so the database is detached while
  // sys still exists.
  ~NavigatorTest() override { sys.SetEngineDataBase(nullptr); }

  // The attributes alternate name and value, as in {"Text", "%Play"}. The result can be null,
  // which the callers check before using it.
  ZNavigator* Make(std::vector<const char*> attributes) {
    return MakeElement<ZNavigator>("OpenWindow", std::move(attributes));
  }
  // Creates the view and returns the layout it reported. The width starts at -1 so that a layout
  // left unfilled cannot pass for a measured one, and CreateViews has to hand back the very layout
  // it was given.
  ZGUILayout Show(ZNavigator* navigator, float x = 10.0f, float y = 20.0f) {
    ZGUILayout layout;
    layout.width = -1.0f;
    EXPECT_EQ(navigator->CreateViews(&layout, x, y, &builder, window), &layout);
    return layout;
  }
  // Counts the children of the button pool. Lending moves a button out of the pool and under the
  // window group, so each shown navigator lowers the count by one. A missing pool counts as 0.
  int FreeButtons() const {
    int count = 0;
    ZWINGROUP* pool = builder.GetPool(ZMenuViewBuilder::kPoolButtons);
    for (ZBaseGeom* c = pool ? pool->GetFirstChild() : nullptr; c; c = c->GetNextSibling()) ++count;
    return count;
  }

  ZSysInterface sys;
  ZEngineDataBase* database;
  ZWINGROUP* window = nullptr;
};

TEST_F(NavigatorTest, ItsViewIsOneLentButtonCarryingItsIdAndText) {
  ZNavigator* navigator = Make({"Text", "%Play"});
  ASSERT_NE(navigator, nullptr);
  // Taken before anything is shown; the later counts are compared with it, to prove that one
  // button leaves and the same number comes back.
  const int free = FreeButtons();
  const ZGUILayout layout = Show(navigator);
  ZBUTTON* button = navigator->GetButtonView();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(FreeButtons(), free - 1);
  EXPECT_EQ(button->GetBaseGeom()->m_pParent, window->GetBaseGeom());
  EXPECT_EQ(button->GetCommand(), navigator->MakeButtonId(0));
  // The percent sign marks the text as literal and is not shown. The button holds several text
  // lines, and none may carry another text.
  for (const std::string& text : LineTexts(button)) EXPECT_EQ(text, "Play");

  // Linked: the button is all four navigation ends, and the size is the view's extent.
  EXPECT_TRUE(layout.linkable);
  EXPECT_EQ(layout.top, button);
  EXPECT_EQ(layout.bottom, button);
  EXPECT_EQ(layout.left, button);
  EXPECT_EQ(layout.right, button);
  ZVec2 extent;
  GetGroupExtent(button, extent);
  EXPECT_EQ(layout.width, extent.x);
  EXPECT_EQ(layout.height, extent.y);
  EXPECT_GT(layout.height, 0.0f);

  // Asked again while shown: refused, and no second button is lent.
  {
    // The capture lasts only for this block, so a line found in it was logged by the second
    // request and not by the first.
    test::ScopedLogCapture log;
    const ZGUILayout again = Show(navigator);
    EXPECT_FALSE(again.linkable);
    EXPECT_EQ(again.top, nullptr);
    EXPECT_EQ(navigator->GetButtonView(), button);
    EXPECT_EQ(FreeButtons(), free - 1);
    EXPECT_FALSE(log.Lines().empty());
  }

  navigator->DestroyViews(&builder);
  EXPECT_EQ(navigator->GetButtonView(), nullptr);
  EXPECT_EQ(FreeButtons(), free);
  navigator->DestroyViews(&builder);  // nothing to return
  EXPECT_EQ(FreeButtons(), free);
}

TEST_F(NavigatorTest, AButtonGraphicGivesItsSize) {
  ZNavigator* navigator = Make({"Text", "%Play", "ButtonGraphic", "Round"});
  ASSERT_NE(navigator, nullptr);
  ASSERT_NE(navigator->m_pButtonGraphic, nullptr);
  const ZGUILayout layout = Show(navigator);
  EXPECT_EQ(layout.width, 40.0f);
  EXPECT_EQ(layout.height, 24.0f);

  // A graphic without a width leaves the size to the view's extent.
  navigator->DestroyViews(&builder);
  // Only the width is cleared. The graphic keeps its height of 24, yet both sides of the layout
  // must now come from the measured extent: the width alone decides which source is used. The view
  // was returned first because a navigator that is already shown refuses a second one.
  navigator->m_pButtonGraphic->m_W = 0.0f;
  const ZGUILayout extentSized = Show(navigator);
  ZVec2 extent;
  GetGroupExtent(navigator->GetButtonView(), extent);
  EXPECT_EQ(extentSized.width, extent.x);
  EXPECT_EQ(extentSized.height, extent.y);
}

TEST_F(NavigatorTest, UnlinkedAndDisabledNavigatorsHaveNoNavigationEnds) {
  ZNavigator* unlinked = Make({"Text", "%A", "Link", "False"});
  ZNavigator* disabled = Make({"Text", "%B", "Disable", "True"});
  ASSERT_TRUE(unlinked && disabled);
  const ZGUILayout a = Show(unlinked);
  const ZGUILayout b = Show(disabled);
  for (const ZGUILayout& layout : {a, b}) {
    EXPECT_FALSE(layout.linkable);
    EXPECT_EQ(layout.top, nullptr);
    EXPECT_EQ(layout.bottom, nullptr);
    EXPECT_EQ(layout.left, nullptr);
    EXPECT_EQ(layout.right, nullptr);
    EXPECT_GT(layout.height, 0.0f) << "it still takes its room";
  }
  // The disabled one shows its disabled text (and its shadow), and nothing of it pulses.
  ZBUTTON* button = disabled->GetButtonView();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->GetState(), std::uint32_t(kControlDisabled));
  // The whole list is compared, so a normal or focus line left visible beside the disabled ones
  // would fail the test.
  EXPECT_EQ(ShownLineTypes(button), (std::vector<int>{32, 128}));
  for (ZBaseGeom* c = button->GetFirstChild(); c; c = c->GetNextSibling()) {
    // A child may have no geom, and only a ZWINOBJ has the flags, so both are checked before the
    // cast.
    if (ZGEOM* g = c->GetGeom(); g && g->IsKindOf<ZWINOBJ>()) {
      EXPECT_FALSE(static_cast<ZWINOBJ*>(g)->m_nWinFlags & kWinObjPulses);
    }
  }
  // Link="False" removes the navigation ends just as Disable does, but the control itself stays
  // enabled.
  EXPECT_NE(unlinked->GetButtonView()->GetState(), std::uint32_t(kControlDisabled));
}

// The rows spell out one rule: the focus is taken if the navigator is shown, links, and either has
// TakeFocus or is being restored. Restoring overrides TakeFocus="False" but neither Link="False"
// nor a missing view; the last row has everything else in its favour and is still refused.
TEST_F(NavigatorTest, FocusIsTakenOnlyWithAViewAndLinksAndTakeFocusOrARestore) {
  struct Case {
    const char* takeFocus;
    const char* link;
    bool shown;
    bool restore;
    bool taken;
  } cases[] = {
      {"True", "True", true, false, true},   {"True", "True", true, true, true},
      {"False", "True", true, false, false}, {"False", "True", true, true, true},
      {"True", "False", true, false, false}, {"True", "False", true, true, false},
      {"True", "True", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("TakeFocus=") + c.takeFocus + " Link=" + c.link + (c.shown ? " shown" : " hidden") +
                 (c.restore ? " restore" : ""));
    ZNavigator* other = Make({"Text", "%Other"});
    ZNavigator* navigator = Make({"Text", "%Me", "TakeFocus", c.takeFocus, "Link", c.link});
    ASSERT_TRUE(other && navigator);
    Show(other);
    // The other navigator holds the focus first, so a refusal can be told from a focus that was
    // cleared: it has to stay where it was.
    ASSERT_TRUE(other->SetFocus(false));
    if (c.shown) Show(navigator);
    EXPECT_EQ(navigator->SetFocus(c.restore), c.taken);
    ZGEOM* expected = c.taken ? static_cast<ZGEOM*>(navigator->GetButtonView()) : other->GetButtonView();
    EXPECT_EQ(windows->GetFocus(), expected);
    // Both buttons go back after each row, so the seven rows need at most two from the pool at a
    // time.
    navigator->DestroyViews(&builder);
    other->DestroyViews(&builder);
  }
}

// In a window: the default focus passes over a navigator that does not take it, and the
// navigation links pass over those that are unlinked or disabled (wrapping at the ends).
TEST_F(NavigatorTest, InAWindowTheDefaultFocusAndTheLinksPassOverNavigatorsThatRefuseThem) {
  IWindowInterface* menu = registry.CreateWindow("Standard");
  ASSERT_NE(menu, nullptr);
  ZNavigator* shy = Make({"Text", "%Shy", "TakeFocus", "False"});
  ZNavigator* first = Make({"Text", "%First"});
  ZNavigator* unlinked = Make({"Text", "%Unlinked", "Link", "False"});
  ZNavigator* disabled = Make({"Text", "%Disabled", "Disable", "True"});
  ZNavigator* last = Make({"Text", "%Last"});
  // The order of reading is the order in the window: shy, first, unlinked, disabled, last. The
  // link checks below depend on it.
  for (ZNavigator* n : {shy, first, unlinked, disabled, last}) {
    ASSERT_NE(n, nullptr);
    menu->ReadChild("GuiElement", n);
  }
  menu->CreateViews(&builder, true, window, true);
  ZBUTTON* shyButton = shy->GetButtonView();
  ZBUTTON* firstButton = first->GetButtonView();
  ZBUTTON* lastButton = last->GetButtonView();
  ASSERT_TRUE(shyButton && firstButton && lastButton && unlinked->GetButtonView() && disabled->GetButtonView());
  EXPECT_EQ(windows->GetFocus(), firstButton) << "the default focus passes over TakeFocus=\"False\"";

  // With the unlinked and the disabled one left out, the ring is shy, first, last and back to shy.
  // TakeFocus="False" only keeps shy from the default focus; the arrows still reach it.
  EXPECT_EQ(firstButton->GetLink(kFocusUp), shyButton);
  EXPECT_EQ(firstButton->GetLink(kFocusDown), lastButton);
  EXPECT_EQ(lastButton->GetLink(kFocusDown), shyButton) << "wraps";
  EXPECT_EQ(shyButton->GetLink(kFocusUp), lastButton);
  for (ZNavigator* n : {unlinked, disabled}) {
    for (int direction : {kFocusLeft, kFocusRight, kFocusUp, kFocusDown}) {
      EXPECT_EQ(n->GetButtonView()->GetLink(direction), nullptr) << n->GetText() << " " << direction;
    }
  }

  // Shown again after a covering window closed, the focus it had comes back to it.
  menu->DestroyViews(&builder, false);
  // Neither a first opening nor a default focus is asked for here, so the focus has to be restored
  // explicitly by the next call. That works for shy although its TakeFocus is False.
  menu->CreateViews(&builder, false, window, false);
  EXPECT_TRUE(shy->SetFocus(true));
  EXPECT_EQ(windows->GetFocus(), shy->GetButtonView());
  menu->DestroyViews(&builder, true);
}

TEST_F(NavigatorTest, TheMoveButtonHandsTheFocusToTheNamedElement) {
  // TakeFocus is False on purpose: a plain SetFocus(false) would be refused, so the move can
  // succeed only as a restore. The target is also shown before the move, since it cannot take the
  // focus without a view.
  ZNavigator* target = Make({"Name", "Target", "Text", "%T", "TakeFocus", "False"});
  ZNavigator* mover = Make({"Name", "Mover", "Text", "%M", "MoveFocus", "Target", "MoveButton", "Right"});
  ZNavigator* lost = Make({"Name", "Lost", "Text", "%L", "MoveFocus", "Nobody", "MoveButton", "Right"});
  ASSERT_TRUE(target && mover && lost);
  Show(target);
  Show(mover);
  Show(lost);
  ASSERT_TRUE(mover->SetFocus(false));
  mover->HandleAction(123, 0, nullptr);  // down: not its move button
  EXPECT_EQ(windows->GetFocus(), mover->GetButtonView());
  // 126 is the action for right, which is the mover's MoveButton. The target is found by the Name
  // given in MoveFocus.
  mover->HandleAction(126, 0, nullptr);
  EXPECT_EQ(windows->GetFocus(), target->GetButtonView()) << "a move restores the focus, TakeFocus or not";
  lost->HandleAction(126, 0, nullptr);  // names no element: nothing happens
  EXPECT_EQ(windows->GetFocus(), target->GetButtonView());
}

TEST_F(NavigatorTest, TextsAreLocalisedUnlessMarkedLiteralAndLoseTheirTokens) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"", ""},
      {"%Start", "Start"},            // literal: not looked up
      {"Start", "Start game"},        // a key of "AllLevels/Interface"
      {"Fire", "Press  to fire"},     // its {token} left out
      {"%Hit {Use} now", "Hit  now"}, // literal texts lose their tokens too
      {"Unknown", "Unknown"},         // a key the level lacks stands for itself
  };
  for (const Case& c : cases) {
    // Each text is resolved twice, once by the function alone and once through a button. For
    // "Fire" the lookup gives "Press {FireWeapon} to fire", and cutting the token leaves the
    // spaces on both sides of it, hence two in a row.
    EXPECT_EQ(ResolveMenuText(c.text), c.shown) << c.text;
    ZNavigator* navigator = Make({"Text", c.text});
    ASSERT_NE(navigator, nullptr);
    Show(navigator);
    const std::vector<std::string> texts = LineTexts(navigator->GetButtonView());
    // Even the empty text must give the button its lines; without this check the loop below would
    // pass with nothing to compare.
    ASSERT_FALSE(texts.empty());
    for (const std::string& text : texts) EXPECT_EQ(text, c.shown) << c.text;
    navigator->DestroyViews(&builder);
  }

  // SetText waits for the next UpdateText.
  ZNavigator* navigator = Make({"Text", "%Old"});
  Show(navigator);
  // The new text is a key, so the last check also shows that UpdateText resolves it rather than
  // copying it to the button.
  navigator->SetText("Start");
  EXPECT_EQ(LineTexts(navigator->GetButtonView()).front(), "Old");
  navigator->UpdateText();
  EXPECT_EQ(LineTexts(navigator->GetButtonView()).front(), "Start game");
}

}  // namespace
}  // namespace vq
