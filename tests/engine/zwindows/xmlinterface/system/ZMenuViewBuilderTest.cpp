// The view builder on a template group of real window classes: pools lent and taken back,
// text, button, slider, graphic and frame views, colours by type, and the 3D model slots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/zwindows/ZWindowClasses.h"
#include "engine/zwindows/controls/ZBUTTON.h"
#include "engine/zwindows/controls/ZSlider.h"
#include "engine/zwindows/objects/ZWINGROUP.h"
#include "engine/zwindows/objects/ZWINOBJ.h"
#include "engine/zwindows/text/ZLINEOBJ.h"
#include "engine/zwindows/windows/ZCUSTOMFRAME.h"
#include "engine/zwindows/windows/ZFRAME.h"
#include "engine/zwindows/xmlinterface/elements/ZButtonGraphic.h"
#include "engine/zwindows/xmlinterface/elements/ZButtonGraphicPart.h"
#include "engine/zwindows/xmlinterface/elements/ZColorSet.h"
#include "engine/zwindows/xmlinterface/system/ZMenuViewBuilder.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/engine/zwindows/text/TextGeomFont.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Size of the line pool. Two text views of normal, focus and shadow lines take 3 + 3 and leave it
// empty, and tests that give back everything they took expect this count again.
constexpr int kLines = 6;
// The top byte of a colour is its alpha, so these three have alphas 0x80, 0x40 and 0xC0. All
// differ, so a test that picks the wrong state's colour or alpha fails.
constexpr std::uint32_t kNormal = 0x80112233u;
constexpr std::uint32_t kFocus = 0x40445566u;
constexpr std::uint32_t kDisable = 0xC0778899u;

// Builds a scene with three branches under the root: the hidden template pools, the fonts, and the
// window that receives the views. A test calls Ready() to point the builder at the first two, then
// creates and releases views. Lending moves a geom out of its pool and releasing moves it back, so
// child counts and parents are enough to show what was taken or lost.
class ViewBuilderTest : public test::SceneTest {
 protected:
  ViewBuilderTest() : SceneTest(test::RoomSceneSizes()) {
    LinkWindowClasses();
    root = MakeRoot();
    templates = Group("Templates", root);
    templates->SetHidden(true);
    for (int i = 0; i < kLines; ++i) Make<ZLINEOBJ>(("line" + std::to_string(i)).c_str(), Pool("LineObjs"));
    Make<ZBUTTON>("button0", Pool("Buttons"));
    Make<ZBUTTON>("button1", Pool("Buttons"));
    ZWINGROUP* sliders = Pool("Sliders");
    // A slider template brings its own thumb and track: they stay with it.
    slider = static_cast<ZSlider*>(sliders->CreateChildGeom("slider", ZSlider::kClassConstant, 0));
    // Thumb and track are made under the slider before its init stage runs, so both children are
    // present by then.
    thumb = Make<ZBUTTON>("thumb", slider);
    track = Make<ZWINOBJ>("track", slider);
    slider->OnInitStage0();
    for (int i = 0; i < 3; ++i) Group(("group" + std::to_string(i)).c_str(), Pool("Groups"));
    ZWINGROUP* graphic = Pool("Graphic");
    logo = Group("Logo", graphic);
    Make<ZWINOBJ>("logoLeft", logo);
    Make<ZWINOBJ>("logoRight", logo);
    // Deliberately a plain window object among the graphics: a request for it by name must be
    // refused, and it still counts as a child of the pool.
    Make<ZWINOBJ>("NotAGroup", graphic);
    // The pool holds five objects under four names, because "Box" is there twice. Counts after a
    // full return are compared with 5.
    for (const char* name : {"Box", "Tick", "Cross", "Glow", "Box"}) Make<ZWINOBJ>(name, Pool("ButtonGraphic"));
    for (const char* name : {"MenuOverlay1", "Border", "MenuOverlay2"}) Make<ZFRAME>(name, Pool("Frames"));
    // Not a ZFRAME, so no frame request may return it, though it brings the frame pool's child
    // count to 4.
    Make<ZWINOBJ>("Plain", Pool("Frames"));
    fonts = Group("Fonts", root);
    // The builder addresses these by index: 0 is "Header", 1 is "Menu" and 2 is "Text".
    for (const char* name : {"Header", "Menu", "Text"})
      fonts->CreateChildGeom(name, testing_text::kTableFontConstant, 0);
    window = Group("Window", root);

    colors.m_NormalColor = kNormal;
    colors.m_FocusColor = kFocus;
    colors.m_DisableColor = kDisable;
  }

