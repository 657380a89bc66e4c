// ZWQ3Camera ("ZCAMERA_WQ3Camera"): the game camera, the event on the level's camera geom
// through which the level is seen. It owns one mode object per camera mode and a stack of five
// mode ids whose top (index 0) is the current mode; every frame the current mode object computes
// the camera's world rotation and position, which reach the camera geom through the player
// (GetCameraTransform) and on every mode change.
//
// Rules:
// - Callers change modes only by PushCameraMode, PopCameraMode and SetCameraMode. A change runs
//   the exit step of the mode on top, then the enter step of the new top. A push onto a full
//   stack drops the bottom entry; a pop shifts up and leaves 0 at the bottom.
// - Continuity between modes comes from m_OldCameraData, written by every exit step (the camera
//   geom's transform, the left mode's angles, sway offset and look-at point) and read by the
//   mode objects when they are entered.
// - Geoms the camera keeps (the exit listener, the animation-camera character, the stashed hand
//   item) are held by reference and resolved on use, so a deleted one is simply gone.
// - The field-of-view stack holds at most five entries: a push beyond it, or a pop of an empty
//   one, is refused with a log line.
// - The camera that becomes the player's at init is also the game data's player camera, through
//   which the scene events (a cut sequence's camera) push and pop modes; it takes itself away
//   from the game data when it stops or goes.
//
// The player's library lies below the camera's: the operations the player calls (the mode
// stack, the transform, the view direction and the per-frame input hook) are virtual or inline,
// so the player reaches them through the camera object without linking the camera's library.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/basic/ZAssert.h"
#include "engine/camera/ZBaseCamera.h"
#include "engine/enginedata/gamedata/ZGameDataLinks.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZCAMERA;
class ZGEOM;
class ZOSD;
class ZGui;
namespace Animation {
class ActiveAnimation;
struct Header;
}  // namespace Animation
class ZItem;
class ZVelmor3;
class ZWQ3CameraBase;
class ZWQ3CameraScope;
class ZWQ3Camera1stPerson;
class ZWQ3CameraConsole;
class ZWQ3CameraObservation;
class ZWQ3CameraBullet;
class ZWQ3CameraPositional;
class ZWQ3CameraDialog;
class ZWQ3CameraBinocular;
class ZWQ3CameraEventCameraClass;
class ZWQ3OverlayCameraClass;

enum EWQ3CameraMode : std::int32_t {
  WQ3CAM_NONE = 0,  // an empty stack slot
  WQ3CAM_FOLLOW = 1,
  WQ3CAM_FIRSTPERSON = 2,
  WQ3CAM_SCOPE = 3,
  WQ3CAM_PEEKHOLE = 4,
  WQ3CAM_HIDINGPLACE = 5,
  WQ3CAM_BULLET = 6,
  WQ3CAM_POSITIONAL = 7,
  WQ3CAM_DIALOG = 8,
  WQ3CAM_BINOCULARS = 9,
};

// The state of the camera when the last mode was left.
struct ZWQ3OldCameraData {
  ZVec3 m_vPos{0.0f, 0.0f, 0.0f};  // world position of the camera geom
  ZMat3 m_mMat{};                   // world rotation of the camera geom (all zero until a mode is left)
  std::int32_t m_eCameraMode = WQ3CAM_NONE;  // the mode that was left
  float m_fAngleYaw = 0.0f;                  // the left mode object's angles, radians
  float m_fAnglePitch = 0.0f;
  float m_fAngleRoll = 0.0f;
  ZVec3 m_vPoseOffset{0.0f, 0.0f, 0.0f};          // the left mode object's sway offset
  ZVec3 m_vCurrentLookAtPoint{0.0f, 0.0f, 0.0f};  // the world point the camera looked at
};

// The animation camera's cuts: (frame, kind) pairs in descending frame order, so that the last
// entry holds the smallest frame (the next cut to take).
struct ZWQ3AnimCameraCuts {
  static constexpr int kMax = 5;
  std::int32_t count = 0;
  std::int32_t kinds[kMax] = {};
  float frames[kMax] = {};
  // Inserted before the first entry of a smaller frame, after those of the same frame (so of
  // equal frames the one added last is taken first); false, nothing kept, when the list is full.
  bool Add(float frame, std::int32_t kind);
};

