// What the NPCs perceive of the player: the two words of his perceived state in each situation,
// their sending to the guards that see him and what a guard makes of them, the exposure meter,
// the concealment of a held gun and the blood trail of a dragged body.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/eventsbase/vision/ZCheckVisible.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsextend/hands/ZCharacterVision.h"
#include "engine/geomsextend/items/ZItemTemplate.h"
#include "tests/support/VqTestSupport.h"
#include "engine/zstdlib/math/ZLineTest.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/background/blood/ZBloodPoolRegistry.h"
#include "velmor3/background/clothbundle/ZWQ3WqAs.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmorSeenState.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/items/ZWQ3Item.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq::test::playerperceived {

using namespace seenstate;

// The player with his blood-trail marks recorded instead of projected.
class PerceivedTestVelmor3 final : public ZVelmor3 {
  VQ_GEOM_CLASS(PerceivedTestVelmor3)

 public:
  static constexpr std::int32_t kClassConstant = 0x7E2B0C01;

  struct Mark {
    float size;
    float heading;
    float seconds;
  };
  bool LayBodyTrailMark(const ZVec3& above, float size, float heading) override {
    EXPECT_FLOAT_EQ(above.y, 100.0f);  // 100 above the body
    marks.push_back({size, heading, seconds});
    return true;
  }
  std::vector<Mark> marks;
  float seconds = 0.0f;  // the test's clock when a mark is laid
};

ZGeomClassEntry s_PerceivedTestVelmor3(PerceivedTestVelmor3::kClassConstant,
                                       ZGeomClassInfo("PerceivedTestVelmor3", sizeof(PerceivedTestVelmor3), "ZVelmor3",
                                                      PerceivedTestVelmor3::kClassConstant),
                                       &CreateGeomOfClass<PerceivedTestVelmor3>);
ZGeomClassEntry& PerceivedTestVelmor3::StaticClassEntry() { return s_PerceivedTestVelmor3; }

// The level's vision, as far as the player asks it: who sees him.
class SeersVision final : public ICharacterVision {
 public:
  SeersVision() : m_pPrevious(SetCharacterVision(this)) {}
  ~SeersVision() override { SetCharacterVision(m_pPrevious); }
  void AddCharacter(ZCTRLIKLNKOBJ&, std::uint16_t) override {}
  void UpdateCharacter(ZCTRLIKLNKOBJ&) override {}
  void RemoveCharacter(ZCTRLIKLNKOBJ&) override {}
  int GetSeersOf(const ZGEOM&, ZGEOM** out, int capacity) override {
    int n = 0;
    for (ZGEOM* seer : seers)
      if (n < capacity) out[n++] = seer;
    return n;
  }
  std::vector<ZGEOM*> seers;

 private:
  ICharacterVision* m_pPrevious;
};

class MissionWeaponControl final : public ZWQ3LevelControl {
 public:
  bool IsMissionWeapon(ZItem* weapon) override { return weapon && weapon == missionWeapon; }
  ZItem* missionWeapon = nullptr;
};

class PlayerPerceivedTest : public PlayerTestScene {
 protected:
  PlayerPerceivedTest() {
    LinkGameCharacters();
    LinkGameItems();
    m_pPreviousGameData = g_pGameData;
    gameData.m_pLevelControl = &control;
    gameData.m_pOSD = &hud;
    g_pGameData = &gameData;
    PlayerSetup setup;
    setup.classConstant = PerceivedTestVelmor3::kClassConstant;
    player = static_cast<PerceivedTestVelmor3*>(MakePlayerOf(setup));
    if (player) gameData.SetPlayer(player, 0);
    guard = MakeActorInGroup("Guard", ZVec3{0.0f, 0.0f, -400.0f});
  }
  ~PlayerPerceivedTest() override {
    if (player) gameData.RemovePlayer(player);
    g_pGameData = m_pPreviousGameData;
  }