  // The unchecked cast holds because the class constant passed to the creation call is that of
  // ZWINGROUP.
  ZWINGROUP* Group(const char* name, ZGROUP* parent) {
    return static_cast<ZWINGROUP*>(parent->CreateChildGeom(name, ZWINGROUP::kClassConstant, 0));
  }
  // The pool group of that name, made on first use.
  ZWINGROUP* Pool(const char* name) {
    // Looking first makes repeated calls return the same group. It also means that counting a pool
    // nobody has made yet creates an empty one and gives 0.
    if (ZGEOM* pool = templates->FindByPath(name)) return static_cast<ZWINGROUP*>(pool);
    return Group(name, templates);
  }
  template <class T>
  T* Make(const char* name, ZGROUP* parent) {
    // A failed creation is reported with EXPECT, since the fatal ASSERT forms cannot be used in a
    // function that returns a value. The test therefore goes on with the null pointer.
    auto* geom = static_cast<T*>(parent->CreateChildGeom(name, T::kClassConstant, 0));
    EXPECT_NE(geom, nullptr) << name;
    return geom;
  }
  // Left to each test instead of the constructor, so that a test can spoil the pools or fonts
  // before the builder looks for them.
  bool Ready() { return builder.FindTemplates(templates, fonts); }
  int Count(const char* pool) { return Pool(pool)->GetChildCount(); }
  // Reads the flag of this geom itself and does not walk up to its parents, so the hidden template
  // group plays no part in the answer.
  static bool Hidden(const ZGEOM* geom) { return (geom->GetBaseGeom()->GetFlags() & kGeomHidden) != 0; }
  // The position is relative to the parent: a shadow line in a button placed at x = 40 reads 1,
  // not 41.
  static ZVec3 Position(const ZGEOM* geom) {
    ZVec3 p;
    geom->GetBaseGeom()->GetPosition(p);
    return p;
  }
  // Compares the direct parent only; a geom deeper inside the group gives false.
  static bool IsChildOf(const ZGEOM* geom, const ZGROUP* group) {
    return geom->GetBaseGeom()->GetParent() == group->GetBaseGeom();
  }
  // The lines directly in a group, first to last.
  static std::vector<ZLINEOBJ*> Lines(const ZGROUP* group) {
    // Child order is kept because tests index the result by state: normal, focus, disabled, then
    // shadow. Entries without a geom or of another class, such as graphic parts, are skipped.
    std::vector<ZLINEOBJ*> out;
    for (ZBaseGeom* r = group->GetFirstChild(); r; r = r->GetNextSibling())
      if (r->GetGeom() && r->GetGeom()->IsKindOf<ZLINEOBJ>()) out.push_back(static_cast<ZLINEOBJ*>(r->GetGeom()));
    return out;
  }
  ZButtonGraphicPart* Part(ZButtonGraphic& graphic, const char* name, std::int32_t types, bool frame = false) {
    // The fixture owns the part and the graphic only holds a plain pointer. Each part has its own
    // allocation, so earlier pointers stay valid when the vector grows.
    parts.push_back(std::make_unique<ZButtonGraphicPart>());
    ZButtonGraphicPart* part = parts.back().get();
    std::snprintf(part->m_Name, sizeof(part->m_Name), "%s", name);
    part->m_nTypeFlags = types;
    part->m_bFrame = frame;
    graphic.m_apParts[graphic.m_nPartCount++] = part;
    return part;
  }

  ZGROUP* root = nullptr;
  ZWINGROUP* templates = nullptr;
  ZGROUP* fonts = nullptr;
  ZWINGROUP* window = nullptr;
  ZWINGROUP* logo = nullptr;
  ZSlider* slider = nullptr;
  ZBUTTON* thumb = nullptr;
  ZWINOBJ* track = nullptr;
  ZColorSet colors;
  // Owner of the parts that Part() hands out. They live until the fixture ends, longer than the
  // graphics declared inside a test.
  std::vector<std::unique_ptr<ZButtonGraphicPart>> parts;
  // Declared last and so destroyed first, while the colours and parts it was given still exist.
  ZMenuViewBuilder builder;
};

// Each round spoils one pool or font, looks for the templates again with the same builder, and
// then repairs the scene. Because the builder is reused, the null expected for the spoilt entry
// also shows that a pointer found in an earlier round is not kept. "Frames" appears twice: absent
// it is accepted, but present with the wrong class it fails.
TEST_F(ViewBuilderTest, MissingOrWrongPoolsAndFontsAreLoggedAndLendNothing) {
  const struct {
    const char* name;  // the pool or font to spoil
    int pool;          // its pool, or -1 for a font
    int font;
    bool replaceWithObject;  // a plain window object of that name in place of the right class
    bool ok;
  } cases[] = {
      {"Buttons", ZMenuViewBuilder::kPoolButtons, -1, false, false},
      {"Graphic", ZMenuViewBuilder::kPoolGraphic, -1, true, false},
      {"ButtonGraphic", ZMenuViewBuilder::kPoolButtonGraphic, -1, false, false},
      {"Frames", ZMenuViewBuilder::kPoolFrames, -1, false, true},  // optional
      {"Frames", ZMenuViewBuilder::kPoolFrames, -1, true, false},
      {"Menu", -1, 1, false, false},
      {"Text", -1, 2, true, false},
  };
  for (const auto& c : cases) {
    ZGROUP* owner = c.pool < 0 ? fonts : static_cast<ZGROUP*>(templates);
    ZGEOM* original = owner->FindByPath(c.name);
    ASSERT_NE(original, nullptr) << c.name;
    ZGROUP* aside = Group("Aside", root);
    // Adding the original to another group moves it out of its owner without deleting it, so the
    // same object can be put back afterwards.
    aside->AddChild(original->GetBaseGeom(), 0);
    ZGEOM* stand = c.replaceWithObject ? Make<ZWINOBJ>(c.name, owner) : nullptr;

    // A new capture for each round, so a message from an earlier case cannot satisfy this one.
    test::ScopedLogCapture log;
    EXPECT_EQ(Ready(), c.ok) << c.name;
    if (!c.ok) {
      EXPECT_TRUE(log.Contains(c.name)) << c.name;
    }
    if (c.pool >= 0) {
      EXPECT_EQ(builder.GetPool(ZMenuViewBuilder::Pool(c.pool)), nullptr) << c.name;
    } else {
      EXPECT_EQ(builder.GetFont(c.font), nullptr) << c.name;
    }
    // The rest of the menu still works.
    ZWINGROUP* group = builder.CreateGroupView(window);
    EXPECT_NE(group, nullptr) << c.name;
    builder.ReleaseGroupView(group);

    // The replacement goes before the original returns, so the owner never has two children of
    // that name. The side group is deleted last, when it is empty and cannot take the original
    // with it.
    ZGEOM::DeleteGeom(stand);
    owner->AddChild(original->GetBaseGeom(), 0);
    ZGEOM::DeleteGeom(aside);
  }
  test::ScopedLogCapture log;
  EXPECT_TRUE(Ready());
  // A null template group fails and also drops the pools found by the successful call just before,
  // so no group can be lent any more.
  EXPECT_FALSE(builder.FindTemplates(nullptr, fonts));
  EXPECT_EQ(builder.CreateGroupView(window), nullptr);
}

