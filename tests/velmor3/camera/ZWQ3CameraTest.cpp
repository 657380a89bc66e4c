// The game camera on the player's test scene: its mode stack and the steps around a mode
// change, the saved camera state, the GUI's scope state after the scope is left, the look-at
// point and the actors at the camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/enginedata/gamedata/ZGameStats.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/system/modules/ZRenderModule.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/camera/ZWQ3CameraConsole.h"
#include "velmor3/camera/ZWQ3CameraBase.h"
#include "velmor3/camera/ZWQ3CameraBullet.h"
#include "velmor3/camera/ZWQ3CameraEventCameraClass.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/gui/ZGui.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {
namespace {

using Stack = std::array<std::int32_t, ZWQ3Camera::kStackDepth>;

// The renderer's list of drawn geoms, as the test sets it.
class DrawList final : public ZRenderStackEntry {
 public:
  int GetDrawnGeoms(std::uint32_t* out, int max) const override {
    int n = 0;
    for (ZGEOMREF ref : drawn)
      if (n < max) out[n++] = ref;
    return n;
  }
  std::vector<ZGEOMREF> drawn;
};

class WQ3CameraTest : public test::PlayerTestScene {
 protected:
  WQ3CameraTest() {
    m_pPreviousData = g_pGameData;
    g_pGameData = &gameData;
    gameData.m_pOSD = &hud;
    gameData.m_pGui = &gui;
    pip = static_cast<ZWQ3CameraEventCameraClass*>(MakeGeomOf(ZWQ3CameraEventCameraClass::kClassConstant, "WQ3EventCamera"));
    gameData.m_pPipCamera = pip;
  }
  ~WQ3CameraTest() override { g_pGameData = m_pPreviousData; }

  // The player at the origin, registered with the game data.
  ZVelmor3* MakeGamePlayer() {
    ZVelmor3* player = MakePlayerOf(test::PlayerSetup{});
    if (player) gameData.SetPlayer(player, 0);
    return player;
  }

  // The game camera on a camera geom at `position`, looking along +z.
  ZWQ3Camera* MakeCamera(const char* name = "Camera", ZVec3 position = {0.0f, 160.0f, -300.0f}) {
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    return MakeGameCamera(name, identity, position);
  }

  static Stack StackOf(const ZWQ3Camera& camera) {
    Stack s{};
    for (int i = 0; i < ZWQ3Camera::kStackDepth; ++i) s[std::size_t(i)] = camera.GetStackMode(i);
    return s;
  }

  ZWQ3GameData gameData;
  ZOSD hud;
  ZGui gui;
  ZWQ3CameraEventCameraClass* pip = nullptr;  // the level's event camera

