/*
 * Feeds small menu files to the reader and looks at what comes out: which elements the registry
 * holds, what attributes and children they were handed and what was logged. The tests make a
 * MenuRig, load text through it and find the results by name; one loads from disk instead. The
 * rig's single reader keeps its templates from one Load to the next, so the order of the files
 * matters wherever a reference names another file. The tests towards the end push the format's
 * limits, where reading has to go on with what still fits.
 */
#include "engine/zwindows/xmlinterface/system/ZGUIXMLReader2.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/system/_wintel/ZSysFileWintel.h"
#include "engine/zwindows/xmlinterface/elements/ZButtonGraphic.h"
#include "engine/zwindows/xmlinterface/elements/ZColorSet.h"
#include "engine/zwindows/xmlinterface/elements/ZGUIGroup.h"
#include "engine/zwindows/xmlinterface/system/ZXMLAttributes.h"
#include "tests/engine/zwindows/xmlinterface/system/MenuTestFakes.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using test::FakeElement;
using test::MenuRig;

// One element "In" inside the given condition markup ("%" stands for the element).
std::string Wrap(const std::string& markup) {
  const std::string element = "<GuiElement Type=\"Fake\" Name=\"In\"/>";
  std::string text = markup;
  // Only the first "%" is replaced, and there has to be one: without it find gives npos and
  // replace throws std::out_of_range.
  text.replace(text.find('%'), 1, element);
  return text;
}

// An undefined BuildTag acts as the tag "Default": with no variable set, Default="True" is read
// and a bare Platform is not. m_bConsolePlatform picks the platform attribute that counts, PS2
// when it is true and PC when it is false.
TEST(ZGUIXMLReader2Test, PlatformAndBuildTagConditions) {
  const struct {
    bool console;
    const char* buildTag;  // the global variable, null when undefined
    const char* markup;
    bool read;
  } cases[] = {
      {false, nullptr, "<Platform PC=\"True\">%</Platform>", true},
      {true, nullptr, "<Platform PC=\"True\">%</Platform>", false},
      {false, nullptr, "<Platform PS2=\"True\">%</Platform>", false},
      {true, nullptr, "<Platform PS2=\"True\">%</Platform>", true},
      {false, nullptr, "<Platform PC=\"False\">%</Platform>", false},
      // Neither platform named: the build tag's attribute, its name without regard to case.
      {false, nullptr, "<Platform>%</Platform>", false},
      {false, "Demo", "<Platform demo=\"True\">%</Platform>", true},
      {true, "Demo", "<Platform DEMO=\"True\">%</Platform>", true},
      {false, "Demo", "<Platform Review=\"True\">%</Platform>", false},
      {false, nullptr, "<Platform Default=\"True\">%</Platform>", true},
      // The platform's own attribute wins over the build tag's.
      {false, "Demo", "<Platform PC=\"False\" Demo=\"True\">%</Platform>", false},
      // "true" is no boolean: the platform attribute is not taken and the build tag decides.
      {false, nullptr, "<Platform PC=\"true\">%</Platform>", false},
      {false, "Demo", "<Platform PC=\"true\" Demo=\"True\">%</Platform>", true},
      {false, nullptr, "<BuildTag PC=\"True\">%</BuildTag>", true},
      {false, "Demo", "<BuildTag Demo=\"True\">%</BuildTag>", true},
      {false, "Demo", "<BuildTag Demo=\"False\">%</BuildTag>", false},
      // Nested: read only when every enclosing condition holds.
      {false, nullptr, "<Platform PC=\"True\"><Platform PC=\"True\">%</Platform></Platform>", true},
      {false, nullptr, "<Platform PS2=\"True\"><Platform PC=\"True\">%</Platform></Platform>", false},
      {false, nullptr, "<Platform PC=\"True\"><Platform PS2=\"True\">%</Platform></Platform>", false},
  };
  for (const auto& c : cases) {
    // A new rig for each case, as "In" and the variable of the last one would otherwise still be
    // there.
    MenuRig rig;
    rig.sys.m_bConsolePlatform = c.console;
    if (c.buildTag) rig.SetVariable("BuildTag", c.buildTag);
    rig.Load("Menu/main.xml", Wrap(c.markup));
    EXPECT_EQ(rig.Element("In") != nullptr, c.read) << c.markup << " console " << c.console;
  }
}

