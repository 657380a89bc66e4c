// The scope's read-outs: counters found by name, the digits a number shows and the texture
// strip each digit takes.
#include <gtest/gtest.h>

#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "velmor3/camera/ZWQ3ScopeNumberDisplay.h"

namespace vq {
namespace {

class ScopeNumberDisplayTest : public test::SceneTest {
 protected:
  ZWQ3ScopeNumberDisplay* MakeDisplay(std::initializer_list<const char*> counters) {
    ZGROUP* root = MakeRoot();
    auto* display = static_cast<ZWQ3ScopeNumberDisplay*>(MakeGeomOf(ZWQ3ScopeNumberDisplay::kClassConstant, "DISTANCE"));
    EXPECT_NE(display, nullptr);
    if (!display) return nullptr;
    EXPECT_TRUE(root->AddChild(display->GetBaseGeom(), 0));
    for (const char* name : counters) MakeChild(name, display);
    display->OnInitStage1();
    return display;
  }
};

// A distance of 1234.5 units is 12.3 metres: the first decimal, then units and tens.
TEST_F(ScopeNumberDisplayTest, DigitsShowTheFirstDecimalThenThePlaces) {
  ZWQ3ScopeNumberDisplay* display = MakeDisplay({"Counter_100", "Counter_1", "Counter_10", "Frame"});
  ASSERT_NE(display, nullptr);
  ASSERT_EQ(display->GetDigitCount(), 3);
  const struct {
    float value;
    int digits[3];
  } kRows[] = {
      {1234.5f * 0.01f, {3, 2, 1}},
      {999.9f, {9, 9, 9}},
      {7.0f, {0, 7, 0}},
      {0.05f, {0, 0, 0}},
      {4321.0f, {0, 1, 2}},  // places beyond the counters are not shown
  };
  for (const auto& row : kRows) {
    display->SetNumber(row.value);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(display->GetDigit(i), row.digits[i]) << row.value << " digit " << i;
  }
  display->SetNumber(12.345f);
  float v0 = 0.0f, v1 = 0.0f;
  display->GetDigitStrip(1, v0, v1);
  EXPECT_NEAR(v0, 0.2f, 1e-6f);
  EXPECT_NEAR(v1, 0.3f, 1e-6f);
}

// A counter whose name names no digit within nine is left out instead of indexing past them.
TEST_F(ScopeNumberDisplayTest, CountersBeyondNineDigitsAreLeftOut) {
  ZWQ3ScopeNumberDisplay* display = MakeDisplay({"Counter_1", "Counter_1000000000", "Counter_x"});
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(display->GetDigitCount(), 1);
  display->SetNumber(5.5f);
  EXPECT_EQ(display->GetDigit(0), 5);
  EXPECT_EQ(display->GetDigit(1), -1);
}

}  // namespace
}  // namespace vq