  ZWQ3ItemWeapon* Gun(const char* name, std::int32_t type) {
    ZItem* item = ItemOfTemplate(ZWQ3ItemTemplateWeapon::kClassConstant, name);
    EXPECT_TRUE(item && item->IsKindOf<ZWQ3ItemWeapon>());
    if (!item || !item->IsKindOf<ZWQ3ItemWeapon>()) return nullptr;
    static_cast<ZWQ3ItemTemplateWeapon*>(item->GetTemplate())->m_lItemType = type;
    return static_cast<ZWQ3ItemWeapon*>(item);
  }
  // Everything the situations below change, back to a player standing idle in his suit.
  void Reset() {
    player->m_StateFlags &= ~(0x1Fu | ZPlayer::kStateDragging);
    player->m_nStanceFlags = 0;
    player->m_fMovementSpeedPrc = 0.0f;
    player->AttachToRightHand(0);
    player->AttachToLeftHand(0);
    player->m_rCurrentOutfit = 0;
    player->m_nButtons = 0;
    player->m_bLockPicking = player->m_bStrangulating = player->m_bPunching = player->m_bPushing = false;
    player->m_bChangingClothes = false;
    player->m_bChangingClothesAllowed = true;
    player->m_fInjectingTime = 0.0f;
    player->m_bClimbingHatch = false;
    player->m_pHostage = nullptr;
    player->m_bAllowZoneChange = true;
    control.missionWeapon = nullptr;
  }

  ZWQ3GameData gameData;
  MissionWeaponControl control;
  ZOSD hud;
  PerceivedTestVelmor3* player = nullptr;
  ZWQ3Actor* guard = nullptr;

 private:
  ZGameData* m_pPreviousGameData = nullptr;
};

// Each situation gives exactly its bits: word 1 always has its base bit, and any violent act of
// word 2 (but a throw) shows in word 1 as well. A fibre wire in a disguise, a remote trigger and a
// mission weapon give nothing away.
TEST_F(PlayerPerceivedTest, TheFlagWordsSayWhatHeIsSeenDoing) {
  ASSERT_TRUE(player && guard);
  auto* disguise = static_cast<ZWQ3WqAs*>(MakeGroup("GuardOutfit", root, ZWQ3WqAs::kClassConstant));
  ZWQ3ItemWeapon* pistol = Gun("Pistol", 2);
  ZWQ3ItemWeapon* wireGun = Gun("WireGun", 38);
  ZWQ3ItemWeapon* trigger = Gun("Trigger", 9);
  auto* wire = static_cast<ZWQ3Item*>(MakeGeomOf(ZWQ3Item::kClassConstant, "Wire"));
  ASSERT_TRUE(disguise && pistol && wireGun && trigger && wire);
  wire->SetItemType(38);
  disguise->m_AllowedItemTemplates = {pistol->GetTemplateRef()};
  auto hold = [&](ZItem* item) { player->AttachToRightHand(GetRefFromGeom(item)); };
  auto fire = [&](ZItem* item) {
    hold(item);
    player->m_nButtons = ZWQ3WeaponsControl::kFireHeld;
  };
  const struct {
    const char* what;
    std::function<void()> set;
    std::uint32_t word1;
    std::uint32_t word2;
  } kCases[] = {
      {"standing", [] {}, kBase, 0},
      {"walking", [&] { player->m_StateFlags |= 0x1, player->m_fMovementSpeedPrc = 0.5f; }, kBase, 0},
      {"running", [&] { player->m_StateFlags |= 0x1, player->m_fMovementSpeedPrc = 0.9f; }, kBase | kRunning, 0},
      {"running sideways", [&] { player->m_StateFlags |= 0x10, player->m_fMovementSpeedPrc = 0.8f; }, kBase | kRunning,
       0},
      {"sneaking", [&] { player->m_nStanceFlags = 0x800, player->m_StateFlags |= 0x1; }, kBase | kSneaking, 0},
      {"crouching still", [&] { player->m_nStanceFlags = 0x800; }, kBase | kCrouchedStill, 0},
      {"crouch-walking still", [&] { player->m_nStanceFlags = 0x80000; }, kBase | kCrouchedStill, 0},
      {"armed in his suit", [&] { hold(pistol); }, kBase | kItemsBetrayOutfit, 0},
      {"disguised, armed as the disguise allows",
       [&] { player->m_rCurrentOutfit = GetRefFromGeom(disguise), hold(pistol); }, kBase, 0},
      {"disguised with a fibre wire", [&] { player->m_rCurrentOutfit = GetRefFromGeom(disguise), hold(wire); }, kBase,
       0},
      {"in a hiding place", [&] { player->m_nStanceFlags = ZVelmor3::kStanceHidden; }, kBase | kHidden, 0},
      {"dragging a body", [&] { player->m_StateFlags |= ZPlayer::kStateDragging; }, kBase | kDragging, 0},
      {"picking a lock", [&] { player->m_bLockPicking = true; }, kBase | kLockPicking, 0},
      {"changing clothes where he may", [&] { player->m_bChangingClothes = true; }, kBase, 0},
      {"changing clothes where he may not",
       [&] { player->m_bChangingClothes = true, player->m_bChangingClothesAllowed = false; }, kBase | kChangingClothes,
       0},
      {"trespassing", [&] { player->m_bAllowZoneChange = false; }, kBase | kTrespassing, 0},
      {"climbing a hatch", [&] { player->m_bClimbingHatch = true; }, kBase | kClimbing, 0},
      {"holding a hostage", [&] { player->m_pHostage = guard; }, kBase | kHostage, 0},
      {"firing a pistol he may carry",
       [&] { player->m_rCurrentOutfit = GetRefFromGeom(disguise), fire(pistol); }, kBase | kViolent, kFiring},
      {"firing a mission weapon",
       [&] { player->m_rCurrentOutfit = GetRefFromGeom(disguise), control.missionWeapon = pistol, fire(pistol); },
       kBase, 0},
      {"firing a fibre wire", [&] { fire(wireGun); }, kBase, 0},
      {"firing a remote trigger", [&] { fire(trigger); }, kBase, 0},
      {"strangling", [&] { player->m_bStrangulating = true; }, kBase | kViolent, kStrangling},
      {"punching", [&] { player->m_bPunching = true; }, kBase | kViolent, kPunching},
      {"pushing", [&] { player->m_bPushing = true; }, kBase | kViolent, kPushing},
      {"injecting", [&] { player->m_fInjectingTime = 0.5f; }, kBase | kViolent, kInjecting},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Reset();
    c.set();
    player->UpdateSeenStateFlags();
    EXPECT_EQ(player->m_nSeenFlags1, c.word1) << std::hex << player->m_nSeenFlags1;
    EXPECT_EQ(player->m_nSeenFlags2, c.word2) << std::hex << player->m_nSeenFlags2;
  }
}