class ZWQ3Camera : public ZBaseCamera, public IScenePropertyTarget {
 public:
  static constexpr int kStackDepth = 5;
  static constexpr int kMaxFov = 5;
  static constexpr int kMaxAnimCameraCuts = 5;
  static constexpr float kLookAheadDistance = 10000.0f;
  // An actor is at the camera while the camera lies less than this beside his origin...
  static constexpr float kActorAtCameraRadius = 30.0f;
  // ...and between his origin's height and this much above it.
  static constexpr float kActorAtCameraHeight = 200.0f;
  // Seconds the GUI keeps its scope state after the scope or binoculars were left.
  static constexpr float kScopeLeaveDelay = 0.5f;

  ZWQ3Camera();
  ~ZWQ3Camera() override;

  // The level's links: "m_pOverlayCamera" (a ZWQ3OverlayCameraClass) and "m_pScopeCamera" (a
  // ZCAMERA), one geom each, resolved when the camera starts.
  bool SetSceneProperty(ISerializerStream& /*stream*/, const ZPackedItem& /*value*/) override { return false; }
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;

  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  // The base camera's saved members and the properties, then on save-game streams the named
  // fields: the eight mode objects embedded, m_OldCameraData, the mode stack, the
  // field-of-view stack. A loading camera makes its mode objects first.
  void Save(ISerializerStream* stream) override;
  void Load(ISerializerStream* stream) override;

  void OnInit() override;
  void OnStage1() override;
  void OnStage4() override;
  void OnFrameUpdate() override;
  void OnStop() override;
  // The base enable or disable, then the current mode object is entered or left.
  void EnableCamera() override;
  void DisableCamera() override;

  // --- Mode stack
  // Set while a push, pop or set runs its exit and enter steps.
  bool IsChangingMode() const { return m_nModeChanges > 0; }
  // The mode on top of the stack; WQ3CAM_NONE when the stack is empty.
  std::int32_t GetCurrentMode() const { return m_eCameraModeStack[0]; }
  // Entry 0 (the top) to 4.
  std::int32_t GetStackMode(int index) const {
    VQ_ASSERT_MSG(index >= 0 && index < kStackDepth, "camera mode stack index out of range");
    return m_eCameraModeStack[index];
  }
  // Exit step, the stack shifted down (the bottom entry dropped), `mode` on top, enter step.
  // A mode id outside 1 to 9 is refused with a log line (0 returned, nothing changed).
  virtual std::int32_t PushCameraMode(std::int32_t mode);
  // `mode` non-zero and not on top: nothing (returns `mode`). Else exit step, the stack shifted
  // up (0 at the bottom), enter step, and the new transform written to the camera geom.
  virtual std::int32_t PopCameraMode(std::int32_t mode);
  // Exit step, the top entry replaced, enter step; the depth is unchanged. Ids outside 0 to 9
  // are refused with a log line.
  virtual std::int32_t SetCameraMode(std::int32_t mode);
  // The point and look-at point go to the positional mode, then mode 7 is pushed.
  virtual void PushPositionalCamera(const ZVec3& position, const ZVec3& lookAt);
  virtual void PushPositionalCameraOnGeom(ZGEOM* carrier);
  // The animation camera: on a linked character playing `animation`, the positional mode rides
  // the character's camera bone, switched by the animation's cut events (kind 7 follows the
  // bone, kind 8 freezes the view); any other geom (or none) is only the positional mode's
  // carrier. Mode 7 is pushed either way.
  virtual void StartAnimCamera(ZGEOM* character, Animation::ActiveAnimation* animation);
  // The cut list emptied, then filled with the animation's events of kind 7 and 8 (at most five;
  // further ones are ignored with a log line).
  void CollectAnimCameraCuts(const Animation::Header* animation);