// Follows the line and group counts through running dry, a partly filled request and full return.
// The rule kept is all or nothing: a view that cannot get all its lines returns null and leaves
// both pools as they were.
TEST_F(ViewBuilderTest, TextViewsRunDryAndComeBackWhenReturned) {
  ASSERT_TRUE(Ready());
  EXPECT_EQ(builder.GetLineTemplateValue(), kLines);
  // Three lines each: normal, focus and the shadow.
  ZWINGROUP* first = builder.CreateTextView(5, 6, &colors, window, 1 | 8, 1, true, 1);
  ZWINGROUP* second = builder.CreateTextView(5, 30, &colors, window, 1 | 8, 1, true, 1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Count("LineObjs"), 0);
  EXPECT_EQ(builder.GetLineTemplateValue(), 0);
  // One normal line without shadow is the smallest request, and it still fails on an empty pool.
  // With two of the three groups out, the count of 1 shows that the group taken for this attempt
  // went back.
  EXPECT_EQ(builder.CreateTextView(5, 60, &colors, window, 1, 1, false, 1), nullptr);
  EXPECT_EQ(Count("Groups"), 1) << "a view that found no lines gives its group back";

  builder.ReleaseGroupView(first);
  // Releasing the group also returns the lines inside it: 3 of the 6 are free again while the
  // second view keeps its own.
  EXPECT_EQ(Count("LineObjs"), 3);
  EXPECT_EQ(Count("Groups"), 2);
  EXPECT_TRUE(IsChildOf(first, Pool("Groups")));
  EXPECT_TRUE(Hidden(first));
  // One more than the pool holds: the lines taken so far go back with the group.
  EXPECT_EQ(builder.CreateTextView(0, 0, &colors, window, 1 | 8 | 32, 1, true, 1), nullptr);
  EXPECT_EQ(Count("LineObjs"), 3);
  EXPECT_EQ(Count("Groups"), 2);
  // The same three states without the shadow need exactly the 3 lines left, so this one succeeds
  // where the request for 4 failed.
  ZWINGROUP* third = builder.CreateTextView(0, 0, &colors, window, 1 | 8 | 32, 1, false, 1);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(Lines(third).size(), 3u);
  builder.ReleaseGroupView(second);
  builder.ReleaseGroupView(third);
  EXPECT_EQ(Count("LineObjs"), kLines);
  EXPECT_EQ(Count("Groups"), 3);
}

TEST_F(ViewBuilderTest, ATextViewWithShadowHoldsOneLineMoreBehindTheText) {
  ASSERT_TRUE(Ready());
  // Types 1 | 8 give 2 lines, and 1 | 8 | 32 with a shadow gives 3 + 1 = 4. Together the two views
  // use the whole pool of 6.
  ZWINGROUP* plain = builder.CreateTextView(10, 20, &colors, window, 1 | 8, 2, false, 2);
  ZWINGROUP* shadowed = builder.CreateTextView(10, 20, &colors, window, 1 | 8 | 32, 2, true, 2);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(shadowed, nullptr);
  EXPECT_TRUE(IsChildOf(shadowed, window));
  EXPECT_FALSE(Hidden(shadowed));
  EXPECT_EQ(Position(shadowed).x, 10.0f);
  EXPECT_EQ(Position(shadowed).y, 20.0f);
  ASSERT_EQ(Lines(plain).size(), 2u);
  const std::vector<ZLINEOBJ*> lines = Lines(shadowed);
  ASSERT_EQ(lines.size(), 4u);

  // A line for type 8 gets state mask 10, that is 8 | 2, while types 1 and 32 are used as they
  // are. The shadow has mask 128. The x column also serves for y, since both offsets are equal.
  const struct {
    std::uint8_t mask;
    std::uint32_t color;
    std::uint8_t layer;
    bool pulses;
    float x;
  } expected[] = {
      {1, kNormal, 13, false, 0},
      {10, kFocus, 13, true, 0},
      {32, kDisable, 13, false, 0},
      {128, 0xFF000000u, 12, false, 1},  // the shadow: no colour set, a layer lower, (1, 1)
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const ZLINEOBJ* line = lines[i];
    EXPECT_EQ(line->m_nStateMask, expected[i].mask) << i;
    EXPECT_EQ(line->m_nColor, expected[i].color) << i;
    EXPECT_EQ(line->m_nLayer, expected[i].layer) << i;
    EXPECT_EQ((line->m_nWinFlags & kWinObjPulses) != 0, expected[i].pulses) << i;
    EXPECT_EQ(Position(line).x, expected[i].x) << i;
    EXPECT_EQ(Position(line).y, expected[i].x) << i;
    // Only the low four bits are compared, because they hold the horizontal alignment; the upper
    // four are independent of it.
    EXPECT_EQ(line->GetAlignment() & 0x0F, 4) << i;  // centred
    EXPECT_EQ(line->GetFont(), fonts->FindByPath("Text")) << i;
    EXPECT_EQ(line->m_nWrapWidth, 400) << i;
    EXPECT_FALSE(Hidden(line)) << i;
  }
}