// An undefined variable compares as "0", and so does a condition without a Name. A variable that
// is defined but empty matches "1" or a missing Value, and not "0".
TEST(ZGUIXMLReader2Test, MainIniOptionComparesTheVariablesValue) {
  const struct {
    const char* value;  // of the variable "Opt": null undefined
    const char* markup;
    bool read;
  } cases[] = {
      {nullptr, "<MainIniOption Name=\"Opt\" Value=\"0\">%</MainIniOption>", true},
      {nullptr, "<MainIniOption Name=\"Opt\" Value=\"1\">%</MainIniOption>", false},
      {"", "<MainIniOption Name=\"Opt\" Value=\"1\">%</MainIniOption>", true},
      {"", "<MainIniOption Name=\"Opt\">%</MainIniOption>", true},
      {"", "<MainIniOption Name=\"Opt\" Value=\"0\">%</MainIniOption>", false},
      {"3", "<MainIniOption Name=\"Opt\" Value=\"3\">%</MainIniOption>", true},
      {"4", "<MainIniOption Name=\"Opt\" Value=\"3\">%</MainIniOption>", false},
      {nullptr, "<MainIniOption Value=\"0\">%</MainIniOption>", true},
  };
  for (const auto& c : cases) {
    MenuRig rig;
    // Null leaves the variable undefined while "" defines it as empty, two states with opposite
    // results for the same Value: "0" holds for the first only, "1" for the second only.
    if (c.value) rig.SetVariable("Opt", c.value);
    rig.Load("Menu/main.xml", Wrap(c.markup));
    EXPECT_EQ(rig.Element("In") != nullptr, c.read) << c.markup << " value " << (c.value ? c.value : "undefined");
  }
}

// The condition fails because the rig is not a console by default. The end tags inside it must
// leave the open window alone: if the skipped Navigation took the window off the stack, "Shown"
// would have nothing to join.
TEST(ZGUIXMLReader2Test, SkippedContentMakesNothingAndReadingResumesAfterIt) {
  MenuRig rig;
  rig.Load("Menu/main.xml",
           "<Window Name=\"W\"><Platform PS2=\"True\"><Navigation><GuiElement Type=\"Fake\" Name=\"Hidden\"/>"
           "</Navigation></Platform><Navigation Name=\"Shown\"/></Window>");
  EXPECT_EQ(rig.Element("Hidden"), nullptr);
  auto* window = dynamic_cast<test::FakeWindow*>(rig.registry.FindWindow("W"));
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(window->m_Children.size(), 1u);
  EXPECT_STREQ(window->m_Children[0].second->m_Name, "Shown");
}

// The template supplies what the element leaves out: X is in both and stays 5, Y is only in the
// template and becomes 20. The merged list is needed before the object is made, since Type comes
// from the template too and decides what the factory is asked for.
TEST(ZGUIXMLReader2Test, OwnAttributesWinOverTheTemplates) {
  MenuRig rig;
  rig.Load("Menu/main.xml",
           "<Template Name=\"T\" X=\"10\" Y=\"20\" Type=\"List\" Text=\"FromTemplate\"/>"
           "<GuiElement Template=\"T\" Name=\"E\" X=\"5\"/>");
  FakeElement* e = rig.Element("E");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->m_Type, "fake:List");  // the type came from the template
  EXPECT_EQ(e->m_X, 5.0f);
  EXPECT_EQ(e->m_Y, 20.0f);
  EXPECT_EQ(e->Attribute("Text"), "FromTemplate");
  // The template's name is not an attribute of the elements that use it.
  int names = 0;
  // The pairs are counted because Attribute stops at the first match and would hide a second Name
  // from the template.
  for (const auto& [name, value] : e->m_Attributes) names += name == "Name";
  EXPECT_EQ(names, 1);
  EXPECT_STREQ(e->m_Name, "E");
}

