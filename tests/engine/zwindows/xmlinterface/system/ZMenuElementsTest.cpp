/*
 * Checks that a menu registry makes objects by type name or tag, keeps the main kinds in one table
 * and finds them again by name or id. Some tests call the registry directly with fake factories,
 * the others pass XML text through a rig's loader and then query the rig's registry. Table order
 * matters throughout, because an object's place in the table is its id. Failed lookups return null
 * and several also log, so a log capture has to be alive before the call whose message is checked.
 */
#include "engine/zwindows/xmlinterface/system/ZMenuElements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "engine/zwindows/xmlinterface/elements/ZButtonGraphic.h"
#include "engine/zwindows/xmlinterface/elements/ZButtonGraphicPart.h"
#include "engine/zwindows/xmlinterface/elements/ZColorSet.h"
#include "engine/zwindows/xmlinterface/elements/ZGUIGroup.h"
#include "tests/engine/zwindows/xmlinterface/system/MenuTestFakes.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using test::FakeElement;
using test::FakeFactory;

// The element must be non-null and made by a fake factory: for anything else the cast gives null
// and the read goes through it. The text has the form "late:Shared", so a test can tell which
// factory answered.
const std::string& TypeOf(IGUIElement* element) { return dynamic_cast<FakeElement*>(element)->m_Type; }

// Three factories fit and the next is refused with a message that counts four, so a new registry
// already counts one before the first call here.
TEST(ZMenuElementsTest, FactoriesAreAskedLastAddedFirstAndAFifthIsRefused) {
  ZMenuElements registry;
  FakeFactory early("early", {"Shared", "EarlyOnly"}, {"Standard"});
  FakeFactory late("late", {"Shared"});
  FakeFactory third("third", {});
  FakeFactory fifth("fifth", {"Shared", "FifthOnly"});
  int data = 0;
  early.m_pDataSource = &data;
  EXPECT_TRUE(registry.AddFactory(&early));
  EXPECT_TRUE(registry.AddFactory(&late));
  EXPECT_TRUE(registry.AddFactory(&third));
  test::ScopedLogCapture log;
  EXPECT_FALSE(registry.AddFactory(&fifth));
  EXPECT_TRUE(log.Contains("holds 4 factories already"));

  // Both early and late know "Shared", and late was added after early, so it answers. "EarlyOnly"
  // is unknown to third and late, so the search has to carry on to early.
  EXPECT_EQ(TypeOf(registry.CreateElement("Shared")), "late:Shared");
  EXPECT_EQ(TypeOf(registry.CreateElement("EarlyOnly")), "early:EarlyOnly");
  EXPECT_EQ(registry.CreateElement("FifthOnly"), nullptr);
  EXPECT_EQ(registry.CreateElement("shared"), nullptr);  // type names compare exactly
  EXPECT_TRUE(log.Contains("no factory knows the element type \"shared\""));
  EXPECT_EQ(registry.CreateWindow("Odd"), nullptr);
  EXPECT_TRUE(log.Contains("no factory knows the window type \"Odd\""));
  EXPECT_NE(registry.CreateWindow("Standard"), nullptr);
  // Two elements and one window were made. The requests that returned null took no place in the
  // table.
  EXPECT_EQ(registry.GetCount(), 3);
  EXPECT_EQ(registry.FindListInterface("Data"), static_cast<void*>(&data));
  EXPECT_EQ(registry.FindTableInterface("Data"), static_cast<void*>(&data));
  EXPECT_EQ(registry.FindListInterface("Other"), nullptr);
}

TEST(ZMenuElementsTest, ElementsTakeTheDefaultColourSetThatExistsWhenTheyAreMade) {
  test::MenuRig rig;
  rig.Load("Menu/main.xml",
           "<GuiElement Type=\"Fake\" Name=\"Before\"/><ColorSetDefinition Name=\"default\"/>"
           "<GuiElement Type=\"Fake\" Name=\"Between\"/><ColorSetDefinition Name=\"Default\"/>"
           "<GuiElement Type=\"Fake\" Name=\"After\"/>");
  // No colour set exists yet when "Before" is made, and "Between" sees only "default", which
  // differs in case. Neither is updated once "Default" is loaded.
  EXPECT_EQ(rig.Element("Before")->m_pColorSet, nullptr);
  EXPECT_EQ(rig.Element("Between")->m_pColorSet, nullptr);
  EXPECT_EQ(rig.Element("After")->m_pColorSet, rig.registry.FindColorSet("Default"));
  // Without this check, the comparison above would also pass if both sides were null.
  EXPECT_NE(rig.Element("After")->m_pColorSet, nullptr);
}

