/*
 * Checks what elements hold after the registry has made them from a type name and they have read
 * an attribute list; no views are created. The tests are mostly tables: each row gives attributes
 * and the values expected, and a loop makes a fresh element for each row. Colour sets and button
 * graphics named in the rows resolve against the registry that the scene's constructor fills,
 * where "Default", "Blue" and "Round" exist and "Square" does not. The last test leaves attributes
 * aside and checks how button ids pack and unpack.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/zwindows/xmlinterface/elements/IGUIElement.h"
#include "engine/zwindows/xmlinterface/elements/ZButtonGraphic.h"
#include "engine/zwindows/xmlinterface/elements/ZCloseWindow.h"
#include "engine/zwindows/xmlinterface/elements/ZColorSet.h"
#include "engine/zwindows/xmlinterface/elements/ZNavigator.h"
#include "engine/zwindows/xmlinterface/elements/ZOpenSubwindow.h"
#include "engine/zwindows/xmlinterface/elements/ZOpenWindow.h"
#include "engine/zwindows/xmlinterface/elements/ZOpenWindowTimer.h"
#include "engine/zwindows/xmlinterface/elements/ZQuitGame.h"
#include "tests/engine/zwindows/xmlinterface/elements/ElementTestScene.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using ElementAttributesTest = test::ElementTestScene;

// Gives a missing object a printable name, so that absence can be expected in a table row and
// compared with EXPECT_STREQ like any other name.
const char* NameOf(const ZGUIBase* object) { return object ? object->GetName() : "(none)"; }

TEST_F(ElementAttributesTest, CommonAppearanceAttributesHaveTheirDefaultsAndTakeKnownValues) {
  struct Case {
    std::vector<const char*> attributes;
    std::int32_t font;
    std::int32_t alignment;
    const char* colorSet;
    const char* buttonGraphic;
    bool shadow;
  } cases[] = {
      {{}, IGUIElement::kFontMenu, IGUIElement::kAlignLeft, "Default", "(none)", true},
      {{"Font", "Header", "Alignment", "Right", "ColorSet", "Blue", "ButtonGraphic", "Round", "Shadow", "False"},
       IGUIElement::kFontHeader, IGUIElement::kAlignRight, "Blue", "Round", false},
      {{"Font", "Text", "Alignment", "Center"}, IGUIElement::kFontText, IGUIElement::kAlignCenter, "Default", "(none)",
       true},
      {{"Font", "Menu", "Alignment", "Left", "Shadow", "True"}, IGUIElement::kFontMenu, IGUIElement::kAlignLeft,
       "Default", "(none)", true},
      // Values the readers do not know keep the defaults; booleans are case-sensitive.
      {{"Font", "Bold", "Alignment", "Middle", "Shadow", "false"}, IGUIElement::kFontMenu, IGUIElement::kAlignLeft,
       "Default", "(none)", true},
      {{"Font", "header", "Alignment", "right"}, IGUIElement::kFontMenu, IGUIElement::kAlignLeft, "Default", "(none)",
       true},
  };
  for (const Case& c : cases) {
    // "CloseWindow" only serves as a carrier here, since the fields checked are those of
    // IGUIElement. MakeElement adds the terminating null to its own copy of the list, so the row
    // stays unchanged for the label below.
    auto* element = MakeElement<IGUIElement>("CloseWindow", c.attributes);
    ASSERT_NE(element, nullptr);
    // The label is the value of the row's first attribute, such as "Header" or "Bold"; the row
    // without attributes has no entry 1 to read and needs its own text.
    const std::string row = c.attributes.empty() ? "(no attributes)" : std::string(c.attributes[1]);
    EXPECT_EQ(element->m_nFont, c.font) << row;
    EXPECT_EQ(element->m_nAlignment, c.alignment) << row;
    EXPECT_STREQ(NameOf(element->m_pColorSet), c.colorSet) << row;
    EXPECT_STREQ(NameOf(element->m_pButtonGraphic), c.buttonGraphic) << row;
    EXPECT_EQ(element->m_bShadow, c.shadow) << row;
    // The same value is expected in every row, as none of these attributes may change it.
    EXPECT_EQ(element->m_nFlag, 1) << row;
  }
}

TEST_F(ElementAttributesTest, AnUndefinedButtonGraphicIsRefusedWithALineNamingTheElement) {
  // The capture has to exist before the element is made, because the line is logged while the
  // attributes are being read.
  test::ScopedLogCapture log;
  auto* element = MakeElement<ZNavigator>("OpenWindow", {"Name", "Play", "ButtonGraphic", "Square"});
  ASSERT_NE(element, nullptr);
  // An unknown graphic costs the element only its graphic: the element itself is still made, with
  // a null pointer.
  EXPECT_EQ(element->m_pButtonGraphic, nullptr);
  EXPECT_TRUE(log.Contains("\"Play\"")) << "the element is named";
  EXPECT_TRUE(log.Contains("\"Square\"")) << "and the graphic it asked for";
}

// Each class's own attributes: the defaults with none given, and every one overridden.
TEST_F(ElementAttributesTest, NavigationElementsReadTheirOwnAttributes) {
  struct Case {
    const char* type;
    std::vector<const char*> attributes;
    // Each check casts the element to its concrete class first, so a row also proves that the type
    // name makes that class.
    std::function<void(IGUIElement*)> check;
  } cases[] = {
      {"OpenWindow", {},
       [](IGUIElement* e) {
         auto* w = dynamic_cast<ZOpenWindow*>(e);
         ASSERT_NE(w, nullptr);
         EXPECT_EQ(w->m_Text, "");
         EXPECT_FALSE(w->m_bReceiveAllInput);
         EXPECT_TRUE(w->m_bLink);
         EXPECT_FALSE(w->m_bDisable);
         EXPECT_TRUE(w->m_bTakeFocus);
         EXPECT_FALSE(w->m_bMouseColiOnHiddenObjects);
         // The same 127 is expected in the "QuitGame" row below, where an ActivateButton value is
         // given but not taken.
         EXPECT_EQ(w->m_nActivateButton, 127);
         EXPECT_EQ(w->m_MoveFocus, "");
         // -1 means that no move button was read; "Left" in the next row gives 125.
         EXPECT_EQ(w->m_nMoveButton, -1);
         EXPECT_EQ(w->m_nViewFlags, 41);
         EXPECT_TRUE(w->m_bPushOnStack);
         EXPECT_FALSE(w->m_bResetStack);
         EXPECT_FALSE(w->m_bRollBack);
         EXPECT_FALSE(w->m_bKeepRollbackWindow);
         EXPECT_EQ(w->m_Window, "");
         EXPECT_EQ(w->m_PushWindow, "");
       }},
      {"OpenWindow",
       {"Text", "%Go", "ReceiveAllInput", "True", "Link", "False", "Disable", "True", "TakeFocus", "False",
        "MouseColiOnHiddenObjects", "True", "MoveFocus", "Other", "MoveButton", "Left", "PushOnStack", "False",
        "ResetStack", "True", "RollBack", "True", "KeepRollbackWindow", "True", "Window", "Main", "PushWindow",
        "Ask"},
       [](IGUIElement* e) {
         auto* w = dynamic_cast<ZOpenWindow*>(e);
         ASSERT_NE(w, nullptr);
         // Reading stores the text as written, with its leading percent sign.
         EXPECT_EQ(w->m_Text, "%Go");
         EXPECT_TRUE(w->m_bReceiveAllInput);
         EXPECT_FALSE(w->m_bLink);
         EXPECT_TRUE(w->m_bDisable);
         EXPECT_FALSE(w->m_bTakeFocus);
         EXPECT_TRUE(w->m_bMouseColiOnHiddenObjects);
         EXPECT_EQ(w->m_MoveFocus, "Other");
         EXPECT_EQ(w->m_nMoveButton, 125);
         EXPECT_FALSE(w->m_bPushOnStack);
         EXPECT_TRUE(w->m_bResetStack);
         EXPECT_TRUE(w->m_bRollBack);
         EXPECT_TRUE(w->m_bKeepRollbackWindow);
         EXPECT_EQ(w->m_Window, "Main");
         EXPECT_EQ(w->m_PushWindow, "Ask");
       }},
      // Pad button names are for the console only: on the PC the select action stays.
      {"QuitGame", {"ActivateButton", "Circle", "MoveButton", "Sideways"},
       [](IGUIElement* e) {
         auto* q = dynamic_cast<ZQuitGame*>(e);
         ASSERT_NE(q, nullptr);
         EXPECT_EQ(q->m_nActivateButton, 127);
         // "Sideways" is no known direction, so the default of -1 stays.
         EXPECT_EQ(q->m_nMoveButton, -1);
       }},
      {"OpenWindowTimer", {},
       [](IGUIElement* e) {
         auto* t = dynamic_cast<ZOpenWindowTimer*>(e);
         ASSERT_NE(t, nullptr);
         EXPECT_EQ(t->m_fTime, 5.0f);
       }},
      {"OpenWindowTimer", {"Time", "0.5", "Window", "Next"},
       [](IGUIElement* e) {
         auto* t = dynamic_cast<ZOpenWindowTimer*>(e);
         ASSERT_NE(t, nullptr);
         // 0.5 has an exact binary form, so the parsed time can be compared without a tolerance.
         EXPECT_EQ(t->m_fTime, 0.5f);
         EXPECT_EQ(t->m_Window, "Next");
       }},
      {"CloseWindow", {},
       [](IGUIElement* e) {
         auto* c = dynamic_cast<ZCloseWindow*>(e);
         ASSERT_NE(c, nullptr);
         EXPECT_FALSE(c->m_bCloseAll);
         EXPECT_FALSE(c->m_bCancel);
       }},
      {"CloseAndDeleteTextMessage", {"CloseAll", "True", "Cancel", "True"},
       [](IGUIElement* e) {
         auto* c = dynamic_cast<ZCloseAndDeleteTextMessage*>(e);
         ASSERT_NE(c, nullptr);
         EXPECT_TRUE(c->m_bCloseAll);
         EXPECT_TRUE(c->m_bCancel);
       }},
      {"CloseAndDeleteVoiceMessage", {"Cancel", "True"},
       [](IGUIElement* e) {
         auto* c = dynamic_cast<ZCloseAndDeleteVoiceMessage*>(e);
         ASSERT_NE(c, nullptr);
         // Only Cancel is given in this row, so CloseAll must keep its default: setting one flag
         // must not set the other.
         EXPECT_FALSE(c->m_bCloseAll);
         EXPECT_TRUE(c->m_bCancel);
       }},
      {"OpenSubwindow", {},
       [](IGUIElement* e) {
         auto* s = dynamic_cast<ZOpenSubwindow*>(e);
         ASSERT_NE(s, nullptr);
         // EXPECT_STREQ tells a null pointer from an empty string, so without a Window attribute
         // the link name must be a real, empty string.
         EXPECT_STREQ(s->GetLinkName(), "");
         EXPECT_FALSE(s->m_bResetStack);
       }},
      {"OpenSubwindow", {"Window", "Audio", "ResetStack", "True"},
       [](IGUIElement* e) {
         auto* s = dynamic_cast<ZOpenSubwindow*>(e);
         ASSERT_NE(s, nullptr);
         EXPECT_STREQ(s->GetLinkName(), "Audio");
         EXPECT_TRUE(s->m_bResetStack);
       }},
  };
  for (const Case& c : cases) {
    // The trace is also attached to failures raised inside the check function, and tells the
    // default row of a type from its overridden one.
    SCOPED_TRACE(std::string(c.type) + (c.attributes.empty() ? " defaults" : " overridden"));
    IGUIElement* element = MakeElement<IGUIElement>(c.type, c.attributes);
    ASSERT_NE(element, nullptr);
    // A failed ASSERT inside the check returns only from that lambda, so the loop goes on to the
    // remaining rows.
    c.check(element);
  }
}

TEST_F(ElementAttributesTest, ButtonIdsCarryTheElementIdAndASignedSubIndex) {
  auto* element = MakeElement<IGUIElement>("QuitGame", {});
  ASSERT_NE(element, nullptr);
  element->m_nId = 7;
  // 0x7FFF is the largest sub index that fits a signed 16-bit half. The negative values need the
  // sign restored on the way back: in the layout checked below, -1 fills the upper half with ones,
  // giving 0xFFFF0007, and must read back as -1, not 65535.
  for (std::int32_t sub : {0, 3, 0x7FFF, -1, -5}) {
    const std::int32_t id = element->MakeButtonId(sub);
    EXPECT_EQ(IGUIElement::GetButtonElementIndex(id), 7) << sub;
    EXPECT_EQ(IGUIElement::GetButtonSubIndex(id), sub) << sub;
  }
  // The round trips above would pass with any reversible packing, so this fixes the layout: the
  // sub index in the upper 16 bits and the element id in the lower, (3 << 16) + 7 = 0x30007.
  EXPECT_EQ(element->MakeButtonId(3), 0x30007);
}

}  // namespace
}  // namespace vq