// The element values a template gives (colour set, font, alignment, button graphic, shadow)
// reach every element made from it, whichever element used it first; an element's own value
// of any of them wins for that element alone, and one that sees only part of the template
// (its own pairs fill the fifty) gets only that part.
TEST(ZGUIXMLReader2Test, ATemplatesElementValuesReachEveryElementThatUsesIt) {
  // 45 pairs of one name, whose bucket none of the element values share, and Type, Name and
  // Template leave room for the template's first two pairs only.
  std::string padName;
  const std::uint64_t valueBuckets = ZXMLAttrIndex::BucketBit("ColorSet") | ZXMLAttrIndex::BucketBit("Font") |
                                     ZXMLAttrIndex::BucketBit("Alignment") |
                                     ZXMLAttrIndex::BucketBit("ButtonGraphic") |
                                     ZXMLAttrIndex::BucketBit("Shadow");
  for (int i = 0; padName.empty(); ++i) {
    const std::string name = "Pad" + std::to_string(i);
    if (!(ZXMLAttrIndex::BucketBit(name.c_str()) & valueBuckets)) padName = name;
  }
  std::string pads;
  for (int i = 0; i < 45; ++i) pads += " " + padName + "=\"p\"";
  // The expected columns of Cut follow from the count: 45 pads and 3 pairs make 48, so of the
  // template's five values ColorSet and Font still fit. Alignment, ButtonGraphic and Shadow are
  // lost and the element keeps left, none and true, which differ from the template's right,
  // "Round" and false.
  const struct {
    const char* name;
    std::string own;  // the element's own pairs besides Type, Name and Template
    const char* colorSet;
    std::int32_t font;
    std::int32_t alignment;
    const char* buttonGraphic;
    bool shadow;
  } cases[] = {
      {"OwnColour", " ColorSet=\"Red\"", "Red", IGUIElement::kFontHeader, IGUIElement::kAlignRight, "Round", false},
      {"Cut", pads, "Blue", IGUIElement::kFontHeader, IGUIElement::kAlignLeft, nullptr, true},
      {"First", "", "Blue", IGUIElement::kFontHeader, IGUIElement::kAlignRight, "Round", false},
      {"OwnShadow", " Shadow=\"True\"", "Blue", IGUIElement::kFontHeader, IGUIElement::kAlignRight, "Round", true},
      {"OwnGraphic", " ButtonGraphic=\"Square\" Font=\"Text\"", "Blue", IGUIElement::kFontText,
       IGUIElement::kAlignRight, "Square", false},
      {"Second", "", "Blue", IGUIElement::kFontHeader, IGUIElement::kAlignRight, "Round", false},
      {"CutAgain", pads, "Blue", IGUIElement::kFontHeader, IGUIElement::kAlignLeft, nullptr, true},
      {"Third", "", "Blue", IGUIElement::kFontHeader, IGUIElement::kAlignRight, "Round", false},
  };
  std::string text =
      "<ColorSetDefinition Name=\"Default\"/><ColorSetDefinition Name=\"Blue\"/><ColorSetDefinition Name=\"Red\"/>"
      "<ButtonGraphicDefinition Name=\"Round\"/><ButtonGraphicDefinition Name=\"Square\"/>"
      "<Template Name=\"T\" ColorSet=\"Blue\" Font=\"Header\" Alignment=\"Right\" ButtonGraphic=\"Round\""
      " Shadow=\"False\"/>";
  // The order of the table is part of the test. OwnColour and Cut use the template before an
  // element that takes all of it, and plain elements come after both kinds, so a value remembered
  // from the wrong element would turn up in First, Second or Third.
  for (const auto& c : cases) {
    text += "<GuiElement Type=\"Fake\" Name=\"" + std::string(c.name) + "\" Template=\"T\"" + c.own + "/>";
  }
  MenuRig rig;
  test::ScopedLogCapture log;
  rig.Load("Menu/main.xml", text);
  for (const auto& c : cases) {
    FakeElement* e = rig.Element(c.name);
    ASSERT_NE(e, nullptr) << c.name;
    ASSERT_NE(e->m_pColorSet, nullptr) << c.name;
    EXPECT_STREQ(e->m_pColorSet->m_Name, c.colorSet) << c.name;
    EXPECT_EQ(e->m_nFont, c.font) << c.name;
    EXPECT_EQ(e->m_nAlignment, c.alignment) << c.name;
    // EXPECT_STREQ holds two null pointers equal, so the cut elements pass only without a graphic.
    EXPECT_STREQ(e->m_pButtonGraphic ? e->m_pButtonGraphic->m_Name : nullptr, c.buttonGraphic) << c.name;
    EXPECT_EQ(e->m_bShadow, c.shadow) << c.name;
  }
}

