// ZBaseCamera ("ZCAMERA_BaseCamera", "BaseCamera"): the engine's camera event, attached to a
// camera geom. It applies the level's camera values when the level starts, answers the camera
// control messages other events send it, and carries the debug free camera that detaches the
// view from the game and flies it with keyboard and mouse. The game's camera derives from it.
//
// Level values read at OnInit (the level's named values; each one a level does not define
// takes the default of the parameter the camera declares, kCameraParameters):
//   "CameraNear" 0.1 and "CameraFar" 8000 (clip distances; the camera keeps a near clip of at
//   least 1), "CameraBackgroundColor" (0x00BBGGRR, as the rooms read it; black), "CameraTargetLen"
//   0 (the view distance), "CameraFOV" 67.4 (degrees), "CameraFogBegin" 0.65 and
//   "CameraFogFull" 0.95 (fractions of the far clip; a level value of 0 also takes the default).
// The camera publishes its event handle as the level value "CameraControl" when it is made.
//
// Messages (a query's answer goes into the ZMessagePayload the sender passes as data, the
// records of engine/eventsbase/services/ZCameraQueries.h): "Camera_RequestQuality"
// (ZCameraQualityQuery), "MainCameraControl_ActivateCamera" / "MainCameraControl_
// DeactivateCamera" (EnableCamera / DisableCamera), "EnableCamera" / "DisableCamera" (the
// message enable), "MainCameraControl_GetFollowGeom" (ZFollowGeomQuery), "CamFollowGeom" (the
// data word is the geom reference to follow), "MSG_RESETCAMTOBESTPOS",
// "MainCameraControl_IsFreeCam" (ZFreeCamQuery). OnMessage answers 0 to every message.
//
// The camera keeps its flags in the camera geom's flag word (ZCAMERA::m_lCameraFlags, whose
// record-flag word has other meanings): DisableCamera sets kCameraControllerFlag (0x2000000,
// the geom is hidden from the game by its camera event) and EnableCamera clears it.
//
// Free camera (debug keys): "ToggleFreeCam" (k) switches it on (the camera geom is hidden from
// the game, DisableCamera) and off again; while on, "SubSpeed" / "AddSpeed" (mouse wheel) divide
// or multiply the speed by 1.4 within 1 to 2000 units a second, "ToggleAlignment" (v) freezes
// the mouse look, and the flight of ZFreeCamera moves the geom in the mode "FreeCamMode" names.
// "ToggleGates" (y) toggles the camera's flag 0x10000 (kCameraFlag10000) whether the free
// camera flies or not.
#pragma once

#include <cstdint>

#include "engine/camera/ZFreeCamera.h"
#include "engine/eventsbase/routines/ZSelectNotify.h"
#include "engine/geomsbase/events/ZBaseConRout.h"

namespace vq {

class ZCAMERA;

// A parameter the camera declares, as a scene editor shows it: its declaration text, the
// level value it names, and the default a level without the value gets.
struct ZCameraParameter {
  const char* declaration;  // "float CameraNear=0.1;"
  const char* name;         // "CameraNear"
  float defaultValue;       // colours and booleans: 0
};
extern const ZCameraParameter kCameraParameters[];
extern const int kCameraParameterCount;

class ZBaseCamera : public CBaseEvent<ZCAMERA>, public ICameraControl {
 public:
  static constexpr float kDefaultSpeed = 100.0f;  // free camera, units a second
  static constexpr float kMinSpeed = 1.0f;
  static constexpr float kMaxSpeed = 2000.0f;
  static constexpr float kDefaultFov = 67.4f;  // degrees
  static constexpr float kDefaultFogBegin = 0.65f;
  static constexpr float kDefaultFogFull = 0.95f;

  // Publishes "CameraControl"; the free camera's mode and sensitivity from the ini.
  ZBaseCamera();

  // The saved members, in order: "m_bCameraEnabled", "m_bMessageEnable", "m_bFreeCamFrozenLook",
  // "m_bFreeCam", "m_fFreeCamMouseSensitivity", "m_fFreeCamSpeed", "m_rFollowGeom".
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  // The level's camera values on the camera geom (see above); enabled, message enable and
  // frozen look cleared, free camera off; the "DebugKeys" bindings given to the action manager.
  void OnInit() override;
  // The free-camera step, then "ToggleGates".
  void OnFrameUpdate() override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;

  // --- Camera operations
  // True for every camera control.
  virtual bool IsCameraControl() const { return true; }
  virtual void SetFollowGeom(ZGEOMREF ref) { m_rFollowGeom = ref; }
  // The level's selection lists hand the camera control the geom to follow.
  void FollowGeom(ZGEOMREF geom) override { SetFollowGeom(geom); }
  // On: DisableCamera, frozen look and free camera set; off: EnableCamera, both cleared. The
  // new state.
  virtual bool SetFreeCam(bool on);
  virtual bool IsFreeCam() const { return m_bFreeCam; }
  virtual float GetQuality() const { return 0.0f; }
  // Shows the camera geom to the game (kCameraControllerFlag cleared), enabled = true.
  virtual void EnableCamera();
  // Hides it (the flag set), enabled = false.
  virtual void DisableCamera();
  virtual void SetMessageEnable(bool on) { m_bMessageEnable = on; }
  virtual void ResetToBestPosition() {}

  ZGEOMREF GetFollowGeom() const { return m_rFollowGeom; }
  bool IsCameraEnabled() const { return m_bCameraEnabled; }
  bool IsMessageEnabled() const { return m_bMessageEnable; }
  bool IsFreeCamLookFrozen() const { return m_bFreeCamFrozenLook; }
  float GetFreeCamSpeed() const { return m_fFreeCamSpeed; }
  float GetFreeCamMouseSensitivity() const { return m_fFreeCamMouseSensitivity; }
  int GetFreeCamMode() const { return m_FreeCamFlight.GetMode(); }

  // One free-camera step with the given input over `dt` seconds of real time (OnFrameUpdate
  // reads the debug actions and the frame time): the toggle, the speed, the frozen look, the
  // flight.
  void StepFreeCamera(bool toggle, bool subSpeed, bool addSpeed, const ZFreeCameraInput& input, float dt);

  bool m_bCameraEnabled = false;
  bool m_bMessageEnable = false;
  bool m_bFreeCamFrozenLook = false;
  bool m_bFreeCam = false;
  float m_fFreeCamMouseSensitivity = 1.0f;
  float m_fFreeCamSpeed = kDefaultSpeed;
  ZGEOMREF m_rFollowGeom = 0;

 private:
  ZFreeCamera m_FreeCamFlight;  // the flight's own state (mode, last mouse, mode-2 velocity)
};

// Pulls the class's registration into a program.
void LinkBaseCamera();

}  // namespace vq
