// The scope and binocular views: the scope's zoom levels (what each does to the field of view
// and the player's turning, how the zoom input steps through them), its sway under shots and
// its holster; the binoculars without the zoom upgrade; the scope set up from the weapon in
// hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsextend/items/ZItemTemplate.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "engine/system/interface/ZSysInterface.h"
#include "tests/velmor3/camera/CameraModeTestScene.h"
#include "velmor3/camera/ZWQ3CameraBinocular.h"
#include "velmor3/camera/ZGameCameraClasses.h"
#include "velmor3/camera/ZWQ3CameraScope.h"
#include "velmor3/camera/ZWQ3OverlayCameraClass.h"
#include "velmor3/characters/zvelmor3movementcontrol/ZVelmor3ControlBase.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"
#include "velmor3/items/ZWQ3WeaponScope.h"
#include "velmor3/levelcontrol/ZProfileData.h"

namespace vq {
namespace {

class ScopeTest : public test::CameraModeScene {
 protected:
  ~ScopeTest() override {
    ZVelmor3ControlBase::s_fZoomTurnFactor = 1.0f;
    ZProfileData::ClearSelectedItems();
  }
  // Into the scope with three zoom levels; its field of view starts at 80 x 0.4.
  ZWQ3CameraScope* EnterScope() {
    const float rect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    camera->m_pCameraScope->SetDescriptor(false, rect, 3);
    camera->PushCameraMode(WQ3CAM_SCOPE);
    return camera->m_pCameraScope.get();
  }
  void Press(bool in, bool out, bool cycle) {
    player->m_bCameraZoomIn = in;
    player->m_bCameraZoomOut = out;
    player->m_bCameraZoom = cycle;
  }
};

TEST_F(ScopeTest, ZoomLevelsNarrowTheViewAndSlowTheTurning) {
  Make();
  ZCAMERA* geom = camera->GetOwnerGeom();
  const float wideFov = geom->GetFov();
  const float nearClip = geom->m_fNearClip;
  ZWQ3CameraScope* scope = EnterScope();
  ASSERT_EQ(camera->GetCurrentModeObject(), scope);
  // Level -> field of view (degrees), zoom turn factor, the player's turn scales.
  const struct {
    int level;
    float fov, turnFactor, turnScale;
  } kLevels[] = {
      {0, 32.0f, 0.5f, 1.0f},
      {1, 80.0f * 0.13333334f, 0.4f, 1.0f - (32.0f - 80.0f * 0.13333334f) * 0.75f / 28.8f},
      {2, 80.0f * 0.06666667f, 0.3f, 1.0f - (32.0f - 80.0f * 0.06666667f) * 0.75f / 28.8f},
      {3, 3.2f, 0.2f, 0.25f},
  };
  for (const auto& row : kLevels) {
    SCOPED_TRACE(row.level);
    scope->ApplyZoomLevel(row.level);
    EXPECT_NEAR(geom->GetFov(), row.fov, 1e-3f);
    EXPECT_NEAR(ZVelmor3ControlBase::s_fZoomTurnFactor, row.turnFactor, 1e-6f);
    EXPECT_NEAR(player->m_fTurnScaleH, row.turnScale, 1e-4f);
    EXPECT_NEAR(player->m_fTurnScaleV, row.turnScale, 1e-4f);
    EXPECT_EQ(geom->m_fNearClip, 5.0f);
  }
  // Leaving gives everything back; the zoom level too, as the scope is not kept up.
  camera->PopCameraMode(WQ3CAM_SCOPE);
  EXPECT_NEAR(geom->GetFov(), wideFov, 1e-3f);
  EXPECT_EQ(geom->m_fNearClip, nearClip);
  EXPECT_EQ(ZVelmor3ControlBase::s_fZoomTurnFactor, 1.0f);
  EXPECT_EQ(player->m_fTurnScaleH, 1.0f);
  EXPECT_EQ(scope->GetZoomLevel(), 0);
  EXPECT_TRUE(player->m_bShown);
}

// Without a shutter on the overlay, zoom in and out step one level at most every 0.2 s and
// stop at the ends; the cycle wraps from the highest level to 0.
TEST_F(ScopeTest, ZoomInputStepsThroughTheLevelsAtMostEveryFifthOfASecond) {
  Make();
  ZWQ3CameraScope* scope = EnterScope();
  enum Button { In, Out, Cycle };
  const struct {
    Button button;
    float after;  // seconds since the last row
    int level;
  } kSteps[] = {
      {In, 0.0f, 1},   {In, 0.15f, 1},   {In, 0.1f, 2},  {In, 0.25f, 3},    {In, 0.25f, 3},
      {Cycle, 0.25f, 0}, {Cycle, 0.25f, 1}, {Out, 0.25f, 0}, {Out, 0.25f, 0},
  };
  int i = 0;
  for (const auto& step : kSteps) {
    SCOPED_TRACE(i++);
    Advance(step.after);
    Press(step.button == In, step.button == Out, step.button == Cycle);
    scope->Update();
    EXPECT_EQ(scope->GetZoomLevel(), step.level);
  }
  // An inactive input control zooms nothing.
  Advance(0.25f);
  player->m_bActive = false;
  Press(true, false, false);
  scope->Update();
  EXPECT_EQ(scope->GetZoomLevel(), 0);
}

// A shot sways the view more by the weapon's steadiness (0.65 for a plain weapon); the sway
// stays within 1 to 10, or 0.75 to 7.5 while crouch-sneaking.
TEST_F(ScopeTest, ShotsSwayTheScopeWithinItsLimits) {
  Make();
  ZWQ3CameraScope* scope = EnterScope();
  EXPECT_NEAR(scope->m_fSwayFactor, 0.65f, 1e-6f);
  const struct {
    std::int32_t stance;
    float start, shot, expected;
  } kRows[] = {
      {0, 1.0f, 4.0f, 1.0f + 4.0f * 0.65f},
      {0, 9.0f, 10.0f, 10.0f},
      {0, 0.5f, 0.0f, 1.0f},
      {ZVelmor3::kStanceCrouchSneak, 7.0f, 10.0f, 7.5f},
      {ZVelmor3::kStanceCrouchSneak, 0.5f, 0.0f, 0.75f},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(testing::Message() << row.start << " + " << row.shot);
    player->m_nStanceFlags = row.stance;
    scope->m_fSwayAmplitude = row.start;
    camera->AddScopeSway(row.shot);
    EXPECT_NEAR(scope->m_fSwayAmplitude, row.expected, 1e-5f);
  }
  // The sway moves the view over time, not the eye.
  player->m_nStanceFlags = 0;
  scope->m_fSwayAmplitude = 10.0f;
  ZMat3 first, second;
  ZVec3 eye1, eye2;
  Advance(0.5f);
  scope->GetMatrixAndPosition(first, eye1);
  Advance(0.5f);
  scope->GetMatrixAndPosition(second, eye2);
  EXPECT_LT(ZVec3::Dot(first.row0, second.row0), 0.99999f);
  EXPECT_NEAR(ZVec3::Distance(eye1, eye2), 0.0f, 1e-3f);
}

// The weapons control's shot sways the scope by 2 and kicks the overlay by 25, only while the
// scope is the camera's mode.
TEST_F(ScopeTest, AShotThroughTheScopeSwaysItAndKicksTheOverlay) {
  Make();
  auto* overlay = static_cast<ZWQ3OverlayCameraClass*>(
      root->CreateChildGeom("ShotOverlay", ZWQ3OverlayCameraClass::kClassConstant, 0));
  ASSERT_NE(overlay, nullptr);
  camera->m_pOverlayCamera = overlay;
  camera->m_pCameraScope->m_fSwayAmplitude = 1.0f;
  player->OnShotFired(nullptr);
  EXPECT_EQ(camera->m_pCameraScope->m_fSwayAmplitude, 1.0f) << "no scope, no sway";
  EXPECT_EQ(overlay->m_fKick, 0.0f) << "no scope, no kick";
  ZWQ3CameraScope* scope = EnterScope();
  scope->m_fSwayAmplitude = 1.0f;
  player->OnShotFired(nullptr);
  EXPECT_NEAR(scope->m_fSwayAmplitude, 1.0f + 2.0f * 0.65f, 1e-5f);
  EXPECT_EQ(overlay->m_fKick, 25.0f);
}

// The GUI's holster input closes the scope only half a second after it came up, and not while
// a menu holds the game.
TEST_F(ScopeTest, HolsterClosesTheScopeAfterHalfASecond) {
  Make();
  Advance(1.0f);
  ZWQ3CameraScope* scope = EnterScope();
  const struct {
    float after;
    bool menu;
    std::int32_t mode;
  } kSteps[] = {{0.3f, false, WQ3CAM_SCOPE}, {0.3f, true, WQ3CAM_SCOPE}, {0.0f, false, WQ3CAM_FOLLOW}};
  for (const auto& step : kSteps) {
    Advance(step.after);
    gui.m_bScopeHolster = true;
    gui.m_nModeFlags = step.menu ? ZGui::kModeMenu : 0;
    scope->Update();
    EXPECT_EQ(camera->GetCurrentMode(), step.mode) << step.after << step.menu;
  }
  EXPECT_FALSE(gui.m_bScopeHolster);
}

// Binoculars start at half the camera's field of view; without the zoom upgrade the zoom
// buttons do nothing, with it a press sets the zoom running until the narrowest view.
TEST_F(ScopeTest, BinocularsZoomOnlyWithTheUpgrade) {
  Make();
  ZCAMERA* geom = camera->GetOwnerGeom();
  for (bool upgraded : {false, true}) {
    SCOPED_TRACE(upgraded);
    ZProfileData::ClearSelectedItems();
    ZProfileData::SelectItem(ZWQ3CameraBinocular::kBinocularsType, upgraded ? ZWQ3CameraBinocular::kZoomUpgrade : 0u);
    camera->PushCameraMode(WQ3CAM_BINOCULARS);
    ZWQ3CameraBinocular* binoculars = camera->m_pCameraBinocular.get();
    EXPECT_NEAR(geom->GetFov(), 40.0f, 1e-3f);
    EXPECT_NEAR(binoculars->GetZoom(), 2.0f, 1e-4f);
    Press(true, false, false);
    Advance(0.1f);
    binoculars->Update();
    Press(false, false, false);
    for (int i = 0; i < 200; ++i) binoculars->UpdateZoom(0.1f);
    if (upgraded) {
      EXPECT_NEAR(geom->GetFov(), 80.0f * 0.022222223f, 1e-3f);
      EXPECT_NEAR(player->m_fTurnScaleH, 0.05f, 1e-4f);
    } else {
      EXPECT_NEAR(geom->GetFov(), 40.0f, 1e-3f);
    }
    camera->PopCameraMode(WQ3CAM_BINOCULARS);
    EXPECT_EQ(player->m_fTurnScaleH, 1.0f);
  }
}

}  // namespace
}  // namespace vq
namespace vq {
namespace {

class ScopeSetupTest : public ScopeTest {
 protected:
  ScopeSetupTest() { LinkGameCamera(); }
  // A weapon in the player's right hand whose template names `overlay` as its scope's overlay,
  // the overlay carrying a descriptor of `rect`, the centre-view flag and two zoom levels.
  void ArmWithScope(ZGEOM* overlay, const float rect[4], bool useCentre) {
    ZItemWeapon* rifle = MakeWeapon("Rifle", 5, 5);
    ASSERT_NE(rifle, nullptr);
    auto* scope = static_cast<ZWQ3WeaponScope*>(rifle->GetTemplate()->AddEvent("ZGEOM_ZWQ3WeaponScope"));
    ASSERT_NE(scope, nullptr);
    scope->m_aOverlays[ZWQ3WeaponScope::kDefault] = Ref(overlay);
    auto* descriptor = static_cast<ZWQ3ScopeDescriptor*>(overlay->AddEvent("ZGEOM_ZWQ3ScopeDescriptor"));
    ASSERT_NE(descriptor, nullptr);
    std::copy(rect, rect + 4, descriptor->m_aRect);
    descriptor->m_bUseCenter = useCentre;
    descriptor->m_lZoomLevels = 2;
    player->TakeInRightHand(rifle, true);
  }
};

// The scope takes its overlay and descriptor from the weapon in hand; the centre view's
// rectangle, made for 4:3, has its width divided by (height / width of the screen) x 4/3 on
// any other screen, about its centre.
TEST_F(ScopeSetupTest, ScopeIsSetUpFromTheWeaponsOverlayAndDescriptor) {
  Make();
  ZSysInterface sys(nullptr);
  auto* overlayCamera =
      static_cast<ZWQ3OverlayCameraClass*>(root->CreateChildGeom("Overlay", ZWQ3OverlayCameraClass::kClassConstant, 0));
  ASSERT_NE(overlayCamera, nullptr);
  camera->m_pOverlayCamera = overlayCamera;
  ZGROUP* sniperOverlay = MakeGroup("SniperOverlay", root);
  const float rect[4] = {0.3f, 0.25f, 0.4f, 0.5f};
  ArmWithScope(sniperOverlay, rect, true);
  // Screen -> the rectangle's x and width.
  const struct {
    int width, height;
    float x, w;
  } kScreens[] = {
      {640, 480, 0.3f, 0.4f},
      {1280, 720, 0.5f - 0.4f / 0.75f / 2.0f, 0.4f / 0.75f},  // 16:9: 0.4 / (0.5625 x 4/3)
      {640, 640, 0.5f - 0.3f / 2.0f, 0.3f},                  // 1:1: 0.4 / (1 x 4/3)
  };
  for (const auto& screen : kScreens) {
    SCOPED_TRACE(testing::Message() << screen.width << "x" << screen.height);
    sys.m_iWidth = screen.width;
    sys.m_iHeight = screen.height;
    camera->PushCameraMode(WQ3CAM_SCOPE);
    ZWQ3CameraScope* scope = camera->m_pCameraScope.get();
    EXPECT_TRUE(scope->m_bUseCenter);
    EXPECT_EQ(scope->m_nZoomLevelCount, 2);
    EXPECT_NEAR(scope->m_aCenterRect[0], screen.x, 1e-4f);
    EXPECT_NEAR(scope->m_aCenterRect[1], 0.25f, 1e-6f);
    EXPECT_NEAR(scope->m_aCenterRect[2], screen.w, 1e-4f);
    EXPECT_NEAR(scope->m_aCenterRect[3], 0.5f, 1e-6f);
    EXPECT_EQ(overlayCamera->GetCurrentOverlay(), sniperOverlay);
    EXPECT_EQ(camera->GetScopeOverlayGeom(), sniperOverlay);
    camera->PopCameraMode(WQ3CAM_SCOPE);
    EXPECT_EQ(camera->GetScopeOverlayGeom(), nullptr);
  }
}

// A corrected rectangle that would leave the screen starts at its left edge at the latest and
// ends at its right edge.
TEST_F(ScopeSetupTest, CorrectedRectangleStaysOnTheScreen) {
  Make();
  ZSysInterface sys(nullptr);
  sys.m_iWidth = 1280;
  sys.m_iHeight = 720;  // the width grows by 4/3
  const struct {
    float rect[4];
    float x, w;
  } kRows[] = {
      {{0.0f, 0.0f, 0.9f, 1.0f}, 0.0f, 1.0f},                    // out on both sides
      {{0.7f, 0.0f, 0.3f, 1.0f}, 0.85f - 0.2f, 1.0f - 0.65f},    // out on the right
      {{0.0f, 0.0f, 0.3f, 1.0f}, 0.0f, 0.4f},                    // out on the left: moved in
  };
  int i = 0;
  for (const auto& row : kRows) {
    SCOPED_TRACE(i);
    ZGROUP* overlay = MakeGroup(("EdgeOverlay" + std::to_string(i++)).c_str(), root);
    ArmWithScope(overlay, row.rect, false);
    camera->PushCameraMode(WQ3CAM_SCOPE);
    ZWQ3CameraScope* scope = camera->m_pCameraScope.get();
    EXPECT_NEAR(scope->m_aCenterRect[0], row.x, 1e-5f);
    EXPECT_NEAR(scope->m_aCenterRect[2], row.w, 1e-5f);
    EXPECT_FALSE(scope->m_bUseCenter);
    camera->PopCameraMode(WQ3CAM_SCOPE);
  }
}

// The weapon in hand picks the scope's overlay among its scope event's four and sets how the
// view sways: a plain weapon the default overlay and a sway of 0.65 at speed 0.75; a custom
// weapon by its template's scope level and special scope, its sway by its item type and its
// upgrade flags.
TEST_F(ScopeSetupTest, CustomWeaponsChooseTheirOverlayAndSwayByTheirUpgrades) {
  Make();
  auto* overlayCamera =
      static_cast<ZWQ3OverlayCameraClass*>(root->CreateChildGeom("Overlay", ZWQ3OverlayCameraClass::kClassConstant, 0));
  ASSERT_NE(overlayCamera, nullptr);
  camera->m_pOverlayCamera = overlayCamera;
  ZGEOM* overlays[ZWQ3WeaponScope::kOverlayCount] = {};
  const char* kOverlayNames[] = {"PlainSight", "SightKind1", "SightKind2", "RedDotSight"};
  for (int i = 0; i < ZWQ3WeaponScope::kOverlayCount; ++i) {
    overlays[i] = MakeGroup(kOverlayNames[i], root);
    auto* descriptor = static_cast<ZWQ3ScopeDescriptor*>(overlays[i]->AddEvent("ZGEOM_ZWQ3ScopeDescriptor"));
    ASSERT_NE(descriptor, nullptr);
    descriptor->m_lZoomLevels = i;
  }
  enum Kind { EnginePlain, GamePlain, Custom };
  constexpr std::uint32_t kSteady = ZWQ3ItemWeaponCustomTemplate::kFlagSteadyHold;
  constexpr std::uint32_t kSteadier = ZWQ3ItemWeaponCustomTemplate::kFlagSteadierHold;
  const struct {
    Kind kind;
    std::int32_t itemType;
    std::uint32_t flags;
    std::int32_t scopeLevel;
    bool special;
    ZWQ3WeaponScope::Overlay overlay;
    float swayFactor, swaySpeed;
  } kWeapons[] = {
      {EnginePlain, 0, 0, 0, false, ZWQ3WeaponScope::kDefault, 0.65f, 0.75f},
      {GamePlain, 4, 0, 2, true, ZWQ3WeaponScope::kDefault, 0.65f, 0.75f},
      {Custom, 2, 0, 0, false, ZWQ3WeaponScope::kKind1, 0.3f, 0.3f},
      {Custom, 3, kSteady | kSteadier, 2, false, ZWQ3WeaponScope::kKind2, 0.3f, 0.3f},
      {Custom, 4, 0, 0, false, ZWQ3WeaponScope::kDefault, 1.0f, 0.75f},
      {Custom, 4, kSteady, 1, false, ZWQ3WeaponScope::kKind1, 0.6f, 0.75f},
      {Custom, 4, kSteadier, 2, false, ZWQ3WeaponScope::kKind2, 0.33333f, 0.375f},
      {Custom, 4, kSteady | kSteadier, 3, false, ZWQ3WeaponScope::kDefault, 0.6f * 0.33333f, 0.375f},
      {Custom, 4, 0, 1, true, ZWQ3WeaponScope::kRedDot, 1.0f, 0.75f},
      {Custom, 6, 0, 1, false, ZWQ3WeaponScope::kKind1, 1.0f, 0.75f},
      {Custom, 6, 0, 2, false, ZWQ3WeaponScope::kKind2, 1.0f, 0.75f},
      {Custom, 6, 0, 3, false, ZWQ3WeaponScope::kKind1, 1.0f, 0.75f},
      {Custom, 6, kSteady, 2, true, ZWQ3WeaponScope::kRedDot, 0.6f, 0.75f},
  };
  int row = 0;
  for (const auto& weapon : kWeapons) {
    SCOPED_TRACE(row);
    const std::string name = "ScopedGun" + std::to_string(row++);
    const std::int32_t templateClass = weapon.kind == EnginePlain ? ZItemTemplateWeapon::kClassConstant
                                       : weapon.kind == GamePlain ? ZWQ3ItemTemplateWeapon::kClassConstant
                                                                  : ZWQ3ItemWeaponCustomTemplate::kClassConstant;
    auto* templ = static_cast<ZItemTemplateWeapon*>(MakeGeomOf(templateClass, name.c_str()));
    ASSERT_TRUE(root->AddChild(templ->GetBaseGeom(), 0));
    templ->m_CarryKind = IH_ONEHANDED;
    templ->GetBaseGeom()->Disable();
    if (weapon.kind != EnginePlain) static_cast<ZWQ3ItemTemplateWeapon*>(templ)->m_lItemType = weapon.itemType;
    if (weapon.kind == Custom) {
      auto* custom = static_cast<ZWQ3ItemWeaponCustomTemplate*>(templ);
      custom->m_nUpgradeFlags = weapon.flags;
      custom->m_lScopeLevel = weapon.scopeLevel;
      custom->m_bSpecialScope = weapon.special;
    }
    auto* scope = static_cast<ZWQ3WeaponScope*>(templ->AddEvent("ZGEOM_ZWQ3WeaponScope"));
    ASSERT_NE(scope, nullptr);
    for (int i = 0; i < ZWQ3WeaponScope::kOverlayCount; ++i) scope->m_aOverlays[i] = Ref(overlays[i]);
    ZItem* gun = templ->CreateItem(root, kItemCreateTag, false, false);
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(gun->IsKindOf<ZWQ3ItemWeaponCustom>(), weapon.kind == Custom);
    player->TakeInRightHand(gun, true);

    camera->PushCameraMode(WQ3CAM_SCOPE);
    ZWQ3CameraScope* scopeMode = camera->m_pCameraScope.get();
    EXPECT_EQ(overlayCamera->GetCurrentOverlay(), overlays[weapon.overlay]);
    EXPECT_EQ(scopeMode->m_nZoomLevelCount, std::int32_t(weapon.overlay));
    EXPECT_NEAR(scopeMode->m_fSwayFactor, weapon.swayFactor, 1e-6f);
    EXPECT_NEAR(scopeMode->m_fSwaySpeed, weapon.swaySpeed, 1e-6f);
    camera->PopCameraMode(WQ3CAM_SCOPE);
  }
}

// The GUI hides and restores the scope's picture through the overlay geom, only while the
// scope is up.
TEST_F(ScopeSetupTest, ScopeOverlayGeomIsReachableOnlyInTheScope) {
  Make();
  auto* overlayCamera =
      static_cast<ZWQ3OverlayCameraClass*>(root->CreateChildGeom("Overlay", ZWQ3OverlayCameraClass::kClassConstant, 0));
  ASSERT_NE(overlayCamera, nullptr);
  camera->m_pOverlayCamera = overlayCamera;
  ZGROUP* scopeOverlay = MakeGroup("ScopeOverlay", root);
  ZGROUP* other = MakeGroup("OtherOverlay", root);
  overlayCamera->m_aOverlays[0] = Ref(scopeOverlay);
  EXPECT_EQ(camera->GetScopeOverlayGeom(), nullptr);
  camera->SetScopeOverlayGeom(other);
  EXPECT_EQ(overlayCamera->GetCurrentOverlay(), nullptr);
  camera->PushCameraMode(WQ3CAM_SCOPE);
  EXPECT_EQ(camera->GetScopeOverlayGeom(), scopeOverlay);
  camera->SetScopeOverlayGeom(nullptr);
  EXPECT_EQ(camera->GetScopeOverlayGeom(), nullptr);
  camera->SetScopeOverlayGeom(scopeOverlay);
  EXPECT_EQ(camera->GetScopeOverlayGeom(), scopeOverlay);
  camera->PushCameraMode(WQ3CAM_FIRSTPERSON);
  EXPECT_EQ(camera->GetScopeOverlayGeom(), nullptr);
  // The binoculars' overlay is no scope's.
  overlayCamera->m_aOverlays[ZWQ3OverlayCameraClass::kBinoculars - 1] = Ref(other);
  camera->PushCameraMode(WQ3CAM_BINOCULARS);
  EXPECT_EQ(overlayCamera->GetCurrentOverlay(), other);
  EXPECT_EQ(camera->GetScopeOverlayGeom(), nullptr);
  camera->SetScopeOverlayGeom(scopeOverlay);
  EXPECT_EQ(overlayCamera->GetCurrentOverlay(), other);
}

}  // namespace
}  // namespace vq