// A template's colour set or button graphic that is not defined yet is looked for again by
// each element (each logs it), and found by those after its definition; a template read
// into one registry gives the elements of another registry that registry's objects.
TEST(ZGUIXMLReader2Test, ATemplatesNamesAreFoundWhereAndWhenEachElementIsRead) {
  MenuRig rig;
  test::ScopedLogCapture log;
  // Each element is placed before or after a definition on purpose: Between has the colour set but
  // not yet the graphic, so the two names have to be looked up separately.
  rig.Load("Menu/main.xml",
           "<Template Name=\"T\" ColorSet=\"Late\" ButtonGraphic=\"Later\"/>"
           "<GuiElement Type=\"Fake\" Name=\"Before\" Template=\"T\"/>"
           "<GuiElement Type=\"Fake\" Name=\"StillBefore\" Template=\"T\"/>"
           "<ColorSetDefinition Name=\"Late\"/>"
           "<GuiElement Type=\"Fake\" Name=\"Between\" Template=\"T\"/>"
           "<ButtonGraphicDefinition Name=\"Later\"/>"
           "<GuiElement Type=\"Fake\" Name=\"After\" Template=\"T\"/>"
           "<GuiElement Type=\"Fake\" Name=\"LongAfter\" Template=\"T\"/>");
  const ZColorSet* late = rig.registry.FindColorSet("Late");
  const ZButtonGraphic* later = rig.registry.FindButtonGraphic("Later");
  ASSERT_NE(late, nullptr);
  ASSERT_NE(later, nullptr);
  const struct {
    const char* name;
    const ZColorSet* colorSet;
    const ZButtonGraphic* buttonGraphic;
  } cases[] = {{"Before", nullptr, nullptr},
               {"StillBefore", nullptr, nullptr},
               {"Between", late, nullptr},
               {"After", late, later},
               {"LongAfter", late, later}};
  for (const auto& c : cases) {
    FakeElement* e = rig.Element(c.name);
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_EQ(e->m_pColorSet, c.colorSet) << c.name;
    EXPECT_EQ(e->m_pButtonGraphic, c.buttonGraphic) << c.name;
  }
  // StillBefore is the second element to miss the colour set, so its line shows that the first
  // failure was not remembered as the answer.
  EXPECT_TRUE(log.Contains("element \"StillBefore\" names the colour set \"Late\", which is not defined"));
  EXPECT_TRUE(log.Contains("element \"Between\" names the button graphic \"Later\", which is not defined"));

  // The same reader, its template and another registry with its own "Late" and "Later".
  ZMenuElements other;
  other.AddFactory(&rig.factory);
  // The template is reached as "main:T" because this file's own key is "other".
  std::string text =
      "<ColorSetDefinition Name=\"Late\"/><ButtonGraphicDefinition Name=\"Later\"/>"
      "<GuiElement Type=\"Fake\" Name=\"Elsewhere\" Template=\"main:T\"/>";
  std::vector<char> buffer(text.begin(), text.end());
  rig.reader.LoadText("Menu/other.xml", buffer.data(), buffer.size(), &other);
  auto* elsewhere = dynamic_cast<FakeElement*>(other.FindElement("Elsewhere"));
  ASSERT_NE(elsewhere, nullptr);
  // The template was read with rig.registry, so an object kept with it would belong to the wrong
  // registry here.
  EXPECT_EQ(elsewhere->m_pColorSet, other.FindColorSet("Late"));
  EXPECT_EQ(elsewhere->m_pButtonGraphic, other.FindButtonGraphic("Later"));
}

// A reference is a list of choices split by "|" and tried from left to right: "other:T|frontend:T"
// finds no file other and goes on to the second. A name without a key takes the T of the file
// being read, although frontend.xml was loaded first and has one too. A key that matches no file
// does not fall back to a bare name, so "other:T" alone finds nothing.
TEST(ZGUIXMLReader2Test, TemplateReferencesResolveByFileKeyThenByBareName) {
  const struct {
    bool frontendHasT;
    const char* reference;
    const char* text;  // the template's text the element gets, "<absent>" for none
  } cases[] = {
      {true, "frontend:T|T", "frontend"},
      {false, "frontend:T|T", "current"},
      {true, "T", "current"},
      {true, "frontend::T", "frontend"},
      {true, "front:T", "frontend"},  // the given key matches as a prefix
      {true, "frontendx:T", "<absent>"},
      {true, "other:T", "<absent>"},
      {true, "current:T", "current"},  // the file's own key, past the other file's T
      {true, "other:T|frontend:T", "frontend"},
      {true, "frontend:U|T", "current"},
      {true, "U", "<absent>"},
  };
  test::ScopedLogCapture log;
  for (const auto& c : cases) {
    MenuRig rig;
    // The backslash checks that the key is cut out after either kind of separator. Without its T
    // the file still gets a template, V, so its key exists and only the name is missing.
    rig.Load("Menu\\frontend.xml", c.frontendHasT ? "<Template Name=\"T\" Text=\"frontend\"/>" : "<Template Name=\"V\"/>");
    std::string current = "<Template Name=\"T\" Text=\"current\"/><GuiElement Type=\"Fake\" Name=\"E\" Template=\"";
    current += c.reference;
    current += "\"/>";
    rig.Load("Menu/current.xml", current);
    FakeElement* e = rig.Element("E");
    ASSERT_NE(e, nullptr) << c.reference;
    EXPECT_EQ(e->Attribute("Text"), c.text) << c.reference << " frontend has T " << c.frontendHasT;
  }
}

