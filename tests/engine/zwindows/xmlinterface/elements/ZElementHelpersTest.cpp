/*
 * Checks the free functions that measure, link, colour, fade and switch the window objects of a
 * group. Each test builds its own small group, sets the members the helper reads (position, half
 * size, alignment, state mask), calls the helper and compares the members it should have changed.
 * Many tests also hold an object the helper must leave alone, such as a frame or a child of an
 * inner group, so both the reach and the limits of a helper are pinned down.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/zwindows/controls/ZBUTTON.h"
#include "engine/zwindows/font/ZFONT.h"
#include "engine/zwindows/objects/ZWINGROUP.h"
#include "engine/zwindows/objects/ZWINOBJ.h"
#include "engine/zwindows/text/ZLINEOBJ.h"
#include "engine/zwindows/windows/ZFRAME.h"
#include "engine/zwindows/windows/ZWINPIC.h"
#include "engine/zwindows/xmlinterface/elements/ZColorSet.h"
#include "engine/zwindows/xmlinterface/elements/ZElementHelpers.h"
#include "tests/engine/zwindows/xmlinterface/elements/ElementTestScene.h"

namespace vq {
namespace {

class ElementHelpersTest : public test::ElementTestScene {
 protected:
  // A window object of the class at (x, y) whose box is width x height.
  template <class T>
  T* Place(ZWINGROUP* group, float x, float y, float width, float height, std::uint8_t alignment) {
    T* object = MakeObject<T>(group, "object");
    object->GetBaseGeom()->m_vPosition = ZVec3{x, y, 0.0f};
    object->GetBaseGeom()->m_vSize = ZVec3{width / 2, height / 2, 1.0f};
    object->m_nAlignment = alignment;
    return object;
  }
  static ZVec2 Extent(ZWINGROUP* group) {
    // Starts at -1, a value no expectation uses, so a helper that leaves a side unwritten, for
    // instance for an empty group, fails the test.
    ZVec2 size{-1.0f, -1.0f};
    GetGroupExtent(group, size);
    return size;
  }
};

TEST_F(ElementHelpersTest, GroupExtentPlacesEachObjectByItsAlignment) {
  // An object at (100, 50) of 40 x 20: its right and bottom edge by the alignment flags. A
  // horizontal flag that is no alignment (0, 3, 8) counts as left.
  struct Case {
    std::uint8_t alignment;
    float right;
    float bottom;
  } cases[] = {
      {0x11, 140, 70}, {0x12, 100, 70}, {0x14, 120, 70}, {0x21, 140, 50}, {0x41, 140, 60},
      {0x24, 120, 50}, {0x10, 140, 70}, {0x13, 140, 70}, {0x18, 140, 70}, {0x01, 140, 70},
  };
  for (const Case& c : cases) {
    // A new group for each case: the extent is a maximum, so objects left from earlier cases would
    // hide a smaller edge.
    ZWINGROUP* group = MakeWindowGroup();
    Place<ZWINOBJ>(group, 100, 50, 40, 20, c.alignment);
    const ZVec2 size = Extent(group);
    EXPECT_EQ(size.x, c.right) << std::hex << int(c.alignment);
    EXPECT_EQ(size.y, c.bottom) << std::hex << int(c.alignment);
  }
}

TEST_F(ElementHelpersTest, GroupExtentCountsPicturesByTheirPixelsAndLinesByTheirFont) {
  ZWINGROUP* group = MakeWindowGroup();
  EXPECT_EQ(Extent(group).x, 0.0f) << "an empty group has no size";
  EXPECT_EQ(Extent(group).y, 0.0f);

  // A picture counts with its stored pixel size, not its box.
  auto* picture = Place<ZWINPIC>(group, 10, 10, 2, 2, 0x11);
  // The edges become 10 + 64 = 74 and 10 + 32 = 42; the 2 x 2 box would give 12 for both.
  picture->m_nPicWord0 = 64;
  picture->m_nPicWord1 = 32;
  EXPECT_EQ(Extent(group).x, 74.0f);
  EXPECT_EQ(Extent(group).y, 42.0f);

  // One line of text is as high as its font's line; several lines count their line height.
  ZWINGROUP* text = MakeWindowGroup("text");
  auto* line = Place<ZLINEOBJ>(text, 0, 100, 30, 4, 0x11);
  // The cast is unchecked, so the first child of the font group has to be a ZFONT.
  line->SetFont(static_cast<ZFONT*>(fonts->GetFirstChild()->GetGeom()));
  line->m_nLines = 1;
  EXPECT_EQ(Extent(text).y, 100.0f + 15.0f) << "the test font's line is 15 pixels";
  EXPECT_EQ(Extent(text).x, 30.0f) << "the width is the box's";
  line->m_nLines = 3;
  // With a line height of 0 the next check would expect only the object's top edge, 100, and prove
  // nothing.
  ASSERT_GT(line->GetLineHeight(), 0);
  EXPECT_EQ(Extent(text).y, 100.0f + 3.0f * float(line->GetLineHeight()));

  // Child groups are not window objects and do not count; the largest edges win.
  ZWINGROUP* mixed = MakeWindowGroup("mixed");
  ZWINGROUP* inner = MakeObject<ZWINGROUP>(mixed, "inner");
  Place<ZWINOBJ>(inner, 500, 500, 10, 10, 0x11);
  Place<ZWINOBJ>(mixed, 0, 80, 50, 10, 0x11);
  Place<ZWINOBJ>(mixed, 60, 0, 20, 10, 0x11);
  // The two maxima come from different objects: the right edge from the second, 60 + 20, the
  // bottom from the first, 80 + 10. Counting the inner group would give 510.
  EXPECT_EQ(Extent(mixed).x, 80.0f);
  EXPECT_EQ(Extent(mixed).y, 90.0f);
}

TEST_F(ElementHelpersTest, LinkedButtonsPointAtEachOtherBothWays) {
  ZWINGROUP* group = MakeWindowGroup();
  auto* a = MakeObject<ZBUTTON>(group, "a");
  auto* b = MakeObject<ZBUTTON>(group, "b");
  auto* c = MakeObject<ZBUTTON>(group, "c");
  // The first argument is the upper button, and in the horizontal call the left one. One call sets
  // both directions and leaves the other links null.
  LinkButtonsVertically(a, b);
  LinkButtonsHorizontally(b, c);
  EXPECT_EQ(a->GetLink(kFocusDown), b);
  EXPECT_EQ(b->GetLink(kFocusUp), a);
  EXPECT_EQ(b->GetLink(kFocusRight), c);
  EXPECT_EQ(c->GetLink(kFocusLeft), b);
  EXPECT_EQ(a->GetLink(kFocusUp), nullptr);
  EXPECT_EQ(a->GetLink(kFocusLeft), nullptr);
  EXPECT_EQ(b->GetLink(kFocusDown), nullptr);
  LinkButtonsVertically(nullptr, c);  // an end without a button leaves the other unlinked
  EXPECT_EQ(c->GetLink(kFocusUp), nullptr);
}

TEST_F(ElementHelpersTest, AColourSetColoursObjectsByTheirColourTypeAndPassesFrames) {
  ZWINGROUP* group = MakeWindowGroup();
  auto make = [&](std::uint8_t types) {
    auto* object = MakeObject<ZWINOBJ>(group, "object");
    object->m_nStateMask = types;
    // A known starting colour, found nowhere in the expected set colours, shows whether the helper
    // touched the object.
    object->SetColor(0x12345678, true);
    return object;
  };
  ZWINOBJ* normal = make(1);
  // 10 is 8 + 2, so a mask with several bits still has to find the focus colour.
  ZWINOBJ* focus = make(10);
  ZWINOBJ* disabled = make(32);
  ZWINOBJ* always = make(128);
  auto* frame = MakeObject<ZFRAME>(group, "frame");
  frame->m_nStateMask = 1;
  frame->SetColor(0x12345678, true);
  ZWINGROUP* inner = MakeObject<ZWINGROUP>(group, "inner");
  ZWINOBJ* below = MakeObject<ZWINOBJ>(inner, "below");
  below->m_nStateMask = 1;
  below->SetColor(0x12345678, true);

  const ZColorSet* blue = registry.FindColorSet("Blue");
  ASSERT_NE(blue, nullptr);
  ApplyColorSetToGroup(group, blue);
  EXPECT_EQ(normal->m_nColor, 0xFF0000A0u);
  EXPECT_EQ(focus->m_nColor, 0xFF0000B0u);
  EXPECT_EQ(disabled->m_nColor, 0xFF0000C0u);
  EXPECT_EQ(always->m_nColor, 0x12345678u) << "no colour type of the set";
  EXPECT_EQ(frame->m_nColor, 0x12345678u) << "frames keep their colour";
  EXPECT_EQ(below->m_nColor, 0x12345678u) << "direct children only";

  // Unlike ApplyColorSetToGroup, this gives one chosen colour whatever the state mask, so the
  // object with mask 128 changes too. Frames are still passed over.
  SetGroupColor(group, blue, ZColorSet::kDisable);
  EXPECT_EQ(normal->m_nColor, 0xFF0000C0u);
  EXPECT_EQ(always->m_nColor, 0xFF0000C0u);
  EXPECT_EQ(frame->m_nColor, 0x12345678u);
}

TEST_F(ElementHelpersTest, GroupSettingsReachDirectChildrenOrEveryDescendant) {
  ZWINGROUP* group = MakeWindowGroup();
  ZWINOBJ* direct = MakeObject<ZWINOBJ>(group, "direct");
  ZWINGROUP* inner = MakeObject<ZWINGROUP>(group, "inner");
  ZWINOBJ* below = MakeObject<ZWINOBJ>(inner, "below");

  SetGroupAlpha(group, 100);
  EXPECT_EQ(direct->m_nAlpha, 100);
  EXPECT_EQ(below->m_nAlpha, 255);
  SetGroupAlphaRecursive(group, 60);
  EXPECT_EQ(direct->m_nAlpha, 60);
  EXPECT_EQ(below->m_nAlpha, 60);

  SetGroupAnimateAlpha(group, true);
  EXPECT_TRUE(direct->m_nWinFlags & kWinObjPulses);
  EXPECT_FALSE(below->m_nWinFlags & kWinObjPulses);
  // Sets the flag on both levels first, so that the clearing call below has something to remove at
  // each depth.
  SetGroupAnimateAlphaRecursive(group, true);
  EXPECT_TRUE(below->m_nWinFlags & kWinObjPulses);
  SetGroupAnimateAlphaRecursive(group, false);
  EXPECT_FALSE(direct->m_nWinFlags & kWinObjPulses);
  EXPECT_FALSE(below->m_nWinFlags & kWinObjPulses);
  EXPECT_TRUE(direct->m_nWinFlags & kWinObjConstructed) << "other flags stay";
}

TEST_F(ElementHelpersTest, TextHelpersFindAndChangeTheLineObjects) {
  ZWINGROUP* group = MakeWindowGroup();
  EXPECT_EQ(GetFirstLineObject(group), nullptr);
  EXPECT_EQ(GetFirstLineObjectByte(group), 0);
  float x = 5.0f;
  AddMaxTextWidth(group, x, 3.0f);
  EXPECT_EQ(x, 8.0f) << "no line: only the extra";

  // A plain window object ahead of the lines: the search has to skip it instead of taking the
  // first child.
  MakeObject<ZWINOBJ>(group, "picture");
  auto* first = MakeObject<ZLINEOBJ>(group, "first");
  auto* second = MakeObject<ZLINEOBJ>(group, "second");
  first->m_nStateMask = 10;
  first->GetBaseGeom()->m_vSize = ZVec3{20.0f, 5.0f, 1.0f};
  second->m_nStateMask = 32;
  second->GetBaseGeom()->m_vSize = ZVec3{35.0f, 5.0f, 1.0f};
  EXPECT_EQ(GetFirstLineObject(group), first);
  EXPECT_EQ(GetFirstLineObjectByte(group), 10);

  x = 5.0f;
  AddMaxTextWidth(group, x, 3.0f);
  // The stored 35 is half a width, so the widest line adds 70; the narrower one, 40 wide, adds
  // nothing.
  EXPECT_EQ(x, 5.0f + 70.0f + 3.0f) << "the widest line";

  // The last argument selects and the middle one replaces the whole mask: 10 contains 8 and
  // becomes 1, not 11, while 32 shares no bit with 8 and stays.
  SetGroupTextFlag(group, 1, 8);
  EXPECT_EQ(first->m_nStateMask, 1) << "shares bit 8";
  EXPECT_EQ(second->m_nStateMask, 32);

  SetGroupTextWidth(group, 120);
  EXPECT_EQ(first->m_nWrapWidth, 120);
  EXPECT_EQ(second->m_nWrapWidth, 120);
}

TEST_F(ElementHelpersTest, SwappingEnablesOneListAndDisablesTheOther) {
  ZWINGROUP* group = MakeWindowGroup();
  ZGEOM* a[] = {MakeObject<ZWINOBJ>(group, "a1"), MakeObject<ZWINOBJ>(group, "a2")};
  // The null entry is inside the count of 2 passed below, so the helper must step over it. The
  // lambda reads through its pointer, so it is called only for b[0].
  ZGEOM* b[] = {MakeObject<ZWINOBJ>(group, "b1"), nullptr};
  auto disabled = [](ZGEOM* g) { return (g->GetBaseGeom()->m_Flags & kGeomDisabled) != 0; };
  SwapEnabledGeoms(true, a, 2, b, 2);
  EXPECT_FALSE(disabled(a[0]));
  EXPECT_FALSE(disabled(a[1]));
  EXPECT_TRUE(disabled(b[0]));
  // Runs on the state the first call left, so each object has to change: the flag is both set and
  // cleared in either list.
  SwapEnabledGeoms(false, a, 2, b, 2);
  EXPECT_TRUE(disabled(a[0]));
  EXPECT_TRUE(disabled(a[1]));
  EXPECT_FALSE(disabled(b[0]));
}

}  // namespace
}  // namespace vq