 private:
  ZGameData* m_pPreviousData = nullptr;
};

std::string Describe(const Stack& s) {
  std::string out = "(";
  for (std::size_t i = 0; i < s.size(); ++i) out += (i ? "," : "") + std::to_string(s[i]);
  return out + ")";
}

// Push, pop and set from the constructed stack (1,0,0,0,0), step by step: the stack after
// each step, what the call returned and which mode object is current.
TEST_F(WQ3CameraTest, ModeStackPushPopAndSetFollowTheirOrder) {
  ZVelmor3* player = MakeGamePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Camera* camera = MakeCamera();
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(player->m_pCamera, camera);
  EXPECT_EQ(StackOf(*camera), (Stack{1, 0, 0, 0, 0}));
  EXPECT_EQ(camera->GetCurrentModeObject(), camera->GetModeObject(WQ3CAM_FOLLOW));
  EXPECT_TRUE(camera->IsEnabled());

  enum Op { Push, Pop, Set };
  const struct {
    Op op;
    std::int32_t mode;
    Stack expected;
    std::int32_t returned;
    std::int32_t current;  // whose mode object is current afterwards
  } kSteps[] = {
      {Push, 3, {3, 1, 0, 0, 0}, 3, 3},
      {Pop, 2, {3, 1, 0, 0, 0}, 2, 3},  // not the top: nothing happens
      {Pop, 3, {1, 0, 0, 0, 0}, 1, 1},
      {Push, 3, {3, 1, 0, 0, 0}, 3, 3},
      {Pop, 0, {1, 0, 0, 0, 0}, 1, 1},  // 0 pops whatever is on top
      {Push, 3, {3, 1, 0, 0, 0}, 3, 3},
      {Set, 1, {1, 1, 0, 0, 0}, 1, 1},  // the depth stays
      {Pop, 1, {1, 0, 0, 0, 0}, 1, 1},
      {Push, 2, {2, 1, 0, 0, 0}, 2, 2},
      {Push, 4, {4, 2, 1, 0, 0}, 4, 4},
      {Push, 5, {5, 4, 2, 1, 0}, 5, 5},
      {Push, 6, {6, 5, 4, 2, 1}, 6, 6},
      {Push, 7, {7, 6, 5, 4, 2}, 7, 7},  // the bottom entry 1 is dropped
      {Push, 8, {8, 7, 6, 5, 4}, 8, 8},
      {Push, 10, {8, 7, 6, 5, 4}, 0, 8},  // unknown ids are refused
      {Push, -1, {8, 7, 6, 5, 4}, 0, 8},
      {Set, 12, {8, 7, 6, 5, 4}, 0, 8},
      {Pop, 0, {7, 6, 5, 4, 0}, 7, 7},
      {Pop, 0, {6, 5, 4, 0, 0}, 6, 6},
      {Pop, 0, {5, 4, 0, 0, 0}, 5, 5},
      {Pop, 0, {4, 0, 0, 0, 0}, 4, 4},
      {Pop, 0, {0, 0, 0, 0, 0}, 0, 4},  // empty: the last object is entered again
      {Pop, 0, {0, 0, 0, 0, 0}, 0, 4},
      {Push, 1, {1, 0, 0, 0, 0}, 1, 1},
  };
  for (const auto& s : kSteps) {
    const char* names[] = {"push", "pop", "set"};
    const std::string what = std::string(names[s.op]) + " " + std::to_string(s.mode) + " -> " + Describe(s.expected);
    std::int32_t returned = -99;
    switch (s.op) {
      case Push:
        returned = camera->PushCameraMode(s.mode);
        break;
      case Pop:
        returned = camera->PopCameraMode(s.mode);
        break;
      case Set:
        returned = camera->SetCameraMode(s.mode);
        break;
    }
    EXPECT_EQ(StackOf(*camera), s.expected) << what << " got " << Describe(StackOf(*camera));
    EXPECT_EQ(returned, s.returned) << what;
    EXPECT_EQ(camera->GetCurrentModeObject(), camera->GetModeObject(s.current)) << what;
    EXPECT_NE(camera->GetCurrentModeObject(), nullptr) << what;
  }
}

// The scope's enter and exit steps: the player is hidden while it is up, the GUI and the HUD
// are told, the picture-in-picture camera hides; leaving (by pop or by replacing the top
// mode) undoes each of them and records the view that was left.
TEST_F(WQ3CameraTest, ScopeEnterAndExitStepsRunAroundTheModeChange) {
  ZVelmor3* player = MakeGamePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Camera* camera = MakeCamera();
  ASSERT_NE(camera, nullptr);
  for (bool bySet : {false, true}) {
    SCOPED_TRACE(bySet ? "left by SetCameraMode(1)" : "left by PopCameraMode(3)");
    camera->PushCameraMode(WQ3CAM_SCOPE);
    EXPECT_FALSE(player->m_bShown);
    EXPECT_TRUE(gui.m_bScopeView);
    EXPECT_TRUE(hud.m_bScopeFlag);
    EXPECT_EQ(pip->m_lHiddenCounter, -1);
    EXPECT_EQ(camera->m_fModeLeaveTime, -1.0f);
    scene->now = 4096;
    if (bySet)
      camera->SetCameraMode(WQ3CAM_FOLLOW);
    else
      camera->PopCameraMode(WQ3CAM_SCOPE);
    EXPECT_TRUE(player->m_bShown);
    EXPECT_FALSE(hud.m_bScopeFlag);
    EXPECT_TRUE(gui.m_bScopeView);  // kept for a moment after leaving
    EXPECT_EQ(pip->m_lHiddenCounter, 0);
    EXPECT_EQ(camera->m_fModeLeaveTime, 4.0f);
    EXPECT_EQ(camera->m_OldCameraData.m_eCameraMode, WQ3CAM_SCOPE);
    EXPECT_EQ(camera->GetCurrentMode(), WQ3CAM_FOLLOW);
    if (bySet) camera->PopCameraMode(WQ3CAM_FOLLOW);
    EXPECT_EQ(StackOf(*camera), (Stack{1, 0, 0, 0, 0}));
    camera->m_fModeLeaveTime = -1.0f;
    gui.m_bScopeView = false;
  }
}

// The dialog view is letterboxed: bars of 0.216 of the screen, 0.122 on a wide screen; leaving
// it gives the whole screen back, clears the subtitle and shows the picture-in-picture again.
TEST_F(WQ3CameraTest, DialogViewIsLetterboxedByTheScreensShape) {
  ZVelmor3* player = MakeGamePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Camera* camera = MakeCamera();
  ASSERT_NE(camera, nullptr);
  ZCAMERA* geom = camera->GetCameraGeom();
  const struct {
    bool defined;
    std::int32_t wide;
    float y, h;
  } kCases[] = {{false, 0, 0.216f, 0.568f}, {true, 0, 0.216f, 0.568f}, {true, 1, 0.122f, 0.756f}};
  for (const auto& c : kCases) {
    scene->SetLevelIntLookup([&c](const char* name, std::int32_t& value) {
      if (!c.defined || std::string(name) != "WideScreen") return false;
      value = c.wide;
      return true;
    });
    hud.ShowSubtitle("Hello");
    camera->PushCameraMode(WQ3CAM_DIALOG);
    float x, y, w, h;
    geom->GetViewRect(x, y, w, h);
    EXPECT_EQ(x, 0.0f);
    EXPECT_NEAR(y, c.y, 1e-6f) << c.defined << c.wide;
    EXPECT_EQ(w, 1.0f);
    EXPECT_NEAR(h, c.h, 1e-6f) << c.defined << c.wide;
    EXPECT_EQ(geom->m_lViewMode, 4);
    EXPECT_TRUE(pip->IsHidden());
    camera->PopCameraMode(WQ3CAM_DIALOG);
    geom->GetViewRect(x, y, w, h);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(h, 1.0f);
    EXPECT_EQ(geom->m_lViewMode, 0);
    EXPECT_FALSE(pip->IsHidden());
    EXPECT_TRUE(hud.GetSubtitle().empty());
  }
  scene->SetLevelIntLookup(nullptr);
}

// The binoculars go into the left hand, whose item is put away and comes back when they are
// left; while the scene still loads (a saved game in binocular view) the hands are left alone.
TEST_F(WQ3CameraTest, BinocularsPutTheLeftHandsItemAwayUnlessTheSceneLoads) {
  ZVelmor3* player = MakeGamePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Camera* camera = MakeCamera();
  ASSERT_NE(camera, nullptr);
  ZItem* item = MakeItem("Case", IH_ONEHANDED, ITEMSIZE_SMALL);
  ASSERT_NE(item, nullptr);
  for (bool loading : {true, false}) {
    SCOPED_TRACE(loading ? "loading" : "loaded");
    scene->SetSceneLoaded(!loading);
    player->TakeInLeftHand(item, true);
    ASSERT_EQ(player->GetLeftHandItem(), item);
    camera->PushCameraMode(WQ3CAM_BINOCULARS);
    EXPECT_EQ(player->GetLeftHandItem() == item, loading);
    EXPECT_EQ((item->m_pBaseGeom->GetFlags() & kGeomHidden) != 0, !loading);
    EXPECT_EQ(camera->m_rStashedHandItem, loading ? 0u : Ref(item));
    EXPECT_FALSE(hud.IsHudEnabled());
    EXPECT_TRUE(gui.AreMenusLocked());
    camera->PopCameraMode(WQ3CAM_BINOCULARS);
    EXPECT_EQ(player->GetLeftHandItem(), loading ? nullptr : item) << "the left hand is emptied, then takes back what it held";
    EXPECT_EQ(item->m_pBaseGeom->GetFlags() & kGeomHidden, 0u);
    EXPECT_EQ(camera->m_rStashedHandItem, 0u);
    EXPECT_TRUE(hud.IsHudEnabled());
    EXPECT_FALSE(gui.AreMenusLocked());
  }
}

// After the scope or the binoculars are left, the GUI keeps its scope state for half a second
// of game time, then the camera's frame clears it.
TEST_F(WQ3CameraTest, GuiScopeStateClearsHalfASecondAfterLeaving) {
  ZVelmor3* player = MakeGamePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Camera* camera = MakeCamera();
  ASSERT_NE(camera, nullptr);
  for (std::int32_t mode : {WQ3CAM_SCOPE, WQ3CAM_BINOCULARS}) {
    SCOPED_TRACE(mode);
    scene->now = 10240;  // 10 s
    camera->PushCameraMode(mode);
    EXPECT_TRUE(gui.m_bScopeView);
    camera->OnFrameUpdate();
    EXPECT_TRUE(gui.m_bScopeView);
    camera->PopCameraMode(mode);
    EXPECT_TRUE(gui.m_bScopeView);
    const struct {
      EngineTicks after;  // ticks since leaving
      bool scopeView;
    } kFrames[] = {{0, true}, {256, true}, {512, true}, {513, false}, {1024, false}};
    for (const auto& f : kFrames) {
      scene->now = 10240 + f.after;
      camera->OnFrameUpdate();
      EXPECT_EQ(gui.m_bScopeView, f.scopeView) << f.after << " ticks after leaving";
    }
    EXPECT_EQ(camera->m_fModeLeaveTime, -1.0f);
  }
}

// What the camera geom keeps of itself in a saved game.
struct GeomState {
  ZMat3 matrix;
  ZVec3 position;
  float fov = 0.0f;
};

GeomState StateOf(ZCAMERA* geom) {
  GeomState s;
  geom->GetWorldTransform(s.matrix, s.position);
  s.fov = geom->GetFov();
  return s;
}

void ExpectSameGeomState(const GeomState& a, const GeomState& b) {
  for (int i = 0; i < 9; ++i) EXPECT_EQ(a.matrix.Floats()[i], b.matrix.Floats()[i]) << "matrix " << i;
  EXPECT_EQ(a.position.x, b.position.x);
  EXPECT_EQ(a.position.y, b.position.y);
  EXPECT_EQ(a.position.z, b.position.z);
  EXPECT_EQ(a.fov, b.fov);
}

// A saved game taken with the scope pushed over a peek hole and a field of view pushed: a game
// camera loaded from it (loaded before it starts, as a saved scene's events are) goes on as the
// camera it came from went on.
TEST_F(WQ3CameraTest, SavedCameraLoadsAndGoesOnIdentically) {
  ZVelmor3* player = MakeGamePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Camera* camera = MakeCamera("Saved");
  ASSERT_NE(camera, nullptr);
  camera->PushCameraMode(WQ3CAM_PEEKHOLE);
  scene->now = 3072;
  camera->PushCameraMode(WQ3CAM_SCOPE);
  camera->PushFov(80.0f);
  camera->m_pModeExitListener = Ref(player);
  camera->GetModeObject(WQ3CAM_FOLLOW)->m_fAnglePitch = 0.25f;
  camera->GetModeObject(WQ3CAM_PEEKHOLE)->m_vPoseOffset = ZVec3{1.0f, -12.0f, 2.0f};
  const std::vector<std::uint8_t> bytes = test::SaveObjectState(*camera);
  const GeomState atSave = StateOf(camera->GetCameraGeom());

  // The rest of the run: the field of view back, out of the scope and the peek hole.
  auto goOn = [this](ZWQ3Camera* c) {
    scene->now = 4096;
    EXPECT_TRUE(c->PopFov());
    c->PopCameraMode(WQ3CAM_SCOPE);
    c->OnFrameUpdate();
    c->PopCameraMode(WQ3CAM_PEEKHOLE);
    scene->now = 5120;
    c->OnFrameUpdate();
  };
  goOn(camera);
  const std::vector<std::uint8_t> after = test::SaveObjectState(*camera);
  const GeomState atEnd = StateOf(camera->GetCameraGeom());
  EXPECT_EQ(StackOf(*camera), (Stack{1, 0, 0, 0, 0}));
  DeleteEvent(camera);

  // The saved game: the camera geom as it was saved, the camera loaded, then started.
  scene->now = 3072;
  auto* geom = static_cast<ZCAMERA*>(root->CreateChildGeom("Loaded", geomclass::ZCAMERA.classConstant, 0));
  ASSERT_NE(geom, nullptr);
  geom->SetWorldTransform(atSave.matrix, atSave.position);
  geom->SetFov(atSave.fov);
  ZEventBase* event = FindRoutClass(GetRoutClassRegistry(), "ZCAMERA_WQ3Camera")->Create();
  ASSERT_NE(event, nullptr);
  ASSERT_TRUE(geom->AttachEvent(event));
  auto* loaded = static_cast<ZWQ3Camera*>(event);
  ASSERT_TRUE(test::LoadObjectState(*loaded, bytes));
  ASSERT_EQ(AdvanceEventToStage(loaded, kEventRunning, true), loaded);
  EXPECT_EQ(StackOf(*loaded), (Stack{3, 4, 1, 0, 0}));
  EXPECT_EQ(loaded->GetCurrentModeObject(), loaded->GetModeObject(WQ3CAM_SCOPE));
  EXPECT_EQ(loaded->GetFovCount(), 2);  // the scope's 80 degrees and the test's
  EXPECT_EQ(loaded->m_pModeExitListener, Ref(player));
  EXPECT_EQ(loaded->GetModeObject(WQ3CAM_FOLLOW)->m_fAnglePitch, 0.25f);
  EXPECT_EQ(loaded->GetModeObject(WQ3CAM_PEEKHOLE)->m_vPoseOffset.y, -12.0f);

  goOn(loaded);
  EXPECT_EQ(test::SaveObjectState(*loaded), after);
  ExpectSameGeomState(StateOf(geom), atEnd);
  EXPECT_EQ(loaded->m_OldCameraData.m_eCameraMode, WQ3CAM_PEEKHOLE);
}

// The scene events reach the player's camera through the game data: a camera made before
// there is a player is not his; the one that becomes his answers its top mode and takes pushes
// and pops until it goes, and another camera going leaves it in place.
TEST_F(WQ3CameraTest, TheGameDataHandsThePlayersCameraToTheSceneEvents) {
  ZWQ3Camera* early = MakeCamera("Early");
  ASSERT_NE(early, nullptr);
  EXPECT_EQ(gameData.GetPlayerCamera(), nullptr);
  ZVelmor3* player = MakeGamePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Camera* camera = MakeCamera();
  ASSERT_NE(camera, nullptr);
  IGamePlayerCamera* link = gameData.GetPlayerCamera();
  ASSERT_EQ(link, camera->GetPlayerCameraLink());
  EXPECT_EQ(link->GetPlayerCameraMode(), WQ3CAM_FOLLOW);
  link->PushPlayerCameraMode(WQ3CAM_POSITIONAL);
  EXPECT_EQ(StackOf(*camera), (Stack{7, 1, 0, 0, 0}));
  EXPECT_EQ(link->GetPlayerCameraMode(), WQ3CAM_POSITIONAL);
  link->PopPlayerCameraMode(WQ3CAM_SCOPE);  // not the top: nothing
  EXPECT_EQ(StackOf(*camera), (Stack{7, 1, 0, 0, 0}));
  link->PopPlayerCameraMode(WQ3CAM_NONE);
  EXPECT_EQ(StackOf(*camera), (Stack{1, 0, 0, 0, 0}));
  EXPECT_EQ(camera->GetCurrentModeObject(), camera->GetModeObject(WQ3CAM_FOLLOW));
  DeleteEvent(early);
  EXPECT_EQ(gameData.GetPlayerCamera(), link);
  DeleteEvent(camera);
  EXPECT_EQ(gameData.GetPlayerCamera(), nullptr);
}

// A saved mode stack is scene data: one naming an unknown mode is refused, and the camera
// keeps the stack it had.
TEST_F(WQ3CameraTest, SavedStackWithAnUnknownModeIsRefused) {
  ZVelmor3* player = MakeGamePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Camera* saved = MakeCamera("Saved");
  ASSERT_NE(saved, nullptr);
  saved->PushCameraMode(WQ3CAM_FIRSTPERSON);
  saved->m_eCameraModeStack[1] = 11;
  const std::vector<std::uint8_t> bytes = test::SaveObjectState(*saved);
  ZWQ3Camera* loaded = MakeCamera("Loaded");
  ASSERT_NE(loaded, nullptr);
  test::ScopedLogCapture log;
  test::LoadObjectState(*loaded, bytes);
  EXPECT_EQ(StackOf(*loaded), (Stack{1, 0, 0, 0, 0}));
  EXPECT_FALSE(buffer->LastLoadSucceeded());
  EXPECT_TRUE(log.Contains("names an unknown mode; the load fails"));
}

// The saved mode stack in a packed save: the array's begin tag, its key and count, five int
// fields under the same key, the end tag. Its offset in `bytes`; the save must hold it once.
std::size_t FindSavedModeStack(const std::vector<std::uint8_t>& bytes) {
  constexpr std::uint8_t kArrayBegin = 0x81, kIntField = 0x89, kArrayEnd = 0x7C;
  constexpr std::size_t kField = 9;  // tag, key, value
  std::size_t found = bytes.size();
  int matches = 0;
  for (std::size_t i = 0; i + 9 + 5 * kField < bytes.size(); ++i) {
    if (bytes[i] != kArrayBegin || bytes[i + 5] != 5 || bytes[i + 6] || bytes[i + 7] || bytes[i + 8]) continue;
    bool fields = bytes[i + 9 + 5 * kField] == kArrayEnd;
    for (std::size_t f = 0; fields && f < 5; ++f) {
      const std::size_t at = i + 9 + f * kField;
      fields = bytes[at] == kIntField && std::equal(&bytes[at + 1], &bytes[at + 5], &bytes[i + 1]);
    }
    if (fields) found = i, ++matches;
  }
  EXPECT_EQ(matches, 1) << "the saved mode stack is not found once in the save";
  return found;
}

// A saved mode stack of another length than the stack's five entries is damaged scene data:
// the load fails with a message and the camera keeps the stack it had. The save always writes
// five, so each case rewrites a save's array: a sixth entry, the fifth taken away, and a count
// far beyond any stack with the five entries left as they are.
TEST_F(WQ3CameraTest, SavedStackOfAnotherLengthIsRefused) {
  ZVelmor3* player = MakeGamePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Camera* saved = MakeCamera("Saved");
  ASSERT_NE(saved, nullptr);
  saved->PushCameraMode(WQ3CAM_FIRSTPERSON);
  const std::vector<std::uint8_t> bytes = test::SaveObjectState(*saved);
  const std::size_t stack = FindSavedModeStack(bytes);
  ASSERT_LT(stack, bytes.size());
  constexpr std::size_t kFirst = 9, kField = 9;
  const struct {
    std::int32_t count;
    int fieldsChange;  // +1: one field more, -1: the last one dropped
    const char* message;
  } cases[] = {
      {6, +1, "stack (6 entries) is longer or shorter than 5"},
      {4, -1, "stack (4 entries) is longer or shorter than 5"},
      {100000, 0, "stack is damaged (100000 entries); the load fails"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::uint8_t> damaged = bytes;
    std::memcpy(&damaged[stack + 5], &c.count, 4);
    const auto lastField = damaged.begin() + std::ptrdiff_t(stack + kFirst + 4 * kField);
    if (c.fieldsChange > 0) {
      const std::vector<std::uint8_t> extra(lastField, lastField + kField);
      damaged.insert(lastField + kField, extra.begin(), extra.end());
    } else if (c.fieldsChange < 0) {
      damaged.erase(lastField, lastField + kField);
    }
    ZWQ3Camera* loaded = MakeCamera("Loaded");
    ASSERT_NE(loaded, nullptr);
    test::ScopedLogCapture log;
    test::LoadObjectState(*loaded, damaged);
    EXPECT_EQ(StackOf(*loaded), (Stack{1, 0, 0, 0, 0}));
    EXPECT_FALSE(buffer->LastLoadSucceeded());
    EXPECT_TRUE(log.Contains(c.message));
    DeleteEvent(loaded);
  }
  // The save as written loads: the rewriting above is what the camera refuses.
  ZWQ3Camera* loaded = MakeCamera("Loaded");
  ASSERT_NE(loaded, nullptr);
  test::ScopedLogCapture log;
  EXPECT_TRUE(test::LoadObjectState(*loaded, bytes));
  EXPECT_EQ(StackOf(*loaded), (Stack{2, 1, 0, 0, 0}));
  EXPECT_FALSE(log.Contains("mode stack"));
}

// The field-of-view stack saves the camera geom's field of view on each push and restores it
// on each pop; a sixth push and a pop of the empty stack are refused.
TEST_F(WQ3CameraTest, FovStackRestoresAndRefusesBeyondItsLimits) {
  ZVelmor3* player = MakeGamePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Camera* camera = MakeCamera();
  ASSERT_NE(camera, nullptr);
  ZCAMERA* geom = camera->GetCameraGeom();
  geom->SetFov(60.0f);
  for (int i = 0; i < ZWQ3Camera::kMaxFov; ++i) EXPECT_TRUE(camera->PushFov(70.0f + float(i)));
  EXPECT_NEAR(geom->GetFov(), 74.0f, 1e-3f);
  EXPECT_FALSE(camera->PushFov(90.0f));
  EXPECT_NEAR(geom->GetFov(), 74.0f, 1e-3f);
  for (int i = ZWQ3Camera::kMaxFov - 1; i >= 0; --i) {
    EXPECT_TRUE(camera->PopFov());
    EXPECT_NEAR(geom->GetFov(), i == 0 ? 60.0f : 70.0f + float(i - 1), 1e-3f) << i;
  }
  EXPECT_FALSE(camera->PopFov());
  EXPECT_NEAR(geom->GetFov(), 60.0f, 1e-3f);
  EXPECT_EQ(camera->GetFovCount(), 0);
}

// The look-at point: where the camera's forward axis meets the level (the floor), else the
// end of the 10000-unit segment.
TEST_F(WQ3CameraTest, LookAtPointIsTheHitOrTheSegmentEnd) {
  ZVelmor3* player = MakeGamePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Camera* camera = MakeCamera();
  ASSERT_NE(camera, nullptr);
  ZCAMERA* geom = camera->GetCameraGeom();
  ZMat3 down;  // forward -y, up +z, right +x
  down.row0 = {0.0f, -1.0f, 0.0f};
  down.row1 = {0.0f, 0.0f, 1.0f};
  down.row2 = {1.0f, 0.0f, 0.0f};
  geom->SetWorldTransform(down, ZVec3{400.0f, 300.0f, 200.0f});
  ZVec3 out{};
  camera->ComputeLookAtPoint(out);
  EXPECT_NEAR(out.x, 400.0f, 1e-2f);
  EXPECT_NEAR(out.y, 0.0f, 1e-2f);
  EXPECT_NEAR(out.z, 200.0f, 1e-2f);
  ZMat3 ahead;
  ZMat3::SetIdentity(ahead);
  geom->SetWorldTransform(ahead, ZVec3{400.0f, 300.0f, 200.0f});
  camera->ComputeLookAtPoint(out);
  EXPECT_NEAR(out.x, 400.0f, 1e-2f);
  EXPECT_NEAR(out.y, 300.0f, 1e-2f);
  EXPECT_NEAR(out.z, 10200.0f, 1e-2f);
  // Leaving a mode keeps that point as the last look-at point.
  geom->SetWorldTransform(down, ZVec3{400.0f, 300.0f, 200.0f});
  camera->PushCameraMode(WQ3CAM_SCOPE);
  EXPECT_NEAR(camera->m_OldCameraData.m_vCurrentLookAtPoint.y, 0.0f, 1e-2f);
  EXPECT_NEAR(camera->m_OldCameraData.m_vCurrentLookAtPoint.x, 400.0f, 1e-2f);
}

// A bullet mode whose view the test sets.
class SetViewMode final : public ZWQ3CameraBullet {
 public:
  explicit SetViewMode(ZWQ3Camera* owner) : ZWQ3CameraBullet(owner) {}
  void Enter() override {}
  void Exit() override {}
  void GetMatrixAndPosition(ZMat3& matrix, ZVec3& position) override {
    matrix = m_mHeld;
    position = m_vHeld;
  }
  void Set(const ZMat3& matrix, const ZVec3& position) {
    m_mHeld = matrix;
    m_vHeld = position;
  }

 private:
  ZMat3 m_mHeld{};
  ZVec3 m_vHeld{0.0f, 0.0f, 0.0f};
};

// Every frame of the player, after his movement, the camera geom takes the current mode's
// view; the camera's own transform instead while m_bUseGeomTransform is set, and nothing while
// the camera is disabled.
TEST_F(WQ3CameraTest, PlayersFrameWritesTheModesViewToTheCameraGeom) {
  ZVelmor3* player = MakeGamePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Camera* camera = MakeCamera();
  ASSERT_NE(camera, nullptr);
  auto* mode = new SetViewMode(camera);
  camera->m_pCameraBullet.reset(mode);
  ZMat3 down;
  down.row0 = {0.0f, -1.0f, 0.0f};
  down.row1 = {0.0f, 0.0f, 1.0f};
  down.row2 = {1.0f, 0.0f, 0.0f};
  mode->Set(down, ZVec3{10.0f, 400.0f, 20.0f});
  camera->PushCameraMode(WQ3CAM_BULLET);
  ZCAMERA* geom = camera->GetCameraGeom();
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  const struct {
    bool enabled, useGeom;
    float expectedY;  // of the camera geom after the frame, which starts at 160
  } kCases[] = {{true, false, 400.0f}, {true, true, 160.0f}, {false, false, 160.0f}};
  for (const auto& c : kCases) {
    geom->SetWorldTransform(identity, ZVec3{0.0f, 160.0f, -300.0f});
    camera->m_bEnabled = c.enabled;
    camera->m_bUseGeomTransform = c.useGeom;
    Frame(player);
    ZMat3 matrix;
    ZVec3 position;
    geom->GetWorldTransform(matrix, position);
    EXPECT_NEAR(position.y, c.expectedY, 1e-3f) << c.enabled << c.useGeom;
    EXPECT_NEAR(matrix.row0.y, c.expectedY == 400.0f ? -1.0f : 0.0f, 1e-5f) << c.enabled << c.useGeom;
  }
  camera->m_bEnabled = true;
  camera->m_bUseGeomTransform = false;
}

// The player's controls take the current mode's direction as the view's: in the follow view it
// runs from the point the camera looks at back to the camera, against the camera geom's forward
// row, so that forward input walks him away from the camera. No direction without a mode.
TEST_F(WQ3CameraTest, ViewDirectionRunsFromWhatTheFollowViewLooksAtBackToTheCamera) {
  ZVelmor3* player = MakeGamePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Camera* camera = MakeCamera();
  ASSERT_NE(camera, nullptr);
  auto* follow = dynamic_cast<ZWQ3CameraConsole*>(camera->GetCurrentModeObject());
  ASSERT_NE(follow, nullptr);
  Frame(player);
  ZVec3 view{0.0f, 0.0f, 0.0f};
  ASSERT_TRUE(camera->GetViewDirection(view));
  ZMat3 matrix;
  ZVec3 eye, pivot, back;
  camera->GetCameraGeom()->GetWorldTransform(matrix, eye);
  follow->GetPivot(pivot);
  ZVec3::Sub(back, eye, pivot);
  ZVec3::Normalize(back);
  EXPECT_GT(ZVec3::Dot(view, back), 0.999f);
  EXPECT_LT(ZVec3::Dot(view, matrix.row0), -0.999f);
  camera->m_eCameraModeStack[0] = WQ3CAM_NONE;
  ZVec3 untouched{1.0f, 2.0f, 3.0f};
  EXPECT_FALSE(camera->GetViewDirection(untouched));
  EXPECT_EQ(untouched.y, 2.0f);
  camera->m_eCameraModeStack[0] = WQ3CAM_FOLLOW;
}

// An NPC is flagged while the camera stands less than 30 units beside his origin and 0 to 200
// units above it; other drawn geoms are left alone.
TEST_F(WQ3CameraTest, ActorsAtTheCameraAreFlagged) {
  std::unique_ptr<ZSysInterface> ownSys;
  if (!g_pSys) ownSys = std::make_unique<ZSysInterface>(nullptr);
  DrawList drawList;
  ZRenderStackEntry* previousTop = g_pSys->m_pRenderTop;
  g_pSys->m_pRenderTop = &drawList;
  ZVelmor3* player = MakeGamePlayer();
  ZWQ3Camera* camera = MakeCamera();
  ZGEOM* geom = MakeGeomOf(ZWQ3Actor::kClassConstant, "Guard");
  ASSERT_TRUE(player && camera && geom && geom->IsKindOf<ZWQ3Actor>());
  ASSERT_TRUE(root->AddChild(geom->m_pBaseGeom, 0));
  auto* actor = static_cast<ZWQ3Actor*>(geom);
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  actor->m_pBaseGeom->SetPosition(ZVec3{100.0f, 50.0f, -40.0f});
  ZVec3 origin;
  static_cast<ZGEOM*>(actor)->GetWorldTransform(identity, origin);
  drawList.drawn = {Ref(player), Ref(actor)};
  const struct {
    ZVec3 offset;  // of the camera from the actor's origin
    bool flagged;
  } kCases[] = {
      {{25.0f, 150.0f, 0.0f}, true},    // 25 beside, 150 above
      {{0.0f, 0.0f, 0.0f}, true},       // at the origin
      {{0.0f, 200.0f, 24.9f}, true},    // 24.9 beside, 200 above
      {{31.0f, 150.0f, 0.0f}, false},   // 31 beside
      {{18.0f, 150.0f, 24.0f}, false},  // 30 beside
      {{0.0f, 201.0f, 0.0f}, false},    // 201 above
      {{0.0f, -1.0f, 0.0f}, false},     // below the origin
  };
  for (const auto& c : kCases) {
    actor->m_bCameraInside = !c.flagged;
    ZVec3 at;
    ZVec3::Add(at, origin, c.offset);
    camera->MarkActorsAtCamera(at);
    EXPECT_EQ(actor->m_bCameraInside, c.flagged) << c.offset.x << "," << c.offset.y << "," << c.offset.z;
  }
  // Not drawn: left as it is.
  drawList.drawn = {Ref(player)};
  actor->m_bCameraInside = true;
  camera->MarkActorsAtCamera(ZVec3{1000.0f, 0.0f, 0.0f});
  EXPECT_TRUE(actor->m_bCameraInside);
  g_pSys->m_pRenderTop = previousTop;
}

}  // namespace
}  // namespace vq
