// Text blocks, graphics, frames and animations, made by the standard factory from menu
// attributes and shown through the view builder of the element test scene.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/drawing/prim/ZPrimData.h"
#include "engine/drawing/prim/ZPrimDataWriter.h"
#include "engine/zwindows/text/ZLINEOBJ.h"
#include "engine/zwindows/windows/ZFRAME.h"
#include "engine/zwindows/windows/ZWINPIC.h"
#include "engine/zwindows/xmlinterface/elements/ZAnimation.h"
#include "engine/zwindows/xmlinterface/elements/ZGraphic.h"
#include "engine/zwindows/xmlinterface/elements/ZTextBlock.h"
#include "engine/zwindows/xmlinterface/elements/ZXMLFrame.h"
#include "tests/engine/zwindows/xmlinterface/elements/ElementTestScene.h"

namespace vq {
namespace {

// The "Graphic" pool gains "Logo" (two pictures: 30 x 10 at (0, 0) and 20 x 16 at (25, 4)) and
// "Spinner" (frames "Spinner#2", "Spinner#0", "Spinner#1", "Spinner#3" and a plain "Shade");
// the "Frames" pool a frame "Border". Each picture holds one sprite of its size, centred on
// its origin and showing the whole texture (u 0 to 1 from left to right).
class AppearanceTest : public test::ElementTestScene {
 protected:
  AppearanceTest() {
    ZPrimDataWriter writer;
    spritePrim = writer.AddSprite(5, 5, 0);
    std::vector<std::uint8_t> prims = writer.Write();
    const std::size_t used = module.prims.CompactPrimData(prims, prims.size());
    EXPECT_TRUE(used && module.prims.InstallPrimData(std::move(prims), used + primdata::kDynamicReserve));
    window = MakeWindowGroup();
    EXPECT_TRUE(templatesFound);
    ZWINGROUP* graphics = builder.GetPool(ZMenuViewBuilder::kPoolGraphic);
    ZWINGROUP* logo = MakeGroup(graphics, "Logo");
    Picture(logo, "left", 0, 0, 30, 10);
    Picture(logo, "right", 25, 4, 20, 16);
    ZWINGROUP* spinner = MakeGroup(graphics, "Spinner");
    for (const char* name : {"Spinner#2", "Spinner#0", "Spinner#1", "Spinner#3", "Shade"}) {
      Picture(spinner, name, 0, 0, 8, 8);
    }
    MakeObject<ZFRAME>(builder.GetPool(ZMenuViewBuilder::kPoolFrames), "Border");
  }

  static ZWINGROUP* MakeGroup(ZWINGROUP* parent, const char* name) {
    return static_cast<ZWINGROUP*>(parent->CreateChildGeom(name, ZWINGROUP::kClassConstant, 0));
  }
  ZWINPIC* Picture(ZWINGROUP* parent, const char* name, float x, float y, int w, int h) {
    auto* picture = MakeObject<ZWINPIC>(parent, name);
    picture->GetBaseGeom()->SetPosition(ZVec3{x, y, 0.0f});
    picture->m_nPicWord0 = std::uint32_t(w);
    picture->m_nPicWord1 = std::uint32_t(h);
    primsprite::ZSprite2DRecord sprite{};
    primsprite::InitSprite2DTexCoords(sprite);
    sprite.width = float(w);
    sprite.height = float(h);
    sprite.colour = 0xFFFFFFFFu;
    const std::vector<std::uint8_t> bytes = ZPictureData::Write({{spritePrim, {sprite}}});
    ZPictureData data;
    std::string error;
    EXPECT_TRUE(data.Read(bytes.data(), bytes.size(), error)) << error;
    EXPECT_TRUE(picture->SetPicture(std::move(data)));
    return picture;
  }
  static std::vector<ZWINOBJ*> Objects(ZWINGROUP* group) {
    std::vector<ZWINOBJ*> objects;
    for (ZBaseGeom* c = group ? group->GetFirstChild() : nullptr; c; c = c->GetNextSibling()) {
      ZGEOM* geom = c->GetGeom();
      if (geom && geom->IsKindOf<ZWINOBJ>()) objects.push_back(static_cast<ZWINOBJ*>(geom));
    }
    return objects;
  }
  // The names of the animation's shown children, in child order.
  static std::vector<std::string> Shown(ZAnimation* animation) {
    std::vector<std::string> names;
    ZWINGROUP* view = animation->GetGraphicView();
    for (ZBaseGeom* c = view ? view->GetFirstChild() : nullptr; c; c = c->GetNextSibling()) {
      if (!(c->m_Flags & kGeomHidden)) names.push_back(c->GetName());
    }
    return names;
  }

