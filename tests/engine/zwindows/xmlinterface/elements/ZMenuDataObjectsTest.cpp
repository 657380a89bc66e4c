// Colour sets, button graphics with their parts, and element groups as menu files define them.
#include <gtest/gtest.h>

#include <string>

#include "engine/zwindows/xmlinterface/elements/ZButtonGraphic.h"
#include "engine/zwindows/xmlinterface/elements/ZButtonGraphicPart.h"
#include "engine/zwindows/xmlinterface/elements/ZColorSet.h"
#include "engine/zwindows/xmlinterface/elements/ZGUIGroup.h"
#include "tests/engine/zwindows/xmlinterface/system/MenuTestFakes.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Every case sets only FocusColor, so the normal colour must keep its default 0xFFFFFFFF. Of four
// numbers the last goes into the top byte and the first three follow in order: "1,2,3,4" gives
// 0x04010203. A single number is the packed colour itself, and its prefix picks the base, so "010"
// is octal 8. Three numbers do not count as a colour list: reading stops at the first comma and
// "1,2,3" gives 1. Text without a number gives 0xFFFFFFFF.
TEST(ZMenuDataObjectsTest, ColoursAreFourNumbersOrOne) {
  const struct {
    const char* text;
    std::uint32_t color;
  } cases[] = {{"255,255,0,128", 0x80FFFF00u}, {"1,2,3,4", 0x04010203u},  {"0x80102030", 0x80102030u},
               {"0xFFFFFFFF", 0xFFFFFFFFu},    {"4096", 0x00001000u},       {"010", 8u},
               {"1,2,3", 1u},                  {"junk", 0xFFFFFFFFu},       {"", 0xFFFFFFFFu}};
  for (const auto& c : cases) {
    ZColorSet set;
    const char* list[] = {"Name", "S", "FocusColor", c.text, nullptr};
    set.ReadAttributes(list, nullptr);
    EXPECT_EQ(set.GetColor(ZColorSet::kFocus), c.color) << c.text;
    EXPECT_EQ(set.GetColor(ZColorSet::kNormal), 0xFFFFFFFFu);
  }
  ZColorSet set;
  const char* list[] = {"NormalColor", "1", "FocusColor", "2", "DisableColor", "3", nullptr};
  set.ReadAttributes(list, nullptr);
  // Each colour takes its own decimal digit, 1 + 2 * 10 + 3 * 100 = 321, so one sum proves that
  // indices 0, 1 and 2 hold the normal, focus and disable colours in that order. Any swap would
  // change the sum.
  EXPECT_EQ(set.GetColor(0) + set.GetColor(1) * 10 + set.GetColor(2) * 100, 321u);
  test::ScopedAssertThrow asserts;
  // Index 3 is one past the last colour and must assert. The scoped object above turns the
  // assertion into an exception that the test can catch.
  EXPECT_THROW(set.GetColor(3), test::AssertionFailure);
}

