// The movement-id table and the choice of the current state: the highest id that wants to be
// active wins once the current state lets go; a saved id of no state loads in the walking one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/geomsextend/player/ZMovementBase.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/zvelmor3movement/PrimaryMoveTestScene.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementIds.h"

namespace vq::test {
namespace {

TEST(MovementIdsTest, TheTableHoldsTheRegisteredStatesAndNoOther) {
  const struct {
    std::int32_t id;
    const char* className;  // null: no state
    bool climbing;
  } kCases[] = {
      {-1, nullptr, false},
      {0, nullptr, false},
      {1, "ZMovementAnimation", false},
      {2, "ZMovementStand", false},
      {3, "ZWQ3MovementPrimaryMove", false},
      {4, nullptr, false},
      {5, "ZWQ3MovementGuide", false},
      {6, nullptr, false},
      {7, "ZWQ3MovementFall", false},
      {8, "ZWQ3MovementGuideToMatPos", false},
      {9, "ZWQ3MovementHumanShield", false},
      {10, "ZWQ3MovementClimbWall", true},
      {13, "ZWQ3MovementPassObstacle", true},
      {15, "ZWQ3MovementScaleWall", true},
      {16, nullptr, false},
      {17, "ZWQ3MovementClimbLadder", true},
      {18, "ZWQ3MovementClimbDrainPipe", true},
      {19, "ZWQ3MovementDead", false},
      {22, "ZWQ3MovementDialog", false},
      {23, "ZWQ3MovementJumpBalcony", true},
      {24, "ZWQ3MovementOnTable", false},
      {25, nullptr, false},
      {31, nullptr, false},
      {32, nullptr, false},
  };
  for (const auto& c : kCases) {
    const char* name = wq3movement::MovementClassName(c.id);
    EXPECT_EQ(name == nullptr, c.className == nullptr) << c.id;
    if (name && c.className) { EXPECT_STREQ(name, c.className) << c.id; }
    EXPECT_EQ(wq3movement::IsMovementId(c.id), c.className != nullptr) << c.id;
    EXPECT_EQ(wq3movement::IsClimbingId(c.id), c.climbing) << c.id;
  }
}

// A state of a test: whether it wants to be active and lets go, and what it was asked.
class TestState final : public ZMovementBase {
 public:
  TestState(ZMovementPlayer* player, int id) : ZMovementBase(player, id) {}
  bool IsActive(const ZMat3&, const ZVec3&, const ZVec3&) override {
    ++asked;
    return wants;
  }
  bool Reset(bool) override { return letsGo; }
  void Enter() override { ++entered; }
  void Leave() override { ++left; }
  void Serialize(ISerializerStream*) override {}

  bool wants = false;
  bool letsGo = true;
  int asked = 0, entered = 0, left = 0;
};

class MovementChoiceTest : public PrimaryMoveTest {};

TEST_F(MovementChoiceTest, TheHighestWillingIdWinsWhenTheCurrentStateLetsGo) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  auto* low = new TestState(player, 7);
  auto* high = new TestState(player, 9);
  player->RegisterMovementMode(low);
  player->RegisterMovementMode(high);
  Frame(player);
  EXPECT_EQ(player->GetMovementModeId(), 3);  // the walking state is the fallback

  // Frame by frame: which states want to be active, which let go, and the current id after.
  const struct {
    bool lowWants, highWants, lowLetsGo, highLetsGo;
    std::int32_t current;
    bool highAsked, lowAsked;
  } kFrames[] = {
      {true, true, true, true, 9, true, false},    // both want: the higher id; the lower not asked
      {true, false, true, true, 7, true, true},    // the higher gives up: the lower
      {true, true, false, true, 7, true, false},   // the lower refuses to be left: it stays
      {true, true, false, true, 7, true, false},   // ... and the higher is asked again
      {true, true, true, true, 9, true, false},    // once it lets go, the higher takes over
      {false, false, true, true, 3, true, true},   // nobody: back to walking
  };
  int frame = 0;
  for (const auto& f : kFrames) {
    low->wants = f.lowWants;
    high->wants = f.highWants;
    low->letsGo = f.lowLetsGo;
    high->letsGo = f.highLetsGo;
    const int lowAsked = low->asked, highAsked = high->asked;
    Frame(player);
    EXPECT_EQ(player->GetMovementModeId(), f.current) << frame;
    EXPECT_EQ(high->asked > highAsked, f.highAsked) << frame;
    EXPECT_EQ(low->asked > lowAsked, f.lowAsked) << frame;
    ++frame;
  }
  EXPECT_EQ(high->entered, 2);
  EXPECT_EQ(high->left, 2);
  EXPECT_EQ(low->entered, 1);
  EXPECT_EQ(low->left, 1);
}

// A saved game names the current state; a load makes it current without entering it, and a
// saved id of no state of the player says so and goes on walking.
TEST_F(MovementChoiceTest, ALoadRestoresTheSavedStateOrFallsBackToWalking) {
  ZVelmor3* saved = MakePlayer();
  ASSERT_NE(saved, nullptr);
  auto* unused = new TestState(saved, 16);  // an id the table leaves empty
  auto* fall = new TestState(saved, 7);
  saved->RegisterMovementMode(unused);
  saved->RegisterMovementMode(fall);
  ZVelmor3* loaded = MakePlayer(ZVec3{500.0f, 0.0f, 0.0f});
  ASSERT_NE(loaded, nullptr);
  auto* loadedFall = new TestState(loaded, 7);
  loaded->RegisterMovementMode(loadedFall);

  const struct {
    TestState* current;
    std::int32_t expected;
    bool message;
  } kCases[] = {{fall, 7, false}, {unused, 3, true}};
  for (const auto& c : kCases) {
    unused->wants = c.current == unused;
    fall->wants = c.current == fall;
    Frame(saved);
    ASSERT_EQ(saved->GetMovementModeId(), c.current->GetMovementId());
    const std::vector<std::uint8_t> bytes = SaveOf(*saved);
    loaded->SetMovementMode(2);
    const int entered = loadedFall->entered;
    ScopedLogCapture log;
    EXPECT_TRUE(LoadInto(*loaded, bytes));
    EXPECT_EQ(loaded->GetMovementModeId(), c.expected) << c.expected;
    EXPECT_EQ(loadedFall->entered, entered);
    EXPECT_EQ(log.Contains("its saved movement mode 16 is not one of its modes; it goes on in mode 3"), c.message);
  }
}

}  // namespace
}  // namespace vq::test
