// The attributes every menu window reads and where its alignment places it.
#include <gtest/gtest.h>

#include <vector>

#include "engine/zwindows/xmlinterface/system/ZComponentWindow.h"
#include "engine/zwindows/xmlinterface/system/ZStandardWindow.h"

namespace vq {
namespace {

// Checks how a window turns its attribute list into flags, sizes and a screen position. Both tests
// feed null-terminated name, value lists to ReadAttributes; the first then asks ComputePosition
// for the top left corner, the second reads the members back. In border mode X and Y are distances
// from the named edge, so a right border of 10 gives 640 - 200 - 10 = 430. Otherwise they locate
// the named side or centre: X 300 anchored right gives 300 - 200 = 100, and Y 20 on an anchored
// centre gives 20 - 50 = -30.
TEST(WindowPlacementTest, BorderAndAnchorModesPlaceTheWindowOnTheScreen) {
  // A 200 x 100 window on a 640 x 480 screen.
  const struct {
    const char* name;
    std::vector<const char*> attributes;
    float x, y;
  } cases[] = {
      {"no alignment, no position: centred", {}, 220, 190},
      {"no alignment: offset from the centre", {"X", "10", "Y", "-20"}, 230, 170},
      {"left border", {"AlignH", "Left", "AlignMode", "Border", "X", "10", "Y", "0"}, 10, 190},
      {"top border", {"AlignV", "Top", "AlignMode", "Border", "X", "0", "Y", "15"}, 220, 15},
      {"right and bottom borders",
       {"AlignH", "Right", "AlignV", "Bottom", "AlignMode", "Border", "X", "10", "Y", "20"}, 430, 360},
      // Without border mode X and Y are where the named side or the centre goes.
      {"anchor left top", {"AlignH", "Left", "AlignV", "Top", "X", "30", "Y", "40"}, 30, 40},
      {"anchor right bottom", {"AlignH", "Right", "AlignV", "Bottom", "X", "300", "Y", "200"}, 100, 100},
      {"anchor centre", {"AlignH", "Center", "AlignV", "Center", "X", "300", "Y", "200"}, 200, 150},
      // AlignH alone leaves border mode: the vertical side is then an anchored centre.
      {"AlignH alone anchors", {"AlignH", "Left", "X", "10", "Y", "20"}, 10, -30},
      {"position mode", {"AlignMode", "Position", "X", "320", "Y", "240"}, 220, 190},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets the same size ahead of its own attributes, and the null pushed last ends the
    // list for ReadAttributes.
    std::vector<const char*> list = {"W", "200", "H", "100"};
    list.insert(list.end(), c.attributes.begin(), c.attributes.end());
    list.push_back(nullptr);
    ZStandardWindow window;
    window.ReadAttributes(list.data(), nullptr);
    float x = 0, y = 0;
    window.ComputePosition(640, 480, &x, &y);
    // Exact float comparison works here because the sizes, their halves and the offsets are all
    // whole numbers.
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
}

TEST(WindowAttributesTest, DefaultsAndEveryAttributeRead) {
  ZStandardWindow plain;
  // An empty list is just the terminator, so what is checked below are the values a window has
  // when no attribute is given.
  const char* none[] = {nullptr};
  plain.ReadAttributes(none, nullptr);
  EXPECT_TRUE(plain.m_bPopOnBack);
  EXPECT_TRUE(plain.m_bPauseEngine);
  EXPECT_FALSE(plain.m_bUseBackgroundIngame || plain.m_bFrame || plain.m_bRollBackMark);
  EXPECT_FALSE(plain.IsDialog() || plain.IsTRC());
  EXPECT_EQ(plain.GetTRCPriority(), 0);
  EXPECT_EQ(plain.m_W, 640.0f);
  EXPECT_EQ(plain.m_H, 480.0f);
  EXPECT_EQ(plain.m_nAlignment, IWindowInterface::kAlignBorderMode);
  EXPECT_EQ(plain.m_nLineSpace, 3);
  EXPECT_EQ(plain.m_nNavigation, IWindowInterface::kVertical);

  // Flags, sizes and numbers here differ from the defaults checked above, so an attribute that is
  // ignored makes its expectation fail.
  const char* all[] = {"PopOnBack", "False", "UseBackgroundIngame", "True", "Frame", "True",
                       "RollBackMark", "True", "PauseEngine", "False", "Background", "MenuBack",
                       "RollBackWindow", "Start", "W", "320", "H", "200",
                       "LineSpace", "8", "Navigation", "Horizontal", "Dialog", "True",
                       "TRC", "True", "TRCPrioritry", "5", nullptr};
  ZStandardWindow window;
  window.ReadAttributes(all, nullptr);
  EXPECT_FALSE(window.m_bPopOnBack);
  EXPECT_FALSE(window.m_bPauseEngine);
  EXPECT_TRUE(window.m_bUseBackgroundIngame && window.m_bFrame && window.m_bRollBackMark);
  EXPECT_EQ(window.m_Background, "MenuBack");
  EXPECT_EQ(window.m_RollBackWindow, "Start");
  EXPECT_EQ(window.m_W, 320.0f);
  EXPECT_EQ(window.m_H, 200.0f);
  EXPECT_EQ(window.m_nLineSpace, 8);
  EXPECT_EQ(window.m_nNavigation, IWindowInterface::kHorizontal);
  EXPECT_TRUE(window.IsDialog());
  EXPECT_TRUE(window.IsTRC());
  EXPECT_EQ(window.GetTRCPriority(), 5);

  // An unknown navigation keeps the default; booleans are case-sensitive.
  const char* odd[] = {"Navigation", "Diagonal", "PopOnBack", "false", nullptr};
  ZStandardWindow other;
  other.ReadAttributes(odd, nullptr);
  EXPECT_EQ(other.m_nNavigation, IWindowInterface::kVertical);
  // True is also the default, so this shows only that lower-case "false" does not clear the flag.
  EXPECT_TRUE(other.m_bPopOnBack);

  ZComponentWindow component;
  component.ReadAttributes(none, nullptr);
  EXPECT_EQ(component.m_BrowserX, 20.0f);
  EXPECT_EQ(component.m_BrowserY, 0.0f);
  const char* browser[] = {"BrowserX", "64", "BrowserY", "32", nullptr};
  // The same window is read a second time: the new values must replace the 20 and 0 left after the
  // empty list.
  component.ReadAttributes(browser, nullptr);
  EXPECT_EQ(component.m_BrowserX, 64.0f);
  EXPECT_EQ(component.m_BrowserY, 32.0f);
}

}  // namespace
}  // namespace vq