// The guards that see him hear his state when it changes, and only then it becomes the sent
// state; a guard keeps the player's words until he loses sight of him.
TEST_F(PlayerPerceivedTest, TheGuardsThatSeeHimHearWhenHisStateChanges) {
  ASSERT_TRUE(player && guard);
  SeersVision vision;
  Frame(player);
  EXPECT_EQ(player->m_nSentSeenFlags1, kBase);  // the first frame sends (nobody sees him yet)
  EXPECT_FALSE(guard->m_bSeesPlayer);

  vision.seers = {guard};
  player->m_bLockPicking = true;
  Frame(player);
  EXPECT_EQ(player->m_nSentSeenFlags1, kBase | kLockPicking);
  EXPECT_TRUE(guard->m_bSeesPlayer);
  EXPECT_EQ(guard->m_nSeenPlayerFlags1, kBase | kLockPicking);
  EXPECT_NE(guard->m_tLastSeenPlayer, 0);

  // Nothing changes: nothing is sent (the guard's copy, altered meanwhile, stays as it is).
  guard->m_nSeenPlayerFlags1 = 0;
  Frame(player);
  EXPECT_EQ(guard->m_nSeenPlayerFlags1, 0u);

  // Losing sight of him leaves the guard with only the base bit.
  ZSightMessage lost;
  lost.seeable = GetRefFromGeom(player);
  ZMessagePayload<ZSightMessage> payload(lost);
  guard->HandleMessage(ZCheckVisible::kMsgLost, payload.Handle(), nullptr);
  EXPECT_FALSE(guard->m_bSeesPlayer);
  EXPECT_EQ(guard->m_nSeenPlayerFlags1, kBase);
  EXPECT_EQ(guard->m_tLastSeenPlayer, 0);
}

