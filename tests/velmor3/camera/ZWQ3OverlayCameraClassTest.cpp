// The overlay camera: the scope overlay sliding in, the kick of a shot and its return, the
// named children it finds (the shutter and its fallback, the read-outs), and the DISTANCE
// read-out with nothing aimed at.
#include <gtest/gtest.h>

#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "tests/velmor3/camera/CameraModeTestScene.h"
#include "velmor3/camera/ZWQ3OverlayCameraClass.h"
#include "velmor3/camera/ZWQ3ScopeNumberDisplay.h"
#include "velmor3/levelcontrol/ZProfileData.h"

namespace vq {
namespace {

class OverlayCameraTest : public test::CameraModeScene {
 protected:
  ~OverlayCameraTest() override { ZProfileData::ClearSelectedItems(); }

  // The overlay camera and an overlay group for `kind` holding the named children (a name
  // "DISTANCE" or "ZOOM" makes a read-out with three counters).
  ZWQ3OverlayCameraClass* MakeOverlay(std::int32_t kind, std::initializer_list<const char*> children) {
    if (!overlay) {
      overlay = static_cast<ZWQ3OverlayCameraClass*>(
          root->CreateChildGeom("Overlay", ZWQ3OverlayCameraClass::kClassConstant, 0));
      EXPECT_TRUE(overlay && overlay->IsKindOf<ZWQ3OverlayCameraClass>());
    }
    ZGROUP* group = MakeGroup(("Overlay" + std::to_string(kind)).c_str(), root);
    for (const char* name : children) {
      if (std::string(name) == "DISTANCE" || std::string(name) == "ZOOM") {
        auto* display = static_cast<ZWQ3ScopeNumberDisplay*>(MakeGeomOf(ZWQ3ScopeNumberDisplay::kClassConstant, name));
        EXPECT_TRUE(group->AddChild(display->GetBaseGeom(), 0));
        for (const char* counter : {"Counter_1", "Counter_10", "Counter_100"}) MakeChild(counter, display);
        display->OnInitStage1();
      } else {
        MakeChild(name, group);
      }
    }
    overlay->m_aOverlays[kind - 1] = Ref(group);
    return overlay;
  }
  float CameraZ() const {
    ZMat3 r;
    ZVec3 p;
    overlay->GetWorldTransform(r, p);
    return p.z;
  }

