// Text blocks, graphics, frames and animations, made by the standard factory from menu
// attributes and shown through the view builder of the element test scene.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
// the "Frames" pool a frame "Border".
class AppearanceTest : public test::ElementTestScene {
 protected:
  AppearanceTest() {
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
  auto* frame = MakeElement<ZXMLFrame>("Frame", {"Name", "Box", "Frame", "Border", "W", "120", "H", "64"});
  ASSERT_NE(frame, nullptr);
  ZGUILayout layout;
  frame->CreateViews(&layout, 5.0f, 6.0f, &builder, window);
  ZFRAME* view = frame->GetFrameView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->m_nWidth, 120);
  EXPECT_EQ(view->m_nHeight, 64);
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
