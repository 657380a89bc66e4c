#include "engine/zwindows/controls/ZControlMath.h"

#include <gtest/gtest.h>

#include "engine/zwindows/controls/ZControlStates.h"

namespace vq {
namespace {

using namespace controlmath;

TEST(ControlMathTest, SliderStepsValuesAndFractions) {
  EXPECT_EQ(SliderSteps(0, 10), 11);
  EXPECT_FLOAT_EQ(SliderStep(11), 0.1f);
  // Every value of 0..10 survives the round trip through its fraction, including the steps
  // whose fraction is not exact in binary.
  for (int v = 0; v <= 10; ++v) {
    float fraction = -1.0f;
    ASSERT_TRUE(SliderFraction(v, 0, 10, fraction));
    EXPECT_EQ(SliderValue(0, 10, fraction), v);
    EXPECT_EQ(SliderValue(0, 10, ClampFraction(0.0f + float(v) * SliderStep(11))), v);
  }
  float fraction = 0.5f;
  EXPECT_FALSE(SliderFraction(11, 0, 10, fraction));
  EXPECT_FALSE(SliderFraction(-1, 0, 10, fraction));
  EXPECT_EQ(fraction, 0.5f);
  // Left at 0 stays 0, right at the end stays at the end.
  EXPECT_EQ(SliderValue(0, 10, ClampFraction(0.0f - SliderStep(11))), 0);
  EXPECT_EQ(SliderValue(0, 10, ClampFraction(1.0f + SliderStep(11))), 10);
  EXPECT_EQ(SliderValue(-5, 5, 0.5f), 0);
}

TEST(ControlMathTest, ASliderOfOneValueDividesByNothing) {
  EXPECT_EQ(SliderSteps(7, 7), 1);
  EXPECT_EQ(SliderStep(1), 0.0f);
  EXPECT_EQ(SliderStep(0), 0.0f);
  float fraction = 0.5f;
  ASSERT_TRUE(SliderFraction(7, 7, 7, fraction));
  EXPECT_EQ(fraction, 0.0f);
  EXPECT_EQ(SliderValue(7, 7, fraction), 7);
  EXPECT_EQ(SliderSteps(10, 0), 1);  // an inverted range is one step too
  EXPECT_EQ(ScrollFraction(5.0f, 0), 0.0f);
}

TEST(ControlMathTest, ScrollAreaViewportAndScrollBar) {
  // A 200 x 100 area at (100, 50) on a 640 x 480 screen.
  ZViewportRect r = ScrollAreaViewport(100, 50, 200, 100, 640, 480, 1.0f);
  EXPECT_FLOAT_EQ(r.x, 100.0f / 640);
  EXPECT_FLOAT_EQ(r.y, (480.0f - 50 - 100) / 480);
  EXPECT_FLOAT_EQ(r.width, 200.0f / 640);
  EXPECT_FLOAT_EQ(r.height, 100.0f / 480);
  // Off the left and bottom edges: origins at 0, extents within the screen.
  r = ScrollAreaViewport(-50, 450, 800, 100, 640, 480, 1.0f);
  EXPECT_EQ(r.x, 0.0f);
  EXPECT_EQ(r.y, 0.0f);
  EXPECT_FLOAT_EQ(r.width, 1.0f);
  EXPECT_FLOAT_EQ(r.height, 100.0f / 480);

  EXPECT_FALSE(ScrollbarShown(80, 100, true));
  EXPECT_TRUE(ScrollbarShown(100, 100, true));
  EXPECT_FALSE(ScrollbarShown(300, 100, false));
  EXPECT_FLOAT_EQ(ScrollAreaFraction(50, 300, 100), 0.25f);
  EXPECT_FLOAT_EQ(ScrollAreaScroll(0.25f, 300, 100), 50.0f);
  EXPECT_EQ(ScrollAreaFraction(50, 100, 100), 0.0f);
  EXPECT_EQ(ScrollAreaScroll(0.5f, 80, 100), 0.0f);
}

TEST(ControlMathTest, EditFieldTakesGlyphsBelowItsWidth) {
  EXPECT_TRUE(EditGlyphFits(10, 8, 33));   // 20 + 8 + 4 = 32
  EXPECT_FALSE(EditGlyphFits(10, 8, 32));  // reaches the width
  EXPECT_FALSE(EditGlyphFits(0, 0, 0));
}

TEST(ControlStatesTest, ColoursAndKeys) {
  const ZControlStateColors colors;
  const struct {
    std::uint32_t state, color;
  } cases[] = {{kControlNormal, 0xFF990000u},   {kControlState4, 0xFFFF0000u},  {kControlFocused, 0xFF009900u},
               {kControlPressed, 0xFF00FF00u},  {kControlDisabled, 0xFF666666u}, {kControlToggled, 0xFF66FF66u},
               {0, kControlOtherStateColor},     {3, kControlOtherStateColor},   {64, kControlOtherStateColor}};
  for (const auto& c : cases) EXPECT_EQ(colors.ColorOf(c.state), c.color) << c.state;
  EXPECT_EQ(FocusDirectionOfKey(123), kFocusDown);
  EXPECT_EQ(FocusDirectionOfKey(124), kFocusUp);
  EXPECT_EQ(FocusDirectionOfKey(125), kFocusLeft);
  EXPECT_EQ(FocusDirectionOfKey(126), kFocusRight);
  EXPECT_EQ(FocusDirectionOfKey(127), 0);
}

}  // namespace
}  // namespace vq