TEST(ZMenuElementsTest, IdsAreTableIndicesAndNamesAreFoundPerKind) {
  test::MenuRig rig;
  rig.Load("Menu/main.xml",
           "<GuiElement Type=\"Fake\" Name=\"Same\"/><Window Name=\"Same\"/><ColorSetDefinition Name=\"Colours\"/>"
           "<ButtonGraphicDefinition Name=\"Same\"/><GuiElement Type=\"Fake\" Name=\"Second\"/>");
  ZMenuElements& registry = rig.registry;
  // The five objects take ids in file order, whatever their kind: element 0, window 1, colour set
  // 2, button graphic 3, element 4.
  ASSERT_EQ(registry.GetCount(), 5);
  IGUIElement* same = registry.FindElement("Same");
  ASSERT_NE(same, nullptr);
  // The element and the window share a name but are separate objects. Both are cast to the common
  // base so that their addresses can be compared.
  EXPECT_NE(static_cast<ZGUIBase*>(same), static_cast<ZGUIBase*>(registry.FindWindow("Same")));
  EXPECT_NE(registry.FindButtonGraphic("Same"), nullptr);
  EXPECT_EQ(registry.FindColorSet("Same"), nullptr);
  EXPECT_EQ(registry.FindElement("same"), nullptr);
  EXPECT_EQ(registry.FindByName("Colours", ZMenuElements::kColorSet), registry.GetObject(2));

  EXPECT_EQ(same->m_nId, 0);
  // "Second" is the second element but has id 4, since the three objects of other kinds between
  // them use up ids as well.
  EXPECT_EQ(registry.FindElement("Second")->m_nId, 4);
  EXPECT_EQ(registry.GetElementById(4), registry.FindElement("Second"));
  EXPECT_EQ(registry.GetKind(1), ZMenuElements::kWindow);
  test::ScopedLogCapture log;
  EXPECT_EQ(registry.GetElementById(5), nullptr);  // the count
  EXPECT_EQ(registry.GetElementById(-1), nullptr);
  EXPECT_EQ(registry.GetElementById(2), nullptr);  // a colour set
  EXPECT_TRUE(log.Contains("id 2 names the colour set \"Colours\", not an element"));
  // A button id of a list row: the element index is the low 16 bits.
  EXPECT_EQ(registry.GetElementById(IGUIElement::GetButtonElementIndex(registry.FindElement("Second")->MakeButtonId(3))),
            registry.FindElement("Second"));
}

// A name is found only when it is the whole of an object's name: names one byte longer or
// shorter than each other, around eight bytes, and names shorter than what the object held
// before it was named (its name buffer keeps bytes past the terminator).
TEST(ZMenuElementsTest, NamesAreFoundOnlyWhenTheWholeNameIsEqual) {
  const std::string letters = "Abcdefghijklmnopqrstuvwxyz0123456789";
  std::string text;
  const int defined[] = {12, 11, 10, 9, 8, 7, 6, 5, 3, 1};  // longest first: a prefix match finds the wrong one
  for (int length : defined) text += "<ColorSetDefinition Name=\"" + letters.substr(0, length) + "\"/>";
  // The longest name that fits, as one byte of the buffer is kept for the terminator.
  const std::string longest(ZGUIBase::kNameSize - 1, 'L');
  text += "<ColorSetDefinition Name=\"" + longest + "\"/>";
  test::MenuRig rig;
  rig.Load("Menu/names.xml", text);
  ZMenuElements& registry = rig.registry;
  // Each name looked up from a heap block of exactly its bytes and terminator, so that a read
  // past them fails under the address sanitizer.
  const auto find = [&registry](const std::string& name) {
    const std::unique_ptr<char[]> exact(new char[name.size() + 1]);
    std::memcpy(exact.get(), name.c_str(), name.size() + 1);
    return registry.FindColorSet(exact.get());
  };
  // Lengths 0, 2, 4, 13 and 14 are not defined. "Abcd" is the start of every defined name from
  // five letters up, and length 13 extends the longest of them by one letter, so a match on a
  // shared start would show here.
  for (int length = 0; length <= 14; ++length) {
    const std::string name = letters.substr(0, static_cast<std::size_t>(length));
    const ZColorSet* found = find(name);
    const bool isDefined = std::find(std::begin(defined), std::end(defined), length) != std::end(defined);
    if (isDefined) {
      ASSERT_NE(found, nullptr) << name;
      // A non-null result could still be the wrong set, such as the one of nine letters for a
      // search of eight, so the name itself is compared.
      EXPECT_EQ(std::string(found->m_Name), name);
    } else {
      EXPECT_EQ(found, nullptr) << name;
    }
    // The same length with its last byte changed is no name here.
    if (length > 0) {
      EXPECT_EQ(find(name.substr(0, name.size() - 1) + "#"), nullptr) << name;
    }
  }
  EXPECT_NE(find(longest), nullptr);
  // This name is one byte too long for the buffer. It must not be cut to fit and then match the
  // stored one.
  EXPECT_EQ(find(longest + "L"), nullptr);
  EXPECT_EQ(find(longest.substr(1)), nullptr);
}