TEST_F(ViewBuilderTest, LineViewsTakeTheirLookFromTypeFontAndAlignment) {
  ASSERT_TRUE(Ready());
  const struct {
    std::int32_t alignment;
    std::uint8_t before, after;
  } alignments[] = {{0, 0x11, 0x12}, {1, 0x24, 0x21}, {2, 0x41, 0x44}, {7, 0x22, 0x22}};
  // Only the low four bits change. Alignment 1 turns 0x24 into 0x21 and alignment 2 turns 0x41
  // into 0x44, keeping the upper digit. The unknown value 7 leaves 0x22 untouched.
  for (const auto& a : alignments) {
    ZLINEOBJ* line = builder.CreateLineView(window, 0, 0, &colors, 1, 1);
    ASSERT_NE(line, nullptr);
    line->SetAlignment(a.before);
    ZMenuViewBuilder::ApplyLineAlignment(line, a.alignment);
    EXPECT_EQ(line->GetAlignment(), a.after) << a.alignment;
    builder.ReleaseTextView(line);
  }

  // A pulse left from the last lending is cleared; a focus line may be kept still.
  static_cast<ZWINOBJ*>(Pool("LineObjs")->GetFirstChild()->GetGeom())->m_nWinFlags |= kWinObjPulses;
  // The pulse flag was set on the first line of the pool because that is the one lent next. Type 8
  // normally pulses; the last argument suppresses that, so the flag has to be cleared and not just
  // left unset.
  ZLINEOBJ* focus = builder.CreateLineView(window, 3, 4, nullptr, 8, 0, true);
  ASSERT_NE(focus, nullptr);
  EXPECT_EQ(focus->m_nStateMask, 10);
  EXPECT_EQ(focus->m_nWinFlags & kWinObjPulses, 0);
  EXPECT_EQ(focus->m_nLayer, 12);
  EXPECT_EQ(focus->GetFont(), fonts->FindByPath("Header"));
  focus->SetText("abc");
  builder.ReleaseTextView(focus);
  EXPECT_EQ(focus->GetRawText(), nullptr) << "a returned line keeps no text";
  EXPECT_TRUE(IsChildOf(focus, Pool("LineObjs")));

  // A font index from menu data that names no font falls back to "Menu".
  test::ScopedLogCapture log;
  // Index 9 is outside the three fonts. The line is still created, and the log names the bad
  // index.
  ZLINEOBJ* odd = builder.CreateLineView(window, 0, 0, &colors, 1, 9);
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->GetFont(), fonts->FindByPath("Menu"));
  EXPECT_TRUE(log.Contains("font 9"));
}

// The type is compared as a whole and not tested bit by bit: 8 and 10 give the focus colour, but 9
// matches nothing and leaves the object as it was. Without a colour set the result is opaque
// black, even for an unknown type such as 77.
TEST_F(ViewBuilderTest, ColourByType) {
  const struct {
    std::int32_t type;
    bool withSet;
    std::uint32_t color;
  } cases[] = {
      {1, true, kNormal},   {2, true, kNormal},   {8, true, kFocus},         {10, true, kFocus},
      {32, true, kDisable}, {128, true, kNormal}, {129, true, kNormal},      {4, true, 0x12345678u},
      {9, true, 0x12345678u}, {8, false, 0xFF000000u}, {77, false, 0xFF000000u},
  };
  for (const auto& c : cases) {
    auto* object = Make<ZWINOBJ>("object", window);
    // A start colour that is in no colour set, so "left alone" can be told from "set to normal".
    // Its alpha 0x12 is checked in the same way.
    object->SetColor(0x12345678u, true);
    ZMenuViewBuilder::ApplyColorByType(object, c.withSet ? &colors : nullptr, c.type);
    EXPECT_EQ(object->m_nColor, c.color) << c.type << (c.withSet ? " with" : " without");
    EXPECT_EQ(object->m_nAlpha, std::uint8_t(c.color >> 24)) << c.type;
    ZGEOM::DeleteGeom(object);
  }
}

TEST_F(ViewBuilderTest, AButtonViewWithoutGraphicShowsALinePerStateAndAShadow) {
  ASSERT_TRUE(Ready());
  // The 41 is 1 | 8 | 32: normal, focus and disabled. The last two arguments ask for text and for
  // its shadow.
  ZBUTTON* button = builder.CreateButtonView(40, 50, &colors, window, 7, 3, 1, nullptr, 41, 1, true, true);
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(IsChildOf(button, window));
  EXPECT_EQ(Position(button).x, 40.0f);
  EXPECT_EQ(Position(button).y, 50.0f);
  // The command packs two arguments into one number, the second in the upper half: 3 * 65536 + 7 =
  // 196615.
  EXPECT_EQ(button->GetCommand(), (3 << 16) + 7);
  // The button adds 0x22 to the states asked for: 41 | 34 = 43.
  EXPECT_EQ(button->m_nStatesPresent, 41u | 0x22u);
  EXPECT_EQ(button->m_ParentRef, Ref(window));
  EXPECT_TRUE(button->IsVisible());
  EXPECT_FALSE(Hidden(button));
  EXPECT_EQ(button->GetState(), std::uint32_t(kControlNormal));
  for (ZGEOMREF link : button->m_Links) EXPECT_EQ(link, 0u);

  const std::vector<ZLINEOBJ*> lines = Lines(button);
  ASSERT_EQ(lines.size(), 4u);
  const std::uint8_t masks[] = {1, 10, 32, 128};
  // The masks decide what shows in each state. In the normal state the line with mask 1 is visible
  // together with the shadow, whose mask 128 belongs to none of the three text lines.
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i]->m_nStateMask, masks[i]) << i;
  // The normal state shows: the focus and disabled lines are hidden.
  EXPECT_FALSE(Hidden(lines[0]));
  EXPECT_TRUE(Hidden(lines[1]));
  EXPECT_TRUE(Hidden(lines[2]));
  EXPECT_FALSE(Hidden(lines[3]));
  EXPECT_EQ(Position(lines[3]).x, 1.0f);

  // A button taken back and lent again starts afresh.
  button->SetLink(thumb, kFocusLeft);
  button->SetState(kControlFocused);
  builder.ReleaseButtonView(button);
  EXPECT_EQ(Count("LineObjs"), kLines);
  EXPECT_EQ(Count("Buttons"), 2);
  EXPECT_TRUE(Hidden(button));
  // A returned group goes back to the front of its pool: the same button comes out.
  ZBUTTON* reused = builder.CreateButtonView(0, 0, nullptr, window, 1, 0, 1, nullptr, 1, 1, false, false);
  // There are two buttons in the pool, so the checks on old state mean something only if this is
  // the very button that was returned.
  ASSERT_EQ(reused, button);
  EXPECT_EQ(reused->GetState(), std::uint32_t(kControlNormal));
  EXPECT_EQ(reused->GetLink(kFocusLeft), nullptr);
  EXPECT_TRUE(Lines(reused).empty()) << "without text no lines";
}