  ZWINGROUP* window = nullptr;
  PrimRef spritePrim = 0;
};

TEST_F(AppearanceTest, TextBlockShowsItsTextWrappedAndGivesItsLinesBack) {
  auto* block = MakeElement<ZTextBlock>("TextBlock", {"Name", "Intro", "Text", "%Welcome {Fire}back",
                                                      "ColorSet", "Blue", "LineSpace", "3", "Width", "250"});
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->m_nWidth, 250);
  ZWINGROUP* lines = builder.GetPool(ZMenuViewBuilder::kPoolLineObjs);
  const int free = int(Objects(lines).size());

  ZGUILayout layout;
  block->CreateViews(&layout, 12.0f, 30.0f, &builder, window);
  ZWINGROUP* view = block->GetTextView();
  ASSERT_NE(view, nullptr);
  ZVec3 position;
  view->GetBaseGeom()->GetPosition(position);
  EXPECT_EQ(position.x, 12.0f);
  EXPECT_EQ(position.y, 30.0f);
  // One always-shown line in the set's normal colour and the shadow line, both with the text.
  EXPECT_EQ(LineTexts(view), (std::vector<std::string>{"Welcome back", "Welcome back"}));
  EXPECT_EQ(ShownLineTypes(view), (std::vector<int>{128, 128}));
  for (ZWINOBJ* object : Objects(view)) {
    auto* line = static_cast<ZLINEOBJ*>(object);
    EXPECT_EQ(line->m_nWrapWidth, 250);
    EXPECT_EQ(line->m_nLineSpacing, 3);
  }
  EXPECT_EQ(Objects(view).front()->m_nColor, 0xFF0000A0u);
  EXPECT_GT(layout.width, 0.0f);
  EXPECT_GT(layout.height, 0.0f);
  EXPECT_EQ(layout.top, nullptr);
  EXPECT_FALSE(layout.linkable);

  // A second CreateViews is refused and lends nothing more.
  ZGUILayout again;
  again.width = -1.0f;
  block->CreateViews(&again, 0.0f, 0.0f, &builder, window);
  EXPECT_EQ(again.width, 0.0f);
  EXPECT_EQ(block->GetTextView(), view);
  EXPECT_EQ(int(Objects(lines).size()), free - 2);

  block->DestroyViews(&builder);
  EXPECT_EQ(block->GetTextView(), nullptr);
  EXPECT_EQ(int(Objects(lines).size()), free);
}

TEST_F(AppearanceTest, GraphicClonesItsTemplateAndTakesTheButtonLookOnlyWhileShown) {
  auto* graphic = MakeElement<ZGraphic>(
      "Graphic", {"Name", "Badge", "Graphic", "Logo", "ColorSet", "Default", "Priority", "5", "UseAsButton", "True",
                  "AnimateAlpha", "True"});
  ASSERT_NE(graphic, nullptr);
  ZGUILayout layout;
  graphic->CreateViews(&layout, 40.0f, 8.0f, &builder, window);
  ZWINGROUP* view = graphic->GetGraphicView();
  ASSERT_NE(view, nullptr);
  EXPECT_STREQ(view->GetName(), "Logo");
  EXPECT_EQ(view->GetBaseGeom()->GetParentGroup(), window);
  // The right picture reaches 25 + 20 across and 4 + 16 down.
  EXPECT_EQ(layout.width, 45.0f);
  EXPECT_EQ(layout.height, 20.0f);
  for (ZWINOBJ* object : Objects(view)) {
    EXPECT_EQ(object->m_nColor, 0xFF101010u);
    EXPECT_EQ(object->m_nLayer, 5);
    EXPECT_EQ(object->m_nStateMask, ZGraphic::kButtonStateMask);
    EXPECT_TRUE(object->m_nWinFlags & ZMenuViewBuilder::kAnimateAlphaFlag);
  }
  graphic->DestroyViews(&builder);
  EXPECT_EQ(graphic->GetGraphicView(), nullptr);
  EXPECT_EQ(view->GetBaseGeom()->GetParentGroup(), builder.GetPool(ZMenuViewBuilder::kPoolGraphic));
  for (ZWINOBJ* object : Objects(view)) {
    EXPECT_EQ(object->m_nStateMask, ZGraphic::kPlainStateMask);
    EXPECT_FALSE(object->m_nWinFlags & ZMenuViewBuilder::kAnimateAlphaFlag);
  }

  // Without "Graphic" the element's own name is the template.
  auto* named = MakeElement<ZGraphic>("Graphic", {"Name", "Logo"});
  ASSERT_NE(named, nullptr);
  named->CreateViews(&layout, 0.0f, 0.0f, &builder, window);
  EXPECT_EQ(named->GetGraphicView(), view);
  named->DestroyViews(&builder);
}

TEST_F(AppearanceTest, GraphicObjectsTakeTheElementsAlignment) {
  // Pictures are centred on their origins; the shift puts the box's left edge, right edge or
  // centre on the object's position (right: the last pixel column just before it). The
  // layout's width is the group extent by the new alignment.
  const struct {
    const char* alignment;
    std::uint8_t nibble;
    float leftShift, rightShift;  // the 30-wide "left" and the 20-wide "right" picture
    float width;
  } kCases[] = {
      {"Left", 1, 15.0f, 10.0f, 45.0f},
      {"Right", 2, -16.0f, -11.0f, 25.0f},
      {"Center", 4, 0.0f, 0.0f, 35.0f},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.alignment);
    auto* graphic = MakeElement<ZGraphic>("Graphic", {"Name", "Badge", "Graphic", "Logo", "Alignment", c.alignment});
    ASSERT_NE(graphic, nullptr);
    ZGUILayout layout;
    graphic->CreateViews(&layout, 100.0f, 8.0f, &builder, window);
    ASSERT_NE(graphic->GetGraphicView(), nullptr);
    const std::vector<ZWINOBJ*> objects = Objects(graphic->GetGraphicView());
    ASSERT_EQ(objects.size(), 2u);
    for (ZWINOBJ* object : objects) EXPECT_EQ(object->m_nAlignment, 0x10 | c.nibble);
    EXPECT_EQ(objects[0]->m_vAlignOffset.x, c.leftShift);
    EXPECT_EQ(objects[1]->m_vAlignOffset.x, c.rightShift);
    EXPECT_EQ(layout.width, c.width);
    EXPECT_EQ(layout.height, 20.0f);
    graphic->DestroyViews(&builder);
  }
}