// An element that names a template with children stands aside: the template's ItemLine goes to the
// list in its place. That object is made once and shared, so a change made to it through list A
// would show in list B.
TEST(ZGUIXMLReader2Test, TwoListsShareATemplatesChildObjects) {
  MenuRig rig;
  rig.Load("Menu/main.xml",
           "<Template Name=\"Rows\"><ItemLine Name=\"Line\" SizeY=\"24\"><GuiElement Type=\"Fake\" Name=\"Cell\"/>"
           "</ItemLine></Template>"
           "<GuiElement Type=\"List\" Name=\"A\"><ItemLine Template=\"Rows\"/></GuiElement>"
           "<GuiElement Type=\"List\" Name=\"B\"><ItemLine Template=\"Rows\"/><GuiElement Type=\"Fake\" Name=\"Own\"/>"
           "</GuiElement>");
  FakeElement* a = rig.Element("A");
  FakeElement* b = rig.Element("B");
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->m_Children.size(), 1u);
  ASSERT_EQ(b->m_Children.size(), 2u);
  EXPECT_EQ(a->m_Children[0].first, "ItemLine");
  EXPECT_EQ(b->m_Children[0].first, "ItemLine");
  EXPECT_EQ(a->m_Children[0].second, b->m_Children[0].second);
  auto* line = dynamic_cast<ZGUIGroup*>(a->m_Children[0].second);
  ASSERT_NE(line, nullptr);
  EXPECT_STREQ(line->m_Name, "Line");
  EXPECT_EQ(line->m_SizeY, 24.0f);
  ASSERT_EQ(line->m_nElementCount, 1);
  EXPECT_EQ(line->m_apElements[0], rig.Element("Cell"));
  // The element that uses the template makes no object of its own: B's next child is its own.
  EXPECT_EQ(b->m_Children[1].second, rig.Element("Own"));
}

// Unknown sits between two tags the window takes, to show that it neither joins the window nor
// upsets what comes after it. Browser is therefore the window's second child, and B1 and B2 are
// gathered in the group object made for it, in the order of the text.
TEST(ZGUIXMLReader2Test, ChildrenAttachToTheirParentWhenTheyEnd) {
  MenuRig rig;
  rig.Load("Menu/main.xml",
           "<Window Name=\"W\" Type=\"Component\"><Header><GuiElement Type=\"Fake\" Name=\"H1\"/></Header>"
           "<Unknown><GuiElement Type=\"Fake\" Name=\"Orphan\"/></Unknown>"
           "<Browser><GuiElement Type=\"Fake\" Name=\"B1\"/><GuiElement Type=\"Fake\" Name=\"B2\"/></Browser></Window>");
  auto* window = dynamic_cast<test::FakeWindow*>(rig.registry.FindWindow("W"));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->m_Type, "fake:Component");
  ASSERT_EQ(window->m_Children.size(), 2u);
  EXPECT_EQ(window->m_Children[0].first, "Header");
  EXPECT_EQ(window->m_Children[1].first, "Browser");
  auto* browser = dynamic_cast<ZGUIGroup*>(window->m_Children[1].second);
  ASSERT_NE(browser, nullptr);
  ASSERT_EQ(browser->m_nElementCount, 2);
  EXPECT_EQ(browser->m_apElements[1], rig.Element("B2"));
  // An unknown element makes no object; its children are made but attached to nothing.
  EXPECT_NE(rig.Element("Orphan"), nullptr);
  // A window without a type is a standard one.
  rig.Load("Menu/second.xml", "<Window Name=\"Plain\"/>");
  EXPECT_EQ(dynamic_cast<test::FakeWindow*>(rig.registry.FindWindow("Plain"))->m_Type, "fake:Standard");
}