// Parts come from two pools: picture objects from "ButtonGraphic", and frames for parts with the
// frame flag. The text moves aside by the graphic's width unless the graphic gives its own offset.
TEST_F(ViewBuilderTest, AButtonViewWithGraphicComposesItsParts) {
  ASSERT_TRUE(Ready());
  ZButtonGraphic graphic;
  std::snprintf(graphic.m_Name, sizeof(graphic.m_Name), "CheckBox");
  graphic.m_W = 24;
  graphic.m_nTextAlignment = 0;  // right
  // The name carries a leading star, yet the part is found as "Box" in the pool and keeps that
  // name in the button.
  ZButtonGraphicPart* box = Part(graphic, "*Box", 1 | 8);
  box->m_X = 4;
  box->m_Y = 5;
  box->m_nPriority = 6;
  box->m_bAnimateAlpha = true;
  ZButtonGraphicPart* tick = Part(graphic, "Tick", 128);
  tick->m_nStatus = ZButtonGraphicPart::kChecked;
  ZButtonGraphicPart* cross = Part(graphic, "Cross", 32);
  cross->m_nStatus = ZButtonGraphicPart::kUnchecked;
  ZButtonGraphicPart* border = Part(graphic, "Border", 8, true);
  border->m_W = 30;
  border->m_H = 12;

  ZBUTTON* button = builder.CreateButtonView(10, 10, &colors, window, 2, 0, 1, &graphic, 41, 1, true, true);
  ASSERT_NE(button, nullptr);
  // Box, Tick and Cross leave 5 - 3 = 2 objects, and Border leaves 4 - 1 = 3 in the frame pool.
  EXPECT_EQ(Count("ButtonGraphic"), 2);
  EXPECT_EQ(Count("Frames"), 3);
  auto* boxObject = static_cast<ZWINOBJ*>(button->FindByPath("Box"));
  ASSERT_NE(boxObject, nullptr);
  EXPECT_EQ(Position(boxObject).x, 4.0f);
  EXPECT_EQ(Position(boxObject).y, 5.0f);
  EXPECT_EQ(Position(boxObject).z, 24.0f);  // 30 - priority
  EXPECT_EQ(boxObject->m_nLayer, 6);
  // The part's types are used unchanged, 1 | 8 = 9. This differs from a text line, where type 8
  // becomes mask 10.
  EXPECT_EQ(boxObject->m_nStateMask, 9);
  EXPECT_NE(boxObject->m_nWinFlags & kWinObjPulses, 0);
  auto* frame = static_cast<ZFRAME*>(button->FindByPath("Border"));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->m_nWidth, 30);
  EXPECT_EQ(frame->m_nHeight, 12);
  // This part has type 8 alone, so it takes the focus colour of the set.
  EXPECT_EQ(frame->m_nColor, kFocus);
  EXPECT_EQ(Position(frame).z, 22.0f);  // default priority 8

  // The text goes left of the graphic, aligned as the graphic says.
  const std::vector<ZLINEOBJ*> lines = Lines(button);
  ASSERT_EQ(lines.size(), 4u);
  // The graphic is 24 wide, so the text starts at -24 from the button's origin, and the shadow one
  // unit further right at -23.
  EXPECT_EQ(Position(lines[0]).x, -24.0f);
  EXPECT_EQ(Position(lines[3]).x, -23.0f);
  EXPECT_EQ(lines[0]->GetAlignment() & 0x0F, 2);

  builder.ReleaseButtonView(button);
  EXPECT_EQ(Count("ButtonGraphic"), 5);
  EXPECT_EQ(Count("Frames"), 4);
  EXPECT_EQ(Count("LineObjs"), kLines);

  // GraphicsOnly: parts, no text; a text offset places the text instead.
  graphic.m_bGraphicsOnly = true;
  button = builder.CreateButtonView(0, 0, &colors, window, 2, 0, 1, &graphic, 41, 1, true, true);
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(Lines(button).empty());
  builder.ReleaseButtonView(button);
  graphic.m_bGraphicsOnly = false;
  graphic.m_TextOffsetX = 50;
  graphic.m_TextOffsetY = 2;
  // Type 1 with text but no shadow gives exactly one line, which sits at the graphic's own offset
  // (50, 2) and not at -24.
  button = builder.CreateButtonView(0, 0, &colors, window, 2, 0, 1, &graphic, 1, 1, true, false);
  ASSERT_NE(button, nullptr);
  ASSERT_EQ(Lines(button).size(), 1u);
  EXPECT_EQ(Position(Lines(button)[0]).x, 50.0f);
  EXPECT_EQ(Position(Lines(button)[0]).y, 2.0f);
  builder.ReleaseButtonView(button);

  // The check-box results, and a graphic replaced on a shown group.
  ZWINGROUP* group = builder.CreateGroupView(window);
  ZWINOBJ* checked = nullptr;
  ZWINOBJ* unchecked = nullptr;
  // The return value is the number of parts placed. The two output pointers are filled from each
  // part's status, kChecked and kUnchecked, so later code can switch the pair.
  EXPECT_EQ(builder.ApplyButtonGraphic(group, &graphic, &colors, 0, 0, 1, &checked, &unchecked), 4);
  ASSERT_NE(checked, nullptr);
  ASSERT_NE(unchecked, nullptr);
  EXPECT_STREQ(checked->GetName(), "Tick");
  EXPECT_STREQ(unchecked->GetName(), "Cross");
  // A line added beside the parts shows that releasing the graphic takes back only pictures and
  // frames, so a graphic can be exchanged under existing text.
  ZLINEOBJ* line = builder.CreateLineView(group, 0, 0, &colors, 1, 1);
  builder.ReleaseButtonGraphic(group);
  EXPECT_EQ(Count("ButtonGraphic"), 5);
  EXPECT_EQ(Count("Frames"), 4);
  EXPECT_TRUE(IsChildOf(line, group)) << "the text stays";
}