TEST_F(AppearanceTest, MirroredGraphicShowsItsPicturesMirroredOnlyWhileLent) {
  // (u left, u right) of each picture's sprite.
  const auto us = [](ZWINGROUP* group) {
    std::vector<std::pair<float, float>> out;
    for (ZWINOBJ* object : Objects(group)) {
      for (int i = 0; i < object->m_nSprites; ++i)
        out.emplace_back(object->m_pSprites[i].uLeft, object->m_pSprites[i].uRight);
    }
    return out;
  };
  const std::vector<std::pair<float, float>> plain = {{0.0f, 1.0f}, {0.0f, 1.0f}};
  const std::vector<std::pair<float, float>> mirrored = {{1.0f, 0.0f}, {1.0f, 0.0f}};

  auto* graphic = MakeElement<ZGraphic>("Graphic", {"Name", "Arrow", "Graphic", "Logo", "MirrorY", "True"});
  ASSERT_NE(graphic, nullptr);
  ZGUILayout layout;
  graphic->CreateViews(&layout, 0.0f, 0.0f, &builder, window);
  ZWINGROUP* view = graphic->GetGraphicView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(us(view), mirrored);
  for (ZWINOBJ* object : Objects(view)) {
    EXPECT_TRUE(static_cast<ZWINPIC*>(object)->m_nPicFlags & kPicFlipped);
    EXPECT_TRUE(object->IsDirty());
  }
  // Mirrored pictures keep their places and sizes.
  EXPECT_EQ(layout.width, 45.0f);
  graphic->DestroyViews(&builder);
  EXPECT_EQ(us(view), plain) << "the template is returned as it was lent";

  // A graphic without MirrorY shows the same template unmirrored.
  auto* straight = MakeElement<ZGraphic>("Graphic", {"Name", "Plain", "Graphic", "Logo"});
  ASSERT_NE(straight, nullptr);
  straight->CreateViews(&layout, 0.0f, 0.0f, &builder, window);
  EXPECT_EQ(us(straight->GetGraphicView()), plain);
  straight->DestroyViews(&builder);
}

TEST_F(AppearanceTest, GraphicWithoutATemplateOrWithABadLayerShowsNothing) {
  const std::vector<std::vector<const char*>> cases = {
      {"Name", "Ghost"},
      {"Name", "Badge", "Graphic", "Logo", "Priority", "16"},
      {"Name", "Badge", "Graphic", "Logo", "Priority", "0"},
  };
  for (const auto& attributes : cases) {
    auto* graphic = MakeElement<ZGraphic>("Graphic", attributes);
    ASSERT_NE(graphic, nullptr);
    ZGUILayout layout;
    layout.width = -1.0f;
    graphic->CreateViews(&layout, 0.0f, 0.0f, &builder, window);
    EXPECT_EQ(graphic->GetGraphicView(), nullptr) << attributes[1];
    EXPECT_EQ(layout.width, 0.0f);
    graphic->DestroyViews(&builder);
  }
  EXPECT_EQ(window->GetFirstChild(), nullptr);
}