TEST(ZGUIXMLReader2Test, LoadsFilesFromTheMenuFolderThroughTheFileSystem) {
  test::TempDir dir;
  dir.Write("Menu/colors.xml", "<ColorSetDefinition Name=\"Default\" NormalColor=\"1,2,3,4\"/>"
                               "<Template Name=\"T\" Y=\"7\"/>");
  dir.Write("Menu/main.xml", "<GuiElement Type=\"Fake\" Name=\"E\" Template=\"colors:T\"/>");
  dir.Write("Menu/empty.xml", "");
  ZSysFileWintel files;
  const std::filesystem::path previous = std::filesystem::current_path();
  // Menu names are looked up under "Menu/" from the current folder, so the test moves the process
  // into its own folder for the loading.
  std::filesystem::current_path(dir.Path());
  test::MenuRig rig;
  test::ScopedLogCapture log;
  const char* both[] = {"colors.xml", "main.xml", nullptr};
  const bool loaded = rig.registry.LoadMenuFiles(both);
  const char* missing[] = {"absent.xml", nullptr};
  const bool loadedMissing = rig.registry.LoadMenuFiles(missing);
  ZGUIXMLReader2 reader;
  const bool loadedEmpty = reader.Load("Menu/empty.xml", &rig.registry);
  // Restored before any check: a failing ASSERT leaves the test at once, and the process would
  // stay in a folder made for this test. That is why the results were kept in variables.
  std::filesystem::current_path(previous);

  EXPECT_TRUE(loaded);
  FakeElement* e = rig.Element("E");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->m_Y, 7.0f);  // the template of the earlier file
  // No colour set is named by the element or its template, so it has taken the one called
  // "Default".
  ASSERT_NE(e->m_pColorSet, nullptr);
  // "1,2,3,4" is packed with the fourth number in the top byte and the first three after it in
  // order.
  EXPECT_EQ(e->m_pColorSet->m_NormalColor, 0x04010203u);
  EXPECT_FALSE(loadedMissing);
  EXPECT_FALSE(loadedEmpty);
  EXPECT_TRUE(log.Contains("\"Menu/absent.xml\" is missing or empty"));
  // The colour set and the element; templates are not counted, and the two failed loads added
  // nothing.
  EXPECT_EQ(rig.registry.GetCount(), 2);
}


// ---- limits of the format: each is kept, and the log names the file and element ----

std::string Repeat(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

std::string Attributes(const char* prefix, int count) {
  std::string text;
  // For the prefix "T" and a count of 2 this gives T0="0" T1="1", each with a leading blank so
  // that it can follow straight after a tag name or another attribute.
  for (int i = 0; i < count; ++i) text += " " + std::string(prefix) + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  return text;
}

// The template's 40 pairs are within fifty on their own, so it is merging that meets the limit.
// Template stands last in the markup and the element's own 28 pairs are still placed first.
TEST(ZGUIXMLReader2Test, MergedAttributesStopAtFiftyPairsOwnFirst) {
  MenuRig rig;
  test::ScopedLogCapture log;
  rig.Load("Menu/main.xml", "<Template Name=\"T\"" + Attributes("T", 40) + "/><GuiElement Type=\"Fake\" Name=\"E\"" +
                                Attributes("Own", 28) + " Template=\"T\"/>");
  FakeElement* e = rig.Element("E");
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->m_Attributes.size(), 50u);
  EXPECT_EQ(e->Attribute("Own27"), "27");
  // Own: 28 and Type, Name, Template; the template's first 19 fill the 50.
  EXPECT_EQ(e->Attribute("T18"), "18");
  EXPECT_EQ(e->Attribute("T19"), "<absent>");
  EXPECT_TRUE(log.Contains("file \"Menu/main.xml\", element \"GuiElement\" named \"E\": more than 50 attributes"));
}

// A and B bring 600 characters each, and 1200 do not fit into 1023: A is stored, B is dropped as a
// whole pair and the short C behind it still goes in. B is not cut to the room that is left, so
// its value is absent rather than shortened.
TEST(ZGUIXMLReader2Test, ATemplatesTextStopsAtItsPool) {
  MenuRig rig;
  test::ScopedLogCapture log;
  const std::string big(600, 'v');
  rig.Load("Menu/main.xml", "<Template Name=\"T\" A=\"" + big + "\" B=\"" + big + "\" C=\"c\"" + Attributes("P", 45) +
                                "/><GuiElement Type=\"Fake\" Name=\"E\" Template=\"T\"/>");
  const ZGUIXMLReader2::ZGUITemplate* t = rig.reader.FindTemplate("T");
  ASSERT_NE(t, nullptr);
  EXPECT_LE(t->m_nPoolUsed, ZGUIXMLReader2::kTemplatePoolSize);
  EXPECT_LE(t->m_nPairCount, 50);
  FakeElement* e = rig.Element("E");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Attribute("A"), big);
  EXPECT_EQ(e->Attribute("B"), "<absent>");
  EXPECT_EQ(e->Attribute("C"), "c");  // what still fits is kept
  EXPECT_TRUE(log.Contains("file \"Menu/main.xml\", template \"T\": its text passes 1023 characters; \"B\" is dropped"));
}

