// ZWQ3CameraEventCameraClass ("ZWQ3CameraEventCameraClass", base "ZWQ3CameraClass", class
// constant 0x400443): the picture-in-picture camera. Something noteworthy out of the player's
// sight (an explosion, a falling body, a scripted event) is shown in a window that slides in
// from the right edge or the bottom of the screen, drawn by this camera in render view 2 and
// framed by the overlay camera's picture-in-picture overlay (kind 5).
//
// Rules:
// - Callers request views by type (AddView) and get an id (0: refused). Up to ten views are
//   stacked by id, the newest first; the newest is shown. A view goes when it is removed, when
//   its time is over (types 8, 9, 10) or when its falling geom has come down (type 9); when the
//   last goes the camera deactivates and the main view takes the whole screen again.
// - Requests are refused while the option "PipCamEnabled" is off, while an actor threatens the
//   player, while the player holds a hostage, and outside the mission "M00" also below 25
//   frames a second (the HUD then shows its event notice instead).
// - Hiding is counted (m_lHiddenCounter: 0 shown, negative hidden): only the step from 0 to -1
//   hides the window and only the step back to 0 shows it; views keep being added and timed
//   while hidden. A hidden window is not drawn: its render view holds no camera of its own
//   until it shows again. Cut sequences hide it through the game data's link.
// - The window (x, y, width, height in pixels) is the render view's viewport; the main view
//   keeps the part of the screen left of it (window on the right) or above it (at the bottom).
// - The geom of a stacked on-bone view (type 5) is on the camera's always-draw list: the
//   window shows it whatever the camera's room walk finds.
// - Geoms are held by reference: a deleted geom is simply gone.
#pragma once

#include <cstdint>

#include "engine/enginedata/gamedata/ZGameDataLinks.h"
#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"
#include "velmor3/camera/ZWQ3CameraBase.h"
#include "velmor3/camera/ZWQ3CameraClass.h"

namespace vq {

namespace Animation {
struct Header;
}  // namespace Animation
class IView;
class ZWQ3OverlayCameraClass;

// One requested view. Saved under its member names.
struct ZWQ3EventView {
  std::int32_t m_iId = 0;
  ZGEOMREF m_pGeom = 0;   // what is shown
  ZGEOMREF m_pGeom2 = 0;  // the second geom of types 1 and 7
  ZVec3 m_vPosition{0.0f, 0.0f, 0.0f};  // world point (type 9: the camera's)
  std::int32_t m_iBoneId = 1023;        // 57: the camera bone of a driving animation; 1023 none
  std::int32_t m_eType = 0;             // 1 to 11 (the camera's view types)
  float EventActivateTime = 0.0f;       // game seconds
  float EventDeactivateTime = 0.0f;     // game seconds; 0: no end of its own
  float m_fCurDist = 0.0f;              // units
  float m_fAnglePitch = 0.0f;           // radians
  float m_fAngleYaw = 0.0f;             // radians
  float m_fFov = 0.0f;                  // degrees
  bool m_bSecOverlay = false;           // the HUD frames the window
  ZMat3 m_mCamera{};                    // a stored camera transform (type 1)
  ZVec3 m_vCamera{0.0f, 0.0f, 0.0f};
  std::int32_t m_eViewPosition = 1;  // 1 right, 2 bottom
};

class ZWQ3CameraEventCameraClass : public ZWQ3CameraClass, public ZWQ3CameraBaseFunc {
  VQ_GEOM_CLASS(ZWQ3CameraEventCameraClass)

 public:
  static constexpr std::int32_t kClassConstant = 0x400443;
  static constexpr int kMaxViews = 10;
  static constexpr int kViewKey = 2;  // the render view the window is drawn in
  static constexpr std::int32_t kBoneCamera = 57;
  static constexpr std::int32_t kBoneNone = 1023;
  static constexpr std::int32_t kPositionRight = 1;
  static constexpr std::int32_t kPositionBottom = 2;
  static constexpr std::uint32_t kCloseUpFlag = 0x8000000u;  // camera flag while a close-up shows
  static constexpr float kSlideSeconds = 0.125f;
  static constexpr float kBorderSeconds = 0.25f;
  static constexpr float kMinFramesPerSecond = 25.0f;
  static constexpr float kFarClip = 30000.0f;
  // View types.
  enum Type : std::int32_t {
    kTopDown = 1,
    kFace = 2,
    kOrbit = 3,
    kBehindHead = 4,
    kOnBone = 5,
    kGeomTransform = 6,
    kGeomToGeom = 7,
    kExplosion = 8,
    kFallingObject = 9,
    kCloseUp = 10,
    kOrbitOrigin = 11,
  };

  // Reads "PipCamEnabled" from the user settings (default on).
  ZWQ3CameraEventCameraClass();
  // Registers itself as the game data's picture-in-picture camera while it lives.
  ~ZWQ3CameraEventCameraClass() override;