TEST_F(AppearanceTest, FrameIsSizedAndLaidOutAtItsOwnSize) {
  auto* frame = MakeElement<ZXMLFrame>("Frame", {"Name", "Box", "Frame", "Border", "W", "120", "H", "64", "ColorSet",
                                                 "Blue", "Alignment", "Center"});
  ASSERT_NE(frame, nullptr);
  ZGUILayout layout;
  frame->CreateViews(&layout, 5.0f, 6.0f, &builder, window);
  ZFRAME* view = frame->GetFrameView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->m_nWidth, 120);
  EXPECT_EQ(view->m_nHeight, 64);
  // The colour set's normal colour and the element's alignment, the vertical nibble kept.
  EXPECT_EQ(view->m_nColor, 0xFF0000A0u);
  EXPECT_EQ(view->m_nAlignment, 0x14);
  EXPECT_EQ(layout.width, 120.0f);
  EXPECT_EQ(layout.height, 64.0f);
  frame->DestroyViews(&builder);
  EXPECT_EQ(frame->GetFrameView(), nullptr);
  EXPECT_EQ(Objects(builder.GetPool(ZMenuViewBuilder::kPoolFrames)).size(), 1u);

  // Defaults 100 x 100; a name that matches no frame shows nothing.
  auto* missing = MakeElement<ZXMLFrame>("Frame", {"Name", "Gone", "Frame", "Nothing"});
  ASSERT_NE(missing, nullptr);
  missing->CreateViews(&layout, 0.0f, 0.0f, &builder, window);
  EXPECT_EQ(missing->GetFrameView(), nullptr);
  EXPECT_EQ(layout.width, 100.0f);
  EXPECT_EQ(layout.height, 100.0f);
}

TEST_F(AppearanceTest, AnimationShowsOneFrameAtATimeAndWraps) {
  auto* animation = MakeElement<ZAnimation>("Animation", {"Name", "Spinner"});
  ASSERT_NE(animation, nullptr);
  EXPECT_EQ(animation->m_nFramesPerSecond, 15);
  ZGUILayout layout;
  animation->CreateViews(&layout, 0.0f, 0.0f, &builder, window);
  ASSERT_NE(animation->GetGraphicView(), nullptr);
  EXPECT_EQ(animation->GetFrameCount(), 5);
  EXPECT_EQ(animation->GetFrame(4), nullptr);  // "Shade" is no frame
  EXPECT_EQ(layout.width, 8.0f);
  EXPECT_EQ(Shown(animation), (std::vector<std::string>{"Spinner#0"}));

  const float period = 1.0f / 15.0f;
  // (time added, frame reached, child shown). Frame 4 is missing: skipped while shown.
  struct Step {
    float seconds;
    int frame;
    std::vector<std::string> shown;
  };
  const std::vector<Step> steps = {
      {0.5f * period, 0, {"Spinner#0"}},
      {0.75f * period, 1, {"Spinner#1"}},
      {period, 2, {"Spinner#2"}},
      {period, 3, {"Spinner#3"}},
      {period, 4, {}},
      {period, 0, {"Spinner#0"}},
      {3.0f * period, 3, {"Spinner#3"}},
  };
  for (const Step& step : steps) {
    animation->Advance(step.seconds);
    EXPECT_EQ(animation->GetCurrentFrame(), step.frame);
    EXPECT_EQ(Shown(animation), step.shown);
  }
  // A very long frame leaves a frame shown after few turns of the loop.
  animation->Advance(1.0e9f);
  EXPECT_LT(animation->GetCurrentFrame(), 5);
  EXPECT_LE(Shown(animation).size(), 1u);

  animation->DestroyViews(&builder);
  EXPECT_EQ(animation->GetFrameCount(), 0);
  EXPECT_EQ(animation->GetGraphicView(), nullptr);
}

TEST_F(AppearanceTest, AnimationFrameNumberPastItsChildrenIsNoFrame) {
  ZWINGROUP* wheel = MakeGroup(builder.GetPool(ZMenuViewBuilder::kPoolGraphic), "Wheel");
  for (const char* name : {"Wheel#0", "Wheel#3", "Wheel#99999999999999999999"}) Picture(wheel, name, 0, 0, 4, 4);
  auto* animation = MakeElement<ZAnimation>("Animation", {"Name", "Wheel", "FramesPerSecond", "0"});
  ASSERT_NE(animation, nullptr);
  ZGUILayout layout;
  animation->CreateViews(&layout, 0.0f, 0.0f, &builder, window);
  ASSERT_EQ(animation->GetFrameCount(), 3);
  EXPECT_NE(animation->GetFrame(0), nullptr);
  EXPECT_EQ(animation->GetFrame(1), nullptr);
  EXPECT_EQ(animation->GetFrame(2), nullptr);
  // A rate of 0 stays on its frame.
  animation->Advance(10.0f);
  EXPECT_EQ(animation->GetCurrentFrame(), 0);
  animation->DestroyViews(&builder);
}

}  // namespace
}  // namespace vq