// What a guard that sees the player makes of his state, as each word he is sent says it: what
// draws notice (running, a hostage, violence, a dragged body) does, sneaking, crouching, hiding or
// walking does not; each change of that reading is logged once, with the posture and the word.
TEST_F(PlayerPerceivedTest, TheGuardReadsNoticeFromThePerceivedState) {
  ASSERT_TRUE(player && guard);
  const struct {
    const char* what;
    std::uint32_t word1;
    const char* posture;
    bool notice;
  } kCases[] = {
      {"sneaking", kBase | kSneaking, "sneaking", false},
      {"crouching", kBase | kCrouchedStill, "crouching", false},
      {"hiding", kBase | kHidden, "hiding", false},
      {"climbing", kBase | kClimbing, "climbing", false},
      {"walking", kBase, "walking or standing", false},
      {"running", kBase | kRunning, "running", true},
      {"dragging a body while sneaking", kBase | kDragging | kSneaking, "dragging a body", true},
      {"holding a hostage", kBase | kHostage, "holding a hostage", true},
      {"firing", kBase | kViolent, "acting violently", true},
  };
  std::string name;
  guard->GetBaseGeom()->GetPathName(name, false);
  const auto send = [&](std::uint32_t word1) {
    player->m_nSeenFlags1 = word1;
    ZVelmorSeenState state;
    state.player = GetRefFromGeom(player);
    state.flags1 = word1;
    ZMessagePayload<ZVelmorSeenState> payload(state);
    guard->HandleMessage(seenstate::kMessage, payload.Handle(), player);
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ZWQ3Actor::TakesNoticeOf(c.word1), c.notice);
    EXPECT_STREQ(ZWQ3Actor::PostureOf(c.word1), c.posture);
    // From the opposite reading, the word turns it and says so, once.
    guard->m_nPlayerReading = c.notice ? 0 : 1;
    test::ScopedLogCapture log;
    send(c.word1);
    send(c.word1);
    EXPECT_EQ(guard->m_nPlayerReading, c.notice ? 1 : 0);
    char line[256];
    std::snprintf(line, sizeof line, "%s sees the player %s (perceived state 0x%08X): %s", name.c_str(), c.posture,
                  unsigned(c.word1), c.notice ? "takes notice of him" : "takes no notice");
    int said = 0;
    for (const std::string& l : log.Lines()) said += l.find(line) != std::string::npos;
    EXPECT_EQ(said, 1) << line;
  }
}