TEST(ZGUIXMLReader2Test, ATemplateKeepsSixteenChildren) {
  MenuRig rig;
  test::ScopedLogCapture log;
  std::string children;
  for (int i = 0; i < 20; ++i) children += "<GuiElement Type=\"Fake\" Name=\"C" + std::to_string(i) + "\"/>";
  // Twenty are offered, and C0 to C15 are kept. X itself joins nothing: it only names the
  // template, whose children then go to the list.
  rig.Load("Menu/main.xml", "<Template Name=\"Many\">" + children +
                                "</Template><GuiElement Type=\"List\" Name=\"L\"><X Template=\"Many\"/></GuiElement>");
  FakeElement* list = rig.Element("L");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->m_Children.size(), 16u);
  EXPECT_EQ(list->m_Children[15].second, rig.Element("C15"));
  EXPECT_TRUE(log.Contains("file \"Menu/main.xml\", template \"Many\": more than 16 children"));
}

// At19 is skipped although all nineteen conditions hold, because those past the sixteenth count as
// failed. Their ends still have to be matched: the three closing tags after At19 bring the depth
// back to 16, where Back16 is read. If they closed three of the first sixteen instead, the later
// ends would no longer fit.
TEST(ZGUIXMLReader2Test, ConditionsNestedPastSixteenSkipTheirContentAndBalance) {
  MenuRig rig;
  test::ScopedLogCapture log;
  const std::string open = "<Platform PC=\"True\">";
  const std::string close = "</Platform>";
  rig.Load("Menu/main.xml", Repeat(open, 16) + "<GuiElement Type=\"Fake\" Name=\"At16\"/>" + Repeat(open, 3) +
                                "<GuiElement Type=\"Fake\" Name=\"At19\"/>" + Repeat(close, 3) +
                                "<GuiElement Type=\"Fake\" Name=\"Back16\"/>" + Repeat(close, 16) +
                                "<GuiElement Type=\"Fake\" Name=\"Top\"/><Platform PS2=\"True\"/>"
                                "<GuiElement Type=\"Fake\" Name=\"After\"/>");
  EXPECT_NE(rig.Element("At16"), nullptr);
  EXPECT_EQ(rig.Element("At19"), nullptr);
  EXPECT_NE(rig.Element("Back16"), nullptr);
  // Top follows the last end, and After follows a failing condition that opens and closes in one
  // tag, which must not leave skipping switched on.
  EXPECT_NE(rig.Element("Top"), nullptr);
  EXPECT_NE(rig.Element("After"), nullptr);
  EXPECT_TRUE(log.Contains("file \"Menu/main.xml\", element \"Platform\": conditions nest deeper than 16"));
  // A stray end of a condition changes nothing.
  rig.Load("Menu/second.xml", "</MainIniOption><GuiElement Type=\"Fake\" Name=\"Second\"/>");
  EXPECT_NE(rig.Element("Second"), nullptr);
}

TEST(ZGUIXMLReader2Test, DeepNestingAndStrayEndTagsKeepTheStackBalanced) {
  MenuRig rig;
  test::ScopedLogCapture log;
  // 200 nested groups: those past 128 are not attached, and the end tags still find their
  // elements, so the window after them gets its own child.
  rig.Load("Menu/main.xml", "</GuiElement></Navigation><Window Name=\"Deep\">" + Repeat("<Navigation>", 200) +
                                "<GuiElement Type=\"Fake\" Name=\"Bottom\"/>" + Repeat("</Navigation>", 200) +
                                "</Window><Window Name=\"Next\"><Navigation Name=\"Mine\"/></Window>");
  EXPECT_TRUE(log.Contains("file \"Menu/main.xml\": an end of \"GuiElement\" without an open element is ignored"));
  // The window and 200 groups open 201 levels, 73 more than the limit of 128. If the reader lost
  // count of those, their ends would be logged as strays or would close elements further out.
  int strays = 0;
  for (const std::string& line : log.Lines()) strays += line.find("without an open element") != std::string::npos;
  EXPECT_EQ(strays, 2);  // the two at the start; every later end tag found its element
  EXPECT_TRUE(log.Contains("file \"Menu/main.xml\": elements nest deeper than 128"));
  EXPECT_NE(rig.Element("Bottom"), nullptr);
  auto* deep = dynamic_cast<test::FakeWindow*>(rig.registry.FindWindow("Deep"));
  auto* next = dynamic_cast<test::FakeWindow*>(rig.registry.FindWindow("Next"));
  ASSERT_TRUE(deep && next);
  EXPECT_EQ(deep->m_Children.size(), 1u);
  ASSERT_EQ(next->m_Children.size(), 1u);
  // Mine would be missing here, or in the wrong window, if Deep had not been closed by its own end
  // tag.
  EXPECT_STREQ(next->m_Children[0].second->m_Name, "Mine");
}

