/*
 * Exercises the game data object: button texts and glyphs, token expansion, upper-casing, time
 * ratings, scene hooks, player slots and the global animation names. The fixture gives it a fake
 * host, makes it the global instance for the length of a test and parses a script of bindings from
 * which the button texts follow. The fakes supply what a test puts into their maps and flags, or
 * record the calls they receive. The system interface is the fixture's first member, so it is
 * built before the other members and destroyed after them.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/enginedata/gamedata/ZGameStats.h"
#include "engine/system/input/ZActionManager.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "engine/system/input/ZInputDevice.h"
#include "engine/system/input/ZSysInput.h"
#include "engine/system/interface/ZSysInterface.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// The glyphs are private-use characters written as UTF-8 bytes: U+E007 splits into the bits 1110,
// 000000 and 000111, which gives EE 80 87.
constexpr const char* kCross = "\xEE\x80\x87";     // U+E007
constexpr const char* kCircle = "\xEE\x80\x84";    // U+E004
constexpr const char* kSquare = "\xEE\x80\x85";    // U+E005
constexpr const char* kTriangle = "\xEE\x80\x86";  // U+E006
constexpr const char* kBullet = "\xEE\x80\x88";    // U+E008
constexpr const char* kStart = "\xEE\x80\x89";     // U+E009

// The input system records its scene hooks.
struct RecordingInput : ZSysInput {
  // Both hooks append to one list, so a test can check the order of the calls as well as their
  // arguments.
  void SceneStartHook(std::int32_t value) override { calls.push_back("start " + std::to_string(value)); }
  void ResetAll(bool clearStates) override { calls.push_back(clearStates ? "reset 1" : "reset 0"); }
  std::vector<std::string> calls;
};

struct FakeHost : IGameDataHost {
  // A name absent from the map yields kMissingChannel, so a test takes a channel away by erasing
  // its entry.
  int FindAnimChannel(const char* name) override {
    auto it = channels.find(name);
    return it == channels.end() ? kMissingChannel : it->second;
  }
  void SetListenerOwner(IGamePlayer* player) override { listener = player; }
  // Null means there is no translation, and the caller then keeps the text it had. The pointer
  // leads into the map's own string and lasts until that entry is changed or removed.
  const char* LocaliseText(const char* text) override {
    auto it = texts.find(text);
    return it == texts.end() ? nullptr : it->second.c_str();
  }
  const char* GetScenePath() override { return "Scenes\\M01.zip"; }
  std::map<std::string, int> channels;
  std::map<std::string, std::string> texts;
  IGamePlayer* listener = nullptr;
};

// The system interface with its game-controller flag set by hand.
struct TestSystem : ZSysInterface {
  TestSystem() : ZSysInterface(nullptr) {}
  void SetUseGameController(bool on) { m_Options.useGameController = on; }
};

struct FakePlayer : IGamePlayer {
  std::uint32_t GetStateFlags() const override { return flags; }
  std::uint32_t flags = 0;
};

class ZGameDataTest : public ::testing::Test {
 protected:
  ZGameDataTest() {
    input.AddDevice(std::make_unique<ZKeyboardDevice>());
    input.AddDevice(std::make_unique<ZGameControlDevice>());
    data.SetHost(&host);
    // Zoom and bullet_square are both bound to right2 on purpose. Zoom gets no text with the
    // controller on while bullet_square gets a glyph, which shows that the glyph comes from the
    // action's name and not from its control.
    EXPECT_TRUE(actions.ParseScript(
        "Jump=tap(kb,spc);Fire=tap(gc,cross);Back=tap(gc,circle);Use=tap(gc,square);Look=tap(gc,triangle);"
        "Pause=tap(gc,start);Menu=tap(gc,select);Aim=tap(gc,left2);Lean=tap(gc,left1);Run=tap(gc,leftstick);"
        "Crouch=tap(gc,rightstick);Shoot=tap(gc,right1);Zoom=tap(gc,right2);bullet_square=tap(gc,right2);"));
    // The previous global instance is kept and put back by the destructor, so no test leaves the
    // pointer aimed at a destroyed fixture.
    previousGameData = g_pGameData;
    g_pGameData = &data;
  }
  ~ZGameDataTest() override { g_pGameData = previousGameData; }

  void UseGameController(bool on) { sys.SetUseGameController(on); }

  // Makes a null text comparable: a std::string must not be built from a null pointer, and
  // "(null)" shows up readably in a failure message.
  static std::string Text(const char* text) { return text ? text : "(null)"; }

  TestSystem sys;
  RecordingInput input;
  ZActionManager actions{false};
  FakeHost host;
  ZGameData data;
  ZGameData* previousGameData = nullptr;
};

TEST_F(ZGameDataTest, ButtonTextsFollowTheBindingAndTheController) {
  // FireWeapon2, Map, Left and down have no binding in the script, so their rows cover texts tied
  // to the action name itself. Left and down come back in the letter case they were asked in.
  const struct {
    const char* action;
    bool controller;
    const char* expected;  // null: no text
  } cases[] = {
      {"Jump", false, "space"},
      {"Crouch2", false, "Crouch2"},  // no binding: the action's own name
      {"FireWeapon2", false, "Thumb Button or X"},
      {"fireWEAPON2", false, "Thumb Button or X"},
      {"Fire", false, "cross"},  // without the controller, the control's name
      {"Menu", true, "SELECT"},
      {"Aim", true, "L2"},
      {"Lean", true, "L1"},
      {"Run", true, "L3"},
      {"Crouch", true, "R3"},
      {"Shoot", true, "R1"},
      {"Map", true, "L2"},
      {"Left", true, "Left"},
      {"down", true, "down"},
      {"Fire", true, kCross},
      {"Back", true, kCircle},
      {"Use", true, kSquare},
      {"Look", true, kTriangle},
      {"Pause", true, kStart},
      {"Zoom", true, nullptr},  // right2 has neither a name nor a glyph
      {"FireWeapon2", true, nullptr},
      {"bullet_square", true, kBullet},
      {"bullet_square", false, kBullet},
  };
  for (const auto& c : cases) {
    UseGameController(c.controller);
    EXPECT_EQ(Text(data.GetButtonText(c.action, false)), Text(c.expected))
        << c.action << (c.controller ? " with" : " without") << " the controller";
  }
}

TEST_F(ZGameDataTest, ALocalisedButtonTextReplacesTheBindingOnlyWhenShort) {
  // The keys are control names, not action names: Jump is bound to space, so it is "space" that
  // gets translated. Translation comes before the glyph lookup, hence "cross" turned into "circle"
  // ends as the circle glyph.
  host.texts["space"] = "Leertaste";
  host.texts["cross"] = "circle";
  host.texts["left1"] = std::string(32, 'x');
  EXPECT_EQ(Text(data.GetButtonText("Jump", true)), "Leertaste");
  EXPECT_EQ(Text(data.GetButtonText("Jump", false)), "space");
  UseGameController(true);
  EXPECT_EQ(Text(data.GetButtonText("Fire", true)), kCircle) << "the localised name picks the glyph";
  EXPECT_EQ(Text(data.GetButtonText("Lean", true)), "L1") << "32 bytes is too long: the binding stays";
}

TEST_F(ZGameDataTest, TokensAreReplacedOrLeftOut) {
  UseGameController(true);
  // Spaces around a token are kept, so removing one leaves two in a row. In "{a{Fire}b}" the token
  // is named "a{Fire"; it has no text and vanishes, and "b}" stays as plain text.
  const struct {
    const char* text;
    const char* expanded;
    const char* stripped;
  } cases[] = {
      {"Press {Fire} to shoot", "Press \xEE\x80\x87 to shoot", "Press  to shoot"},
      {"{Menu}{Aim}!", "SELECTL2!", "!"},
      {"\xC3\xA9t\xC3\xA9 {Zoom} fin", "\xC3\xA9t\xC3\xA9  fin",
       "\xC3\xA9t\xC3\xA9  fin"},  // no text for Zoom
      {"open {Fire and never closed", "open {Fire and never closed", "open {Fire and never closed"},
      {"{a{Fire}b}", "b}", "b}"},  // the token ends at the first closing brace
      {"", "", ""},
  };
  for (const auto& c : cases) {
    MYSTR expanded, stripped;
    data.ExpandTextTokens(expanded, c.text);
    ZGameData::StripTextTokens(stripped, c.text);
    EXPECT_STREQ(expanded.c_str(), c.expanded) << c.text;
    EXPECT_STREQ(stripped.c_str(), c.stripped) << c.text;
  }
}

TEST_F(ZGameDataTest, UpperCaseCoversAsciiAndTheFontsAccentedLetters) {
  // In UTF-8 these accented letters differ from their capitals by 0x20 in the second byte: C3 A9
  // becomes C3 89. The row with C3 A8 shows that the rule is not applied to the whole range.
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"abc xyz 09_", "ABC XYZ 09_"},
      // à á ä ç é ñ ó ô ö ü
      {"\xC3\xA0\xC3\xA1\xC3\xA4\xC3\xA7\xC3\xA9\xC3\xB1\xC3\xB3\xC3\xB4\xC3\xB6\xC3\xBC",
       "\xC3\x80\xC3\x81\xC3\x84\xC3\x87\xC3\x89\xC3\x91\xC3\x93\xC3\x94\xC3\x96\xC3\x9C"},
      // ß è ÿ stay, as do characters outside Latin-1 and the font's glyphs
      {"\xC3\x9F \xC3\xA8 \xC3\xBF", "\xC3\x9F \xC3\xA8 \xC3\xBF"},
      {"\xE6\x9D\xB1 \xEE\x80\x87 \xE1\x80\x80", "\xE6\x9D\xB1 \xEE\x80\x87 \xE1\x80\x80"},
  };
  for (const auto& c : cases) {
    MYSTR out;
    ZGameData::ToUpperUTF8(out, c.text);
    EXPECT_STREQ(out.c_str(), c.expected) << c.text;
  }
}

TEST_F(ZGameDataTest, GlyphBytesFallIntoThreeClasses) {
  // The pairs sit on both sides of each boundary: 34 and 35, then 74 and 75, with 0 and 255 as the
  // ends of the byte range.
  const std::pair<int, int> cases[] = {{0, 0}, {34, 0}, {35, 1}, {74, 1}, {75, 2}, {255, 2}};
  for (const auto& [byte, cls] : cases)
    EXPECT_EQ(ZGameData::ClassifyGlyphByte(std::uint8_t(byte)), cls) << byte;
}

TEST_F(ZGameDataTest, TimeRatingFallsFrom100To0In55SecondsWithAFloorOf50) {
  FakePlayer player;
  data.SetPlayer(&player, 0);
  const struct {
    float seconds;  // since Start; < 0: never started
    bool noFloor;   // the player's flag 0x400
    int rating;
  } cases[] = {
      {-1, false, 0}, {0, false, 100}, {10, false, 81}, {40, false, 50},
      {40, true, 27}, {55, true, 0},   {90, true, 0},   {90, false, 50},
  };
  // Without the floor the rating is 100 * (1 - s / 55), cut to a whole number: 10 s give 81.8, so
  // 81, and 40 s give 27. The floor lifts the latter to 50, and beyond 55 s the value stays at 0
  // instead of going negative.
  for (const auto& c : cases) {
    ZGameStats stats;
    // The clock starts at 5120 ticks, 5 s, instead of 0, so a rating computed from the absolute
    // time and not from the time since Start would fail.
    sys.Timer().m_lFrameTime = 5120;
    if (c.seconds >= 0) stats.Start();
    sys.Timer().m_lFrameTime = 5120 + static_cast<std::int32_t>(c.seconds * 1024);
    player.flags = c.noFloor ? ZGameStats::kPlayerNoRatingFloor : 0;
    EXPECT_EQ(stats.GetTimeRating(), c.rating) << c.seconds << " s";
  }
}

TEST_F(ZGameDataTest, SceneStartFindsTheAimChannelsAndTellsTheInputSystem) {
  const char* names[] = {"E_AimL_Left", "E_AimL_Right", "E_AimL_Down", "E_AimL_Up",
                         "E_AimR_Left", "E_AimR_Right", "E_AimR_Down", "E_AimR_Up"};
  // Channels 10 to 17 follow the order of the names, so index 7 must give 17, the channel of
  // E_AimR_Up.
  for (int i = 0; i < 8; ++i) host.channels[names[i]] = 10 + i;
  data.OnSceneStart();
  EXPECT_TRUE(data.HasAimChannels());
  EXPECT_EQ(data.GetAimChannel(7), 17);
  // The second start has to look the names up afresh; channels remembered from the first would
  // hide the missing one.
  host.channels.erase("E_AimR_Down");
  data.OnSceneStart();
  EXPECT_FALSE(data.HasAimChannels()) << "one missing channel takes them all away";
  data.OnSceneEnd();
  EXPECT_EQ(input.calls, (std::vector<std::string>{"start -1", "start -1", "reset 1"}));
}

TEST_F(ZGameDataTest, PlayerSlotsAreTakenOnceAndTheFirstOwnsTheListener) {
  FakePlayer a, b;
  // The second SetPlayer on slot 1 changes nothing, since the slot is taken. Filling slot 1 does
  // not touch the listener either; that happens with slot 0.
  data.SetPlayer(&a, 1);
  data.SetPlayer(&b, 1);
  EXPECT_EQ(data.GetPlayer(1), &a);
  EXPECT_EQ(host.listener, nullptr);
  data.SetPlayer(&b, 0);
  EXPECT_EQ(host.listener, &b);
  // While this object lives a failed assertion throws, which lets the test see both refusals: a
  // slot number out of range and a null player.
  test::ScopedAssertThrow asserts;
  EXPECT_THROW(data.SetPlayer(&a, 4), test::AssertionFailure);
  EXPECT_THROW(data.SetPlayer(nullptr, 2), test::AssertionFailure);
}

// The global animation names come from a scene's name list: a whole list makes every name
// known; a list that runs past its block, or a name longer than 127, is refused from there and
// the names before it stand. Names are compared as animation names are, letter case counting.
TEST_F(ZGameDataTest, GlobalAnimationNamesComeFromTheScenesNameList) {
  // Builds a block as the loader reads it: a 32-bit little-endian count, then for each name a
  // length byte and its characters without a terminator. The count is passed separately so that it
  // can disagree with the names.
  const auto list = [](std::uint32_t count, const std::vector<std::string>& names) {
    std::vector<std::uint8_t> b = {std::uint8_t(count), std::uint8_t(count >> 8), std::uint8_t(count >> 16),
                                   std::uint8_t(count >> 24)};
    for (const std::string& n : names) {
      b.push_back(std::uint8_t(n.size()));
      b.insert(b.end(), n.begin(), n.end());
    }
    return b;
  };
  const struct {
    const char* label;
    std::vector<std::uint8_t> block;
    bool whole;
    std::vector<const char*> known, unknown;
  } cases[] = {
      {"whole", list(2, {"Wave", "/Weapon/UB_HoldRifle"}), true, {"Wave", "/Weapon/UB_HoldRifle"}, {"wave", "Walk", nullptr}},
      {"count past the block", list(3, {"Wave", "Walk"}), false, {"Wave", "Walk"}, {"Run"}},
      {"name longer than 127", list(2, {"Wave", std::string(128, 'a')}), false, {"Wave"}, {}},
      {"count 0", list(0, {"Wave"}), true, {}, {"Wave"}},
  };
  for (const auto& c : cases) {
    // A new object for each case, so names accepted from one list cannot pass for known in the
    // next.
    ZGameData fresh;
    EXPECT_EQ(fresh.LoadGlobalAnimationNames(c.block.data(), c.block.size()), c.whole) << c.label;
    for (const char* name : c.known) EXPECT_TRUE(fresh.HasGlobalAnimationName(name)) << c.label << " " << name;
    for (const char* name : c.unknown) EXPECT_FALSE(fresh.HasGlobalAnimationName(name)) << c.label << " " << Text(name);
  }
}

}  // namespace
}  // namespace vq