  // --- Queries and forwarding
  bool IsEnabled() const { return m_bEnabled; }
  // False, and nothing written, without a current mode object or while disabled; else the
  // camera geom's own world transform (m_bUseGeomTransform) or the mode object's, after which
  // the actors at the camera are marked. The player writes it to the camera geom once a frame,
  // after his own movement.
  virtual bool GetCameraTransform(ZMat3& matrix, ZVec3& position);
  // The current mode object's direction (its angles'): the way from what it looks at back to
  // the eye, opposite to the camera geom's forward row, so that the player's forward input
  // walks him away from the camera. False, `out` untouched, while no mode is current.
  virtual bool GetViewDirection(ZVec3& out) const;
  // The current mode's look input hook, once a frame from the player's controls.
  virtual void UpdateModeInput();
  // The follow view's distance and offset-scale stacks and its soft follow. Each stack holds at
  // most five entries: a push beyond them, or a pop of the last entry, is refused (false, with
  // a log line); false too without a follow-view mode object.
  bool PushConsoleDistance(float distance);
  bool PopConsoleDistance();
  bool PushConsoleOffsetScale(float scale);
  bool PopConsoleOffsetScale();
  void SetConsoleSoftFollow(bool soft);
  // The first-person mode's eye point; false without a first-person mode object.
  bool GetEyePoint(ZVec3& out) const;
  // The observation mode's fixed eye frame.
  void SetObservationFrame(const ZMat3& matrix, const ZVec3& position);
  // The dialog view's actors (its framing computed from them), the actors exchanged, or the
  // dialog view placed at `position` looking at `lookAt`; nothing without that mode object.
  void SetDialogActors(ZGEOM* first, ZGEOM* second);
  void SwapDialogActors();
  void SetDialogCameraFrom(const ZVec3& position, const ZVec3& lookAt);
  // The stored copy of the point in the positional mode; null without that mode object.
  const ZVec3* SetPositionalPos(const ZVec3& point);
  const ZVec3* SetPositionalLookAt(const ZVec3& point);
  // The geoms those points are taken in (null: world points).
  void SetPositionalPosGeom(ZGEOM* geom);
  void SetPositionalLookAtGeom(ZGEOM* geom);
  // The camera geom's field of view is saved and becomes `degrees`; refused beyond five.
  bool PushFov(float degrees);
  // The last saved field of view comes back; refused on an empty stack.
  bool PopFov();
  int GetFovCount() const { return m_FovStack.count; }

  // The world point straight ahead of the camera geom (10000 units along its forward axis) that
  // the level's collision stops at, or the segment's end; the player is never hit.
  virtual void ComputeLookAtPoint(ZVec3& out) const;
  // Sets the camera-inside flag of each drawn actor (at most 128 geoms) whose origin lies below
  // the camera by 0 to 200 units and less than 30 beside it; clears it on the others.
  void MarkActorsAtCamera(const ZVec3& position) const;

  // Selects the overlay kind (1 scope, 2 binoculars, 3 peek hole, 4 hiding place, 5 frame) of
  // the overlay camera, or takes the overlay away; nothing while there is no overlay camera.
  void ShowOverlay(std::int32_t kind);
  void HideOverlay();
  // The overlay camera's current overlay geom, only while there is an overlay camera and the
  // scope is the top mode; otherwise null, and setting does nothing (the GUI hides the scope's
  // picture around its own screens this way).
  ZGEOM* GetScopeOverlayGeom() const;
  void SetScopeOverlayGeom(ZGEOM* overlay);
  // More sway of the scope view (a shot through it), amount x the weapon's sway factor; and the
  // overlay's recoil jolt of 25 units. Nothing without the scope's mode object or the overlay
  // camera.
  void AddScopeSway(float amount);
  void KickOverlay();
  // The bullet camera rides `bullet` (mode 6 pushed over the current mode, which it returns to
  // when the bullet stops); nothing without a bullet.
  void FollowBullet(ZGEOM* bullet);
  // The scope overlay of a weapon: the overlay its template's "ZWQ3WeaponScope" event lists
  // for it (ChooseScopeOverlay); null when the template carries none (logged).
  ZGEOM* FindWeaponScopeOverlay(ZItem* weapon) const;
  // Which of the scope event's four overlays a weapon uses (ZWQ3WeaponScope::Overlay): a plain
  // weapon the default; a custom weapon the red dot with its template's special scope, else by
  // its template's scope level: the custom sniper rifle kind 1 for level 1, kind 2 for level 2,
  // the default otherwise; any other custom weapon kind 2 for level 2, kind 1 otherwise.
  static std::int32_t ChooseScopeOverlay(ZItem* weapon);
  // The weapon's overlay and its "ZWQ3ScopeDescriptor": the centre-view flag (also the level
  // value "USECENTER"), the centre view's rectangle, the zoom levels to the scope; the overlay
  // becomes the overlay camera's current one. The rectangle is made for 4:3: on a screen of
  // another height-to-width ratio r its width is divided by r x 4/3 about its centre, its left
  // edge kept at 0 or beyond and its width cut at the screen's right edge. Nothing without the
  // overlay or its descriptor.
  void SetupScopeFromWeapon(ZItem* weapon);
  // The screen's height-to-width ratio the scope's rectangle is corrected for; 0.75 without a
  // system.
  static float GetScreenRatio();

  ZCAMERA* GetCameraGeom() const;
  ZWQ3CameraBase* GetCurrentModeObject() const { return m_pCurrentMode; }
  ZWQ3CameraBase* GetModeObject(std::int32_t mode) const;
  // The face the game data holds while this camera is the player's.
  IGamePlayerCamera* GetPlayerCameraLink() { return &m_PlayerCameraLink; }