  ZWQ3OverlayCameraClass* overlay = nullptr;
};

// The scope overlay slides the last 25 units in at 100 units a second; with "USECENTER" it is
// in place at once; the other kinds never slide.
TEST_F(OverlayCameraTest, ScopeOverlaySlidesInUnlessTheCentreViewIsUsed) {
  Make();
  AnswerLevelIntsFromMap();
  const struct {
    std::int32_t kind;
    bool useCentre;
    float z[6];  // after selecting, then after each 0.05 s
  } kRows[] = {
      {ZWQ3OverlayCameraClass::kScope, false, {-495.0f, -490.0f, -485.0f, -480.0f, -475.0f, -470.0f}},
      {ZWQ3OverlayCameraClass::kScope, true, {-470.0f, -470.0f, -470.0f, -470.0f, -470.0f, -470.0f}},
      {ZWQ3OverlayCameraClass::kBinoculars, false, {-495.0f, -495.0f, -495.0f, -495.0f, -495.0f, -495.0f}},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(testing::Message() << "kind " << row.kind << " centre " << row.useCentre);
    MakeOverlay(row.kind, {});
    levelInts["USECENTER"] = row.useCentre ? 1 : 0;
    overlay->ClearOverlay();
    overlay->SetOverlay(row.kind);
    EXPECT_NEAR(overlay->GetViewDistance(), row.z[0], 1e-3f);
    for (int i = 1; i < 6; ++i) {
      overlay->Step(0.05f);
      EXPECT_NEAR(CameraZ(), row.z[i], 1e-3f) << i;
    }
    EXPECT_FALSE(overlay->m_bOpening);
  }
}

// A shot pushes the overlay camera back by the kick, which returns at 1600 units a second; a
// kick of no amount is 200. The game camera kicks by 25.
TEST_F(OverlayCameraTest, KickReturnsAtSixteenHundredUnitsASecond) {
  Make();
  camera->m_pOverlayCamera = MakeOverlay(ZWQ3OverlayCameraClass::kBinoculars, {});
  overlay->SetOverlay(ZWQ3OverlayCameraClass::kBinoculars);
  camera->KickOverlay();
  EXPECT_NEAR(overlay->GetViewDistance(), -470.0f, 1e-3f);
  const float expected[] = {-486.0f, -495.0f, -495.0f};
  for (float z : expected) {
    overlay->Step(0.01f);
    EXPECT_NEAR(CameraZ(), z, 1e-3f);
  }
  overlay->Kick(0.0f);
  EXPECT_EQ(overlay->m_fKick, 200.0f);
}

// "shutter" before "frame_shutter"; neither leaves the overlay without one. ZOOM is read only
// on the binoculars' overlay, and only with their zoom upgrade.
TEST_F(OverlayCameraTest, NamedChildrenAreFoundWithTheirFallbacks) {
  Make();
  const struct {
    std::int32_t kind;
    std::initializer_list<const char*> children;
    bool upgraded;
    const char* shutter;  // the name of the shutter found, null for none
    bool distance, zoom;
  } kRows[] = {
      {ZWQ3OverlayCameraClass::kScope, {"frame_shutter", "shutter", "DISTANCE"}, false, "shutter", true, false},
      {ZWQ3OverlayCameraClass::kScope, {"frame_shutter"}, false, "frame_shutter", false, false},
      {ZWQ3OverlayCameraClass::kPeekHole, {"Hilights_01"}, false, nullptr, false, false},
      {ZWQ3OverlayCameraClass::kBinoculars, {"ZOOM"}, false, nullptr, false, false},
      {ZWQ3OverlayCameraClass::kBinoculars, {"ZOOM"}, true, nullptr, false, true},
      {ZWQ3OverlayCameraClass::kScope, {"ZOOM"}, true, nullptr, false, false},
  };
  int i = 0;
  for (const auto& row : kRows) {
    SCOPED_TRACE(i++);
    ZProfileData::ClearSelectedItems();
    if (row.upgraded) ZProfileData::SelectItem(266, 1u << 2);
    MakeOverlay(row.kind, row.children);
    overlay->ClearOverlay();
    overlay->SetOverlay(row.kind);
    ZGEOM* shutter = GetGeomFromRef(overlay->m_rShutter);
    EXPECT_EQ(shutter ? std::string(shutter->GetName()) : std::string(), row.shutter ? row.shutter : "");
    EXPECT_EQ(overlay->HasShutter(), row.shutter != nullptr);
    EXPECT_EQ(overlay->GetDistanceDisplay() != nullptr, row.distance);
    EXPECT_EQ(overlay->GetZoomDisplay() != nullptr, row.zoom);
  }
  overlay->ClearOverlay();
  EXPECT_EQ(overlay->GetCurrentOverlay(), nullptr);
  EXPECT_EQ(overlay->m_nKind, ZWQ3OverlayCameraClass::kNone);
}

// Nothing ahead of the main camera: the DISTANCE read-out shows 999.9.
TEST_F(OverlayCameraTest, DistanceReadOutShowsNineNinesForNothingAimedAt) {
  Make();
  camera->m_pOverlayCamera = MakeOverlay(ZWQ3OverlayCameraClass::kScope, {"DISTANCE"});
  overlay->SetOverlay(ZWQ3OverlayCameraClass::kScope);
  ZWQ3ScopeNumberDisplay* distance = overlay->GetDistanceDisplay();
  ASSERT_NE(distance, nullptr);
  distance->SetNumber(0.0f);
  overlay->Step(0.01f);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(distance->GetDigit(i), 9) << i;
}

}  // namespace
}  // namespace vq