// A guard notices a player he sees when he sees him already, when the player does something
// conspicuous, or when the player shows enough at that distance: a disguised player sneaking in
// the shadows goes unnoticed where a running one does not.
TEST_F(PlayerPerceivedTest, AGuardNoticesAConspicuousOrVisiblePlayer) {
  ASSERT_TRUE(player && guard);
  guard->m_fVisionRange = 1000.0f;  // the guard stands 400 away
  const struct {
    const char* what;
    float exposure;
    std::uint32_t word1;
    bool seesAlready;
    bool aware;
  } kCases[] = {
      {"sneaking in the dark", 0.1f, kBase | kSneaking, false, false},
      {"running in the dark", 0.1f, kBase | kRunning, false, true},
      {"dragging a body in the dark", 0.1f, kBase | kDragging, false, true},
      {"firing in the dark", 0.1f, kBase | kViolent, false, true},
      {"trespassing in the dark", 0.1f, kBase | kTrespassing, false, false},
      {"standing in the light", 1.0f, kBase, false, true},
      {"just visible enough", 0.4f, kBase, false, true},
      {"just too dark", 0.39f, kBase, false, false},
      {"seen already", 0.0f, kBase, true, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    player->m_fExposure = c.exposure;
    player->m_nSeenFlags1 = c.word1;
    guard->m_bSeesPlayer = c.seesAlready;
    EXPECT_EQ(guard->IsAwareOfPlayer(), c.aware);
  }
}

// The meter follows the light he receives and his posture: in full light he shows fully even
// crouched; in the dark each posture shows its share. It moves a tenth of the way each frame and
// raises the HUD's meter.
TEST_F(PlayerPerceivedTest, ExposureFollowsTheLightAndHisPosture) {
  ASSERT_TRUE(player && guard);
  const struct {
    const char* what;
    float light;
    std::int32_t stance;
    std::uint32_t state;
    float speed;
    float exposure;
  } kCases[] = {
      {"crouched in full light", 1.0f, 0x800, 0, 0.0f, 1.0f},
      {"crouched still in the dark", 0.1f, 0x800, 0, 0.0f, 0.0625f},
      {"sneaking in the dark", 0.1f, 0x800, 0x1, 0.0f, 0.125f},
      {"walking in the dark", 0.1f, 0, 0x1, 0.3f, 0.1875f},
      {"running in the dark", 0.1f, 0, 0x1, 1.0f, 1.0f},
      {"standing in the dark", 0.1f, 0, 0, 0.0f, 0.25f},
      {"standing in the half light", 0.3f, 0, 0, 0.0f, 0.75f},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Reset();
    player->m_fSmoothedLight = 0.5f;
    player->m_fExposure = 1.0f;
    player->SetLightReceived(c.light);
    player->m_nStanceFlags = c.stance;
    player->m_StateFlags |= c.state;
    player->m_fMovementSpeedPrc = c.speed;
    player->UpdateExposure();
    if (c.light >= 0.4f) {
      EXPECT_FLOAT_EQ(player->m_fExposure, 1.0f);
    }
    for (int i = 0; i < 400; ++i) player->UpdateExposure();
    EXPECT_NEAR(player->m_fSmoothedLight, c.light, 1e-4f);
    EXPECT_NEAR(player->m_fExposure, c.exposure, 1e-4f);
  }
  // The HUD's meter was raised to the highest exposure, and a lower one does not lower it.
  EXPECT_NEAR(hud.GetMeter(), 100.0f, 1e-3f);
  hud.SetMeter(10.0f);
  player->UpdateExposure();
  EXPECT_NEAR(hud.GetMeter(), 100.0f * player->m_fExposure, 1e-3f);
}

// A watcher in front sees the gun behind his back; as he walks round behind the player the gun
// goes to the side first and only after the delay to the front; nothing is concealed without a
// watcher near, shortly after aiming or in an alarmed level.
TEST_F(PlayerPerceivedTest, TheHeldGunIsKeptOutOfTheNearestWatchersSight) {
  ASSERT_TRUE(player && guard);
  ZWQ3ItemWeapon* pistol = Gun("Pistol", 2);
  ASSERT_NE(pistol, nullptr);
  player->AttachToRightHand(GetRefFromGeom(pistol));
  auto watcher = [&](float distance, float angle) {
    player->m_nNearestActors = 1;
    player->m_aNearestActors[0] = ZVelmor3::NearestActor{GetRefFromGeom(guard), distance, angle, true};
  };
  auto later = [&](float seconds) { scene->now += EngineTicks(seconds * 1024.0f + 0.5f); };
  const char* path = nullptr;
  const Animation::Header* animation = nullptr;
  scene->now = 100 * 1024;

  watcher(300.0f, 0.2f);
  ASSERT_TRUE(player->ChooseConcealPose(pistol, path, animation));
  EXPECT_EQ(player->m_nConcealShown, ZVelmor3::kConcealBehind);
  EXPECT_STREQ(path, "/UB/UB_Hold_Gun_Behind");

  later(1.0f);
  watcher(300.0f, 3.0f);  // now behind him
  ASSERT_TRUE(player->ChooseConcealPose(pistol, path, animation));
  EXPECT_EQ(player->m_nConcealShown, ZVelmor3::kConcealSide);
  EXPECT_EQ(player->m_nConcealTarget, ZVelmor3::kConcealFront);
  EXPECT_STREQ(path, "/UB/UB_Hold_Gun_Side");
  later(0.3f);  // within the delay the side pose stays
  ASSERT_TRUE(player->ChooseConcealPose(pistol, path, animation));
  EXPECT_EQ(player->m_nConcealShown, ZVelmor3::kConcealSide);
  later(0.1f);
  ASSERT_TRUE(player->ChooseConcealPose(pistol, path, animation));
  EXPECT_EQ(player->m_nConcealShown, ZVelmor3::kConcealFront);
  EXPECT_STREQ(path, "/UB/UB_Hold_Gun_Front");
  // Crouched, the front pose is held at the side.
  player->m_nStanceFlags = ZVelmor3::kStanceCrouch;
  ASSERT_TRUE(player->ChooseConcealPose(pistol, path, animation));
  EXPECT_STREQ(path, "/UB/UB_Hold_Gun_Side");
  player->m_nStanceFlags = 0;

  const struct {
    const char* what;
    std::function<void()> set;
  } kRefusals[] = {
      {"no watcher", [&] { player->m_nNearestActors = 0; }},
      {"the watcher 600 away", [&] { watcher(600.0f, 0.2f); }},
      {"aimed 19 seconds ago", [&] { player->m_nAimTimerTicks = std::int32_t(scene->now) - 19 * 1024; }},
      {"an alarmed level", [&] { gameData.m_nAlertValue = 90; }},
      {"a hostage held", [&] { player->m_pHostage = guard; }},
  };
  for (const auto& c : kRefusals) {
    SCOPED_TRACE(c.what);
    watcher(300.0f, 0.2f);
    player->m_nAimTimerTicks = -1;
    gameData.m_nAlertValue = 0;
    player->m_pHostage = nullptr;
    later(1.0f);
    ASSERT_TRUE(player->ChooseConcealPose(pistol, path, animation));
    c.set();
    EXPECT_FALSE(player->ChooseConcealPose(pistol, path, animation));
    EXPECT_EQ(player->m_nConcealShown, ZVelmor3::kConcealNone);
    EXPECT_EQ(path, nullptr);
  }
  player->m_pHostage = nullptr;
}

// A bleeding body dragged dead leaves five marks at most, each 4 smaller than the one before,
// the first after two to five seconds and each once the body has moved more than 40 since the
// last; a body that does not bleed leaves none.
TEST_F(PlayerPerceivedTest, ADraggedBleedingBodyLeavesAShrinkingTrail) {
  ASSERT_TRUE(player && guard);
  guard->SetActorState(ZActor::kStateDead);
  ZBaseGeom* groupRecord = guard->GetBaseGeom()->GetParent();
  ZGEOM* group = groupRecord ? groupRecord->GetGeom() : nullptr;
  ASSERT_NE(group, nullptr);
  auto drag = [&](bool bleeding) {
    player->marks.clear();
    guard->m_bBleeding = bleeding;
    group->GetBaseGeom()->SetPosition(ZVec3{0.0f, 0.0f, -100.0f});
    scene->now = 1000 * 1024;
    player->m_rDraggedBody = GetRefFromGeom(guard);
    player->StartBodyTrail(guard);
    // A minute of dragging towards +x at 30 units a second, in steps of a tenth.
    for (int step = 1; step <= 600; ++step) {
      scene->now += 102;
      player->seconds = float(step) * 0.1f;
      group->GetBaseGeom()->SetPosition(ZVec3{3.0f * float(step), 0.0f, -100.0f});
      player->UpdateBodyTrail();
    }
  };
  drag(true);
  ASSERT_EQ(player->marks.size(), 5u);
  EXPECT_GE(player->marks[0].seconds, 2.0f);
  // The first chance (two to five seconds in), then a second's wait and 40 units' drag.
  EXPECT_LE(player->marks[0].seconds, 6.5f);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(player->marks[i].size, 45.0f - 4.0f * float(i));
    EXPECT_NEAR(player->marks[i].heading, 0.0f, 1e-3f);  // along +x
    if (i > 0) {
      EXPECT_GT(player->marks[i].seconds, player->marks[i - 1].seconds + 1.0f);
    }
  }
  EXPECT_EQ(player->m_nTrailMarksLeft, 0);

  drag(false);
  EXPECT_TRUE(player->marks.empty());
  player->m_rDraggedBody = 0;
}