  ZCAMERA* GetCameraGeom() override { return this; }
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  // Save games: "m_pCameraAddAlwaysDrawGeom", "m_eViewPosition", "m_lHiddenCounter",
  // "m_bHidden", "StackSize" and every view record; loading puts the records back.
  void Save(ISerializerStream* stream) override;
  void Load(ISerializerStream* stream) override;

  // The camera's first stage (not the main camera's views), then deactivated, far clip 30000.
  void OnInitStage1() override;
  // While active the window rectangle is applied again.
  void OnInitStage4() override;
  void OnFrameUpdate() override;

  // Render view 2 for the window: made (or found), given the window rectangle
  // (0.6 x screen width, 50) to (screen width - 50, 0.4 x screen height), this camera and the
  // overlay camera. False without a render device.
  bool SetupViews() override;

  // A new view; its id, or 0 when refused (rules above, a full stack, an unknown type, or a
  // type that needs a geom given none). `animation`, when it has a track for the camera bone,
  // puts the view on that bone.
  virtual std::int32_t AddView(ZGEOM* geom, std::int32_t type, const Animation::Header* animation, ZGEOM* geom2,
                               const ZVec3* point, std::int32_t viewPosition);
  std::int32_t AddView(ZGEOM* geom) { return AddView(geom, kTopDown, nullptr, nullptr, nullptr, 0); }
  // Id 0, or one not stacked, does nothing.
  virtual void RemoveView(std::int32_t id);
  void RemoveAllViews();
  void Hide();
  void Unhide();
  bool IsHidden() const { return m_bHidden; }
  void SetPipCamEnabled(bool on);
  // A view is shown. The camera geom's own activation goes with it (the camera is made off).
  bool IsActive() const override { return m_bActive; }
  void Activate() override;
  void Deactivate() override;

  // A frame of `seconds` (the per-frame update with the engine's frame time).
  void Step(float seconds);

  int GetViewCount() const { return m_nStackSize; }
  // Views newest first; null outside 0..count-1.
  const ZWQ3EventView* GetView(int index) const {
    return index >= 0 && index < m_nStackSize ? &m_aStack[index] : nullptr;
  }
  ZWQ3OverlayCameraClass* GetOverlayCamera() const;
  IView* GetWindowView() const;

  bool m_bActive = false;
  bool m_bEnabled = true;        // "PipCamEnabled"
  std::int32_t m_iNextId = 1;
  std::int32_t m_aViewport[4] = {};  // x0, y0, x1, y1 of the window's view, pixels
  float m_fActivationTime = 0.0f;    // game seconds: when the first view of the stack was shown
  ZGEOMREF m_rOverlayCamera = 0;     // the level's overlay camera
  ZGEOMREF m_pCameraAddAlwaysDrawGeom = 0;  // the geom of a shown type-5 view
  std::int32_t m_eViewPosition = kPositionRight;
  float m_aWindow[4] = {};  // x, y, width, height, pixels
  float m_fSlide = 0.0f;    // 0 to 1
  bool m_bSecOverlay = false;
  bool m_bHidden = false;
  std::int32_t m_lHiddenCounter = 0;  // 0 shown, negative hidden
  std::int32_t m_aMainView[4] = {};   // x0, y0, x1, y1 the main view keeps; all 0: the whole screen

 private:
  // The framing of the view at index 0 this frame; false when the view is over.
  bool Frame(ZWQ3EventView& view, float seconds);
  void OrbitFraming(const ZWQ3EventView& view, const ZVec3& centre, ZGEOM* geom);
  void FaceFraming(ZWQ3EventView& view, ZGEOM* geom, bool behind, float seconds);
  void TopDownFraming(ZWQ3EventView& view, ZGEOM* geom, ZGEOM* geom2);
  void ShowView(ZWQ3EventView& view);
  void SetViewDefaults(ZWQ3EventView& view);
  bool IsRefused(ZGEOM* geom, std::int32_t type) const;
  void UpdateWindow();
  void ApplyWindow();
  void ApplyMainView(bool fullScreen);
  void ShowOverlayFrame();
  void Insert(const ZWQ3EventView& view);
  // A removed on-bone view's geom leaves the always-draw list unless a stacked view shows it.
  void ReleaseAlwaysDrawn(ZGEOMREF geom);
  static float Now();
  static float FrameSeconds();
  static int ScreenWidth();
  static int ScreenHeight();

  // What the scene events (a cut sequence) reach of the camera through the game data.
  class PictureInPictureLink final : public IGamePictureInPicture {
   public:
    explicit PictureInPictureLink(ZWQ3CameraEventCameraClass& camera) : m_Camera(camera) {}
    void HidePictureInPicture() override { m_Camera.Hide(); }
    void ShowPictureInPicture() override { m_Camera.Unhide(); }

   private:
    ZWQ3CameraEventCameraClass& m_Camera;
  };

  ZWQ3EventView m_aStack[kMaxViews];
  std::int32_t m_nStackSize = 0;
  PictureInPictureLink m_Link{*this};  // held by the game data while this is its camera
};

}  // namespace vq