  ZWQ3OldCameraData m_OldCameraData;
  ZWQ3CameraBase* m_pCurrentMode = nullptr;  // borrowed from the mode objects below; null until a mode is entered
  std::unique_ptr<ZWQ3CameraScope> m_pCameraScope;
  std::unique_ptr<ZWQ3Camera1stPerson> m_pCamera1stPerson;
  std::unique_ptr<ZWQ3CameraConsole> m_pCameraConsole;
  std::unique_ptr<ZWQ3CameraObservation> m_pCameraObservation;
  std::unique_ptr<ZWQ3CameraBullet> m_pCameraBullet;
  std::unique_ptr<ZWQ3CameraPositional> m_pCameraPositional;
  std::unique_ptr<ZWQ3CameraDialog> m_pCameraDialog;
  std::unique_ptr<ZWQ3CameraBinocular> m_pCameraBinocular;
  ZWQ3OverlayCameraClass* m_pOverlayCamera = nullptr;  // the overlay camera geom; null while the level has none
  ZCAMERA* m_pScopeCamera = nullptr;                   // the scope's centre-view camera; may be null
  ZGEOMREF m_rOverlayCameraLink = 0;  // the level's links, resolved into the two above at start
  ZGEOMREF m_rScopeCameraLink = 0;
  bool m_bEnabled = false;           // the current mode's transform is applied while set
  bool m_bUseGeomTransform = false;  // GetCameraTransform answers the camera geom's own transform
  std::int32_t m_iAnimCameraAnim = 0;  // play id of the animation driving the animation camera; 0: none
  ZGEOMREF m_rStashedHandItem = 0;     // the left-hand item put away for the binoculars; 0: none
  std::int32_t m_eCameraModeStack[kStackDepth] = {WQ3CAM_FOLLOW, WQ3CAM_NONE, WQ3CAM_NONE, WQ3CAM_NONE,
                                                  WQ3CAM_NONE};
  struct {
    std::int32_t count = 0;
    float values[kMaxFov] = {};  // degrees
  } m_FovStack;
  ZWQ3AnimCameraCuts m_AnimCameraCuts;
  std::uint16_t m_nModeExitMsg = 0;    // "CameraModeExit"
  ZGEOMREF m_pModeExitListener = 0;    // receives "CameraModeExit" with the left mode id; 0: none
  ZGEOMREF m_pAnimCameraGeom = 0;      // the character driving the animation camera; 0: none
  float m_fModeLeaveTime = -1.0f;      // game seconds when the scope or binoculars were left; -1: none pending

 protected:
  // The steps on the mode at the top of the stack.
  std::int32_t EnterCameraMode();
  void ExitCameraMode();
  // The current object leaves; the object of `mode` becomes current and is entered, updated,
  // and its transform written to the camera geom.
  void SelectModeObject(std::int32_t mode);
  void CreateModeObjects();
  // The saved fields a save and a load read and write alike: the mode objects, the old data.
  void ExchangeModesAndOldData(ISerializerStream* stream);
  void DeleteModeObjects();
  void StopAnimCamera();

 private:
  // The mode stack as the game data's player camera shows it to the scene events.
  class PlayerCameraLink final : public IGamePlayerCamera {
   public:
    explicit PlayerCameraLink(ZWQ3Camera& camera) : m_Camera(camera) {}
    std::int32_t GetPlayerCameraMode() const override { return m_Camera.GetCurrentMode(); }
    void PushPlayerCameraMode(std::int32_t mode) override { m_Camera.PushCameraMode(mode); }
    void PopPlayerCameraMode(std::int32_t mode) override { m_Camera.PopCameraMode(mode); }

   private:
    ZWQ3Camera& m_Camera;
  };

  // Counts a mode change for its scope.
  struct ModeChange {
    explicit ModeChange(ZWQ3Camera& camera) : m_Camera(camera) { ++m_Camera.m_nModeChanges; }
    ~ModeChange() { --m_Camera.m_nModeChanges; }
    ZWQ3Camera& m_Camera;
  };
  void ReleasePlayerCameraLink();
  void WriteModeTransform();
  static ZOSD* GetHud();
  static ZGui* GetGui();
  static ZWQ3CameraEventCameraClass* GetPipCamera();
  static ZVelmor3* GetPlayer();

  PlayerCameraLink m_PlayerCameraLink{*this};  // held by the game data while this camera is the player's
  int m_nModeChanges = 0;  // mode changes under way (nested while a step changes modes)
};

// Keeps the class's registration linked into programs that use the scene database.
void LinkWQ3Camera();

}  // namespace vq