// Many templates, each name given twice in one file and once more in an earlier file: a bare
// reference takes the first of the current file, a keyed one the earlier file's.
TEST(ZGUIXMLReader2Test, TheFirstTemplateOfANameIsFoundAmongMany) {
  // Three sets of 40 make 120 templates, just within the 128 the reader keeps.
  constexpr int kNames = 40;
  MenuRig rig;
  std::string earlier;
  for (int i = 0; i < kNames; ++i) earlier += "<Template Name=\"T" + std::to_string(i) + "\" Y=\"-1\"/>";
  rig.Load("Menu/earlier.xml", earlier);
  std::string text;
  for (int copy = 0; copy < 2; ++copy) {
    for (int i = 0; i < kNames; ++i) {
      // T5, for example, gets Y 5 in the first copy and 1005 in the second, besides -1 in the
      // earlier file, so the Y an element ends up with tells which template was used.
      text += "<Template Name=\"T" + std::to_string(i) + "\" Y=\"" + std::to_string(i + copy * 1000) + "\"/>";
    }
  }
  for (int i = 0; i < kNames; ++i) {
    const std::string n = std::to_string(i);
    text += "<GuiElement Type=\"Fake\" Name=\"Bare" + n + "\" Template=\"T" + n + "\"/>";
    text += "<GuiElement Type=\"Fake\" Name=\"Keyed" + n + "\" Template=\"earlier:T" + n + "\"/>";
  }
  rig.Load("Menu/current.xml", text);
  ASSERT_EQ(rig.reader.GetTemplateCount(), 3 * kNames);
  for (int i = 0; i < kNames; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(rig.Element(("Bare" + std::to_string(i)).c_str()), nullptr);
    EXPECT_EQ(rig.Element(("Bare" + std::to_string(i)).c_str())->m_Y, static_cast<float>(i));
    EXPECT_EQ(rig.Element(("Keyed" + std::to_string(i)).c_str())->m_Y, -1.0f);
  }
  EXPECT_EQ(rig.reader.FindTemplate(("T" + std::to_string(kNames)).c_str()), nullptr);
}

// T0 to T127 fill the table, and T128 and T129 are dropped. Last uses the final one kept; Lost
// asks for the first one dropped and is still made, with its Y left at the unset value.
TEST(ZGUIXMLReader2Test, TemplatesPast128AreIgnored) {
  MenuRig rig;
  test::ScopedLogCapture log;
  std::string text;
  for (int i = 0; i < 130; ++i) text += "<Template Name=\"T" + std::to_string(i) + "\" Y=\"" + std::to_string(i) + "\"/>";
  text += "<GuiElement Type=\"Fake\" Name=\"Last\" Template=\"T127\"/><GuiElement Type=\"Fake\" Name=\"Lost\" Template=\"T128\"/>";
  rig.Load("Menu/main.xml", text);
  EXPECT_EQ(rig.reader.GetTemplateCount(), 128);
  EXPECT_EQ(rig.Element("Last")->m_Y, 127.0f);
  EXPECT_EQ(rig.Element("Lost")->m_Y, ZGUIBase::kUnsetPosition);
  EXPECT_TRUE(log.Contains("file \"Menu/main.xml\", element \"Template\" named \"T128\": more than 128 templates"));
  EXPECT_TRUE(log.Contains("named \"Lost\": no template \"T128\""));
}

// An object the factory refuses must not disturb the parse: its child tags and its end tag are
// still passed over in step, and After has to come out normally.
TEST(ZGUIXMLReader2Test, ObjectsNoFactoryMakesAreSkippedWithTheFileAndElementNamed) {
  const struct {
    const char* markup;
    const char* logged;
  } cases[] = {
      {"<Window Name=\"W\" Type=\"Odd\"><Navigation/></Window>",
       "file \"Menu/main.xml\", element \"Window\" named \"W\": no factory knows the window type \"Odd\""},
      {"<GuiElement Name=\"E\" Type=\"Odd\"><Options/></GuiElement>",
       "file \"Menu/main.xml\", element \"GuiElement\" named \"E\": no factory knows the element type \"Odd\""},
  };
  for (const auto& c : cases) {
    MenuRig rig;
    test::ScopedLogCapture log;
    rig.Load("Menu/main.xml", std::string(c.markup) + "<GuiElement Type=\"Fake\" Name=\"After\"/>");
    EXPECT_TRUE(log.Contains(c.logged)) << c.markup;
    // After alone; the refused object leaves no empty entry behind.
    EXPECT_EQ(rig.registry.GetCount(), 1) << c.markup;
    EXPECT_NE(rig.Element("After"), nullptr) << c.markup;
  }
}

}  // namespace
}  // namespace vq