// A part that cannot be found is logged and skipped, and the remaining parts are still placed.
TEST_F(ViewBuilderTest, PartsThatCannotBeHadOrPlacedAreLoggedNotFatal) {
  ASSERT_TRUE(Ready());
  ZButtonGraphic graphic;
  std::snprintf(graphic.m_Name, sizeof(graphic.m_Name), "Odd");
  Part(graphic, "Missing", 1);
  // A priority becomes a layer and is held to the range 1 to 15: 40 ends as 15, and 0 in the next
  // part ends as 1.
  Part(graphic, "Box", 1)->m_nPriority = 40;
  Part(graphic, "Tick", 1)->m_nPriority = 0;
  Part(graphic, "Glow", 1, true);  // not a frame: the frame pool has no "Glow"
  ZWINGROUP* group = builder.CreateGroupView(window);
  test::ScopedLogCapture log;
  // Two of the four parts succeed, Box and Tick. The output pointers may be null when the caller
  // has no use for them.
  EXPECT_EQ(builder.ApplyButtonGraphic(group, &graphic, &colors, 0, 0, 1, nullptr, nullptr), 2);
  EXPECT_TRUE(log.Contains("Missing"));
  EXPECT_TRUE(log.Contains("Glow"));
  EXPECT_EQ(static_cast<ZWINOBJ*>(group->FindByPath("Box"))->m_nLayer, 15);
  EXPECT_EQ(static_cast<ZWINOBJ*>(group->FindByPath("Tick"))->m_nLayer, 1);

  // More parts than a view should hold still all go back.
  for (int i = 0; i < 10; ++i) Make<ZWINOBJ>("Glow", Pool("ButtonGraphic"));
  ZButtonGraphic many;
  for (int i = 0; i < ZMenuViewBuilder::kMaxParts; ++i) Part(many, "Glow", 1);
  // Eleven "Glow" objects exist, one from the fixture and ten new. The first call places 8, the
  // second finds the 3 left, and with Box and Tick the group holds 2 + 8 + 3 = 13 children.
  EXPECT_EQ(builder.ApplyButtonGraphic(group, &many, &colors, 0, 0, 1, nullptr, nullptr), 8);
  EXPECT_EQ(builder.ApplyButtonGraphic(group, &many, &colors, 0, 0, 1, nullptr, nullptr), 3);
  EXPECT_EQ(group->GetChildCount(), 13);
  builder.ReleaseGroupView(group);
  // All 5 + 10 = 15 objects are back, so the release is not limited to the number of parts one
  // graphic can hold.
  EXPECT_EQ(Count("ButtonGraphic"), 15);
  EXPECT_TRUE(log.Contains("pictures"));
}

// A slider comes with children of its own, so its release must tell them from the lent ones: thumb
// and track stay under the slider, while lines and pictures return to their pools.
TEST_F(ViewBuilderTest, ASliderViewKeepsItsOwnPartsAndGivesBackTheLent) {
  ASSERT_TRUE(Ready());
  ZButtonGraphic graphic;
  Part(graphic, "Box", 1);
  ZSlider* view = builder.CreateSliderView(20, 30, &colors, window, 12, 1, &graphic, 1, true, 0, 10, 11, 4, 100, 60,
                                           nullptr);
  ASSERT_EQ(view, slider);
  EXPECT_TRUE(IsChildOf(view, window));
  // The track is 10 longer than the size asked for: 100 + 10 = 110.
  EXPECT_EQ(view->m_fTrack, 110.0f);
  EXPECT_EQ(view->m_nMin, 0);
  EXPECT_EQ(view->m_nMax, 10);
  EXPECT_EQ(view->GetValue(), 4);
  EXPECT_EQ(view->GetCommand(), 12);
  // The thumb is a button of its own and gets the slider's command too.
  EXPECT_EQ(thumb->GetCommand(), 12);
  const std::vector<ZLINEOBJ*> lines = Lines(view);
  ASSERT_EQ(lines.size(), 4u);
  // The text is placed 60 to the left, as the second size argument asks, with the shadow at -59.
  // The picture starts at the same -60.
  EXPECT_EQ(Position(lines[0]).x, -60.0f);
  EXPECT_EQ(Position(lines[3]).x, -59.0f);
  EXPECT_EQ(Position(view->FindByPath("Box")).x, -60.0f);

  EXPECT_EQ(builder.CreateSliderView(0, 0, &colors, window, 1, 1, nullptr, 1, false, 0, 1, 2, 0, 10, 0, nullptr),
            nullptr)
      << "the one slider is out";
  builder.ReleaseSliderView(view);
  EXPECT_TRUE(IsChildOf(view, Pool("Sliders")));
  // The value set for this view, 4, is cleared on release so that it does not reach the next user.
  EXPECT_EQ(view->GetValue(), 0);
  EXPECT_TRUE(IsChildOf(thumb, view));
  EXPECT_TRUE(IsChildOf(track, view));
  EXPECT_EQ(Count("LineObjs"), kLines);
  EXPECT_EQ(Count("ButtonGraphic"), 5);
}

