// The game's camera geoms, on the engine's ZCAMERA.
//
// ZWQ3CameraClassBase ("ZWQ3CameraClassBase", class constant 0x400460): a camera that follows
// the player (from its first init stage) and keeps its viewport in pixels and the field of view
// it started with. Its render view is the current renderer's view that draws through it.
//
// ZWQ3CameraClass ("ZWQ3CameraClass", 0x400424): the level's cameras. Every one carries the
// camera flag 0x400000 (game camera; in the camera's flag word, as the engine's default camera
// has it); one not named "WQ3EventCamera" is the level's main camera: it also carries
// 0x4000000 (main camera), becomes the game data's main camera as it
// is made, and at its first init stage sets up the main render view: the camera joins the
// renderer's camera list for view 0 (the main view, made when missing, which the renderer
// keeps drawing through it when it starts its views again), the view takes the whole screen,
// and the full-screen view 666, when there is one, is sized to the screen. Without a render
// device no view is made and the viewport stays 0. The game camera event that drives it
// links itself here.
//
// Both classes name "ZCAMERA" as their registered base: scene data, saves and the class tests
// see each as a kind of camera. Saved games keep the viewport and the default field of view.
#pragma once

#include <cstdint>

#include "engine/geomsbase/kinds/ZCAMERA.h"

namespace vq {

class IView;
class ZBaseCamera;

// Camera flags (ZCAMERA::m_lCameraFlags) of the game's cameras.
constexpr std::uint32_t kCameraGameCamera = 0x400000u;
constexpr std::uint32_t kCameraMainCamera = 0x4000000u;

// The name of the level camera that is not the main camera (the event camera's).
constexpr const char* kEventCameraName = "WQ3EventCamera";

class ZWQ3CameraClassBase : public ZCAMERA {
  VQ_GEOM_CLASS(ZWQ3CameraClassBase)

 public:
  static constexpr std::int32_t kClassConstant = 0x400460;

  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  // Follow geom = the game data's player; the default field of view = the camera's.
  void OnInitStage1() override;
  // The camera's copy; the follow geom too from another camera of the same class.
  void CopyFrom(ZGEOM* other) override;

  // Pixels, stored as integers (truncated); the render view, when there is one, takes the
  // rectangle when it lies on the screen (else the log says so and the view keeps its own).
  virtual void SetViewport(float x, float y, float width, float height);

  // Null when none, or when it has been deleted.
  ZGEOM* GetFollowGeom() const { return GetGeomFromRef(m_rFollowGeom); }
  // The current renderer's first view that draws through this camera; null when none (no
  // render device, or no view made yet).
  IView* GetRenderView() const;
  float GetDefaultFov() const { return m_fDefaultFov; }

  ZGEOMREF m_rFollowGeom = 0;
  std::int32_t m_lViewportX = 0;  // pixels
  std::int32_t m_lViewportY = 0;
  std::int32_t m_lViewportWidth = 0;
  std::int32_t m_lViewportHeight = 0;
  float m_fDefaultFov = 0.0f;  // radians
};

class ZWQ3CameraClass : public ZWQ3CameraClassBase {
  VQ_GEOM_CLASS(ZWQ3CameraClass)

 public:
  static constexpr std::int32_t kClassConstant = 0x400424;
  static constexpr int kMainViewKey = 0;
  static constexpr int kFullScreenViewKey = 666;

  // The record flags, and the main camera unless the geom is the event camera.
  ZWQ3CameraClass();
  // The base's first stage, then SetupViews.
  void OnInitStage1() override;

  // The main view (above), with the game camera's scope camera when it has one, then the
  // picture-in-picture camera's view; false when there is no render device to make it on. The view keys: 0 the main view, 666 the
  // full-screen view.
  virtual bool SetupViews();

  bool IsMainCamera() const;
  // The game camera event that drives this camera (null until it links itself, or once it
  // has gone).
  ZBaseCamera* GetGameCamera() const;
  void SetGameCamera(ZBaseCamera* camera);

 private:
  ZEVENTREF m_rGameCamera = 0;
};

}  // namespace vq