TEST(ZMenuDataObjectsTest, AButtonGraphicTakesEightPartsWithTheirTypesAndStatus) {
  test::MenuRig rig;
  std::string parts;
  // With the four named parts in front, these ten make fourteen. Eight are kept: Back, Tick, Box,
  // Plain and Extra0 to Extra3, so slot 7 holds "Extra3" and "Extra4" is the first one dropped.
  for (int i = 0; i < 10; ++i) parts += "<GraphicElement Name=\"Extra" + std::to_string(i) + "\"/>";
  test::ScopedLogCapture log;
  rig.Load("Menu/graphics.xml",
           "<ButtonGraphicDefinition Name=\"Button\" GraphicsOnly=\"True\" TextAlignment=\"Center\" TextOffsetX=\"4\""
           " TextOffsetY=\"-2\" W=\"120\" H=\"30\">"
           "<GraphicElement Name=\"Back\" X=\"1\" Y=\"2\" W=\"10\" H=\"20\" Priority=\"3\" Frame=\"True\" AnimateAlpha=\"True\">"
           "<Type Value=\"Normal\"/><Type Value=\"Focus\"/><Type Value=\"Background\"/><Type Value=\"Odd\"/></GraphicElement>"
           "<GraphicElement Name=\"Tick\" Status=\"Checked\"><Type Value=\"Disabled\"/><Type Value=\"Pushed\"/></GraphicElement>"
           "<GraphicElement Name=\"Box\" Status=\"Unchecked\"/><GraphicElement Name=\"Plain\" Status=\"Maybe\"/>" +
               parts + "<Options Name=\"NotAPart\"/></ButtonGraphicDefinition>");
  ZButtonGraphic* graphic = rig.registry.FindButtonGraphic("Button");
  ASSERT_NE(graphic, nullptr);
  EXPECT_TRUE(graphic->m_bGraphicsOnly);
  EXPECT_EQ(graphic->m_nTextAlignment, ZButtonGraphic::kAlignCenter);
  EXPECT_EQ(graphic->m_TextOffsetX, 4.0f);
  EXPECT_EQ(graphic->m_TextOffsetY, -2.0f);
  EXPECT_EQ(graphic->m_W, 120.0f);
  EXPECT_EQ(graphic->m_H, 30.0f);
  ASSERT_EQ(graphic->m_nPartCount, ZButtonGraphic::kMaxParts);
  EXPECT_STREQ(graphic->m_apParts[7]->m_Name, "Extra3");
  EXPECT_TRUE(log.Contains("button graphic \"Button\": more than 8 parts; \"Extra4\" is dropped"));

  const ZButtonGraphicPart& back = *graphic->m_apParts[0];
  // The Type children add up in one bit mask. Four of them leave three bits here, as the unknown
  // value "Odd" adds none.
  EXPECT_EQ(back.m_nTypeFlags, 1 | 8 | 128);
  EXPECT_EQ(back.m_nPriority, 3);
  EXPECT_TRUE(back.m_bFrame);
  EXPECT_TRUE(back.m_bAnimateAlpha);
  EXPECT_EQ(back.m_X, 1.0f);
  EXPECT_EQ(back.m_H, 20.0f);
  EXPECT_EQ(back.m_nStatus, ZButtonGraphicPart::kAnyStatus);
  EXPECT_EQ(graphic->m_apParts[1]->m_nTypeFlags, 32 | 2);
  EXPECT_EQ(graphic->m_apParts[1]->m_nStatus, ZButtonGraphicPart::kChecked);
  EXPECT_EQ(graphic->m_apParts[2]->m_nStatus, ZButtonGraphicPart::kUnchecked);
  // An unknown Status such as "Maybe" ends up like a missing one: the part fits any status. This
  // part also gives no Priority, so the next check shows the default of 8.
  EXPECT_EQ(graphic->m_apParts[3]->m_nStatus, ZButtonGraphicPart::kAnyStatus);
  EXPECT_EQ(graphic->m_apParts[3]->m_nPriority, 8);

  const char* right[] = {"TextAlignment", "Right", nullptr};
  graphic->ReadAttributes(right, nullptr);
  EXPECT_EQ(graphic->m_nTextAlignment, ZButtonGraphic::kAlignRight);
}

TEST(ZMenuDataObjectsTest, AGroupTakesSixteenElementsItsSizeAndNavigation) {
  test::MenuRig rig;
  std::string elements;
  // Of these eighteen, E0 to E15 fill the sixteen slots and E16 is the first to be refused, which
  // is the name the log line must carry.
  for (int i = 0; i < 18; ++i) elements += "<GuiElement Type=\"Fake\" Name=\"E" + std::to_string(i) + "\"/>";
  test::ScopedLogCapture log;
  rig.Load("Menu/main.xml", "<GuiElement Type=\"List\" Name=\"L\"><Options Name=\"O\" SizeX=\"300\" SizeY=\"40\""
                            " Navigation=\"Horizontal\">" + elements + "<Header/></Options></GuiElement>");
  auto* list = rig.Element("L");
  ASSERT_EQ(list->m_Children.size(), 1u);
  // The List element keeps its children as pairs with the child in second. The cast proves that
  // the Options tag was made into a ZGUIGroup.
  auto* group = dynamic_cast<ZGUIGroup*>(list->m_Children[0].second);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->m_nElementCount, ZGUIGroup::kMaxElements);
  EXPECT_EQ(group->m_apElements[15], rig.Element("E15"));
  EXPECT_EQ(group->m_nNavigation, ZGUIGroup::kHorizontal);
  float w = 0, h = 0;
  group->GetSize(w, h);
  EXPECT_EQ(w, 300.0f);
  EXPECT_EQ(h, 40.0f);
  EXPECT_TRUE(log.Contains("group \"O\": more than 16 elements; \"E16\" is dropped"));
}

}  // namespace
}  // namespace vq