TEST_F(ViewBuilderTest, ASliderViewsTrackFrameTakesTheViewsLength) {
  ASSERT_TRUE(Ready());
  // The template's track frame was fitted at init, before the view's length was known.
  auto* frame = Make<ZCUSTOMFRAME>("trackFrame", slider);
  // With these borders the outer size is the inner size plus 3 + 5 across and 2 + 2 down, so the
  // inner height 4 gives the outer height 8.
  frame->m_nLeft = 3, frame->m_nRight = 5, frame->m_nTop = 2, frame->m_nBottom = 2;
  frame->m_nWidth = 30, frame->m_nHeight = 4;
  // The shorter length comes second, so a frame that could only grow would fail. The outer widths
  // are 110 and then 50.
  for (float size : {100.0f, 40.0f}) {
    ZSlider* view = builder.CreateSliderView(0, 0, &colors, window, 12, 1, nullptr, 1, false, 0, 10, 11, 4, size,
                                             60, nullptr);
    ASSERT_EQ(view, slider);
    std::int32_t width = 0, height = 0;
    frame->GetOuterSize(width, height);
    EXPECT_EQ(width, std::int32_t(size) + 10) << size;
    EXPECT_EQ(height, 8) << "the height is the template's";
    // The slider has to refer to this frame as its track, although the plain "track" object is
    // also among its children.
    EXPECT_EQ(view->m_Track, GetRefFromGeom(frame));
    builder.ReleaseSliderView(view);
  }
}

TEST_F(ViewBuilderTest, AGraphicTemplateIsLentToOneElementAtATime) {
  ASSERT_TRUE(Ready());
  // The lower-case name finds "Logo", so graphic names are matched without regard to case. The
  // colour and layer go to each object inside the group.
  ZWINGROUP* first = builder.CreateGraphicView(7, 8, &colors, window, "logo", 5);
  ASSERT_EQ(first, logo);
  EXPECT_TRUE(IsChildOf(logo, window));
  EXPECT_EQ(Position(logo).x, 7.0f);
  for (ZBaseGeom* r = logo->GetFirstChild(); r; r = r->GetNextSibling()) {
    auto* object = static_cast<ZWINOBJ*>(r->GetGeom());
    EXPECT_EQ(object->m_nColor, kNormal);
    EXPECT_EQ(object->m_nLayer, 5);
  }
  // The template itself is moved to the window, not copied, so a second request finds nothing
  // until the first is released.
  EXPECT_EQ(builder.CreateGraphicView(0, 0, &colors, window, "Logo", 5), nullptr);
  builder.ReleaseGraphicView(first);
  EXPECT_TRUE(IsChildOf(logo, Pool("Graphic")));
  // With no colour set and kKeepLayer nothing is written, so the objects still show the layer 5
  // and normal colour of the previous lending. Releasing a graphic does not restore its earlier
  // look.
  ZWINGROUP* second = builder.CreateGraphicView(0, 0, nullptr, window, "Logo", ZMenuViewBuilder::kKeepLayer);
  ASSERT_EQ(second, logo);
  EXPECT_EQ(static_cast<ZWINOBJ*>(logo->GetFirstChild()->GetGeom())->m_nLayer, 5);
  EXPECT_EQ(static_cast<ZWINOBJ*>(logo->GetFirstChild()->GetGeom())->m_nColor, kNormal) << "no colour set: kept";
  builder.ReleaseGraphicView(second);

  test::ScopedLogCapture log;
  // Layers are accepted from 1 to 15, so 0 and 16 lie just outside each end. For a name that does
  // not exist only the null result is checked, not the log.
  const struct {
    const char* name;
    std::int32_t layer;
    const char* logged;
  } refused[] = {{"Logo", 0, "layer 0"}, {"Logo", 16, "layer 16"}, {"NotAGroup", 3, "NotAGroup"}, {"None", 3, nullptr}};
  for (const auto& r : refused) {
    EXPECT_EQ(builder.CreateGraphicView(0, 0, &colors, window, r.name, r.layer), nullptr) << r.name << r.layer;
    if (r.logged) {
      EXPECT_TRUE(log.Contains(r.logged)) << r.logged;
    }
  }
  // Both children are still in the pool, so a refused request has moved nothing.
  EXPECT_EQ(Count("Graphic"), 2);
}

// The cases depend on their order, since found frames stay out: the same star pattern yields the
// first overlay, then the second, then none. Without a star the whole name must match, ignoring
// case, so "Bord" does not find "Border".
TEST_F(ViewBuilderTest, FrameNamesMatchExactlyOrByATrailingStar) {
  ASSERT_TRUE(Ready());
  const struct {
    const char* pattern;
    const char* found;  // null: none
  } cases[] = {
      {"MenuOverlay*", "MenuOverlay1"}, {"MenuOverlay*", "MenuOverlay2"}, {"MenuOverlay*", nullptr},
      {"border", "Border"},             {"Bord", nullptr},                {"Plain", nullptr},
      {"Nothing*", nullptr},
  };
  test::ScopedLogCapture log;
  for (const auto& c : cases) {
    ZFRAME* frame = builder.CreateFrameView(3, 4, window, 200, 100, c.pattern);
    if (!c.found) {
      EXPECT_EQ(frame, nullptr) << c.pattern;
      EXPECT_TRUE(log.Contains(c.pattern)) << c.pattern;
      continue;
    }
    ASSERT_NE(frame, nullptr) << c.pattern;
    EXPECT_STREQ(frame->GetName(), c.found);
    EXPECT_TRUE(IsChildOf(frame, window));
    EXPECT_EQ(frame->m_nWidth, 200);
    EXPECT_EQ(frame->m_nHeight, 100);
    EXPECT_EQ(Position(frame).x, 3.0f);
  }
  ZFRAME* border = static_cast<ZFRAME*>(window->FindByPath("Border"));
  builder.ReleaseFrameView(border);
  // Once released, the frame can be had again by its exact name, and it is the same object.
  EXPECT_EQ(builder.CreateFrameView(0, 0, window, 1, 1, "Border"), border);
}

