// ZWQ3OverlayCameraClass ("ZWQ3OverlayCameraClass", a ZCAMERA, class constant 0x40041B): the
// camera that draws the overlay of the scope, binocular, peek-hole and hiding-place views (the
// lens frame, the shutter that blinks when the zoom changes, the highlights and the read-outs)
// in front of the scene. The overlay is level geometry: one of five overlay geoms, chosen by
// kind (1 scope, 2 binoculars, 3 peek hole, 4 hiding place, 5 picture-in-picture frame), which
// the camera renders from in front.
//
// Selecting an overlay puts the camera 495 units in front of it; the scope's overlay slides
// the last 25 units in over 0.25 s (at once when the level value "USECENTER" is set). A kick
// (a shot) pushes the camera back by its amount, which returns at 1600 units per second. The
// overlay's named children are found when it is selected: "shutter" (else "frame_shutter"),
// the read-outs "DISTANCE" (metres to what the main camera looks at, 999.9 for nothing) and
// "ZOOM" (binoculars with the zoom upgrade only: ten times the magnification), "Hilights_01",
// "Border_Seperator", "Border_TopLeft" and "Border_BottomRight"; any of them may be missing.
//
// The level names the five overlay geoms: "m_rScopeOverlay", "m_rBinocularOverlay",
// "m_rPeekHoleOverlay", "m_rHidingPlaceOverlay" and "m_rPipFrameOverlay" (one geom each).
// Shown for the game camera's own views, the camera draws in the main view after the scene's
// cameras (priority 1200); the picture-in-picture camera draws it in its own view.
//
// Geoms are held by reference: a deleted overlay or child is simply gone.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class ZWQ3ScopeNumberDisplay;

class ZWQ3OverlayCameraClass : public ZCAMERA, public IScenePropertyTarget {
  VQ_GEOM_CLASS(ZWQ3OverlayCameraClass)

 public:
  static constexpr std::int32_t kClassConstant = 0x40041B;
  enum Kind : std::int32_t { kNone = 0, kScope = 1, kBinoculars = 2, kPeekHole = 3, kHidingPlace = 4, kPipFrame = 5 };
  static constexpr int kOverlayKinds = 5;
  static constexpr float kStartDistance = -495.0f;
  static constexpr float kSlideLength = 25.0f;
  static constexpr float kSlideSpeed = 100.0f;   // units per second
  static constexpr float kKickReturn = 1600.0f;  // units per second
  static constexpr float kDefaultKick = 200.0f;  // a kick of no amount
  static constexpr float kNoDistance = 999.9f;   // the read-out when nothing is aimed at
  static constexpr int kMainViewKey = 0;
  static constexpr std::int32_t kViewModeOverPicture = 5;  // the render mode that clears the depth only
  static constexpr float kMainViewPriority = 1200.0f;  // after the scene's own cameras

  ZWQ3OverlayCameraClass();

  // The five overlay geoms, by the names above; the class takes no single values.
  bool SetSceneProperty(ISerializerStream& /*stream*/, const ZPackedItem& /*value*/) override { return false; }
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;

  // Selects and shows the overlay of `kind` (algorithm above); `mainView` adds the camera to the
  // main view's cameras (the picture-in-picture camera draws it in its own view instead).
  void SetOverlay(std::int32_t kind, bool mainView = false);
  // The read-outs and the overlay let go, the kind 0; `mainView` takes the camera out of the
  // main view's cameras.
  void ClearOverlay(bool mainView = false);
  // kick = amount, or kDefaultKick for an amount below 1/8192.
  void Kick(float amount);
  // The shutter geom receives "Activate"; the shutter runs from phase 0.
  void StartShutter();
  bool HasShutter() const { return GetGeomFromRef(m_rShutter) != nullptr; }
  bool IsShutterRunning() const { return m_bShutterRunning; }
  std::int32_t GetShutterPhase() const { return m_nShutterPhase; }

  ZGEOM* GetCurrentOverlay() const { return GetGeomFromRef(m_rCurrentOverlay); }
  // Another overlay geom of the current kind (the scope's from the weapon); null clears it.
  void SetCurrentOverlay(ZGEOM* overlay);
  ZWQ3ScopeNumberDisplay* GetDistanceDisplay() const;
  ZWQ3ScopeNumberDisplay* GetZoomDisplay() const;
  // The camera's distance in front of the overlay: slide + distance + kick (negative).
  float GetViewDistance() const { return m_fSlide + m_fDistance + m_fKick; }

  // The picture-in-picture window's rectangle (x0, y0, x1, y1, pixels), which the frame overlay
  // surrounds.
  void SetViewport(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    m_aViewport[0] = x0;
    m_aViewport[1] = y0;
    m_aViewport[2] = x1;
    m_aViewport[3] = y1;
  }
  // The corner borders ("Border_TopLeft", "Border_BottomRight") shown or hidden, and how far
  // apart they stand (pixels across and down) while the window slides in.
  void ShowBorderCorners(bool shown);
  void SetBorderCornerOffset(float width, float height) {
    m_fBorderCornerWidth = width;
    m_fBorderCornerHeight = height;
  }

  // A frame of `seconds`: the slide, the kick, the camera's place, the shutter and the read-outs
  // (nothing while no overlay is selected).
  void Step(float seconds);
  void OnFrameUpdate() override;
  void OnInitStage1() override;

  ZGEOMREF m_rCurrentOverlay = 0;
  bool m_bOpening = false;
  float m_fDistance = 0.0f;
  float m_fSlide = 0.0f;  // 0 to kSlideLength
  float m_fKick = 0.0f;
  // The level's overlay geoms by kind - 1 (scope, binoculars, peek hole, hiding place, frame).
  ZGEOMREF m_aOverlays[kOverlayKinds] = {};
  std::int32_t m_nKind = kNone;
  ZGEOMREF m_rShutter = 0;
  ZGEOMREF m_rHighlight = 0;
  ZGEOMREF m_rDistance = 0;
  ZGEOMREF m_rZoom = 0;
  ZGEOMREF m_rBorderSeparator = 0;
  ZGEOMREF m_rBorderTopLeft = 0;
  ZGEOMREF m_rBorderBottomRight = 0;
  bool m_bShutterRunning = false;
  std::int32_t m_nShutterPhase = 0;  // 0 to 2
  std::int32_t m_aViewport[4] = {};  // the picture-in-picture window, pixels
  bool m_bSeparatorVertical = false;  // the window stands on the right: its separator is upright
  bool m_bBorderCorners = false;
  float m_fBorderCornerWidth = 0.0f;   // pixels
  float m_fBorderCornerHeight = 0.0f;  // pixels
  std::uint16_t m_nFrameNrMsg = 0;   // "MSG_GetMatPosFrameNr"
  std::uint16_t m_nActivateMsg = 0;  // "Activate"

 private:
  void FindChildren();
  void UpdateReadouts();
};

}  // namespace vq