// Walking through a pool of blood leaves prints of its kind: a look at the foot every 0.8 s
// walking and 0.2 s running, a print where the foot is below the pool's surface and more than
// 10 from the last along x or z; out of the pool no more; standing still forgets the last print.
TEST_F(PlayerPerceivedTest, WalkingThroughBloodLeavesFootprints) {
  ASSERT_TRUE(player);
  ZBloodPoolRegistry pools;
  ZBloodPoolRegistry::Pool deep;
  deep.centre = ZVec3{0.0f, 0.0f, 0.0f};
  deep.radius = 200.0f;
  deep.level = 1000.0f;  // over any foot
  deep.footprintKind = 3;
  ZBloodPoolRegistry::Pool shallow = deep;
  shallow.centre = ZVec3{1000.0f, 0.0f, 0.0f};
  shallow.level = -1000.0f;  // under any foot
  ASSERT_TRUE(pools.AddPool(deep));
  ASSERT_TRUE(pools.AddPool(shallow));
  gameData.m_pBloodPools = &pools;
  ZVelmor3::s_fLastFootprintCheck = -1.0f;
  ZVelmor3::s_vLastFootprint = ZVec3{FLT_MAX, FLT_MAX, FLT_MAX};
  Reset();
  ZBaseGeom* hero = player->GetBaseGeom()->GetParent();
  ASSERT_NE(hero, nullptr);
  scene->now = 10 * 1024;

  enum Gait { Still, Walk, Run };
  const struct {
    const char* what;
    float later;  // seconds since the last step
    float x;      // where he is
    Gait gait;
    std::size_t prints;
    bool leaving;
  } kSteps[] = {
      {"the first look", 0.0f, 0.0f, Walk, 1, true},
      {"walking, within 0.8 s", 0.5f, 30.0f, Walk, 1, true},
      {"walking, 0.8 s on", 0.4f, 30.0f, Walk, 2, true},
      {"moved only 5", 0.9f, 35.0f, Walk, 2, true},
      {"running, 0.2 s on", 0.25f, 50.0f, Run, 3, true},
      {"running, within 0.2 s", 0.1f, 80.0f, Run, 3, true},
      {"out of the pool", 0.25f, 500.0f, Run, 3, false},
      {"over a shallow pool", 0.25f, 1000.0f, Run, 3, true},
      {"standing still", 0.25f, 50.0f, Still, 3, true},
      {"off again where the last print is", 0.01f, 50.0f, Walk, 4, true},
  };
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.what);
    scene->now += EngineTicks(step.later * 1024.0f + 0.5f);
    hero->SetPosition(ZVec3{step.x, 0.0f, 0.0f});
    player->m_StateFlags &= ~0x1Fu;
    if (step.gait != Still) player->m_StateFlags |= 0x1u;
    player->m_fMovementSpeedPrc = step.gait == Run ? 1.0f : 0.5f;
    player->UpdateSeenStateFlags();
    EXPECT_EQ(pools.GetFootprints().size(), step.prints);
    EXPECT_EQ(player->m_bLeavingFootprints, step.leaving);
  }
  ASSERT_EQ(pools.GetFootprints().size(), 4u);
  EXPECT_EQ(pools.GetFootprints()[0].kind, 3);
  EXPECT_FALSE(pools.GetFootprints()[1].running);
  EXPECT_TRUE(pools.GetFootprints()[2].running);
  ZVec3 foot;
  player->GetFootPosition(foot);
  EXPECT_NEAR(ZVec3::Distance(pools.GetFootprints()[3].position, foot), 0.0f, 1e-3f);
  Reset();
  gameData.m_pBloodPools = nullptr;
}

// A bleeding body starts a new trail on the level's trail manager; one that does not bleed
// leaves the trail as it is.
TEST_F(PlayerPerceivedTest, ABleedingBodyStartsANewTrail) {
  ASSERT_TRUE(player && guard);
  ZBloodPoolRegistry pools;
  gameData.m_pBloodPools = &pools;
  ZLineTest hit;
  for (int i = 0; i < 3; ++i) pools.AddTrailMark(0, hit, 30.0f, 0.0f);
  guard->m_bBleeding = false;
  player->StartBodyTrail(guard);
  EXPECT_EQ(pools.GetTrailMarkCount(), 3);
  guard->m_bBleeding = true;
  player->StartBodyTrail(guard);
  EXPECT_EQ(pools.GetTrailMarkCount(), 0);
  gameData.m_pBloodPools = nullptr;
}

}  // namespace vq::test::playerperceived