TEST_F(ViewBuilderTest, ModelSlotsTakeFourAndGiveAModelItsPlaceBack) {
  ZGROUP* stage = Group("Stage", root);
  ZCAMERA* cameras[4];
  for (int i = 0; i < 4; ++i) {
    const std::string name = "Menu3DCam0" + std::to_string(i + 1);
    cameras[i] = static_cast<ZCAMERA*>(stage->CreateChildGeom(name.c_str(), ZCAMERA::StaticClassEntry().classConstant, 0));
    ASSERT_NE(cameras[i], nullptr);
    // Switched off at the start, so that a camera found active later was turned on by its slot.
    cameras[i]->Deactivate();
  }
  ASSERT_TRUE(Ready());
  // Returns how many slots found their camera.
  EXPECT_EQ(builder.SetUpModelSlots(133), 4);
  ZMenuModelSlot* taken[4];
  for (auto& slot : taken) {
    slot = builder.TakeModelSlot();
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(slot->IsInUse());
  }
  EXPECT_EQ(builder.TakeModelSlot(), nullptr);
  // Slots are handed out in the order of the camera numbers, so the third slot taken has the third
  // camera.
  EXPECT_EQ(taken[2]->GetCamera(), cameras[2]);
  EXPECT_EQ(taken[0]->m_Tweens[0].m_nDuration, 2560);
  EXPECT_EQ(taken[0]->m_Tweens[2].m_nDuration, 512);
  EXPECT_EQ(taken[0]->m_Tweens[1].m_nPower, 2);

  ZGROUP* shelf = Group("Shelf", root);
  ZGEOM* model = MakeChild("model", shelf);
  ZMat3 turned;
  // A tilt about the x axis makes the starting orientation different from the identity, so a
  // detach that merely reset the matrix would be noticed.
  ZMat3::SetAxisAngleDeg(turned, 30.0f, ZVec3{1.0f, 0.0f, 0.0f});
  const ZVec3 place{5.0f, -2.0f, 9.0f};
  model->SetMatrixAndPosition(turned, place);

  ZMenuModelSlot* slot = taken[1];
  // Attaching moves the model under the camera's own parent and turns that camera on.
  ASSERT_TRUE(slot->AttachModel(model));
  EXPECT_TRUE(IsChildOf(model, stage));
  EXPECT_TRUE(cameras[1]->IsActive());
  EXPECT_EQ(slot->GetModel(), model);
  {
    test::ScopedLogCapture log;
    // A slot holds one model at a time. The second is refused with a log entry, and the first
    // stays in place.
    EXPECT_FALSE(slot->AttachModel(MakeChild("second", shelf)));
    EXPECT_TRUE(log.Contains("second"));
    EXPECT_EQ(slot->GetModel(), model);
  }
  // A quarter turn about the up axis: every row keeps its height, forward swings round.
  slot->RotateModel(90.0f);
  ZMat3 rotated;
  model->GetBaseGeom()->GetMatrix(rotated);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(rotated.Floats()[3 * i + 1], turned.Floats()[3 * i + 1], 1e-5f) << "row " << i;
  // The tilt leaves the first row at (1, 0, 0), and a quarter turn about the up axis brings it to
  // (0, 0, 1) or (0, 0, -1). Its product with the old row is then 0.
  EXPECT_NEAR(rotated.row0.x * turned.row0.x + rotated.row0.z * turned.row0.z, 0.0f, 1e-5f);
  EXPECT_GT(std::fabs(rotated.row0.x - turned.row0.x), 0.1f);

  ZGROUP* back = Group("Back", root);
  // The caller chooses the new parent, which need not be the one the model came from.
  slot->DetachModel(back);
  EXPECT_TRUE(IsChildOf(model, back));
  EXPECT_EQ(slot->GetModel(), nullptr);
  EXPECT_FALSE(cameras[1]->IsActive());
  ZMat3 restored;
  ZVec3 position;
  model->GetBaseGeom()->GetTransform(restored, position);
  // Compared exactly, without a tolerance: the orientation from before the attach must come back
  // bit for bit, which turning the model back by 90 degrees could not promise.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(restored.Floats()[i], turned.Floats()[i]) << i;
  EXPECT_EQ(position.x, place.x);
  EXPECT_EQ(position.y, place.y);
  EXPECT_EQ(position.z, place.z);

  // Attached again, then the slot given up: the camera goes off.
  ASSERT_TRUE(slot->AttachModel(model));
  // Giving up the slot while a model is attached must also switch the camera off. The other three
  // slots are still taken, so the next request can only return this one.
  slot->SetInUse(false);
  EXPECT_FALSE(cameras[1]->IsActive());
  EXPECT_EQ(builder.TakeModelSlot(), slot);
  slot->SetVisible(false);
  EXPECT_TRUE(Hidden(cameras[1]));
  EXPECT_EQ(cameras[1]->m_lClearColor, 0xFF00FFu);
  slot->SetVisible(true);
  EXPECT_FALSE(Hidden(cameras[1]));
}

// Only the first camera is real. The third name belongs to a plain window object and is logged,
// while the second and fourth do not exist.
TEST_F(ViewBuilderTest, AModelSlotWithoutItsCameraStaysEmpty) {
  ZGROUP* stage = Group("Stage", root);
  stage->CreateChildGeom("Menu3DCam01", ZCAMERA::StaticClassEntry().classConstant, 0);
  Make<ZWINOBJ>("Menu3DCam03", window);
  ASSERT_TRUE(Ready());
  test::ScopedLogCapture log;
  EXPECT_EQ(builder.SetUpModelSlots(133), 1);
  EXPECT_TRUE(log.Contains("Menu3DCam03"));
  EXPECT_NE(builder.TakeModelSlot(), nullptr);
  // Slots without a camera are not handed out, so the supply ends after one.
  EXPECT_EQ(builder.TakeModelSlot(), nullptr);
  // The slot object can still be reached by its index, but it refuses a model because it has no
  // camera to show it.
  EXPECT_FALSE(builder.GetModelSlot(2)->AttachModel(MakeChild("model", root)));
}

}  // namespace
}  // namespace vq