TEST(ZMenuElementsTest, ATableOf1024RefusesFurtherObjectsAndNamesTheElement) {
  test::MenuRig rig;
  std::string text;
  for (int i = 0; i < ZMenuElements::kMaxObjects; ++i) text += "<ColorSetDefinition Name=\"C" + std::to_string(i) + "\"/>";
  // These come after the table is full. The refused window and button graphic have children, so
  // the loader must also get through nested tags whose parent was not registered.
  text += "<GuiElement Type=\"Fake\" Name=\"Over\"/><Window Name=\"W\"><Navigation><GuiElement Type=\"Fake\"/>"
          "</Navigation></Window><ButtonGraphicDefinition Name=\"B\"><GraphicElement Name=\"P\"/></ButtonGraphicDefinition>";
  test::ScopedLogCapture log;
  rig.Load("Menu/big.xml", text);
  EXPECT_EQ(rig.registry.GetCount(), ZMenuElements::kMaxObjects);
  EXPECT_EQ(rig.registry.FindElement("Over"), nullptr);
  EXPECT_EQ(rig.registry.FindWindow("W"), nullptr);
  // The 1024 is written out in the expected text, so a change to kMaxObjects needs a change here
  // too.
  EXPECT_TRUE(log.Contains("file \"Menu/big.xml\", element \"GuiElement\" named \"Over\": the registry holds 1024 objects"));
  EXPECT_TRUE(log.Contains("element \"ButtonGraphicDefinition\" named \"B\": the registry holds 1024 objects"));
}

TEST(ZMenuElementsTest, ChildObjectsAreMadeByTagAndFreedWithTheRest) {
  ZMenuElements registry;
  const struct {
    const char* tag;
    const char* kind;
  } cases[] = {{"GraphicElement", "part"}, {"Type", "type"},           {"Options", "group"},
               {"Header", "group"},       {"Browser", "group"},        {"ItemLine", "group"},
               {"Navigation", "group"},   {"navigation", "none"},      {"GuiElement", "none"},
               {"Window", "none"},        {"ColorSetDefinition", "none"}};
  for (const auto& c : cases) {
    ZGUIBase* made = registry.CreateNamedObject(c.tag);
    // The casts turn the object's real class into a word to compare with the table. "other"
    // appears in no row, so an object of an unexpected class fails the check.
    const char* kind = !made                                          ? "none"
                       : dynamic_cast<ZButtonGraphicPart*>(made)      ? "part"
                       : dynamic_cast<ZButtonGraphicPartType*>(made)  ? "type"
                       : dynamic_cast<ZGUIGroup*>(made)               ? "group"
                                                                      : "other";
    EXPECT_STREQ(kind, c.kind) << c.tag;
  }
  EXPECT_EQ(registry.GetCount(), 0);  // child objects are not in the table

  EXPECT_NE(dynamic_cast<ZColorSet*>(registry.CreateObjectByTag("ColorSetDefinition", nullptr)), nullptr);
  EXPECT_NE(dynamic_cast<ZButtonGraphic*>(registry.CreateObjectByTag("ButtonGraphicDefinition", nullptr)), nullptr);
  EXPECT_NE(dynamic_cast<ZGUIGroup*>(registry.CreateObjectByTag("Options", "Ignored")), nullptr);
  EXPECT_EQ(registry.CreateObjectByTag("GuiElement", nullptr), nullptr);
  // Only the colour set and the button graphic count. The group made from "Options" is a child
  // object here too, and the null result adds nothing.
  EXPECT_EQ(registry.GetCount(), 2);
  registry.Clear();
  EXPECT_EQ(registry.GetCount(), 0);
  // Index 0 held the colour set until the clear. An index past the count now gives null and a kind
  // of -1.
  EXPECT_EQ(registry.GetObject(0), nullptr);
  EXPECT_EQ(registry.GetKind(0), -1);
}

}  // namespace
}  // namespace vq
